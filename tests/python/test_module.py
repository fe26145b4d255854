"""Module initialisation, argument conventions, exception classes, the shared
type table and object lifetimes."""
import gc
import sys

import pytest

from quorvel import _kxio, _kxreader, kxchem, kxgrid, kxio


def test_version_and_namespace():
    assert (_kxio.KXIO_VERSION_MAJOR, _kxio.KXIO_VERSION_MINOR, _kxio.KXIO_VERSION_PATCH) == (0, 6, 0)
    assert kxio.__version__ == "0.6.0"
    assert _kxio.__doc__ is None
    assert _kxio._open_reader.__doc__ is None


def test_argument_counts():
    for args, got in (((1, 2), 2), ((1, 2, 3, 4), 4)):
        with pytest.raises(TypeError) as e:
            _kxio._install_exception_types(*args)
        assert str(e.value) == "_install_exception_types expected 3 arguments, got %d" % got
    # The earlier classes stay installed.
    with pytest.raises(kxio.KxioFormatError):
        _kxio._open_reader("x.unknownext")
    with pytest.raises(TypeError) as e:
        _kxio._ReaderHandle_next(None)
    assert str(e.value) == "_ReaderHandle_next expected 2 arguments, got 1"


def test_string_argument_conversions():
    cases = [
        (None, "invalid null reference in method '_open_reader', argument 1 of type 'std::string const &'"),
        (5, "in method '_open_reader', argument 1 of type 'std::string const &'"),
        (b"x.sdf", "in method '_open_reader', argument 1 of type 'std::string const &'"),
        ("x\udcff.sdf", "in method '_open_reader', argument 1 of type 'std::string const &'"),
    ]
    for value, message in cases:
        with pytest.raises(TypeError) as e:
            _kxio._open_reader(value)
        assert str(e.value) == message


@pytest.mark.parametrize("path", ["DATA.SDF", "data.can.gz", "old.d/readme", "readme", ""])
def test_unrecognized_extension(path):
    for opener in (_kxio._open_reader, _kxio._open_writer):
        with pytest.raises(kxio.KxioFormatError) as e:
            opener(path)
        assert str(e.value) == "kxio: unrecognized file extension for '%s'" % path
        assert isinstance(e.value, kxio.KxioError)


def test_handle_arguments():
    with pytest.raises(TypeError) as e:
        _kxio._ReaderHandle_next("handle", kxchem.KxMolBase())
    assert str(e.value) == "in method '_ReaderHandle_next', argument 1 of type 'kxio::_ReaderHandle *'"
    # The reader class's read into a new molecule checks its handle as
    # `_ReaderHandle_next` does.
    for bad in ("handle", kxchem.KxMolBase(), None):
        with pytest.raises(TypeError) as e:
            _kxreader.read(bad)
        assert "in method '_ReaderHandle_next', argument 1 of type 'kxio::_ReaderHandle *'" in str(e.value)
    with pytest.raises(TypeError) as e:
        _kxio._WriterHandle_close(None)
    assert "argument 1 of type 'kxio::_WriterHandle *'" in str(e.value)
    # A molecule is not a handle, even though both are wrapped pointers.
    with pytest.raises(TypeError):
        _kxio._WriterHandle_append_mol(kxchem.KxMolBase(), kxchem.KxMolBase())


def test_molecule_arguments():
    pairs = _kxio._ReaderHandle_generic_data_pairs  # accepts None as its handle
    with pytest.raises(TypeError) as e:
        pairs(None, None)
    assert str(e.value) == "Null reference."
    for bad in ("mol", 3, kxgrid.KxScalarGrid(), object()):
        with pytest.raises(TypeError) as e:
            pairs(None, bad)
        assert str(e.value) == "Expected KxMolBase-derived object."
    for mol in (kxchem.KxMolBase(), kxchem.KxGraphMol(), kxchem.KxMCMol(), kxchem.KxQMol()):
        assert pairs(None, mol) == []
        assert pairs(None, mol.this) == []  # through the shared type table alone
    deleted = kxchem.KxMolBase()
    kxchem._kxchem.delete_KxMolBase(deleted)
    for obj in (deleted.this, deleted):
        with pytest.raises(TypeError) as e:
            pairs(None, obj)
        assert str(e.value) == "Null reference."


def test_generic_data_pairs_each_item_its_own_value():
    pairs = _kxio._ReaderHandle_generic_data_pairs
    mol = kxchem.KxMolBase()
    mol.SetData("a", "x")
    mol.SetData("b", 3)
    assert pairs(None, mol) == [("a", "x"), ("b", 3)]
    assert [type(v) for _, v in pairs(None, mol)] == [str, int]
    mol.AddData("a", "second")      # a repeated tag keeps its own value
    mol.AddData("", 7)              # the empty tag name is left out
    mol.SetData("d", 2.5)
    mol.SetFloatData("f", 0.5)
    mol.SetData("t", True)
    mol.SetData("u", b"caf\xe9")    # not UTF-8: surrogate escapes, not an error
    mol.SetData("n", -2 ** 31)
    assert pairs(None, mol) == [("a", "x"), ("b", 3), ("a", "second"), ("d", 2.5), ("f", 0.5), ("t", True),
                                ("u", "caf\udce9"), ("n", -2 ** 31)]
    assert type(pairs(None, mol)[5][1]) is bool


