"""What the molecule and grid classes refuse, and what becomes of views whose
atoms went away: raised errors, never a crash or a molecule that no writer
can write back."""
import math
import os
import subprocess
import sys
import tracemalloc

import pytest

from conftest import data_path, without_write_time
from quorvel import kxchem, kxgrid, kxio

DETACHED = "the view has been detached"


# ---- views of a molecule cleared or filled anew

VIEW_CASE = """
from quorvel import kxio, kxchem
m = kxchem.KxMolBase()
kxio.mol_from_string(m, %(first)r, "smi")
views = %(take)s
%(action)s
for v in views:
    try:
        v.%(call)s()
        print("answered")
    except ValueError as e:
        print(e)
"""


@pytest.mark.parametrize("take, action", [
    # the two reported crashes: an atom kept across Clear, a bond across a refill
    ("m.GetAtoms()", "m.Clear()"),
    ("m.GetBonds()[:1]", 'kxio.mol_from_string(m, "C", "smi")'),
    # a refill of the same shape reuses the same storage: still detached
    ("m.GetAtoms() + m.GetBonds()", 'kxio.mol_from_string(m, "CCO", "smi")'),
    ("m.GetAtoms()", 'kxio.mol_from_bytes(m, kxio.mol_to_bytes(m, "kxb"), "kxb")'),
    ("m.GetBonds()", "kxio.open_reader(%r).read(m)" % data_path("python", "zinc_300.sdf.gz")),
    ("[m.NewAtom(6)]", "m.Clear(); [m.NewAtom(8) for _ in range(40)]"),
])
def test_views_detach_when_their_atoms_go(fresh_python, take, action):
    code = VIEW_CASE % dict(first="CCO", take=take, action=action, call="GetIdx")
    rc, out, err = fresh_python(code)
    assert rc == 0, err
    assert out.strip() and set(out.strip().split("\n")) == {DETACHED}, out


def test_views_outlive_writes_and_growth():
    m = kxchem.KxMolBase()
    kxio.mol_from_string(m, "c1ccccc1O phenol", "smi")
    atoms, bonds = m.GetAtoms(), m.GetBonds()
    kxio.mol_to_string(m, "sdf")
    kxio.mol_to_bytes(m, "kxb")
    for _ in range(100):  # new atom blocks; the old atoms stay where they are
        m.NewAtom(6)
    m.NewBond(atoms[6], 7, 1)
    assert [a.GetAtomicNum() for a in atoms] == [6] * 6 + [8]
    assert [b.GetOrder() for b in bonds if not b.IsAromatic()] == [1]
    # New views of a refilled molecule work; the old ones are detached.
    kxio.mol_from_string(m, "N", "smi")
    assert [a.GetAtomicNum() for a in m.GetAtoms()] == [7]
    with pytest.raises(ValueError, match=DETACHED):
        atoms[0].GetIdx()
    with pytest.raises(ValueError, match=DETACHED):
        m.NewBond(atoms[0], 0, 1)


# ---- the builders

def two_carbons(mol=None):
    m = mol or kxchem.KxMolBase()
    for _ in range(2):
        m.NewAtom(6).SetImplicitHCount(3)
    return m


@pytest.mark.parametrize("bonds, message", [
    ([(0, 0, 1)], "two different atoms"),
    ([(0, 1, 1), (0, 1, 2)], "bonded already"),
    ([(0, 1, 1), (1, 0, 1)], "bonded already"),
    ([(0, 1, 0)], "order"),
    ([(0, 1, 5)], "order"),
    ([(0, 1, 256)], "order"),
    ([(0, 1, -1)], "order"),
    ([(0, 1, 2 ** 64)], "order"),
])
def test_new_bond_refusals(bonds, message):
    m = two_carbons()
    *good, (b, e, o) = bonds
    for args in good:
        m.NewBond(*args)
    with pytest.raises(ValueError, match=message):
        m.NewBond(b, e, o)
    assert m.NumBonds() == len(good)


