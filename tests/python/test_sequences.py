"""FormatInfoVector, StringVector and their iterators: the list protocol
against Python's own lists, the vector operations, the exact messages, and
views and iterators that outlive their elements."""
import gc
import itertools

import pytest

from quorvel import _kxio, kxio


def info(name):
    value = kxio.FormatInfo()
    value.name = name
    return value


class Kind:
    """One of the two vector types, with a way to make an element from a
    letter and to read a letter back from an element."""

    def __init__(self, cls, make, read, elem):
        self.cls, self.make, self.read, self.elem = cls, make, read, elem
        self.name = cls.__name__

    def __repr__(self):
        return self.name

    def of(self, letters):
        return self.cls([self.make(c) for c in letters])

    def letters(self, vector):
        return "".join(self.read(x) for x in vector)

    def f(self, op):
        return getattr(_kxio, "%s_%s" % (self.name, op))

    def text(self, suffix):
        return "std::vector< %s >%s" % (self.elem, suffix)


INFO = Kind(kxio.FormatInfoVector, info, lambda x: x.name, "kxio::FormatInfo")
STRING = Kind(kxio.StringVector, str, lambda x: x, "std::string")
KINDS = [INFO, STRING]


@pytest.fixture(params=KINDS, ids=repr)
def kind(request):
    return request.param


def overload_message(kind, op, *forms):
    name = "new_" + kind.name if op == "new" else "%s_%s" % (kind.name, op)
    lines = ["Wrong number or type of arguments for overloaded function '%s'." % name,
             "  Possible C/C++ prototypes are:"]
    lines += ["    " + form.format(E=kind.elem, V="std::vector< %s >" % kind.elem) for form in forms]
    return "\n".join(lines) + "\n"


NEW_FORMS = ("{V}::vector()", "{V}::vector({V} const &)", "{V}::vector({V}::size_type)",
             "{V}::vector({V}::size_type,{V}::value_type const &)")
SETITEM_FORMS = ("{V}::__setitem__(SWIGPY_SLICEOBJECT *,std::vector< {E},std::allocator< {E} > > const &)",
                 "{V}::__setitem__(SWIGPY_SLICEOBJECT *)",
                 "{V}::__setitem__({V}::difference_type,{V}::value_type const &)")
GETITEM_FORMS = ("{V}::__getitem__(SWIGPY_SLICEOBJECT *)", "{V}::__getitem__({V}::difference_type) const")
DELITEM_FORMS = ("{V}::__delitem__({V}::difference_type)", "{V}::__delitem__(SWIGPY_SLICEOBJECT *)")
ERASE_FORMS = ("{V}::erase({V}::iterator)", "{V}::erase({V}::iterator,{V}::iterator)")
RESIZE_FORMS = ("{V}::resize({V}::size_type)", "{V}::resize({V}::size_type,{V}::value_type const &)")
INSERT_FORMS = ("{V}::insert({V}::iterator,{V}::value_type const &)",
                "{V}::insert({V}::iterator,{V}::size_type,{V}::value_type const &)")


# ---- the list protocol, checked against Python's list

BOUNDS = [None, -7, -5, -3, -1, 0, 1, 2, 4, 5, 7]
STEPS = [None, -3, -2, -1, 1, 2, 3]
SLICES = [slice(*s) for s in itertools.product(BOUNDS, BOUNDS, STEPS)]


def outcome(action):
    try:
        return action()
    except (ValueError, IndexError) as e:
        return type(e), str(e)


def test_slices_read_as_a_list_does(kind):
    v = kind.of("abcde")
    for s in SLICES:
        part = v[s]
        assert type(part) is kind.cls and part.thisown
        assert kind.letters(part) == "abcde"[s], s
    assert kind.letters(kind.of("")[::-1]) == ""


def test_slice_assignment_as_a_list_does(kind):
    for s in SLICES:
        for new in ("", "X", "XY", "XYZ"):
            expected = list("abcde")
            v = kind.of("abcde")

            def assign_list():
                expected[s] = list(new)

            def assign_vector():
                v[s] = kind.of(new)

            assert outcome(assign_vector) == outcome(assign_list), (s, new)
            assert kind.letters(v) == "".join(expected), (s, new)


