"""Bond orders perceived from the coordinates of PDB ligands without
templates: the molecule follows the geometry (ring planarity and bond
lengths), whatever the pose."""
import os
import random

import pytest

from conftest import data_path
from quorvel import kxchem, kxio


def record_as(where, fmt):
    """Record `where` = (file, index) of a bond_orders fixture, read and
    written in format `fmt`, without its title."""
    mol = list(kxio.open_reader(data_path("bond_orders", where[0])))[where[1]]
    return kxio.mol_to_string(mol, fmt).split()[0]


def read_smiles(name):
    with kxio.open_reader(data_path("bond_orders", name)) as reader:
        mols = list(reader)
    assert len(mols) == 1
    return kxio.mol_to_string(mols[0], "smi").split()[0]


# An acylated aminotriazole in two poses (1C9's triazole is puckered by a
# ring torsion sum of 50 degrees, its bonds as short as SKE's), and 4uzh's
# JVE, whose enaminone double bond lies on the 1.39 angstrom C-C bond, not
# on the 1.49 angstrom C-N bond next to it. Its pyrazole's hydrogen, which
# the geometry leaves open, goes to the nitrogen by the substituted carbon
# (the 1H form), whatever the order of the file's atoms.
TRIAZOLE = "c1cc(c(c(c1)F)C(=O)n2c(nc(n2)Nc3ccc(cc3)S(=O)(=O)N)N)F"


# Heavy atoms of three ligands whose ring has three open carbons in a row,
# one of which stays without a double bond: 5DI1's 5DF, a butenolide whose
# C=C is the 1.32 angstrom bond by its methyl carbon (the methyl, 1.53
# angstrom away, takes no double bond); 3T4T's WA1, a tetrahydropyridine
# whose C=C ends at the flat carbon bearing CH2O (bonds of 1.49 angstrom
# either way); 2HCD's BIV, a pyrrolinone whose sp3 CH is the pyramidal
# carbon by the N, not the flat C-OH (ring bonds of 1.394 and 1.395).
# As heavy-atom XYZ from force-field geometry: an acylhydrazone whose C=N
# (1.30 A, flat, its N bent to 116 degrees) was read as the CH2-NH of two
# hydrogens more; a cardenolide whose two ring CH2 of bond angles 116-119
# degrees, bonded by 1.52 A, were read as a C=C.
@pytest.mark.parametrize("name, smiles", [
    ("SKE_renamed.pdb", TRIAZOLE),
    ("1C9_renamed.pdb", TRIAZOLE),
    ("4uzh_JVE.pdb", "c1ccc(c(c1)[C@H]2c3cn[nH]c3NC4=C2C(=O)C[NH2+]C4)F"),
    ("5DI1_5DF_heavy.pdb", r"CC1=C[C@@H](OC1=O)O/C=C/2\[C@H]3Cc4ccccc4[C@H]3OC2=O"),
    ("3T4T_WA1_heavy.pdb", "c1cc(ccc1CC(=O)N(Cc2ccc(cc2)N)C[C@@H]3CC(=CC[NH2+]C3)COC(=O)c4ccc(cc4)Br)N"),
    ("2HCD_BIV_heavy.pdb", "c1ccc(c(c1)[C@H]2C(=C(C(=O)N2c3ccc(cc3)CC(=O)[O-])O)C(=O)c4ccccc4Cl)Cl"),
    ("hydrazone_M0012_heavy.xyz", "Cc1cc(c(o1)C)C(=O)N/N=C/c2ccncc2"),
    ("clean_zinc_99_heavy.xyz",
     "C[C@@]12CC[C@@H]3[C@H]([C@]1(CC[C@H]2C4=CC(=O)OC4)O)CC[C@@]5([C@]3(CC[C@@H](C5)O)CO)O"),
])
def test_ligand_chemistry_follows_its_geometry(name, smiles):
    assert read_smiles(name) == smiles


# Heavy atoms alone, without CONECT records, in shuffled orders:
# - a dihydropyrimidinone (record 10 of a ZINC sample): whether the ring's
#   double bond came out as the C=C its SD record states or as C=N beside a
#   CH next to it followed the order of the atom records;
# - an imidazo[1,2-a]pyridine (3CGF's JNF): judged before the five-membered
#   ring, the six-membered one charged the bridgehead N, read back `[NH+]`;
# - the ring systems below that keep their sextets, and a bridgehead N
#   shared by two five-membered rings, in any order of their atoms.
@pytest.mark.parametrize("folder, name, record", [
    ("sdf", "obabel_ziptest.sdf.gz", 9),
    ("bond_orders", "3CGF_JNF.sdf", 0),
    ("bond_orders", "Lorazepam_heavy.xyz", 0),
    ("bond_orders", "1T8I_EHD_heavy.xyz", 0),
    ("bond_orders", "1H1M_KMP_heavy.xyz", 0),
    ("bond_orders", "imidazothiazole_3dH.sdf", 0),
    ("bond_orders", "bridgehead55_3dH.sdf", 0),
    ("bond_orders", "rcsb14k_5017_heavy.pdb", 0),
    ("bond_orders", "rcsb14k_5205_heavy.pdb", 0),
    ("bond_orders", "rcsb14k_8865_heavy.pdb", 0),
    ("bond_orders", "rcsb14k_2748_heavy.pdb", 0),
    ("bond_orders", "rcsb14k_12845_heavy.pdb", 0),
    ("bond_orders", "rcsb14k_4356_heavy.pdb", 0),
    ("bond_orders", "arylidene_ring_carbonyls_heavy.xyz", 0),
    ("bond_orders", "arylidene_ring_carbonyls_heavy.xyz", 3),
    ("bond_orders", "quinones_ring_links_allenes_heavy.xyz", 3),
    ("bond_orders", "quinones_ring_links_allenes_heavy.xyz", 4),
    ("bond_orders", "quinones_ring_links_allenes_heavy.xyz", 6),
    ("bond_orders", "hydrazone_M0012_heavy.xyz", 0),
    ("bond_orders", "clean3d_rcsb1868_isothiourea_heavy.xyz", 0),
    ("bond_orders", "clean3d_zinc2730_pyrazoline_heavy.xyz", 0),
    ("bond_orders", "clean3d_rcsb4270_flavin_heavy.xyz", 0),
    ("bond_orders", "clean3d_rcsb2185_purine_heavy.xyz", 0),
    ("bond_orders", "clean3d_rcsb2978_enamide_heavy.pdb", 0),
    ("bond_orders", "clean3d_rcsb830_phthalhydrazide_heavy.xyz", 0),
    ("bond_orders", "clean3d_rcsb4432_sulfoximine_heavy.xyz", 0),
    ("bond_orders", "w9_succinimide_heavy.xyz", 0),
    ("bond_orders", "w9_nitroso_enamine_heavy.xyz", 0),
    ("bond_orders", "w9_nitroso_enamine_dication_heavy.xyz", 0),
    ("bond_orders", "w9_dihydroquinoxalinone_heavy.xyz", 0),
    ("bond_orders", "clean3d_ring_carbonyls_heavy.xyz", 0),
    ("bond_orders", "clean3d_ring_carbonyls_heavy.xyz", 1),
    ("bond_orders", "clean3d_six_ring_ch2_heavy.xyz", 0),
    ("bond_orders", "clean3d_six_ring_ch2_heavy.xyz", 1),
    ("bond_orders", "clean3d_six_ring_ch2_heavy.xyz", 2),
])
def test_kekule_choice_does_not_follow_the_atom_order(folder, name, record):
    mol = list(kxio.open_reader(data_path(folder, name)))[record]
    stated = kxio.mol_to_string(mol, "can").split()[0]
    atoms = [line for line in kxio.mol_to_string(mol, "pdb").splitlines()
             if line.startswith(("ATOM  ", "HETATM")) and line[76:78].strip() != "H"]
    for seed in range(8):
        random.Random(seed).shuffle(atoms)
        back = kxchem.KxMolBase()
        assert kxio.mol_from_string(back, "\n".join(atoms + ["END"]) + "\n", "pdb")
        assert kxio.mol_to_string(back, "can").split()[0] == stated, f"seed {seed}"


