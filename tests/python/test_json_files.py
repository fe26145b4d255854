"""JSON molecule documents through the Python module: picked by file name
and by format name."""
import gzip

import pytest

from conftest import data_path
from quorvel import kxchem, kxio

SAMPLE = data_path("sdf", "rdkit_NCI_aids_few.sdf")


@pytest.mark.parametrize("name", ["sample.json", "sample.json.gz"])
def test_json_file_written_and_read_back(tmp_path, name):
    out = str(tmp_path / name)
    source = []
    with kxio.open_reader(SAMPLE) as reader, kxio.open_writer(out) as writer:
        for mol in reader:
            assert writer.append(mol)
            source.append((mol.GetTitle(), mol.NumAtoms(), mol.NumBonds()))
    with (gzip.open(out, "rt") if name.endswith(".gz") else open(out)) as f:
        assert f.read(1) == "{"
    back = [(m.GetTitle(), m.NumAtoms(), m.NumBonds()) for m in kxio.open_reader(out)]
    assert back == source
    assert len(back) > 1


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
