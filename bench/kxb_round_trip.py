"""Round trip of whole molecule files through the binary formats.

Usage: PYTHONPATH=build/python python3 bench/kxb_round_trip.py PATH ...

Each PATH is a molecule file or a folder whose files are all taken (files that
are no molecule file, such as grids, are listed and skipped). Each file is
read, written to .kxb, .kxz and .kxb.gz in a temporary folder and read back;
every record must give the same canonical stereo SMILES, the same SD text
(coordinates, title, SD data), the same generic data, and the same SD, PDB and
mmCIF text as the molecule first read; and a second write of what was read
back must equal the first byte for byte. Prints one line per file and ending
with the counts, then the totals; exits 1 on any difference.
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
        pairs = [r.generic_data_pairs(m) for m in mols]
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


FORMS = ["sdf", "pdb", "cif"]


def texts(mol):
    """The molecule's text in each of FORMS (a failed write as its error)."""
    out = []
    for form in FORMS:
        try:
            text = kxio.mol_to_string(mol, form)
            if form == "sdf":
                # The program line's columns 11-20 hold the time of writing.
                lines = text.split("\n")
                if len(lines) > 1:
                    lines[1] = lines[1][:10] + " " * 10 + lines[1][20:]
                text = "\n".join(lines)
            out.append(text)
        except Exception as e:  # noqa: BLE001 - the failure is compared too
            out.append(f"error {type(e).__name__}: {e}")
    return out


def files(paths):
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in sorted(os.walk(path)):
                for name in sorted(names):
                    if not name.endswith((".md", ".txt")):
                        yield os.path.join(root, name)
        else:
            yield path


def main(paths):
    failed = False
    totals = {"files": 0, "records": 0}
    differing = {(ending, what): 0 for ending in ENDINGS for what in ["summary", "data"] + FORMS}
    with tempfile.TemporaryDirectory() as tmp:
        for source in files(paths):
            t0 = time.time()
            try:
                mols, pairs = read_all(source)
            except Exception as e:  # noqa: BLE001
                print(f"{source}: skipped, no molecules read ({type(e).__name__})")
                continue
            if not mols:
                print(f"{source}: skipped, no molecules read")
                continue
            totals["files"] += 1
            totals["records"] += len(mols)
            wanted = [summary(m) for m in mols]
            wanted_texts = [texts(m) for m in mols]
            sd = os.path.join(tmp, "plain.sdf")
            write_all(sd, mols)
            for ending in ENDINGS:
                first, second = os.path.join(tmp, "first" + ending), os.path.join(tmp, "second" + ending)
                write_all(first, mols)
                back, back_pairs = read_all(first)
                lost = abs(len(back) - len(mols))
                diffs = sum(1 for a, b in zip(wanted, back) if summary(b) != a) + lost
                pair_diffs = sum(1 for a, b in zip(pairs, back_pairs) if a != b) + lost
                form_diffs = [lost] * len(FORMS)
                for i, (a, b) in enumerate(zip(wanted_texts, back)):
                    for k, (x, y) in enumerate(zip(a, texts(b))):
                        if x != y:
                            form_diffs[k] += 1
                            if os.environ.get("KX_ROUND_TRIP_SHOW"):
                                print(f"  record {i} {FORMS[k]}:\n" + "".join(
                                    f"  - {u}\n  + {v}\n" for u, v in zip(x.split("\n"), y.split("\n")) if u != v))
                write_all(second, back)
                same = raw(first) == raw(second)
                differing[(ending, "summary")] += diffs
                differing[(ending, "data")] += pair_diffs
                for form, n in zip(FORMS, form_diffs):
                    differing[(ending, form)] += n
                failed |= bool(diffs or pair_diffs or any(form_diffs) or not same)
                print(f"{source} {ending}: {len(mols)} records, {diffs} differing, "
                      f"{pair_diffs} with other generic data, "
                      + ", ".join(f"{n} other {form} text" for form, n in zip(FORMS, form_diffs))
                      + f", second write identical: {same}, "
                      f"{os.path.getsize(first)} bytes ({100.0 * os.path.getsize(first) / os.path.getsize(sd):.1f}% "
                      f"of the {os.path.getsize(sd)}-byte SD file)")
            print(f"  {time.time() - t0:.1f} s")
    print(f"total: {totals['files']} files, {totals['records']} records")
    for ending in ENDINGS:
        print(f"  {ending}: " + ", ".join(f"{differing[(ending, what)]} {what}" for what in ["summary", "data"] + FORMS)
              + " differing")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