def test_what_the_builders_take_is_written_back():
    for z in (0, 1, 118):
        m = kxchem.KxMolBase()
        m.NewAtom(z)
        back = kxchem.KxMolBase()
        assert kxio.mol_from_string(back, kxio.mol_to_string(m, "sdf"), "sdf")
        assert [a.GetAtomicNum() for a in back.GetAtoms()] == [z]
    for order in (1, 2, 3):
        m = two_carbons()
        m.NewBond(0, 1, order)
        for fmt in ("sdf", "smi"):
            back = kxchem.KxMolBase()
            assert kxio.mol_from_string(back, kxio.mol_to_string(m, fmt), fmt)
            assert [b.GetOrder() for b in back.GetBonds()] == [order]


@pytest.mark.parametrize("call, error", [
    (lambda m: m.NewAtom(999), ValueError),
    (lambda m: m.NewAtom(119), ValueError),
    (lambda m: m.NewAtom(-1), ValueError),
    (lambda m: m.NewAtom(6.0), TypeError),
    (lambda m: m.GetAtoms()[0].SetFormalCharge(40000), ValueError),
    (lambda m: m.GetAtoms()[0].SetImplicitHCount(256), ValueError),
    (lambda m: m.GetAtoms()[0].SetImplicitHCount(-1), ValueError),
    (lambda m: m.SetData("n", 2 ** 31), OverflowError),
    (lambda m: m.SetTitle("x" * 4092), ValueError),
    (lambda m: m.SetTitle("two\nlines"), ValueError),
])
def test_setters_refuse_what_the_molecule_cannot_keep(call, error):
    m = two_carbons()
    before = without_write_time(kxio.mol_to_string(m, "sdf"))
    with pytest.raises(error):
        call(m)
    assert without_write_time(kxio.mol_to_string(m, "sdf")) == before


@pytest.mark.parametrize("coords", [
    [0.0] * 5, [0.0] * 7, [0.0] * 5 + [math.nan], [math.inf] + [0.0] * 5, [],
])
def test_new_conf_needs_three_finite_numbers_per_atom(coords):
    m = two_carbons(kxchem.KxMCMol())
    with pytest.raises(ValueError):
        m.NewConf(coords)
    assert m.NumConfs() == 1


def test_new_conf_follows_atom_order():
    m = two_carbons(kxchem.KxMCMol(2))
    m.NewBond(0, 1, 1)
    assert m.NewConf([0.0, 0.0, 0.0, 1.5, 0.25, -2.0])
    text = kxio.mol_to_string(m, "xyz")
    assert "1.5" in text and "-2" in text and "0.25" in text


def test_mc_coordinate_types(capfd):
    for t in (1, 2, 3, 4, 5):
        assert kxchem.KxMCMol(t).NumConfs() == 1
    for t in (0, 6, 2 ** 31):
        with pytest.raises(ValueError, match="coordinate type"):
            kxchem.KxMCMol(t)
    assert "nonexistent" not in capfd.readouterr().err


# ---- grids

def grid4():
    return kxgrid.KxScalarGrid(4, 3, 2, 0.0, 0.0, 0.0, 1.0, values=[float(i) for i in range(24)])


def test_grid_value_is_one_lookup():
    g = kxgrid.KxScalarGrid(100, 100, 100, 0.0, 0.0, 0.0, 0.5, values=[1.0] * 10 ** 6)
    tracemalloc.start()
    try:
        g.GetValue(99, 99, 99)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert peak < 10000  # a copy of the grid would take megabytes
    g = grid4()
    assert [g.GetValue(x, y, z) for z in range(2) for y in range(3) for x in range(4)] == g.GetValues()


@pytest.mark.parametrize("xyz, error", [
    ((4, 0, 0), IndexError), ((0, 3, 0), IndexError), ((0, 0, 2), IndexError),
    ((-1, 0, 0), IndexError), ((0, 0, -1), IndexError), ((2 ** 64, 0, 0), IndexError),
    ((0.0, 0, 0), TypeError), ((0, None, 0), TypeError), (("0", 0, 0), TypeError),
])
def test_grid_value_outside(xyz, error):
    with pytest.raises(error):
        grid4().GetValue(*xyz)


