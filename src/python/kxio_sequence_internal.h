#pragma once
// Shared by the sources of `_kxio` that wrap the two vector types and their
// iterators: the iterator object, the signals the wrappers throw inside
// their guard, and the views' failure text.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "python/kxio_module_internal.h"

namespace kxio::module {

// A view or iterator whose container was deleted (or whose description, for
// the extension list of a FormatInfo).
inline constexpr const char* kContainerGone = "the container of this view has been deleted";

// Thrown inside SeqGuard once a Python error is set.
struct PythonErrorSet {};
// Thrown inside SeqGuard: StopIteration, whose value is None.
struct StopIterationSignal {};
// Iterators of different kinds compared or subtracted: RuntimeError
// "bad iterator type" (distance and equal raise their own form).
struct BadIteratorType {};

inline constexpr const char* kBadIteratorType = "bad iterator type";

// Guard for the sequence wrappers: the signals above, std::out_of_range as
// IndexError and std::invalid_argument as ValueError, everything else as
// Guard maps it.
template <class F>
PyObject* SeqGuard(F&& body) {
  return Guard([&]() -> PyObject* {
    try {
      return body();
    } catch (const PythonErrorSet&) {
    } catch (const StopIterationSignal&) {
      PyErr_SetObject(PyExc_StopIteration, Py_None);
    } catch (const BadIteratorType&) {
      PyErr_SetString(PyExc_RuntimeError, kBadIteratorType);
    } catch (const std::out_of_range& e) {
      PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
    return nullptr;
  });
}

// What an iterator needs of its vector type.
struct SeqKind {
  size_t (*size)(const void* vec);
  // Element `i` as a new Python object: an owned copy, or a str.
  PyObject* (*value)(const void* vec, size_t i);
};

// An iterator of a vector, as Python holds it. Places are element indexes,
// read against the vector as it is at each use, and the iterator keeps the
// vector's wrapper alive: an iterator of a vector that has changed or gone
// away never reaches freed memory. A reverse iterator walks the indexes
// down (rbegin is the last element, rend is -1).
//
// Bounded iterators (made for Python iteration) stop at the places the
// vector had when they were made; open ones move freely, but reading
// outside the elements stops the iteration instead of reading.
class SeqIterator {
 public:
  SeqIterator(const SeqKind* kind, kxwrap::WrapObject* seq, int64_t pos, int dir, bool bounded, int64_t end);
  SeqIterator(const SeqIterator& other);
  SeqIterator& operator=(const SeqIterator&) = delete;
  ~SeqIterator();

  const SeqKind* kind() const { return kind_; }
  int dir() const { return dir_; }
  int64_t pos() const { return pos_; }

  // The vector now; throws PythonErrorSet when it is gone.
  void* Vector() const;
  // The element at the place; StopIterationSignal outside the elements
  // (or at the end place of a bounded iterator).
  PyObject* Value() const;
  // Move n places forward or back. A bounded iterator moves as far as its
  // bounds allow and then throws StopIterationSignal.
  void Incr(uint64_t n);
  void Decr(uint64_t n);
  // Places from this iterator to `x`; BadIteratorType for another kind.
  int64_t Distance(const SeqIterator& x) const;
  // Same vector and place; BadIteratorType for another kind.
  bool Equal(const SeqIterator& x) const;
  bool SameKind(const SeqIterator& x) const { return kind_ == x.kind_ && dir_ == x.dir_; }

 private:
  void MoveOpen(uint64_t n, int sign);
  void* TryVector() const;

  const SeqKind* kind_;
  kxwrap::WrapObject* seq_;  // strong
  int64_t pos_;
  int dir_;
  bool bounded_;
  int64_t end_;  // bounded only; the first place is 0
};

// The overload message of a function: its form lines, each indented and
// ended by a newline (OverloadForms), after the heading naming `name`.
std::string OverloadForms(std::initializer_list<std::string> forms);
std::string OverloadMessage(const char* name, const std::string& forms);
// Raises the overload message as TypeError; a TypeError already pending
// (too many arguments) is kept and extended by "Additional information:"
// and the message. Returns null.
PyObject* RaiseOverloadError(const std::string& message);

// A new iterator object of the registered iterator class, owning `it`.
PyObject* NewIteratorObj(SeqIterator* it);
// The iterator an argument wraps, or null (no error set) when it wraps none.
SeqIterator* IteratorOf(PyObject* obj);

}  // namespace kxio::module
