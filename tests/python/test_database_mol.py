"""Database multi-conformer molecules (coordinate type 5) from Python: read,
edited and written like any other multi-conformer molecule."""
import pytest

from conftest import data_path
from quorvel import _kxio, kxchem, kxio

NCI = data_path("sdf", "rdkit_NCI_aids_few.sdf")


def read_all(path, coord_type):
    h = _kxio._open_reader(path)
    mols = []
    while True:
        mol = kxchem.KxMCMol(coord_type)
        if not _kxio._ReaderHandle_next(h, mol):
            return mols
        mols.append(mol)


def summary(mol):
    atoms = [(a.GetAtomicNum(), a.GetFormalCharge(), a.GetImplicitHCount()) for a in mol.GetAtoms()]
    bonds = [(b.GetBgnIdx(), b.GetEndIdx(), b.GetOrder()) for b in mol.GetBonds()]
    return mol.GetTitle(), mol.NumConfs(), atoms, bonds


def test_database_molecules_read_and_write_as_float_ones(tmp_path, capfd):
    plain = read_all(NCI, 1)
    db = read_all(NCI, 5)
    assert "nonexistent" not in capfd.readouterr().err
    if not plain:
        pytest.skip("the MDL reader is not merged yet (a stand-in)")
    assert [summary(m) for m in db] == [summary(m) for m in plain]

    path = str(tmp_path / "db.sdf")
    with kxio.open_writer(path) as w:
        for mol in db:
            assert w.append(mol)
    assert [summary(m) for m in read_all(path, 1)] == [summary(m) for m in plain]


def test_database_molecule_edits_from_python():
    mol = kxchem.KxMCMol(5)
    assert mol.NumConfs() == 1
    c = mol.NewAtom(6)
    o = mol.NewAtom(8)
    mol.NewBond(c, o, 2)
    mol.SetTitle("formaldehyde")
    mol.NewConf([0.0, 0.0, 0.0, 1.2, 0.0, 0.0])
    assert (mol.NumAtoms(), mol.NumBonds(), mol.NumConfs(), mol.GetTitle()) == (2, 1, 2, "formaldehyde")
    mol.Clear()
    assert (mol.NumAtoms(), mol.NumConfs()) == (0, 1)
