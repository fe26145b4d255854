"""MOL2 written by another program, read back beside the SD records it was
written from.

Usage: PYTHONPATH=build/python python3 bench/mol2_other_writers.py [-v] PATH ...

Each PATH is an SD file (.sdf, .mol, .sd, optionally gzipped) or a folder
whose SD files are all taken. Each file is converted to MOL2 with Open
Babel's `obabel` (not a dependency of this project: without it the checker
says so and exits 0), and every record with 3D coordinates is read from both
files; the two must give the same canonical stereo SMILES. Mismatches are
counted by class (MOL2 record not read, hydrogen count, net charge, stereo
only, other) and listed with -v. Prints the totals; exits 0 whatever they are.
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict

from quorvel import kxio

SD_ENDINGS = (".sdf", ".mol", ".sd", ".sdf.gz", ".mol.gz", ".sd.gz")


def files(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.endswith(SD_ENDINGS):
                    yield os.path.join(path, name)
        else:
            yield path


def read_all(path):
    try:
        with kxio.open_reader(path) as r:
            return list(r)
    except Exception:  # noqa: BLE001 - an unreadable file has no records to compare
        return []


def is_3d(mol):
    lines = kxio.mol_to_string(mol, "sdf").split("\n")
    count = int(lines[3][:3])
    return any(abs(float(line[20:30])) > 1e-4 for line in lines[4:4 + count])


def pair(sd, mol2):
    """Records of the two files side by side: in order when the counts agree,
    else by title, each MOL2 record taken at most once and in order."""
    if len(sd) == len(mol2):
        return list(zip(sd, mol2))
    pairs, j = [], 0
    for a in sd:
        k = next((k for k in range(j, len(mol2)) if mol2[k].GetTitle() == a.GetTitle()), None)
        pairs.append((a, mol2[k] if k is not None else None))
        if k is not None:
            j = k + 1
    return pairs


def hydrogens(mol):
    return sum(1 for a in mol.GetAtoms() if a.GetAtomicNum() == 1) + sum(
        a.GetImplicitHCount() for a in mol.GetAtoms())


def charge(mol):
    return sum(a.GetFormalCharge() for a in mol.GetAtoms())


def classify(a, b):
    if b is None or b.NumAtoms() == 0:
        return "MOL2 record not read"
    if hydrogens(a) != hydrogens(b):
        return "hydrogen count"
    if charge(a) != charge(b):
        return "net charge"
    if kxio.mol_to_string(a, "can") == kxio.mol_to_string(b, "can"):
        return "stereo only"
    if sorted(x.GetFormalCharge() for x in a.GetAtoms()) != sorted(x.GetFormalCharge() for x in b.GetAtoms()):
        return "charge placement"
    return "bond orders"


def main(args):
    verbose = "-v" in args
    paths = [a for a in args if a != "-v"]
    if not shutil.which("obabel"):
        print("obabel not found: nothing compared")
        return 0
    classes, examples = Counter(), defaultdict(list)
    total = matched = 0
    with tempfile.TemporaryDirectory() as tmp:
        for source in files(paths):
            name = os.path.basename(source)
            plain = os.path.join(tmp, name[:-3] if name.endswith(".gz") else name)
            with (gzip.open if name.endswith(".gz") else open)(source, "rb") as f, open(plain, "wb") as out:
                out.write(f.read())
            mol2 = os.path.splitext(plain)[0] + ".mol2"
            subprocess.run(["obabel", plain, "-O", mol2], capture_output=True, check=False)
            sd = read_all(plain)
            converted = read_all(mol2) if os.path.exists(mol2) else []
            n = m = 0
            for a, b in pair(sd, converted):
                if not is_3d(a):
                    continue
                n += 1
                want = kxio.mol_to_string(a, "ism")
                got = kxio.mol_to_string(b, "ism") if b is not None and b.NumAtoms() else ""
                if want == got:
                    m += 1
                    continue
                what = classify(a, b)
                classes[what] += 1
                examples[what].append(f"{name} {a.GetTitle()!r}: {want} | {got}")
            if n:
                print(f"{name}: {m}/{n}")
            total += n
            matched += m
    for what, count in classes.most_common():
        print(f"  {what}: {count}")
        if verbose:
            for line in examples[what]:
                print(f"    {line}")
    print(f"{matched}/{total} records read as their SD record")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
