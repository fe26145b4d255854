#pragma once
// Shared by the sources of the `_kxio` extension module (not the toolkit):
// its type table, the exception guard every wrapper runs its call under,
// and the conversions of molecule and grid arguments.
#include "python/wrap_runtime.h"

#include <exception>
#include <vector>

#include "python/kxio_errors.h"

namespace KxChem {
class KxMolBase;
}
namespace KxSystem {
class KxScalarGrid;
}

namespace kxio::module {

// Indexes into the module's type table.
enum TypeIndex : size_t {
  kMolBase,
  kFormatInfo,
  kFormatRegistry,
  kReaderHandle,
  kWriterHandle,
  kReaderConfig,
  kWriterConfig,
  kStringVector,
  kFormatInfoVector,
  kStdString,
  kScalarGrid,
  kGridPtrVector,
  kGridVector,
  kIterator,
  kFormatInfoAllocator,
  kStringAllocator,
  kInvalidArgument,
  kTypeCount
};

kxwrap::TypeInfo* Type(TypeIndex index);

// Raises `message` as the installed general (0), format (1) or file (2)
// error class; RuntimeError while none is installed.
void RaiseInstalled(int kind, const char* message);

// Runs `body` (which returns a new reference, or null with an error set)
// and turns escaping C++ exceptions into Python errors: the module's own as
// the installed classes, the rest as kxwrap::RaiseCurrentException does (a
// failed allocation as MemoryError).
template <class F>
PyObject* Guard(F&& body) {
  try {
    return body();
  } catch (const FormatError& e) {
    RaiseInstalled(1, e.what());
  } catch (const FileError& e) {
    RaiseInstalled(2, e.what());
  } catch (const Error& e) {
    RaiseInstalled(0, e.what());
  } catch (...) {
    kxwrap::RaiseCurrentException();
  }
  return nullptr;
}

// A molecule argument: a wrapped KxChem::KxMolBase (or a type convertible to
// it), or an instance of quorvel.kxchem.KxMolBase whose "this" holds one.
// False with TypeError "Null reference." or "Expected KxMolBase-derived
// object.". `to_fill`: the
// molecule is about to be cleared and filled anew, so the atom and bond
// views made on it are detached first.
bool ArgMolecule(PyObject* obj, KxChem::KxMolBase** out, bool to_fill = false);

// A sequence of quorvel.kxgrid.KxScalarGrid objects as borrowed pointers.
bool ArgGrids(PyObject* obj, std::vector<KxSystem::KxScalarGrid*>& out);

// A new quorvel.kxgrid.KxScalarGrid object owning `grid` (deleted on
// failure).
PyObject* NewGridObject(KxSystem::KxScalarGrid* grid);
// A new quorvel.kxchem.KxMolBase object owning `mol` (deleted on failure),
// as the class's constructor would have made it around its own molecule.
PyObject* NewMoleculeObject(KxChem::KxMolBase* mol);

// The wrappers of the handles and module functions.
PyObject* OpenReader(PyObject*, PyObject* arg);
PyObject* OpenWriter(PyObject*, PyObject* arg);
PyObject* ReaderNext(PyObject*, PyObject* args);
PyObject* ReaderRead(PyObject*, PyObject* arg);
PyObject* ReaderNextGrids(PyObject*, PyObject* args);
PyObject* ReaderNextGridTuple(PyObject*, PyObject* args);
PyObject* ReaderGenericDataPairs(PyObject*, PyObject* args);
PyObject* DeleteReaderHandle(PyObject*, PyObject* arg);
PyObject* ReaderHandleRegister(PyObject*, PyObject* arg);
PyObject* WriterAppendMol(PyObject*, PyObject* args);
PyObject* WriterAppendGrids(PyObject*, PyObject* args);
PyObject* WriterClose(PyObject*, PyObject* arg);
PyObject* DeleteWriterHandle(PyObject*, PyObject* arg);
PyObject* WriterHandleRegister(PyObject*, PyObject* arg);
PyObject* MolToString(PyObject*, PyObject* args);
PyObject* MolFromString(PyObject*, PyObject* args);
PyObject* MolToBytes(PyObject*, PyObject* args);
PyObject* MolFromBytes(PyObject*, PyObject* args);
PyObject* ResolveFormat(PyObject*, PyObject* arg);
PyObject* RegistryFormats(PyObject*, PyObject* arg);

// Entries of the method table made by the module's other sources, each
// group in the table's order.
struct MethodGroup {
  const PyMethodDef* methods;
  size_t count;
};
MethodGroup IteratorMethods();
MethodGroup FormatInfoMethods();
MethodGroup FormatInfoVectorMethods();
MethodGroup StringVectorMethods();
MethodGroup ConfigMethods();

// Destroys an iterator held by a wrapper.
void DeleteIterator(void* it);

}  // namespace kxio::module
