"""CDX documents and ISIS sketches through the Python module."""
import struct

from conftest import data_path
from quorvel import kxchem, kxio


def smiles(mol):
    return kxio.mol_to_string(mol, "can").split(" ")[0].strip()


def test_cdx_file_reads_and_round_trips_as_text():
    with kxio.open_reader(data_path("cdx", "obabel_MeCN.cdx")) as reader:
        mols = list(reader)
    assert len(mols) == 1
    assert smiles(mols[0]) == "CC#N"
    written = kxio.mol_to_string(mols[0], "cdx")
    assert written.startswith("VjCD0100")
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, written, "cdx")
    assert smiles(back) == "CC#N"


def sketch(little):
    order = "<" if little else ">"

    def record(op, data=b""):
        return bytes([op]) + struct.pack(order + "H", len(data) + 2) + data

    out = bytes([1, 3, 0, 0] if little else [1, 0, 3, 0])
    out += record(64, b"\x03mol")
    for element, x in ((6, 240.0), (8, 480.0)):
        out += record(3, b"\x21") + record(22, struct.pack(order + "ff", x, 240.0))
        out += record(23, struct.pack(order + "H", element))
    out += record(3, b"\x20") + record(39, struct.pack(order + "HH", 0, 1)) + record(40, b"\x02")
    return out


def test_sketch_reads_alike_in_both_byte_orders():
    for little in (True, False):
        mol = kxchem.KxMolBase()
        text = sketch(little).decode("utf-8", "surrogateescape")
        assert kxio.mol_from_string(mol, text, "skc")
        assert mol.GetTitle() == "mol"
        assert smiles(mol) == "C=O"
