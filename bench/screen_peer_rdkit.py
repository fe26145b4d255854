"""RDKit's pattern fingerprint over the same ZINC records as kx_screen_bench: the peer of the screen speed.

Usage: /usr/bin/python3 bench/screen_peer_rdkit.py [SDF_GZ] [--limit N]

Records are read and sanitised first (not timed), then each pass makes
Chem.PatternFingerprint of every molecule; molecules per second, best of
three passes (one pass over more than 5,000 records), one thread, as
kx_screen_bench times its "screen alone" figure. Without python3-rdkit it
says so and exits 0, so a benchmark run never fails on the missing peer.
"""
import gzip
import os
import sys
import time


def main():
    args = sys.argv[1:]
    limit = None
    if "--limit" in args:
        i = args.index("--limit")
        limit = int(args[i + 1])
        del args[i:i + 2]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    data = os.environ.get("KX_BENCH_DATA", os.path.join(root, "..", "shared", "bench-data"))
    path = args[0] if args else os.path.join(data, "zinc50k_2d.sdf.gz")
    try:
        from rdkit import Chem, RDLogger
    except ImportError:
        print("rdkit: not installed (python3-rdkit); peer skipped")
        return 0
    RDLogger.DisableLog("rdApp.*")
    mols = []
    with gzip.open(path, "rb") as f:
        for m in Chem.ForwardSDMolSupplier(f):
            if m is not None:
                mols.append(m)
            if limit is not None and len(mols) >= limit:
                break
    if not mols:
        print("rdkit: no records read from %s" % path)
        return 1
    passes = 1 if len(mols) > 5000 else 3
    best = float("inf")
    bits = 0
    for _ in range(passes):
        start = time.perf_counter()
        for m in mols:
            Chem.PatternFingerprint(m)
        best = min(best, time.perf_counter() - start)
    for m in mols[:1000]:
        bits += Chem.PatternFingerprint(m).GetNumOnBits()
    print("rdkit %s PatternFingerprint: %d records; %.0f molecules/s; %.1f bits set per fingerprint (first %d)"
          % (Chem.rdBase.rdkitVersion, len(mols), len(mols) / best, bits / min(len(mols), 1000),
             min(len(mols), 1000)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
