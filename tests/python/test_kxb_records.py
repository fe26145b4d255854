"""Molecules through the toolkit's binary format: read from SD files, written
to .kxb (plain, zstd-variant and gzip-wrapped), read back the same, and
written a second time byte for byte the first."""
import gzip
import os
import resource
import zlib

import pytest

from conftest import data_path
from quorvel import kxchem, kxio

SOURCES = [data_path("sdf", "rdkit_NCI_aids_few.sdf"), data_path("python", "zinc_300.sdf.gz")]
ENDINGS = [".kxb", ".kxz", ".kxb.gz"]


def read_all(path):
    with kxio.open_reader(path) as r:
        mols = list(r)
        pairs = [r.generic_data_pairs(m) for m in mols]
    return mols, pairs


def write_all(path, mols):
    with kxio.open_writer(path) as w:
        for m in mols:
            assert w.append(m)


def raw_bytes(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        return f.read()


def summary(mol):
    """What a round trip must keep: the canonical stereo SMILES (graph,
    aromaticity, stereo), the title, the coordinates and the SD data, the
    last two taken from the molecule's SD text."""
    lines = kxio.mol_to_string(mol, "sdf").split("\n")
    atoms = int(lines[3][:3])
    coords = [line[:30] for line in lines[4:4 + atoms]]
    end = lines.index("M  END")
    return kxio.mol_to_string(mol, "can"), mol.GetTitle(), coords, lines[end + 1:]


@pytest.mark.parametrize("source", SOURCES, ids=os.path.basename)
@pytest.mark.parametrize("ending", ENDINGS)
def test_round_trip_keeps_molecules_and_rewrites_identically(tmp_path, source, ending):
    mols, pairs = read_all(source)
    assert len(mols) > 5
    first = str(tmp_path / ("first" + ending))
    write_all(first, mols)
    back, back_pairs = read_all(first)
    assert len(back) == len(mols)
    for i, (a, b) in enumerate(zip(mols, back)):
        assert summary(b) == summary(a), f"record {i}"
        assert b.GetTitle() == a.GetTitle()
    assert back_pairs == pairs
    second = str(tmp_path / ("second" + ending))
    write_all(second, back)
    assert raw_bytes(second) == raw_bytes(first)


def read_mc(path):
    mols = []
    with kxio.open_reader(path) as r:
        while True:
            m = kxchem.KxMCMol(1)
            if r.read(m) is None:
                return mols
            mols.append(m)


@pytest.mark.parametrize("ending", ENDINGS)
def test_molecules_read_into_multi_conformer_molecules_come_back_whole(tmp_path, ending):
    # A reader keeps the title on the conformer too, and the coordinates and
    # SD data on it alone; written as one molecule, all of it must travel.
    mols = read_mc(data_path("own_formats", "one3d.sdf")) + read_mc(data_path("sdf", "obabel_five_obabel.sdf.gz"))
    assert len(mols) == 6
    assert any(line.startswith("> ") for line in summary(mols[0])[3])
    path = str(tmp_path / ("mc" + ending))
    write_all(path, mols)
    back = read_mc(path)
    assert len(back) == len(mols)
    for a, b in zip(mols, back):
        assert summary(b) == summary(a)
        assert kxio.mol_to_string(b, "smi") == kxio.mol_to_string(a, "smi")


def test_binary_file_is_much_smaller_than_the_sd_file(tmp_path):
    mols, _ = read_all(SOURCES[1])
    sd, kxb = str(tmp_path / "a.sdf"), str(tmp_path / "a.kxb")
    write_all(sd, mols)
    write_all(kxb, mols)
    assert os.path.getsize(kxb) * 10 < os.path.getsize(sd) * 3


def test_unknown_record_is_kept_and_written_back(tmp_path):
    mols, _ = read_all(SOURCES[0])
    plain = str(tmp_path / "plain.kxb")
    write_all(plain, mols[:1])
    record = raw_bytes(plain)
    # A "KxMolBase" record (id 10) whose payload gains a record of an unknown
    # long-form tag at its front.
    assert record[0] == 10
    n, shift, i = 0, 0, 1
    while True:
        byte = record[i]
        n |= (byte & 0x7F) << shift
        i += 1
        if byte & 0x80:
            break
        shift += 7
    payload = record[i:i + n]
    unknown = b"\x00\x8aFutureData\x84abcd"
    grown = unknown + payload

    def length(v):
        out = bytearray()
        while v >= 0x80:
            out.append(v & 0x7F)
            v >>= 7
        out.append(v | 0x80)
        return bytes(out)

    odd = str(tmp_path / "odd.kxb")
    with open(odd, "wb") as f:
        f.write(b"\x0a" + length(len(grown)) + grown)
    back, _ = read_all(odd)
    assert len(back) == 1
    assert summary(back[0]) == summary(mols[0])
    again = str(tmp_path / "again.kxb")
    write_all(again, back)
    assert raw_bytes(again) == b"\x0a" + length(len(grown)) + payload + unknown


PDB_FILES = ["rdkit_1CRN.pdb", "gemmi_4oz7.pdb", "biopython_disordered.pdb", "obabel_1ubq.pdb.gz"]


@pytest.mark.parametrize("name", PDB_FILES)
def test_structures_keep_residues_and_header_records(tmp_path, name):
    mols, _ = read_all(data_path("pdb", name))
    assert len(mols) == 1
    kxb = str(tmp_path / "s.kxb")
    write_all(kxb, mols)
    back, _ = read_all(kxb)
    assert len(back) == 1
    # The PDB text carries the header records and every atom's residue
    # fields; it is the same written from the structure read back.
    assert kxio.mol_to_string(back[0], "pdb") == kxio.mol_to_string(mols[0], "pdb")
    again = str(tmp_path / "again.kxb")
    write_all(again, back)
    assert raw_bytes(again) == raw_bytes(kxb)


def sd_text(mol):
    lines = kxio.mol_to_string(mol, "sdf").split("\n")
    return lines[:1] + lines[2:]  # not the program line with its time


def sd_text_through_records(sdf):
    """The SD text written from the molecule read from `sdf`, checked to be
    the same when written from its .kxb and .kxz records read back."""
    m = kxchem.KxMolBase()
    assert kxio.mol_from_string(m, sdf, "sdf")
    before = sd_text(m)
    for fmt in ("kxb", "kxz"):
        b = kxchem.KxMolBase()
        assert kxio.mol_from_bytes(b, kxio.mol_to_bytes(m, fmt), fmt)
        assert sd_text(b) == before, fmt
    return before


def test_sd_chiral_flag_zero_survives(tmp_path):
    # The SD reader keeps chiral flag 0 as the yes/no item "MDLParity" holding
    # false; without it the SD writer would write flag 1 and parities.
    sdf = """
  test

  4  3  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.5000    0.8660    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0
    1.5000   -0.8660    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  1  0
  2  4  1  0
M  END
$$$$
"""
    assert sd_text_through_records(sdf)[2][12:15] == "  0"  # chiral flag 0


def test_sd_either_double_bond_survives():
    # The SD writer marks an open stereogenic double bond "either" (3) by the
    # bond's chiral flag, which only the readers' perception sets; the flag
    # must come back from the binary record. The straight C-C=N leaves the
    # configuration open, as in a figure of the obabel samples.
    sdf = """
  test

  4  3  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.0000    0.0000    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0
    2.8660    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  2  0
  3  4  1  0
M  END
$$$$
"""
    assert any(line.startswith("  2  3  2  3") for line in sd_text_through_records(sdf))


def test_anisotropic_factors_survive(tmp_path):
    m = list(kxio.open_reader(data_path("cif", "gemmi_3dg1_final.cif")))[0]
    cif = kxio.mol_to_string(m, "cif")
    assert "_atom_site_anisotrop" in cif
    b = kxchem.KxMolBase()
    assert kxio.mol_from_bytes(b, kxio.mol_to_bytes(m, "kxb"), "kxb")
    assert kxio.mol_to_string(b, "cif") == cif
    assert kxio.mol_to_string(b, "pdb") == kxio.mol_to_string(m, "pdb")


def _length(v):
    out = bytearray()
    while v >= 0x80:
        out.append(v & 0x7F)
        v >>= 7
    out.append(v | 0x80)
    return bytes(out)


@pytest.mark.parametrize("tag,fmt", [(55, "kxz"), (34, "kxb")])
def test_compressed_record_inflating_to_gigabytes_is_refused(tag, fmt):
    # 94 KB of payload that inflates to 3 GB of zeros (zstd), and a gzip
    # member of 64 MiB of zeros behind the head of a sub-record claiming
    # 4 GB: refused without taking what they claim.
    if tag == 55:
        with open(data_path("records", "zeros_3gb.zst"), "rb") as f:
            payload = f.read()
    else:
        z = zlib.compressobj(1, zlib.DEFLATED, 31)  # gzip framing
        zero = bytes(1 << 20)
        payload = z.compress(b"\x0a" + _length(4294967295)) + b"".join(z.compress(zero) for _ in range(64)) + z.flush()
    record = bytes([tag]) + _length(len(payload)) + payload
    m = kxchem.KxMCMol(1)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    assert not kxio.mol_from_bytes(m, record, fmt)
    grown_mb = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024
    assert grown_mb < 64


@pytest.mark.parametrize("name, line", [
    # the amine N beside the pyrimidine: one parity in both texts
    ("rcsb_4y3p_46s.sdf", "   -3.6140    1.5700   10.7280 N   0  0  3  0  0  0  0  0  0  0  0  0"),
    # the oxime C=N between the two like halves of a fluorenone is no
    # stereo bond, which a single Kekule structure hid
    ("rcsb_2cgu_3a3.sdf", " 12 13  2  0  0  0  0"),
])
def test_sd_stereo_does_not_hang_on_perception_at_read(name, line):
    # The SD reader perceives aromaticity and the binary reader does not; the
    # SD writer judges stereocentres and stereo bonds on the same aromaticity
    # either way.
    with open(data_path("mdl", name)) as f:
        sdf = f.read()
    assert line in sd_text_through_records(sdf)


@pytest.mark.parametrize("fmt", ["kxb", "kxz"])
def test_double_precision_conformers_keep_every_digit(fmt):
    # Conformers stored in double precision are written as double records in
    # both binary forms: read back into a double molecule they write the
    # same bytes as the molecule they came from.
    m = kxchem.KxMCMol(2)
    for z in (6, 6, 8):
        m.NewAtom(z)
    m.NewBond(0, 1, 1)
    m.NewBond(1, 2, 1)
    m.SetTitle("dbl")
    m.NewConf([0.1234567890123, 1.0, 2.0, 1.5, 1.1, 2.0, 2.0, 2.1, 2.0])
    back = kxchem.KxMCMol(2)
    assert kxio.mol_from_bytes(back, kxio.mol_to_bytes(m, fmt), fmt)
    assert back.NumConfs() == m.NumConfs() == 2
    assert kxio.mol_to_bytes(back, "kxb") == kxio.mol_to_bytes(m, "kxb")
