"""Builds side by side on bond orders read from coordinates: every route
input of bench/bond_order_routes.cpp read with each build (by
bench/bond_orders_read.cpp built against that build's headers and library),
every read judged by one build's kx_bond_order_routes, and per route the
records that an earlier build read right and the last one reads wrong, and
those wrong in all.

  python3 bench/bond_orders_builds.py ROUTEDIR TOOL LABEL=TREE... [--out FILE] [--shared DIR] [--clean]

TOOL is kx_bond_order_routes of the build whose keys judge; a TREE is a
source tree with its optimised build in TREE/build; the last LABEL=TREE is
the build judged against the earlier ones. Reads and
mismatches are kept in ROUTEDIR/reads/. The classes that the file leaves
open ("tautomer", "protonation", "bonds", "resonance", "record cannot exist",
"coordinates": see src/chem/dispatch/bond_order_routes_test_util.h) count as
read right. DIR is the shared data the route inputs were generated from
(default: ../shared beside this tree), read again for the records'
coordinates. --clean: ROUTEDIR was generated from the two clean sets
(`kx_bond_order_routes generate SHARED OUTDIR clean`).

The builds read side by side, each on its own core. A build's reads are
kept and used again while they are newer than its library and than the
route files (so a reference build reads once). Beside the records wrong
now, the report lists, per build, the reads that give the record
("right"), those that differ in a class the file leaves open, and faults;
and every record that an earlier build read better than the last: right
there and otherwise now (open classes too), or open there and a fault
now, with what the bond lengths say and the bonds whose length lies in
the range of the read's order rather than the record's. A ROUTEDIR with
an `indices` file (bench/bond_order_routes_rdkit.py) holds only those
records of its records.tsv.
"""
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROUTES = ["heavy.pdb", "heavy.xyz", "hydrogens.xyz", "hydrogens.pdb"]
OPEN = {"tautomer", "protonation", "bonds", "resonance", "record cannot exist", "coordinates"}
HERE = os.path.dirname(os.path.abspath(__file__))


def reads_current(reads, tree, routedir):
    if not os.path.exists(reads):
        return False
    inputs = [os.path.join(tree, "build", "libkxtoolkit.so"), os.path.join(HERE, "bond_orders_read.cpp")]
    inputs += [os.path.join(routedir, name) for name in ROUTES + ["indices"]]
    made = os.path.getmtime(reads)
    return all(made > os.path.getmtime(path) for path in inputs if os.path.exists(path))


def read_with(tree, label, routedir, tool, shared, clean):
    reads = os.path.join(routedir, "reads", f"{label}.tsv")
    mismatches = os.path.join(routedir, "reads", f"{label}.mismatches.tsv")
    if not reads_current(reads, tree, routedir):
        read_build(tree, reads, routedir)
    with open(mismatches, "w") as out:
        summary = subprocess.run([tool, "compare", routedir, reads, shared] + (["clean"] if clean else []), stdout=out, stderr=subprocess.PIPE,
                                 text=True, check=True).stderr
    # The tallies, without what the readers of the shared data warn of.
    summary = "\n".join(line for line in summary.splitlines() if line.split(":")[0] in ROUTES)
    wrong = {route: {} for route in ROUTES}
    with open(mismatches) as f:
        for line in f:
            route, name, why, read, expected, *lengths = line.rstrip("\n").split("\t")
            wrong[route][name] = (why, read, expected, lengths[0] if lengths else "")
    return wrong, summary


def read_build(tree, reads, routedir):
    # Written aside and moved into place, so that an interrupted read is
    # never taken for a finished one.
    partial = reads + ".partial"
    with tempfile.TemporaryDirectory() as tmp:
        reader = os.path.join(tmp, "bond_orders_read")
        subprocess.run(["g++", "-std=c++20", "-O2", "-DNDEBUG", f"-I{tree}/src",
                        os.path.join(HERE, "bond_orders_read.cpp"), "-o", reader, f"-L{tree}/build",
                        f"-Wl,-rpath,{tree}/build", "-lkxtoolkit"], check=True)
        with open(os.devnull, "w") as quiet:
            subprocess.run([reader, routedir, partial], check=True, stderr=quiet)
    os.replace(partial, reads)


