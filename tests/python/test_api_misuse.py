"""Every public function and method of quorvel.kxio, kxchem and kxgrid,
found by introspection (and the functions of the extension modules beneath
them), called with wrong types, None, numbers out of range
and objects that are gone (a deleted molecule or grid, views of a cleared
molecule), in a child process: no call may crash it, and no call may report
success where it must not (on an object that is gone, or breaking a rule of
the builders)."""
import os
import subprocess
import sys

import quorvel
from conftest import data_path

CHILD = r'''
import faulthandler, inspect, itertools, math, os, sys
faulthandler.enable()
from quorvel import kxchem, kxgrid, kxio

SDF = sys.argv[1]
MODULES = (kxio, kxchem, kxgrid)
PUBLIC_MODULES = {m.__name__ for m in MODULES}
DUNDERS = {"__getitem__", "__setitem__", "__delitem__", "__len__", "__bool__", "__iter__", "__next__",
           "__eq__", "__ne__", "__iadd__", "__isub__", "__add__", "__sub__", "__enter__", "__exit__"}
# Calls that rightly answer whatever they are given: identity and
# comparison, and the closing of things already closed.
ANY_ARGS = {"__eq__", "__ne__", "__exit__", "close", "__enter__", "thisown", "__repr__"}


class Gone:
    """An object whose C++ side is gone; `what` says how."""
    def __init__(self, obj, what):
        self.obj, self.what = obj, what


def molecule(cls=kxchem.KxMolBase):
    m = cls()
    for z in (6, 6, 8):
        m.NewAtom(z)
    m.NewBond(0, 1, 1)
    m.NewBond(1, 2, 2)
    return m


def cleared_views():
    m = molecule()
    atom, bond = m.GetAtoms()[0], m.GetBonds()[0]
    m.Clear()
    return atom, bond


def refilled_views():
    m = molecule()
    atom, bond = m.GetAtoms()[1], m.GetBonds()[1]
    kxio.mol_from_string(m, "CCO", "smi")
    return atom, bond


def deleted(obj):
    obj.__swig_destroy__(obj)
    return obj


def gone_objects():
    a1, b1 = cleared_views()
    a2, b2 = refilled_views()
    return [Gone(a1, "atom of a cleared molecule"), Gone(b1, "bond of a cleared molecule"),
            Gone(a2, "atom of a refilled molecule"), Gone(b2, "bond of a refilled molecule"),
            Gone(deleted(molecule()), "deleted molecule"), Gone(deleted(molecule(kxchem.KxMCMol)), "deleted mc"),
            Gone(deleted(kxgrid.KxScalarGrid()), "deleted grid")]


GONE = gone_objects()
STRANGER = object()  # no call but a comparison takes it
# Numbers beyond every range (a count of 2 ** 32 would be taken and fail as
# MemoryError, but the sanitizers' allocator ends the process instead).
POOL = [None, 0, 1, 2, 3, -1, 119, 2 ** 63, 2 ** 64, -2 ** 63, 0.5, math.nan, math.inf, True, "", "x", "sdf",
        "t.sdf", "-", b"x", [], [0.5] * 9, [None], STRANGER, molecule(), molecule().GetAtoms()[0],
        kxgrid.KxScalarGrid(), kxio.FormatInfo(), kxio.StringVector(["s"])] + GONE
KXB = kxio.mol_to_bytes(molecule(), "kxb")
SDF_GZ = kxio.mol_to_bytes(molecule(), "sdf", 0, True)
# Arguments that work, as the starting points that one bad argument at a
# time is put into (the first argument of a method is its object).
EXAMPLES = {
    "quorvel.kxio.mol_from_string": [[molecule(), "CCO", "smi", 0]],
    "quorvel.kxio.mol_to_string": [[molecule(), "sdf", 0]],
    "quorvel.kxio.mol_to_bytes": [[molecule(), "sdf", 0, True]],
    "quorvel.kxio.mol_from_bytes": [[molecule(), KXB, "kxb", 0, False], [molecule(), SDF_GZ, "sdf", 0, True]],
    "quorvel.kxgrid.KxScalarGrid": [[2, 2, 2, 0.0, 0.0, 0.0, 1.0]],
    "KxMolBase.NewBond": [[0, 2, 1]],
    "KxScalarGrid.GetValue": [[1, 1, 1]],
}


def bases(label, n):
    yield from ([b] * n for b in (0, 1, "x", 0.5))
    yield list(range(n))
    for example in EXAMPLES.get(label.replace("KxGraphMol.", "KxMolBase.").replace("KxMCMol.", "KxMolBase.")
                                .replace("KxQMol.", "KxMolBase."), []):
        if len(example) == n:
            yield example


def instance(cls):
    """A live object of `cls`, or None for a class made only by others."""
    name = cls.__name__
    if name == "KxAtomBase":
        return molecule().GetAtoms()[1]
    if name == "KxBondBase":
        return molecule().GetBonds()[1]
    if name == "KxMCMol":
        m = molecule(kxchem.KxMCMol)
        m.NewConf([0.0] * 9)
        return m
    if issubclass(cls, kxchem.KxMolBase):
        return molecule(cls)
    if name == "KxScalarGrid":
        return kxgrid.KxScalarGrid(2, 2, 2, 0.0, 0.0, 0.0, 1.0, values=[float(i) for i in range(8)])
    if name == "Reader":
        return kxio.open_reader(SDF)
    if name == "Writer":
        return kxio.open_writer("out.sdf")
    if name == "FormatRegistry":
        return kxio.FormatRegistry.instance()
    if name == "StringVector":
        return kxio.StringVector(["a", "b"])
    if name == "FormatInfoVector":
        return kxio.FormatInfoVector(list(kxio.formats()))
    if name == "SwigPyIterator":
        return iter(kxio.StringVector(["a", "b"]))
    if issubclass(cls, BaseException):
        return None
    try:
        return cls()
    except Exception:
        return None


def gone_instances(cls):
    return [g for g in GONE if isinstance(g.obj, cls)]


def callables():
    """(name, class or None, attribute name or None, function) of the API."""
    for mod in MODULES:
        for name, obj in sorted(vars(mod).items()):
            if name.startswith("_") or inspect.ismodule(obj) or \
                    (inspect.isclass(obj) and issubclass(obj, BaseException)):
                continue
            if inspect.isclass(obj) and obj.__module__ in PUBLIC_MODULES:
                yield "%s.%s" % (obj.__module__, name), None, None, obj
                seen = set()
                for klass in obj.__mro__[:-1]:
                    for attr, value in vars(klass).items():
                        if attr in seen or (attr.startswith("_") and attr not in DUNDERS):
                            continue
                        seen.add(attr)
                        if isinstance(value, (property, staticmethod)) or callable(value):
                            yield "%s.%s" % (name, attr), obj, attr, value
            elif callable(obj) and getattr(obj, "__module__", None) in PUBLIC_MODULES:
                yield "%s.%s" % (mod.__name__, name), None, None, obj


def arities(fn, bound):
    try:
        sig = inspect.signature(fn)
    except (TypeError, ValueError):
        return [0, 1, 2, 3]
    params = list(sig.parameters.values())
    if bound and params:
        params = params[1:]
    if any(p.kind == p.VAR_POSITIONAL for p in params):
        return [0, 1, 2, 3, 7, 9]
    positional = [p for p in params if p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)]
    required = sum(p.default is p.empty for p in positional)
    return sorted({max(required - 1, 0), required, len(positional), len(positional) + 1})


def argument_lists(label, n):
    if n <= 2:
        yield from itertools.product(POOL, repeat=n)
        return
    for base in bases(label, n):
        for i in range(n):
            for v in POOL:
                args = list(base)
                args[i] = v
                yield args


# ---- what a success must mean

def unwrap(v):
    return v.obj if isinstance(v, Gone) else v


def int_in(v, lo, hi):
    return isinstance(v, int) and lo <= v <= hi


def check_new_atom(recv, args, result):
    return int_in(args[0], 0, 118) and result.GetAtomicNum() == args[0]


def check_new_bond(recv, args, result):
    b, e, o = args
    b = b.GetIdx() if isinstance(b, kxchem.KxAtomBase) else b
    e = e.GetIdx() if isinstance(e, kxchem.KxAtomBase) else e
    return b != e and int_in(o, 1, 4) and result.GetOrder() == o and {result.GetBgnIdx(), result.GetEndIdx()} == {b, e}


def check_charge(recv, args, result):
    return recv.GetFormalCharge() == args[0]


def check_hcount(recv, args, result):
    return recv.GetImplicitHCount() == args[0]


def check_mc(recv, args, result):
    return not args or int_in(args[0], 1, 5)


def check_conf(recv, args, result):
    c = list(args[0])
    return len(c) == 3 * recv.NumAtoms() and all(math.isfinite(x) for x in c)


def check_grid(recv, args, result):
    if not args:
        return True
    g = result
    return (g.GetXDim(), g.GetYDim(), g.GetZDim()) == tuple(args[:3]) and math.isfinite(g.GetSpacing()) and \
        g.GetSpacing() > 0 and all(math.isfinite(v) for v in (g.GetXMid(), g.GetYMid(), g.GetZMid()))


def check_value(recv, args, result):
    dims = (recv.GetXDim(), recv.GetYDim(), recv.GetZDim())
    return all(int_in(i, 0, d - 1) for i, d in zip(args, dims))


def check_title(recv, args, result):
    return not isinstance(args[0], str) or recv.GetTitle() == args[0]


def check_int_data(recv, args, result):
    return not isinstance(args[1], int) or int_in(args[1], -2 ** 31, 2 ** 31 - 1)


CHECKS = {
    "KxMolBase.NewAtom": check_new_atom, "KxMolBase.NewBond": check_new_bond,
    "KxAtomBase.SetFormalCharge": check_charge, "KxAtomBase.SetImplicitHCount": check_hcount,
    "quorvel.kxchem.KxMCMol": check_mc, "KxMCMol.NewConf": check_conf,
    "quorvel.kxgrid.KxScalarGrid": check_grid, "KxScalarGrid.GetValue": check_value,
    "KxMolBase.SetTitle": check_title, "KxMolBase.SetData": check_int_data, "KxMolBase.AddData": check_int_data,
}

faults = []
calls = 0
successes = {}


def fault(text):
    if len(faults) < 50:
        faults.append(text)


def flag_positions(fn):
    """Places of the parameters that take any truth value (a bool default)."""
    try:
        params = list(inspect.signature(fn).parameters.values())
    except (TypeError, ValueError):
        return set()
    return {i for i, p in enumerate(params) if isinstance(p.default, bool)}


def attempt(label, fn, recv, args, attr):
    """Calls fn(*args) and judges a success."""
    global calls
    calls += 1
    plain = [unwrap(a) for a in args]
    try:
        result = fn(*plain)
    except Exception:
        return
    if result is NotImplemented:  # an operator declining its operand
        return
    successes[label] = successes.get(label, 0) + 1
    if attr in ANY_ARGS:
        return
    flags = flag_positions(fn)
    args = [a for i, a in enumerate(args) if i not in flags]
    gone = [a.what for a in args if isinstance(a, Gone)]
    if gone:
        fault("%s succeeded on a %s: %r" % (label, gone[0], plain))
        return
    if any(a is STRANGER for a in args):
        fault("%s took a plain object: %r" % (label, plain))
        return
    check = CHECKS.get(label)
    if check:
        try:
            ok = check(recv, plain[1:] if recv is not None else plain, result)
        except Exception as e:
            ok = "check raised %r" % e
        if ok is not True:
            fault("%s%r reported success wrongly (%s)" % (label, tuple(plain[1 if recv is not None else 0:]), ok))


def run(label, cls, attr, value):
    if cls is None:  # a module function or a class's constructor
        for n in arities(value, False):
            for args in argument_lists(label, n):
                attempt(label, value, None, args, attr)
        return
    if isinstance(value, property):
        receivers = [instance(cls)] + gone_instances(cls)
        for recv in receivers:
            if recv is None:
                continue
            attempt(label, value.fget, recv, [recv], attr)
            if value.fset:
                for v in POOL:
                    attempt(label, value.fset, recv, [recv, v], attr)
        return
    fn = value.__func__ if isinstance(value, staticmethod) else value
    bound = not isinstance(value, staticmethod)
    for n in arities(fn, bound):
        for args in argument_lists(label, n):
            if not bound:
                attempt(label, fn, None, args, attr)
                continue
            live = instance(cls)
            if live is not None:
                attempt(label, fn, live, [live] + list(args), attr)
        if bound:  # an object that is gone fails whatever it is given
            for recv in gone_instances(cls):
                for args in bases(label, n):
                    attempt(label, fn, unwrap(recv), [recv] + list(args), attr)


names = []
for label, cls, attr, value in callables():
    names.append(label)
    print(label, file=sys.stderr, flush=True)
    run(label, cls, attr, value)
# Then the extension modules' own functions, which Python can reach as
# well (last: their deleters take the pool's objects apart). Deleting what
# is gone already is a no-op by design; binding classes and exception
# types is set-up, not use.
from quorvel import _kxchem, _kxgrid, _kxio, _kxreader
ANY_ARGS.update(name for mod in (_kxchem, _kxgrid, _kxio) for name in vars(mod) if name.startswith("delete_"))
for mod in (_kxchem, _kxgrid, _kxio, _kxreader):
    for name, fn in sorted(vars(mod).items()):
        if callable(fn) and not name.startswith("__") and not name.endswith("swigregister") and \
                name != "_install_exception_types":
            label = "%s.%s" % (mod.__name__, name)
            names.append(label)
            print(label, file=sys.stderr, flush=True)
            for n in range(5):
                for args in argument_lists(label, n):
                    attempt(label, fn, None, args, name)
for f in faults:
    print("FAULT", f)
print("CALLS", calls, "CALLABLES", len(names))
if os.environ.get("KX_MISUSE_LIST"):
    for label in names:
        print("OK", successes.get(label, 0), label)
print("DONE")
'''


def test_public_api_survives_misuse(tmp_path):
    env = dict(os.environ)
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(quorvel.__file__)))
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [package_root, env.get("PYTHONPATH")]))
    proc = subprocess.run([sys.executable, "-c", CHILD, os.path.abspath(data_path("sdf", "rdkit_Issue381.sdf"))], cwd=tmp_path,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace", env=env,
                          timeout=600)
    trace = proc.stderr[-4000:]
    assert proc.returncode == 0, "the child ended with %d:\n%s" % (proc.returncode, trace)
    assert "DONE" in proc.stdout, trace
    assert "AddressSanitizer" not in proc.stderr and "runtime error:" not in proc.stderr, trace
    faults = [line for line in proc.stdout.splitlines() if line.startswith("FAULT")]
    assert faults == []
    counts = next(line for line in proc.stdout.splitlines() if line.startswith("CALLS")).split()
    assert int(counts[3]) > 80  # the introspection found the API
