"""The value classes FormatInfo, ReaderConfig and WriterConfig, the
registry's descriptions, and the order of the module's method table."""
import gc

import pytest

from quorvel import _kxio, kxio

HEAD = (
    "_install_exception_types delete_SwigPyIterator SwigPyIterator_value SwigPyIterator_incr "
    "SwigPyIterator_decr SwigPyIterator_distance SwigPyIterator_equal SwigPyIterator_copy "
    "SwigPyIterator___next__ SwigPyIterator_previous SwigPyIterator_advance SwigPyIterator___eq__ "
    "SwigPyIterator___ne__ SwigPyIterator___iadd__ SwigPyIterator___isub__ SwigPyIterator___add__ "
    "SwigPyIterator___sub__ SwigPyIterator_swigregister FormatInfo_name_set FormatInfo_name_get "
    "FormatInfo_extensions_set FormatInfo_extensions_get FormatInfo_description_set "
    "FormatInfo_description_get FormatInfo_supports_read_set FormatInfo_supports_read_get "
    "FormatInfo_supports_write_set FormatInfo_supports_write_get FormatInfo_supports_threaded_read_set "
    "FormatInfo_supports_threaded_read_get FormatInfo_supports_threaded_write_set "
    "FormatInfo_supports_threaded_write_get new_FormatInfo delete_FormatInfo FormatInfo_swigregister "
    "FormatInfo_swiginit").split()
VECTOR_OPS = ("iterator __bool__ __len__ __delitem__ __getitem__ __setitem__ pop append empty size swap begin "
              "end rbegin rend clear get_allocator pop_back erase new push_back front back assign resize insert "
              "reserve capacity delete swigregister swiginit").split()
TAIL = (
    "FormatRegistry_instance FormatRegistry_formats delete_FormatRegistry FormatRegistry_swigregister "
    "ReaderConfig_format_set ReaderConfig_format_get ReaderConfig_iflavor_format_set "
    "ReaderConfig_iflavor_format_get ReaderConfig_iflavor_set ReaderConfig_iflavor_get "
    "ReaderConfig_num_threads_set ReaderConfig_num_threads_get new_ReaderConfig delete_ReaderConfig "
    "ReaderConfig_swigregister ReaderConfig_swiginit WriterConfig_format_set WriterConfig_format_get "
    "WriterConfig_oflavor_format_set WriterConfig_oflavor_format_get WriterConfig_oflavor_set "
    "WriterConfig_oflavor_get WriterConfig_num_threads_set WriterConfig_num_threads_get new_WriterConfig "
    "delete_WriterConfig WriterConfig_swigregister WriterConfig_swiginit _mol_to_string _mol_from_string "
    "_mol_to_bytes _mol_from_bytes _resolve_format _ReaderHandle_next _ReaderHandle_next_grids "
    "_ReaderHandle_next_grid_tuple _ReaderHandle_generic_data_pairs delete__ReaderHandle "
    "_ReaderHandle_swigregister _WriterHandle_append_mol _WriterHandle_append_grids _WriterHandle_close "
    "delete__WriterHandle _WriterHandle_swigregister _open_reader _open_writer").split()


def vector_names(cls):
    return ["%s_%s" % (op, cls) if op in ("new", "delete") else "%s_%s" % (cls, op) for op in VECTOR_OPS]


def test_method_table_order_and_conventions():
    expected = HEAD + vector_names("FormatInfoVector") + vector_names("StringVector") + TAIL
    functions = [name for name, value in vars(_kxio).items() if callable(value)]
    assert functions == expected
    assert len(functions) == 144
    # Nothing else: no class of its own (the reader class's fast path lives
    # in a module of the package), no attribute but the three versions.
    assert not [name for name, value in vars(_kxio).items() if isinstance(value, type)]
    own = [name for name in vars(_kxio) if not (name.startswith("__") and name.endswith("__"))]
    assert own == expected + ["KXIO_VERSION_MAJOR", "KXIO_VERSION_MINOR", "KXIO_VERSION_PATCH"]
    assert all(getattr(_kxio, name).__doc__ is None for name in functions)
    # No-argument, one-argument and tuple entries.
    with pytest.raises(TypeError):
        _kxio.new_FormatInfo(1)
    with pytest.raises(TypeError):
        _kxio.FormatInfo_name_get()
    with pytest.raises(TypeError) as e:
        _kxio.FormatInfo_name_set(kxio.FormatInfo())
    assert str(e.value) == "FormatInfo_name_set expected 2 arguments, got 1"


