"""Our PDB as other programs read it: every 3D record of the bench data
(rcsb_ligands_14k, clean3d_zinc, clean3d_rcsb) and of the SD and MOL2 files
of the shared test data, and the records of a review folder, written as PDB
by each build given (default writer flavour, through
bench/pdb_conect_write.cpp built against that build's headers and library)
and by RDKit (Chem.MolToPDBBlock), each file read by RDKit
(Chem.MolFromPDBBlock, hydrogens kept, proximity bonding as by default) and
by Open Babel, and judged against the record as that program reads it: the
canonical SMILES of the heavy atoms, charges and hydrogen counts included,
stereo and isotopes left out. Our own read (the default PDB read) of each
build's file is judged against that build's read of the record.

Per reader it prints how many records each writer's file reads as the
molecule, and names every record whose file from the last build reads
wrong where an earlier build's read right (and, for our read, where the
first build's read right).

  /usr/bin/python3 bench/pdb_conect_peers.py LABEL=TREE... [--set SET] [--shared DIR] [--review DIR] [--out FILE]
                                           [--jobs N]

A TREE is a source tree with its optimised build in TREE/build; the last is
the build judged. DIR defaults to the shared folder beside the trees (../../shared from the tree); the review
folder to DIR/review-inputs/w9-pdb-conect (its .sdf records). SET picks the
records measured:
  3d        (default) the 3D bench sets, the 3D SD/MOL2 files of the test data and the review folder;
  charged   the records of the 3D bench sets that carry a formal charge;
  rcsb_2d   rcsb_ligands_2d.sdf.gz (2D: our writer states every bond there);
  zinc_2d   zinc50k_2d.sdf.gz (50,000 records: judged in N processes, N at most 4).
"""
import glob
import gzip
import hashlib
import multiprocessing
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH_SETS = ["rcsb_ligands_14k.sdf.gz", "clean3d_zinc.sdf.gz", "clean3d_rcsb.sdf.gz"]
SETS_2D = {"rcsb_2d": "rcsb_ligands_2d.sdf.gz", "zinc_2d": "zinc50k_2d.sdf.gz"}


def open_text(path):
    raw = gzip.open(path, "rb").read() if path.endswith(".gz") else open(path, "rb").read()
    return raw.decode("latin-1")


def sd_records(text):
    out, lines = [], []
    for line in text.splitlines(keepends=True):
        lines.append(line)
        if line.startswith("$$$$"):
            out.append("".join(lines))
            lines = []
    if any(l.strip() for l in lines):
        out.append("".join(lines))
    return out


def mol2_records(text):
    parts = text.split("@<TRIPOS>MOLECULE")
    return ["@<TRIPOS>MOLECULE" + p for p in parts[1:]]


def has_depth(record, fmt):
    """Whether a record holds 3D coordinates: some atom off the z = 0 plane."""
    lines = record.splitlines()
    if fmt == "mol2":
        try:
            start = next(i for i, l in enumerate(lines) if l.startswith("@<TRIPOS>ATOM")) + 1
        except StopIteration:
            return False
        for l in lines[start:]:
            if l.startswith("@"):
                break
            f = l.split()
            if len(f) >= 5:
                try:
                    if abs(float(f[4])) > 1e-4:
                        return True
                except ValueError:
                    pass
        return False
    if len(lines) < 4:
        return False
    if "V3000" in lines[3]:
        for l in lines:
            if l.startswith("M  V30 ") and len(l.split()) >= 7 and l.split()[2].isdigit():
                try:
                    if abs(float(l.split()[6])) > 1e-4:
                        return True
                except ValueError:
                    pass
        return False
    try:
        n = int(lines[3][0:3])
    except ValueError:
        return False
    for l in lines[4:4 + n]:
        try:
            if abs(float(l[20:30])) > 1e-4:
                return True
        except ValueError:
            pass
    return False


def charged(record):
    """Whether an SD record carries a formal charge (a CHG property, an
    atom block charge code or a V3000 CHG field)."""
    lines = record.splitlines()
    if len(lines) < 4:
        return False
    if "V3000" in lines[3]:
        return any(l.startswith("M  V30 ") and " CHG=" in l and " CHG=0" not in l for l in lines)
    if any(l.startswith("M  CHG") for l in lines):
        return True
    try:
        n = int(lines[3][0:3])
    except ValueError:
        return False
    return any(l[36:39].strip() not in ("", "0") for l in lines[4:4 + n])


