"""Tripos MOL2 through the module: a real file, a round trip through a file
and through text."""
import os

import pytest

from conftest import data_path
from quorvel import kxchem, kxio

CAFFEINE = data_path("mol2", "iodata_caffeine.mol2")


def test_real_file_reads_every_record():
    mols = list(kxio.open_reader(CAFFEINE))
    assert [m.NumAtoms() for m in mols] == [24, 24]
    assert [m.GetTitle() for m in mols] == ["ZINC00001084", "ZINC00001085"]


def test_file_round_trip_keeps_atoms_bonds_and_charges(tmp_path):
    first = list(kxio.open_reader(CAFFEINE))
    path = str(tmp_path / "out.mol2")
    with kxio.open_writer(path) as w:
        for mol in first:
            assert w.append(mol)
    again = list(kxio.open_reader(path))
    assert len(again) == len(first)
    for a, b in zip(first, again):
        assert (a.NumAtoms(), a.NumBonds(), a.GetTitle()) == (b.NumAtoms(), b.NumBonds(), b.GetTitle())
        assert kxio.mol_to_string(a, "can") == kxio.mol_to_string(b, "can")


def test_text_conversion_of_ethanol():
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, "CCO ethanol", "smi")
    text = kxio.mol_to_string(mol, "mol2")
    assert text.splitlines()[:3] == ["@<TRIPOS>MOLECULE", "ethanol", "    3     2     0     0     0"]
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, text, "mol2")
    assert kxio.mol_to_string(back, "can") == kxio.mol_to_string(mol, "can")


# MOL2 that another toolkit wrote from SD records reads as the same molecules
# as the SD records: heteroaromatics with their hydrogens (pyrrole, indole,
# carbazole, purine, isothiazole, thiophene, N-methylpyridinium), and azoles
# written with no hydrogen atoms, whose N-H is an N.ar of two connections
# with its hydrogen only implied; PDB ligands without hydrogen atoms, whose
# acids the types call anions, whose cations' charges stand in
# UNITY_ATOM_ATTR records, and whose purines' lactam rings have a Kekule
# structure without their N-H.
@pytest.mark.parametrize("stem,count", [("obabel_heteroaromatics", 8), ("obabel_bare_azoles", 3),
                                        ("obabel_pdb_ligands", 8)])
def test_other_writers_mol2_reads_as_their_sd_records(stem, count):
    sd = list(kxio.open_reader(data_path("mol2", stem + ".sdf")))
    mol2 = list(kxio.open_reader(data_path("mol2", stem + ".mol2")))
    assert len(sd) == len(mol2) == count
    for a, b in zip(sd, mol2):
        assert b.GetTitle() == a.GetTitle()
        assert kxio.mol_to_string(b, "ism") == kxio.mol_to_string(a, "ism"), a.GetTitle()


def test_own_round_trip_keeps_charged_and_neutral_aromatic_nitrogens():
    for smiles in ["C[n+]1ccccc1", "c1cc[nH+]cc1", "Cn1cc[n+](C)c1", "Cn1cccc1", "c1ccc2[nH]ccc2c1",
                   "Cc1nc2ccc(cc2c(=O)n1C)N", "[O-][n+]1ccccc1", "C[n+]1ccc2ccccc2c1", "C[n+]1cc[n+](C)cc1"]:
        mol = kxchem.KxMolBase()
        assert kxio.mol_from_string(mol, smiles, "smi")
        back = kxchem.KxMolBase()
        assert kxio.mol_from_string(back, kxio.mol_to_string(mol, "mol2"), "mol2")
        assert kxio.mol_to_string(back, "can") == kxio.mol_to_string(mol, "can"), smiles


