// `_kxio`: module definition, execution step, the method table, the
// installed exception classes and the argument conversions shared by the
// wrappers.
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "grid/scalar_grid.h"
#include "python/format_registry.h"
#include "python/handles.h"
#include "python/kxchem_handler.h"
#include "python/kxio_module_internal.h"
#include "python/kxio_reader_api.h"

namespace kxio::module {
namespace {

template <class T>
void DeleteAs(void* p) {
  delete static_cast<T*>(p);
}

kxwrap::TypeInfo g_mol{"_p_KxChem__KxMolBase", "KxChem::KxMolBase *", DeleteAs<KxChem::KxMolBase>, nullptr,
                       nullptr};
kxwrap::TypeInfo g_format_info{"_p_kxio__FormatInfo", "kxio::FormatInfo *", DeleteAs<FormatInfo>, nullptr, nullptr};
// The registry is a process-wide singleton: wrappers of it never own it.
kxwrap::TypeInfo g_registry{"_p_kxio__FormatRegistry", "kxio::FormatRegistry *", nullptr, nullptr, nullptr};
// Lent to quorvel._kxreader through the record (see kxio_reader_api.h).
const ReaderApi g_reader_api{OpenReader, ReaderRead};
kxwrap::TypeInfo g_reader{kReaderHandleName, kReaderHandleType, DeleteAs<_ReaderHandle>, nullptr, nullptr,
                          &g_reader_api};
kxwrap::TypeInfo g_writer{"_p_kxio___WriterHandle", "kxio::_WriterHandle *", DeleteAs<_WriterHandle>, nullptr,
                          nullptr};
kxwrap::TypeInfo g_reader_config{"_p_kxio__kxchem__ReaderConfig", "kxio::kxchem::ReaderConfig *",
                                 DeleteAs<kxchem::ReaderConfig>, nullptr, nullptr};
kxwrap::TypeInfo g_writer_config{"_p_kxio__kxchem__WriterConfig", "kxio::kxchem::WriterConfig *",
                                 DeleteAs<kxchem::WriterConfig>, nullptr, nullptr};
kxwrap::TypeInfo g_string_vector{"_p_std__vectorT_std__string_t",
                                 "std::vector< std::string,std::allocator< std::string > > *|"
                                 "std::vector< std::string > *",
                                 DeleteAs<std::vector<std::string>>, nullptr, nullptr};
kxwrap::TypeInfo g_info_vector{"_p_std__vectorT_kxio__FormatInfo_t",
                               "std::vector< kxio::FormatInfo,std::allocator< kxio::FormatInfo > > *|"
                               "std::vector< kxio::FormatInfo > *",
                               DeleteAs<std::vector<FormatInfo>>, nullptr, nullptr};
kxwrap::TypeInfo g_std_string{"_p_std__string", "std::string *", DeleteAs<std::string>, nullptr, nullptr};
kxwrap::TypeInfo g_grid{"_p_KxScalarGrid", "KxScalarGrid *", DeleteAs<KxSystem::KxScalarGrid>, nullptr, nullptr};
kxwrap::TypeInfo g_grid_ptrs{"_p_std__vectorT_KxScalarGrid_p_std__allocatorT_KxScalarGrid_p_t_t",
                             "std::vector< KxScalarGrid *,std::allocator< KxScalarGrid * > > *",
                             DeleteAs<std::vector<KxSystem::KxScalarGrid*>>, nullptr, nullptr};
kxwrap::TypeInfo g_grids{"_p_std__vectorT_KxScalarGrid_std__allocatorT_KxScalarGrid_t_t",
                         "std::vector< KxScalarGrid,std::allocator< KxScalarGrid > > *",
                         DeleteAs<std::vector<KxSystem::KxScalarGrid>>, nullptr, nullptr};
kxwrap::TypeInfo g_iterator{"_p_swig__SwigPyIterator", "swig::SwigPyIterator *", DeleteIterator, nullptr, nullptr};
kxwrap::TypeInfo g_info_allocator{"_p_std__allocatorT_kxio__FormatInfo_t",
                                  "std::vector< kxio::FormatInfo >::allocator_type *|"
                                  "std::allocator< kxio::FormatInfo > *",
                                  DeleteAs<std::allocator<FormatInfo>>, nullptr, nullptr};
kxwrap::TypeInfo g_string_allocator{"_p_std__allocatorT_std__string_t",
                                    "std::vector< std::string >::allocator_type *|std::allocator< std::string > *",
                                    DeleteAs<std::allocator<std::string>>, nullptr, nullptr};
kxwrap::TypeInfo g_invalid_argument{"_p_std__invalid_argument", "std::invalid_argument *",
                                    DeleteAs<std::invalid_argument>, nullptr, nullptr};

kxwrap::TypeInfo* g_types[kTypeCount] = {
    &g_mol,         &g_format_info,   &g_registry,     &g_reader,           &g_writer,
    &g_reader_config, &g_writer_config, &g_string_vector, &g_info_vector,    &g_std_string,
    &g_grid,        &g_grid_ptrs,     &g_grids,        &g_iterator,         &g_info_allocator,
    &g_string_allocator, &g_invalid_argument};
kxwrap::ModuleInfo g_module_info{g_types, kTypeCount, nullptr, false};

// general, format, file; strong references
PyObject* g_error_classes[3] = {nullptr, nullptr, nullptr};

// A class looked up in a sibling module on first need, kept once found.
PyObject* SiblingClass(PyObject*& cache, const char* module, const char* name) {
  if (cache) return cache;
  PyObject* mod = PyImport_ImportModule(module);
  if (!mod) {
    PyErr_Clear();
    return nullptr;
  }
  PyObject* cls = PyObject_GetAttrString(mod, name);
  Py_DECREF(mod);
  if (!cls) {
    PyErr_Clear();
    return nullptr;
  }
  cache = cls;
  return cls;
}

PyObject* g_kxchem_molbase = nullptr;
PyObject* g_kxgrid_scalargrid = nullptr;

// Instance test that never raises: a failing check counts as "not one".
bool IsInstance(PyObject* obj, PyObject* cls) {
  if (!cls) return false;
  const int r = PyObject_IsInstance(obj, cls);
  if (r < 0) PyErr_Clear();
  return r > 0;
}

// What `obj.this` holds, for objects of a sibling module that may have been
// built against another copy of the runtime: a wrapper of this runtime, or a
// "SwigPyObject" of another copy, whose layout begins with the pointer and
// its type record, and whose records begin with the type's name.
enum class Held { kNothing, kOtherType, kObject };

// The object of type `ty` (or of a type with a cast to it) that `obj.this`
// holds. A wrapper of any other type — a proxy whose "this" was given
// another object's wrapper — is kOtherType: its pointer is never taken for
// a `ty`. A missing attribute or a null pointer is kNothing. With `detach`,
// views made on a wrapper of this runtime are detached (those of another
// runtime are that runtime's business).
Held SiblingThisPointer(PyObject* obj, kxwrap::TypeInfo* ty, void** out, bool detach = false) {
  *out = nullptr;
  PyObject* held = PyObject_GetAttr(obj, kxwrap::ThisString());
  if (!held) {
    PyErr_Clear();
    return Held::kNothing;
  }
  Held result = Held::kOtherType;
  if (PyObject_TypeCheck(held, kxwrap::WrapObjectType())) {
    kxwrap::PtrRef ref;
    if (kxwrap::MatchPtr(held, ty, ref) && ref.w) {
      if (!kxwrap::RefPtr(ref, out)) PyErr_Clear();
      if (detach && *out) kxwrap::DetachViews(ref.w);
      result = *out ? Held::kObject : Held::kNothing;
    }
  } else {
    PyObject* type_name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(held)), "__name__");
    if (type_name && PyUnicode_Check(type_name) && PyUnicode_CompareWithASCIIString(type_name, "SwigPyObject") == 0) {
      const auto* w = reinterpret_cast<kxwrap::WrapObject*>(held);
      void* (*convert)(void*) = nullptr;
      if (w->ty && kxwrap::TypeMatches(w->ty->name, ty, &convert)) {
        *out = (convert && w->ptr) ? convert(w->ptr) : w->ptr;
        result = *out ? Held::kObject : Held::kNothing;
      }
    }
    Py_XDECREF(type_name);
    PyErr_Clear();
  }
  Py_DECREF(held);
  return result;
}

