# Stereo along the paths that carry no stereo marks of their own: 3D
# coordinates without parity, and formats of atoms in space given a molecule
# that has no coordinates.
import pytest

from conftest import data_path
from quorvel import kxchem, kxio


def smiles(mol):
    return kxio.mol_to_string(mol, "smi").split()[0]


def from_smiles(text):
    mol = kxchem.KxMolBase()
    kxio.mol_from_string(mol, text, "smi")
    return mol


def test_3d_coordinates_give_the_stereo_of_the_title():
    # Each title is the record's stereo SMILES; ring cis/trans (centres that
    # are stereogenic only in pairs) among them.
    records = list(kxio.open_reader(data_path("stereo", "ring_stereo_3d_noparity.sdf")))
    assert len(records) == 9
    for mol in records:
        assert smiles(mol) == smiles(from_smiles(mol.GetTitle())), mol.GetTitle()


@pytest.mark.parametrize("fmt", ["mol2", "pdb", "mmod"])
def test_molecule_without_coordinates_reads_back_without_made_up_stereo(fmt, capfd):
    for text in ["N[C@@H](C)C(=O)O", "N[C@H](C)C(=O)O"]:
        mol = from_smiles(text)
        mol.SetTitle("ala")
        written = kxio.mol_to_string(mol, fmt)
        assert "has no coordinates, written to" in capfd.readouterr().err
        back = kxchem.KxMolBase()
        kxio.mol_from_string(back, written, fmt)
        # All atoms at the origin: the centre is unassigned, with the warning.
        assert "@" not in smiles(back)
        assert "unable to perceive atom stereo from a flat geometry on atom" in capfd.readouterr().err
