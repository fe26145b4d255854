"""Writes one PDB structure made of COPIES copies of a PDB file's atoms.

Each copy is moved 150 angstrom further along x and gets chain ids of its
own, so that no two copies touch or share a residue; serial numbers run on
(modulo 100,000) and CONECT records are left out, so every bond comes from
the reader's perception. Used by bench/structure_read_bench.py.
  big_structure.py IN.pdb COPIES OUT.pdb
"""
import gzip
import string
import sys

CHAIN_IDS = string.ascii_uppercase + string.ascii_lowercase + string.digits


def atom_lines(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break  # the first model only
            if line.startswith(("ATOM  ", "HETATM", "TER")):
                yield line.rstrip("\n").ljust(80)


def write(src, copies, out):
    lines = list(atom_lines(src))
    chains = sorted({l[21] for l in lines if not l.startswith("TER")})
    serial = 0
    with open(out, "w") as f:
        for c in range(copies):
            shift = 150.0 * c
            for line in lines:
                if line.startswith("TER"):
                    f.write("TER\n")
                    continue
                serial = serial % 99999 + 1
                chain = CHAIN_IDS[(c * len(chains) + chains.index(line[21])) % len(CHAIN_IDS)]
                x = float(line[30:38]) + shift
                f.write(f"{line[:6]}{serial:5d}{line[11:21]}{chain}{line[22:30]}{x:8.3f}{line[38:]}".rstrip() + "\n")
        f.write("END\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    write(sys.argv[1], int(sys.argv[2]), sys.argv[3])
