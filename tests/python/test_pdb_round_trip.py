"""Structures through our PDB writer: read, write PDB, read again gives the
same molecule, and the written file names its atoms unambiguously.

For every molecule of every structure file (PDB and mmCIF) this checks
- that the serials of the written atom records are unique in each model and
  that every CONECT record joins two atoms the molecule bonds, while every
  bond to a HETATM atom has its CONECT record (a repeated serial once made
  CONECT records name the wrong atoms: 5 bonds read back as 7);
- that the molecule read back has the same atoms (elements, and atom
  records alike but for their serials) and, for PDB sources, the same bonds (as pairs of atom positions) and the same
  canonical stereo SMILES. A PDB source's chemistry is what our reader
  perceives from elements, coordinates and CONECT records, all of which the
  written file carries alike, so it must come back whole. An mmCIF source's
  bond orders and charges come from its component records, which PDB has no
  place for: there the atoms and the written records are compared, and the
  bonds only through the CONECT check above.

Run as a script it checks the structure files of the folders it is given
(by default the pdb and mmcif folders of ../shared/testdata) and exits 1 on
any difference:

    PYTHONPATH=build/python /usr/bin/python3 tests/python/test_pdb_round_trip.py [FOLDER ...]
"""
import glob
import gzip
import math
import os
import random
import re
import sys

import gemmi
import pytest

from conftest import DATA, data_path, run_python
from quorvel import kxchem, kxio

BIO = data_path("biomolecules")
FAULTS = data_path("structure_faults")
HYBRID = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def structure_files(places):
    """The structure files of folders (and files named themselves)."""
    return sorted(p for d in places for p in ([d] if os.path.isfile(d) else glob.glob(os.path.join(d, "*")))
                  if p.endswith((".pdb", ".pdb.gz", ".ent", ".cif", ".cif.gz", ".mmcif")))


def serial_of(field):
    """A five-column serial as the writer writes it: decimal, or hybrid-36."""
    field = field.strip()
    if not field or field.lstrip("-").isdigit():
        return int(field or 0)
    digits = HYBRID if field[0].isupper() else HYBRID.lower()
    value = 0
    for c in field:
        value = value * 36 + digits.index(c)
    block = 26 * 36 ** 4
    return value - 10 * 36 ** 4 + 100000 + (0 if field[0].isupper() else block)


def written_records(text):
    """(models, conect): per model the serials of its atom records in order
    and whether each is a HETATM; the (origin, partner) serial pairs of the
    CONECT records."""
    models, conect, current = [], [], None
    for line in text.splitlines():
        if line.startswith("MODEL") or current is None and line.startswith(("ATOM", "HETATM")):
            current = []
            models.append(current)
        if line.startswith(("ATOM  ", "HETATM")):
            current.append((serial_of(line[6:11]), line.startswith("HETATM")))
        elif line.startswith("ENDMDL"):
            current = None
        elif line.startswith("CONECT"):
            origin = serial_of(line[6:11])
            conect.extend((origin, serial_of(line[k:k + 5])) for k in range(11, len(line.rstrip()), 5))
    return models, conect


def source_positions(mol, lines):
    """For each written atom line, the position (in the molecule's atom
    order) of the atom it was written from: the writer orders atoms by
    residue, so lines are matched to atoms by their coordinates (the XYZ
    writer keeps the atom order). None where no single atom matches."""
    xyz = kxio.mol_to_string(mol, "xyz").splitlines()[2:2 + mol.NumAtoms()]
    cells = {}
    for k, row in enumerate(xyz):
        p = tuple(float(v) for v in row.split()[1:4])
        cells.setdefault(tuple(round(v * 10) for v in p), []).append((p, k))
    out = []
    for line in lines:
        p = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
        c = tuple(round(v * 10) for v in p)
        found = [k for dx in (-1, 0, 1) for dy in (-1, 0, 1) for dz in (-1, 0, 1)
                 for q, k in cells.get((c[0] + dx, c[1] + dy, c[2] + dz), ())
                 if max(abs(q[i] - p[i]) for i in range(3)) < 0.0011]
        out.append(found[0] if len(found) == 1 else None)
    return out


def bond_pairs(mol, position=None):
    """The bonds as pairs of atom positions in atom order (or mapped through
    `position`, a list from positions to others)."""
    order = {a.GetIdx(): k for k, a in enumerate(mol.GetAtoms())}
    out = set()
    for b in mol.GetBonds():
        i, j = order[b.GetBgnIdx()], order[b.GetEndIdx()]
        if position is not None:
            i, j = position[i], position[j]
        out.add(tuple(sorted((i, j), key=lambda v: -1 if v is None else v)))
    return out


