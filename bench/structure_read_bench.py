"""Structure reading through quorvel.kxio against RDKit and gemmi, side by side.

Every PDB and mmCIF file of the shared test data (gzip files unpacked once
under bench-out/structures/), 6c83.pdb when RDKit's data files are installed,
and one structure of about 100,000 atoms (copies of one PDB file, see
big_structure.py) with its 25k and 50k cuts for the scaling; first, the fixed
cost of one read (a PDB file of one atom). Each file is read
whole with the default steps of each reader:

- ours: iterating quorvel.kxio.open_reader (connectivity, rings, bond orders,
  hydrogens and secondary structure, as the format's default flavour asks);
- RDKit: Chem.MolFromPDBFile (PDB files only; skipped when RDKit is absent);
- gemmi: gemmi.read_structure.

Times are the best of a few runs, in seconds of process CPU time (every
reader here runs in the calling thread, and CPU time holds on a busy machine); "speed" is the peer's time over
ours (2.0: we read twice as fast). Run with PYTHONPATH naming the build's
python folder: bench/structure_read_bench.sh BUILD_DIR.
  structure_read_bench.py [--quick] [--data DIR] [--out DIR]
"""
import argparse
import gzip
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import big_structure  # noqa: E402

from quorvel import kxio  # noqa: E402

try:
    import gemmi
except ImportError:  # pragma: no cover
    gemmi = None
try:
    from rdkit import Chem, RDLogger

    RDLogger.DisableLog("rdApp.*")
except ImportError:
    Chem = None

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RDKIT_6C83 = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/6c83.pdb"


def best_time(fn, path, runs, min_total=0.3):
    """Best time of `runs` runs (more for quick files); None when fn fails."""
    best = None
    spent = 0.0
    n = 0
    while n < runs or (spent < min_total and n < 50):
        t = time.process_time()
        try:
            fn(path)
        except Exception:  # a peer that cannot read the file
            return None
        dt = time.process_time() - t
        spent += dt
        n += 1
        best = dt if best is None else min(best, dt)
    return best


def read_ours(path):
    n = 0
    for mol in kxio.open_reader(path):
        n += mol.NumAtoms()
    return n


def read_rdkit(path):
    # A structure RDKit cannot sanitise gives None after the whole read.
    Chem.MolFromPDBFile(path)


def read_gemmi(path):
    gemmi.read_structure(path)


def atom_count(path):
    n = 0
    for mol in kxio.open_reader(path):
        n += mol.NumAtoms()
    return n


def plain_copy(path, out):
    """The file itself, or its unpacked copy under `out` for a .gz file."""
    if not path.endswith(".gz"):
        return path
    dest = os.path.join(out, os.path.basename(path)[:-3])
    if not os.path.exists(dest):
        with gzip.open(path, "rb") as src, open(dest, "wb") as dst:
            shutil.copyfileobj(src, dst)
    return dest


def fmt(t):
    return "-" if t is None else f"{t:8.4f}"


def ratio(peer, ours):
    return "-" if peer is None or ours is None or ours == 0 else f"{peer / ours:6.2f}"


def run(files, runs, label):
    print(f"\n{label}")
    print(f"{'file':34s} {'atoms':>7s} {'ours s':>8s} {'rdkit s':>8s} {'gemmi s':>8s} "
          f"{'rdkit/ours':>10s} {'gemmi/ours':>10s}")
    rows = []
    for path in files:
        is_pdb = path.endswith(".pdb")
        ours = best_time(read_ours, path, runs)
        rd = best_time(read_rdkit, path, runs) if (Chem and is_pdb) else None
        ge = best_time(read_gemmi, path, runs) if gemmi else None
        atoms = atom_count(path)
        rows.append((path, atoms, ours, rd, ge))
        print(f"{os.path.basename(path):34s} {atoms:7d} {fmt(ours)} {fmt(rd)} {fmt(ge)} "
              f"{ratio(rd, ours):>10s} {ratio(ge, ours):>10s}")
    return rows


