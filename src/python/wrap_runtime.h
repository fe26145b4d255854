#pragma once
// The wrapper runtime shared by `_kxio` and its sibling extension modules
// (`quorvel._kxchem`, `quorvel._kxgrid`, `quorvel._kxreader`). Each module links its own copy of
// this code, but every copy meets the others in the interpreter-wide module
// "swig_runtime_data5":
//
//  - the wrapper object type (`WrapObject`, "swig_runtime_data5.SwigPyObject")
//    is made once and reused by every later module, so that a pointer wrapped
//    in one module can be read in another;
//  - each module owns a table of type records; the tables are linked into one
//    circular list behind the capsule "swig_runtime_data5.type_pointer_capsule"
//    and, on joining, a module adopts the records that an earlier module
//    already published under the same name, so both modules agree on one
//    record (and its casts) per C++ type.
//
// Usage in a module's execution step:
//
//   static kxwrap::TypeInfo mol{"_p_KxChem__KxMolBase", "KxChem::KxMolBase *", ...};
//   static kxwrap::TypeInfo* types[] = {&mol, ...};
//   static kxwrap::ModuleInfo info{types, std::size(types)};
//   if (!kxwrap::InitRuntime() || !kxwrap::JoinTypeTable(&info)) return -1;
//   ... then use types[i] (never &mol) in wrappers.
//
// Everything here runs under the interpreter lock. Nothing is released at
// interpreter end: the records live for the process.
#ifndef Py_LIMITED_API
#error "the wrapper runtime is built for the stable interface"
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace kxwrap {

struct TypeInfo;

// A type `from` whose pointers convert to the record that holds this entry.
struct CastInfo {
  TypeInfo* from;
  void* (*convert)(void*);  // null: the pointer is used unchanged
  CastInfo* next;
};

// One wrapped C++ type. `destroy` deletes an owned pointer of the type;
// `klass` is the Python proxy class bound by `_swigregister` (a new
// reference, kept for the process), used to wrap pointers returned later.
// `api` is what the module that owns the type lends to the other modules of
// the family (a table of C functions, say) without showing Python anything:
// since the modules share one record per type, a module that joined after
// the lender finds it in its own record of the type. Null when none is lent.
struct TypeInfo {
  const char* name;  // mangled name: "_p_KxChem__KxMolBase"
  const char* str;   // declared type, as messages print it: "KxChem::KxMolBase *"
  void (*destroy)(void*);
  CastInfo* cast;
  PyObject* klass;
  const void* api = nullptr;
};

// A module's type table; `next` links the tables of all modules in a circle.
struct ModuleInfo {
  TypeInfo** types;
  size_t size;
  ModuleInfo* next;
  bool joined;
};

struct WrapObject;

// Finds the element that a resolving view designates: its address now, or
// null with a Python error set when the element no longer exists.
using ViewResolver = void* (*)(const WrapObject* view);

// The wrapper object. `ptr` comes first after the object header, where every
// module of the family expects it. `owner` keeps alive the object a view
// points into (null for anything that is not a view).
//
// A resolving view (`resolve` not null) is checked anew on every use, so
// that a view of a container that has shrunk, grown into new storage, been
// refilled or been deleted fails cleanly instead of reaching freed memory.
// Either it holds no address at all (`ptr` null) and designates place
// `index` of the container wrapped by `owner` (a WrapObject), or it is
// pinned: `ptr` is the element's address, good for as long as the owner's
// object exists and the owner's `epoch` is the one the view was made at.
//
// `epoch` counts, on a wrapper whose object has pinned views (a molecule and
// its atoms), the times the object's parts were replaced wholesale; see
// DetachViews.
struct WrapObject {
  PyObject_HEAD
  void* ptr;
  TypeInfo* ty;
  int own;
  PyObject* next;  // further wrapper objects appended to this one
  PyObject* owner;
  ViewResolver resolve;
  Py_ssize_t index;
  uint64_t epoch;
};

inline constexpr int kOwn = 1;
inline constexpr int kDisown = 1;

// Steps 1 and 2 of module execution: the runtime module, the string "this",
// the type-lookup cache and the object types. False with a Python error set.
bool InitRuntime();
// Step 3: links `info` into the shared list (once) and, the first time,
// adopts earlier modules' records of the same names, merging the casts.
// Publishes the table when no module has. False with a Python error set.
bool JoinTypeTable(ModuleInfo* info);

// The wrapper object type; valid after InitRuntime.
PyTypeObject* WrapObjectType();
// The interned "this".
PyObject* ThisString();
// The wrapper object of `obj`: `obj` itself, or the wrapper held in its
// attribute "this" (a missing attribute is cleared). Borrowed; null if none.
WrapObject* GetWrapObject(PyObject* obj);

// A wrapper that matched a type, its pointer not read yet.
struct PtrRef {
  WrapObject* w = nullptr;              // null for None
  void* (*convert)(void*) = nullptr;    // the cast to the matched type, if any
};

// Whether a wrapped object whose type record is named `held` (a record of
// this runtime or of another copy of it, whose records begin with the name
// too) is of type `ty` or of a type with a cast to it; `convert` receives
// that cast (null when the pointer is used unchanged).
bool TypeMatches(const char* held, const TypeInfo* ty, void* (**convert)(void*));

// The type test of ConvertPtr alone: true for None (`ref.w` null) and for a
// wrapper of `ty` or of a type with a cast to `ty`. Reads no pointer, so a
// view is matched even when its element is gone. False, no error set, when
// `obj` holds nothing convertible.
bool MatchPtr(PyObject* obj, TypeInfo* ty, PtrRef& ref);
// The pointer of a matched wrapper, a view resolved now. Null for None and
// for a wrapper whose object was deleted. False with a Python error set when
// a view's element no longer exists.
bool RefPtr(const PtrRef& ref, void** ptr);

// Converts `obj` to a pointer of type `ty`: None gives a null pointer; a
// wrapper of `ty` or of a type with a cast to `ty` gives its pointer. With
// `disown`, the wrapper found stops owning the object. False, no error set,
// when `obj` holds nothing convertible; false with the view's error set when
// `obj` is a view whose element no longer exists.
bool ConvertPtr(PyObject* obj, void** ptr, TypeInfo* ty, bool disown = false, WrapObject** found = nullptr);

// A new Python object for `ptr`: an instance of the type's registered proxy
// class holding the wrapper in "this", or the bare wrapper object when no
// class is registered. With `own`, the wrapper deletes the object when it
// goes away. `owner` (may be null) is kept alive as long as the wrapper.
// Null pointers give None. On failure an owned pointer is deleted.
// Constructors (`new_*`) pass `shadow` false: they hand the bare wrapper to
// the proxy class's __init__, which stores it in "this".
PyObject* NewPointerObj(void* ptr, TypeInfo* ty, bool own, PyObject* owner = nullptr, bool shadow = true);

// A new instance of `klass` made without running its __init__ (as
// `klass.__new__(klass)` makes it) that holds `wrapper` (stolen) in "this".
// Null with an error set; the wrapper is then let go of.
PyObject* NewProxy(PyObject* klass, PyObject* wrapper);

// A new resolving view of type `ty` on place `index` of the container that
// `owner` wraps (kept alive by the view); an instance of the type's proxy
// class when one is registered. The view never owns anything.
PyObject* NewViewObj(TypeInfo* ty, WrapObject* owner, ViewResolver resolve, Py_ssize_t index);

// A new pinned view of type `ty` on the part at `ptr` of the object that
// `owner` wraps (kept alive by the view). Every use succeeds while the
// owner's object exists and DetachViews has not been called on the owner
// since; otherwise it raises ValueError with kDetachedView.
PyObject* NewPinnedViewObj(void* ptr, TypeInfo* ty, WrapObject* owner);
inline constexpr const char* kDetachedView = "the view has been detached";
// Detaches every pinned view made so far on the object `owner` wraps: to be
// called before anything that may destroy the object's parts (a molecule
// cleared or filled anew).
inline void DetachViews(WrapObject* owner) { ++owner->epoch; }

// The conventions of every (V) entry: exactly `n` arguments.
bool UnpackTuple(PyObject* args, const char* name, Py_ssize_t n, PyObject** objs);

// "in method 'NAME', argument N of type 'TYPE'" raised as `exc`.
void ArgError(PyObject* exc, const char* method, int argno, const char* type);
// "invalid null reference in method 'NAME', argument N of type 'TYPE'".
void NullRefError(const char* method, int argno, const char* type);

// Argument conversions with the messages of the conventions above.
// `type` is the parameter's declared type as the messages print it.
bool ArgString(PyObject* obj, const char* method, int argno, std::string& out,
               const char* type = "std::string const &");
// As ArgString, but a str may also carry the surrogate escapes of the text
// results (FromString): they give back the bytes they stand for, so text
// that came out of the module goes back in unchanged.
bool ArgText(PyObject* obj, const char* method, int argno, std::string& out,
             const char* type = "std::string const &");
// Whether ArgString would take `obj` (None included, since None is refused
// only as a null reference). Never leaves an error set.
bool IsStringArg(PyObject* obj);
bool ArgUnsigned(PyObject* obj, const char* method, int argno, unsigned int& out);
bool ArgBool(PyObject* obj, const char* method, int argno, bool& out);
// A pointer of type `ty`; the message names `type` (default: the type's
// declared name).
bool ArgPointer(PyObject* obj, TypeInfo* ty, const char* method, int argno, void** out,
                const char* type = nullptr);

// Sets the Python error for the C++ exception being handled: MemoryError for
// a failed allocation, RuntimeError with the message for any other
// std::exception, RuntimeError "Unknown C++ exception" for anything else.
// Only inside a catch block.
void RaiseCurrentException() noexcept;

// A C++ exception that reaches the interpreter ends the process, so every
// function that the interpreter calls (a method-table entry, a type slot, an
// execution step) runs behind a shield that turns it into a Python error.
// `Shield<F>` is `F` so shielded; it returns null, or -1 for an int result.
template <auto F>
struct Shielded;
template <class R, class... A, R (*F)(A...)>
struct Shielded<F> {
  static R Call(A... args) noexcept {
    try {
      return F(args...);
    } catch (...) {
      RaiseCurrentException();
    }
    if constexpr (std::is_pointer_v<R>)
      return nullptr;
    else
      return -1;
  }
};
template <auto F>
inline constexpr auto Shield = &Shielded<F>::Call;

// Shields every entry of a module's method table (ending with a null entry,
// at most N entries; every entry without keywords) in place; a table is
// shielded once however often this is called. `Tag`, a type of the module's
// own (in an unnamed namespace), gives each table its own store of the
// functions shielded.
template <class Tag, size_t N>
class ShieldedTable {
 public:
  static void Apply(PyMethodDef* table) {
    if (applied_) return;
    applied_ = true;
    static constexpr std::array<PyCFunction, N> kShields = Shields(std::make_index_sequence<N>());
    for (size_t i = 0; table[i].ml_name; ++i) {
      if (i >= N || (table[i].ml_flags & METH_KEYWORDS)) std::abort();  // a table this class was not sized for
      inner_[i] = table[i].ml_meth;
      table[i].ml_meth = kShields[i];
    }
  }

 private:
  template <size_t I>
  static PyObject* Entry(PyObject* self, PyObject* args) {
    return inner_[I](self, args);
  }
  template <size_t... I>
  static constexpr std::array<PyCFunction, N> Shields(std::index_sequence<I...>) {
    return {Shield<&Entry<I>>...};
  }
  static inline PyCFunction inner_[N] = {};
  static inline bool applied_ = false;
};

// Text results: UTF-8 with surrogate escapes for bytes that are not UTF-8.
PyObject* FromString(const std::string& text);

// `_swiginit`: (instance, wrapper) attaches or appends the wrapper.
PyObject* SwigInit(PyObject* args);
// `_swigregister`: binds `klass` to `ty`.
PyObject* SwigRegister(PyObject* klass, TypeInfo* ty);
// `delete_*`: an owning wrapper deletes its object; a non-owning one (a
// view included) only lets go of it. The wrapper holds a null pointer
// afterwards either way. `type` as for ArgPointer.
PyObject* Delete(PyObject* obj, TypeInfo* ty, const char* method, const char* type = nullptr);

// The part of a declared type name that messages about objects show: the
// text after the last '|' ("std::vector< std::string > *").
const char* PrettyTypeName(const TypeInfo* ty);

}  // namespace kxwrap
