#!/usr/bin/python3
"""Writes residue_patterns_table.cpp: the side-chain and base pattern
programs that KxMatchResiduePattern runs.

Each pattern below is the exact heavy-atom graph hanging on a start atom (an
alpha carbon, or a sugar C1'), written as the atoms in one matching order with
the atom each is bonded to, plus the ring bonds. The script runs the matching
machine over every pattern graph itself, taking every order that ties in the
machine's child order (element, then heavy connections, then the atom index
that only a real molecule has) can give, and so obtains every instruction
sequence that accepts the pattern. The sequences are merged into one decision
tree per program: equal prefixes share instructions, and the alternatives at
a fork are chained over their failure exits, counts of 0 first (so that the
fallback to a shorter pattern is remembered before a longer one is tried),
then ring and named-atom closures, then elements. No file is read but
residue_names.cpp for the PDB atom numbers. The build does not run this
script; rerun it by hand after changing a pattern:

    /usr/bin/python3 src/chem/biopolymer/residue_patterns_gen.py \
        > src/chem/biopolymer/residue_patterns_table.cpp
"""

import itertools
import os
import re
import sys

Z = {"C": 6, "N": 7, "O": 8, "P": 15, "S": 16, "Se": 34}

# (code, [(name, element, bonded-to)], [ring bonds]); "=N" stands for the
# residue's own backbone nitrogen, named already.
SIDE_CHAINS = [
    ("GLY", [("CA", "C", None)], []),
    ("ALA", [("CA", "C", None), ("CB", "C", "CA")], []),
    ("ABA", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB")], []),
    ("PRO", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD", "C", "CG")], [("CD", "=N")]),
    ("HYP", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD", "C", "CG"), ("OD", "O", "CG")],
     [("CD", "=N")]),
    ("ORN", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD", "C", "CG"), ("NE", "N", "CD")], []),
    ("ARG", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD", "C", "CG"), ("NE", "N", "CD"),
             ("CZ", "C", "NE"), ("NH1", "N", "CZ"), ("NH2", "N", "CZ")], []),
    ("LYS", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD", "C", "CG"), ("CE", "C", "CD"),
             ("NZ", "N", "CE")], []),
    ("MLY", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD", "C", "CG"), ("CE", "C", "CD"),
             ("NZ", "N", "CE"), ("CH1", "C", "NZ"), ("CH2", "C", "NZ")], []),
    ("LYZ", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD", "C", "CG"), ("CE", "C", "CD"),
             ("NZ", "N", "CE"), ("OH", "O", "CD")], []),
    ("PCA", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD", "C", "CG"), ("OE", "O", "CD")], []),
    ("GLN", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD", "C", "CG"), ("NE2", "N", "CD"),
             ("OE1", "O", "CD")], []),
    ("GLU", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD", "C", "CG"), ("OE1", "O", "CD"),
             ("OE2", "O", "CD")], []),
    ("MET", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("SD", "S", "CG"), ("CE", "C", "SD")], []),
    ("MSE", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("SE", "Se", "CG"), ("CE", "C", "SE")], []),
    ("ASN", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("ND2", "N", "CG"), ("OD1", "O", "CG")], []),
    ("MEN", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("ND2", "N", "CG"), ("CE2", "C", "ND2"),
             ("OD1", "O", "CG")], []),
    ("ASP", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("OD1", "O", "CG"), ("OD2", "O", "CG")], []),
    ("LEU", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD1", "C", "CG"), ("CD2", "C", "CG")], []),
    ("CGU", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD1", "C", "CG"), ("OE1", "O", "CD1"),
             ("OE2", "O", "CD1"), ("CD2", "C", "CG"), ("OE3", "O", "CD2"), ("OE4", "O", "CD2")], []),
    ("HIS", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD2", "C", "CG"), ("NE2", "N", "CD2"),
             ("CE1", "C", "NE2"), ("ND1", "N", "CE1")], [("ND1", "CG")]),
    ("PHE", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD1", "C", "CG"), ("CE1", "C", "CD1"),
             ("CZ", "C", "CE1"), ("CE2", "C", "CZ"), ("CD2", "C", "CE2")], [("CD2", "CG")]),
    ("TYR", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD1", "C", "CG"), ("CE1", "C", "CD1"),
             ("CZ", "C", "CE1"), ("CE2", "C", "CZ"), ("CD2", "C", "CE2"), ("OH", "O", "CZ")], [("CD2", "CG")]),
    ("PTR", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD2", "C", "CG"), ("CE2", "C", "CD2"),
             ("CZ", "C", "CE2"), ("CE1", "C", "CZ"), ("CD1", "C", "CE1"), ("OH", "O", "CZ"), ("P", "P", "OH"),
             ("O3P", "O", "P"), ("O2P", "O", "P"), ("O1P", "O", "P")], [("CD1", "CG")]),
    ("TRP", [("CA", "C", None), ("CB", "C", "CA"), ("CG", "C", "CB"), ("CD1", "C", "CG"), ("NE1", "N", "CD1"),
             ("CE2", "C", "NE1"), ("CZ2", "C", "CE2"), ("CH2", "C", "CZ2"), ("CZ3", "C", "CH2"),
             ("CE3", "C", "CZ3"), ("CD2", "C", "CE3")], [("CD2", "CE2"), ("CD2", "CG")]),
    ("CYS", [("CA", "C", None), ("CB", "C", "CA"), ("SG", "S", "CB")], []),
    ("CME", [("CA", "C", None), ("CB", "C", "CA"), ("SG", "S", "CB"), ("SD", "S", "SG"), ("CE", "C", "SD"),
             ("CZ", "C", "CE"), ("OH", "O", "CZ")], []),
    ("CSD", [("CA", "C", None), ("CB", "C", "CA"), ("SG", "S", "CB"), ("OD1", "O", "SG"), ("OD2", "O", "SG")], []),
    ("SER", [("CA", "C", None), ("CB", "C", "CA"), ("OG", "O", "CB")], []),
    ("SEP", [("CA", "C", None), ("CB", "C", "CA"), ("OG", "O", "CB"), ("P", "P", "OG"), ("O3P", "O", "P"),
             ("O2P", "O", "P"), ("O1P", "O", "P")], []),
    ("VAL", [("CA", "C", None), ("CB", "C", "CA"), ("CG1", "C", "CB"), ("CG2", "C", "CB")], []),
    ("ILE", [("CA", "C", None), ("CB", "C", "CA"), ("CG2", "C", "CB"), ("CG1", "C", "CB"), ("CD1", "C", "CG1")],
     []),
    ("THR", [("CA", "C", None), ("CB", "C", "CA"), ("CG2", "C", "CB"), ("OG1", "O", "CB")], []),
    ("TPO", [("CA", "C", None), ("CB", "C", "CA"), ("CG2", "C", "CB"), ("OG1", "O", "CB"), ("P", "P", "OG1"),
             ("O3P", "O", "P"), ("O2P", "O", "P"), ("O1P", "O", "P")], []),
]