# Heavy atoms alone (PDB without CONECT records, XYZ): ring systems that keep
# their aromatic sextets. A flavonol's ring carbonyl is the short C-O, not
# its C3-OH; where the candidates for double bonds cannot all have one (a
# benzodiazepinone's amide NH beside its benzo ring, camptothecin's CH2 in a
# flat five-membered ring), the atom left without one is the NH or the CH2,
# never a carbon of an aromatic ring (read back as an sp3 CH in it).
FLAVONOL = "c1cc(ccc1c2c(c(=O)c3c(cc(cc3o2)O)O)O)O"


@pytest.mark.parametrize("name, smiles", [
    ("1H1M_KMP_heavy.pdb", FLAVONOL),
    ("1H1M_KMP_heavy.xyz", FLAVONOL),
    ("1E90_MYC_heavy.xyz", "c1c(cc(c(c1O)O)O)c2c(c(=O)c3c(cc(cc3o2)O)O)O"),
    ("Lorazepam_heavy.xyz", "c1ccc(c(c1)C2=N[C@H](C(=O)Nc3c2cc(cc3)Cl)O)Cl"),
    ("Ro14-1359_heavy.pdb", "c1ccc(c(c1)C2=CCC(=O)Nc3c2cc(cc3)Cl)F"),
    ("Premazepam_heavy.pdb", "Cc1c2c(cn1C)NC(=O)CN=C2c3ccccc3"),
    ("1T8I_EHD_heavy.xyz", "CC[C@@]1(c2cc-3n(c(=O)c2COC1=O)Cc4c3nc5ccccc5c4)O"),
    ("1CWU_TDB_heavy.xyz", "B1(c2cc(sc2C=NN1S(=O)(=O)CCC)C)O"),
    # C4-O 1.35 A, C3-O 1.38 A: alike, but a C3=O leaves C2 no partner
    ("rcsb14k_12845_heavy.pdb", "c1cc(ccc1c2c(c(=O)c3cc(cc(c3o2)Cl)Cl)O)C(=O)[O-]"),
    # a dihydroquinazoline's amidine: its ring NH (C-N 1.34 A) and =N (1.35 A)
    # alike, the NH beside the benzo ring keeps it aromatic (not quinoid)
    ("rcsb14k_4356_heavy.pdb", "c1cc2c(c(c1)F)C(=N[C@@H](N2)c3cccs3)N"),
])
def test_flat_ring_systems_keep_their_sextets(name, smiles):
    assert read_smiles(name) == smiles


# Heavy atoms with CONECT records (no orders) or as XYZ, ligands of the bench
# set whose candidates for double bonds have no Kekule structure:
# - an amide NH and an sp3 CH (bonds of 1.49-1.54 A) beside a 7-azaindole:
#   a set of an even number of atoms, both are left out;
# - a camptothecin: the CH2 of its flat five-membered ring is the one atom
#   whose leaving out gives a structure (before, a search that found none
#   was taken with a carbon of two double bonds);
# - of the atoms that could be left out, the lactam NH would put a C=C of
#   1.57 A on a CH2 of a flat ring: the CH2 is left out, and the lactam's
#   C=N, whose coordinates make it 1.45 A, a single bond's length, is no
#   candidate either: the lactam reads as the CH2-NH its lengths say;
# - the two CH2 of a flat 4,6-dihydropyrrolo[3,4-c]pyrazole (C-N 1.50 A) go
#   together and the pyrazole keeps its sextet (read before with an sp3 CH
#   on its C=N of 1.28 A);
# - a cyclopropane carbon of a flat six-membered ring (angle sum 298
#   degrees) stays tetrahedral: no C=C of 1.50 A on it;
# - an As of three bonds takes no double bond that only a charge would let
#   it hold;
# - an indolocarbazole as XYZ, whose search ended with a carbon of two
#   double bonds and no atom without one: the one candidate outside the
#   aromatic rings (a CH of bonds of 1.45-1.50 A) is left out and both
#   indoles keep their sextets (read before quinoid, with an sp3 CH in them).
@pytest.mark.parametrize("name, smiles", [
    ("rcsb14k_5017_heavy.pdb", "c1ccc2c(c1)-c3ccnc4c3c(c[nH]4)[C@@H](C(=O)N2)c5ccc(cc5)O"),
    ("rcsb14k_8865_heavy.pdb", "CC[C@](c1cc-2n(c(=O)c1CO)Cc3c2nc4ccccc4c3)(C(=O)[O-])O"),
    ("rcsb14k_5205_heavy.pdb", "CC(C)n1c2ccc(cc2c3c1c4c(c5c3CNC5=O)-c6cn(nc6CC4)C)[C@@H]7CCCCO7"),
    ("rcsb14k_2748_heavy.pdb", "C[NH+]1CCN(CC1)c2ccc(cc2)C(=O)Nc3c4c(n[nH]3)CN(C4)C(=O)Cc5cccs5"),
    ("rcsb14k_9807_heavy.pdb",
     "C[C@@]12Cc3c(c([nH]n3)C(=O)Nc4cnn(c4)[C@H](c5ccccc5)[C@H]6CCCCS6(=O)=O)C[C@@H]1C2(F)F"),
    ("rcsb14k_6209_heavy.pdb", "O[As]1O[Mo](S1)O"),
    ("rcsb14k_10738_heavy.xyz",
     "C[C@@]12[C@@H]([C@@H](C[C@@H](O1)n3c4ccccc4c5c3-c6n2c7ccccc7c6[C@@H]8[C@H]5[C@H]([NH2+]C8)O)[NH2+]C)OC"),
])
def test_atoms_left_without_a_double_bond_follow_the_geometry(name, smiles):
    assert read_smiles(name) == smiles


# Heavy atoms of records embedded and optimised from their own bond orders,
# where the lengths decide: a carbon of tetrahedral angles whose bonds to O
# are single-length is a gem-diol or a hemiacetal, never read as a
# carboxylate or a formate; a terminal O 1.22 A from a two-connected N is a
# nitroso group whatever the N is bound to (an acyl or a heteroaryl
# nitroso, read before as N-OH).
@pytest.mark.parametrize("name, smiles", [
    ("clean3d_zinc5195_gemdiol_heavy.xyz", "C(C(Cl)(Cl)Cl)(O)O"),
    ("clean3d_rcsb28_hemiacetal_heavy.xyz", "CCCCCCCCCCOCO"),
    ("clean3d_rcsb1164_acylnitroso_heavy.xyz", "COc1ccc(cc1)S(=O)(=O)[N@@](C[C@@H](CO)O)CC(=O)N=O"),
    ("clean3d_zinc3812_nitroso_heavy.xyz", "c1ccc(cc1)c2cc3ccccn3c2N=O"),
])
def test_lengths_decide_saturated_carbons_and_nitroso_groups(name, smiles):
    assert read_smiles(name) == smiles


# An isoxazol-3-olate as heavy atoms (an AMPA-receptor ligand embedded and
# optimised from its record): its C-O of 1.41 A lies in the single range
# beside the ring's C=N of 1.33 A. Read before as the isoxazol-3(2H)-one, a
# C=O of single length and the hydrogen on the N bonded to the ring O.
def test_an_isoxazolol_keeps_its_ring_c_n():
    assert read_smiles("clean3d_rcsb3281_isoxazolol_heavy.xyz") == (
        "CC(C)(C)c1c(c(no1)O)C[C@@H](C(=O)[O-])[NH3+]")


# An NADH analogue as heavy atoms, embedded and optimised from its record:
# its lone dihydropyridine ring holds a CH2 whose two C-C bonds (1.50 and
# 1.52 A) lie in the single range, beside C=C of 1.34 A. Read before as the
# aromatic pyridinium, a double bond on single-length bonds.
def test_a_lone_dihydropyridine_keeps_its_ch2():
    smiles = read_smiles("clean3d_rcsb962_dihydropyridine_heavy.xyz")
    assert smiles.startswith("C[C@@H](C1=CN(C=CC1)"), smiles
    assert "[n+]" not in smiles


