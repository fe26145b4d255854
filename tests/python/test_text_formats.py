"""XYZ, MOPAC and Macromodel through the Python module."""
from conftest import data_path
from quorvel import kxchem, kxio

WATER_XYZ = ("3\nwater\n"
             "O      0.00000    0.00000    0.11730\n"
             "H      0.00000    0.75720   -0.46920\n"
             "H      0.00000   -0.75720   -0.46920\n")


def test_xyz_text_round_trip_and_mopac_deck():
    mol = kxchem.KxMolBase()
    # Flavor 0x4000: no bonds or hydrogens perceived from the coordinates.
    assert kxio.mol_from_string(mol, WATER_XYZ, "xyz", 0x4000)
    assert mol.GetTitle() == "water"
    assert mol.NumAtoms() == 3
    assert kxio.mol_to_string(mol, "xyz") == WATER_XYZ
    deck = kxio.mol_to_string(mol, "mopac").split("\n")
    assert deck[:3] == ["AM1", "", "water"]
    assert deck[3] == "   O    0.00000 1    0.00000 1    0.00000 1    0    0    0"


def test_real_files_read_record_by_record():
    with kxio.open_reader(data_path("xyz", "iodata_water_extended_trajectory.xyz")) as reader:
        assert [m.NumAtoms() for m in reader] == [3, 4, 3]
    with open(data_path("macromodel", "obabel-converted_1b3d_s27.mmod")) as f:
        text = f.read()
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, text, "mmod")
    assert mol.NumAtoms() == 26
    # The title starts in column 9; this file starts it in column 8.
    assert mol.GetTitle() == "B3D_S27_B_401      E =   0.000 KJ/mol"
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, kxio.mol_to_string(mol, "mmod"), "mmod")
    assert back.NumAtoms() == 26
    assert back.NumBonds() == mol.NumBonds() > 0


def test_fasta_peptide_read_written_and_read_again():
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, ">Id 1ABC\nACDEF\n", "fasta")
    assert mol.GetTitle() == "1ABC"
    assert mol.NumAtoms() == 40
    assert kxio.mol_to_string(mol, "fasta") == ">Id 1ABC\nACDEF\n"
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, kxio.mol_to_string(mol, "fasta"), "fasta")
    assert kxio.mol_to_string(back, "smi") == kxio.mol_to_string(mol, "smi")
    # A blank inside the sequence fails the record.
    assert not kxio.mol_from_string(back, ">x\nA C\n", "fasta")


def test_fasta_record_without_sequence_is_named_not_dropped(tmp_path, capfd):
    path = tmp_path / "gaps.fasta"
    path.write_text(">a first\nACDE\n>b empty\n>c third\nGG\n>d last\n")
    with kxio.open_reader(str(path)) as reader:
        assert [m.GetTitle() for m in reader] == ["a first", "c third"]
    err = capfd.readouterr().err
    assert '"b empty"' in err and '"d last"' in err
