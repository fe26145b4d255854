// `_kxio`: the value classes FormatInfo, ReaderConfig and WriterConfig (a
// constructor, a getter and a setter per field, a deleter, class binding),
// and the registry's list of descriptions. The Python classes of the same
// names are built on these functions.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/format_registry.h"
#include "python/kxchem_handler.h"
#include "python/kxio_sequence_internal.h"

namespace kxio::module {
namespace value_wrap {
namespace {

// A function name as a template argument, so that one template serves
// every field.
template <size_t N>
struct Name {
  // Holds the whole literal, its closing null included, so kName.text can be handed on as a C
  // string naming the wrapper in its error messages.
  char text[N];
  // The constructor is implicit so that a string literal can stand as the template argument and N
  // is deduced from it: "FormatInfo_name_get" has 19 characters, so N is 20.
  constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT: implicit on purpose
};

// Maps each wrapped class to its entry in the type table; only the three specialisations below
// exist, so naming any other class in these templates fails to compile.
template <class C>
struct ClassOf;
template <>
struct ClassOf<FormatInfo> {
  static constexpr TypeIndex kType = kFormatInfo;
};
template <>
struct ClassOf<kxchem::ReaderConfig> {
  static constexpr TypeIndex kType = kReaderConfig;
};
template <>
struct ClassOf<kxchem::WriterConfig> {
  static constexpr TypeIndex kType = kWriterConfig;
};

// How each field type crosses into and out of Python.
bool FromPy(PyObject* obj, const char* method, std::string& out) { return kxwrap::ArgString(obj, method, 2, out); }
// Every FromPy reports failures as argument 2, the value's place in a setter's call, and returns
// false with the Python error already set.
bool FromPy(PyObject* obj, const char* method, bool& out) { return kxwrap::ArgBool(obj, method, 2, out); }
bool FromPy(PyObject* obj, const char* method, uint32_t& out) {
  // ArgUnsigned fills an unsigned, which is then stored into the field's uint32_t; `out` is left
  // unchanged when conversion fails.
  unsigned value = 0;
  if (!kxwrap::ArgUnsigned(obj, method, 2, value)) return false;
  out = value;
  return true;
}
// ToPy overloads are picked by the field's type in Get; each returns a new reference, or null with
// an error set.
PyObject* ToPy(const std::string& value) { return kxwrap::FromString(value); }
PyObject* ToPy(bool value) { return PyBool_FromLong(value); }
PyObject* ToPy(uint32_t value) { return PyLong_FromUnsignedLong(value); }

// The object of a getter: None, or an object whose C++ object was deleted,
// gives nothing to read from.
template <class C>
bool ArgObject(PyObject* obj, const char* method, C** out) {
  kxwrap::TypeInfo* ty = Type(ClassOf<C>::kType);
  void* p = nullptr;
  if (!kxwrap::ArgPointer(obj, ty, method, 1, &p)) return false;
  // A null pointer at this point is reported as a null reference on argument 1, naming the class
  // by its type-table string.
  if (!p) {
    kxwrap::NullRefError(method, 1, ty->str);
    return false;
  }
  *out = static_cast<C*>(p);
  return true;
}

// kField is a pointer to a data member, so one template serves every plain field. For example,
// Get<"FormatInfo_name_get", FormatInfo, &FormatInfo::name> reads obj->name and converts it with
// the ToPy overload for its type.
template <Name kName, class C, auto kField>
PyObject* Get(PyObject*, PyObject* arg) {
  C* obj = nullptr;
  if (!ArgObject(arg, kName.text, &obj)) return nullptr;
  return ToPy(obj->*kField);
}

// A setter stores only into an object that is there: None as the object
// is accepted and nothing happens. The object's address is read after the
// value was converted (converting may run Python code).
template <Name kName, class C, auto kField>
PyObject* Set(PyObject*, PyObject* args) {
  // o[0] is the object and o[1] is the new value, as UnpackTuple lays out the two arguments.
  PyObject* o[2];
  kxwrap::PtrRef ref;
  if (!kxwrap::UnpackTuple(args, kName.text, 2, o)) return nullptr;
  kxwrap::TypeInfo* ty = Type(ClassOf<C>::kType);
  // Only the object's type is checked here, before the value is converted. A wrong object
  // therefore raises TypeError on argument 1 even when the value is also bad.
  if (!kxwrap::MatchPtr(o[0], ty, ref)) {
    kxwrap::ArgError(PyExc_TypeError, kName.text, 1, ty->str);
    return nullptr;
  }
  // A local of the field's own type, without const or reference, selects the matching FromPy
  // overload. A field of any type without an overload fails to compile.
  std::remove_cvref_t<decltype(std::declval<C&>().*kField)> value{};
  if (!FromPy(o[1], kName.text, value)) return nullptr;
  void* p = nullptr;
  // RefPtr can fail with an error set; it can also give null for None or a deleted object, and the
  // setter then returns None without storing anything.
  if (!kxwrap::RefPtr(ref, &p)) return nullptr;
  if (p) static_cast<C*>(p)->*kField = std::move(value);
  Py_RETURN_NONE;
}

template <class C>
PyObject* New(PyObject*, PyObject*) {
  // Guard turns a failed allocation or a throwing constructor into a Python error rather than
  // letting it escape into the interpreter.
  return Guard([] { return kxwrap::NewPointerObj(new C(), Type(ClassOf<C>::kType), true, nullptr, false); });
}

template <Name kName, class C>
PyObject* Delete(PyObject*, PyObject* arg) {
  // kName is passed so that argument errors name the Python-visible deleter.
  return kxwrap::Delete(arg, Type(ClassOf<C>::kType), kName.text);
}

template <class C>
PyObject* Register(PyObject*, PyObject* arg) {
  // Binds the Python class given as `arg` to this class's entry in the type table.
  return kxwrap::SwigRegister(arg, Type(ClassOf<C>::kType));
}

PyObject* Init(PyObject*, PyObject* args) { return kxwrap::SwigInit(args); }

// ---- the extension list of a FormatInfo: a view, not a copy

constexpr const char* kExtensionsType = "std::vector< std::string,std::allocator< std::string > > *";

// The list inside the description that the view's owner wraps, found on
// each use: a view outliving a deleted description fails cleanly.
void* ResolveExtensions(const kxwrap::WrapObject* view) {
  // view->owner is the wrapper of the description the view was made on, so the FormatInfo is
  // resolved through it on every use.
  void* p = nullptr;
  if (!kxwrap::RefPtr(kxwrap::PtrRef{reinterpret_cast<kxwrap::WrapObject*>(view->owner), nullptr}, &p))
    return nullptr;
  if (!p) {
    PyErr_SetString(PyExc_ValueError, kContainerGone);
    return nullptr;
  }
  // The address points inside the description, so edits through the view change the description
  // itself.
  return &static_cast<FormatInfo*>(p)->extensions;
}

// The view keeps its description's wrapper alive, so it can never outlive
// the description except through an explicit delete_FormatInfo.
PyObject* ExtensionsGet(PyObject*, PyObject* arg) {
  static constexpr const char* kName = "FormatInfo_extensions_get";
  kxwrap::PtrRef ref;
  FormatInfo* info = nullptr;
  // ArgObject rejects None and deleted descriptions; MatchPtr then yields the wrapper reference,
  // which the view holds as its owner.
  if (!ArgObject(arg, kName, &info) || !kxwrap::MatchPtr(arg, Type(kFormatInfo), ref)) return nullptr;
  // ResolveExtensions is stored in the view and called on each access instead of keeping a raw
  // pointer to the list.
  return kxwrap::NewViewObj(Type(kStringVector), ref.w, ResolveExtensions, 0);
}

PyObject* ExtensionsSet(PyObject*, PyObject* args) {
  static constexpr const char* kName = "FormatInfo_extensions_set";
  PyObject* o[2];
  kxwrap::PtrRef info_ref, list_ref;
  if (!kxwrap::UnpackTuple(args, kName, 2, o)) return nullptr;
  // Both arguments are type-checked before either address is resolved, so a mistyped second
  // argument fails even when the description is gone.
  if (!kxwrap::MatchPtr(o[0], Type(kFormatInfo), info_ref)) {
    kxwrap::ArgError(PyExc_TypeError, kName, 1, Type(kFormatInfo)->str);
    return nullptr;
  }
  if (!kxwrap::MatchPtr(o[1], Type(kStringVector), list_ref)) {
    kxwrap::ArgError(PyExc_TypeError, kName, 2, kExtensionsType);
    return nullptr;
  }
  void* info = nullptr;
  void* list = nullptr;
  if (!kxwrap::RefPtr(info_ref, &info)) return nullptr;
  // As in Set, None or a deleted description as the target is accepted silently.
  if (!info) Py_RETURN_NONE;
  if (!kxwrap::RefPtr(list_ref, &list)) return nullptr;
  if (!list) {
    kxwrap::NullRefError(kName, 2, kExtensionsType);
    return nullptr;
  }
  // The copy runs inside Guard because copying the strings can throw std::bad_alloc. The whole
  // list is replaced, so the description owns its own copy afterwards.
  return Guard([&] {
    static_cast<FormatInfo*>(info)->extensions = *static_cast<const std::vector<std::string>*>(list);
    Py_RETURN_NONE;
  });
}

using kxchem::ReaderConfig;
using kxchem::WriterConfig;

// The Python class definitions look up these entries by name. FormatInfoMethods hands the table on
// in this order to the module's method table.
const PyMethodDef kFormatInfoMethods[] = {
    {"FormatInfo_name_set", Set<"FormatInfo_name_set", FormatInfo, &FormatInfo::name>, METH_VARARGS, nullptr},
    {"FormatInfo_name_get", Get<"FormatInfo_name_get", FormatInfo, &FormatInfo::name>, METH_O, nullptr},
    {"FormatInfo_extensions_set", ExtensionsSet, METH_VARARGS, nullptr},
    {"FormatInfo_extensions_get", ExtensionsGet, METH_O, nullptr},
    {"FormatInfo_description_set", Set<"FormatInfo_description_set", FormatInfo, &FormatInfo::description>,
     METH_VARARGS, nullptr},
    {"FormatInfo_description_get", Get<"FormatInfo_description_get", FormatInfo, &FormatInfo::description>, METH_O,
     nullptr},
    {"FormatInfo_supports_read_set", Set<"FormatInfo_supports_read_set", FormatInfo, &FormatInfo::supports_read>,
     METH_VARARGS, nullptr},
    {"FormatInfo_supports_read_get", Get<"FormatInfo_supports_read_get", FormatInfo, &FormatInfo::supports_read>,
     METH_O, nullptr},
    {"FormatInfo_supports_write_set", Set<"FormatInfo_supports_write_set", FormatInfo, &FormatInfo::supports_write>,
     METH_VARARGS, nullptr},
    {"FormatInfo_supports_write_get", Get<"FormatInfo_supports_write_get", FormatInfo, &FormatInfo::supports_write>,
     METH_O, nullptr},
    {"FormatInfo_supports_threaded_read_set",
     Set<"FormatInfo_supports_threaded_read_set", FormatInfo, &FormatInfo::supports_threaded_read>, METH_VARARGS,
     nullptr},
    {"FormatInfo_supports_threaded_read_get",
     Get<"FormatInfo_supports_threaded_read_get", FormatInfo, &FormatInfo::supports_threaded_read>, METH_O, nullptr},
    {"FormatInfo_supports_threaded_write_set",
     Set<"FormatInfo_supports_threaded_write_set", FormatInfo, &FormatInfo::supports_threaded_write>, METH_VARARGS,
     nullptr},
    {"FormatInfo_supports_threaded_write_get",
     Get<"FormatInfo_supports_threaded_write_get", FormatInfo, &FormatInfo::supports_threaded_write>, METH_O,
     nullptr},
    {"new_FormatInfo", New<FormatInfo>, METH_NOARGS, nullptr},
    {"delete_FormatInfo", Delete<"delete_FormatInfo", FormatInfo>, METH_O, nullptr},
    {"FormatInfo_swigregister", Register<FormatInfo>, METH_O, nullptr},
    {"FormatInfo_swiginit", Init, METH_VARARGS, nullptr},
};

// Holds the ReaderConfig and WriterConfig wrappers in a single group, given to the module through
// ConfigMethods.
const PyMethodDef kConfigMethods[] = {
    {"ReaderConfig_format_set", Set<"ReaderConfig_format_set", ReaderConfig, &ReaderConfig::format>, METH_VARARGS,
     nullptr},
    {"ReaderConfig_format_get", Get<"ReaderConfig_format_get", ReaderConfig, &ReaderConfig::format>, METH_O, nullptr},
    {"ReaderConfig_iflavor_format_set",
     Set<"ReaderConfig_iflavor_format_set", ReaderConfig, &ReaderConfig::iflavor_format>, METH_VARARGS, nullptr},
    {"ReaderConfig_iflavor_format_get",
     Get<"ReaderConfig_iflavor_format_get", ReaderConfig, &ReaderConfig::iflavor_format>, METH_O, nullptr},
    {"ReaderConfig_iflavor_set", Set<"ReaderConfig_iflavor_set", ReaderConfig, &ReaderConfig::iflavor>, METH_VARARGS,
     nullptr},
    {"ReaderConfig_iflavor_get", Get<"ReaderConfig_iflavor_get", ReaderConfig, &ReaderConfig::iflavor>, METH_O,
     nullptr},
    {"ReaderConfig_num_threads_set", Set<"ReaderConfig_num_threads_set", ReaderConfig, &ReaderConfig::num_threads>,
     METH_VARARGS, nullptr},
    {"ReaderConfig_num_threads_get", Get<"ReaderConfig_num_threads_get", ReaderConfig, &ReaderConfig::num_threads>,
     METH_O, nullptr},
    {"new_ReaderConfig", New<ReaderConfig>, METH_NOARGS, nullptr},
    {"delete_ReaderConfig", Delete<"delete_ReaderConfig", ReaderConfig>, METH_O, nullptr},
    {"ReaderConfig_swigregister", Register<ReaderConfig>, METH_O, nullptr},
    {"ReaderConfig_swiginit", Init, METH_VARARGS, nullptr},
    {"WriterConfig_format_set", Set<"WriterConfig_format_set", WriterConfig, &WriterConfig::format>, METH_VARARGS,
     nullptr},
    {"WriterConfig_format_get", Get<"WriterConfig_format_get", WriterConfig, &WriterConfig::format>, METH_O, nullptr},
    {"WriterConfig_oflavor_format_set",
     Set<"WriterConfig_oflavor_format_set", WriterConfig, &WriterConfig::oflavor_format>, METH_VARARGS, nullptr},
    {"WriterConfig_oflavor_format_get",
     Get<"WriterConfig_oflavor_format_get", WriterConfig, &WriterConfig::oflavor_format>, METH_O, nullptr},
    {"WriterConfig_oflavor_set", Set<"WriterConfig_oflavor_set", WriterConfig, &WriterConfig::oflavor>, METH_VARARGS,
     nullptr},
    {"WriterConfig_oflavor_get", Get<"WriterConfig_oflavor_get", WriterConfig, &WriterConfig::oflavor>, METH_O,
     nullptr},
    {"WriterConfig_num_threads_set", Set<"WriterConfig_num_threads_set", WriterConfig, &WriterConfig::num_threads>,
     METH_VARARGS, nullptr},
    {"WriterConfig_num_threads_get", Get<"WriterConfig_num_threads_get", WriterConfig, &WriterConfig::num_threads>,
     METH_O, nullptr},
    {"new_WriterConfig", New<WriterConfig>, METH_NOARGS, nullptr},
    {"delete_WriterConfig", Delete<"delete_WriterConfig", WriterConfig>, METH_O, nullptr},
    {"WriterConfig_swigregister", Register<WriterConfig>, METH_O, nullptr},
    {"WriterConfig_swiginit", Init, METH_VARARGS, nullptr},
};

}  // namespace
}  // namespace value_wrap

PyObject* RegistryFormats(PyObject*, PyObject* arg) {
  static constexpr const char* kName = "FormatRegistry_formats";
  static constexpr const char* kType = "kxio::FormatRegistry const *";
  void* p = nullptr;
  // kType is the const-qualified name that argument errors show for this parameter.
  if (!kxwrap::ArgPointer(arg, Type(kFormatRegistry), kName, 1, &p, kType)) return nullptr;
  if (!p) {
    kxwrap::NullRefError(kName, 1, kType);
    return nullptr;
  }
  return Guard([&]() -> PyObject* {
    // formats() returns the descriptions by value, so each element is moved into a new FormatInfo
    // owned by its own Python object. Changing those objects leaves the registry untouched.
    std::vector<FormatInfo> infos = static_cast<const FormatRegistry*>(p)->formats();
    // Py_ssize_t cannot hold every size_t; a larger count raises OverflowError before any tuple is
    // allocated.
    if (infos.size() > static_cast<size_t>(PY_SSIZE_T_MAX)) {
      PyErr_SetString(PyExc_OverflowError, "sequence size not valid in python");
      return nullptr;
    }
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(infos.size()));
    if (!tuple) return nullptr;
    for (size_t i = 0; i < infos.size(); ++i) {
      PyObject* item = kxwrap::NewPointerObj(new FormatInfo(std::move(infos[i])), Type(kFormatInfo), true);
      // Dropping the tuple releases the items already stored; the slots not yet filled are still
      // null, which the tuple's deallocation skips.
      if (!item) {
        Py_DECREF(tuple);
        return nullptr;
      }
      // PyTuple_SetItem takes over the item's reference, and the tuple is fresh, so no earlier
      // item is released. With three formats, for example, slots 0 to 2 each receive a new
      // FormatInfo object.
      PyTuple_SetItem(tuple, static_cast<Py_ssize_t>(i), item);
    }
    return tuple;
  });
}

// std::size counts the table's entries at compile time, so adding an entry needs no change here.
MethodGroup FormatInfoMethods() {
  return {value_wrap::kFormatInfoMethods, std::size(value_wrap::kFormatInfoMethods)};
}

MethodGroup ConfigMethods() { return {value_wrap::kConfigMethods, std::size(value_wrap::kConfigMethods)}; }

}  // namespace kxio::module
