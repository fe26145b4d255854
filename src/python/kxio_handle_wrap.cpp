// `_kxio`: opening readers and writers, and the functions of their handles.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "grid/scalar_grid.h"
#include "python/handles.h"
#include "python/kxio_module_internal.h"
#include "system/generic_data.h"
#include "system/iterator.h"
#include "system/tag_registry.h"

namespace kxio::module {
namespace {

// The handle argument; None (no handle at all) is refused.
template <class Handle>
bool ArgHandle(PyObject* obj, TypeIndex type, const char* method, Handle** out) {
  // A wrapper of the wrong type fails inside ArgPointer. A wrapper that holds a null pointer
  // passes it and is refused here.
  void* p = nullptr;
  if (!kxwrap::ArgPointer(obj, Type(type), method, 1, &p)) return false;
  if (!p) {
    kxwrap::NullRefError(method, 1, Type(type)->str);
    return false;
  }
  *out = static_cast<Handle*>(p);
  return true;
}

// The (handle, molecule[, grids]) arguments of the handle functions,
// converted in that order. A reader fills the molecule anew.
template <class Handle>
struct HandleArgs {
  // Filled by Unpack; left null if Unpack fails.
  Handle* handle = nullptr;
  KxChem::KxMolBase* mol = nullptr;
  // Filled only when Unpack is asked for grids; otherwise it stays empty.
  std::vector<KxSystem::KxScalarGrid*> grids;