def collect_set(shared, names, keep=lambda r: True):
    return [(f"{name}#{i}", "sdf", r)
            for name in names
            for i, r in enumerate(sd_records(open_text(os.path.join(shared, "bench-data", name)))) if keep(r)]


def collect(shared, review, which="3d"):
    """(name, format, record text) of every record measured."""
    if which == "charged":
        return collect_set(shared, BENCH_SETS, charged)
    if which in SETS_2D:
        return collect_set(shared, [SETS_2D[which]])
    out = collect_set(shared, BENCH_SETS)
    files = sorted(glob.glob(os.path.join(shared, "testdata", "sdf", "*")) +
                   glob.glob(os.path.join(shared, "testdata", "mol2", "*")))
    for path in files:
        if path.endswith(".txt"):
            continue
        fmt = "mol2" if "/mol2/" in path else "sdf"
        records = (mol2_records if fmt == "mol2" else sd_records)(open_text(path))
        for i, r in enumerate(records):
            if has_depth(r, fmt):
                out.append((f"testdata/{os.path.basename(path)}#{i}", fmt, r))
    for path in sorted(glob.glob(os.path.join(review, "*.sdf"))):
        for i, r in enumerate(sd_records(open_text(path))):
            out.append((f"review/{os.path.basename(path)}#{i}", "sdf", r))
    return out


def write_with(tree, records, tmp, label):
    """Per record (record SMILES, our read SMILES, PDB text) by the build in tree."""
    tool = os.path.join(tmp, f"write_{label}")
    subprocess.run(["g++", "-std=c++20", "-O2", "-DNDEBUG", f"-I{tree}/src", os.path.join(HERE, "pdb_conect_write.cpp"),
                    "-o", tool, f"-L{tree}/build", f"-Wl,-rpath,{tree}/build", "-lkxtoolkit"], check=True)
    results = [None] * len(records)
    for fmt in ("sdf", "mol2"):
        at = [i for i, r in enumerate(records) if r[1] == fmt]
        if not at:
            continue
        src, dst = os.path.join(tmp, f"in_{fmt}"), os.path.join(tmp, f"out_{label}_{fmt}")
        with open(src, "wb") as f:
            for i in at:
                data = records[i][2].encode("latin-1")
                f.write(f"{len(data)}\n".encode() + data)
        with open(os.devnull, "w") as quiet:
            subprocess.run([tool, fmt, src, dst], check=True, stderr=quiet)
        with open(dst, "rb") as f:
            for i in at:
                smiles, read, size = f.readline().decode("latin-1").rstrip("\n").split("\t")
                results[i] = (smiles, read, f.read(int(size)).decode("latin-1"))
    return results


_rd = _pb = None


def _init():
    global _rd, _pb
    from rdkit import Chem, RDLogger
    from openbabel import pybel
    RDLogger.DisableLog("rdApp.*")
    pybel.ob.obErrorLog.SetOutputLevel(0)
    _rd, _pb = Chem, pybel


def rdkit_smiles(mol):
    if mol is None:
        return None
    try:
        return _rd.MolToSmiles(_rd.RemoveHs(mol), isomericSmiles=False)
    except Exception:
        return None


def babel_smiles(fmt, text):
    try:
        mol = _pb.readstring(fmt, text)
        return mol.write("can", opt={"i": None}).split("\t")[0].strip()
    except Exception:
        return None


def judge(job):
    """For one record: the record as each program reads it, RDKit's PDB of
    it, and each distinct PDB text as each program reads it."""
    fmt, record, texts = job
    rd = (_rd.MolFromMolBlock(record, removeHs=False) if fmt == "sdf" else _rd.MolFromMol2Block(record, removeHs=False))
    ref = {"rdkit": rdkit_smiles(rd), "obabel": babel_smiles(fmt, record)}
    texts = dict(texts)
    if rd is not None:
        try:
            texts["rdkit"] = _rd.MolToPDBBlock(rd)
        except Exception:
            pass
    reads = {}
    for key, text in texts.items():
        reads[key] = {"rdkit": rdkit_smiles(_rd.MolFromPDBBlock(text, removeHs=False)) if text else None,
                      "obabel": babel_smiles("pdb", text) if text else None}
    return ref, reads