ADENINE = [("C1'", "C", None), ("N9", "N", "C1'"), ("C8", "C", "N9"), ("N7", "N", "C8"), ("C5", "C", "N7"),
           ("C6", "C", "C5"), ("N6", "N", "C6"), ("N1", "N", "C6"), ("C2", "C", "N1"), ("N3", "N", "C2"),
           ("C4", "C", "N3")]
GUANINE = [("C1'", "C", None), ("N9", "N", "C1'"), ("C8", "C", "N9"), ("N7", "N", "C8"), ("C5", "C", "N7"),
           ("C6", "C", "C5"), ("N1", "N", "C6"), ("C2", "C", "N1"), ("N2", "N", "C2"), ("N3", "N", "C2"),
           ("C4", "C", "N3"), ("O6", "O", "C6")]
PURINE_RINGS = [("C4", "C5"), ("C4", "N9")]
CYTOSINE = [("C1'", "C", None), ("N1", "N", "C1'"), ("C6", "C", "N1"), ("C5", "C", "C6"), ("C4", "C", "C5"),
            ("N4", "N", "C4"), ("N3", "N", "C4"), ("C2", "C", "N3"), ("O2", "O", "C2")]
URACIL = [("C1'", "C", None), ("N1", "N", "C1'"), ("C6", "C", "N1"), ("C5", "C", "C6"), ("C4", "C", "C5"),
          ("N3", "N", "C4"), ("C2", "C", "N3"), ("O2", "O", "C2"), ("O4", "O", "C4")]

