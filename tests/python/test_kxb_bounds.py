"""What the binary writers write reads back, frames of other zstd writers
read, and damaged binary input is reported, each failed record with its
warning, at a cost bounded by the input."""
import shutil
import subprocess
import time
import zlib

import pytest

from conftest import data_path, without_write_time
from quorvel import kxchem, kxio
from test_kxb_records import _length as length

MC3 = data_path("records", "mc3.kxz")


def records(b):
    """The payloads of a file of one-byte-tag records (tag 55)."""
    i, out = 0, []
    while i < len(b):
        assert b[i] == 55
        i += 1
        n = shift = 0
        while True:
            c = b[i]
            i += 1
            n |= (c & 0x7F) << shift
            shift += 7
            if c & 0x80:
                break
        out.append(b[i:i + n])
        i += n
    return out


def read_mc(path):
    r = kxio.open_reader(path)
    got = []
    while True:
        m = kxchem.KxMCMol(1)
        if not r.read(m):
            return got
        got.append(m)


def conformers(m):
    return m.NumAtoms(), m.NumConfs(), without_write_time(kxio.mol_to_string(m, "sdf"))


def mol_with_like_conformers(count):
    m = kxchem.KxMCMol(1)
    assert kxio.open_reader(data_path("sdf", "rdkit_NCI_aids_few.sdf")).read(m)  # 19 atoms
    xyz = [0.25 * i for i in range(3 * m.NumAtoms())]
    for _ in range(count):
        m.NewConf(xyz)
    return m


@pytest.mark.parametrize("ending", [".kxz", ".kxb.gz"])
def test_many_like_conformers_read_back(tmp_path, ending, capfd):
    # 19 atoms x 80,001 conformers: 18 MB of coordinates that pack to a few
    # kilobytes, far past 16 bytes for each packed byte.
    m = mol_with_like_conformers(80000)
    path = str(tmp_path / ("like" + ending))
    with kxio.open_writer(path) as w:
        assert w.append(m)
    back = read_mc(path)
    assert "Warning" not in capfd.readouterr().err
    assert [(b.NumAtoms(), b.NumConfs()) for b in back] == [(19, 80001)]


def test_docking_poses_read_back(tmp_path, capfd):
    # A protein with poses in which only its last 40 atoms move: 17.5 MB of
    # coordinates in a .kxz record of a few hundred KB.
    r = kxio.open_reader(data_path("pdb", "biopython_1A8O.pdb"))
    m = kxchem.KxMCMol(1)
    assert r.read(m)
    n = m.NumAtoms()
    xyz = [float(line[i:i + 8]) for line in kxio.mol_to_string(m, "pdb").splitlines()
           if line.startswith(("ATOM", "HETATM")) for i in (30, 38, 46)]
    assert len(xyz) == 3 * n
    capfd.readouterr()  # 1A8O's repeated serials are warned as its PDB text is made; only the read counts here
    poses = 17500000 // (12 * n) + 1
    for k in range(poses - 1):
        c = list(xyz)
        for i in range(3 * (n - 40), 3 * n):
            c[i] += ((i * 7919 + k * 104729) % 4001) / 1000.0 - 2.0
        m.NewConf(c)
    path = str(tmp_path / "poses.kxz")
    with kxio.open_writer(path) as w:
        assert w.append(m)
    back = read_mc(path)
    assert "Warning" not in capfd.readouterr().err
    assert [conformers(b)[:2] for b in back] == [(n, poses)]


def test_frames_of_the_zstd_command_read(tmp_path, capfd):
    # The stock command writes no content size when it reads a pipe, and its
    # high levels and long mode declare windows of 8 MiB to 128 MiB whatever
    # the content; such frames are decoded whole within the record's bound.
    zstd = shutil.which("zstd")
    if not zstd:
        pytest.skip("the zstd command is not installed")
    with open(MC3, "rb") as f:
        payloads = records(f.read())
    want = [conformers(m) for m in read_mc(MC3)]
    plains = [subprocess.run([zstd, "-d", "-q", "-c"], input=p, stdout=subprocess.PIPE, check=True).stdout
              for p in payloads]
    # (--ultra -20 takes a second a frame: only the middle record has it.)
    for flags in ([[], ["--ultra", "-20"], []], [["--long", "-3"]] * 3):
        packed = [subprocess.run([zstd, "-q", "-c"] + f, input=p, stdout=subprocess.PIPE, check=True).stdout
                  for f, p in zip(flags, plains)]
        path = str(tmp_path / "other.kxz")
        with open(path, "wb") as f:
            f.write(b"".join(bytes([55]) + length(len(p)) + p for p in packed))
        assert [conformers(m) for m in read_mc(path)] == want, flags
        assert "Warning" not in capfd.readouterr().err, flags
    # A record past 16 MiB that its conformer count justifies, packed by the
    # command in long mode (a 128 MiB window), reads whole within that count.
    like = str(tmp_path / "like.kxz")
    with kxio.open_writer(like) as w:
        assert w.append(mol_with_like_conformers(80000))
    with open(like, "rb") as f:
        [payload] = records(f.read())
    plain = subprocess.run([zstd, "-d", "-q", "-c"], input=payload, stdout=subprocess.PIPE, check=True).stdout
    assert len(plain) > 16 << 20
    packed = subprocess.run([zstd, "-q", "-c", "--long", "-3"], input=plain, stdout=subprocess.PIPE, check=True).stdout
    path = str(tmp_path / "like_long.kxz")
    with open(path, "wb") as f:
        f.write(bytes([55]) + length(len(packed)) + packed)
    assert [(b.NumAtoms(), b.NumConfs()) for b in read_mc(path)] == [(19, 80001)]
    assert "Warning" not in capfd.readouterr().err
    # What really inflates past the bound is still refused: a sub-record head
    # claiming 4 GB and 20 MiB of zeros, packed by the command in long mode.
    bomb = subprocess.run([zstd, "-q", "-c", "--long", "-1"], input=b"\x0a" + length(4294967295) + bytes(20 << 20),
                          stdout=subprocess.PIPE, check=True).stdout
    m = kxchem.KxMCMol(1)
    assert not kxio.mol_from_bytes(m, bytes([55]) + length(len(bomb)) + bomb, "kxz")
    assert "KxMCMolBase record inflates past 16777216 bytes" in capfd.readouterr().err


