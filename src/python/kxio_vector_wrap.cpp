// `_kxio`: the two vector types FormatInfoVector and StringVector, one
// template for both. The Python classes of the same names are built on
// these functions.
//
// Safety rules every function keeps:
//  - the vector argument is matched first but its address is read only
//    after every other argument was converted, since converting may run
//    Python code that deletes or changes the vector;
//  - no address into a vector is held across the making of a Python
//    object: values are copied out first;
//  - element objects of FormatInfoVector are views (vector, index) that
//    find their element on each use; iterators hold indexes and keep the
//    vector alive; so nothing ever reads a vector's freed storage.
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/format_registry.h"
#include "python/kxio_sequence_internal.h"
#include "python/sequence_ops.h"

namespace kxio::module {
namespace vector_wrap {
namespace {

// ---- the two element types

struct InfoElems {
  using T = FormatInfo;
  // kClass is the prefix of every method name this type registers: Texts makes
  // "FormatInfoVector_size" from it, or "new_FormatInfoVector" for the constructor and destructor.
  static constexpr const char* kClass = "FormatInfoVector";
  static constexpr const char* kElem = "kxio::FormatInfo";
  // These type indexes go through Type(): kVector matches and wraps vector objects, and kAllocator
  // wraps the object that GetAllocator returns.
  static constexpr TypeIndex kVector = kFormatInfoVector;
  static constexpr TypeIndex kAllocator = kFormatInfoAllocator;
  // Reading by index, front and back give views into the vector.
  static constexpr bool kElementViews = true;

  // Passes as an item of a sequence: a wrapped FormatInfo, or None.
  static bool CheckItem(PyObject* obj) {
    // MatchPtr alone also accepts None, which is why CheckValue below further demands a non-null
    // ref.w.
    kxwrap::PtrRef ref;
    return kxwrap::MatchPtr(obj, Type(kFormatInfo), ref);
  }
  // Passes as a value: a wrapped FormatInfo; None does not.
  static bool CheckValue(PyObject* obj) {
    kxwrap::PtrRef ref;
    return kxwrap::MatchPtr(obj, Type(kFormatInfo), ref) && ref.w;
  }
  // A copy of the value; false with a Python error set.
  static bool Convert(PyObject* obj, const char* method, int argno, const char* type, T& out) {
    kxwrap::PtrRef ref;
    if (!kxwrap::MatchPtr(obj, Type(kFormatInfo), ref)) {
      kxwrap::ArgError(PyExc_TypeError, method, argno, type);
      return false;
    }
    // RefPtr can fail with a Python error already set. A wrapper whose address is null is refused
    // separately as a null reference.
    void* p = nullptr;
    if (!kxwrap::RefPtr(ref, &p)) return false;
    if (!p) {
      kxwrap::NullRefError(method, argno, type);
      return false;
    }
    // The element is copied out at once, so no address into the wrapped FormatInfo outlives this
    // call.
    out = *static_cast<const T*>(p);
    return true;
  }
  // A new Python object owning `value`.
  static PyObject* Take(T&& value) { return kxwrap::NewPointerObj(new T(std::move(value)), Type(kFormatInfo), true); }
  static PyObject* Copy(const T& value) { return kxwrap::NewPointerObj(new T(value), Type(kFormatInfo), true); }
};

// Strings never become views: reading one by index, front or back gives a new str holding a copy.
struct StringElems {
  using T = std::string;
  static constexpr const char* kClass = "StringVector";
  static constexpr const char* kElem = "std::string";
  static constexpr TypeIndex kVector = kStringVector;
  static constexpr TypeIndex kAllocator = kStringAllocator;
  static constexpr bool kElementViews = false;

  // The same test serves as item check and value check, so a sequence item passes on the same
  // terms as a lone value.
  static bool CheckItem(PyObject* obj) { return kxwrap::IsStringArg(obj); }
  // None passes, to be refused as a null reference.
  static bool CheckValue(PyObject* obj) { return kxwrap::IsStringArg(obj); }
  static bool Convert(PyObject* obj, const char* method, int argno, const char* type, T& out) {
    return kxwrap::ArgString(obj, method, argno, out, type);
  }
  // Take and Copy both build a fresh str from the value, so moving the string in gains nothing
  // here.
  static PyObject* Take(T&& value) { return kxwrap::FromString(value); }
  static PyObject* Copy(const T& value) { return kxwrap::FromString(value); }
};

// ---- names and message texts

enum Op {
  // Each Op is an index into kOpNames, Texts::names and the method table, and kOpCount sizes all
  // three. A new op must be added in the same place in each.
  kIter, kBool, kLen, kDelItem, kGetItem, kSetItem, kPop, kAppend, kEmpty, kSize, kSwap,
  kBegin, kEnd, kRBegin, kREnd, kClear, kGetAllocator, kPopBack, kErase, kNew, kPushBack,
  kFront, kBack, kAssign, kResize, kInsert, kReserve, kCapacity, kDelete, kRegister, kInit,
  kOpCount
};

// Each entry must sit at the position of its Op, since Texts reads kOpNames[op] for every op below
// kOpCount.
constexpr const char* kOpNames[kOpCount] = {
    "iterator", "__bool__", "__len__", "__delitem__", "__getitem__", "__setitem__", "pop", "append",
    "empty", "size", "swap", "begin", "end", "rbegin", "rend", "clear", "get_allocator", "pop_back",
    "erase", "new", "push_back", "front", "back", "assign", "resize", "insert", "reserve", "capacity",
    "delete", "swigregister", "swiginit",
};

// This spelling of the slice argument appears only in the overload failure messages.
constexpr const char* kSliceType = "SWIGPY_SLICEOBJECT *";

// Holds the method names and the C++ type spellings that the argument and overload errors of one
// element type print. Tx() builds it once.
struct Texts {
  std::string names[kOpCount];
  std::string vec_const, vec, index, count, value, iter, seq_new, seq_set, other;
  std::string msg_new, msg_delitem, msg_getitem, msg_setitem, msg_erase, msg_resize, msg_insert;