# Heavy atoms of records embedded and optimised from their own bond orders,
# where rules placed a double bond beyond what the lengths say: a
# succinimide's ring CH2-CH2 (1.52 A) read as a maleimide's CH=CH; a
# nitroso enamine's N=O (1.24 A) beside its C=C (1.35-1.38 A) read as a
# zwitterionic oxime or nitrone, its C=C given to the ring or the amidine
# rule; a dihydroquinoxalinone's two NH (C-N 1.37-1.40 A) read as a
# quinone diimine, its benzo ring quinoid.
@pytest.mark.parametrize("name, smiles", [
    ("w9_succinimide_heavy.xyz", "c1cc(ccc1C(=O)CN2C(=O)CCC2=O)F"),
    ("w9_succinimide_carbonate_heavy.xyz", "CC(C)(C)S(=O)(=O)C(=C)COC(=O)ON1C(=O)CCC1=O"),
    ("w9_nitroso_enamine_heavy.xyz",
     "c1cc(c(cc1N/C(=C\\2/C(=NSN2)SCCNc3c(c(=O)c3=O)NCC4CC4)/N=O)Br)F"),
    ("w9_nitroso_enamine_dication_heavy.xyz",
     "c1ccc(cc1)[C@@H]2OC[C@@H](O2)C[NH2+]CCCN/C(=C(\\NCCC[NH2+]C[C@@H]3CO[C@H](O3)c4ccccc4)/N=O)/NO"),
    ("w9_dihydroquinoxalinone_heavy.xyz", "Cc1cc(sc1C(=O)/C=C/2\\C(=O)Nc3ccccc3N2)c4ccccc4"),
])
def test_no_double_bond_beyond_what_the_lengths_say(name, smiles):
    assert read_smiles(name) == smiles


# A ring carbonyl whose C=O (1.22-1.23 A) its length holds, beside a ring
# C-C of 1.50 A: read before as an enol whose ring took the double bond and
# a sextet, an H moved onto the O (an N-methylphenazin-1-one read as a
# hydroxyphenazinium, a 2-aryl-indol-3-one as a 3-hydroxyindole).
@pytest.mark.parametrize("record, smiles", [
    (0, "Cn1c2ccccc2nc-3c(=O)cccc13"),
    (1, "c1ccc2c(c1)[C@@H](c3c(ccc(c3O)C4=Nc5ccccc5C4=O)C2=O)O"),
])
def test_a_ring_carbonyl_its_length_holds_stays_a_carbonyl(record, smiles):
    assert record_as(("clean3d_ring_carbonyls_heavy.xyz", record), "smi") == smiles


# An exocyclic C=N (1.28-1.29 A) or a ring C=O (1.23 A) its length holds,
# beside a ring C-C of 1.50-1.53 A: read before as an amine or an enol whose
# ring took that C-C as its double bond, or whose sextet needed the ring NH
# its pairing had no room for (a pyrazol-3-imine read as an aminopyrazole,
# an indirubin oxime as a hydroxylamine, a 4-quinolone-2-olate as a
# 4-hydroxy-2-quinolone, a xanthene imine as a xanthylium).
@pytest.mark.parametrize("record, smiles", [
    (0, "c1cc(cc(c1)n2/c(=N/C(=O)Nc3cccc(c3Cl)Cl)/cc([nH]2)c4cccs4)CC(=O)N"),
    (1, "c1ccc2c(c1)/C(=N\\O)/C(=C/3\\c4ccc(cc4NC3=O)Br)/N2"),
    (2, "CNC(=O)c1c(=O)c2cc(c(cc2[nH]c1O)OC)OC"),
    (3, "CCNc1cc2c(cc1C)c(c-3cc(/c(=N\\CC)/cc3o2)C)c4ccccc4C(=O)OCC"),
])
def test_an_exocyclic_double_bond_its_length_holds_stays_out_of_the_ring(record, smiles):
    assert record_as(("clean3d_ring_imines_by_length_heavy.xyz", record), "smi") == smiles


# A six ring's CH2 whose angle (111-114 degrees) and bond lengths (C-C
# 1.48-1.53 A, one of them in the single range) both say tetrahedral, in a
# ring as flat as an aromatic one: taken into a sextet before, a C-C of
# 1.50-1.53 A read double. A dihydropyridinone, a dihydropyrimidinone and
# a dihydropyridone; and a 2H-chromene's OCH2, bent to 117 degrees, read
# before as a benzopyran with a ring carbocation.
@pytest.mark.parametrize("record, smiles", [
    (0, "c1ccc(cc1)C2=NC(=O)C(=CC2)O"),
    (1, "Cc1cc(ccc1O)C2=NC(=O)N=C(C2)c3ccccc3"),
    (2, "c1cc(c(c(c1)Cl)C(=O)NC2=CC(=O)N=CC2)Cl"),
    (3, "c1ccc2c(c1)C=C(CO2)C[NH+]3CCN(CC3)C(=O)c4cccc(c4)c5ccn[nH]5"),
])
def test_a_flat_six_ring_keeps_a_ch2_its_angle_and_lengths_call_tetrahedral(record, smiles):
    assert record_as(("clean3d_six_ring_ch2_heavy.xyz", record), "smi") == smiles


# Where a ring sets its atoms' angles, the bond lengths tell the orders. A
# dibenzobarrelene's etheno bridge (C=C 1.357 A, 114 degrees, its bridge
# atoms eclipsed across it) read as an ethano bridge; a cyclohexene's
# allylic CH2, opened to 115 degrees by its half-chair, took the C=C of
# 1.336 A onto both sides as a cyclohexadiene; a cycloalkyne's C#C of
# 1.19 A, bent to 151 degrees, read single inside the aromatic system.
@pytest.mark.parametrize("record, smiles", [
    (0, "c1ccc2c(c1)C3C=CC2c4c3cccc4"),
    (1, "CC(=O)[C@@]12CC=CC[C@@H]1C[C@@H]3[C@]2(CC[C@@H]4[C@@H]3CC=C5[C@]4(CC[C@H](C5)OC(=O)C)C)C"),
    (2, "CC1(c2cccc3c2-c4c1ccc5c4-c6c(cccc6C5(C)C)C#C3)C"),
])
def test_ring_bonds_read_by_their_lengths_where_the_ring_sets_the_angles(record, smiles):
    assert record_as(("clean3d_lengths_over_angles_heavy.xyz", record), "smi") == smiles


# The same CH2 where its ring holds no C=O or C=N out of it but lies between
# two fused rings whose fusion bonds pair up: a benzocyclobutene's
# tetrahydronaphthalene ring between benzene and a maleic anhydride (CH2 at
# 112 degrees, C-C 1.48 and 1.52 A), read before as an anthracene with its
# two CH-C of 1.52 A aromatic.
def test_a_ch2_between_fused_rings_stays_tetrahedral():
    assert read_smiles("clean3d_zinc3058_fused_ring_ch2_heavy.xyz") == "c1c2c(cc3c1CC4=C(C3)C(=O)OC4=O)CC2"


# The same CH2 where its ring holds atoms of its own, each paired over a
# bond as short as a double one: a tetrahydrotriazine's NCH2N (118 degrees,
# C-N 1.46/1.47 A) beside a C=N of 1.28 A and a C=C of 1.34 A, a
# dihydropterin's CH2 (111 degrees) beside its C=N of 1.30 A, and a
# dihydroberberine's CH2 (115 degrees) between its N and a benzene ring:
# read before as a ring CH with a C-N or C-C of 1.46-1.50 A double or
# aromatic. The CH2 keeps its two hydrogens and two single bonds.
@pytest.mark.parametrize("record, ch2", [(0, 18), (1, 9), (2, 6)])
def test_a_ch2_stays_tetrahedral_where_its_ring_pairs_without_it(record, ch2):
    mol = list(kxio.open_reader(data_path("bond_orders", "clean3d_six_ring_ch2_own_atoms_heavy.xyz")))[record]
    assert mol.GetAtoms()[ch2].GetImplicitHCount() == 2
    assert [b.GetOrder() for b in mol.GetBonds() if ch2 in (b.GetBgnIdx(), b.GetEndIdx())] == [1, 1]
    if record == 2:
        assert kxio.mol_to_string(mol, "smi").split()[0] == "c1cc(c(c2c1C=C3C4=C(CC5=C(C4)OCO5)C=CN3C2)O)O"


