// `_kxio`: the one-shot conversions of a molecule to and from text or bytes,
// and format names.
#include <string>

#include "chem/molecule/mol_base.h"
#include "python/kxchem_convert.h"
#include "python/kxio_module_internal.h"

namespace kxio::module {

// Exactly three arguments (molecule, format, flavor). The numbers passed to the Arg helpers are
// the 1-based argument positions used in their error messages.
PyObject* MolToString(PyObject*, PyObject* args) {
  static constexpr const char* kName = "_mol_to_string";
  PyObject* o[3];
  KxChem::KxMolBase* mol = nullptr;
  unsigned format = 0, flavor = 0;
  // The checks run left to right and stop at the first failure, so the error raised is always that
  // of the first bad argument.
  if (!kxwrap::UnpackTuple(args, kName, 3, o) || !ArgMolecule(o[0], &mol) ||
      !kxwrap::ArgUnsigned(o[1], kName, 2, format) || !kxwrap::ArgUnsigned(o[2], kName, 3, flavor))
    return nullptr;
  return Guard([&] { return kxwrap::FromString(kxchem::mol_to_string(*mol, format, flavor)); });
}

PyObject* MolFromString(PyObject*, PyObject* args) {
  static constexpr const char* kName = "_mol_from_string";
  PyObject* o[4];
  KxChem::KxMolBase* mol = nullptr;
  std::string text;
  unsigned format = 0, flavor = 0;
  // Passing true asks ArgMolecule to detach the views made on the molecule's wrapper before the
  // molecule is refilled in place.
  if (!kxwrap::UnpackTuple(args, kName, 4, o) || !ArgMolecule(o[0], &mol, true) ||
      !kxwrap::ArgText(o[1], kName, 2, text) || !kxwrap::ArgUnsigned(o[2], kName, 3, format) ||
      !kxwrap::ArgUnsigned(o[3], kName, 4, flavor))
    return nullptr;
  // The parser's success flag becomes a Python bool. The molecule is filled through the pointer,
  // not returned.
  return Guard([&] { return PyBool_FromLong(kxchem::mol_from_string(*mol, text, format, flavor)); });
}

PyObject* MolToBytes(PyObject*, PyObject* args) {
  static constexpr const char* kName = "_mol_to_bytes";
  PyObject* o[4];
  KxChem::KxMolBase* mol = nullptr;
  unsigned format = 0, flavor = 0;
  bool gzip = false;
  if (!kxwrap::UnpackTuple(args, kName, 4, o) || !ArgMolecule(o[0], &mol) ||
      !kxwrap::ArgUnsigned(o[1], kName, 2, format) || !kxwrap::ArgUnsigned(o[2], kName, 3, flavor) ||
      !kxwrap::ArgBool(o[3], kName, 4, gzip))
    return nullptr;
  return Guard([&] {
    const std::string bytes = kxchem::mol_to_bytes(*mol, format, flavor, gzip);
    // Returned as bytes rather than text because the output may be gzip data. The explicit size
    // keeps embedded NUL bytes.
    return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  });
}

PyObject* MolFromBytes(PyObject*, PyObject* args) {
  static constexpr const char* kName = "_mol_from_bytes";
  PyObject* o[5];
  KxChem::KxMolBase* mol = nullptr;
  unsigned format = 0, flavor = 0;
  bool gzip = false;
  // Here the molecule is converted first, then the bytes, then the remaining arguments. Errors
  // follow that order, not the plain argument order.
  if (!kxwrap::UnpackTuple(args, kName, 5, o) || !ArgMolecule(o[0], &mol, true)) return nullptr;
  char* data = nullptr;
  Py_ssize_t size = 0;
  // A non-bytes argument fails here with the interpreter's TypeError. The data pointer borrows the
  // bytes object's buffer.
  if (PyBytes_AsStringAndSize(o[1], &data, &size) < 0) return nullptr;  // the interpreter's own error
  std::string bytes;
  try {
    // This copy runs outside Guard, so an allocation failure has to be turned into a Python error
    // by hand.
    bytes.assign(data, static_cast<size_t>(size));
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
    return nullptr;
  }
  if (!kxwrap::ArgUnsigned(o[2], kName, 3, format) || !kxwrap::ArgUnsigned(o[3], kName, 4, flavor) ||
      !kxwrap::ArgBool(o[4], kName, 5, gzip))
    return nullptr;
  return Guard([&] { return PyBool_FromLong(kxchem::mol_from_bytes(*mol, bytes, format, flavor, gzip)); });
}

PyObject* ResolveFormat(PyObject*, PyObject* arg) {
  std::string name;
  if (!kxwrap::ArgString(arg, "_resolve_format", 1, name)) return nullptr;
  // The resolved format value is returned as a Python int.
  return Guard([&] { return PyLong_FromUnsignedLong(kxchem::resolve_format(name)); });
}

}  // namespace kxio::module