  explicit Texts(const std::string& cls, const std::string& elem) {
    // Constructor and destructor names take the class as a suffix: "new_StringVector",
    // "delete_StringVector". Every other op takes it as a prefix, as in "StringVector_pop".
    for (int op = 0; op < kOpCount; ++op) {
      if (op == kNew || op == kDelete)
        names[op] = std::string(kOpNames[op]) + "_" + cls;
      else
        names[op] = cls + "_" + kOpNames[op];
    }
    // For strings, v is "std::vector< std::string >", so vec_const becomes "std::vector<
    // std::string > const *" and count becomes "std::vector< std::string >::size_type".
    const std::string v = "std::vector< " + elem + " >";
    vec_const = v + " const *";
    vec = v + " *";
    index = v + "::difference_type";
    count = v + "::size_type";
    value = v + "::value_type const &";
    iter = v + "::iterator";
    seq_new = v + " const &";
    // Only the slice-assignment message spells out the allocator: "std::vector<
    // std::string,std::allocator< std::string > > const &".
    seq_set = "std::vector< " + elem + ",std::allocator< " + elem + " > > const &";
    other = v + " &";
    // Each message lists the accepted forms of one overloaded function. RaiseOverloadError raises
    // it when no form matches.
    auto msg = [&](Op op, std::initializer_list<std::string> forms) {
      return OverloadMessage(names[op].c_str(), OverloadForms(forms));
    };
    msg_new = msg(kNew, {v + "::vector()", v + "::vector(" + seq_new + ")", v + "::vector(" + count + ")",
                         v + "::vector(" + count + "," + value + ")"});
    msg_delitem = msg(kDelItem, {v + "::__delitem__(" + index + ")", v + "::__delitem__(" + kSliceType + ")"});
    msg_getitem =
        msg(kGetItem, {v + "::__getitem__(" + kSliceType + ")", v + "::__getitem__(" + index + ") const"});
    msg_setitem = msg(kSetItem, {v + "::__setitem__(" + kSliceType + "," + seq_set + ")",
                                 v + "::__setitem__(" + kSliceType + ")",
                                 v + "::__setitem__(" + index + "," + value + ")"});
    msg_erase = msg(kErase, {v + "::erase(" + iter + ")", v + "::erase(" + iter + "," + iter + ")"});
    msg_resize = msg(kResize, {v + "::resize(" + count + ")", v + "::resize(" + count + "," + value + ")"});
    msg_insert = msg(kInsert, {v + "::insert(" + iter + "," + value + ")",
                               v + "::insert(" + iter + "," + count + "," + value + ")"});
  }
};

// ---- argument checks shared by both types

// An index: an int within the signed 64-bit range (bool included).
bool IsIndex(PyObject* obj, int64_t* out) {
  // Bool passes PyLong_Check because it subclasses int, so True is index 1.
  if (!PyLong_Check(obj)) return false;
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
  // A result of -1 is an error only when a Python error is also set. Overflow or error is cleared
  // and reported as no match, so the overload search can try the next form.
  if (overflow || (v == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return false;
  }
  *out = v;
  return true;
}

// A count: an int from 0 to 2^64 - 1.
bool IsCount(PyObject* obj, uint64_t* out) {
  if (!PyLong_Check(obj)) return false;
  // Negative or too-large ints set OverflowError, which is cleared: -1 is no count, while 0 and
  // 2^64 - 1 are counts.
  const unsigned long long v = PyLong_AsUnsignedLongLong(obj);
  if (PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  *out = v;
  return true;
}

// A count argument of a function that is not overloaded.
bool ArgCount(PyObject* obj, const char* method, int argno, const std::string& type, uint64_t* out) {
  // Unlike IsCount, this sets an error. A non-int gives TypeError; an int outside the range, such
  // as -1, gives OverflowError.
  if (!PyLong_Check(obj)) {
    kxwrap::ArgError(PyExc_TypeError, method, argno, type.c_str());
    return false;
  }
  if (!IsCount(obj, out)) {
    kxwrap::ArgError(PyExc_OverflowError, method, argno, type.c_str());
    return false;
  }
  return true;
}

// Up to `max` arguments of an overloaded function; more raise the
// argument-count TypeError (which the overload message then extends).
bool UnpackUpTo(PyObject* args, const char* name, Py_ssize_t max, PyObject** objs, Py_ssize_t* n) {
  *n = PyTuple_Size(args);
  // Any count from 0 to max is accepted and stored in *n, and the caller picks a form by it. For
  // three arguments to __getitem__ the message reads "StringVector___getitem__ expected at most 2
  // arguments, got 3".
  if (*n > max) {
    PyErr_Format(PyExc_TypeError, "%s expected %s%d arguments, got %d", name, "at most ", static_cast<int>(max),
                 static_cast<int>(*n));
    return false;
  }
  // PyTuple_GetItem returns borrowed references, valid while args lives, which spans the whole
  // call.
  for (Py_ssize_t i = 0; i < *n; ++i) objs[i] = PyTuple_GetItem(args, i);
  return true;
}

// Py_RETURN_NONE returns a new reference to None, which every mutating function returns as its
// result.
PyObject* NoneResult() { Py_RETURN_NONE; }

// ---- the functions of one vector type

template <class E>
struct Vec {
  using T = typename E::T;
  using Vector = std::vector<T>;

  // Built on first use, which the language makes thread-safe for a function-local static. It is
  // never deleted, so the strings stay valid through static destruction.
  static const Texts& Tx() {
    static const Texts* const texts = new Texts(E::kClass, E::kElem);
    return *texts;
  }
  // The pointer is into the static Texts and lives for the whole program, which the method table
  // needs because it stores these names.
  static const char* Name(Op op) { return Tx().names[op].c_str(); }

  // The vector argument: matched at once, its address read by Get() once
  // every other argument has been converted. Throws PythonErrorSet.
  struct VecArg {
    PyObject* obj = nullptr;
    kxwrap::PtrRef ref;

    // Demanding a non-null ref.w here refuses None as a TypeError on argument 1 before any other
    // argument is touched.
    bool Match(PyObject* o, Op op, const std::string& type) {
      obj = o;
      if (kxwrap::MatchPtr(o, Type(E::kVector), ref) && ref.w) return true;
      kxwrap::ArgError(PyExc_TypeError, Name(op), 1, type.c_str());
      return false;
    }
    // Called only after all other arguments are converted, because conversion can run Python code
    // that frees or replaces the vector. A vanished address raises TypeError on argument 1.
    Vector& Get(Op op, const std::string& type) const {
      void* p = nullptr;
      if (!kxwrap::RefPtr(ref, &p)) throw PythonErrorSet{};
      if (!p) {
        kxwrap::ArgError(PyExc_TypeError, Name(op), 1, type.c_str());
        throw PythonErrorSet{};
      }
      return *static_cast<Vector*>(p);
    }
  };

  // A sequence argument, probed once for the overload checks and kept for
  // the conversion. An iterable is read into a list at the probe, so that
  // one that can be iterated only once still delivers its items.
  struct SeqArg {
    // The probe result is cached in kind, so the several overload forms that call Check on the
    // same argument probe it once.
    enum Kind { kUnprobed, kNull, kWrapped, kItems, kBad };
    Kind kind = kUnprobed;
    kxwrap::PtrRef ref;
    PyObject* items = nullptr;

    SeqArg() = default;
    SeqArg(const SeqArg&) = delete;
    SeqArg& operator=(const SeqArg&) = delete;
    ~SeqArg() { Py_XDECREF(items); }

    bool Check(PyObject* obj) {
      if (kind == kUnprobed) kind = Probe(obj);
      return kind != kBad;
    }
    Kind Probe(PyObject* obj) {
      if (obj == Py_None) return kNull;
      // A wrapped object must be a vector of this element type. Wrappers of any other type are
      // refused rather than iterated.
      if (kxwrap::GetWrapObject(obj)) return kxwrap::MatchPtr(obj, Type(E::kVector), ref) ? kWrapped : kBad;
      // PySequence_List accepts any iterable. Its failure is cleared because here it only means
      // that this form does not match.
      PyObject* list = PySequence_List(obj);
      if (!list) {
        PyErr_Clear();
        return kBad;
      }
      const Py_ssize_t n = PyList_Size(list);
      for (Py_ssize_t i = 0; i < n; ++i) {
        // Items are only checked here. Converting them waits for Values, after all arguments have
        // matched.
        if (!E::CheckItem(PyList_GetItem(list, i))) {
          Py_DECREF(list);
          return kBad;
        }
      }
      // The list is owned from here on and released by the destructor, which is why copying a
      // SeqArg is deleted.
      items = list;
      return kItems;
    }
    // Copies of the elements; throws PythonErrorSet.
    Vector Values(Op op, int argno, const std::string& type) const {
      // A None argument passes Check but is refused here as a null reference on argument argno.
      if (kind == kNull) {
        kxwrap::NullRefError(Name(op), argno, type.c_str());
        throw PythonErrorSet{};
      }
      if (kind == kWrapped) {
        void* p = nullptr;
        if (!kxwrap::RefPtr(ref, &p)) throw PythonErrorSet{};
        if (!p) {
          kxwrap::NullRefError(Name(op), argno, type.c_str());
          throw PythonErrorSet{};
        }
        // The result is a full copy of the other vector, so later changes to either vector leave
        // the other alone.
        return *static_cast<const Vector*>(p);
      }
      Vector out;
      const Py_ssize_t n = PyList_Size(items);
      // A conversion failure clears the item's own error and raises one TypeError naming the whole
      // sequence argument.
      out.reserve(static_cast<size_t>(n));
      for (Py_ssize_t i = 0; i < n; ++i) {
        T value;
        if (!E::Convert(PyList_GetItem(items, i), Name(op), argno, type.c_str(), value)) {
          PyErr_Clear();
          kxwrap::ArgError(PyExc_TypeError, Name(op), argno, type.c_str());
          throw PythonErrorSet{};
        }
        out.push_back(std::move(value));
      }
      return out;
    }
  };

  // A value argument, copied; throws PythonErrorSet.
  static T Value(PyObject* obj, Op op, int argno) {
    // Errors name the argument by the value_type spelling, e.g. "std::vector< std::string
    // >::value_type const &".
    T value;
    if (!E::Convert(obj, Name(op), argno, Tx().value.c_str(), value)) throw PythonErrorSet{};
    return value;
  }

  // ---- views and iterators

  static size_t KindSize(const void* vec) { return static_cast<const Vector*>(vec)->size(); }
  // SeqIterator reads the size and the element through these callbacks on each step. Each element
  // read is a copy, so an iterator never keeps an address into the storage.
  static PyObject* KindValue(const void* vec, size_t i) { return E::Copy((*static_cast<const Vector*>(vec))[i]); }
  // The address of kKind tells ForwardIterator which element type an iterator belongs to.
  static constexpr SeqKind kKind{KindSize, KindValue};

  // An element view: element `index` of the vector its owner wraps.
  static void* ResolveElement(const kxwrap::WrapObject* view) {
    void* p = nullptr;
    if (!kxwrap::RefPtr(kxwrap::PtrRef{reinterpret_cast<kxwrap::WrapObject*>(view->owner), nullptr}, &p))
      return nullptr;
    if (!p) {
      // The owner wrapper lives on, but the vector it pointed to is gone.
      PyErr_SetString(PyExc_ValueError, kContainerGone);
      return nullptr;
    }
    Vector& vec = *static_cast<Vector*>(p);
    if (static_cast<size_t>(view->index) >= vec.size()) {
      PyErr_SetString(PyExc_IndexError, seq::kIndexOutOfRange);
      return nullptr;
    }
    return &vec[static_cast<size_t>(view->index)];
  }

  // Element `i` as Python sees it read by index, front or back: a view
  // carrying "__swig_container" for FormatInfo, a new str for strings.
  static PyObject* Element(const VecArg& v, const Vector& vec, size_t i) {
    if constexpr (E::kElementViews) {
      // The view holds the vector's wrapper as owner and the index, not an address, so it stays
      // valid across reallocation.
      PyObject* view = kxwrap::NewViewObj(Type(kFormatInfo), v.ref.w, ResolveElement, static_cast<Py_ssize_t>(i));
      // A failure to set the attribute is cleared, so the view is still returned.
      if (view && PyObject_SetAttrString(view, "__swig_container", v.obj) < 0)
        PyErr_Clear();  // a bare wrapper takes no attributes; its owner keeps the vector alive anyway
      return view;
    } else {
      return E::Copy(vec[i]);
    }
  }

  static PyObject* OpenIterator(const VecArg& v, int64_t pos, int dir) {
    return NewIteratorObj(new SeqIterator(&kKind, v.ref.w, pos, dir, false, 0));
  }

  // A forward iterator of this element type, or null.
  static SeqIterator* ForwardIterator(PyObject* obj) {
    // Iterators of the other element type, or reverse ones from rbegin and rend, give null, so
    // erase and insert then find no matching form.
    SeqIterator* it = IteratorOf(obj);
    return it && it->kind() == &kKind && it->dir() == 1 ? it : nullptr;
  }

  // The place of `it` in `vec`: below the size, or up to it with
  // `allow_end`. An iterator of another vector, or a place outside, fails.
  static size_t Place(const SeqIterator* it, const Vector& vec, bool allow_end) {
    // An iterator is tied to a vector by address, so one from another vector is refused even when
    // its position fits.
    if (it->Vector() != &vec) throw std::invalid_argument("iterator does not belong to this vector");
    const int64_t pos = it->pos();
    // For a vector of size 3, positions 0 to 2 always pass and 3 passes only with allow_end.
    // Positions -1 and 4 always fail.
    if (pos < 0 || static_cast<uint64_t>(pos) > vec.size() || (!allow_end && static_cast<uint64_t>(pos) == vec.size()))
      throw std::out_of_range(seq::kIndexOutOfRange);
    return static_cast<size_t>(pos);
  }

  static seq::Slice SliceOf(PyObject* slice, const Vector& vec) {
    Py_ssize_t start = 0, stop = 0, step = 0;
    // A slice whose bounds cannot be turned into ints leaves a Python error set, and that error is
    // rethrown as PythonErrorSet.
    if (PySlice_Unpack(slice, &start, &stop, &step) < 0) throw PythonErrorSet{};
    return seq::ResolveSlice(start, stop, step, vec.size());
  }

  // ---- functions of one vector argument

  template <class F>
  static PyObject* WithVector(PyObject* arg, Op op, bool is_const, F&& body) {
    // The const choice only changes the type named in error messages. The body always gets a
    // mutable reference.
    const std::string& type = is_const ? Tx().vec_const : Tx().vec;
    VecArg v;
    if (!v.Match(arg, op, type)) return nullptr;
    // The body runs inside SeqGuard, so a PythonErrorSet thrown from Get or from the body reaches
    // SeqGuard instead of leaving the wrapper.
    return SeqGuard([&] { return body(v, v.Get(op, type)); });
  }

  static PyObject* Iterator(PyObject*, PyObject* arg) {
    return WithVector(arg, kIter, false, [](const VecArg& v, Vector& vec) {
      return NewIteratorObj(new SeqIterator(&kKind, v.ref.w, 0, 1, true, static_cast<int64_t>(vec.size())));
    });
  }
  static PyObject* Bool(PyObject*, PyObject* arg) {
    return WithVector(arg, kBool, true, [](const VecArg&, Vector& vec) { return PyBool_FromLong(!vec.empty()); });
  }
  static PyObject* Len(PyObject*, PyObject* arg) {
    return WithVector(arg, kLen, true, [](const VecArg&, Vector& vec) { return PyLong_FromSize_t(vec.size()); });
  }
  static PyObject* Empty(PyObject*, PyObject* arg) {
    return WithVector(arg, kEmpty, true, [](const VecArg&, Vector& vec) { return PyBool_FromLong(vec.empty()); });
  }
  static PyObject* Size(PyObject*, PyObject* arg) {
    return WithVector(arg, kSize, true, [](const VecArg&, Vector& vec) { return PyLong_FromSize_t(vec.size()); });
  }
  static PyObject* Capacity(PyObject*, PyObject* arg) {
    return WithVector(arg, kCapacity, true,
                      [](const VecArg&, Vector& vec) { return PyLong_FromSize_t(vec.capacity()); });
  }
  static PyObject* Pop(PyObject*, PyObject* arg) {
    return WithVector(arg, kPop, false, [](const VecArg&, Vector& vec) {
      // An empty vector throws with the pop-from-empty text rather than calling back() on nothing.
      if (vec.empty()) throw std::out_of_range(seq::kPopFromEmpty);
      // The last element is moved out and popped before Take makes the Python object, so no
      // reference into the vector exists while Python code may run.
      T value = std::move(vec.back());
      vec.pop_back();
      return E::Take(std::move(value));
    });
  }
  static PyObject* PopBack(PyObject*, PyObject* arg) {
    return WithVector(arg, kPopBack, false, [](const VecArg&, Vector& vec) {
      if (vec.empty()) throw std::out_of_range(seq::kPopFromEmpty);
      vec.pop_back();
      return NoneResult();
    });
  }
  static PyObject* Clear(PyObject*, PyObject* arg) {
    return WithVector(arg, kClear, false, [](const VecArg&, Vector& vec) {
      vec.clear();
      return NoneResult();
    });
  }
  static PyObject* Front(PyObject*, PyObject* arg) {
    return WithVector(arg, kFront, true, [](const VecArg& v, Vector& vec) {
      if (vec.empty()) throw std::out_of_range(seq::kIndexOutOfRange);
      // For FormatInfo this is a live view of element 0, and writes through it change the vector.
      // For strings it is a copy.
      return Element(v, vec, 0);
    });
  }
  static PyObject* Back(PyObject*, PyObject* arg) {
    return WithVector(arg, kBack, true, [](const VecArg& v, Vector& vec) {
      if (vec.empty()) throw std::out_of_range(seq::kIndexOutOfRange);
      return Element(v, vec, vec.size() - 1);
    });
  }
  static PyObject* Begin(PyObject*, PyObject* arg) {
    return WithVector(arg, kBegin, false, [](const VecArg& v, Vector&) { return OpenIterator(v, 0, 1); });
  }
  static PyObject* End(PyObject*, PyObject* arg) {
    return WithVector(arg, kEnd, false, [](const VecArg& v, Vector& vec) {
      return OpenIterator(v, static_cast<int64_t>(vec.size()), 1);
    });
  }
  static PyObject* RBegin(PyObject*, PyObject* arg) {
    return WithVector(arg, kRBegin, false, [](const VecArg& v, Vector& vec) {
      // On an empty vector this starts at -1, the same position REnd gives.
      return OpenIterator(v, static_cast<int64_t>(vec.size()) - 1, -1);
    });
  }
  static PyObject* REnd(PyObject*, PyObject* arg) {
    return WithVector(arg, kREnd, false, [](const VecArg& v, Vector&) { return OpenIterator(v, -1, -1); });
  }
  static PyObject* GetAllocator(PyObject*, PyObject* arg) {
    return WithVector(arg, kGetAllocator, true, [](const VecArg&, Vector&) {
      // Each call returns a new default allocator owned by its Python wrapper.
      return kxwrap::NewPointerObj(new std::allocator<T>(), Type(E::kAllocator), true);
    });
  }
  static PyObject* Delete(PyObject*, PyObject* arg) {
    return kxwrap::Delete(arg, Type(E::kVector), Name(kDelete), Tx().vec.c_str());
  }
  static PyObject* Register(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, Type(E::kVector)); }
  static PyObject* Init(PyObject*, PyObject* args) { return kxwrap::SwigInit(args); }

  // ---- functions with further arguments

  static PyObject* AppendAs(PyObject* args, Op op) {
    PyObject* o[2];
    VecArg v;
    // UnpackTuple takes exactly two arguments, the vector and the value.
    if (!kxwrap::UnpackTuple(args, Name(op), 2, o) || !v.Match(o[0], op, Tx().vec)) return nullptr;
    return SeqGuard([&] {
      // The value is converted before the vector's address is read, because conversion may run
      // Python code.
      T value = Value(o[1], op, 2);
      Vector& vec = v.Get(op, Tx().vec);
      // The growth check runs before push_back, given the current size and one added element.
      seq::CheckGrowth(vec, vec.size(), 1);
      vec.push_back(std::move(value));
      return NoneResult();
    });
  }
  // Append and PushBack share one body and differ only in the name that their errors print.
  static PyObject* Append(PyObject*, PyObject* args) { return AppendAs(args, kAppend); }
  static PyObject* PushBack(PyObject*, PyObject* args) { return AppendAs(args, kPushBack); }

  static PyObject* Swap(PyObject*, PyObject* args) {
    PyObject* o[2];
    VecArg v;
    if (!kxwrap::UnpackTuple(args, Name(kSwap), 2, o) || !v.Match(o[0], kSwap, Tx().vec)) return nullptr;
    kxwrap::PtrRef other;
    // No ref.w check here, so None matches and is then refused as a null reference on argument 2.
    if (!kxwrap::MatchPtr(o[1], Type(E::kVector), other)) {
      kxwrap::ArgError(PyExc_TypeError, Name(kSwap), 2, Tx().other.c_str());
      return nullptr;
    }
    return SeqGuard([&] {
      void* p = nullptr;
      if (!kxwrap::RefPtr(other, &p)) throw PythonErrorSet{};
      if (!p) {
        kxwrap::NullRefError(Name(kSwap), 2, Tx().other.c_str());
        throw PythonErrorSet{};
      }
      Vector& vec = v.Get(kSwap, Tx().vec);
      // Swapping a vector with itself is skipped.
      if (&vec != p) vec.swap(*static_cast<Vector*>(p));
      return NoneResult();
    });
  }

  static PyObject* Assign(PyObject*, PyObject* args) {
    PyObject* o[3];
    VecArg v;
    uint64_t count = 0;
    // The arguments follow vector::assign: count first, then the value.
    if (!kxwrap::UnpackTuple(args, Name(kAssign), 3, o) || !v.Match(o[0], kAssign, Tx().vec) ||
        !ArgCount(o[1], Name(kAssign), 2, Tx().count, &count))
      return nullptr;
    return SeqGuard([&] {
      // The value is converted once and copied into each of the count slots. A count of 0 leaves
      // the vector empty.
      const T value = Value(o[2], kAssign, 3);
      Vector& vec = v.Get(kAssign, Tx().vec);
      seq::CheckGrowth(vec, 0, count);
      vec.assign(static_cast<size_t>(count), value);
      return NoneResult();
    });
  }

  static PyObject* Reserve(PyObject*, PyObject* args) {
    PyObject* o[2];
    VecArg v;
    uint64_t count = 0;
    if (!kxwrap::UnpackTuple(args, Name(kReserve), 2, o) || !v.Match(o[0], kReserve, Tx().vec) ||
        !ArgCount(o[1], Name(kReserve), 2, Tx().count, &count))
      return nullptr;
    return SeqGuard([&] {
      Vector& vec = v.Get(kReserve, Tx().vec);
      // Reserving uses the same growth check as assign, with base 0 and the requested count.
      seq::CheckGrowth(vec, 0, count);
      vec.reserve(static_cast<size_t>(count));
      return NoneResult();
    });
  }

  // ---- overloaded functions: forms tried in order, the first match runs

  static PyObject* New(PyObject*, PyObject* args) {
    PyObject* o[2];
    Py_ssize_t n = 0;
    // Too many arguments: the argument-count TypeError is already set, and RaiseOverloadError
    // extends it with the forms list.
    if (!UnpackUpTo(args, Name(kNew), 2, o, &n)) return RaiseOverloadError(Tx().msg_new);
    uint64_t count = 0;
    SeqArg seq_arg;
    // build runs inside SeqGuard, so conversion and growth errors thrown while building are caught
    // there too.
    auto make = [](auto&& build) {
      return SeqGuard([&] { return kxwrap::NewPointerObj(build(), Type(E::kVector), true, nullptr, false); });
    };
    if (n == 0) return make([] { return new Vector(); });
    // The count form comes before the sequence form, so one int is a count: new_StringVector(3)
    // gives three empty strings, and True gives one.
    if (n == 1 && IsCount(o[0], &count)) {
      return make([&] {
        // The check is made against an empty temporary vector, since no vector exists yet.
        seq::CheckGrowth(Vector(), 0, count);
        return new Vector(static_cast<size_t>(count));
      });
    }
    // Any other single argument must be None, a wrapped vector of this type, or an iterable of
    // valid items.
    if (n == 1 && seq_arg.Check(o[0])) return make([&] { return new Vector(seq_arg.Values(kNew, 1, Tx().seq_new)); });
    // Two arguments must be a count followed by a value, as in the (size_type, value) constructor.
    if (n == 2 && IsCount(o[0], &count) && E::CheckValue(o[1])) {
      return make([&] {
        const T value = Value(o[1], kNew, 2);
        seq::CheckGrowth(Vector(), 0, count);
        return new Vector(static_cast<size_t>(count), value);
      });
    }
    return RaiseOverloadError(Tx().msg_new);
  }

  static PyObject* GetItem(PyObject*, PyObject* args) {
    PyObject* o[2];
    Py_ssize_t n = 0;
    if (!UnpackUpTo(args, Name(kGetItem), 2, o, &n)) return RaiseOverloadError(Tx().msg_getitem);
    SeqArg self;
    int64_t index = 0;
    // The slice form is tried before the index form. self.Check is only a loose test of the first
    // argument, so the first argument must still pass Match before it is used as the vector.
    if (n == 2 && self.Check(o[0]) && PySlice_Check(o[1])) {
      VecArg v;
      if (!v.Match(o[0], kGetItem, Tx().vec)) return nullptr;
      return SeqGuard([&] {
        // The slice is copied inside this block, so the reference into the vector is out of scope
        // before the new Python object is made.
        std::unique_ptr<Vector> part;
        {
          const Vector& vec = v.Get(kGetItem, Tx().vec);
          part = std::make_unique<Vector>(seq::GetSlice(vec, SliceOf(o[1], vec)));
        }
        // release hands the new vector to the wrapper, which owns it because of the true flag.
        return kxwrap::NewPointerObj(part.release(), Type(E::kVector), true);
      });
    }
    if (n == 2 && self.Check(o[0]) && IsIndex(o[1], &index)) {
      VecArg v;
      if (!v.Match(o[0], kGetItem, Tx().vec_const)) return nullptr;
      return SeqGuard([&] {
        const Vector& vec = v.Get(kGetItem, Tx().vec_const);
        // NormalizeIndex maps the signed index onto the current size before Element reads it.
        return Element(v, vec, seq::NormalizeIndex(index, vec.size()));
      });
    }
    return RaiseOverloadError(Tx().msg_getitem);
  }

  // The slice is unpacked before the vector's address is read, because turning slice bounds into
  // ints can call __index__. DelItem and the two-argument SetItem both use this.
  static PyObject* DeleteSliceOf(PyObject* vec_obj, PyObject* slice, Op op) {
    VecArg v;
    if (!v.Match(vec_obj, op, Tx().vec)) return nullptr;
    return SeqGuard([&] {
      Py_ssize_t start = 0, stop = 0, step = 0;
      if (PySlice_Unpack(slice, &start, &stop, &step) < 0) throw PythonErrorSet{};
      Vector& vec = v.Get(op, Tx().vec);
      seq::DeleteSlice(vec, seq::ResolveSlice(start, stop, step, vec.size()));
      return NoneResult();
    });
  }

  static PyObject* DelItem(PyObject*, PyObject* args) {
    PyObject* o[2];
    Py_ssize_t n = 0;
    if (!UnpackUpTo(args, Name(kDelItem), 2, o, &n)) return RaiseOverloadError(Tx().msg_delitem);
    SeqArg self;
    int64_t index = 0;
    if (n == 2 && self.Check(o[0]) && PySlice_Check(o[1])) return DeleteSliceOf(o[0], o[1], kDelItem);
    if (n == 2 && self.Check(o[0]) && IsIndex(o[1], &index)) {
      VecArg v;
      if (!v.Match(o[0], kDelItem, Tx().vec)) return nullptr;
      return SeqGuard([&] {
        Vector& vec = v.Get(kDelItem, Tx().vec);
        // The normalized index is turned into an iterator offset for erase.
        vec.erase(vec.begin() + static_cast<std::ptrdiff_t>(seq::NormalizeIndex(index, vec.size())));
        return NoneResult();
      });
    }
    return RaiseOverloadError(Tx().msg_delitem);
  }

  static PyObject* SetItem(PyObject*, PyObject* args) {
    PyObject* o[3];
    Py_ssize_t n = 0;
    if (!UnpackUpTo(args, Name(kSetItem), 3, o, &n)) return RaiseOverloadError(Tx().msg_setitem);
    SeqArg self, values;
    int64_t index = 0;
    // With only a vector and a slice, __setitem__ deletes that slice, like __delitem__.
    if (n == 2 && self.Check(o[0]) && PySlice_Check(o[1])) return DeleteSliceOf(o[0], o[1], kSetItem);
    // The third argument is probed as a sequence here and converted only inside the guard.
    if (n == 3 && self.Check(o[0]) && PySlice_Check(o[1]) && values.Check(o[2])) {
      VecArg v;
      if (!v.Match(o[0], kSetItem, Tx().vec)) return nullptr;
      return SeqGuard([&] {
        // A copy even when the sequence is this vector: assigning a vector
        // to a slice of itself acts as assigning a copy.
        Vector part = values.Values(kSetItem, 3, Tx().seq_set);
        Py_ssize_t start = 0, stop = 0, step = 0;
        // The slice is unpacked after the values are copied and before the vector's address is
        // read. Both steps can run Python code.
        if (PySlice_Unpack(o[1], &start, &stop, &step) < 0) throw PythonErrorSet{};
        Vector& vec = v.Get(kSetItem, Tx().vec);
        seq::SetSlice(vec, seq::ResolveSlice(start, stop, step, vec.size()), std::move(part));
        return NoneResult();
      });
    }
    // The index form comes last and needs a value that CheckValue accepts.
    if (n == 3 && self.Check(o[0]) && IsIndex(o[1], &index) && E::CheckValue(o[2])) {
      VecArg v;
      if (!v.Match(o[0], kSetItem, Tx().vec)) return nullptr;
      return SeqGuard([&] {
        T value = Value(o[2], kSetItem, 3);
        Vector& vec = v.Get(kSetItem, Tx().vec);
        // The new value replaces the element in place, so the vector's size is unchanged.
        vec[seq::NormalizeIndex(index, vec.size())] = std::move(value);
        return NoneResult();
      });
    }
    return RaiseOverloadError(Tx().msg_setitem);
  }

  static PyObject* Erase(PyObject*, PyObject* args) {
    PyObject* o[3];
    Py_ssize_t n = 0;
    if (!UnpackUpTo(args, Name(kErase), 3, o, &n)) return RaiseOverloadError(Tx().msg_erase);
    SeqArg self;
    // Only forward iterators of this element type are kept. Anything else is null, which makes
    // every erase form fail.
    SeqIterator* first = n >= 2 ? ForwardIterator(o[1]) : nullptr;
    SeqIterator* last = n == 3 ? ForwardIterator(o[2]) : nullptr;
    if ((n == 2 && first && self.Check(o[0])) || (n == 3 && first && last && self.Check(o[0]))) {
      VecArg v;
      if (!v.Match(o[0], kErase, Tx().vec)) return nullptr;
      return SeqGuard([&] {
        Vector& vec = v.Get(kErase, Tx().vec);
        // One iterator must name an element, so end is refused. With a range, first may equal end,
        // which gives an empty erase.
        const size_t from = Place(first, vec, n == 3);
        // For size 3, erase(at 1) removes [1, 2). Positions first 2 and last 1 throw below, rather
        // than erasing a reversed range.
        const size_t to = n == 3 ? Place(last, vec, true) : from + 1;
        if (to < from) throw std::out_of_range(seq::kIndexOutOfRange);
        vec.erase(vec.begin() + static_cast<std::ptrdiff_t>(from), vec.begin() + static_cast<std::ptrdiff_t>(to));
        // The returned iterator sits at from, which now holds the first element after the erased
        // ones, or is end.
        return OpenIterator(v, static_cast<int64_t>(from), 1);
      });
    }
    return RaiseOverloadError(Tx().msg_erase);
  }

  static PyObject* Resize(PyObject*, PyObject* args) {
    PyObject* o[3];
    Py_ssize_t n = 0;
    if (!UnpackUpTo(args, Name(kResize), 3, o, &n)) return RaiseOverloadError(Tx().msg_resize);
    SeqArg self;
    uint64_t count = 0;
    // Two arguments resize with default values. A third argument must pass CheckValue and is used
    // as the fill value.
    if ((n == 2 || n == 3) && self.Check(o[0]) && IsCount(o[1], &count) && (n == 2 || E::CheckValue(o[2]))) {
      VecArg v;
      if (!v.Match(o[0], kResize, Tx().vec)) return nullptr;
      return SeqGuard([&] {
        // The optional fill value is converted before the vector's address is read. The pointer
        // stays null in the two-argument form.
        std::unique_ptr<T> value;
        if (n == 3) value = std::make_unique<T>(Value(o[2], kResize, 3));
        Vector& vec = v.Get(kResize, Tx().vec);
        seq::CheckGrowth(vec, 0, count);
        if (value)
          vec.resize(static_cast<size_t>(count), *value);
        else
          vec.resize(static_cast<size_t>(count));
        return NoneResult();
      });
    }
    return RaiseOverloadError(Tx().msg_resize);
  }

  static PyObject* Insert(PyObject*, PyObject* args) {
    PyObject* o[4];
    Py_ssize_t n = 0;
    if (!UnpackUpTo(args, Name(kInsert), 4, o, &n)) return RaiseOverloadError(Tx().msg_insert);
    SeqArg self;
    // The single-element form inserts one copy, so count starts at 1. Only the four-argument form
    // overwrites it.
    uint64_t count = 1;
    SeqIterator* at = n >= 2 ? ForwardIterator(o[1]) : nullptr;
    // one and many cannot both hold: many is tried only when one failed.
    const bool one = n == 3 && self.Check(o[0]) && at && E::CheckValue(o[2]);
    const bool many = !one && n == 4 && self.Check(o[0]) && at && IsCount(o[2], &count) && E::CheckValue(o[3]);
    if (one || many) {
      VecArg v;
      if (!v.Match(o[0], kInsert, Tx().vec)) return nullptr;
      return SeqGuard([&]() -> PyObject* {
        // The value is always the last argument, so its argument number is n: 3 for one and 4 for
        // many.
        const T value = Value(o[n - 1], kInsert, static_cast<int>(n));
        Vector& vec = v.Get(kInsert, Tx().vec);
        // Insertion may happen at end, which appends.
        const size_t place = Place(at, vec, true);
        seq::CheckGrowth(vec, vec.size(), count);
        vec.insert(vec.begin() + static_cast<std::ptrdiff_t>(place), static_cast<size_t>(count), value);
        // The count form returns None, while the single form returns an iterator at the inserted
        // element.
        if (many) return NoneResult();
        return OpenIterator(v, static_cast<int64_t>(place), 1);
      });
    }
    return RaiseOverloadError(Tx().msg_insert);
  }

  static const PyMethodDef* Methods() {
    // One static table for each element type, with kOpCount entries in Op order. The names point
    // into the static Texts, which stays alive for the whole program.
    static const PyMethodDef table[kOpCount] = {
        {Name(kIter), Iterator, METH_O, nullptr},
        {Name(kBool), Bool, METH_O, nullptr},
        {Name(kLen), Len, METH_O, nullptr},
        {Name(kDelItem), DelItem, METH_VARARGS, nullptr},
        {Name(kGetItem), GetItem, METH_VARARGS, nullptr},
        {Name(kSetItem), SetItem, METH_VARARGS, nullptr},
        {Name(kPop), Pop, METH_O, nullptr},
        {Name(kAppend), Append, METH_VARARGS, nullptr},
        {Name(kEmpty), Empty, METH_O, nullptr},
        {Name(kSize), Size, METH_O, nullptr},
        {Name(kSwap), Swap, METH_VARARGS, nullptr},
        {Name(kBegin), Begin, METH_O, nullptr},
        {Name(kEnd), End, METH_O, nullptr},
        {Name(kRBegin), RBegin, METH_O, nullptr},
        {Name(kREnd), REnd, METH_O, nullptr},
        {Name(kClear), Clear, METH_O, nullptr},
        {Name(kGetAllocator), GetAllocator, METH_O, nullptr},
        {Name(kPopBack), PopBack, METH_O, nullptr},
        {Name(kErase), Erase, METH_VARARGS, nullptr},
        {Name(kNew), New, METH_VARARGS, nullptr},
        {Name(kPushBack), PushBack, METH_VARARGS, nullptr},
        {Name(kFront), Front, METH_O, nullptr},
        {Name(kBack), Back, METH_O, nullptr},
        {Name(kAssign), Assign, METH_VARARGS, nullptr},
        {Name(kResize), Resize, METH_VARARGS, nullptr},
        {Name(kInsert), Insert, METH_VARARGS, nullptr},
        {Name(kReserve), Reserve, METH_VARARGS, nullptr},
        {Name(kCapacity), Capacity, METH_O, nullptr},
        {Name(kDelete), Delete, METH_O, nullptr},
        {Name(kRegister), Register, METH_O, nullptr},
        {Name(kInit), Init, METH_VARARGS, nullptr},
    };
    // The caller gets the table together with kOpCount as its length.
    return table;
  }
};

}  // namespace
}  // namespace vector_wrap

// The two exported groups differ only in the element type of the template they instantiate.
MethodGroup FormatInfoVectorMethods() {
  return {vector_wrap::Vec<vector_wrap::InfoElems>::Methods(), vector_wrap::kOpCount};
}

MethodGroup StringVectorMethods() {
  return {vector_wrap::Vec<vector_wrap::StringElems>::Methods(), vector_wrap::kOpCount};
}

}  // namespace kxio::module