# A 7-hydroxypyrazolo[1,5-a]pyrimidine whose C-OH (1.39 A) sits beside a
# ring C=C of 1.35 A, that C's other ring bond 1.51 A: read before as the
# 7-oxo tautomer (the amide rule's C=O), its C=C of 1.35 A single and the
# C-C of 1.51 A double.
def test_a_ring_enol_keeps_the_double_bond_its_lengths_give():
    mol = list(kxio.open_reader(data_path("bond_orders", "clean3d_rcsb301_ring_enol_heavy.xyz")))[0]
    orders = {frozenset((b.GetBgnIdx(), b.GetEndIdx())): b.GetOrder() for b in mol.GetBonds()}
    assert [orders[frozenset(pair)] for pair in [(7, 8), (7, 9), (9, 17), (17, 18)]] == [1, 2, 1, 2]


# A ring C-C of 1.51 A between two carbons that each hold a C=N of 1.30 A:
# a 7-hydroxylumazine, whose second Kekule form put the double bond on that
# C-C with a C=O and an NH beside it, read before as the 6,7-dioxo form.
def test_a_long_c_c_between_two_imine_carbons_stays_single():
    assert read_smiles("clean3d_rcsb1680_lumazine_heavy.xyz") == (
        "C(CC(=O)[O-])c1c(n(c-2nc(=O)[nH]c(=O)c2n1)C[C@@H]([C@@H]([C@@H](CO)O)O)O)O")


# A two-connected ring atom's angle is the ring's, 105-112 degrees whether
# it is trigonal or not: a cyclopentene's 1.34 A C=C, a pyrazoline's
# 1.29 A C=N and a cyclic azo N=N, which no single bond comes near, read as
# single before.
@pytest.mark.parametrize("name, smiles", [
    ("clean3d_zinc150_cyclopentene_heavy.xyz", "Cc1c(c(n(n1)c2ccc(cc2)C(C)(C)C)C)[C@H]3C[C@@H](C=C3)NC(=O)COC"),
    ("clean3d_zinc270_pyrazoline_heavy.xyz",
     "COc1ccc(cc1OC)C2=N[N@@]3[C@H](C2)c4ccccc4O[C@@H]3c5ccc(c(c5C(=O)[O-])OC)OC"),
    ("clean3d_zinc299_pyrazoline_heavy.xyz", "CC1=NN([C@]2([C@@H]1[C@@H]3[C@@H](C2)C3(C)C)O)C(=S)NC(C)(C)C"),
    # a 2,3-diazabicyclo[2.2.1]heptene's 1.25 A N=N, read before as NH-NH
    ("clean3d_rcsb4323_cyclic_azo_heavy.xyz", "CCCCCC/C=C/[C@H]1[C@H]2C[C@@H]([C@@H]1C/C=C/CCCC(=O)[O-])N=N2"),
    # a carene's 1.35 A C=C at its cyclopropane carbon, whose 60 degree
    # angle makes its mean a tetrahedral one's: read before as saturated
    ("clean3d_zinc2380_carene_heavy.xyz", "CC1=C2[C@H](C2(C)C)CC[C@@H]1NC3=CC(=O)CCC3"),
])
def test_short_ring_bonds_of_two_connected_atoms_are_double(name, smiles):
    assert read_smiles(name) == smiles


# A 5-nitroimidazole as heavy atoms (embedded and optimised from its
# record), flat on its ring torsions, whose C-N to the alkylated N is
# stretched to 1.43 A and whose N-CH2 stands 31-34 degrees off the ring's
# plane: read before as a saturated ring, its C=C of 1.37 A single.
def test_flat_azole_with_pyramidal_ring_n_stays_aromatic():
    assert read_smiles("clean3d_zinc2849_nitroimidazolium_heavy.xyz") == "Cc1ncc(n1CCOP(=O)([O-])[O-])[N+](=O)[O-]"


# A five-membered ring fused to a flat system lies flat around its CH2, so
# the ring's plane cannot tell the CH2 from an aromatic CH: a CH2-CH2 of
# 1.53 A beside a C-N of 1.47 A read as the aromatic CH=CH of an imidazole,
# an indole or an indoxyl enol before. The last is a deposited indole whose
# C3 bonds are stretched to 1.51 A: making C3 tetrahedral would leave C2
# only its C=N to the ring nitrogen, so the ring stays aromatic. So do
# deposited rings where one CH of a CH=CH is stretched to single lengths
# and its neighbour almost: read before with a ring-fusion N+ paired to
# the neighbour (an imidazothiazole, a pyrazolopyrimidine whose ring N=N
# would be left so, a pyrroloquinoxaline), and a pyrrole whose substituted
# carbon is held 1.35 A from its CH2 (read before as a CH2-CH2 ring with an
# exocyclic C=C).
@pytest.mark.parametrize("name, smiles", [
    ("clean3d_zinc816_dihydroimidazole_heavy.xyz",
     "CC[C@@H](C)[C@H](C(=O)NCC(=O)[O-])NC(=O)N1CCn2c1nc3c2cccc3"),
    ("clean3d_zinc4937_indoxyl_heavy.xyz", "CC(=O)N1CC(=O)c2c1cccc2"),
    ("clean3d_zinc1889_indoline_heavy.pdb", "c1ccc2c(c1)CCN2C(=O)CNC(=O)N3CCc4c5ccccc5[nH]c4C3"),
    ("rcsb_ligands6465_stretched_indole_heavy.pdb",
     "CC(C)c1cc2c(cc(cc2n1Cc3ccc4ccc(cc4c3)C(=[NH2+])N)OC5CCN(CC5)C(=[NH2+])C)C(=O)[O-]"),
    ("rcsb_ligands5022_imidazothiazole_heavy.xyz", "CCOC(=O)c1c(n2ccnc2s1)C"),
    ("rcsb_ligands3864_pyrazolopyrimidine_heavy.xyz",
     "CCOc1ccc(cc1)Nc2c(c(nc3n2ncc3)N[C@H]4CCC[NH2+]C4)C"),
    ("rcsb_ligands12881_pyrroloquinoxaline_heavy.xyz", "c1ccc2c(c1)nc(c3n2ccc3)c4cccnc4"),
    ("rcsb_ligands11848_pyrroloquinazolinone_heavy.xyz", "C[NH+](C)Cc1ccn2c1[nH]c(=O)c3c2cccc3Cl"),
])
def test_single_length_carbons_of_flat_fused_five_rings_stay_saturated(name, smiles):
    assert read_smiles(name) == smiles


# A five ring's CH2 whose bonds lie in (or within a few hundredths of) the
# single range, in a ring as flat as an aromatic one, where the rest of the
# ring pairs without it: a 2,3-dihydropyrazole's CH2 beside its C=C (C-C
# 1.50 A), a 4H-pyrazole's beside its N=N (1.27 A), a fused imidazoline's
# CH2-CH2 beside an amide N and its C=N (1.30 A), and a 2-arylamino-
# imidazoline's CH2-CH2 (1.54 A) between its NH and N=. Each read before
# as an aromatic pyrazole or imidazole, a C-C or C-N of 1.49-1.54 A double.
# And a fused imidazoline's lone CH2 (C-C 1.53, C-N 1.45 A) between a
# fusion N and its CH=N of 1.30, read before as a CH=CH beside the N.
@pytest.mark.parametrize("record, smiles", [
    (0, "Cc1cccc(n1)C2=C(CNN2)c3ccc4c(n3)cccn4"),
    (1, "c1[nH]c(=O)c2c(n1)CN=N2"),
    (2, "CN1c2ccccc2C(=O)N3C1=NCC3"),
    (3, "c1cc(ccc1NC2=NCCN2)Cl"),
    (4, "c1nc-2c3n(cnc2n1)CC=N3"),
])
def test_a_flat_five_ring_keeps_a_ch2_its_lengths_call_tetrahedral(record, smiles):
    assert record_as(("clean3d_five_ring_ch2_heavy.xyz", record), "smi") == smiles