PyObject* InstallExceptionTypes(PyObject*, PyObject* args) {
  PyObject* objs[3];
  if (!kxwrap::UnpackTuple(args, "_install_exception_types", 3, objs)) return nullptr;
  // Anything but an exception class would turn every later failure into a
  // confusing error of its own when raised.
  for (PyObject* o : objs) {
    if (!PyType_Check(o) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(o),
                                              reinterpret_cast<PyTypeObject*>(PyExc_Exception))) {
      PyErr_SetString(PyExc_TypeError, "_install_exception_types: arguments must be exception classes");
      return nullptr;
    }
  }
  for (int i = 0; i < 3; ++i) {
    Py_INCREF(objs[i]);
    PyObject* old = g_error_classes[i];
    g_error_classes[i] = objs[i];
    Py_XDECREF(old);
  }
  Py_RETURN_NONE;
}

PyObject* RegistryInstance(PyObject*, PyObject*) {
  return Guard([] { return kxwrap::NewPointerObj(&FormatRegistry::instance(), Type(kFormatRegistry), false); });
}

PyObject* DeleteRegistry(PyObject*, PyObject* arg) {
  // Never owned (see g_registry): the wrapper only lets go of the singleton.
  return kxwrap::Delete(arg, Type(kFormatRegistry), "delete_FormatRegistry");
}