def judge_chunk(chunk):
    return [judge(job) for job in chunk]


def judge_isolated(job):
    """judge() in a forked process: the programs measured crash on some
    damaged files of the test data; such a record reads as nothing."""
    reader, writer = multiprocessing.Pipe(False)
    child = multiprocessing.get_context("fork").Process(target=lambda: writer.send(judge(job)))
    child.start()
    writer.close()
    try:
        result = reader.recv()
    except EOFError:
        result = None
    child.join()
    if result is None:
        texts = dict(job[2])
        result = ({"rdkit": None, "obabel": None}, {k: {"rdkit": None, "obabel": None} for k in texts})
    return result


def judge_all(jobs, clean, processes):
    """judge() of every job: the bench sets in a pool, in chunks; the other
    files one forked process each."""
    from concurrent.futures import ProcessPoolExecutor
    out = [None] * len(jobs)
    bench = [i for i in range(len(jobs)) if clean[i]]
    chunks = [bench[k:k + 64] for k in range(0, len(bench), 64)]
    with ProcessPoolExecutor(processes, initializer=_init) as pool:
        for chunk, results in zip(chunks, pool.map(judge_chunk, [[jobs[i] for i in c] for c in chunks])):
            for i, r in zip(chunk, results):
                out[i] = r
    _init()
    for i in range(len(jobs)):
        if out[i] is None:
            out[i] = judge_isolated(jobs[i])
    return out


def open_class(record, expected, read, ours):
    """'hydrogens open' where the record lists no hydrogen atom and the read
    has the record's formula (a tautomer a file without hydrogens leaves
    open); else 'standard residue' where our file wrote the record as one
    (ATOM records only, which get no CONECT record), 'beside standard
    residues' where it wrote some of its atoms as one, 'orders left
    unstated' where its CONECT records state fewer multiple bonds than the
    record holds (the writer left them to our reader's perception); else
    empty."""
    from rdkit import Chem
    from rdkit.Chem import rdMolDescriptors
    name, fmt, text = record
    mol = Chem.MolFromMolBlock(text, removeHs=False, sanitize=False) if fmt == "sdf" else \
        Chem.MolFromMol2Block(text, removeHs=False, sanitize=False)
    if mol is not None and not any(a.GetAtomicNum() == 1 for a in mol.GetAtoms()) and read and expected:
        a, b = Chem.MolFromSmiles(expected), Chem.MolFromSmiles(read)
        if a is not None and b is not None and \
                rdMolDescriptors.CalcMolFormula(a) == rdMolDescriptors.CalcMolFormula(b):
            return "hydrogens open"
    if not any(line.startswith("HETATM") for line in ours.splitlines()):
        return "standard residue"
    if any(line.startswith("ATOM  ") for line in ours.splitlines()):
        return "beside standard residues"
    if mol is not None and stated_pairs(ours) < multiple_bonds(mol):
        return "orders left unstated"
    return ""


def stated_pairs(text):
    """The bonds a PDB text states as multiple: atom pairs whose CONECT
    records name the partner more than once."""
    named = {}
    for line in text.splitlines():
        if line.startswith("CONECT"):
            origin = line[6:11]
            for k in range(11, len(line.rstrip()), 5):
                key = (origin, line[k:k + 5])
                named[key] = named.get(key, 0) + 1
    return len({tuple(sorted(k)) for k, n in named.items() if n > 1})


def multiple_bonds(mol):
    """Bonds of order 2 or 3 in a Kekule form of the record."""
    from rdkit import Chem
    try:
        m = Chem.Mol(mol)
        m.UpdatePropertyCache(False)
        Chem.Kekulize(m, clearAromaticFlags=True)
    except Exception:
        return 0
    return sum(b.GetBondTypeAsDouble() in (2.0, 3.0) for b in m.GetBonds())