def test_slice_deletion_as_a_list_does(kind):
    for s in SLICES:
        expected = list("abcde")
        del expected[s]
        v = kind.of("abcde")
        del v[s]
        assert kind.letters(v) == "".join(expected), s
        w = kind.of("abcde")
        kind.f("__setitem__")(w, s)  # a slice alone deletes the same elements
        assert kind.letters(w) == "".join(expected), s


def test_slice_edge_cases(kind):
    v = kind.of("xyz")
    assert [kind.letters(v[s]) for s in (slice(3, None), slice(5, 10), slice(2, 1))] == ["", "", ""]
    assert kind.letters(v[::-1]) == "zyx" and kind.letters(v[-10:2]) == "xy"
    for action in (lambda: v[::0], lambda: v.__setitem__(slice(None, None, 0), kind.of("a")),
                   lambda: v.__delitem__(slice(None, None, 0))):
        with pytest.raises(ValueError) as e:
            action()
        assert str(e.value) == "slice step cannot be zero"
    v[0:1] = kind.of("abc")
    assert kind.letters(v) == "abcyz"
    w = kind.of("xyz")
    with pytest.raises(ValueError) as e:
        w[::2] = kind.of("a")
    assert str(e.value) == "attempt to assign sequence of size 1 to extended slice of size 2"
    assert kind.letters(w) == "xyz"
    w[5:] = kind.of("ab")
    assert kind.letters(w) == "xyzab"
    # a plain list (or any iterable of elements) is a sequence too
    w[0:2] = [kind.make("q")]
    assert kind.letters(w) == "qzab"
    w[:] = (kind.make(c) for c in "gen")  # a one-shot iterable still delivers its items
    assert kind.letters(w) == "gen"
    # assigning a vector to a slice of itself acts as assigning a copy
    u = kind.of("abc")
    u[1:2] = u
    assert kind.letters(u) == "aabcc"
    u[::-1] = u
    assert kind.letters(u) == "ccbaa"


def test_indexes(kind):
    v = kind.of("abc")
    assert kind.read(v[-1]) == "c" and kind.read(v[-3]) == "a" and kind.read(v[True]) == "b"
    for bad in (3, -4, 2 ** 63 - 1, -2 ** 63):
        for action in (lambda: v[bad], lambda: v.__setitem__(bad, kind.make("q")), lambda: v.__delitem__(bad)):
            with pytest.raises(IndexError) as e:
                action()
            assert str(e.value) == "index out of range"
    assert kind.letters(v) == "abc"
    v[-1] = kind.make("z")
    del v[0]
    assert kind.letters(v) == "bz"
    for bad in (1.0, 2 ** 63, -2 ** 63 - 1, "0", None):
        with pytest.raises(TypeError) as e:
            v[bad]
        assert str(e.value) == overload_message(kind, "__getitem__", *GETITEM_FORMS)
        with pytest.raises(TypeError) as e:
            del v[bad]
        assert str(e.value) == overload_message(kind, "__delitem__", *DELITEM_FORMS)


def test_empty_vector(kind):
    v = kind.cls()
    assert (len(v), bool(v), v.empty(), v.size(), list(v)) == (0, False, True, 0, [])
    assert kind.f("__len__")(v) == 0 and kind.f("__bool__")(v) is False
    for action in (v.pop, v.pop_back):
        with pytest.raises(IndexError) as e:
            action()
        assert str(e.value) == "pop from empty container"
    for action in (v.front, v.back):
        with pytest.raises(IndexError) as e:
            action()
        assert str(e.value) == "index out of range"
    v.append(kind.make("a"))
    assert bool(v) and not v.empty()


# ---- vector operations

def test_vector_operations(kind):
    v = kind.of("ab")
    v.push_back(kind.make("c"))
    assert kind.read(v.front()) == "a" and kind.read(v.back()) == "c"
    assert kind.read(v.pop()) == "c" and kind.letters(v) == "ab"
    v.pop_back()
    assert kind.letters(v) == "a"
    v.assign(3, kind.make("z"))
    assert kind.letters(v) == "zzz"
    v.resize(5, kind.make("y"))
    assert kind.letters(v) == "zzzyy"
    v.resize(1)
    assert kind.letters(v) == "z"
    v.resize(2)
    assert kind.read(v[1]) == "" and len(v) == 2
    v.reserve(100)
    assert v.capacity() >= 100 and len(v) == 2
    v.clear()
    assert len(v) == 0 and v.capacity() >= 100
    a, b = kind.of("ab"), kind.of("xyz")
    a.swap(b)
    assert (kind.letters(a), kind.letters(b)) == ("xyz", "ab")
    a.swap(a)
    assert kind.letters(a) == "xyz"
    alloc = v.get_allocator()
    assert type(alloc).__name__ == "SwigPyObject" and alloc.own()
    assert "std::allocator< %s > *" % kind.elem in repr(alloc)