# The valences an atom of these elements may have at each formal charge; an
# element or charge not listed is not judged.
ALLOWED_VALENCES = {
    (1, 0): {1}, (1, 1): {0}, (1, -1): {0},
    (5, 0): {3}, (5, -1): {4},
    (6, 0): {4}, (6, 1): {3}, (6, -1): {3},
    (7, 0): {3}, (7, 1): {4}, (7, -1): {2},
    (8, 0): {2}, (8, 1): {3}, (8, -1): {1},
    (9, 0): {1}, (9, -1): {0},
    (15, 0): {3, 5}, (15, 1): {4}, (15, -1): {2, 4, 6},
    (16, 0): {2, 4, 6}, (16, 1): {3, 5}, (16, -1): {1, 3, 5},
    (17, 0): {1}, (17, -1): {0}, (35, 0): {1}, (35, -1): {0}, (53, 0): {1, 3, 5}, (53, -1): {0},
}


def impossible_atoms(mol):
    """The atoms whose valence their element and charge do not allow."""
    valence = {}
    for bond in mol.GetBonds():
        for idx in (bond.GetBgnIdx(), bond.GetEndIdx()):
            valence[idx] = valence.get(idx, 0) + bond.GetOrder()
    bad = []
    for atom in mol.GetAtoms():
        v = valence.get(atom.GetIdx(), 0) + atom.GetImplicitHCount()
        allowed = ALLOWED_VALENCES.get((atom.GetAtomicNum(), atom.GetFormalCharge()))
        if allowed is not None and v not in allowed:
            bad.append((atom.GetIdx(), atom.GetAtomicNum(), atom.GetFormalCharge(), v))
    return bad


def canonical(text, fmt="ism"):
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, text, "smi"), text
    return kxio.mol_to_string(mol, fmt).split()[0]


# MOL2 that another toolkit wrote, read as the molecules it was written
# from: a carboxylate's charge stated on either oxygen; N-methyl and N-H
# nitrogens typed N.ar beside lactam carbonyls; an imine typed N.am; an
# acid's hydroxyls typed O.3 without hydrogen atoms (flat, so no
# stereocentre on its phosphorus); a chlorine and a zinc atom without bonds
# whose charge model sums to 0; ring acyl imines and a guanidine's imine
# typed N.am and N.pl3 without hydrogen atoms, whose charges sum to +1. Every atom's valence is one its element and
# charge allow.
OTHER_WRITERS = [
    ("carboxylates.obabel.mol2", ["CC(=O)[O-].[Na+]", "[O-]C(=O)c1ccccc1", "[O-]C(=O)c1ccccc1.[K+]",
                                  "OC(=O)c1ccccc1", "[NH3+][C@@H](CCC(=O)[O-])C(=O)[O-]",
                                  "CC(=O)[O-].CC(=O)[O-].[Ca+2]", "[Na+].[O-]C(=O)c1ccccc1"]),
    ("ob_caffeine.mol2", ["Cn1cnc2c1c(=O)n(C)c(=O)n2C"]),
    ("ob_ZINC00837641.mol2", ["O=c1[nH][nH]c(=O)c2cc(Nc3ccc(F)cc3)c(Nc3ccc(F)cc3)cc12"]),
    ("mol2_acylimine.mol2", [r"Cn\1c2c(cccc2s/c1=N\C(=O)c3ccco3)F"]),
    ("mol2_phenylphosphonic.mol2", ["OP(=O)(O)c1ccccc1"]),
    ("ob_hcl_salt.mol2", ["Cl.COc1ccc(cc1)C(O)Cn1c(=N)n(CCCN(C)C)c2ccccc21"]),
    ("ob_zinc.mol2", ["[Zn]"]),
    ("mol2_ring_acylimine_obabel.mol2", ["CN1CC(=O)N=C1NC(=O)C12CC3CC(C2)CC(C1)C3", "COC(=O)CC1SC(=O)N=C1Nc1ccccc1",
                                         r"N/C(=N\c1nc(C)cc(=O)[nH]1)/Nc1cccc2c1cccc2"]),
]