def check_molecule(mol, from_pdb, where):
    text = kxio.mol_to_string(mol, "pdb")
    models, conect = written_records(text)
    atoms = [a for model in models for a in model]
    assert len(atoms) == mol.NumAtoms(), where
    for model in models:
        serials = [s for s, _ in model]
        assert 0 not in serials and len(set(serials)) == len(serials), f"{where}: serials repeat in a model"
    lines = [line for line in text.splitlines() if line.startswith(("ATOM  ", "HETATM"))]
    source = source_positions(mol, lines)
    held = bond_pairs(mol)
    if len(models) == 1:
        line_of = {s: k for k, (s, _) in enumerate(models[0])}
        named = set()
        for origin, partner in conect:
            assert origin in line_of and partner in line_of, f"{where}: CONECT {origin} {partner} names no atom"
            i, j = source[line_of[origin]], source[line_of[partner]]
            if i is not None and j is not None:
                named.add(tuple(sorted((i, j))))
        assert named <= held, f"{where}: CONECT records bond atoms the molecule does not: {sorted(named - held)[:5]}"
        hetero = {source[k] for k, (_, het) in enumerate(models[0]) if het} - {None}
        missing = {b for b in held if b[0] in hetero or b[1] in hetero} - named
        assert not missing, f"{where}: bonds to HETATM atoms without CONECT records: {sorted(missing)[:5]}"
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, text, "pdb"), where
    assert back.NumAtoms() == mol.NumAtoms(), where
    assert sorted(a.GetAtomicNum() for a in back.GetAtoms()) == sorted(a.GetAtomicNum() for a in mol.GetAtoms()), where
    # The written records come back unchanged: writing the molecule read
    # back gives the same atom lines (names, residues, coordinates), but for
    # their serials and order (a residue number clamped to its columns joins
    # its namesakes, and the writer orders atoms by residue). The default
    # read leaves the charge columns to perception; read with them, they
    # come back too.
    def atom_lines(pdb, end=80):
        return sorted(line[:6] + line[11:end] for line in pdb.splitlines() if line.startswith(("ATOM  ", "HETATM")))
    assert atom_lines(kxio.mol_to_string(back, "pdb"), 78) == atom_lines(text, 78), where
    charged = kxchem.KxMolBase()
    assert kxio.mol_from_string(charged, text, "pdb", PDB_READ | PDB_CHARGES), where
    assert atom_lines(kxio.mol_to_string(charged, "pdb")) == atom_lines(text), where
    if from_pdb:
        # The atoms read back come in the written order.
        assert bond_pairs(back, source) == held, f"{where}: bonds differ: {sorted(bond_pairs(back, source) ^ held)[:5]}"
        assert kxio.mol_to_string(back, "can") == kxio.mol_to_string(mol, "can"), where


def unpacked(path, tmp):
    """mmCIF files unpacked (the mmCIF reader takes no ".cif.gz" name)."""
    if not path.endswith(".cif.gz"):
        return path
    out = os.path.join(tmp, os.path.basename(path)[:-3])
    with gzip.open(path, "rb") as f, open(out, "wb") as g:
        g.write(f.read())
    return out


def check_file(path, tmp):
    """Every molecule of `path`; the number checked."""
    source = unpacked(path, tmp)
    from_pdb = not source.endswith((".cif", ".mmcif"))
    n = 0
    with kxio.open_reader(source) as reader:
        for k, mol in enumerate(reader):
            if mol.NumAtoms():
                check_molecule(mol, from_pdb, f"{os.path.basename(path)} #{k + 1}")
                n += 1
    return n


FILES = structure_files([data_path("pdb"), data_path("mmcif"), BIO, FAULTS])


@pytest.mark.parametrize("path", FILES, ids=os.path.basename)
def test_pdb_round_trip_keeps_the_molecule(path, tmp_path):
    if not check_file(path, str(tmp_path)):
        pytest.skip("no atoms: a header or component file")


def test_repeated_serials_are_numbered_afresh(tmp_path):
    # A ligand and a residue whose serials repeat each other's: read back, 5
    # bonds became 7, and the warning names the molecule's renumbering.
    code, out, err = run_python(
        "from quorvel import kxchem, kxio\n"
        f"m = next(iter(kxio.open_reader({os.path.join(FAULTS, 'dup_serials.pdb')!r})))\n"
        "back = kxchem.KxMolBase()\n"
        "kxio.mol_from_string(back, kxio.mol_to_string(m, 'pdb'), 'pdb')\n"
        "print(m.NumBonds(), back.NumBonds())\n")
    assert code == 0, err
    assert out.split() == ["5", "5"]
    assert "repeat within a model or are 0; its atoms are numbered afresh" in err