def test_constructors(kind):
    assert kind.letters(kind.cls()) == ""
    assert [kind.read(x) for x in kind.cls(3)] == ["", "", ""]
    assert kind.letters(kind.cls(2, kind.make("x"))) == "xx"
    assert kind.letters(kind.cls(kind.of("abc"))) == "abc"
    assert kind.letters(kind.cls(kind.make(c) for c in "gen")) == "gen"
    raw = getattr(_kxio, "new_" + kind.name)(1)
    assert type(raw).__name__ == "SwigPyObject" and raw.own()
    for args in ((-1,), ([b"x"],), ([1, 2],), (1.5,), (kxio.ReaderConfig(),)):
        with pytest.raises(TypeError) as e:
            kind.cls(*args)
        assert str(e.value) == overload_message(kind, "new", *NEW_FORMS), args
    # None passes as a string value (to be refused as a null reference), not
    # as a FormatInfo value
    with pytest.raises(TypeError) as e:
        kind.cls(2, None)
    assert str(e.value) == (overload_message(kind, "new", *NEW_FORMS) if kind is INFO else
                            "invalid null reference in method 'new_StringVector', argument 2 of type "
                            "'std::vector< std::string >::value_type const &'")
    with pytest.raises(TypeError) as e:
        kind.cls(None)
    assert str(e.value) == ("invalid null reference in method 'new_%s', argument 1 of type '%s'"
                            % (kind.name, kind.text(" const &")))
    with pytest.raises(TypeError) as e:
        kind.cls([kind.make("a"), None])
    assert str(e.value) == "in method 'new_%s', argument 1 of type '%s'" % (kind.name, kind.text(" const &"))


def test_string_vector_specifics():
    assert list(kxio.StringVector("ab")) == ["a", "b"]
    v = kxio.StringVector()
    v.append("a\x00b")
    v.append("caf\u00e9")
    assert list(v) == ["a\x00b", "caf\u00e9"] and len(v[0]) == 3
    with pytest.raises(TypeError) as e:
        v.append("\udcff")
    assert str(e.value) == "in method 'StringVector_append', argument 2 of type 'std::vector< std::string >::value_type const &'"
    with pytest.raises(TypeError) as e:
        v.append(b"bytes")
    assert "argument 2" in str(e.value)
    with pytest.raises(TypeError) as e:
        v[0] = None
    assert str(e.value) == ("invalid null reference in method 'StringVector___setitem__', argument 3 of type "
                            "'std::vector< std::string >::value_type const &'")
    with pytest.raises(TypeError) as e:
        v[0] = "\udcff"
    assert str(e.value) == overload_message(STRING, "__setitem__", *SETITEM_FORMS)


def test_format_info_vector_setitem_none_is_an_overload_failure():
    v = INFO.of("a")
    with pytest.raises(TypeError) as e:
        v[0] = None
    assert str(e.value) == overload_message(INFO, "__setitem__", *SETITEM_FORMS)


def test_none_values(kind):
    v = kind.of("a")
    for op in ("append", "push_back"):
        with pytest.raises(TypeError) as e:
            getattr(v, op)(None)
        assert str(e.value) == ("invalid null reference in method '%s_%s', argument 2 of type '%s'"
                                % (kind.name, op, kind.text("::value_type const &")))
    with pytest.raises(TypeError) as e:
        v.assign(1, None)
    assert str(e.value) == ("invalid null reference in method '%s_assign', argument 3 of type '%s'"
                            % (kind.name, kind.text("::value_type const &")))
    for other, prefix in ((None, "invalid null reference "), ([], ""), (INFO.of("a") if kind is STRING
                                                                         else STRING.of("a"), "")):
        with pytest.raises(TypeError) as e:
            v.swap(other)
        assert str(e.value) == "%sin method '%s_swap', argument 2 of type '%s'" % (prefix, kind.name,
                                                                                  kind.text(" &"))
    assert kind.letters(v) == "a"


