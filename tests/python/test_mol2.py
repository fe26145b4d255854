"""Tripos MOL2 through the module: a real file, a round trip through a file
and through text."""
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