@pytest.mark.parametrize("mid, spacing", [
    (0.0, -1.0), (0.0, 0.0), (0.0, math.nan), (0.0, math.inf), (0.0, 1e-50), (0.0, 1e39),
    (math.nan, 1.0), (-math.inf, 1.0),
])
def test_grid_constructor_refuses_bad_geometry(mid, spacing, capfd):
    with pytest.raises(ValueError):
        kxgrid.KxScalarGrid(2, 2, 2, mid, 0.0, 0.0, spacing)
    assert capfd.readouterr().err == ""


# ---- "-" is standard input and output

STDIO = """
from quorvel import kxio
with kxio.open_reader("-") as r:
    mols = list(r)
print("read", [(m.NumAtoms(), m.GetTitle()) for m in mols], flush=True)
with kxio.open_writer("-") as w:
    for m in mols:
        w.append(m)
"""


def test_dash_is_standard_input_and_output_as_smiles():
    proc = subprocess.run([sys.executable, "-c", STDIO], input="CCO ethanol\nc1ccccc1 benzene\n",
                          capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    lines = proc.stdout.splitlines()
    assert lines[0] == "read [(3, 'ethanol'), (6, 'benzene')]"
    assert lines[1:] == ["CCO ethanol", "c1ccccc1 benzene"]


# ---- proxies whose "this" was given another object's wrapper

SWAPPED = r"""
import sys
from quorvel import _kxio, _kxreader, kxchem, kxgrid, kxio
SDF, CUBE, OUT = sys.argv[1:4]


def others():
    mol = kxchem.KxMolBase()
    mol.NewAtom(6)
    reader = kxio.open_reader(SDF)
    return [("StringVector", kxio.StringVector(["a"])), ("FormatInfo", kxio.FormatInfo()),
            ("ReaderConfig", kxio.ReaderConfig()), ("iterator", kxio.StringVector(["a"]).iterator()),
            ("grid", kxgrid.KxScalarGrid()), ("atom", mol.GetAtoms()[0]), ("reader handle", reader._handle),
            ("registry", kxio.FormatRegistry.instance())]


def molecule_holding(other):
    m = kxchem.KxMolBase()
    m.this = other.this
    return m


def grid_holding(other):
    g = kxgrid.KxScalarGrid()
    g.this = other.this
    return g


def handle_holding(other):
    r = kxio.open_reader(SDF)
    r._handle.this = other.this
    return r


%(body)s
for name, other in others():
    try:
        call(other)
        print(name, "accepted")
    except (TypeError, RuntimeError) as e:
        print(name, type(e).__name__, e)
"""


@pytest.mark.parametrize("body, refusal", [
    # the reported ones: a molecule that is not one
    ("def call(o): kxio.mol_to_string(molecule_holding(o), 'smi')", "Expected KxMolBase-derived object."),
    ("def call(o): kxio.mol_from_string(molecule_holding(o), 'CCO', 'smi')", "Expected KxMolBase-derived object."),
    ("def call(o): kxio.mol_to_bytes(molecule_holding(o), 'kxb')", "Expected KxMolBase-derived object."),
    ("def call(o): kxio.mol_from_bytes(molecule_holding(o), b'CCO', 'smi')", "Expected KxMolBase-derived object."),
    ("def call(o): kxio.open_writer(OUT + '.sdf').append(molecule_holding(o))", "Expected KxMolBase-derived object."),
    ("def call(o): kxio.open_reader(SDF).read(molecule_holding(o))", "Expected KxMolBase-derived object."),
    ("def call(o): kxio.open_reader(CUBE).read_with_grids(molecule_holding(o))",
     "Expected KxMolBase-derived object."),
    ("def call(o): kxio.open_reader(SDF).generic_data_pairs(molecule_holding(o))",
     "Expected KxMolBase-derived object."),
    ("def call(o): _kxio._ReaderHandle_next_grids(kxio.open_reader(SDF)._handle, molecule_holding(o), [])",
     "Expected KxMolBase-derived object."),
    ("def call(o): kxio.open_writer(OUT + '.cube').append(molecule_holding(o), kxgrid.KxScalarGrid())",
     "Expected KxMolBase-derived object."),
    # a grid that is not one
    ("def call(o): kxio.open_writer(OUT + '.cube').append(kxchem.KxMolBase(), grid_holding(o))",
     "Expected KxScalarGrid in sequence."),
    ("def call(o): _kxio._ReaderHandle_next_grids(kxio.open_reader(CUBE)._handle, kxchem.KxMolBase(), "
     "[grid_holding(o)])", "Expected KxScalarGrid in sequence."),
    # a reader handle that is not one, through the reader class's own module
    ("def call(o): next(handle_holding(o))", "in method '_ReaderHandle_next', argument 1 of type"),
    ("def call(o): _kxreader.read(handle_holding(o)._handle)", "in method '_ReaderHandle_next', argument 1 of type"),
])
def test_a_proxy_holding_another_objects_wrapper_is_refused(tmp_path, body, refusal):
    code = SWAPPED % dict(body=body)
    proc = subprocess.run([sys.executable, "-c", code, data_path("python", "zinc_300.sdf.gz"),
                           data_path("cube", "iodata_cubegen_h2o_5points.cube"), str(tmp_path / "out")],
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stdout + proc.stderr[-2000:]
    lines = proc.stdout.splitlines()
    assert len(lines) == 8, proc.stdout
    for line in lines:
        # a grid holding another grid's wrapper (a handle another handle's)
        # is what it claims to be
        if line.startswith("grid") and "Grid" in refusal or line.startswith("reader handle") and "Handle" in refusal:
            assert line.endswith("accepted"), line
        else:
            assert "TypeError " + refusal in line, line


GRID_OBJECT = r"""
import sys
from quorvel import kxgrid, kxio
made = kxgrid.KxScalarGrid.__init__
def init(self, *args, **kwargs):
    made(self, *args, **kwargs)
    if not args:  # the grids of a record are made without arguments
        self.this = kxio.StringVector(["a"]).this
kxgrid.KxScalarGrid.__init__ = init
try:
    print(kxio.open_reader(sys.argv[1]).read_with_grids())
except RuntimeError as e:
    print("RuntimeError", e)
"""


def test_the_grids_of_a_record_go_only_into_grid_wrappers():
    # Each grid read is handed to a new KxScalarGrid() in place of what its
    # wrapper holds, which is deleted as a grid: a wrapper of anything else
    # is refused rather than deleted as one.
    proc = subprocess.run([sys.executable, "-c", GRID_OBJECT, data_path("cube", "iodata_cubegen_h2o_5points.cube")],
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert proc.stdout == "RuntimeError failed to extract grid pointer\n"


# ---- allocations that fail

OUT_OF_MEMORY = r"""
import resource
from quorvel import _kxio, kxchem, kxgrid, kxio
big = "C" * (256 << 20)
m = kxchem.KxMolBase()
calls = [
    ("grid", lambda: kxgrid.KxScalarGrid(1, 2 ** 31, 1, 0.0, 0.0, 0.0, 1.0)),
    ("path", lambda: _kxio._open_reader(big)),
    ("text", lambda: kxio.mol_from_string(m, big, "smi")),
    ("title", lambda: m.SetTitle(big)),
    ("vector", lambda: kxio.StringVector([big])),
]
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (size + (64 << 20), resource.RLIM_INFINITY))
for label, call in calls:
    try:
        call()
        print(label, "returned")
    except MemoryError:
        print(label, "MemoryError")
after = kxchem.KxMolBase()
kxio.mol_from_string(after, "CCO", "smi")
print("after", after.NumAtoms())
"""


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the address sanitizer's allocator ends the process on a failed allocation")
def test_a_failed_allocation_raises_memory_error(fresh_python):
    rc, out, err = fresh_python(OUT_OF_MEMORY)
    assert rc == 0, err[-2000:]
    assert out.splitlines() == ["grid MemoryError", "path MemoryError", "text MemoryError", "title MemoryError",
                                "vector MemoryError", "after 3"]