# Double bonds out of rings that the lengths hold: a diazonium's N#N
# (1.09 A, read before as a hydrazine's N-N), an N-hydroxy enamine's C=C
# (1.35 A, read before as an oxime beside its C-N of 1.38 A), and the
# exocyclic C=C (1.34 A) of a pyranylidene and a benzothiazolylidene
# acetone, whose CH beside the C=O read before as a CH2 (leaving a ring
# carbocation or an N+), and a dibenzosuberylidene's C=C (1.36 A) to the
# piperidine beside it, read before with both carbons saturated.
@pytest.mark.parametrize("record, smiles", [
    (0, "CC(=O)O[C@H]1CC[C@@]2([C@H](C1)CC[C@H]3[C@H]2CC[C@]4([C@@H]3CC[C@@H]4C(=O)C[N+]#N)C)C"),
    (1, "c1ccc(cc1)/C(=C/NO)/C=N/NC(=O)N"),
    (2, "CC(=O)/C=C\\1/C=C2c3c(cc4cccc(c4c3O1)O)C[C@H](O2)CC(=O)OC"),
    (3, "CCN\\1c2cc(ccc2S/C1=C\\C(=O)C)O"),
    (4, "CC[N@@H+]1CCC(=C2c3ccccc3CCc4c2cccc4)[C@@H]1C"),
])
def test_double_bonds_out_of_rings_follow_their_lengths(record, smiles):
    assert record_as(("clean3d_double_bonds_out_of_rings_heavy.xyz", record), "smi") == smiles


# Aldiminium ions, whose C=N+ (1.29 A) beside the nitrogen's two C-N of
# 1.49-1.51 A no neutral reading fits: a dimethyl aldiminium, a
# dihydroisoquinolinium and a galantamine iminium, read before as
# protonated amines with a CH2 each.
@pytest.mark.parametrize("record, smiles", [
    (0, "C[N+](=CCCC(=O)c1c(c(c2c(c1OC)cco2)OC)O)C"),
    (1, "COc1cc2c(cc1OC)C=[N+](CC2)CC(=O)OC"),
    (2, "COc1ccc2c3c1O[C@@H]4[C@@]3(CC[N+](=C2)CCCCCCCCN5C(=O)c6ccccc6C5=O)C=C[C@@H](C4)O"),
])
def test_an_aldiminium_keeps_its_c_n_double_bond_and_charge(record, smiles):
    assert record_as(("clean3d_iminiums_heavy.xyz", record), "smi") == smiles


# Ring double bonds beside bonds that are short for their own elements: an
# oxazoline's and an isothiourea's ring C=N (1.29 A) beside an exocyclic
# C-O or C-NH of 1.36 A, a pyrazoline's beside its N-N of 1.36 A, a bicyclic
# azo compound's N=N (1.26 A), a dihydropyrrole's C=C beside its amide N
# (1.40 A). Each read before with the ring saturated and two hydrogens more
# (the isothiourea with [NH2+] in the ring). A cyanamide's N-C#N, bent only
# at its imine N, read before as N=C=NH. An N-alkyl-4-iminopyridine's
# exocyclic C=N (1.29 A, its ring bonds 1.45 A) read before as an
# aminopyridinium.
@pytest.mark.parametrize("name, smiles", [
    ("clean3d_zinc4176_oxazoline_heavy.xyz", "c1ccc(cc1)[C@H]2CN=C(O2)c3ccccc3"),
    ("clean3d_rcsb1868_isothiourea_heavy.xyz", "CCNC1=N[C@@H]2[C@H]([C@@H]([C@H](O[C@@H]2S1)CO)O)O"),
    ("clean3d_zinc2730_pyrazoline_heavy.xyz", "COc1ccc(cc1OC)[C@@H]2CC(=NN2)c3cc(ccc3O)F"),
    ("clean3d_rcsb4323_ring_azo_heavy.xyz",
     "CCCCCC/C=C/[C@H]1[C@H]2C[C@@H]([C@@H]1C/C=C/CCCC(=O)[O-])N=N2"),
    ("clean3d_zinc2333_enamide_heavy.xyz", "CCOC(=O)[C@@H]1CC=CN1C(=O)C"),
    ("clean3d_rcsb1357_cyanamide_heavy.xyz", "c1cc(ncc1CN\\2CCS/C2=N\\C#N)Cl"),
    ("clean3d_zinc3260_iminopyridine_heavy.xyz", "c1ccc(cc1)CN=c2ccn(cc2)CC(=O)c3ccc(cc3)[N+](=O)[O-]"),
])
def test_ring_double_bonds_beside_short_single_bonds(name, smiles):
    assert read_smiles(name) == smiles


# A ring carbon of an exocyclic single bond whose ring C=C lies in the
# double range (1.342 A) holds that bond, and takes no charge to close its
# ring's sextet: a pyridopyrimidinone whose fusion C=N (1.30 A) leaves its
# pyridine ring one electron over read before with a ring carbocation
# beside a CH2.
def test_a_ring_carbon_holding_a_double_length_bond_takes_no_charge():
    assert read_smiles("clean3d_zinc2945_pyridopyrimidinone_heavy.xyz") == (
        "Cc1cccn2c1nc3c(c2=O)cc(c([n+]3CCc4ccc(c(c4)OC)OC)N)C(=O)OC")


# A ring N whose C=N to a carbon of the fused ring is 1.30 A long (a
# flavin's N1, a 3-substituted purine's N9) holds that double bond: made an
# NH to close its own ring, it left the fused ring one electron short, and
# the ring N of three bonds there took a charge (read before as the
# protonated, reduced-looking cation). The dimethylaminopyridinium of the
# purine's record, whose amino N of three bonds cannot take the double
# bond, keeps its charge. Where its own ring alone cannot close, an amide
# N elsewhere in the system whose bonds are NH-long (1.37 and 1.38 A) takes
# the H instead: a 3-alkylidene-3H-indole fused through a diene to a
# dihydropyridinone, read before as an indole whose NH left the enamide's
# C=C (1.34 A) and the diene's single, the amide N an imine.
@pytest.mark.parametrize("name, smiles", [
    ("clean3d_rcsb4270_flavin_heavy.xyz", "Cc1cc2c(cc1C)n(c-3nc(=O)[nH]c(=O)c3n2)CCCCNC(=O)[O-]"),
    ("clean3d_rcsb2185_purine_heavy.xyz", "CN(C)c1cc[n+](cc1)Cc2ccc(cc2)c3ccc(cc3)Cn4cnc(c-5ncnc45)N"),
    ("clean3d_rcsb2978_enamide_heavy.pdb", "CC1=C2c3cc(ccc3N=C2C(=C4[C@@H]1C(=O)NC=C4)C)OC(=O)c5ccccc5"),
])
def test_a_short_c_n_to_a_fusion_carbon_keeps_its_double_bond(name, smiles):
    assert read_smiles(name) == smiles


# A ring N-N of 1.38 A between two nitrogens that each still need a double
# bond is a cyclic diacylhydrazine's NH-NH (read before as the N=N of a
# phthalazinedione); beside a pyrazolone's 1.29 A ring C=N the same single
# N-N takes no second H (an arylhydrazono-pyrazolone keeps its ring C=N or
# its azo-enol tautomer, never the 2H more of an NH-NH ring).
def test_a_single_length_ring_n_n_is_a_hydrazide():
    assert read_smiles("clean3d_rcsb830_phthalhydrazide_heavy.xyz") == "c1c(cc(c2c1c(=O)[nH][nH]c2=O)N)N"
    assert "[nH][nH]" not in read_smiles("clean3d_zinc5351_pyrazolone_hydrazone_heavy.xyz")