  // The tuple must hold 2 items, or 3 with grids. Only reader handles convert the molecule as "to
  // fill", which detaches views of it before the read overwrites it.
  bool Unpack(PyObject* args, const char* name, TypeIndex type, bool with_grids) {
    PyObject* objs[3];
    return kxwrap::UnpackTuple(args, name, with_grids ? 3 : 2, objs) && ArgHandle(objs[0], type, name, &handle) &&
           ArgMolecule(objs[1], &mol, std::is_same_v<Handle, _ReaderHandle>) &&
           (!with_grids || ArgGrids(objs[2], grids));
  }
};

// The value of one generic data item as a Python object; null with no
// error set for a value type that has no Python form.
PyObject* DataValue(const KxSystem::KxBaseData& item) {
  using KxSystem::KxBaseDataT;
  using KxSystem::KxTypeHashOf;
  // The item's type hash is compared against each supported type in turn. A float is widened to a
  // Python float through double.
  const uint64_t type = item.GetType();
  if (type == KxTypeHashOf<int>::value)
    return PyLong_FromLong(static_cast<const KxBaseDataT<int>&>(item).GetValue());
  if (type == KxTypeHashOf<double>::value)
    return PyFloat_FromDouble(static_cast<const KxBaseDataT<double>&>(item).GetValue());
  if (type == KxTypeHashOf<float>::value)
    return PyFloat_FromDouble(static_cast<const KxBaseDataT<float>&>(item).GetValue());
  if (type == KxTypeHashOf<bool>::value)
    return PyBool_FromLong(static_cast<const KxBaseDataT<bool>&>(item).GetValue());
  if (type == KxTypeHashOf<std::string>::value)
    return kxwrap::FromString(static_cast<const KxBaseDataT<std::string>&>(item).GetValue());
  // No error is set, so the caller can tell an unsupported type (skipped) apart from a failed
  // conversion (error pending).
  return nullptr;
}

}  // namespace

PyObject* OpenReader(PyObject*, PyObject* arg) {
  std::string path;
  if (!kxwrap::ArgString(arg, "_open_reader", 1, path)) return nullptr;
  // release hands the reader to the new wrapper. The true flag makes the wrapper own it and delete
  // it through the type's delete function.
  return Guard([&] { return kxwrap::NewPointerObj(kxio::open_reader(path).release(), Type(kReaderHandle), true); });
}

PyObject* OpenWriter(PyObject*, PyObject* arg) {
  std::string path;
  if (!kxwrap::ArgString(arg, "_open_writer", 1, path)) return nullptr;
  return Guard([&] { return kxwrap::NewPointerObj(kxio::open_writer(path).release(), Type(kWriterHandle), true); });
}

PyObject* ReaderNext(PyObject*, PyObject* args) {
  static constexpr const char* kName = "_ReaderHandle_next";
  HandleArgs<_ReaderHandle> a;
  if (!a.Unpack(args, kName, kReaderHandle, false)) return nullptr;
  return Guard([&] {
    MolSource* source = a.handle->source();
    // A handle without a source answers False, the same as the end of the input.
    return PyBool_FromLong(source && source->next(*a.mol));
  });
}

// Takes the handle alone and returns a new molecule object, or None when nothing was read.
PyObject* ReaderRead(PyObject*, PyObject* arg) {
  // Lent to quorvel._kxreader, not an entry of its own: a read into a new
  // molecule is `_ReaderHandle_next`'s read, and its messages say so.
  static constexpr const char* kName = "_ReaderHandle_next";
  _ReaderHandle* handle = nullptr;
  if (!ArgHandle(arg, kReaderHandle, kName, &handle)) return nullptr;
  return Guard([&]() -> PyObject* {
    MolSource* source = handle->source();
    // None covers three cases: no source, a quiet end, or a failed next_graph. Only a record
    // actually read produces a molecule.
    if (!source) Py_RETURN_NONE;
    // The Python object is made only for a record read, and the molecule
    // only where the source cannot tell the end of the input beforehand: on
    // a one-record file it would be half the molecules of the read.
    if (source->at_quiet_end()) Py_RETURN_NONE;
    // The unique_ptr frees the molecule if next_graph returns false or throws. It is released only
    // on success, and NewMoleculeObject deletes it itself if building the proxy fails.
    std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
    if (!source->next_graph(*mol)) Py_RETURN_NONE;
    return NewMoleculeObject(mol.release());
  });
}

PyObject* ReaderNextGrids(PyObject*, PyObject* args) {
  static constexpr const char* kName = "_ReaderHandle_next_grids";
  HandleArgs<_ReaderHandle> a;
  if (!a.Unpack(args, kName, kReaderHandle, true)) return nullptr;
  return Guard([&] {
    MolSource* source = a.handle->source();
    // -1 stands for both a missing source and a failed read. Otherwise the result is the count
    // reported by next_grids.
    if (!source) return PyLong_FromLong(-1);
    uint32_t count = 0;
    if (!source->next_grids(*a.mol, a.grids, &count)) return PyLong_FromLong(-1);
    return PyLong_FromUnsignedLong(count);
  });
}

PyObject* ReaderNextGridTuple(PyObject*, PyObject* args) {
  static constexpr const char* kName = "_ReaderHandle_next_grid_tuple";
  HandleArgs<_ReaderHandle> a;
  if (!a.Unpack(args, kName, kReaderHandle, false)) return nullptr;
  return Guard([&]() -> PyObject* {
    MolSource* source = a.handle->source();
    // The grids live in this local vector, so each one is copied to the heap below before its
    // Python object is made.
    std::vector<KxSystem::KxScalarGrid> grids;
    if (!source || !source->next_with_grids(*a.mol, grids)) Py_RETURN_NONE;
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(grids.size()));
    if (!tuple) return nullptr;
    for (size_t i = 0; i < grids.size(); ++i) {
      // NewGridObject takes ownership of the copy and deletes it on failure. A partly filled tuple
      // is then released with the items it holds.
      PyObject* obj = NewGridObject(new KxSystem::KxScalarGrid(grids[i]));
      if (!obj) {
        Py_DECREF(tuple);
        return nullptr;
      }
      // PyTuple_SetItem steals the reference to obj, so obj is not decremented here.
      PyTuple_SetItem(tuple, static_cast<Py_ssize_t>(i), obj);
    }
    return tuple;
  });
}

