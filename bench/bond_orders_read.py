"""Reads the route inputs of bench/bond_order_routes.cpp with the quorvel
build on PYTHONPATH, one record at a time through the default PDB and XYZ
reads, and writes per read "route<TAB>index<TAB>raw SMILES" (canonical
Kekule SMILES without stereo and isotopes, empty when nothing was read),
for kx_bond_order_routes compare.

  PYTHONPATH=BUILD/python python3 bench/bond_orders_read.py ROUTEDIR OUT [ROUTE...]
  PYTHONPATH=BUILD/python python3 bench/bond_orders_read.py --time ROUTEDIR [REPEAT]
      the whole heavy-atom PDB route read as one file through
      kxio.open_reader, best of REPEAT (default 7) runs, in seconds
"""
import os
import sys
import time

from quorvel import kxchem, kxio

ROUTES = ["heavy.pdb", "heavy.xyz", "hydrogens.xyz", "hydrogens.pdb"]
RAW_FLAVOR = 0x40 | 0x80  # canonical, Kekule


def pdb_records(text):
    record = []
    for line in text.splitlines(keepends=True):
        record.append(line)
        if line.startswith("END"):
            yield "".join(record)
            record = []


def xyz_records(text):
    lines = text.splitlines(keepends=True)
    at = 0
    while at < len(lines):
        n = int(lines[at].split()[0])
        yield "".join(lines[at:at + n + 2])
        at += n + 2


def read_route(routedir, route, out):
    with open(os.path.join(routedir, route)) as f:
        text = f.read()
    split = pdb_records if route.endswith(".pdb") else xyz_records
    fmt = "pdb" if route.endswith(".pdb") else "xyz"
    for index, record in enumerate(split(text)):
        mol = kxchem.KxMolBase()
        raw = ""
        if kxio.mol_from_string(mol, record, fmt) and mol.NumAtoms():
            written = kxio.mol_to_string(mol, "can", RAW_FLAVOR).split()
            raw = written[0] if written else ""
        out.write(f"{route}\t{index}\t{raw}\n")


def time_heavy_pdb(routedir, repeat):
    path = os.path.join(routedir, "heavy.pdb")
    best = None
    records = 0
    for _ in range(repeat):
        start = time.perf_counter()
        with kxio.open_reader(path) as reader:
            records = sum(1 for _ in reader)
        spent = time.perf_counter() - start
        best = spent if best is None else min(best, spent)
    print(f"{records} records, best of {repeat}: {best:.3f} s")


def main(argv):
    if len(argv) >= 2 and argv[0] == "--time":
        time_heavy_pdb(argv[1], int(argv[2]) if len(argv) > 2 else 7)
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    routes = argv[2:] or ROUTES
    with open(argv[1], "w") as out:
        for route in routes:
            read_route(argv[0], route, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