# A sulfur of three or four bonds whose bonds leave it an odd valence (the
# S(C)(C)N of a sulfilimine, the S(=O)(C)(C)N of a sulfoximine) takes its
# S=N to the nitrogen 1.53-1.61 A away (read before as [S+]-NH and as an
# [S-] with an NH).
@pytest.mark.parametrize("name, smiles", [
    ("clean3d_rcsb4432_sulfoximine_heavy.xyz",
     "CCCC[S@](=NP(=O)([O-])[O-])(=O)CC[C@@H](C(=O)[O-])[NH3+]"),
    ("clean3d_rcsb2715_sulfilimine_heavy.xyz", "Cc1ccc(cc1)S(=O)(=O)N=[S@@](C)c2ccc(cc2)OCc3ccccc3"),
])
def test_a_short_s_n_of_an_odd_valent_sulfur_is_double(name, smiles):
    assert read_smiles(name) == smiles


def through(mol, fmt, heavy=False):
    text = kxio.mol_to_string(mol, fmt)
    if heavy:
        text = "\n".join(line for line in text.splitlines()
                         if line.startswith(("ATOM  ", "HETATM")) and line[76:78].strip() != "H") + "\nEND\n"
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, text, fmt)
    return kxio.mol_to_string(back, "can").split()[0]


MMCIF = 26  # the format id of ".mmcif"


# Five-membered rings that share a bridgehead N (imidazo[2,1-b]thiazoles,
# imidazo[2,1-f]purines, a pyrrolo[1,2-a]benzimidazole, a
# triazolothiadiazole): the N gives its lone pair to both rings, so each ring
# alone counts seven electrons, but the system has a neutral Kekule
# structure. Read back through our PDB and mmCIF with every hydrogen (and
# XYZ, where the hydrogens listed leave the record neutral) they are the
# molecule of the SD record; from heavy atoms alone no ring N takes a charge.
@pytest.mark.parametrize("name", ["1XVP_CID.sdf", "imidazothiazole_3dH.sdf", "bridgehead55_3dH.sdf"])
def test_a_bridgehead_n_takes_no_invented_charge(name):
    for k, mol in enumerate(kxio.open_reader(data_path("bond_orders", name))):
        stated = kxio.mol_to_string(mol, "can").split()[0]
        routes = ["pdb", MMCIF] + (["xyz"] if "-" not in stated else [])
        for fmt in routes:
            assert through(mol, fmt) == stated, (k, fmt)
        assert "+" not in through(mol, "pdb", heavy=True), k



def xyz_records(path):
    """The records of an XYZ file as lists of lines (count, title, atoms)."""
    lines = open(path).read().splitlines()
    records = []
    while lines and lines[0].strip():
        n = int(lines[0])
        records.append(lines[:n + 2])
        lines = lines[n + 2:]
    return records


def read_text(text, fmt):
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, text, fmt)
    return mol


# Files that list every hydrogen and no bond order: the hydrogens fix each
# atom's valence, the orders close the shells they leave open, and a charge
# falls only where the count forces one, on the heteroatom of the usual
# drawing: an amidinium's or guanidinium's =[NH2+] (not a carbocation), a
# quinone's C=O (not a bis-phenolate of an aromatic ring), a hydrazone's
# C=N-N (not N[N-][C+]); the 4-aminopyridinium keeps its aromatic ring. An
# imidazo[2,1-b]thiazole from other programs' PDB files keeps its bridgehead
# N uncharged. The arginine is cut from a protein: its backbone ends stay
# open ([C+]=O, [NH-]), its side chain is the guanidinium.
@pytest.mark.parametrize("name, record, smiles", [
    ("cations_allH.xyz", 0, "CNC(=[NH2+])N"),
    ("cations_allH.xyz", 1, "c1ccc(cc1)C(=[NH2+])N"),
    ("cations_allH.xyz", 2, "CCCNC(=[NH2+])N"),
    ("cations_allH.xyz", 3, "CN(C)C=[N+](C)C"),
    ("cations_allH.xyz", 4, "c1c[nH+]ccc1N"),
    ("arg_allH_from_protein.xyz", 0, "C(C[C@@H]([C+]=O)[NH-])CNC(=[NH2+])N"),
    ("toluquinone_3d.xyz", 0, "CC1=CC(=O)C=CC1=O"),
    ("xyz_hydrazone_ZINC03814444.xyz", 0, "CNS(=O)(=O)Cc1ccc(cc1)N/N=C\\2/c3c(ccc4c3scn4)NC2=O"),
    ("imidazothiazole_3dH.rdkit.pdb", 0, "CCc1ccc(s1)S(=O)(=O)NCc2cn3ccsc3n2"),
    ("imidazothiazole_3dH.obabel.pdb", 0, "CCc1ccc(s1)S(=O)(=O)NCc2cn3ccsc3n2"),
])
def test_listed_hydrogens_charge_only_where_forced(name, record, smiles):
    mols = list(kxio.open_reader(data_path("bond_orders", name)))
    assert kxio.mol_to_string(mols[record], "smi").split()[0] == smiles


# Records with every hydrogen, written as XYZ, read back as their source:
# an imidate (read before as CO[C+]1CCC[N-]1), a flavonol's enolate (its
# charge on the oxygen, not on a ring carbon), zolpidem and levamisole
# (invented charges before); from PDB files with their charges, an azoxy
# compound (N=[N+][O-], not N([N-]C)[O-]), three guanidinium cations and an
# aryl hydrazone.
@pytest.mark.parametrize("name, record", [
    ("xyz_3dH.sdf", 0),
    ("xyz_3dH.sdf", 1),
    ("xyz_3dH.sdf", 2),
    ("xyz_3dH.sdf", 3),
    ("rdkit_azoxy_3dH.pdb", 0),
    ("rdkit_guanidinium_3dH.pdb", 0),
    ("rdkit_hydrazone_3dH.pdb", 0),
])
def test_xyz_with_every_hydrogen_reads_as_its_source(name, record):
    mol = list(kxio.open_reader(data_path("bond_orders", name)))[record]
    back = read_text(kxio.mol_to_string(mol, "xyz"), "xyz")
    assert kxio.mol_to_string(back, "can").split()[0] == kxio.mol_to_string(mol, "can").split()[0]


# Files with every hydrogen whose terminal atom the hydrogens leave a bond
# short beside a nitrogen that already holds a double bond to it: the bond is
# the triple bond of the nitrogen as +1 (a nitrile oxide, read before as the
# oxime with two hydrogens more; a diazonium, read before as N=[N-]), from
# the PDB file (its charges in columns 79-80), as XYZ and in any atom order.
@pytest.mark.parametrize("name, smiles", [
    ("nitrileoxide_M1191_allH.pdb", "C(CO)C#[N+][O-]"),
    ("diazonium_M3554_allH.pdb", "CCOC(=C(C(c1ccc2c(c1)OCO2)O)[N+]#N)O"),
])
def test_listed_hydrogens_close_a_triple_bond_onium(name, smiles):
    mol = list(kxio.open_reader(data_path("bond_orders", name)))[0]
    def can(m):
        return kxio.mol_to_string(m, "can").split()[0]
    assert can(mol) == smiles
    assert can(read_text(kxio.mol_to_string(mol, "xyz"), "xyz")) == smiles
    lines = open(data_path("bond_orders", name)).read().splitlines()
    atoms = [line for line in lines if line.startswith("HETATM")]
    rest = [line for line in lines if not line.startswith("HETATM")]
    for seed in range(8):
        random.Random(seed).shuffle(atoms)
        assert can(read_text("\n".join(rest[:1] + atoms + rest[1:]) + "\n", "pdb")) == smiles, f"seed {seed}"


# Files with every hydrogen (force-field geometry), read as their record
# with none added, none left a radical and the fewest charges those
# hydrogens allow: an aryl isocyanide needs its [N+]#[C-] (read before as a
# carbene N=[C] from XYZ, as N=CH2 from PDB), a nitroso-enamine needs none
# (read before as a nitrone beside a thiadiazolium, one charge up; the
# dication as a trication).
ISOCYANIDE = "CCCOC(=O)c1cccc(c1)[N+]#[C-]"
NITROSO_ENAMINE = "c1cc(c(cc1NC(=C2C(=NSN2)SCCNc3c(c(=O)c3=O)NCC4CC4)N=O)Br)F"