@pytest.mark.parametrize("name,model", [("pdb_missing_endmdl.pdb", 3), ("pdb_missing_endmdl_b.pdb", 2)])
def test_a_model_record_ends_an_open_model(name, model):
    # Two models once read as one molecule of 59 or 67 atoms under the
    # second one's title, without a word.
    code, out, err = run_python(
        "from quorvel import kxio\n"
        f"print([(m.NumAtoms(), m.GetTitle()[12:15]) for m in kxio.open_reader({os.path.join(FAULTS, name)!r})])\n")
    assert code == 0, err
    assert eval(out) == [(36, "ACP"), (43, "AKI"), (24, "JVE"), (35, "N15"), (32, "SKE"), (36, "1C9")]
    assert err.count(f"MODEL {model} has no ENDMDL record; the next MODEL record ends it") == 1, err


def write_pdb(name, tmp_path):
    """The fault file `name` written as PDB in a fresh interpreter: the
    written lines and what it printed to stderr."""
    out = str(tmp_path / "written.pdb")
    code, _, err = run_python(
        "from quorvel import kxio\n"
        f"r = kxio.open_reader({os.path.join(FAULTS, name)!r}); w = kxio.open_writer({out!r})\n"
        "for m in r: w.append(m)\nw.close()\n")
    assert code == 0, err
    return open(out).read().splitlines(), err


def test_values_cut_to_their_columns_are_warned_of(tmp_path):
    lines, err = write_pdb("wide_values.cif", tmp_path)
    # x of 12345.678 and -1234.5, the B factor 1234.56: once for the molecule.
    assert err.count("3 coordinates, occupancies or B factors of wide do not fit their PDB columns") == 1, err
    assert {"9999.999", "-999.999"} <= {line[30:38] for line in lines if line.startswith("HETATM")}


@pytest.mark.parametrize("name", ["resnum_m999.cif", "resnum_m999.pdb"])
def test_residue_number_minus_999_is_kept(name, tmp_path):
    lines, _ = write_pdb(name, tmp_path)
    assert [line[22:26] for line in lines if line.startswith("HETATM")] == ["-999", "-998"]


@pytest.mark.parametrize("name", ["int_overflow.mmcif", "wrap_charge_seq.mmcif"])
def test_integers_beyond_their_range_read_as_absent(name, tmp_path):
    # The same file with those values absent ("?") reads alike; the charge
    # 4294967298 once came back as +2 and residue number 4294967301 as 5.
    absent = str(tmp_path / name)
    text = open(os.path.join(FAULTS, name)).read()
    open(absent, "w").write(re.sub(r"(?<=\s)\d{10,}(?=\s)", "?", text))
    code, out, err = run_python(
        "from quorvel import kxio\n"
        f"for path in ({os.path.join(FAULTS, name)!r}, {absent!r}):\n"
        "    m = next(iter(kxio.open_reader(path)))\n"
        "    print([a.GetFormalCharge() for a in m.GetAtoms()])\n"
        "    print([line[22:26] for line in kxio.mol_to_string(m, 'pdb').splitlines() if line.startswith('ATOM')])\n")
    assert code == 0, err
    lines = out.splitlines()
    assert len(lines) == 4 and lines[:2] == lines[2:]
    assert eval(lines[1]) == ["   0"] * len(eval(lines[1]))
    assert "MMCIF block X: " in err and "beyond its range read as absent" in err



# ---------------------------------------------------------------------------
# Blank chain ids, several models and molecules without coordinates.

def text_of(path):
    with (gzip.open(path, "rt") if path.endswith(".gz") else open(path)) as f:
        return f.read()


def blanked(text):
    """PDB text with the chain column blank in its atom, ANISOU and TER
    records, as simulation and modelling programs write it."""
    return "".join(line[:21] + " " + line[22:] if line.startswith(("ATOM  ", "HETATM", "ANISOU", "TER")) and
                   len(line) > 22 else line for line in text.splitlines(keepends=True))


def read_text(text, fmt, tmp, name="t"):
    path = os.path.join(tmp, f"{name}.{fmt}")
    with open(path, "w") as f:
        f.write(text)
    with kxio.open_reader(path) as reader:
        return list(reader)