PyObject* RegistryRegister(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, Type(kFormatRegistry)); }

// The method table is put together from the groups of the module's
// sources, in this order: this entry, the iterator, FormatInfo, the two
// vector types, the registry, the two configurations, the handles and
// module functions.
const PyMethodDef g_head_methods[] = {
    {"_install_exception_types", InstallExceptionTypes, METH_VARARGS, nullptr},
};

const PyMethodDef g_registry_methods[] = {
    {"FormatRegistry_instance", RegistryInstance, METH_NOARGS, nullptr},
    {"FormatRegistry_formats", RegistryFormats, METH_O, nullptr},
    {"delete_FormatRegistry", DeleteRegistry, METH_O, nullptr},
    {"FormatRegistry_swigregister", RegistryRegister, METH_O, nullptr},
};

const PyMethodDef g_tail_methods[] = {
    {"_mol_to_string", MolToString, METH_VARARGS, nullptr},
    {"_mol_from_string", MolFromString, METH_VARARGS, nullptr},
    {"_mol_to_bytes", MolToBytes, METH_VARARGS, nullptr},
    {"_mol_from_bytes", MolFromBytes, METH_VARARGS, nullptr},
    {"_resolve_format", ResolveFormat, METH_O, nullptr},
    {"_ReaderHandle_next", ReaderNext, METH_VARARGS, nullptr},
    {"_ReaderHandle_next_grids", ReaderNextGrids, METH_VARARGS, nullptr},
    {"_ReaderHandle_next_grid_tuple", ReaderNextGridTuple, METH_VARARGS, nullptr},
    {"_ReaderHandle_generic_data_pairs", ReaderGenericDataPairs, METH_VARARGS, nullptr},
    {"delete__ReaderHandle", DeleteReaderHandle, METH_O, nullptr},
    {"_ReaderHandle_swigregister", ReaderHandleRegister, METH_O, nullptr},
    {"_WriterHandle_append_mol", WriterAppendMol, METH_VARARGS, nullptr},
    {"_WriterHandle_append_grids", WriterAppendGrids, METH_VARARGS, nullptr},
    {"_WriterHandle_close", WriterClose, METH_O, nullptr},
    {"delete__WriterHandle", DeleteWriterHandle, METH_O, nullptr},
    {"_WriterHandle_swigregister", WriterHandleRegister, METH_O, nullptr},
    {"_open_reader", OpenReader, METH_O, nullptr},
    {"_open_writer", OpenWriter, METH_O, nullptr},
};

struct MethodTableTag {};

PyMethodDef* MethodTable() {
  static std::vector<PyMethodDef>* const table = [] {
    auto* t = new std::vector<PyMethodDef>;
    auto add = [t](MethodGroup g) { t->insert(t->end(), g.methods, g.methods + g.count); };
    add({g_head_methods, std::size(g_head_methods)});
    add(IteratorMethods());
    add(FormatInfoMethods());
    add(FormatInfoVectorMethods());
    add(StringVectorMethods());
    add({g_registry_methods, std::size(g_registry_methods)});
    add(ConfigMethods());
    add({g_tail_methods, std::size(g_tail_methods)});
    t->push_back({nullptr, nullptr, 0, nullptr});
    kxwrap::ShieldedTable<MethodTableTag, 144>::Apply(t->data());
    return t;
  }();
  return table->data();
}

int ExecModule(PyObject* module) {
  if (!kxwrap::InitRuntime() || !kxwrap::JoinTypeTable(&g_module_info)) return -1;
  if (PyModule_AddIntConstant(module, "KXIO_VERSION_MAJOR", 0) < 0 ||
      PyModule_AddIntConstant(module, "KXIO_VERSION_MINOR", 6) < 0 ||
      PyModule_AddIntConstant(module, "KXIO_VERSION_PATCH", 0) < 0)
    return -1;
  return 0;
}

PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(kxwrap::Shield<ExecModule>)},
    {0, nullptr},
};

PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, "_kxio", nullptr, 0, nullptr, g_slots, nullptr, nullptr, nullptr,
};

}  // namespace

kxwrap::TypeInfo* Type(TypeIndex index) { return g_types[index]; }

void RaiseInstalled(int kind, const char* message) {
  PyObject* cls = g_error_classes[kind];
  PyErr_SetString(cls ? cls : PyExc_RuntimeError, message);
}