// The handle argument is only type-checked; its pointer is never used. The pairs come from the
// molecule alone.
PyObject* ReaderGenericDataPairs(PyObject*, PyObject* args) {
  static constexpr const char* kName = "_ReaderHandle_generic_data_pairs";
  PyObject* objs[2];
  void* unused = nullptr;
  KxChem::KxMolBase* mol = nullptr;
  if (!kxwrap::UnpackTuple(args, kName, 2, objs) ||
      !kxwrap::ArgPointer(objs[0], Type(kReaderHandle), kName, 1, &unused) || !ArgMolecule(objs[1], &mol))
    return nullptr;
  return Guard([&]() -> PyObject* {
    PyObject* list = PyList_New(0);
    if (!list) return nullptr;
    // Each item gives its own value (items may share a tag), in insertion
    // order; text comes back like every other text result.
    std::unique_ptr<KxSystem::KxIterBase<KxSystem::KxBaseData>> it(mol->GetDataItems());
    // A null iterator yields an empty list, not an error.
    for (; it && it->IsValid(); it->Next()) {
      const KxSystem::KxBaseData& item = *it->CurrentPtr();
      const std::string_view name = KxSystem::KxGetTagNameView(item.GetTag());
      // Items whose tag has no registered name are left out.
      if (name.empty()) continue;
      PyObject* value = DataValue(item);
      if (!value) {
        // A null value with an error set is a real failure. A null value without one is an
        // unsupported type and is skipped.
        if (PyErr_Occurred()) {
          Py_DECREF(list);
          return nullptr;
        }
        continue;
      }
      // surrogateescape lets tag names that are not valid UTF-8 still decode, without raising.
      PyObject* key = PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), "surrogateescape");
      PyObject* pair = key ? PyTuple_Pack(2, key, value) : nullptr;
      // PyTuple_Pack takes its own references, so key and value are released whether packing
      // succeeded or not.
      Py_XDECREF(key);
      Py_DECREF(value);
      if (!pair || PyList_Append(list, pair) < 0) {
        Py_XDECREF(pair);
        Py_DECREF(list);
        return nullptr;
      }
      Py_DECREF(pair);
    }
    return list;
  });
}

PyObject* DeleteReaderHandle(PyObject*, PyObject* arg) {
  // Releases the wrapper through kxwrap::Delete with the reader handle's type record.
  return Guard([&] { return kxwrap::Delete(arg, Type(kReaderHandle), "delete__ReaderHandle"); });
}

PyObject* ReaderHandleRegister(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, Type(kReaderHandle)); }

PyObject* WriterAppendMol(PyObject*, PyObject* args) {
  static constexpr const char* kName = "_WriterHandle_append_mol";
  HandleArgs<_WriterHandle> a;
  if (!a.Unpack(args, kName, kWriterHandle, false)) return nullptr;
  return Guard([&] {
    MolSink* sink = a.handle->sink();
    // False either when the handle has no sink or when the sink refuses the molecule.
    return PyBool_FromLong(sink && sink->append(*a.mol));
  });
}

PyObject* WriterAppendGrids(PyObject*, PyObject* args) {
  static constexpr const char* kName = "_WriterHandle_append_grids";
  HandleArgs<_WriterHandle> a;
  if (!a.Unpack(args, kName, kWriterHandle, true)) return nullptr;
  return Guard([&] {
    MolSink* sink = a.handle->sink();
    // Same as append_mol, but the molecule is written together with the grid list converted by
    // ArgGrids.
    return PyBool_FromLong(sink && sink->append_grids(*a.mol, a.grids));
  });
}

// ArgHandle refuses None and null wrappers, so close always runs on a real handle.
PyObject* WriterClose(PyObject*, PyObject* arg) {
  _WriterHandle* handle = nullptr;
  if (!ArgHandle(arg, kWriterHandle, "_WriterHandle_close", &handle)) return nullptr;
  return Guard([&]() -> PyObject* {
    handle->close();
    Py_RETURN_NONE;
  });
}

PyObject* DeleteWriterHandle(PyObject*, PyObject* arg) {
  return Guard([&] { return kxwrap::Delete(arg, Type(kWriterHandle), "delete__WriterHandle"); });
}

PyObject* WriterHandleRegister(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, Type(kWriterHandle)); }

}  // namespace kxio::module