def test_vector_argument_errors(kind):
    # None, a list and the other vector type are no vector of this type.
    other = STRING.of("a") if kind is INFO else INFO.of("a")
    for bad in (None, [kind.make("a")], other):
        with pytest.raises(TypeError) as e:
            kind.f("__len__")(bad)
        assert str(e.value) == "in method '%s___len__', argument 1 of type '%s'" % (kind.name, kind.text(" const *"))
        with pytest.raises(TypeError) as e:
            kind.f("append")(bad, kind.make("a"))
        assert str(e.value) == "in method '%s_append', argument 1 of type '%s'" % (kind.name, kind.text(" *"))
    # A list passes the overload check of the vector, then fails conversion.
    with pytest.raises(TypeError) as e:
        kind.f("__getitem__")([kind.make("a")], 0)
    assert str(e.value) == "in method '%s___getitem__', argument 1 of type '%s'" % (kind.name, kind.text(" const *"))
    with pytest.raises(TypeError) as e:
        kind.f("__getitem__")([kind.make("a")], slice(None))
    assert str(e.value) == "in method '%s___getitem__', argument 1 of type '%s'" % (kind.name, kind.text(" *"))
    deleted = kind.of("a")
    getattr(_kxio, "delete_" + kind.name)(deleted)
    getattr(_kxio, "delete_" + kind.name)(deleted)
    with pytest.raises(TypeError):
        len(deleted)


def test_counts(kind):
    v = kind.cls()
    for op in ("reserve", "assign"):
        args = (None,) if op == "assign" else ()
        argument = "argument 2 of type '%s'" % kind.text("::size_type")
        for bad, exc in ((-1, OverflowError), (2 ** 64, OverflowError), (1.5, TypeError), ("1", TypeError)):
            with pytest.raises(exc) as e:
                getattr(v, op)(bad, *args)
            assert str(e.value) == "in method '%s_%s', %s" % (kind.name, op, argument)
    for action in (lambda: v.reserve(2 ** 64 - 1), lambda: v.resize(2 ** 63), lambda: kind.cls(2 ** 62),
                   lambda: v.assign(2 ** 63, kind.make("a")), lambda: kind.cls(2 ** 63, kind.make("a"))):
        with pytest.raises(RuntimeError) as e:
            action()
        assert str(e.value) == "vector too long"
    assert len(v) == 0
    with pytest.raises(TypeError) as e:
        v.resize(-1)
    assert str(e.value) == overload_message(kind, "resize", *RESIZE_FORMS)


def test_too_many_arguments_extend_the_count_message(kind):
    cases = [
        (lambda: kind.cls(1, kind.make("a"), 3), "new", 2, 3, NEW_FORMS),
        (lambda: kind.f("__getitem__")(kind.cls(), 0, 1), "__getitem__", 2, 3, GETITEM_FORMS),
        (lambda: kind.f("__setitem__")(kind.cls(), 0, kind.make("a"), 1), "__setitem__", 3, 4, SETITEM_FORMS),
        (lambda: kind.f("insert")(kind.cls(), 1, 2, 3, 4), "insert", 4, 5, INSERT_FORMS),
    ]
    for action, op, most, given, forms in cases:
        with pytest.raises(TypeError) as e:
            action()
        name = "new_" + kind.name if op == "new" else "%s_%s" % (kind.name, op)
        assert str(e.value) == "%s expected at most %d arguments, got %d\nAdditional information:\n%s" % (
            name, most, given, overload_message(kind, op, *forms))


# ---- iterators

