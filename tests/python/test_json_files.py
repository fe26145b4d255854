"""JSON molecule documents through the Python module, by format name (the
module's list of file endings has no JSON one)."""
from quorvel import kxchem, kxio


def test_json_text_by_format_name():
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, '[{"type":"mol","version":"0.91","title":"t","smiles":"CCO"}]', "json")
    assert mol.GetTitle() == "t"
    assert mol.NumAtoms() == 3
    text = kxio.mol_to_string(mol, "json")
    assert text.startswith('{"type":"mol","version":"0.91","title":"t"')
    again = kxchem.KxMolBase()
    assert kxio.mol_from_string(again, text, "json")
    assert again.NumAtoms() == 3