def atom_keys(mol):
    """Each atom, in atom order, as its element and coordinates (the XYZ
    writer keeps the atom order)."""
    rows = kxio.mol_to_string(mol, "xyz").splitlines()[2:2 + mol.NumAtoms()]
    return [(r.split()[0],) + tuple(round(float(v), 3) for v in r.split()[1:4]) for r in rows]


def bonds_by_key(mol):
    keys = atom_keys(mol)
    order = {a.GetIdx(): k for k, a in enumerate(mol.GetAtoms())}
    return sorted(tuple(sorted((keys[order[b.GetBgnIdx()]], keys[order[b.GetEndIdx()]]))) for b in mol.GetBonds())


def residue_runs(pdb):
    """The residues of PDB text in the order of their atom records, and the
    residues that a TER record follows."""
    runs, ters = [], set()
    for line in pdb.splitlines():
        if line.startswith(("ATOM  ", "HETATM")):
            residue = line[17:27]
            if not runs or runs[-1] != residue:
                runs.append(residue)
        elif line.startswith("TER") and runs:
            ters.add((len(runs), runs[-1]))
    return runs, ters


def polymer_pieces(pdb):
    """The runs of monomers (amino acids, nucleotides) of PDB text that its
    TER records close: the written atom lines of each."""
    pieces, current = [], []
    for line in pdb.splitlines():
        if line.startswith(("ATOM  ", "HETATM")):
            current.append(line)
        elif line.startswith("TER"):
            pieces.append(current)
            current = []
    out = []
    for lines in pieces:
        info = lambda line: gemmi.find_tabulated_residue(line[17:20].strip())
        monomers = [line for line in lines if line.startswith("ATOM  ") and
                    (info(line).is_amino_acid() or info(line).is_nucleic_acid())]
        if len({line[17:27] for line in monomers}) >= 2:
            out.append(monomers)
    return out


def check_chains_through_mmcif(mol, where, blank):
    """PDB -> our mmCIF -> read -> our PDB -> read keeps every atom, bond and
    the residue order; a polymer chain (its monomers up to a TER record) is
    one polymer entity whatever its chain id; the chains that TER records
    separate stay apart (`blank`: the chain column is blank, where TER
    records alone separate the chains, which may come back with ids of
    their own). False for a molecule the mmCIF writer gives a component
    block (one residue)."""
    pdb = kxio.mol_to_string(mol, "pdb")
    if len(residue_runs(pdb)[0]) < 2:
        return False
    cif = kxio.mol_to_string(mol, MMCIF)
    via = kxchem.KxMolBase()
    assert kxio.mol_from_string(via, cif, MMCIF), where
    again = kxio.mol_to_string(via, "pdb")
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, again, "pdb"), where
    assert sorted(atom_keys(back)) == sorted(atom_keys(mol)), f"{where}: atoms differ"
    lost, gained = set(bonds_by_key(mol)) - set(bonds_by_key(back)), set(bonds_by_key(back)) - set(bonds_by_key(mol))
    assert not lost and not gained, f"{where}: bonds lost {sorted(lost)[:3]}, gained {sorted(gained)[:3]}"
    (runs, ters), (runs_again, ters_again) = residue_runs(pdb), residue_runs(again)
    residue = (lambda r: r[:4] + r[5:]) if blank else (lambda r: r)
    assert [residue(r) for r in runs_again] == [residue(r) for r in runs], f"{where}: residue order differs"
    # A TER record between two residues of one chain id marks a gap, which
    # mmCIF keeps within the chain.
    apart = {(n, residue(r)) for n, r in ters if blank or n == len(runs) or runs[n][4] != r[4]}
    assert apart <= {(n, residue(r)) for n, r in ters_again}, f"{where}: chains separated by TER are joined"
    block = gemmi.cif.read_string(cif)[0]
    table = block.find("_atom_site.", ["Cartn_x", "Cartn_y", "Cartn_z", "label_asym_id", "label_entity_id"])
    site = {tuple(round(float(row[k]), 3) for k in range(3)): (row[3], row[4]) for row in table}
    types = dict(zip(block.find_values("_entity.id"), block.find_values("_entity.type")))
    for lines in polymer_pieces(pdb):
        found = {site.get(tuple(round(float(line[k:k + 8]), 3) for k in (30, 38, 46))) for line in lines}
        assert len(found) == 1 and None not in found, f"{where}: a chain in {len(found)} subchains"
        assert types[found.pop()[1]] == "polymer", f"{where}: a chain is no polymer entity"
    return True


