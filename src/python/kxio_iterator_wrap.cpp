// `_kxio`: the iterator objects of the two vector types (the Python class
// SwigPyIterator is built on these functions).
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "python/kxio_sequence_internal.h"
#include "python/sequence_ops.h"

namespace kxio::module {

namespace {

// Open iterators move freely; keeping their places far from the integer
// limits keeps every difference of two places representable.
constexpr int64_t kPlaceLimit = int64_t{1} << 60;

}  // namespace

// The iterator holds a strong reference to the sequence wrapper for its whole life. The destructor
// balances it.
SeqIterator::SeqIterator(const SeqKind* kind, kxwrap::WrapObject* seq, int64_t pos, int dir, bool bounded,
                         int64_t end)
    : kind_(kind), seq_(seq), pos_(pos), dir_(dir), bounded_(bounded), end_(end) {
  Py_INCREF(reinterpret_cast<PyObject*>(seq_));
}

// Each copy takes its own reference, so copies and the original can be destroyed in any order.
SeqIterator::SeqIterator(const SeqIterator& other)
    : kind_(other.kind_),
      seq_(other.seq_),
      pos_(other.pos_),
      dir_(other.dir_),
      bounded_(other.bounded_),
      end_(other.end_) {
  Py_INCREF(reinterpret_cast<PyObject*>(seq_));
}

SeqIterator::~SeqIterator() { Py_DECREF(reinterpret_cast<PyObject*>(seq_)); }

// Resolves the wrapper to the vector at every use. If RefPtr fails, its Python error stays set. A
// null vector means the container is gone and becomes ValueError.
void* SeqIterator::Vector() const {
  void* vec = nullptr;
  if (!kxwrap::RefPtr(kxwrap::PtrRef{seq_, nullptr}, &vec)) throw PythonErrorSet{};
  if (!vec) {
    PyErr_SetString(PyExc_ValueError, kContainerGone);
    throw PythonErrorSet{};
  }
  return vec;
}

// Like Vector, but it never leaves an error pending: failure simply yields null. This suits Equal,
// which must not raise.
void* SeqIterator::TryVector() const {
  void* vec = nullptr;
  if (!kxwrap::RefPtr(kxwrap::PtrRef{seq_, nullptr}, &vec)) PyErr_Clear();
  return vec;
}

// The vector's current size is checked on every read because the vector may have shrunk since the
// iterator was made. A bounded iterator also stops at end_.
PyObject* SeqIterator::Value() const {
  const void* vec = Vector();
  if (bounded_ && pos_ >= end_) throw StopIterationSignal{};
  if (pos_ < 0 || static_cast<uint64_t>(pos_) >= kind_->size(vec)) throw StopIterationSignal{};
  PyObject* value = kind_->value(vec, static_cast<size_t>(pos_));
  if (!value) throw PythonErrorSet{};
  return value;
}

// n is capped first, so the cast and the product cannot overflow. With |pos_| and n both at most
// 2^60, the sum stays within 2^61. Example: pos_ 5, n 3, sign -1 gives 2.
void SeqIterator::MoveOpen(uint64_t n, int sign) {
  if (n > static_cast<uint64_t>(kPlaceLimit)) throw std::out_of_range(seq::kIndexOutOfRange);
  const int64_t to = pos_ + sign * static_cast<int64_t>(n);
  if (to > kPlaceLimit || to < -kPlaceLimit) throw std::out_of_range(seq::kIndexOutOfRange);
  pos_ = to;
}

// A bounded iterator clamps at end_ and ignores dir_. Example: pos_ 3, end_ 5, n 4 gives room 2;
// pos_ becomes 5 and stop is signalled.
void SeqIterator::Incr(uint64_t n) {
  if (!bounded_) return MoveOpen(n, dir_);
  const auto room = static_cast<uint64_t>(end_ > pos_ ? end_ - pos_ : 0);
  const uint64_t steps = n < room ? n : room;
  pos_ += static_cast<int64_t>(steps);
  if (steps < n) throw StopIterationSignal{};
}

// A bounded iterator clamps at 0. Example: pos_ 2, n 5 moves pos_ to 0 and then signals stop.
void SeqIterator::Decr(uint64_t n) {
  if (!bounded_) return MoveOpen(n, -dir_);
  const auto room = static_cast<uint64_t>(pos_ > 0 ? pos_ : 0);
  const uint64_t steps = n < room ? n : room;
  pos_ -= static_cast<int64_t>(steps);
  if (steps < n) throw StopIterationSignal{};
}

// The result is signed by dir_, so for a reverse iterator a later place counts as positive.
// Example: pos_ 7, x.pos_ 4, dir_ -1 gives 3.
int64_t SeqIterator::Distance(const SeqIterator& x) const {
  if (!SameKind(x)) throw BadIteratorType{};
  return (x.pos_ - pos_) * dir_;
}

// Same place and same wrapper are equal. Two different wrappers count as equal only if both
// resolve to the same live vector; a gone container compares unequal.
bool SeqIterator::Equal(const SeqIterator& x) const {
  if (!SameKind(x)) throw BadIteratorType{};
  if (pos_ != x.pos_) return false;
  if (seq_ == x.seq_) return true;
  const void* a = TryVector();
  return a && a == x.TryVector();
}

// Installed as the iterator type's delete function in the module's type table.
void DeleteIterator(void* it) { delete static_cast<SeqIterator*>(it); }

// Each form is indented four spaces and ends with a newline, so the list can be appended directly
// to OverloadMessage.
std::string OverloadForms(std::initializer_list<std::string> forms) {
  std::string text;
  for (const std::string& form : forms) text += "    " + form + "\n";
  return text;
}

std::string OverloadMessage(const char* name, const std::string& forms) {
  return std::string("Wrong number or type of arguments for overloaded function '") + name +
         "'.\n  Possible C/C++ prototypes are:\n" + forms;
}

// A pending TypeError keeps its type and traceback and gets the message appended as additional
// information. Any other pending error is replaced by a plain TypeError. The function always
// returns null.
PyObject* RaiseOverloadError(const std::string& message) {
  if (PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_TypeError)) {
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyObject* text = PyUnicode_FromFormat("%S\nAdditional information:\n%s", value, message.c_str());
    Py_XDECREF(value);
    // If formatting fails, its own error stays set and the fetched type and traceback are
    // released.
    if (!text) {
      Py_XDECREF(type);
      Py_XDECREF(trace);
      return nullptr;
    }
    PyErr_Restore(type, text, trace);
  } else {
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, message.c_str());
  }
  return nullptr;
}