def test_new_description_defaults():
    info = kxio.FormatInfo()
    assert (info.name, list(info.extensions), info.description) == ("", [], "")
    assert (info.supports_read, info.supports_write, info.supports_threaded_read,
            info.supports_threaded_write) == (True, True, False, False)
    assert info.thisown
    raw = _kxio.new_FormatInfo()
    assert type(raw).__name__ == "SwigPyObject" and raw.own()
    assert _kxio.FormatInfo_name_get(raw) == ""


@pytest.mark.parametrize("field,value", [
    ("name", "CUBE"), ("description", "caf\u00e9 \u2603 with a \x00 byte"), ("supports_read", False),
    ("supports_write", False), ("supports_threaded_read", True), ("supports_threaded_write", True),
])
def test_description_fields_round_trip(field, value):
    info = kxio.FormatInfo()
    setattr(info, field, value)
    assert getattr(info, field) == value
    assert type(getattr(info, field)) is type(value)
    # the flat functions are what the properties call
    assert getattr(_kxio, "FormatInfo_%s_get" % field)(info) == value


def test_setter_conversion_errors():
    info = kxio.FormatInfo()
    cases = [
        ("FormatInfo_name_set", 5, TypeError, "in method 'FormatInfo_name_set', argument 2 of type 'std::string const &'"),
        ("FormatInfo_name_set", b"x", TypeError,
         "in method 'FormatInfo_name_set', argument 2 of type 'std::string const &'"),
        ("FormatInfo_name_set", "\udcff", TypeError,
         "in method 'FormatInfo_name_set', argument 2 of type 'std::string const &'"),
        ("FormatInfo_description_set", None, TypeError,
         "invalid null reference in method 'FormatInfo_description_set', argument 2 of type 'std::string const &'"),
        ("FormatInfo_supports_read_set", 1, TypeError,
         "in method 'FormatInfo_supports_read_set', argument 2 of type 'bool'"),
        ("FormatInfo_supports_threaded_write_set", None, TypeError,
         "in method 'FormatInfo_supports_threaded_write_set', argument 2 of type 'bool'"),
        ("FormatInfo_extensions_set", [".a"], TypeError,
         "in method 'FormatInfo_extensions_set', argument 2 of type "
         "'std::vector< std::string,std::allocator< std::string > > *'"),
        ("FormatInfo_extensions_set", kxio.FormatInfoVector(), TypeError,
         "in method 'FormatInfo_extensions_set', argument 2 of type "
         "'std::vector< std::string,std::allocator< std::string > > *'"),
        ("FormatInfo_extensions_set", None, TypeError,
         "invalid null reference in method 'FormatInfo_extensions_set', argument 2 of type "
         "'std::vector< std::string,std::allocator< std::string > > *'"),
    ]
    for function, value, exc, message in cases:
        with pytest.raises(exc) as e:
            getattr(_kxio, function)(info, value)
        assert str(e.value) == message
    assert (info.name, info.description, info.supports_read, list(info.extensions)) == ("", "", True, [])
    with pytest.raises(TypeError) as e:
        _kxio.FormatInfo_name_set(kxio.ReaderConfig(), "x")
    assert str(e.value) == "in method 'FormatInfo_name_set', argument 1 of type 'kxio::FormatInfo *'"
    info.supports_read = False
    info.supports_read = True
    assert info.supports_read is True


def test_none_as_the_object():
    # A setter given no object does nothing; a getter has nothing to read.
    assert _kxio.FormatInfo_name_set(None, "x") is None
    assert _kxio.ReaderConfig_format_set(None, 3) is None
    assert _kxio.FormatInfo_extensions_set(None, kxio.StringVector()) is None
    for getter in ("FormatInfo_name_get", "FormatInfo_extensions_get", "ReaderConfig_iflavor_get"):
        with pytest.raises(TypeError) as e:
            getattr(_kxio, getter)(None)
        assert "argument 1" in str(e.value)
    with pytest.raises(TypeError) as e:
        _kxio.FormatRegistry_formats(None)
    assert "argument 1 of type 'kxio::FormatRegistry const *'" in str(e.value)
    with pytest.raises(TypeError) as e:
        _kxio.FormatRegistry_formats(kxio.FormatInfo())
    assert str(e.value) == "in method 'FormatRegistry_formats', argument 1 of type 'kxio::FormatRegistry const *'"