@pytest.mark.parametrize("name, smiles", [
    ("isocyanide_allH.xyz", ISOCYANIDE),
    ("isocyanide_allH.pdb", ISOCYANIDE),
    ("nitroso_enamine_allH.xyz", NITROSO_ENAMINE),
    ("nitroso_enamine_allH.pdb", NITROSO_ENAMINE),
    ("nitroso_enamine_dication_allH.xyz",
     "c1ccc(cc1)C2OCC(O2)C[NH2+]CCCNC(=C(NCCC[NH2+]CC3COC(O3)c4ccccc4)N=O)NO"),
])
def test_listed_hydrogens_take_the_fewest_charges(name, smiles):
    mol = list(kxio.open_reader(data_path("bond_orders", name)))[0]
    assert kxio.mol_to_string(mol, "can").split()[0] == smiles


# The choice of the onium's nitrogen and of the moved double bonds follows
# the molecule, not the order of the file's atoms.
@pytest.mark.parametrize("name, record", [
    ("cations_allH.xyz", 0),
    ("cations_allH.xyz", 4),
    ("arg_allH_from_protein.xyz", 0),
    ("toluquinone_3d.xyz", 0),
    ("xyz_hydrazone_ZINC03814444.xyz", 0),
    ("isocyanide_allH.xyz", 0),
    ("nitroso_enamine_allH.xyz", 0),
    ("nitroso_enamine_dication_allH.xyz", 0),
])
def test_listed_hydrogen_fit_does_not_follow_the_atom_order(name, record):
    lines = xyz_records(data_path("bond_orders", name))[record]
    expected = kxio.mol_to_string(read_text("\n".join(lines) + "\n", "xyz"), "can").split()[0]
    atoms = lines[2:]
    for seed in range(8):
        random.Random(seed).shuffle(atoms)
        back = read_text("\n".join(lines[:2] + atoms) + "\n", "xyz")
        assert kxio.mol_to_string(back, "can").split()[0] == expected, f"seed {seed}"


# A drawing's flat coordinates written as XYZ: the fluorines of neighbouring
# CF2 groups stand as near each other as their carbons, and each keeps its
# C-F bond (read before with F-F pairs and ten [F-]).
def test_fluorines_of_a_drawing_keep_their_carbons():
    assert read_smiles("perfluorohexyl_2d.xyz") == "CN(C)c1ccc(cc1)C(C(C(C(C(C(F)(F)F)(F)F)(F)F)(F)F)(F)F)(F)F"


# Heavy atoms of MMFF94 embeddings with an arylidene C=C (1.34 A) beside a
# ring C=O (1.22 A): an aurone, an azlactone, a pyrazolone and a
# thiazolone. Counted with the arylidene carbon's electron, each ring seemed
# a sextet, and read as its aromatic enol with a flat CH2.
@pytest.mark.parametrize("record, smiles", [
    (0, "Cc1c(ccc2c1OC(=Cc3ccncc3)C2=O)OCc4ccccc4F"),
    (1, "CC1=NC(=Cc2ccc(cc2OC)OC)C(=O)O1"),
    (2, "CC1=NN(C(=O)C1=Cc2ccccc2O)c3ccccc3"),
    (3, "c1ccc2c(c1)cccc2C=C3C(=O)N=C(S3)Nc4ccc(cc4C(=O)[O-])F"),
])
def test_exocyclic_double_bond_beside_a_ring_carbonyl(record, smiles):
    assert record_as(("arylidene_ring_carbonyls_heavy.xyz", record), "can") == smiles


# Heavy atoms as XYZ from force-field geometry, whose lengths settle what
# the ring step counted otherwise. Quinones (C=O 1.22 A between ring bonds
# of 1.47 A), an ortho-quinone, a phenoxazinone and a quinone methide were
# read as the hydroquinone, two hydrogens more; the C=C of 1.34 A joining
# two rings of an indirubin, an arylidene imidazolone and a pyrazolylidene
# quinone methide (its pyrazoline's C=C of 1.35 A beside a C-N of 1.38 A)
# was left single; an allene's centre took one of its two C=C.
@pytest.mark.parametrize("record, smiles", [
    (0, "CC1=CC(=O)c2ccccc2C1=O"),
    (1, "C1C(C2=CC(=O)C(=O)C=C2N1)O"),
    (2, "c1cc2c(cc1O)oc-3cc(=O)ccc3n2"),
    (3, "CC(C)C1=CC2=CC(=O)C3C(CCCC3(C2=C(C1=O)O)C)(C)C"),
    (4, "c1ccc2c(c1)C(=O)C(=C3c4cc(ccc4NC3=O)S(=O)(=O)[O-])N2"),
    (5, "c1c[nH]c2c1C(=C3C(=O)NC(=N3)N)CCNC2=O"),
    (6, "CC1=C(C=CC(=C2C(=CNN2)c3ccc(cc3)OC)C1=O)OCC[NH+]4CCOCC4"),
    (7, "CC(=O)C=C=C1C(CC(CC1(C)OC2C(C(C(C(O2)CO)O)O)O)O)(C)C"),
    (8, "CC(=CCCC(=CCCC(=C=CC=C=C(C)CCC=C(C)CCC=C(C)C)C)C)C"),
])
def test_quinones_ring_links_and_allenes_follow_the_lengths(record, smiles):
    assert record_as(("quinones_ring_links_allenes_heavy.xyz", record), "can") == smiles


# Where a short ring C=O or a C=C between rings would leave a neighbour
# without a partner for its own double bond, the read keeps the record's
# hydrogen count: a 3-acyl-4-hydroxyquinolin-2-one drawn as its 2-olate,
# whose C4=O sits by a C3 whose short bond goes to the C2 the amide rule
# made the carbonyl; an indirubin oxime, whose oxime carbon's only short
# bond is its C=N out of the ring.
@pytest.mark.parametrize("record, formula", [(9, "C19H18N2O2"), (10, "C16H10BrN3O2")])
def test_ring_carbonyls_and_ring_links_strand_no_neighbour(record, formula):
    assert record_as(("quinones_ring_links_allenes_heavy.xyz", record), "mf") == formula


REVIEW = data_path("..", "..", "..", "shared", "review-inputs", "w8-heavy-orders")


def canonical(smiles):
    mol = read_text(smiles, "smi")
    return kxio.mol_to_string(mol, "can").split()[0]


# Heavy atoms alone (XYZ, and PDB with CONECT records and no orders) whose
# lengths settle what the graph leaves open: a nitrone's N-O (1.29 A) and
# C=N (1.32 A) in two benzodiazepine N-oxides, read before as N-OH beside a
# quinoid benzo ring or an sp3 CH; an azoxy group's N=N (1.28 A), read as
# N-N(OH); a furoxan, whose N-oxide N holding its N=O was left without its
# ring double bond as if it were an NH ([NH+]); a dihydroisoquinoline whose
# CH2 (bonds of 1.49 A) a flat ring's test took for trigonal, left with its
# double bond while its benzo ring kept an sp3 CH.
@pytest.mark.parametrize("name, title, smiles", [
    ("xyz_heavy_Demoxepam.xyz", None, "[O-][N+]1=C(c2ccccc2)c2cc(Cl)ccc2NC(=O)C1"),
    ("xyz_heavy_Chlordiazepoxide.xyz", None, "CNC1=Nc2ccc(Cl)cc2C(c2ccccc2)=[N+]([O-])C1"),
    ("azoxy_M0512_heavy.xyz", None, "[O-][N+](=Nc1ccc(Sc2ccccc2)cc1)c1ccc(Sc2ccccc2)cc1"),
    ("regressions_heavy.xyz", "rcsb_4024", "O=c1[nH]c2cc3no[n+]([O-])c3cc2[nH]c1=O"),
    ("regressions_heavy.pdb", "rcsb_4024", "O=c1[nH]c2cc3no[n+]([O-])c3cc2[nH]c1=O"),
    ("benzo_M0295_heavy_etkdg.xyz", None, "CC(C(N)=O)C1=NC(C)(C)Cc2ccccc21"),
])
def test_n_oxides_and_flat_centres_follow_the_lengths(name, title, smiles):
    path = os.path.join(REVIEW, name)
    if not os.path.exists(path):
        pytest.skip("the shared review inputs are absent")
    mols = [m for m in kxio.open_reader(path) if title is None or m.GetTitle() == title]
    assert len(mols) == 1
    assert kxio.mol_to_string(mols[0], "can").split()[0] == canonical(smiles)