def test_erase_and_insert(kind):
    v = kind.of("ab")
    it = v.erase(v.begin())
    assert kind.letters(v) == "b" and kind.read(it.value()) == "b"
    it = v.insert(v.end(), kind.make("c"))
    assert kind.letters(v) == "bc" and kind.read(it.value()) == "c"
    assert v.insert(v.begin(), 2, kind.make("a")) is None
    assert kind.letters(v) == "aabc"
    it = v.erase(v.begin() + 1, v.end() - 1)
    assert kind.letters(v) == "ac" and kind.read(it.value()) == "c"
    for bad in (v.rbegin(), v.rend(), 0, None, (STRING if kind is INFO else INFO).of("a").begin()):
        with pytest.raises(TypeError) as e:
            v.erase(bad)
        assert str(e.value) == overload_message(kind, "erase", *ERASE_FORMS)
        with pytest.raises(TypeError) as e:
            v.insert(bad, kind.make("x"))
        assert str(e.value) == overload_message(kind, "insert", *INSERT_FORMS)
    # Places outside the vector, and iterators of another vector, are refused.
    with pytest.raises(IndexError):
        v.erase(v.end())
    with pytest.raises(IndexError):
        v.insert(v.end() + 1, kind.make("x"))
    with pytest.raises(IndexError):
        v.erase(v.end(), v.begin())
    with pytest.raises(ValueError):
        v.erase(kind.of("zz").begin())
    assert kind.letters(v) == "ac"


def test_bounded_iterator(kind):
    v = kind.of("abc")
    assert [kind.read(x) for x in v] == ["a", "b", "c"]
    it = v.iterator()
    assert kind.read(it.next()) == "a" and kind.read(next(it)) == "b" and kind.read(it.value()) == "c"
    it.incr()
    for action in (it.value, it.next, it.incr):
        with pytest.raises(StopIteration) as e:
            action()
        assert e.value.value is None
    assert kind.read(it.previous()) == "c"
    it.decr(2)
    assert kind.read(it.value()) == "a"
    with pytest.raises(StopIteration):
        it.decr()
    with pytest.raises(StopIteration):
        it.incr(10)
    # the bounds are those of the vector when the iterator was made
    it = iter(v)
    v.append(kind.make("d"))
    assert kind.letters(it) == "abc"
    shrinking = iter(v)
    next(shrinking)
    v.clear()
    assert list(shrinking) == []


def test_open_iterators(kind):
    v = kind.of("abc")
    b, e, rb, re = v.begin(), v.end(), v.rbegin(), v.rend()
    assert kind.letters(v.begin()) == "abc" and kind.letters(v.rbegin()) == "cba"
    assert e - b == 3 and b - e == -3 and b.distance(e) == 3 and re - rb == 3
    assert (b + 3) == e and (e - 3) == b and b != e and (b + 1).equal(e - 2)
    it = b.copy()
    assert it is not b and it == b
    it += 2
    assert kind.read(it.value()) == "c" and kind.read(b.value()) == "a"
    it -= 1
    assert kind.read(it.value()) == "b"
    assert it.advance(-1) is it and kind.read(it.value()) == "a"
    assert it.incr(2) is it and it.decr() is it and kind.read(it.value()) == "b"
    assert kind.read((rb + 1).value()) == "b" and kind.read((rb + 2).previous()) == "b"
    # reading outside the elements stops instead of reading
    for outside in (v.end(), v.rend(), v.begin() - 5, v.begin() + 100):
        with pytest.raises(StopIteration):
            outside.value()
    # iterators of different kinds
    for x, y in ((b, rb), (b, STRING.of("a").begin() if kind is INFO else INFO.of("a").begin())):
        for op in (lambda: x == y, lambda: x != y, lambda: x - y):
            with pytest.raises(RuntimeError) as err:
                op()
            assert str(err.value) == "bad iterator type"
        for op in (x.distance, x.equal):
            with pytest.raises(RuntimeError) as err:
                op(y)
            assert type(err.value.args[0]).__name__ == "SwigPyObject"
            assert "std::invalid_argument *" in repr(err.value.args[0])
    # operands the operators do not take: Python's own fallback
    assert (b == 5) is False and (b != "x") is True
    for op in (lambda: b + "x", lambda: b - "x", lambda: b + None):
        with pytest.raises(TypeError):
            op()
    with pytest.raises(OverflowError):
        b + 2 ** 64
    with pytest.raises(TypeError) as err:
        b.distance(None)
    assert str(err.value) == ("invalid null reference in method 'SwigPyIterator_distance', argument 2 of type "
                              "'swig::SwigPyIterator const &'")
    with pytest.raises(TypeError) as err:
        b.advance(1.5)
    assert str(err.value) == "in method 'SwigPyIterator_advance', argument 2 of type 'ptrdiff_t'"
    with pytest.raises(TypeError) as err:
        _kxio.SwigPyIterator_value(v)
    assert str(err.value) == "in method 'SwigPyIterator_value', argument 1 of type 'swig::SwigPyIterator const *'"
    with pytest.raises(TypeError) as err:
        _kxio.SwigPyIterator_incr(b, -1)
    assert str(err.value) == ("Wrong number or type of arguments for overloaded function 'SwigPyIterator_incr'.\n"
                              "  Possible C/C++ prototypes are:\n    swig::SwigPyIterator::incr(size_t)\n"
                              "    swig::SwigPyIterator::incr()\n")
    with pytest.raises(AttributeError):
        kxio.SwigPyIterator()


