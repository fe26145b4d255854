"""Time and memory the binary readers spend on hostile and damaged input.

Usage: PYTHONPATH=build/python python3 bench/binary_hostile_inputs.py [NAME ...]

Each case is built in a temporary folder and read, in a child process of its
own, through kxio.open_reader into multi-conformer molecules until the reader
ends; the line says the input's size, whether anything was read, the wall
time, how far the child's peak resident memory rose over the read, and how
many warning lines it wrote. Cases:

  zeros3gb    a zstd record of 94 KB that inflates to 3 GB of zeros
  claim4g.zst a zstd record: a sub-record head claiming 4 GB, 20 MiB of zeros
  claim4g.gz  the same through gzip, 64 MiB of zeros
  window      a zstd frame asking for a 2 GiB window for one byte
  nested      a zstd record holding the zeros3gb record
  zeros.kxb   2,000,000 zero bytes as .kxb
  run80.kxb   1 MiB of 0x80 bytes as .kxb (each two a record of no molecule)
  run80_64m.kxb  64 MiB of them
  failing.kxz 20,000 records in a row whose content fails
  claim4g.kxb.gz  a 4 MB .kxb.gz whose first record claims 4 GB of zeros
"""
import os
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data", "records")


def length(v):
    out = bytearray()
    while v >= 0x80:
        out.append(v & 0x7F)
        v >>= 7
    out.append(v | 0x80)
    return bytes(out)


def record(tag, payload):
    return bytes([tag]) + length(len(payload)) + payload


def zstd(data):
    return subprocess.run(["zstd", "-q", "-c", "-7"], input=data, stdout=subprocess.PIPE, check=True).stdout


def cases():
    with open(os.path.join(DATA, "zeros_3gb.zst"), "rb") as f:
        zeros3gb = record(55, f.read())
    claim = b"\x0a" + length(4294967295)
    z = zlib.compressobj(1, 8, 31)
    gz = z.compress(claim) + b"".join(z.compress(bytes(1 << 20)) for _ in range(64)) + z.flush()
    yield "zeros3gb", "kxz", zeros3gb
    yield "claim4g.zst", "kxz", record(55, zstd(claim + bytes(20 << 20)))
    yield "claim4g.gz", "kxb", record(34, gz)
    # magic, no content size, window descriptor 2^31, one raw block of "x"
    yield "window", "kxz", record(55, b"\x28\xb5\x2f\xfd\x00\xa8\x09\x00\x00x")
    yield "nested", "kxz", record(55, zstd(zeros3gb))
    yield "zeros.kxb", "kxb", bytes(2000000)
    yield "run80.kxb", "kxb", b"\x80" * (1 << 20)
    yield "run80_64m.kxb", "kxb", b"\x80" * (64 << 20)
    yield "failing.kxz", "kxz", record(55, b"\x01" * 40) * 20000
    buf = bytearray()
    c = zlib.compressobj(9, 8, 31)
    buf += c.compress(claim)
    block = bytes(1 << 20)
    for _ in range(4000):
        buf += c.compress(block)
    buf += c.flush()
    yield "claim4g.kxb.gz", "kxb.gz", bytes(buf)


CHILD = r"""
import resource, sys, time
from quorvel import kxio, kxchem
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t = time.perf_counter()
r = kxio.open_reader(sys.argv[1]); n = 0
while True:
    m = kxchem.KxMCMol(1)
    if not r.read(m): break
    n += 1
dt = time.perf_counter() - t
grown = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024
print(n, "%.3f" % dt, grown, file=sys.stdout, flush=True)
"""


def main(names):
    with tempfile.TemporaryDirectory() as tmp:
        for name, ext, data in cases():
            if names and name not in names:
                continue
            path = os.path.join(tmp, name.split(".")[0] + "." + ext)
            with open(path, "wb") as f:
                f.write(data)
            try:
                p = subprocess.run([sys.executable, "-c", CHILD, path], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=120)
                n, dt, grown = p.stdout.decode().split()
                warned = p.stderr.count(b"\n")
                print(f"{name:16} {len(data):>9} B  read {n}  {dt:>7} s  peak +{grown} MB  {warned} warning lines")
            except subprocess.TimeoutExpired as e:
                warned = (e.stderr or b"").count(b"\n")
                print(f"{name:16} {len(data):>9} B  still reading after 120 s, {warned}+ warning lines")


if __name__ == "__main__":
    main(sys.argv[1:])
