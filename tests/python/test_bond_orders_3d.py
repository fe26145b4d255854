"""Bond orders perceived from the coordinates of PDB ligands without
templates: the molecule follows the geometry (ring planarity and bond
lengths), whatever the pose."""
import random

import pytest

from conftest import data_path
from quorvel import kxchem, kxio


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


@pytest.mark.parametrize("name, smiles", [
    ("SKE_renamed.pdb", TRIAZOLE),
    ("1C9_renamed.pdb", TRIAZOLE),
    ("4uzh_JVE.pdb", "c1ccc(c(c1)[C@H]2c3cn[nH]c3NC4=C2C(=O)C[NH2+]C4)F"),
])
def test_ligand_chemistry_follows_its_geometry(name, smiles):
    assert read_smiles(name) == smiles


# Heavy atoms alone, without CONECT records, in shuffled orders:
# - a dihydropyrimidinone (record 10 of a ZINC sample): whether the ring's
#   double bond came out as the C=C its SD record states or as C=N beside a
#   CH next to it followed the order of the atom records;
# - an imidazo[1,2-a]pyridine (3CGF's JNF): judged before the five-membered
#   ring, the six-membered one charged the bridgehead N, read back `[NH+]`.
@pytest.mark.parametrize("folder, name, record", [
    ("sdf", "obabel_ziptest.sdf.gz", 9),
    ("bond_orders", "3CGF_JNF.sdf", 0),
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