MMCIF = 26  # the format id of ".mmcif"
PDB_FILES = structure_files([data_path("pdb"), BIO, FAULTS, data_path("layout", "aurka_protein_2c6e.pdb.gz")])
# Residue number -999 is gemmi's "no number": through mmCIF it reads back as
# absent, a fault of its own.
PDB_FILES = [p for p in PDB_FILES if p.endswith((".pdb", ".pdb.gz", ".ent")) and "m999" not in p]


def check_blank_chains(path, tmp):
    """The chain check over the file as it is and with its chain column
    blank; the number of molecules checked."""
    text = text_of(path)
    n = 0
    for name, variant in (("as_read", text), ("blank", blanked(text))):
        blank = variant == blanked(text)
        for k, mol in enumerate(read_text(variant, "pdb", tmp, name)):
            n += check_chains_through_mmcif(mol, f"{os.path.basename(path)} {name} #{k + 1}", blank)
        if blank:
            break
    return n


@pytest.mark.parametrize("path", PDB_FILES, ids=os.path.basename)
def test_chains_keep_apart_and_in_order_through_mmcif(path, tmp_path):
    if not check_blank_chains(path, str(tmp_path)):
        pytest.skip("one residue: a component block")


def check_models(path, tmp):
    """Every molecule of `path` written to one PDB file: gemmi reads every
    model (each with its atoms), one END closes the file, and our reader
    reads back the molecules that each written alone gives. The number of
    models written."""
    mols = [m for m in read_all_of(unpacked(path, tmp)) if m.NumAtoms()]
    out = os.path.join(tmp, "models.pdb")
    with kxio.open_writer(out) as writer:
        for mol in mols:
            assert writer.append(mol)
    text = open(out).read()
    models, _ = written_records(text)
    numbered = sum(line.startswith("MODEL") for line in text.splitlines())
    if numbered == len(mols) and len(mols) > 1:
        assert text.count("\nEND\n") == 1 and text.endswith("\nEND\n"), path
        st = gemmi.read_structure(out)
        assert [m.count_atom_sites() for m in st] == [len(m) for m in models], path
    alone = []
    for mol in mols:
        one = kxchem.KxMolBase()
        assert kxio.mol_from_string(one, kxio.mol_to_string(mol, "pdb"), "pdb")
        alone.append((one.NumAtoms(), one.NumBonds(), kxio.mol_to_string(one, "can")))
    back = [(m.NumAtoms(), m.NumBonds(), kxio.mol_to_string(m, "can")) for m in read_all_of(out)]
    assert back == alone, path
    return numbered


def read_all_of(path):
    with kxio.open_reader(path) as reader:
        return list(reader)


@pytest.mark.parametrize("path", FILES, ids=os.path.basename)
def test_models_written_together_are_every_model(path, tmp_path):
    check_models(path, str(tmp_path))


def test_molecules_of_ascending_models_make_one_file(tmp_path):
    # Three models of a ligand (CONECT records inside each): gemmi and RDKit
    # stopped at the END written after the first.
    path = os.path.join(FAULTS, "three_models.pdb")
    assert check_models(path, str(tmp_path)) == 3
    text = open(os.path.join(str(tmp_path), "models.pdb")).read()
    assert [line for line in text.splitlines() if line.startswith(("MODEL", "ENDMDL", "END"))] == \
        ["MODEL        1", "ENDMDL", "MODEL        2", "ENDMDL", "MODEL        3", "ENDMDL", "END"]
    # One model alone, or models that do not go on, are files of their own.
    one = next(iter(read_all_of(path)))
    alone = kxio.mol_to_string(one, "pdb")
    assert alone.count("\nEND\n") == 1 and alone.endswith("\nEND\n") and "\nENDMDL\n" in alone
    out = os.path.join(str(tmp_path), "again.pdb")
    with kxio.open_writer(out) as writer:
        writer.append(one)
        writer.append(one)
    assert open(out).read().count("\nEND\n") == 2


def test_writing_without_coordinates_is_warned_of(tmp_path):
    out = str(tmp_path)
    code, _, err = run_python(
        "from quorvel import kxio\n"
        f"mols = list(kxio.open_reader({os.path.join(FAULTS, 'no_coordinates.smi')!r}))\n"
        "for ext in ('mmcif', 'xyz', 'pdb'):\n"
        f"    with kxio.open_writer({out!r} + '/a.' + ext) as w:\n"
        "        for m in mols: w.append(m)\n")
    assert code == 0, err
    for name in ("mmCIF", "XYZ", "PDB"):
        for title in ("acetic_acid", "L-ala", "caffeine"):
            assert f"molecule '{title}' has no coordinates, written to {name} with every atom at the origin" in err, \
                (name, title)
