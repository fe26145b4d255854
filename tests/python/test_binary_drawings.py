"""CDX documents and ISIS sketches through the Python module."""
import os
import struct

from conftest import DATA, data_path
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


def shared_3d_sd_files():
    """The 3D SD files of the shared test data beside the checkout, when it
    is there."""
    folder = os.path.join(DATA, "..", "..", "..", "shared", "testdata", "sdf")
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if name.endswith((".sdf", ".sdf.gz", ".mol")))


def test_3d_records_keep_their_stereo_through_cdx(capfd):
    # The document is a 2D drawing: its wedges must say what the 3D record
    # had, centres and E/Z, and nothing of atoms that are no centres (an
    # amine or sulfonamide N-H).
    files = [data_path("stereo", name) for name in ("chembl261444_3dH.sdf", "zinc03814469_3dH.sdf",
                                                    "ring_stereo_3d_noparity.sdf", "decalin_3d.sdf")]
    records = changed = 0
    for path in files + shared_3d_sd_files():
        with kxio.open_reader(path) as reader:
            for mol in reader:
                if mol.GetDimension() != 3:
                    continue
                records += 1
                want = kxio.mol_to_string(mol, "ism")
                back = kxchem.KxMolBase()
                assert kxio.mol_from_bytes(back, kxio.mol_to_bytes(mol, "cdx"), "cdx"), mol.GetTitle()
                if kxio.mol_to_string(back, "ism") != want:
                    changed += 1
                    print(os.path.basename(path), want, kxio.mol_to_string(back, "ism"))
    capfd.readouterr()
    assert records >= 13 and changed == 0, (records, changed)
    # The two records of the review, as they read back.
    assert [kxio.mol_to_string(m, "ism").split()[0] for m in cdx_round_trips(files[:2])] == [
        "c1ccc(cc1)N[C@H](C#N)c2ccco2",
        "CNS(=O)(=O)c1ccc2c(c1)/C(=C/c3c4c(c[nH]3)C(=O)NCC4)/C(=O)N2"]


def cdx_round_trips(paths):
    for path in paths:
        for mol in kxio.open_reader(path):
            back = kxchem.KxMolBase()
            assert kxio.mol_from_bytes(back, kxio.mol_to_bytes(mol, "cdx"), "cdx")
            yield back