def totals(rows, label):
    """Sums over the files every reader read (atoms > 0)."""
    for peer, idx in (("RDKit", 3), ("gemmi", 4)):
        both = [r for r in rows if r[1] > 0 and r[2] is not None and r[idx] is not None]
        if not both:
            continue
        ours = sum(r[2] for r in both)
        other = sum(r[idx] for r in both)
        worst = min(both, key=lambda r: r[idx] / r[2])
        print(f"{label}: {peer} time / ours over {len(both)} files: {other / ours:.2f} "
              f"(lowest {worst[idx] / worst[2]:.2f}, {os.path.basename(worst[0])})")


ONE_ATOM = "HETATM    1  O   HOH A   1       1.000   2.000   3.000  1.00  0.00           O\nEND\n"


def per_read(fn, path, reads=2000, runs=5):
    """Best of `runs` of `reads` reads, in seconds per read."""
    best = None
    for _ in range(runs):
        t = time.process_time()
        for _ in range(reads):
            fn(path)
        dt = (time.process_time() - t) / reads
        best = dt if best is None else min(best, dt)
    return best


def fixed_cost(out):
    """The cost of a read that is all overhead: a PDB file of one atom."""
    path = os.path.join(out, "one_atom.pdb")
    with open(path, "w") as f:
        f.write(ONE_ATOM)
    ours = per_read(read_ours, path)
    line = f"\nfixed cost of one read (one-atom PDB file): ours {ours * 1e6:.1f} us"
    if Chem:
        rd = per_read(read_rdkit, path)
        line += f", RDKit {rd * 1e6:.1f} us ({rd / ours:.2f})"
    print(line)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default=os.environ.get("KX_TEST_STRUCTURES", os.path.join(ROOT, "..", "shared", "testdata")))
    ap.add_argument("--out", default=os.path.join(ROOT, "bench-out", "structures"))
    ap.add_argument("--quick", action="store_true", help="one run per reader")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    runs = 1 if args.quick else 3
    print("peers:", "RDKit " + Chem.rdBase.rdkitVersion if Chem else "RDKit absent (skipped)",
          "| gemmi " + gemmi.__version__ if gemmi else "| gemmi absent (skipped)")

    def listed(sub):
        d = os.path.join(args.data, sub)
        return sorted(plain_copy(os.path.join(d, f), args.out) for f in os.listdir(d)) if os.path.isdir(d) else []

    pdb = listed("pdb")
    if os.path.exists(RDKIT_6C83):
        pdb.append(RDKIT_6C83)
    cif = listed("mmcif")
    fixed_cost(args.out)
    pdb_rows = run(pdb, runs, "PDB files")
    totals(pdb_rows, "PDB")
    cif_rows = run(cif, runs, "mmCIF files")
    totals(cif_rows, "mmCIF")

    # About 100,000 atoms: 20 copies of 6c83 (4,937 atoms), else enough copies
    # of the largest shared PDB file; the cuts at a quarter and a half give the
    # scaling.
    base = RDKIT_6C83 if os.path.exists(RDKIT_6C83) else max(pdb, key=lambda p: os.path.getsize(p))
    base_atoms = sum(1 for line in open(base) if line.startswith(("ATOM  ", "HETATM")))
    full = max(1, round(100000 / base_atoms))
    big = []
    for copies in (max(1, full // 4), max(1, full // 2), full):
        dest = os.path.join(args.out, f"{os.path.basename(base)[:-4]}_x{copies}.pdb")
        if not os.path.exists(dest):
            big_structure.write(base, copies, dest)
        big.append(dest)
    big_rows = run(big, 1 if args.quick else 2, f"one structure of copies of {os.path.basename(base)}")
    first = big_rows[0]
    for path, atoms, ours, _, _ in big_rows:
        per = ours / atoms * 1e6
        print(f"{os.path.basename(path)}: {atoms} atoms in {ours:.3f} s, {per:.2f} us per atom, "
              f"{(ours / first[2]) / (atoms / first[1]):.2f} x the first cut's time per atom")


if __name__ == "__main__":
    main()