def damaged_mc3():
    with open(MC3, "rb") as f:
        whole = f.read()
    recs = records(whole)

    def build(last):
        return b"".join(bytes([55]) + length(len(r)) + r for r in recs[:2] + [last])

    flipped = bytearray(recs[2])
    flipped[40] ^= 0xFF
    return {
        "flipped": build(bytes(flipped)),
        "frame header and junk": build(b"\x28\xb5\x2f\xfd" + bytes(60)),
        "cut 100 bytes short": whole[:-100],
    }


@pytest.mark.parametrize("damage", ["flipped", "frame header and junk", "cut 100 bytes short"])
@pytest.mark.parametrize("into", ["KxMCMol", "graph"])
def test_damaged_last_record_warns_on_every_read_path(tmp_path, capfd, damage, into):
    path = str(tmp_path / "damaged.kxz")
    with open(path, "wb") as f:
        f.write(damaged_mc3()[damage])
    r = kxio.open_reader(path)
    titles = []
    while True:
        m = kxchem.KxMCMol(1) if into == "KxMCMol" else kxchem.KxGraphMol()
        if not r.read(m):
            break
        titles.append(m.GetTitle())
    err = capfd.readouterr().err
    assert [t for t in titles if t][:2] == ["ZINC02640583", "ZINC03815185"]
    assert "ZINC00020644" not in titles
    assert "Error reading" in err


def test_zero_bytes_as_kxb_cost_a_handful_of_warnings(tmp_path, capfd):
    path = str(tmp_path / "zeros.kxb")
    with open(path, "wb") as f:
        f.write(bytes(200000))
    t = time.perf_counter()
    for into in (kxchem.KxGraphMol, lambda: kxchem.KxMCMol(1)):
        assert not kxio.open_reader(path).read(into())
    elapsed = time.perf_counter() - t
    lines = capfd.readouterr().err.count("\n")
    assert 0 < lines <= 12, lines  # two reads, a handful each; before, 36,000 each
    assert elapsed < 5


def test_kxb_gz_claiming_gigabytes_of_zeros_ends_at_its_first_record(tmp_path, capfd):
    # An intact record, then one whose head claims 4 GB and 256 MiB of zeros
    # behind it, all gzip-compressed to about 250 KB.
    good = kxio.mol_to_bytes(read_mc(MC3)[0], "kxb")
    c = zlib.compressobj(9, zlib.DEFLATED, 31)
    packed = c.compress(good + b"\x0a" + length(4294967295))
    for _ in range(256):
        packed += c.compress(bytes(1 << 20))
    packed += c.flush()
    path = str(tmp_path / "claim.kxb.gz")
    with open(path, "wb") as f:
        f.write(packed)
    t = time.perf_counter()
    got = read_mc(path)
    elapsed = time.perf_counter() - t
    lines = capfd.readouterr().err.count("\n")
    assert [m.GetTitle() for m in got] == ["ZINC02640583"]
    assert 0 < lines <= 6, lines
    assert elapsed < 10


def test_damaged_record_between_intact_ones_is_reported_and_passed(tmp_path, capfd):
    # The framing of the middle record holds (its length is right) while
    # its payload is junk: it is reported and both neighbours read.
    with open(MC3, "rb") as f:
        recs = records(f.read())
    junk = b"\x28\xb5\x2f\xfd" + bytes(len(recs[1]) - 4)
    path = str(tmp_path / "middle.kxz")
    with open(path, "wb") as f:
        f.write(b"".join(bytes([55]) + length(len(r)) + r for r in (recs[0], junk, recs[2])))
    got = read_mc(path)
    assert [m.GetTitle() for m in got] == ["ZINC02640583", "ZINC00020644"]
    assert capfd.readouterr().err.count("Error reading") == 1


def test_sd_data_names_a_record_cannot_carry_are_warned(tmp_path, capfd):
    mol = next(iter(kxio.open_reader(data_path("mdl", "long_sdtag.sdf"))))
    capfd.readouterr()
    for ending in (".kxb", ".kxz"):
        path = str(tmp_path / ("long" + ending))
        with kxio.open_writer(path) as w:
            assert w.append(mol)
        assert ("1 data items with names longer than 1023 bytes were left out of KxMolSDData"
                in capfd.readouterr().err), ending