def drawn_bonds(mol, reference=None):
    """The bonds of a drawing as (atom, atom, order), its atoms numbered in
    order, or by the atom of `reference` at their place (to the writers'
    0.001 angstrom): atoms of one drawing have distinct places, but for the
    hydrogens the writers state at their atom's place where the drawing
    shows some of that atom's hydrogens only (left out here)."""
    def places(m):
        rows = kxio.mol_to_string(m, "xyz").splitlines()[2:2 + m.NumAtoms()]
        return [tuple(float(v) for v in row.split()[1:3]) for row in rows]
    own = places(mol)
    number = list(range(len(own)))
    if reference is not None:
        theirs = places(reference)
        number = [min(range(len(theirs)), key=lambda j: (theirs[j][0] - p[0]) ** 2 + (theirs[j][1] - p[1]) ** 2)
                  for p in own]
        assert all(max(abs(theirs[j][i] - p[i]) for i in (0, 1)) < 0.0011 for j, p in zip(number, own))
    at = {a.GetIdx(): number[k] for k, a in enumerate(mol.GetAtoms())}
    stated = set()
    if reference is not None:
        elements = [a.GetAtomicNum() for a in reference.GetAtoms()]
        stated = {a.GetIdx() for k, a in enumerate(mol.GetAtoms())
                  if a.GetAtomicNum() == 1 and elements[number[k]] != 1}
    return sorted((*sorted((at[b.GetBgnIdx()], at[b.GetEndIdx()])), b.GetOrder()) for b in mol.GetBonds()
                  if b.GetBgnIdx() not in stated and b.GetEndIdx() not in stated)


def check_drawing(mol, tmp, where):
    """A molecule without 3D coordinates through our PDB and our mmCIF:
    the bonds it had, orders too, and no others."""
    for ending in ("pdb", "mmcif"):
        out = os.path.join(tmp, "drawing." + ending)
        with kxio.open_writer(out) as w:
            w.append(mol)
        if ending == "pdb":
            # A drawing's charges stand in PDB's charge columns, which the
            # read asks for: a drawn proton stands alone only as an ion.
            one = kxchem.KxMolBase()
            back = [one] if kxio.mol_from_string(one, open(out).read(), "pdb", PDB_READ | PDB_CHARGES) else []
        else:
            back = list(kxio.open_reader(out))
        assert len(back) == 1, f"{where} {ending}"
        assert drawn_bonds(back[0], mol) == drawn_bonds(mol), \
            f"{where} {ending}: {back[0].NumBonds()} bonds for {mol.NumBonds()}"


PDB_READ, PDB_CHARGES = 0x7F16, 0x80  # the default PDB read flavour; the charge columns


def drawing_files(places):
    """The SD and MOL2 files of folders (and files named themselves)."""
    return sorted(p for d in places for p in ([d] if os.path.isfile(d) else glob.glob(os.path.join(d, "*")))
                  if p.endswith((".sdf", ".mol", ".sdf.gz", ".mol2", ".mol2.gz")))


SHARED = os.path.join(DATA, "..", "..", "..", "shared", "testdata")


def check_drawings(path, tmp):
    """Every record of an SD or MOL2 file drawn flat (every z 0; MOL2 files
    of sketches call themselves 3D) through our PDB and mmCIF; the number
    checked."""
    n = 0
    for k, mol in enumerate(kxio.open_reader(path)):
        rows = kxio.mol_to_string(mol, "xyz").splitlines()[2:2 + mol.NumAtoms()]
        # PDB and mmCIF state no radicals (the writers say so): a drawing
        # of radicals reads back as another molecule.
        if "\nM  RAD" in kxio.mol_to_string(mol, "sdf"):
            continue
        if mol.NumBonds() and all(float(row.split()[3]) == 0 for row in rows):
            check_drawing(mol, tmp, f"{os.path.basename(path)} #{k + 1}")
            n += 1
    return n