def test_iterators_keep_their_vector_alive_and_survive_its_deletion(kind):
    v = kind.of("ab")
    bounded, opened = v.iterator(), v.begin()
    del v
    gc.collect()
    assert kind.read(bounded.value()) == "a" and kind.read(opened.value()) == "a"
    w = kind.of("ab")
    it = w.begin()
    getattr(_kxio, "delete_" + kind.name)(w)
    with pytest.raises(ValueError) as e:
        it.value()
    assert str(e.value) == "the container of this view has been deleted"
    _kxio.delete_SwigPyIterator(it)
    _kxio.delete_SwigPyIterator(it)
    with pytest.raises(TypeError):
        it.value()


# ---- element objects of FormatInfoVector

def test_element_objects_are_views_into_the_vector():
    v = INFO.of("abc")
    first = v[0]
    assert first.__swig_container is v and not first.thisown
    first.name = "A"
    first.extensions.append(".a")
    v.back().supports_read = False
    v.front().description = "first"
    assert v[0].name == "A" and list(v[0].extensions) == [".a"] and v[0].description == "first"
    assert v[2].supports_read is False
    # pop, iteration and slices give copies
    for copy in (v.pop(), next(iter(v)), v.begin().value()):
        assert copy.thisown
        copy.name = "changed"
    v[0:1][0].name = "changed"
    assert INFO.letters(v) == "Ab"
    # values put in are copied, from the caller's objects and from the vector itself
    source = [info("x"), info("y")]
    w = kxio.FormatInfoVector(source)
    source[0].name = "changed"
    assert INFO.letters(w) == "xy"
    w.assign(3, w[1])
    w.insert(w.begin(), w[2])
    w[0] = w[1]
    assert INFO.letters(w) == "yyyy"


def test_element_objects_keep_the_vector_alive():
    v = INFO.of("ab")
    element = v[1]
    del v
    gc.collect()
    assert element.name == "b"
    element.name = "still here"
    assert element.__swig_container[1].name == "still here"


def test_element_objects_of_a_changed_vector_fail_cleanly():
    v = INFO.of("abc")
    last, extensions = v[2], v[2].extensions
    v.reserve(1000)  # new storage: the view finds its element there
    assert last.name == "c" and list(extensions) == []
    del v[0]
    assert last.__swig_container is v
    for use in (lambda: last.name, lambda: setattr(last, "name", "x"), lambda: list(extensions),
                lambda: v.append(last), lambda: v.__setitem__(0, last)):
        with pytest.raises(IndexError) as e:
            use()
        assert str(e.value) == "index out of range"
    v.append(info("d"))
    assert last.name == "d"  # the place is filled again
    _kxio.delete_FormatInfoVector(v)
    for use in (lambda: last.name, lambda: len(extensions)):
        with pytest.raises(ValueError) as e:
            use()
        assert str(e.value) == "the container of this view has been deleted"
    # delete on a view only lets go of it
    w = INFO.of("ab")
    element = w[0]
    _kxio.delete_FormatInfo(element)
    assert INFO.letters(w) == "ab"
    with pytest.raises(TypeError):
        element.name


def test_arguments_that_change_the_vector_while_converted():
    # A sequence whose items delete the target vector as they are read: the
    # vector's address is read only after the conversion, so the call fails
    # cleanly instead of writing into freed memory.
    for kind in KINDS:
        v = kind.of("abc")
        delete = getattr(_kxio, "delete_" + kind.name)

        def items():
            delete(v)
            yield kind.make("x")

        with pytest.raises(TypeError) as e:
            v[0:1] = items()
        assert "argument 1" in str(e.value)