BASES = [
    ("  A", ADENINE, PURINE_RINGS),
    ("1MA", ADENINE + [("CM1", "C", "N1")], PURINE_RINGS),
    ("  G", GUANINE, PURINE_RINGS),
    ("2MG", GUANINE + [("CM2", "C", "N2")], PURINE_RINGS),
    ("M2G", GUANINE + [("CM1", "C", "N2"), ("CM2", "C", "N2")], PURINE_RINGS),
    ("7MG", GUANINE + [("CM7", "C", "N7")], PURINE_RINGS),
    ("  C", CYTOSINE, [("C2", "N1")]),
    ("5MC", CYTOSINE + [("CM5", "C", "C5")], [("C2", "N1")]),
    ("  U", URACIL, [("C2", "N1")]),
    ("  T", URACIL + [("C5M", "C", "C5")], [("C2", "N1")]),
    ("PSU", [("C1'", "C", None), ("C5", "C", "C1'"), ("C6", "C", "C5"), ("N1", "N", "C6"), ("C2", "C", "N1"),
             ("N3", "N", "C2"), ("C4", "C", "N3"), ("O4", "O", "C4"), ("O2", "O", "C2")], [("C4", "C5")]),
    (" YG", [("C1'", "C", None), ("N9", "N", "C1'"), ("C8", "C", "N9"), ("N7", "N", "C8"), ("C5", "C", "N7"),
             ("C4", "C", "C5"), ("N3", "N", "C4"), ("C3", "C", "N3"), ("C2", "C", "N3"), ("N2", "N", "C2"),
             ("C11", "C", "N2"), ("C10", "C", "C11"), ("C12", "C", "C11"), ("C13", "C", "C12"),
             ("C14", "C", "C13"), ("C15", "C", "C14"), ("C16", "C", "C15"), ("O17", "O", "C16"),
             ("O18", "O", "C16"), ("C19", "C", "O18"), ("N20", "N", "C15"), ("C21", "C", "N20"),
             ("O22", "O", "C21"), ("O23", "O", "C21"), ("C24", "C", "O23"), ("N1", "N", "C12"),
             ("C6", "C", "N1"), ("O6", "O", "C6")], [("C4", "N9"), ("N1", "C2"), ("C6", "C5")]),
]

FAIL = 0xFFFFFFFF
OP_EXPAND, OP_COUNT, OP_TAKE, OP_CLOSE_RING, OP_CLOSE_NAMED, OP_ACCEPT = 1, 2, 3, 4, 5, 6


def pdb_atom_numbers():
    here = os.path.dirname(os.path.abspath(__file__))
    text = open(os.path.join(here, "residue_names.cpp"), encoding="utf-8").read()
    block = text[text.index("kPDBAtomNames = {"):]
    block = block[:block.index("};")]
    entries = re.findall(r'nullptr|"(?:[^"\\]|\\.)*"', block[block.index("{") + 1:])
    numbers = {}
    for i, e in enumerate(entries):
        if e != "nullptr":
            numbers[e[1:-1].replace("\\'", "'")] = i
    return numbers


def pdb_name(short, element):
    # PDB column layout: one-letter elements start in column 14.
    if len(element) == 2:
        return (short + "    ")[:4]
    return (" " + short + "    ")[:4]


def pattern_graph(atoms, rings):
    names = [a[0] for a in atoms]
    elem = {a[0]: a[1] for a in atoms}
    adj = {n: [] for n in names}
    for name, _, parent in atoms:
        if parent:
            adj[name].append(parent)
            adj[parent].append(name)
    for a, b in rings:
        if b == "=N":
            adj[a].append(b)
            adj.setdefault(b, []).append(a)
            elem[b] = "N"
        else:
            adj[a].append(b)
            adj[b].append(a)
    return names[0], elem, adj


def heavy_count(atom, adj, start):
    # The start atom's named neighbours and the residue's nitrogen sit outside
    # the pattern graph but count as heavy connections in a molecule.
    extra = 2 if atom == start else 0
    if atom == "=N":
        extra = 2
    return len(adj[atom]) + extra


def orderings(children, key):
    """Every order of `children` (popped first to last) the machine can give:
    sorted by key, ties in every permutation."""
    groups = [list(g) for _, g in itertools.groupby(sorted(children, key=key), key=key)]
    for combo in itertools.product(*[itertools.permutations(g) for g in groups]):
        yield [c for group in combo for c in group]


def sequences(atoms, rings):
    start, elem, adj = pattern_graph(atoms, rings)
    key = lambda a: (Z[elem[a]], heavy_count(a, adj, start))
    results = []

    def run(stack, matched, seq, popped, parent):
        children = [n for n in adj[popped] if n != parent and not (popped == start and n == "=N")]
        for order in orderings(children, key):
            s = stack + [(c, popped) for c in reversed(order)]
            walk(s, matched, seq + [(OP_EXPAND,), (OP_COUNT, len(children))])

    def walk(stack, matched, seq):
        while stack:
            atom, parent = stack[-1]
            stack = stack[:-1]
            if atom in matched:
                seq = seq + [(OP_CLOSE_RING, matched.index(atom))]
            elif atom == "=N":
                seq = seq + [(OP_CLOSE_NAMED, 1)]
            else:
                run(stack, matched + [atom], seq + [(OP_TAKE, Z[elem[atom]])], atom, parent)
                return
        results.append((seq, matched))

    run([], [start], [], start, start)
    return results, elem