def test_drawings_keep_their_bonds(tmp_path):
    # Methylbenzoquinone drawn with bonds of about 1 angstrom: once read
    # back with 21 bonds for 9, distances bonding everything near.
    mol = next(iter(kxio.open_reader(os.path.join(FAULTS, "drawing_2d.sdf"))))
    check_drawing(mol, str(tmp_path), "drawing_2d.sdf")
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, kxio.mol_to_string(mol, "pdb"), "pdb")
    assert kxio.mol_to_string(back, "can") == kxio.mol_to_string(mol, "can") == "CC1=CC(=O)C=CC1=O\n"


@pytest.mark.parametrize("path", drawing_files([os.path.join(SHARED, "sdf"), os.path.join(SHARED, "mol2")]),
                         ids=lambda p: os.path.basename(str(p)))  # none without the shared data
def test_flat_records_of_the_shared_files_keep_their_bonds(path, tmp_path):
    # Sketches of several fragments, salts with a drawn proton, MOL2 files
    # of flat records that say 3D: once read back with bonds by distance,
    # or through PDB with every bond single.
    check_drawings(path, str(tmp_path))


def test_flat_structures_without_bonds_are_still_perceived():
    # Benzene at z = 0 whose file lists no bond: only its geometry tells.
    ring = [(1.39 * math.cos(k * math.pi / 3), 1.39 * math.sin(k * math.pi / 3)) for k in range(6)]
    text = "".join(f"HETATM{k + 1:5d}  C{k + 1}  BNZ A   1    {x:8.3f}{y:8.3f}{0:8.3f}  1.00  0.00           C\n"
                   for k, (x, y) in enumerate(ring)) + "END\n"
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, text, "pdb")
    assert mol.NumBonds() == 6 and kxio.mol_to_string(mol, "can") == "c1ccccc1\n"


def reordered(text):
    """A PDB text with its atom records in reverse order (and no CONECT)."""
    lines = text.splitlines()
    atoms = [line for line in lines if line.startswith(("ATOM  ", "HETATM"))]
    return "\n".join(atoms[::-1] + ["END"]) + "\n"


def shuffled(text, seed):
    """A PDB text with its atom records, its CONECT records and the partners
    within each in another order."""
    rng = random.Random(seed)
    lines = text.splitlines()
    atoms = [line for line in lines if line.startswith(("ATOM  ", "HETATM"))]
    conect = []
    for line in lines:
        if line.startswith("CONECT"):
            partners = [line[k:k + 5] for k in range(11, len(line.rstrip()), 5)]
            rng.shuffle(partners)
            conect.append(line[:11] + "".join(partners))
    rng.shuffle(atoms)
    rng.shuffle(conect)
    return "\n".join(atoms + conect + ["END"]) + "\n"


@pytest.mark.parametrize("name", ["structure_faults/gemmi_3w2c_N15.pdb", "structure_faults/histidine_176.pdb",
                                  "structure_faults/rdkit_4tna_yg.pdb", "bond_orders/4uzh_JVE.pdb"])
def test_ring_hydrogens_do_not_follow_the_atom_order(name):
    # The indazole of N15 read as [nH]n from gemmi's file and as n[nH] from
    # ours (which lists CONECT records and another atom order); histidines
    # moved their hydrogen alike; the fused rings of wybutosine (YG) took a
    # charge and a ring hydrogen on atoms the order chose, and JVE's
    # pyrazole its hydrogen.
    path = data_path(name)
    text = open(path).read()
    mol = next(iter(kxio.open_reader(path)))
    smiles = kxio.mol_to_string(mol, "can")
    variants = [kxio.mol_to_string(mol, "pdb"), reordered(text)] + [shuffled(text, seed) for seed in range(8)]
    for k, variant in enumerate(variants):
        back = kxchem.KxMolBase()
        assert kxio.mol_from_string(back, variant, "pdb")
        assert kxio.mol_to_string(back, "can") == smiles, f"variant {k}"


def stated_orders(text):
    """The CONECT partners a PDB text names more than once, as (origin,
    partner, times) by atom and residue name."""
    name = {line[6:11]: line[12:16] + line[17:20] for line in text.splitlines() if line.startswith(("ATOM  ", "HETATM"))}
    out = []
    for line in text.splitlines():
        if line.startswith("CONECT"):
            partners = [line[k:k + 5] for k in range(11, len(line.rstrip()), 5)]
            out += [(name[line[6:11]], name[p], partners.count(p)) for p in sorted(set(partners)) if partners.count(p) > 1]
    return sorted(out)


