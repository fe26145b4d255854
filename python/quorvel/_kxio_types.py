"""The value classes and sequence types of ``quorvel.kxio``: format
descriptions, reader and writer options, and the two list types with their
iterator. Every method calls the module function of the same name.

Elements read from a ``FormatInfoVector`` by index, ``front()`` or
``back()`` are views into the vector (changing them changes the vector;
they keep it alive), and the ``extensions`` of a ``FormatInfo`` is a view of
its list. A view whose element has gone (the vector shrank, or was deleted)
raises IndexError or ValueError when used; it never reads stale memory.
Values from ``pop()``, from iteration and from slices are copies.
"""
from . import _kxio
from ._proxy import Proxy


def _field(cls_name, field, doc):
    return property(getattr(_kxio, "%s_%s_get" % (cls_name, field)),
                    getattr(_kxio, "%s_%s_set" % (cls_name, field)), doc=doc)


def _bind(cls):
    """Gives ``cls`` its constructor, deleter and registration from the
    module functions named after it."""
    new, init = getattr(_kxio, "new_" + cls.__name__), getattr(_kxio, cls.__name__ + "_swiginit")

    def __init__(self, *args):
        init(self, new(*args))

    cls.__init__ = __init__
    cls.__swig_destroy__ = getattr(_kxio, "delete_" + cls.__name__)
    getattr(_kxio, cls.__name__ + "_swigregister")(cls)
    return cls


class SwigPyIterator(Proxy):
    """An iterator of a FormatInfoVector or StringVector.

    Iterators from ``iterator()`` (and ``iter(vector)``) stop at the end;
    those from ``begin()``, ``end()``, ``rbegin()``, ``rend()``, ``erase()``
    and ``insert()`` move freely and stop only when read outside the
    elements."""

    __swig_destroy__ = _kxio.delete_SwigPyIterator

    def __init__(self, *args, **kwargs):
        raise AttributeError("No constructor defined - class is abstract")

    def value(self): return _kxio.SwigPyIterator_value(self)
    def incr(self, n=1): return _kxio.SwigPyIterator_incr(self, n)
    def decr(self, n=1): return _kxio.SwigPyIterator_decr(self, n)
    def distance(self, x): return _kxio.SwigPyIterator_distance(self, x)
    def equal(self, x): return _kxio.SwigPyIterator_equal(self, x)
    def copy(self): return _kxio.SwigPyIterator_copy(self)
    def next(self): return _kxio.SwigPyIterator___next__(self)
    def __next__(self): return _kxio.SwigPyIterator___next__(self)
    def previous(self): return _kxio.SwigPyIterator_previous(self)
    def advance(self, n): return _kxio.SwigPyIterator_advance(self, n)
    def __eq__(self, x): return _kxio.SwigPyIterator___eq__(self, x)
    def __ne__(self, x): return _kxio.SwigPyIterator___ne__(self, x)
    def __iadd__(self, n): return _kxio.SwigPyIterator___iadd__(self, n)
    def __isub__(self, n): return _kxio.SwigPyIterator___isub__(self, n)
    def __add__(self, n): return _kxio.SwigPyIterator___add__(self, n)
    def __sub__(self, x): return _kxio.SwigPyIterator___sub__(self, x)
    def __iter__(self): return self


_kxio.SwigPyIterator_swigregister(SwigPyIterator)


@_bind
class FormatInfo(Proxy):
    """The description of a format handler: its name, file-name endings
    and capabilities. ``FormatInfo()`` makes an empty one."""

    name = _field("FormatInfo", "name", "short name of the handler's formats")
    extensions = _field("FormatInfo", "extensions", "file-name endings (a StringVector view)")
    description = _field("FormatInfo", "description", "one line for people")
    supports_read = _field("FormatInfo", "supports_read", "the handler opens readers")
    supports_write = _field("FormatInfo", "supports_write", "the handler opens writers")
    supports_threaded_read = _field("FormatInfo", "supports_threaded_read", "reserved")
    supports_threaded_write = _field("FormatInfo", "supports_threaded_write", "reserved")


@_bind
class ReaderConfig(Proxy):
    """Options of the toolkit handler's readers (0: the stream's choice)."""

    format = _field("ReaderConfig", "format", "format id")
    iflavor_format = _field("ReaderConfig", "iflavor_format", "format whose flavor is set")
    iflavor = _field("ReaderConfig", "iflavor", "input flavor bits")
    num_threads = _field("ReaderConfig", "num_threads", "reserved")


@_bind
class WriterConfig(Proxy):
    """Options of the toolkit handler's writers (0: the stream's choice)."""

    format = _field("WriterConfig", "format", "format id")
    oflavor_format = _field("WriterConfig", "oflavor_format", "format whose flavor is set")
    oflavor = _field("WriterConfig", "oflavor", "output flavor bits")
    num_threads = _field("WriterConfig", "num_threads", "reserved")


_VECTOR_OPERATIONS = (
    "iterator", "__bool__", "__len__", "__delitem__", "__getitem__", "__setitem__", "pop", "append",
    "empty", "size", "swap", "begin", "end", "rbegin", "rend", "clear", "get_allocator", "pop_back",
    "erase", "push_back", "front", "back", "assign", "resize", "insert", "reserve", "capacity",
)


def _vector_class(name, doc):
    def method(op):
        fn = getattr(_kxio, "%s_%s" % (name, op))

        def call(self, *args):
            return fn(self, *args)

        call.__name__ = call.__qualname__ = op
        return call

    namespace = {op: method(op) for op in _VECTOR_OPERATIONS}
    namespace.update(__doc__=doc, __module__=__name__, __iter__=namespace["iterator"])
    return _bind(type(name, (Proxy,), namespace))


FormatInfoVector = _vector_class("FormatInfoVector", """A list of FormatInfo values.

    FormatInfoVector(), FormatInfoVector(n), FormatInfoVector(iterable of
    FormatInfo), FormatInfoVector(n, info). Values put in are copied.""")

StringVector = _vector_class("StringVector", """A list of byte strings, read back as str (bytes that are not
    UTF-8 come back as surrogate escapes).

    StringVector(), StringVector(n), StringVector(iterable of str),
    StringVector(n, text).""")