def main(argv):
    clean = "--clean" in argv
    argv = [a for a in argv if a != "--clean"]
    options = {"--out": None, "--shared": os.path.join(HERE, "..", "..", "shared")}
    for option in options:
        if option in argv:
            at = argv.index(option)
            options[option] = argv[at + 1]
            argv = argv[:at] + argv[at + 2:]
    out_path, shared = options["--out"], os.path.abspath(options["--shared"])
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    routedir, tool = argv[0], os.path.abspath(argv[1])
    builds = [(label, os.path.abspath(tree)) for label, tree in (arg.split("=", 1) for arg in argv[2:])]
    os.makedirs(os.path.join(routedir, "reads"), exist_ok=True)
    indices = os.path.join(routedir, "indices")
    with open(indices if os.path.exists(indices) else os.path.join(routedir, "records.tsv")) as f:
        total = sum(1 for _ in f)
    results = {}
    lines = [f"{total} records per route; builds: " + ", ".join(f"{l}={d}" for l, d in builds), ""]
    with ThreadPoolExecutor(max_workers=len(builds)) as pool:
        done = {label: pool.submit(read_with, build, label, routedir, tool, shared, clean) for label, build in builds}
    for label, _ in builds:
        results[label], summary = done[label].result()
        lines.append(f"[{label}] " + summary.strip().replace("\n", f"\n[{label}] "))
    now = builds[-1][0]
    before = [label for label, _ in builds[:-1]]

    def bad(label, route):
        return {n for n, (why, *_) in results[label][route].items() if why not in OPEN}

    detail = []
    lines.append("")
    lines.append(f"per route: wrong now ({now}); right in an earlier build and wrong now; wrong in all")
    for route in ROUTES:
        wrong_now = bad(now, route)
        regressed = {n for n in wrong_now if any(n not in bad(b, route) for b in before)}
        in_all = set.intersection(wrong_now, *[bad(b, route) for b in before])
        per_build = ", ".join(f"right in {b} wrong now {len(wrong_now - bad(b, route))}" for b in before)
        fixed = ", ".join(f"wrong in {b} right now {len(bad(b, route) - wrong_now)}" for b in before)
        lines.append(f"{route}: wrong now {len(wrong_now)}; {per_build}; regressed in all {len(regressed)}; "
                     f"wrong in all {len(in_all)}; {fixed}")
        classes = {}
        for n in regressed:
            why = results[now][route][n][0]
            classes[why] = classes.get(why, 0) + 1
        if classes:
            lines.append("    regressed by class: " + ", ".join(f"{k} {v}" for k, v in sorted(classes.items())))
        for n in sorted(regressed):
            why, read, expected, lengths = results[now][route][n]
            right_in = [b if n not in results[b][route] else f"{b} ({results[b][route][n][0]})"
                        for b in before if n not in bad(b, route)]
            detail.append(f"{route}\t{n}\t{why}\tright in {'+'.join(right_in)}\tread {read}\texpected {expected}"
                          + (f"\t{lengths}" if lengths else ""))
    lines.append("")
    lines.append("per route and build: reads right (the record's key), open (a class the file leaves open), faults")
    for route in ROUTES:
        lines.append(f"{route}: " + "; ".join(
            f"{label} right {total - len(results[label][route])}, open "
            f"{len(results[label][route]) - len(bad(label, route))}, faults {len(bad(label, route))} "
            f"({1 - len(bad(label, route)) / max(total, 1):.1%} right or open)"
            for label, _ in builds))
    # A read gives the record (2), differs where the file leaves it open (1)
    # or is a fault (0); listed: every record some earlier build read at a
    # higher level than the last.
    def level(label, route, n):
        if n not in results[label][route]:
            return 2
        return 1 if results[label][route][n][0] in OPEN else 0

    otherwise = []
    for route in ROUTES:
        for n in sorted(results[now][route]):
            was = {b: level(b, route, n) for b in before}
            best = max(was.values())
            if best <= level(now, route, n):
                continue
            why, read, expected, lengths = results[now][route][n]
            kind = "open" if why in OPEN else "fault"
            # The bonds whose length lies in the range of the read's order:
            # there the record's own coordinates contradict its orders.
            contradicting = [part[len("bond "):] for part in lengths.split("; ")
                             if part.startswith("bond ") and part.endswith("read's range")]
            if contradicting:
                kind += ", coordinates contradict the record: " + "; ".join(
                    c[:-len(", read's range")] for c in contradicting)
            right_in = [b if was[b] == 2 else f"{b} ({results[b][route][n][0]})" for b in before if was[b] == best]
            otherwise.append(f"{route}\t{n}\t{why}\t{kind}\t{'right' if best == 2 else 'open'} in "
                             f"{'+'.join(right_in)}\tread {read}\texpected {expected}"
                             + (f"\t{lengths}" if lengths else ""))
    lines.append("")
    lines.append(f"records right in an earlier build and wrong in {now} (route, record, class, builds (the open class "
                 "where the read was open there), read, expected, what the bond lengths say):")
    lines.extend(detail)
    lines.append("")
    lines.append(f"records an earlier build read better than {now}: right there and otherwise now, or open there "
                 "and a fault now (route, record, class now, open or fault and the bonds whose length lies in the "
                 "read's order's range, builds, read, expected, what the bond lengths say):")
    lines.extend(otherwise)
    text = "\n".join(lines) + "\n"
    if out_path:
        with open(out_path, "w") as f:
            f.write(text)
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