def test_exception_classes():
    saved = (kxio.KxioError, kxio.KxioFormatError, kxio.KxioFileError)
    for bad in ((1, 2, 3), (ValueError, "x", KeyError), (int, ValueError, KeyError)):
        with pytest.raises(TypeError):
            _kxio._install_exception_types(*bad)
    with pytest.raises(kxio.KxioFormatError):
        _kxio._open_reader("x.unknownext")

    class A(Exception):
        pass

    class B(A):
        pass

    class C(A):
        pass

    refs = sys.getrefcount(B)
    _kxio._install_exception_types(A, B, C)
    assert sys.getrefcount(B) == refs + 1
    try:
        with pytest.raises(B):
            _kxio._open_reader("x.unknownext")
    finally:
        _kxio._install_exception_types(*saved)
    assert sys.getrefcount(B) == refs  # the earlier classes are released


def test_exceptions_before_installation(fresh_python):
    rc, out, err = fresh_python(
        "from quorvel import _kxio\n"
        "try:\n"
        "    _kxio._open_reader('DATA.SDF')\n"
        "except RuntimeError as e:\n"
        "    print(type(e).__name__, e)\n")
    assert rc == 0, err
    assert out == "RuntimeError kxio: unrecognized file extension for 'DATA.SDF'\n"


SHARING_CHECK = """
import sys
from quorvel import _kxio, kxchem, kxgrid
rt = sys.modules["swig_runtime_data5"]
assert rt.type_pointer_capsule is not None
mols = [kxchem.KxMolBase(), kxchem.KxMCMol(), kxchem.KxQMol()]
grid = kxgrid.KxScalarGrid()
assert type(mols[0].this) is type(grid.this) is rt.SwigPyObject
for m in mols:
    # the bare wrapper is recognised only through the shared type table
    assert _kxio._ReaderHandle_generic_data_pairs(None, m.this) == []
print("shared")
"""


@pytest.mark.parametrize("order", [
    ("quorvel._kxio", "quorvel.kxchem", "quorvel.kxgrid"),
    ("quorvel.kxchem", "quorvel._kxio", "quorvel.kxgrid"),
    ("quorvel.kxgrid", "quorvel.kxchem", "quorvel._kxio"),
    ("quorvel.kxgrid", "quorvel._kxio", "quorvel.kxchem"),
])
def test_type_table_shared_in_any_import_order(fresh_python, order):
    code = "".join("import %s\n" % m for m in order) + SHARING_CHECK
    rc, out, err = fresh_python(code)
    assert rc == 0, err
    assert out == "shared\n"


def test_views_keep_their_molecule_alive():
    mol = kxchem.KxMolBase()
    mol.NewAtom(6)
    atom = mol.NewAtom(8)
    bond = mol.NewBond(0, 1, 2)
    del mol
    gc.collect()
    assert atom.GetAtomicNum() == 8
    assert (bond.GetBgnIdx(), bond.GetEndIdx(), bond.GetOrder()) == (0, 1, 2)


def test_delete_on_a_non_owner_only_detaches():
    mol = kxchem.KxMolBase()
    atom = mol.NewAtom(7)
    kxchem._kxchem.delete_KxAtomBase(atom)
    assert mol.NumAtoms() == 1
    with pytest.raises(ValueError):
        atom.GetAtomicNum()
    registry = kxio.FormatRegistry.instance()
    _kxio.delete_FormatRegistry(registry)
    _kxio.delete_FormatRegistry(None)
    assert _kxio.FormatRegistry_instance() is not None
    with pytest.raises(kxio.KxioFormatError):
        _kxio._open_reader("still.works.unknownext")
    # Deleting an owner twice frees once.
    other = kxchem.KxMolBase()
    kxchem._kxchem.delete_KxMolBase(other)
    kxchem._kxchem.delete_KxMolBase(other)
    with pytest.raises(ValueError):
        other.NumAtoms()


def test_swig_object_protocol():
    mol = kxchem.KxMolBase()
    w = mol.this
    assert w.own() is True
    assert mol.thisown is True
    w.disown()
    assert w.own() is False
    w.acquire()
    with pytest.raises(TypeError) as e:
        w.append("not a wrapper")
    assert str(e.value) == "Attempt to append a non SwigPyObject"
    assert "KxChem::KxMolBase *" in repr(w)
    with pytest.raises(TypeError):
        type(w)()