def alternative_rank(ins):
    op = ins[0]
    if op == OP_COUNT:
        return (0, ins[1])
    if op in (OP_CLOSE_RING, OP_CLOSE_NAMED):
        return (1, op, ins[1])
    return (2, op, ins[1:])


class Node:
    def __init__(self, ins):
        self.ins = ins
        self.children = {}


def build_program(patterns, numbers):
    root = Node(None)
    names_of = {}
    for code, atoms, rings in patterns:
        seqs, elem = sequences(atoms, rings)
        for seq, matched in seqs:
            node = root
            for ins in seq:
                node = node.children.setdefault(ins, Node(ins))
            names = tuple(numbers[pdb_name(m, elem[m])] for m in matched)
            accept = (OP_ACCEPT, code, names)
            if node.children and accept not in node.children:
                other = next(iter(node.children))
                if other[0] == OP_ACCEPT:
                    continue  # a tie of symmetric atoms: the first order names them
            node.children.setdefault(accept, Node(accept))

    program = []
    name_table = []

    def emit_alternatives(nodes):
        """Lays out a chain of alternatives; returns the index of the first."""
        nodes = sorted(nodes, key=lambda n: alternative_rank(n.ins))
        if len(nodes) > 1:
            assert all(n.ins[0] in (OP_COUNT, OP_TAKE, OP_CLOSE_RING, OP_CLOSE_NAMED) for n in nodes), nodes
        slots = []
        for n in nodes:
            slots.append(len(program))
            program.append(None)
        for i, n in enumerate(nodes):
            c = slots[i + 1] if i + 1 < len(nodes) else FAIL
            op = n.ins[0]
            if op == OP_ACCEPT:
                _, code, names = n.ins
                packed = ord(code[0]) << 16 | ord(code[1]) << 8 | ord(code[2])
                program[slots[i]] = (OP_ACCEPT, packed, len(names), len(name_table), code)
                name_table.extend(names)
                continue
            b = emit_alternatives(list(n.children.values()))
            a = n.ins[1] if len(n.ins) > 1 else 0
            program[slots[i]] = (op, a, b, c if op != OP_EXPAND else FAIL, None)
        return slots[0]

    emit_alternatives(list(root.children.values()))
    return program, name_table


def emit(out, label, program, name_table):
    out.write(f"const KxPatternInstruction k{label}Instructions[{len(program)}] = {{\n")
    for op, a, b, c, code in program:
        fmt = lambda v: "kFail" if v == FAIL else str(v)
        note = f"  // {code}" if code else ""
        out.write(f"    {{{op}, {a}, {fmt(b)}, {fmt(c)}}},{note}\n")
    out.write("};\n")
    out.write(f"const uint8_t k{label}Names[{len(name_table)}] = {{\n")
    for i in range(0, len(name_table), 16):
        out.write("    " + ", ".join(str(v) for v in name_table[i:i + 16]) + ",\n")
    out.write("};\n\n")


def main():
    numbers = pdb_atom_numbers()
    side, side_names = build_program(SIDE_CHAINS, numbers)
    base, base_names = build_program(BASES, numbers)
    out = sys.stdout
    out.write("// Generated by residue_patterns_gen.py; do not edit by hand.\n")
    out.write("// Operations: 1 expand, 2 count, 3 take element, 4 close ring, 5 close on\n")
    out.write("// named atom, 6 accept (code, names, first name byte).\n")
    out.write('#include "chem/biopolymer/residue_patterns.h"\n\n#include <iterator>\n\n')
    out.write("namespace KxChem {\n\nnamespace {\n\nconstexpr uint32_t kFail = KxPatternFail;\n\n")
    emit(out, "SideChain", side, side_names)
    emit(out, "Base", base, base_names)
    out.write("}  // namespace\n\n")
    out.write("const KxPatternProgram KxSideChainProgram = {kSideChainInstructions, "
              "std::size(kSideChainInstructions), kSideChainNames, std::size(kSideChainNames)};\n")
    out.write("const KxPatternProgram KxBaseProgram = {kBaseInstructions, std::size(kBaseInstructions), "
              "kBaseNames, std::size(kBaseNames)};\n\n")
    out.write("}  // namespace KxChem\n")


if __name__ == "__main__":
    main()