PyObject* NewIteratorObj(SeqIterator* it) { return kxwrap::NewPointerObj(it, Type(kIterator), true); }

// Returns null for anything that is not an iterator wrapper, or for a wrapper that holds no
// object.
SeqIterator* IteratorOf(PyObject* obj) {
  kxwrap::PtrRef ref;
  if (!kxwrap::MatchPtr(obj, Type(kIterator), ref) || !ref.w) return nullptr;
  return static_cast<SeqIterator*>(ref.w->ptr);
}

namespace iterator_wrap {
namespace {

constexpr const char* kSelf = "swig::SwigPyIterator *";
constexpr const char* kConstSelf = "swig::SwigPyIterator const *";
constexpr const char* kOtherRef = "swig::SwigPyIterator const &";
constexpr const char* kPtrdiffT = "ptrdiff_t";

// The iterator of argument 1; TypeError for anything else, None included.
bool ArgSelf(PyObject* obj, const char* method, const char* type, SeqIterator** out) {
  void* p = nullptr;
  if (!kxwrap::ArgPointer(obj, Type(kIterator), method, 1, &p, type)) return false;
  if (!p) {
    kxwrap::NullRefError(method, 1, type);
    return false;
  }
  *out = static_cast<SeqIterator*>(p);
  return true;
}

// The other iterator of distance and equal (a reference: None refused).
bool ArgOther(PyObject* obj, const char* method, SeqIterator** out) {
  void* p = nullptr;
  if (!kxwrap::ArgPointer(obj, Type(kIterator), method, 2, &p, kOtherRef)) return false;
  if (!p) {
    kxwrap::NullRefError(method, 2, kOtherRef);
    return false;
  }
  *out = static_cast<SeqIterator*>(p);
  return true;
}

// A ptrdiff_t argument: TypeError for a non-int, OverflowError out of
// range, both with the argument message.
bool ArgDiff(PyObject* obj, const char* method, int argno, int64_t& out) {
  // PyLong_Check rejects floats and other numbers. The -1 test catches conversion errors that are
  // not reported as overflow.
  if (!PyLong_Check(obj)) {
    kxwrap::ArgError(PyExc_TypeError, method, argno, kPtrdiffT);
    return false;
  }
  int overflow = 0;
  out = PyLong_AsLongLongAndOverflow(obj, &overflow);
  // Any conversion error is cleared and replaced by the standard argument message.
  if (overflow || (out == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    kxwrap::ArgError(PyExc_OverflowError, method, argno, kPtrdiffT);
    return false;
  }
  return true;
}

// Returns a new reference, as every wrapper result must be.
PyObject* Self(PyObject* obj) {
  Py_INCREF(obj);
  return obj;
}

// Moves `it` by a signed count.
void Advance(SeqIterator* it, int64_t n) {
  // A count of 0 goes to Decr(0), which moves nothing and never signals. -INT64_MIN would
  // overflow, so its magnitude 2^63 is written directly. An open iterator then rejects it as out
  // of range, and a bounded one clamps at 0.
  if (n > 0)
    it->Incr(static_cast<uint64_t>(n));
  else
    it->Decr(n == INT64_MIN ? uint64_t{1} << 63 : static_cast<uint64_t>(-n));
}

// distance and equal report another kind of iterator as RuntimeError whose
// value is an opaque wrapper of the failure.
PyObject* RaiseBadIteratorObject() {
  // PyErr_SetObject takes its own reference to the value, so the local reference is dropped
  // afterwards.
  PyObject* failure =
      kxwrap::NewPointerObj(new std::invalid_argument(kBadIteratorType), Type(kInvalidArgument), true, nullptr, false);
  if (!failure) return nullptr;
  PyErr_SetObject(PyExc_RuntimeError, failure);
  Py_DECREF(failure);
  return nullptr;
}

PyObject* DeleteIter(PyObject*, PyObject* arg) {
  return kxwrap::Delete(arg, Type(kIterator), "delete_SwigPyIterator", kSelf);
}

PyObject* Value(PyObject*, PyObject* arg) {
  SeqIterator* it = nullptr;
  if (!ArgSelf(arg, "SwigPyIterator_value", kConstSelf, &it)) return nullptr;
  return SeqGuard([&] { return it->Value(); });
}

// incr and decr take an optional count; the forms are tried without it
// first.
PyObject* Step(PyObject* args, const char* name, const std::string& prototypes, bool forward) {
  // More than two arguments gives a TypeError, which RaiseOverloadError then extends with the
  // prototypes. A negative count makes PyLong_AsUnsignedLongLong fail, and that counts as a
  // non-matching form.
  const Py_ssize_t n = PyTuple_Size(args);
  PyObject* self = n >= 1 ? PyTuple_GetItem(args, 0) : nullptr;
  if (n > 2) {
    PyErr_Format(PyExc_TypeError, "%s expected %s%d arguments, got %d", name, "at most ", 2, static_cast<int>(n));
  } else if (self && IteratorOf(self) != nullptr) {
    uint64_t count = 1;
    PyObject* arg = n == 2 ? PyTuple_GetItem(args, 1) : nullptr;
    // The comma expression stores the count and then tests for a conversion error. With no second
    // argument the count stays 1.
    const bool count_ok = !arg || (PyLong_Check(arg) && (count = PyLong_AsUnsignedLongLong(arg), !PyErr_Occurred()));
    if (count_ok) {
      SeqIterator* it = IteratorOf(self);
      return SeqGuard([&] {
        forward ? it->Incr(count) : it->Decr(count);
        return Self(self);
      });
    }
    // The conversion error is cleared, so RaiseOverloadError sets a plain TypeError carrying the
    // prototypes.
    PyErr_Clear();
  }
  return RaiseOverloadError(OverloadMessage(name, prototypes));
}

PyObject* Incr(PyObject*, PyObject* args) {
  // Built once on the first call and kept for the life of the process.
  static const std::string* const kForms =
      new std::string(OverloadForms({"swig::SwigPyIterator::incr(size_t)", "swig::SwigPyIterator::incr()"}));
  return Step(args, "SwigPyIterator_incr", *kForms, true);
}

PyObject* Decr(PyObject*, PyObject* args) {
  static const std::string* const kForms =
      new std::string(OverloadForms({"swig::SwigPyIterator::decr(size_t)", "swig::SwigPyIterator::decr()"}));
  return Step(args, "SwigPyIterator_decr", *kForms, false);
}

PyObject* Distance(PyObject*, PyObject* args) {
  static constexpr const char* kName = "SwigPyIterator_distance";
  PyObject* o[2];
  SeqIterator *it = nullptr, *other = nullptr;
  if (!kxwrap::UnpackTuple(args, kName, 2, o) || !ArgSelf(o[0], kName, kConstSelf, &it) ||
      !ArgOther(o[1], kName, &other))
    return nullptr;
  // The kind is checked here so that a mismatch becomes the RuntimeError wrapping
  // invalid_argument, instead of reaching Distance's own throw.
  if (!it->SameKind(*other)) return RaiseBadIteratorObject();
  return PyLong_FromLongLong(it->Distance(*other));
}

PyObject* Equal(PyObject*, PyObject* args) {
  static constexpr const char* kName = "SwigPyIterator_equal";
  PyObject* o[2];
  SeqIterator *it = nullptr, *other = nullptr;
  if (!kxwrap::UnpackTuple(args, kName, 2, o) || !ArgSelf(o[0], kName, kConstSelf, &it) ||
      !ArgOther(o[1], kName, &other))
    return nullptr;
  if (!it->SameKind(*other)) return RaiseBadIteratorObject();
  return PyBool_FromLong(it->Equal(*other));
}

PyObject* Copy(PyObject*, PyObject* arg) {
  SeqIterator* it = nullptr;
  if (!ArgSelf(arg, "SwigPyIterator_copy", kConstSelf, &it)) return nullptr;
  // The copy takes its own reference to the sequence and is owned by its new wrapper.
  return SeqGuard([&] { return NewIteratorObj(new SeqIterator(*it)); });
}

PyObject* Next(PyObject*, PyObject* arg) {
  SeqIterator* it = nullptr;
  if (!ArgSelf(arg, "SwigPyIterator___next__", kSelf, &it)) return nullptr;
  return SeqGuard([&]() -> PyObject* {
    // The value is read before moving, so the iterator advances only past an element that actually
    // exists.
    PyObject* value = it->Value();
    try {
      it->Incr(1);
    } catch (...) {
      // If the move fails, for example an open iterator hitting the place limit, the value already
      // read is released before the exception goes on.
      Py_DECREF(value);
      throw;
    }
    return value;
  });
}

PyObject* Previous(PyObject*, PyObject* arg) {
  SeqIterator* it = nullptr;
  if (!ArgSelf(arg, "SwigPyIterator_previous", kSelf, &it)) return nullptr;
  return SeqGuard([&] {
    // Moving first and reading second mirrors Next: previous returns the element the iterator now
    // stands on.
    it->Decr(1);
    return it->Value();
  });
}

// advance, +=, -=: move in place by a signed count; the iterator itself is
// the result.
PyObject* MoveBy(PyObject* args, const char* name, int sign) {
  PyObject* o[2];
  SeqIterator* it = nullptr;
  int64_t n = 0;
  if (!kxwrap::UnpackTuple(args, name, 2, o) || !ArgSelf(o[0], name, kSelf, &it) || !ArgDiff(o[1], name, 2, n))
    return nullptr;
  return SeqGuard([&] {
    // sign * n would overflow for INT64_MIN when negated, so it is rejected as out of range first.
    if (sign < 0 && n == INT64_MIN) throw std::out_of_range(seq::kIndexOutOfRange);
    Advance(it, sign * n);
    return Self(o[0]);
  });
}

PyObject* AdvanceBy(PyObject*, PyObject* args) { return MoveBy(args, "SwigPyIterator_advance", 1); }
PyObject* InPlaceAdd(PyObject*, PyObject* args) { return MoveBy(args, "SwigPyIterator___iadd__", 1); }
PyObject* InPlaceSub(PyObject*, PyObject* args) { return MoveBy(args, "SwigPyIterator___isub__", -1); }

// The operators answer NotImplemented for an operand they do not take, so
// that Python's own fallback applies.
PyObject* NotImplemented() {
  // The error from the failed argument check must not stay pending alongside the NotImplemented
  // result.
  PyErr_Clear();
  Py_RETURN_NOTIMPLEMENTED;
}

PyObject* Compare(PyObject* args, const char* name, bool equal) {
  PyObject* o[2];
  if (!kxwrap::UnpackTuple(args, name, 2, o)) return nullptr;
  SeqIterator* it = nullptr;
  // A bad tuple size still raises. A wrong operand on either side yields NotImplemented instead.
  if (!ArgSelf(o[0], name, kConstSelf, &it)) return NotImplemented();
  SeqIterator* other = IteratorOf(o[1]);
  if (!other) return NotImplemented();
  return SeqGuard([&] { return PyBool_FromLong(it->Equal(*other) == equal); });
}

PyObject* Eq(PyObject*, PyObject* args) { return Compare(args, "SwigPyIterator___eq__", true); }
PyObject* Ne(PyObject*, PyObject* args) { return Compare(args, "SwigPyIterator___ne__", false); }

// A moved copy, for `+` and `-` with an integer.
PyObject* MovedCopy(PyObject* args, const char* name, int sign) {
  PyObject* o[2];
  if (!kxwrap::UnpackTuple(args, name, 2, o)) return nullptr;
  SeqIterator* it = nullptr;
  int64_t n = 0;
  if (!ArgSelf(o[0], name, kConstSelf, &it) || !ArgDiff(o[1], name, 2, n)) {
    // A TypeError (not an iterator, or not an int) lets Python try the reflected operation. An
    // OverflowError is raised as is.
    if (PyErr_ExceptionMatches(PyExc_TypeError)) return NotImplemented();
    return nullptr;  // an integer out of range is an error, not another kind of operand
  }
  return SeqGuard([&] {
    if (sign < 0 && n == INT64_MIN) throw std::out_of_range(seq::kIndexOutOfRange);
    // The unique_ptr frees the copy if Advance throws. The wrapper takes ownership only on
    // success.
    auto copy = std::make_unique<SeqIterator>(*it);
    Advance(copy.get(), sign * n);
    return NewIteratorObj(copy.release());
  });
}

PyObject* Add(PyObject*, PyObject* args) { return MovedCopy(args, "SwigPyIterator___add__", 1); }

// Only two argument shapes are accepted: iterator minus iterator, and iterator minus int. Anything
// else, including a wrong tuple size, yields NotImplemented.
PyObject* Sub(PyObject*, PyObject* args) {
  static constexpr const char* kName = "SwigPyIterator___sub__";
  if (PyTuple_Size(args) == 2) {
    SeqIterator* it = IteratorOf(PyTuple_GetItem(args, 0));
    SeqIterator* other = IteratorOf(PyTuple_GetItem(args, 1));
    // Gives the distance from the right operand to the left one. Example: positions 5 and 2 with
    // dir 1 give 3.
    if (it && other) return SeqGuard([&] { return PyLong_FromLongLong(other->Distance(*it)); });
    if (it && PyLong_Check(PyTuple_GetItem(args, 1))) return MovedCopy(args, kName, -1);
  }
  return NotImplemented();
}

PyObject* Register(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, Type(kIterator)); }

// Each name listed here is the attribute the Python iterator class calls. METH_O entries receive
// the bare object rather than a tuple.
const PyMethodDef kMethods[] = {
    {"delete_SwigPyIterator", DeleteIter, METH_O, nullptr},
    {"SwigPyIterator_value", Value, METH_O, nullptr},
    {"SwigPyIterator_incr", Incr, METH_VARARGS, nullptr},
    {"SwigPyIterator_decr", Decr, METH_VARARGS, nullptr},
    {"SwigPyIterator_distance", Distance, METH_VARARGS, nullptr},
    {"SwigPyIterator_equal", Equal, METH_VARARGS, nullptr},
    {"SwigPyIterator_copy", Copy, METH_O, nullptr},
    {"SwigPyIterator___next__", Next, METH_O, nullptr},
    {"SwigPyIterator_previous", Previous, METH_O, nullptr},
    {"SwigPyIterator_advance", AdvanceBy, METH_VARARGS, nullptr},
    {"SwigPyIterator___eq__", Eq, METH_VARARGS, nullptr},
    {"SwigPyIterator___ne__", Ne, METH_VARARGS, nullptr},
    {"SwigPyIterator___iadd__", InPlaceAdd, METH_VARARGS, nullptr},
    {"SwigPyIterator___isub__", InPlaceSub, METH_VARARGS, nullptr},
    {"SwigPyIterator___add__", Add, METH_VARARGS, nullptr},
    {"SwigPyIterator___sub__", Sub, METH_VARARGS, nullptr},
    {"SwigPyIterator_swigregister", Register, METH_O, nullptr},
};

}  // namespace
}  // namespace iterator_wrap

// The table and its length are handed to MethodTable, which copies them into the module's method
// table.
MethodGroup IteratorMethods() { return {iterator_wrap::kMethods, std::size(iterator_wrap::kMethods)}; }

}  // namespace kxio::module