bool ArgMolecule(PyObject* obj, KxChem::KxMolBase** out, bool to_fill) {
  if (obj == Py_None) {
    PyErr_SetString(PyExc_TypeError, "Null reference.");
    return false;
  }
  void* ptr = nullptr;
  kxwrap::WrapObject* found = nullptr;
  if (kxwrap::ConvertPtr(obj, &ptr, Type(kMolBase), false, &found)) {
    if (!ptr) {
      PyErr_SetString(PyExc_TypeError, "Null reference.");
      return false;
    }
    if (to_fill && found) kxwrap::DetachViews(found);
    *out = static_cast<KxChem::KxMolBase*>(ptr);
    return true;
  }
  if (PyErr_Occurred()) return false;  // a view whose object is gone
  if (IsInstance(obj, SiblingClass(g_kxchem_molbase, "quorvel.kxchem", "KxMolBase")))
    SiblingThisPointer(obj, Type(kMolBase), &ptr, to_fill);
  if (!ptr) {
    PyErr_SetString(PyExc_TypeError, "Expected KxMolBase-derived object.");
    return false;
  }
  *out = static_cast<KxChem::KxMolBase*>(ptr);
  return true;
}

bool ArgGrids(PyObject* obj, std::vector<KxSystem::KxScalarGrid*>& out) {
  out.clear();
  PyObject* tuple = PySequence_Tuple(obj);
  if (!tuple) {
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, "Expected a sequence of KxScalarGrid.");
    return false;
  }
  PyObject* cls = SiblingClass(g_kxgrid_scalargrid, "quorvel.kxgrid", "KxScalarGrid");
  const Py_ssize_t n = PyTuple_Size(tuple);
  bool ok = true;
  for (Py_ssize_t i = 0; i < n && ok; ++i) {
    PyObject* item = PyTuple_GetItem(tuple, i);
    void* p = nullptr;
    const Held held = IsInstance(item, cls) ? SiblingThisPointer(item, Type(kScalarGrid), &p) : Held::kOtherType;
    if (held == Held::kObject) {
      out.push_back(static_cast<KxSystem::KxScalarGrid*>(p));
    } else {
      if (held == Held::kOtherType)
        PyErr_SetString(PyExc_TypeError, "Expected KxScalarGrid in sequence.");
      else
        PyErr_SetString(PyExc_RuntimeError, "failed to extract grid pointer");
      ok = false;
    }
  }
  Py_DECREF(tuple);
  if (!ok) out.clear();
  return ok;
}

PyObject* NewGridObject(KxSystem::KxScalarGrid* grid) {
  PyObject* mod = PyImport_ImportModule("quorvel.kxgrid");
  PyObject* cls = mod ? PyObject_GetAttrString(mod, "KxScalarGrid") : nullptr;
  Py_XDECREF(mod);
  PyObject* obj = cls ? PyObject_CallNoArgs(cls) : nullptr;
  Py_XDECREF(cls);
  PyObject* held = obj ? PyObject_GetAttr(obj, kxwrap::ThisString()) : nullptr;
  // The wrapper is given the grid in place of what it holds, which it
  // deletes as a grid: it must hold one (or nothing), and not be a view.
  if (held) {
    kxwrap::PtrRef ref;
    if (!PyObject_TypeCheck(held, kxwrap::WrapObjectType()) || !kxwrap::MatchPtr(held, Type(kScalarGrid), ref) ||
        ref.w != reinterpret_cast<kxwrap::WrapObject*>(held) || ref.convert || ref.w->resolve) {
      Py_CLEAR(held);
      PyErr_SetString(PyExc_RuntimeError, "failed to extract grid pointer");
    }
  }
  if (!held) {
    delete grid;
    Py_XDECREF(obj);
    return nullptr;
  }
  auto* w = reinterpret_cast<kxwrap::WrapObject*>(held);
  void* old = w->ptr;
  const bool owned = w->own != 0;
  w->ptr = grid;
  w->own = 1;
  if (owned && old) delete static_cast<KxSystem::KxScalarGrid*>(old);
  Py_DECREF(held);
  return obj;
}

PyObject* NewMoleculeObject(KxChem::KxMolBase* mol) {
  PyObject* cls = SiblingClass(g_kxchem_molbase, "quorvel.kxchem", "KxMolBase");
  if (!cls) {
    delete mol;
    PyErr_SetString(PyExc_RuntimeError, "quorvel.kxchem.KxMolBase is not available");
    return nullptr;
  }
  // The wrapper that KxMolBase() stores in "this", in the object that
  // KxMolBase() makes, without running Python code for it.
  PyObject* wrapper = kxwrap::NewPointerObj(mol, Type(kMolBase), true, nullptr, false);
  return wrapper ? kxwrap::NewProxy(cls, wrapper) : nullptr;
}

}  // namespace kxio::module

PyMODINIT_FUNC PyInit__kxio() {
  try {
    kxio::module::g_module.m_methods = kxio::module::MethodTable();
  } catch (...) {
    kxwrap::RaiseCurrentException();
    return nullptr;
  }
  return PyModuleDef_Init(&kxio::module::g_module);
}
