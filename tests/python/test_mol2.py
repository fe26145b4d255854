"""Tripos MOL2 through the module: a real file, a round trip through a file
and through text."""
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


def test_other_writers_heteroaromatics_read_as_their_sd_records():
    """MOL2 that another toolkit wrote from SD records (pyrrole, indole,
    carbazole, purine, isothiazole, thiophene, N-methylpyridinium) reads as
    the same molecules as the SD records."""
    sd = list(kxio.open_reader(data_path("mol2", "obabel_heteroaromatics.sdf")))
    mol2 = list(kxio.open_reader(data_path("mol2", "obabel_heteroaromatics.mol2")))
    assert len(sd) == len(mol2) == 8
    for a, b in zip(sd, mol2):
        assert b.GetTitle() == a.GetTitle()
        assert kxio.mol_to_string(b, "can") == kxio.mol_to_string(a, "can"), a.GetTitle()


def test_other_writers_azoles_without_hydrogens_read_as_their_sd_records():
    """Imidazole, pyrrole and benzimidazole written by another toolkit with no
    hydrogen atoms: the N-H is an N.ar of two connections whose hydrogen is
    only implied."""
    sd = list(kxio.open_reader(data_path("mol2", "obabel_bare_azoles.sdf")))
    mol2 = list(kxio.open_reader(data_path("mol2", "obabel_bare_azoles.mol2")))
    assert len(sd) == len(mol2) == 3
    for a, b in zip(sd, mol2):
        assert b.GetTitle() == a.GetTitle()
        assert kxio.mol_to_string(b, "can") == kxio.mol_to_string(a, "can"), a.GetTitle()


def test_own_round_trip_keeps_charged_and_neutral_aromatic_nitrogens():
    for smiles in ["C[n+]1ccccc1", "c1cc[nH+]cc1", "Cn1cc[n+](C)c1", "Cn1cccc1", "c1ccc2[nH]ccc2c1",
                   "Cc1nc2ccc(cc2c(=O)n1C)N", "[O-][n+]1ccccc1", "C[n+]1ccc2ccccc2c1", "C[n+]1cc[n+](C)cc1"]:
        mol = kxchem.KxMolBase()
        assert kxio.mol_from_string(mol, smiles, "smi")
        back = kxchem.KxMolBase()
        assert kxio.mol_from_string(back, kxio.mol_to_string(mol, "mol2"), "mol2")
        assert kxio.mol_to_string(back, "can") == kxio.mol_to_string(mol, "can"), smiles