@pytest.mark.parametrize("cls,fields", [
    (kxio.ReaderConfig, ("format", "iflavor_format", "iflavor", "num_threads")),
    (kxio.WriterConfig, ("format", "oflavor_format", "oflavor", "num_threads")),
])
def test_configuration_fields(cls, fields):
    config = cls()
    name = cls.__name__
    for i, field in enumerate(fields):
        assert getattr(config, field) == 0
        setattr(config, field, 4294967295 - i)
    assert [getattr(config, f) for f in fields] == [4294967295 - i for i in range(4)]
    for field in fields:
        setter = "%s_%s_set" % (name, field)
        for value, exc in ((4294967296, OverflowError), (-1, OverflowError), (1.0, TypeError), ("1", TypeError)):
            with pytest.raises(exc) as e:
                getattr(_kxio, setter)(config, value)
            assert str(e.value) == "in method '%s', argument 2 of type 'unsigned int'" % setter
    assert [getattr(config, f) for f in fields] == [4294967295 - i for i in range(4)]
    config.format = True  # a bool is an int here
    assert config.format == 1


def test_registry_descriptions_are_independent_copies():
    registry = kxio.FormatRegistry.instance()
    first = _kxio.FormatRegistry_formats(registry)
    assert type(first) is tuple
    assert [info.name for info in first] == ["KxChem", "CUBE", "FCHK"]
    assert (first[1].supports_read, first[1].supports_write) == (True, True)
    assert (first[2].supports_read, first[2].supports_write) == (True, False)
    assert first[0].description == "Quorvel KxChem native formats"
    assert ".sdf" in list(first[0].extensions) and ".sdf.gz" in list(first[0].extensions)
    assert all(type(info) is kxio.FormatInfo and info.thisown for info in first)
    original = [(i.name, list(i.extensions), i.supports_write) for i in first]
    for info in first:
        info.name = "changed"
        info.extensions.append(".new")
        info.supports_write = not info.supports_write
    second = registry.formats()
    assert [(i.name, list(i.extensions), i.supports_write) for i in second] == original
    assert len({int(i.this) for i in first + second}) == 2 * len(first)


def test_extensions_view_changes_its_description():
    info = kxio.FormatInfo()
    view = info.extensions
    assert type(view) is kxio.StringVector and not view.thisown
    view.append(".abc")
    assert list(info.extensions) == [".abc"]
    info.extensions = kxio.StringVector([".x", ".y"])  # copied in
    assert list(view) == [".x", ".y"]
    info.extensions = info.extensions  # assigning the list to itself
    assert list(info.extensions) == [".x", ".y"]
    # delete on a view only lets go of it: the description keeps its list
    _kxio.delete_StringVector(view)
    assert list(info.extensions) == [".x", ".y"]


def test_extensions_view_keeps_its_description_alive():
    info = kxio.FormatInfo()
    info.extensions.append(".kept")
    view = info.extensions
    del info
    gc.collect()
    assert list(view) == [".kept"]
    view.append(".more")
    assert len(view) == 2


def test_extensions_view_of_a_deleted_description_fails_cleanly():
    info = kxio.FormatInfo()
    info.extensions.append(".gone")
    view = info.extensions
    it = view.begin()
    _kxio.delete_FormatInfo(info)
    for use in (len, list, lambda v: v.append(".x"), lambda v: v[0], lambda v: v.pop()):
        with pytest.raises(ValueError) as e:
            use(view)
        assert str(e.value) == "the container of this view has been deleted"
    with pytest.raises(ValueError):
        it.value()
    # the deleted description itself reads as no object
    with pytest.raises(TypeError):
        info.name
    assert _kxio.FormatInfo_name_set(info, "x") is None


def test_delete_and_ownership():
    info = kxio.FormatInfo()
    _kxio.delete_FormatInfo(info)
    _kxio.delete_FormatInfo(info)  # nothing is destroyed twice
    _kxio.delete_FormatInfo(None)
    with pytest.raises(TypeError) as e:
        _kxio.delete_FormatInfo(kxio.ReaderConfig())
    assert str(e.value) == "in method 'delete_FormatInfo', argument 1 of type 'kxio::FormatInfo *'"
    for cls in (kxio.ReaderConfig, kxio.WriterConfig):
        config = cls()
        getattr(_kxio, "delete_" + cls.__name__)(config)
        with pytest.raises(TypeError):
            config.format
    with pytest.raises(TypeError) as e:
        _kxio.FormatInfo_swiginit(kxio.FormatInfo(), "not a wrapper")
    assert str(e.value) == "Attempt to append a non SwigPyObject"
    with pytest.raises(TypeError) as e:
        _kxio.FormatInfo_swiginit(1)
    assert str(e.value) == "swiginit expected 2 arguments, got 1"


def test_registry_instance_is_never_owned():
    registry = _kxio.FormatRegistry_instance()
    assert type(registry) is kxio.FormatRegistry and not registry.thisown
    del registry
    gc.collect()
    assert kxio.formats()[0].name == "KxChem"
