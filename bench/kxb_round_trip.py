"""Round trip of whole SD files through the binary formats.

Usage: PYTHONPATH=build/python python3 bench/kxb_round_trip.py FILE.sdf[.gz] ...

Each file is read, written to .kxb, .kxz and .kxb.gz in a temporary folder and
read back; every record must give the same canonical stereo SMILES, the same
SD text (coordinates, title, SD data) and the same generic data, and a second
write of what was read back must equal the first byte for byte. Prints one line
per file and ending with the counts and sizes; exits 1 on any difference.
"""
import gzip
import os
import sys
import tempfile
import time

from quorvel import kxio

ENDINGS = [".kxb", ".kxz", ".kxb.gz"]


def read_all(path):
    with kxio.open_reader(path) as r:
        mols = list(r)
        # The generic-data record stores no bool item that holds false.
        pairs = [[p for p in r.generic_data_pairs(m) if p[1] is not False] for m in mols]
    return mols, pairs


def write_all(path, mols):
    with kxio.open_writer(path) as w:
        for m in mols:
            if not w.append(m):
                raise SystemExit(f"{path}: a record was not written")


def raw(path):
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


def main(paths):
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for source in paths:
            t0 = time.time()
            mols, pairs = read_all(source)
            wanted = [summary(m) for m in mols]
            sd = os.path.join(tmp, "plain.sdf")
            write_all(sd, mols)
            for ending in ENDINGS:
                first, second = os.path.join(tmp, "first" + ending), os.path.join(tmp, "second" + ending)
                write_all(first, mols)
                back, back_pairs = read_all(first)
                diffs = sum(1 for a, b in zip(wanted, back) if summary(b) != a) + abs(len(back) - len(mols))
                pair_diffs = sum(1 for a, b in zip(pairs, back_pairs) if a != b)
                write_all(second, back)
                same = raw(first) == raw(second)
                failed |= bool(diffs or pair_diffs or not same)
                print(f"{os.path.basename(source)} {ending}: {len(mols)} records, {diffs} differing, "
                      f"{pair_diffs} with other generic data, second write identical: {same}, "
                      f"{os.path.getsize(first)} bytes ({100.0 * os.path.getsize(first) / os.path.getsize(sd):.1f}% "
                      f"of the {os.path.getsize(sd)}-byte SD file)")
            print(f"  {time.time() - t0:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