# Heavy atoms of MMFF94 embeddings of enols and enolates whose C=C (1.33 to
# 1.36 A) is as plainly double as no bond between two flat carbons without
# one: a 6-hydroxyuracil and a tetramic acid, both enolates whose C-O (1.25
# A) is as short as a conjugated C=O, a 1,3-diketone enol and a ring enediol
# (C-O 1.37 A). Each read as the ketone or lactone, its CH or CH2 sp3 where
# the coordinates hold it flat.
@pytest.mark.parametrize("record, smiles", [
    (0, "Cc1ccc(c(c1)n2c(=O)c(c([nH]c2=O)O)C3c4c(c5ccccc5[nH]4)CC[NH2+]3)C"),
    (1, "Cc1ccc(o1)C(=O)C2=C(C(=O)N(C2c3ccc(c(c3)OC)O)CCOC)O"),
    (2, "c1ccc(cc1)C(=CC(=O)c2ccccc2)O"),
    (3, "C(C1C(C(=C(O1)O)O)O)O"),
])
def test_enol_carbon_takes_its_double_bond_from_the_carbonyl(record, smiles):
    mol = list(kxio.open_reader(data_path("bond_orders", "clean3d_zinc_enols_heavy.xyz")))[record]
    assert kxio.mol_to_string(mol, "can").split()[0] == smiles


# The same 1,3-diketone enol as a PDB file whose CONECT records state the
# enol's C-O as double: what the file states stands over the geometry.
def test_stated_carbonyl_stays_beside_an_enol_carbon():
    assert read_smiles("clean3d_zinc1531_stated_carbonyl_heavy.pdb") == "c1ccc(cc1)C(=O)CC(=O)c2ccccc2"


# Records of the clean sets with every hydrogen, as XYZ from their MMFF94
# embeddings: a sulfurane of four single bonds, an aryl, an N and two OH
# (read before as [S+2]), and one whose S bears three carbons and its listed
# hydrogen ([SH+2] before); an imidodiphosphate whose P-N-P (103 degrees)
# put its phosphorus atoms 2.52 A apart, within the reach of their radii
# (read before with a P-P bond closing a three ring); an N-methyl
# porphyrin whose two short ring nitrogens pair only over a path the first
# search missed (two [n-] before); an indole-2-olate whose C-O of 1.27 A is
# the enolate's, not an amide's C=O beside an [NH+] (as read before); a
# triazole-3-thiolate and a pyrazolide read before with a ring nitrogen of
# two double bonds (C=[N+]=N in a five ring). The azolates read as their
# anions, the charge on the atom of either drawing.
@pytest.mark.parametrize("title, smiles", [
    ("clean3d_rcsb_611", "CC=1C=CC(=CC1)S(NC(CO)C(=O)O)(O)O"),
    ("clean3d_rcsb_1984", "CS(C)CC1C(C(C(O1)N2C=NC=3C2=NC=NC3N)O)O"),
    ("clean3d_rcsb_2927", "C1=NC(=C2C(=N1)N(C=N2)C3C(C(C(O3)COP(=O)(NP(=O)(O)OP(=O)(O)O)O)O)O)N"),
    ("clean3d_rcsb_1611",
     "CCC=1C(=C2C=C3N=C(C=C4C(=C(C(N4)=CC5=NC(=CC1N2C)C(=C5CC)C)C)CCC(=O)O)C(=C3C)CCC(=O)O)C"),
    ("clean3d_zinc_1776", "C1=C2C(=C3C(=C1[N+](=O)[O-])CCCC3)NC(=C2N=O)[O-]"),
    ("clean3d_zinc_2267", "CN(C)C1=CC=C(C=C1)C=NN2C(=N[N-]C2=S)C(F)(F)F"),
    ("clean3d_zinc_3810", "CC(C=1C(=N[N-]C1S(=O)(=O)C2=CC=C(C=C2)Br)C(F)(F)F)O"),
])
def test_clean_records_with_every_hydrogen_read_as_the_record(title, smiles):
    mols = [m for m in kxio.open_reader(data_path("bond_orders", "clean3d_listed_h_allH.xyz"))
            if m.GetTitle() == title]
    assert len(mols) == 1
    expected = canonical(smiles)
    assert kxio.mol_to_string(mols[0], "can").split()[0] == expected
    records = xyz_records(data_path("bond_orders", "clean3d_listed_h_allH.xyz"))
    lines = next(r for r in records if r[1] == title)
    atoms = lines[2:]
    for seed in range(4):
        random.Random(seed).shuffle(atoms)
        back = read_text("\n".join(lines[:2] + atoms) + "\n", "xyz")
        assert kxio.mol_to_string(back, "can").split()[0] == expected, f"seed {seed}"


# PDB records whose hydrogens sit on nitrogens only, as their carbons hold
# none (an aminopurinetrione, a hydroperoxy spiro-triuret): a file of polar
# hydrogens lists them all there, and none is added (read before with two
# hydrogens more, the C=N of each a CH-NH). As XYZ they read the same.
@pytest.mark.parametrize("record, smiles", [
    (0, "C12=NC(=O)N=C1N=C(NC2=O)N"),
    (1, "C12=NC(=O)NC1(C(=O)NC(=O)N2)OO"),
])
def test_parts_without_hydrogen_on_carbon_list_every_polar_one(record, smiles):
    mol = list(kxio.open_reader(data_path("bond_orders", "clean3d_no_ch_allH.pdb")))[record]
    assert kxio.mol_to_string(mol, "can").split()[0] == canonical(smiles)
    back = read_text(kxio.mol_to_string(mol, "xyz"), "xyz")
    assert kxio.mol_to_string(back, "can").split()[0] == canonical(smiles)


# Bonds that embedding left as long as single ones. An N(OH)2 whose N-O
# are 1.44 A (read before as a nitro group) and a triazane's N-N of 1.46 A
# (read before as an azide) keep them single. An indolocarbazole's central
# C-C of 1.56 A stays aromatic but takes no double bond in the Kekule form:
# the bonds around it take the other structure's (read before with C8=C9).
@pytest.mark.parametrize("record, smiles", [
    (0, "c1ccc(cc1)C[C@H](C(=O)N[C@H](CCCNC(=[NH2+])NN(O)O)C(=O)N)[NH3+]"),
    (1, "CC(=O)OC[C@@H]1[C@H]([C@H]([C@@H]([C@H](O1)NNN)OC(=O)C)OC(=O)C)OC(=O)C"),
])
def test_single_length_n_o_and_n_n_stay_single(record, smiles):
    assert record_as(("clean3d_long_bonds_heavy.xyz", record), "smi") == smiles


def test_a_long_aromatic_bond_takes_no_kekule_double_bond():
    mol = list(kxio.open_reader(data_path("bond_orders", "clean3d_long_bonds_heavy.xyz")))[2]
    lines = kxio.mol_to_string(mol, "sdf").split("\n")
    atoms, bonds = int(lines[3][:3]), int(lines[3][3:6])
    orders = {frozenset((int(l[:3]), int(l[3:6]))): int(l[6:9]) for l in lines[4 + atoms:4 + atoms + bonds]}
    assert orders[frozenset((9, 10))] == 1
    # Every atom of the ring system still holds one double bond.
    assert orders[frozenset((9, 14))] == 2 and orders[frozenset((10, 11))] == 2