@pytest.mark.parametrize("name,expected", OTHER_WRITERS)
def test_other_writers_charges_read_as_their_molecules(name, expected):
    mols = list(kxio.open_reader(data_path("mol2", name)))
    assert [kxio.mol_to_string(m, "ism").split()[0] for m in mols] == [canonical(s) for s in expected]
    for mol in mols:
        assert impossible_atoms(mol) == [], mol.GetTitle()


def atoms_and_bonds(mol, position=lambda i: i):
    """Element, charge and hydrogens of each atom, and the bonds with their
    orders, the atoms renumbered by ``position``."""
    atoms = sorted((position(a.GetIdx()), a.GetAtomicNum(), a.GetFormalCharge(), a.GetImplicitHCount())
                   for a in mol.GetAtoms())
    bonds = sorted((min(position(b.GetBgnIdx()), position(b.GetEndIdx())),
                    max(position(b.GetBgnIdx()), position(b.GetEndIdx())), b.GetOrder()) for b in mol.GetBonds())
    return atoms, bonds


def test_atoms_out_of_id_order_are_joined_by_their_ids():
    """Caffeine with the atom lines of its first record in reverse reads as
    caffeine: each bond joins the atoms its ids name, and the atoms keep
    their lines' order."""
    plain = list(kxio.open_reader(CAFFEINE))
    edited = list(kxio.open_reader(data_path("mol2", "mol2_atoms_out_of_id_order.mol2")))
    assert [m.GetTitle() for m in edited] == [m.GetTitle() for m in plain]
    for a, b, reversed_lines in zip(plain, edited, [True, False]):
        assert kxio.mol_to_string(b, "can") == kxio.mol_to_string(a, "can")
        last = b.NumAtoms() - 1
        assert atoms_and_bonds(b, lambda i: last - i if reversed_lines else i) == atoms_and_bonds(a)


def test_hydrogens_of_two_bonds_are_told_of(capfd):
    """Water whose bond lines join its hydrogens too: no molecule can be
    so; the record fails with a warning that names it and the first such
    atom."""
    capfd.readouterr()
    mols = list(kxio.open_reader(data_path("mol2", "mol2_hydrogen_two_bonds.mol2")))
    assert mols == []
    err = capfd.readouterr().err
    assert ('MOL2 record "water_h_two_bonds": 2 atom(s) bonded to more atoms than any charge allows, the first '
            'H1 (H) to 2; a hydrogen among them, the record is not read' in err)
    assert 'Error reading molecule "water_h_two_bonds"' in err


def test_no_mol2_file_reads_an_atom_that_cannot_exist():
    folder = data_path("mol2")
    for name in sorted(os.listdir(folder)):
        # The one file whose bonds state such atoms fails (above).
        if not name.endswith((".mol2", ".mol2.gz")) or name == "mol2_hydrogen_two_bonds.mol2":
            continue
        with kxio.open_reader(os.path.join(folder, name)) as reader:
            for mol in reader:
                assert impossible_atoms(mol) == [], (name, mol.GetTitle())


def test_residue_atom_names_keep_their_elements_through_pdb():
    """MOL2 names a standard residue's atoms as "CA", "CD", "OE1": written
    to PDB they stand where PDB puts one-letter elements, so the read back
    is glutamate, not calcium and cadmium beside atoms of no element."""
    glutamate = [m for m in kxio.open_reader(data_path("mol2", "carboxylates.obabel.mol2"))
                 if m.GetTitle() == "glutamate"][0]
    pdb = kxio.mol_to_string(glutamate, "pdb")
    names = {line[12:16] for line in pdb.splitlines() if line.startswith(("ATOM", "HETATM"))}
    assert {" CA ", " CD ", " OE1", " N  "} <= names
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, pdb, "pdb")
    assert kxio.mol_to_string(back, "ism").split()[0] == kxio.mol_to_string(glutamate, "ism").split()[0]