def test_orders_that_perception_would_move_are_stated():
    # RDKit's rewrite of an archive file states every order: these four
    # residues hold the double bond of their carboxylate, guanidinium or
    # ring where perception from 3D puts it on the other atom. Written
    # without CONECT records for standard residues, the charge and the ring
    # hydrogen moved.
    mol = next(iter(kxio.open_reader(os.path.join(FAULTS, "rdkit_5dpv_orders.pdb"))))
    pairs = [(" CD GLU", " OE1GLU"), (" ND1HIS", " CE1HIS"), (" CZ ARG", " NH2ARG"), (" CG ASP", " OD1ASP")]
    assert stated_orders(kxio.mol_to_string(mol, "pdb")) == sorted(
        [(a, b, 2) for a, b in pairs] + [(b, a, 2) for a, b in pairs])
    # A protein whose orders perception finds again writes no CONECT record.
    mol = next(iter(kxio.open_reader(data_path("pdb", "obabel_1ubq.pdb.gz"))))
    assert "CONECT" not in kxio.mol_to_string(mol, "pdb")


REVIEW = os.path.join(DATA, "..", "..", "..", "shared", "review-inputs", "w8-writers")
# The read of a program that perceives no orders (RDKit's): bonds by
# distance, orders as the CONECT records repeat them, charges from columns
# 79-80.
PDB_AS_STATED = (PDB_READ & ~0x400) | PDB_CHARGES


@pytest.mark.parametrize("name", ["nitro_rcsb_54.sdf", "4UX4_E9L.sdf"])
def test_charged_compounds_state_the_orders_beside_their_charges(name):
    # A nitro group stated with single CONECT entries read as
    # [N+](=O)=[O-] in Open Babel, and as N(O)O in RDKit; the naphthyridinium
    # of 4UX4's E9L, whose N+ holds a hydrogen that no order implies, needs
    # its charge column and every order. Our read with the charge columns
    # gets the molecule either way.
    path = os.path.join(REVIEW, name)
    if not os.path.exists(path):
        pytest.skip("no review inputs beside the repository")
    mol = next(iter(kxio.open_reader(path)))
    text = kxio.mol_to_string(mol, "pdb")
    for flavor in (PDB_AS_STATED, PDB_READ | PDB_CHARGES):
        back = kxchem.KxMolBase()
        assert kxio.mol_from_string(back, text, "pdb", flavor)
        assert kxio.mol_to_string(back, "can") == kxio.mol_to_string(mol, "can"), hex(flavor)


if __name__ == "__main__":
    import tempfile
    here = os.path.dirname(os.path.abspath(__file__))
    folders = sys.argv[1:] or [os.path.join(here, "..", "..", "..", "shared", "testdata", d) for d in ("pdb", "mmcif")]
    failed = 0
    # Structures through our PDB, and drawings (SD files among the files
    # and folders given) through our PDB and mmCIF.
    for paths, check, what in ((structure_files(folders), check_file, "molecules"),
                               (drawing_files(folders), check_drawings, "drawings")):
        for path in paths:
            with tempfile.TemporaryDirectory() as tmp:
                try:
                    n = check(path, tmp)
                    print(f"same       {os.path.relpath(path)} ({n} {what})")
                except AssertionError as e:
                    failed += 1
                    import traceback
                    print(f"different  {os.path.relpath(path)}: line {traceback.extract_tb(e.__traceback__)[-1].lineno}: {str(e)[:300]}")
    sys.exit(1 if failed else 0)


# Atoms that hold some of their hydrogens as atoms and the others as a
# count (an explicit [H], a CH2D): PDB and mmCIF state hydrogens as atoms
# or not at all, and a reader gives an atom that holds hydrogen atoms no
# more. Once read back as radicals and ions ([CH]C(=O)O, C[CH-]C); the
# default PDB read then charges acids and amines as it does every file.
@pytest.mark.parametrize("smiles, pdb", [
    ("CC([H])C", "CCC"),
    ("C([H])C(=O)O", "CC(=O)[O-]"),
    ("c1ccccc1C([H])N", "c1ccc(cc1)C[NH3+]"),
    ("[2H]C([H])C(=O)O", "CC(=O)[O-]"),
])
def test_atoms_showing_some_hydrogens_keep_them_all(smiles, pdb, tmp_path):
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, smiles, "smi")
    stated = kxio.mol_to_string(mol, "can").split()[0]
    for ending, expected in (("pdb", pdb), ("mmcif", "")):
        out = str(tmp_path / ("mixed." + ending))
        with kxio.open_writer(out) as w:
            w.append(mol)
        back = list(kxio.open_reader(out))
        assert kxio.mol_to_string(back[0], "can").split()[0] == (expected or stated.replace("[2H]", "")), ending
