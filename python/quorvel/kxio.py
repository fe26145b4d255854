"""Reading and writing molecules (and grids) in the toolkit's file formats.

    from quorvel import kxio
    with kxio.open_reader("in.sdf.gz") as reader, kxio.open_writer("out.smi") as writer:
        for mol in reader:
            writer.append(mol)

The format comes from the file name's ending, matched exactly (".sdf",
".sdf.gz", ".smi", ".cube", ...). "-" means standard input or output as
SMILES; a bare ending such as ".sdf" or ".sdf.gz" means standard input or
output in that format. Records that cannot be parsed are skipped with a
warning on standard error. Failures of the module raise ``KxioError`` or its
subclasses ``KxioFormatError`` (unknown ending, a format that cannot do what
was asked) and ``KxioFileError`` (a file that cannot be opened).
"""
from . import _kxio, _kxreader
from ._proxy import Proxy
# Imported here, once: an import statement run for every record read costs
# more than a small record's whole parse.
from .kxchem import KxMolBase as _KxMolBase

__version__ = "%d.%d.%d" % (_kxio.KXIO_VERSION_MAJOR, _kxio.KXIO_VERSION_MINOR, _kxio.KXIO_VERSION_PATCH)


class KxioError(Exception):
    """A failure of the module layer."""


class KxioFormatError(KxioError):
    """No handler for a file name, or a format that cannot do what was asked."""


class KxioFileError(KxioError):
    """A file that cannot be opened or created."""


_kxio._install_exception_types(KxioError, KxioFormatError, KxioFileError)

from ._kxio_types import (FormatInfo, FormatInfoVector, ReaderConfig, StringVector,  # noqa: E402
                          SwigPyIterator, WriterConfig)


def _no_constructor(self, *args, **kwargs):
    raise AttributeError("No constructor defined")


class _Proxy(Proxy):
    __init__ = _no_constructor


class FormatRegistry(_Proxy):
    """The process-wide registry of format handlers."""

    __swig_destroy__ = _kxio.delete_FormatRegistry

    @staticmethod
    def instance():
        return _kxio.FormatRegistry_instance()

    def formats(self):
        """A tuple with a copy of each handler's FormatInfo, in
        registration order."""
        return _kxio.FormatRegistry_formats(self)


_kxio.FormatRegistry_swigregister(FormatRegistry)


class _ReaderHandle(_Proxy):
    __swig_destroy__ = _kxio.delete__ReaderHandle

    def next(self, mol):
        return _kxio._ReaderHandle_next(self, mol)

    def next_grids(self, mol, grids):
        return _kxio._ReaderHandle_next_grids(self, mol, grids)

    def next_grid_tuple(self, mol):
        return _kxio._ReaderHandle_next_grid_tuple(self, mol)

    def generic_data_pairs(self, mol):
        return _kxio._ReaderHandle_generic_data_pairs(self, mol)


_kxio._ReaderHandle_swigregister(_ReaderHandle)


class _WriterHandle(_Proxy):
    __swig_destroy__ = _kxio.delete__WriterHandle

    def append_mol(self, mol):
        return _kxio._WriterHandle_append_mol(self, mol)

    def append_grids(self, mol, grids):
        return _kxio._WriterHandle_append_grids(self, mol, grids)

    def close(self):
        return _kxio._WriterHandle_close(self)


_kxio._WriterHandle_swigregister(_WriterHandle)


def _new_molecule():
    return _KxMolBase()


class Reader(_kxreader.ReaderBase):
    """Records of one file. Iterating yields a new molecule per record until
    the end of the data; unreadable records are skipped with a warning.
    ``Reader(path)`` sets ``path`` and opens the handle. Opening and the
    iteration (``iter`` gives the reader itself, ``next`` what ``read()``
    gives) come from an extension module, so that a small file's read
    spends no time in Python per record; a subclass iterates through its
    own ``read()``."""

    def read(self, mol=None):
        """Reads the next record into ``mol`` (a new molecule when None);
        returns the molecule, or None at the end of the data."""
        handle = self._handle
        if handle is None:
            return None
        if mol is None:
            # The module makes the molecule only for a record it has read.
            return _kxreader.read(handle)
        return mol if _kxio._ReaderHandle_next(handle, mol) else None

    def read_with_grids(self, mol=None):
        """The next record as (molecule, tuple of new grids), or None."""
        if self._handle is None:
            return None
        if mol is None:
            mol = _new_molecule()
        grids = self._handle.next_grid_tuple(mol)
        return None if grids is None else (mol, grids)

    def generic_data_pairs(self, mol):
        """The molecule's generic data as a list of (name, value)."""
        return _kxio._ReaderHandle_generic_data_pairs(self._handle, mol)

    def close(self):
        handle, self._handle = self._handle, None
        if handle is not None:
            _kxio.delete__ReaderHandle(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


_kxreader.register_reader(Reader)


class Writer:
    """A file being written; closing (or leaving the ``with`` block)
    completes it."""

    def __init__(self, path):
        self.path = path
        self._handle = _kxio._open_writer(path)

    def append(self, mol, *grids):
        """Writes one record: the molecule, with grids for formats that
        carry them. True when it was written."""
        if self._handle is None:
            return False
        if grids:
            return _kxio._WriterHandle_append_grids(self._handle, mol, list(grids))
        return _kxio._WriterHandle_append_mol(self._handle, mol)

    def close(self):
        handle, self._handle = self._handle, None
        if handle is not None:
            try:
                _kxio._WriterHandle_close(handle)
            finally:
                _kxio.delete__WriterHandle(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def formats():
    """The descriptions of the registered format handlers."""
    return FormatRegistry.instance().formats()


def open_reader(path):
    """A Reader on ``path``; KxioFormatError for an unknown ending,
    KxioFileError when the file cannot be opened."""
    return Reader(path)


def open_writer(path):
    """A Writer on ``path``; KxioFormatError for an unknown ending,
    KxioFileError when the file cannot be created."""
    return Writer(path)


def _format_id(fmt):
    return _kxio._resolve_format(fmt) if isinstance(fmt, str) else fmt


def resolve_format(name):
    """The format id of a name or ending ("sdf", ".SDF", "smi.gz")."""
    return _kxio._resolve_format(name)


def mol_to_string(mol, fmt, flavor=0):
    """The molecule as text in format ``fmt`` (id or name); flavor 0 is the
    format's default."""
    return _kxio._mol_to_string(mol, _format_id(fmt), flavor)


def mol_from_string(mol, text, fmt, flavor=0):
    """Reads one molecule from ``text`` into ``mol``; True when one was read."""
    return _kxio._mol_from_string(mol, text, _format_id(fmt), flavor)


def mol_to_bytes(mol, fmt, flavor=0, gzip=False):
    return _kxio._mol_to_bytes(mol, _format_id(fmt), flavor, bool(gzip))


def mol_from_bytes(mol, data, fmt, flavor=0, gzip=False):
    return _kxio._mol_from_bytes(mol, data, _format_id(fmt), flavor, bool(gzip))