def main(argv):
    options = {"--shared": os.path.join(HERE, "..", "..", "..", "shared"), "--review": None, "--out": None, "--jobs": "4",
               "--set": "3d"}
    for option in list(options):
        if option in argv:
            at = argv.index(option)
            options[option] = argv[at + 1]
            argv = argv[:at] + argv[at + 2:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    shared = os.path.abspath(options["--shared"])
    review = options["--review"] or os.path.join(shared, "review-inputs", "w9-pdb-conect")
    builds = [(label, os.path.abspath(tree)) for label, tree in (a.split("=", 1) for a in argv)]
    if options["--set"] not in ("3d", "charged") and options["--set"] not in SETS_2D:
        print(f"unknown set {options['--set']}", file=sys.stderr)
        return 2
    records = collect(shared, review, options["--set"])
    with tempfile.TemporaryDirectory() as tmp:
        ours = {label: write_with(tree, records, tmp, label) for label, tree in builds}
    jobs = []
    for i, (name, fmt, record) in enumerate(records):
        texts, seen = [], {}
        for label, _ in builds:
            text = ours[label][i][2]
            digest = hashlib.sha1(text.encode("latin-1")).hexdigest()
            if digest not in seen:
                seen[digest] = label
                texts.append((label, text))
        jobs.append((fmt, record, texts))
    bench = set(BENCH_SETS) | set(SETS_2D.values())
    judged = judge_all(jobs, [r[0].split("#")[0] in bench for r in records], min(4, int(options["--jobs"])))

    writers = [label for label, _ in builds] + ["rdkit"]
    now, before = builds[-1][0], [label for label, _ in builds[:-1]]

    def key(label, i):
        """The first build whose file of record i is the one `label` wrote."""
        return next(l for l, _ in builds if ours[l][i][2] == ours[label][i][2])

    lines = [f"set {options['--set']}: {len(records)} records; builds: " + ", ".join(f"{l}={d}" for l, d in builds)]
    worse, behind = [], []  # read worse than with an earlier build's file; than with RDKit's
    for reader in ("rdkit", "obabel"):
        right = {w: 0 for w in writers}
        counted = 0
        for i, (ref, reads) in enumerate(judged):
            if not ref[reader]:  # unreadable, or a record without atoms
                continue
            counted += 1
            ok = {w: (k in reads and reads[k][reader] == ref[reader])
                  for w, k in ((w, w if w == "rdkit" else key(w, i)) for w in writers)}
            for w in writers:
                right[w] += ok[w]
            if ok[now]:
                continue
            read = reads[key(now, i)][reader]
            why = open_class(records[i], ref[reader], read, ours[now][i][2])
            for b in before:
                if ok[b]:
                    worse.append(f"{reader}\t{records[i][0]}\tright with {b}'s file\t{why}\trecord {ref[reader]}\tread {read}")
            if ok["rdkit"]:
                behind.append(f"{reader}\t{records[i][0]}\t{why}\trecord {ref[reader]}\tread {read}")
        lines.append(f"{reader}: {counted} records it reads; read as the molecule: " +
                     ", ".join(f"{w} {right[w]}" for w in writers))
    # Our own read of our PDB.
    right = {label: 0 for label, _ in builds}
    for i in range(len(records)):
        for label, _ in builds:
            smiles, read, _ = ours[label][i]
            right[label] += bool(smiles) and read == smiles
        s_now, r_now, _ = ours[now][i]
        for b in before:
            smiles, read, _ = ours[b][i]
            if smiles and read == smiles and not (s_now and r_now == s_now):
                worse.append(f"ours\t{records[i][0]}\tright with {b}'s file\t\trecord {s_now}\tread {r_now}")
    lines.append("ours (default PDB read): read as the molecule: " + ", ".join(f"{l} {right[l]}" for l, _ in builds))
    review_lines = []
    for i, (name, _, _) in enumerate(records):
        if name.startswith("review/"):
            ref, reads = judged[i]
            for reader in ("rdkit", "obabel"):
                read = reads[key(now, i)][reader]
                review_lines.append(f"review {name} {reader}: {'as the record' if read == ref[reader] else 'WRONG'} "
                                    f"({read} / {ref[reader]})")
    text = "\n".join(lines + [""] + review_lines +
                     ["", f"records read worse with {now}'s file than with an earlier build's ({len(worse)}):"] +
                     sorted(worse) +
                     ["", f"records read right from RDKit's file and wrong from {now}'s ({len(behind)}):"] +
                     sorted(behind)) + "\n"
    if options["--out"]:
        with open(options["--out"], "w") as f:
            f.write(text)
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
