// `quorvel._kxreader`: the base class of quorvel.kxio.Reader, which opens
// the reader and steps its iteration in C, so that a for loop over a reader
// runs no Python code per record. The work itself is `_kxio`'s (see
// kxio_reader_api.h): the same argument checks, the same installed error
// classes and messages, and the molecule object made only for a record read.
#include <iterator>

#include "python/kxio_reader_api.h"
#include "python/wrap_runtime.h"

namespace {

using kxio::module::ReaderApi;

// The handle type's record, adopted from `_kxio` on joining, with its lent
// functions.
kxwrap::TypeInfo g_reader{kxio::module::kReaderHandleName, kxio::module::kReaderHandleType, nullptr, nullptr,
                          nullptr};
kxwrap::TypeInfo* g_types[] = {&g_reader};
kxwrap::ModuleInfo g_module_info{g_types, std::size(g_types), nullptr, false};
const ReaderApi* g_api = nullptr;

// Interned attribute and method names of the reader: "_handle" holds the
// handle, None once closed.
PyObject* g_handle_name = nullptr;
PyObject* g_path_name = nullptr;
PyObject* g_read_name = nullptr;

// The class whose iteration takes the fast path (quorvel.kxio.Reader, as it
// registers itself); a strong reference. Any other class, a subclass of it
// included, iterates through its read(), so that an override is honoured.
PyObject* g_fast_class = nullptr;

// The next molecule, or null with no error set at the end (the end of the
// input, or a closed reader), which Python takes as the end of the iteration.
PyObject* ReaderIterNext(PyObject* self) {
  PyObject* mol = nullptr;
  if (reinterpret_cast<PyObject*>(Py_TYPE(self)) == g_fast_class) {
    PyObject* handle = PyObject_GetAttr(self, g_handle_name);
    if (!handle) return nullptr;
    mol = handle == Py_None ? nullptr : g_api->read(nullptr, handle);
    Py_DECREF(handle);
  } else {
    mol = PyObject_CallMethodObjArgs(self, g_read_name, nullptr);
  }
  if (mol == Py_None) Py_CLEAR(mol);
  return mol;
}

// Reader(path): the path and the handle opened on it, as attributes of the
// instance.
int ReaderInit(PyObject* self, PyObject* args, PyObject* kwargs) {
  PyObject* path = nullptr;
  static const char* const kKeywords[] = {"path", nullptr};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:Reader", const_cast<char**>(kKeywords), &path)) return -1;
  if (PyObject_SetAttr(self, g_path_name, path) < 0) return -1;
  PyObject* handle = g_api->open(nullptr, path);
  if (!handle) return -1;
  const int set = PyObject_SetAttr(self, g_handle_name, handle);
  Py_DECREF(handle);
  return set;
}

PyType_Slot g_reader_base_slots[] = {
    {Py_tp_init, reinterpret_cast<void*>(kxwrap::Shield<ReaderInit>)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(kxwrap::Shield<ReaderIterNext>)},
    {0, nullptr},
};
PyType_Spec g_reader_base_spec = {"quorvel._kxreader.ReaderBase", sizeof(PyObject), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, g_reader_base_slots};
PyObject* g_reader_base = nullptr;

// read(handle): the next record of a handle object as a new molecule, None
// at the end.
PyObject* Read(PyObject*, PyObject* handle) { return g_api->read(nullptr, handle); }

// register_reader(cls): `cls` (a subclass of ReaderBase) iterates by the
// fast path from now on, in place of any class registered before.
PyObject* RegisterReader(PyObject*, PyObject* cls) {
  if (!PyType_Check(cls) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls),
                                              reinterpret_cast<PyTypeObject*>(g_reader_base))) {
    PyErr_SetString(PyExc_TypeError, "register_reader: the argument must be a subclass of ReaderBase");
    return nullptr;
  }
  Py_INCREF(cls);
  PyObject* old = g_fast_class;
  g_fast_class = cls;
  Py_XDECREF(old);
  Py_RETURN_NONE;
}

struct MethodTableTag {};

PyMethodDef g_methods[] = {
    {"read", Read, METH_O, nullptr},
    {"register_reader", RegisterReader, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

bool Intern(PyObject*& name, const char* text) { return name || (name = PyUnicode_InternFromString(text)); }

int ExecModule(PyObject* module) {
  // `_kxio` first, so that the record this module adopts carries its table.
  PyObject* kxio = PyImport_ImportModule("quorvel._kxio");
  if (!kxio) return -1;
  Py_DECREF(kxio);
  if (!kxwrap::InitRuntime() || !kxwrap::JoinTypeTable(&g_module_info)) return -1;
  g_api = static_cast<const ReaderApi*>(g_types[0]->api);
  if (!g_api) {
    PyErr_SetString(PyExc_ImportError, "quorvel._kxio lends no reader functions");
    return -1;
  }
  if (!Intern(g_handle_name, "_handle") || !Intern(g_path_name, "path") || !Intern(g_read_name, "read"))
    return -1;
  if (!g_reader_base && !(g_reader_base = PyType_FromSpec(&g_reader_base_spec))) return -1;
  Py_INCREF(g_reader_base);
  if (PyModule_AddObject(module, "ReaderBase", g_reader_base) < 0) {
    Py_DECREF(g_reader_base);
    return -1;
  }
  return 0;
}

PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(kxwrap::Shield<ExecModule>)},
    {0, nullptr},
};

PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, "_kxreader", nullptr, 0, g_methods, g_slots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__kxreader() {
  kxwrap::ShieldedTable<MethodTableTag, std::size(g_methods)>::Apply(g_methods);
  return PyModuleDef_Init(&g_module);
}
