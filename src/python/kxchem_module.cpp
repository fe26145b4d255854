// `quorvel._kxchem`: the molecule classes that Python code creates and the
// `_kxio` module fills and reads. Flat functions in the wrapper conventions;
// quorvel/kxchem.py builds the classes on them. Atoms and bonds are views:
// they keep their molecule object alive and own nothing.
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "python/wrap_runtime.h"
#include "system/generic_data.h"
#include "system/iterator.h"

using KxChem::KxAtomBase;
using KxChem::KxBondBase;
using KxChem::KxMCMolBase;
using KxChem::KxMolBase;
using KxChem::KxQMolBase;

namespace {

void DeleteMol(void* p) { delete static_cast<KxMolBase*>(p); }
void* McToMol(void* p) { return static_cast<KxMolBase*>(static_cast<KxMCMolBase*>(p)); }
void* QToMol(void* p) { return static_cast<KxMolBase*>(static_cast<KxQMolBase*>(p)); }
void DeleteMc(void* p) { delete static_cast<KxMCMolBase*>(p); }
void DeleteQ(void* p) { delete static_cast<KxQMolBase*>(p); }

kxwrap::TypeInfo g_mc{"_p_KxChem__KxMCMolBase", "KxChem::KxMCMolBase *", DeleteMc, nullptr, nullptr};
kxwrap::TypeInfo g_q{"_p_KxChem__KxQMolBase", "KxChem::KxQMolBase *", DeleteQ, nullptr, nullptr};
kxwrap::CastInfo g_cast_q{&g_q, QToMol, nullptr};
kxwrap::CastInfo g_cast_mc{&g_mc, McToMol, &g_cast_q};
kxwrap::TypeInfo g_mol{"_p_KxChem__KxMolBase", "KxChem::KxMolBase *", DeleteMol, &g_cast_mc, nullptr};
kxwrap::TypeInfo g_atom{"_p_KxChem__KxAtomBase", "KxChem::KxAtomBase *", nullptr, nullptr, nullptr};
kxwrap::TypeInfo g_bond{"_p_KxChem__KxBondBase", "KxChem::KxBondBase *", nullptr, nullptr, nullptr};

enum { kMol, kMc, kQ, kAtom, kBond, kCount };
kxwrap::TypeInfo* g_types[kCount] = {&g_mol, &g_mc, &g_q, &g_atom, &g_bond};
kxwrap::ModuleInfo g_module_info{g_types, kCount, nullptr, false};

// ---- argument forms

bool ArgMol(PyObject* obj, const char* method, KxMolBase** out) {
  void* p = nullptr;
  if (!kxwrap::ArgPointer(obj, g_types[kMol], method, 1, &p)) return false;
  if (!p) {
    PyErr_SetString(PyExc_ValueError, "the molecule has been deleted");
    return false;
  }
  *out = static_cast<KxMolBase*>(p);
  return true;
}

template <class T>
bool ArgView(PyObject* obj, int type, const char* method, T** out) {
  void* p = nullptr;
  if (!kxwrap::ArgPointer(obj, g_types[type], method, 1, &p)) return false;
  if (!p) {
    PyErr_SetString(PyExc_ValueError, "the view has been detached");
    return false;
  }
  *out = static_cast<T*>(p);
  return true;
}

PyObject* AtomView(KxAtomBase* atom, PyObject* owner) {
  return kxwrap::NewPointerObj(atom, g_types[kAtom], false, owner);
}
PyObject* BondView(KxBondBase* bond, PyObject* owner) {
  return kxwrap::NewPointerObj(bond, g_types[kBond], false, owner);
}

template <class T>
T* ItemAt(KxSystem::KxIterBase<T>* raw, unsigned idx) {
  std::unique_ptr<KxSystem::KxIterBase<T>> it(raw);
  for (; it && it->IsValid(); it->Next())
    if (it->CurrentPtr()->GetIdx() == idx) return it->CurrentPtr();
  return nullptr;
}

// ---- constructors and class binding

PyObject* NewGraphMol(PyObject*, PyObject*) {
  return kxwrap::NewPointerObj(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph), g_types[kMol], true, nullptr, false);
}

PyObject* NewMCMol(PyObject*, PyObject* args) {
  PyObject* objs[1];
  unsigned type = 0;
  if (!kxwrap::UnpackTuple(args, "new_KxMCMol", 1, objs) || !kxwrap::ArgUnsigned(objs[0], "new_KxMCMol", 1, type))
    return nullptr;
  return kxwrap::NewPointerObj(KxChem::KxNewMCMolBase(type), g_types[kMc], true, nullptr, false);
}

PyObject* NewQMol(PyObject*, PyObject*) {
  return kxwrap::NewPointerObj(KxChem::KxNewQMolBase(KxChem::KxQMolBaseType::Query), g_types[kQ], true, nullptr, false);
}

PyObject* DeleteMolObj(PyObject*, PyObject* arg) { return kxwrap::Delete(arg, g_types[kMol], "delete_KxMolBase"); }
PyObject* DeleteAtomObj(PyObject*, PyObject* arg) { return kxwrap::Delete(arg, g_types[kAtom], "delete_KxAtomBase"); }
PyObject* DeleteBondObj(PyObject*, PyObject* arg) { return kxwrap::Delete(arg, g_types[kBond], "delete_KxBondBase"); }
PyObject* RegisterMol(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[kMol]); }
PyObject* RegisterMc(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[kMc]); }
PyObject* RegisterQ(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[kQ]); }
PyObject* RegisterAtom(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[kAtom]); }
PyObject* RegisterBond(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[kBond]); }
PyObject* SwigInitAny(PyObject*, PyObject* args) { return kxwrap::SwigInit(args); }

// ---- molecule queries and edits

#define KX_MOL_GETTER(NAME, EXPR)                               \
  PyObject* Mol##NAME(PyObject*, PyObject* arg) {               \
    KxMolBase* mol = nullptr;                                   \
    if (!ArgMol(arg, "KxMolBase_" #NAME, &mol)) return nullptr; \
    return EXPR;                                                \
  }

KX_MOL_GETTER(NumAtoms, PyLong_FromUnsignedLong(mol->NumAtoms()))
KX_MOL_GETTER(NumBonds, PyLong_FromUnsignedLong(mol->NumBonds()))
KX_MOL_GETTER(NumGroups, PyLong_FromUnsignedLong(mol->NumGroups()))
KX_MOL_GETTER(GetTitle, kxwrap::FromString(mol->GetTitle()))
KX_MOL_GETTER(IsRxn, PyBool_FromLong(mol->IsRxn()))
KX_MOL_GETTER(GetDimension, PyLong_FromUnsignedLong(mol->GetDimension()))
KX_MOL_GETTER(NumConfs, PyLong_FromUnsignedLong(dynamic_cast<KxMCMolBase*>(mol)
                                                    ? dynamic_cast<KxMCMolBase*>(mol)->NumConfs()
                                                    : 1u))
#undef KX_MOL_GETTER

PyObject* MolClear(PyObject*, PyObject* arg) {
  KxMolBase* mol = nullptr;
  if (!ArgMol(arg, "KxMolBase_Clear", &mol)) return nullptr;
  mol->Clear();
  Py_RETURN_NONE;
}

PyObject* MolSetTitle(PyObject*, PyObject* args) {
  PyObject* objs[2];
  KxMolBase* mol = nullptr;
  std::string title;
  if (!kxwrap::UnpackTuple(args, "KxMolBase_SetTitle", 2, objs) || !ArgMol(objs[0], "KxMolBase_SetTitle", &mol))
    return nullptr;
  if (PyBytes_Check(objs[1])) {  // raw bytes, for titles that are not UTF-8
    title.assign(PyBytes_AsString(objs[1]), static_cast<size_t>(PyBytes_Size(objs[1])));
  } else if (!kxwrap::ArgString(objs[1], "KxMolBase_SetTitle", 2, title)) {
    return nullptr;
  }
  return PyBool_FromLong(mol->SetTitle(title));
}

PyObject* MolNewAtom(PyObject*, PyObject* args) {
  PyObject* objs[2];
  KxMolBase* mol = nullptr;
  unsigned z = 0;
  if (!kxwrap::UnpackTuple(args, "KxMolBase_NewAtom", 2, objs) || !ArgMol(objs[0], "KxMolBase_NewAtom", &mol) ||
      !kxwrap::ArgUnsigned(objs[1], "KxMolBase_NewAtom", 2, z))
    return nullptr;
  return AtomView(mol->NewAtom(z), objs[0]);
}

PyObject* MolNewBond(PyObject*, PyObject* args) {
  static constexpr const char* kName = "KxMolBase_NewBond";
  PyObject* objs[4];
  KxMolBase* mol = nullptr;
  unsigned a = 0, b = 0, order = 0;
  if (!kxwrap::UnpackTuple(args, kName, 4, objs) || !ArgMol(objs[0], kName, &mol) ||
      !kxwrap::ArgUnsigned(objs[1], kName, 2, a) || !kxwrap::ArgUnsigned(objs[2], kName, 3, b) ||
      !kxwrap::ArgUnsigned(objs[3], kName, 4, order))
    return nullptr;
  KxAtomBase* begin = ItemAt(mol->GetAtoms(), a);
  KxAtomBase* end = ItemAt(mol->GetAtoms(), b);
  if (!begin || !end) {
    PyErr_SetString(PyExc_IndexError, "no atom with that index");
    return nullptr;
  }
  return BondView(mol->NewBond(begin, end, order), objs[0]);
}

template <class T>
PyObject* ViewList(KxSystem::KxIterBase<T>* raw, PyObject* owner, PyObject* (*make)(T*, PyObject*)) {
  std::unique_ptr<KxSystem::KxIterBase<T>> it(raw);
  PyObject* list = PyList_New(0);
  for (; list && it && it->IsValid(); it->Next()) {
    PyObject* view = make(it->CurrentPtr(), owner);
    if (!view || PyList_Append(list, view) < 0) {
      Py_XDECREF(view);
      Py_CLEAR(list);
      break;
    }
    Py_DECREF(view);
  }
  return list;
}

PyObject* MolGetAtoms(PyObject*, PyObject* arg) {
  KxMolBase* mol = nullptr;
  if (!ArgMol(arg, "KxMolBase_GetAtoms", &mol)) return nullptr;
  return ViewList<KxAtomBase>(mol->GetAtoms(), arg, AtomView);
}

PyObject* MolGetBonds(PyObject*, PyObject* arg) {
  KxMolBase* mol = nullptr;
  if (!ArgMol(arg, "KxMolBase_GetBonds", &mol)) return nullptr;
  return ViewList<KxBondBase>(mol->GetBonds(), arg, BondView);
}

// (mol, name, value): int, float (as double), bool, str or bytes (kept as
// the raw bytes of a string item). `add` appends an item even when one with
// the tag exists; otherwise the first item of the tag is overwritten.
PyObject* StoreData(PyObject* args, const char* method, bool add, bool as_float) {
  PyObject* objs[3];
  KxMolBase* mol = nullptr;
  std::string name;
  if (!kxwrap::UnpackTuple(args, method, 3, objs) || !ArgMol(objs[0], method, &mol) ||
      !kxwrap::ArgString(objs[1], method, 2, name))
    return nullptr;
  const uint32_t tag = KxSystem::KxGetTagId(name.c_str());
  PyObject* v = objs[2];
  auto store = [&](auto value) {
    using T = decltype(value);
    return add ? mol->AddData<T>(tag, value) : mol->SetData<T>(tag, value);
  };
  bool ok = false;
  if (PyBool_Check(v)) {
    ok = store(v == Py_True);
  } else if (PyLong_Check(v)) {
    const long n = PyLong_AsLong(v);
    if (n == -1 && PyErr_Occurred()) return nullptr;
    ok = store(static_cast<int>(n));
  } else if (PyFloat_Check(v)) {
    const double d = PyFloat_AsDouble(v);
    ok = as_float ? store(static_cast<float>(d)) : store(d);
  } else if (PyUnicode_Check(v)) {
    std::string text;
    if (!kxwrap::ArgString(v, method, 3, text)) return nullptr;
    ok = store(text);
  } else if (PyBytes_Check(v)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(v, &data, &size) < 0) return nullptr;
    ok = store(std::string(data, static_cast<size_t>(size)));
  } else {
    kxwrap::ArgError(PyExc_TypeError, method, 3, "int, float, bool, str or bytes");
    return nullptr;
  }
  return PyBool_FromLong(ok);
}

PyObject* MolSetData(PyObject*, PyObject* args) { return StoreData(args, "KxMolBase_SetData", false, false); }
PyObject* MolAddData(PyObject*, PyObject* args) { return StoreData(args, "KxMolBase_AddData", true, false); }
PyObject* MolSetFloatData(PyObject*, PyObject* args) {
  return StoreData(args, "KxMolBase_SetFloatData", false, true);
}

PyObject* McNewConf(PyObject*, PyObject* args) {
  static constexpr const char* kName = "KxMCMol_NewConf";
  PyObject* objs[2];
  void* p = nullptr;
  if (!kxwrap::UnpackTuple(args, kName, 2, objs) || !kxwrap::ArgPointer(objs[0], g_types[kMc], kName, 1, &p))
    return nullptr;
  auto* mol = static_cast<KxMCMolBase*>(p);
  PyObject* seq = PySequence_Tuple(objs[1]);
  if (!seq) return nullptr;
  std::vector<double> xyz(static_cast<size_t>(mol->GetMaxAtomIdx()) * 3, 0.0);
  const Py_ssize_t n = PyTuple_Size(seq);
  for (Py_ssize_t i = 0; i < n && static_cast<size_t>(i) < xyz.size(); ++i)
    xyz[static_cast<size_t>(i)] = PyFloat_AsDouble(PyTuple_GetItem(seq, i));
  Py_DECREF(seq);
  if (PyErr_Occurred()) return nullptr;
  return PyBool_FromLong(mol->NewConf(xyz.data()) != nullptr);
}

// ---- atom and bond views

#define KX_VIEW_GETTER(CLASS, TYPE, NAME, EXPR)                        \
  PyObject* CLASS##NAME(PyObject*, PyObject* arg) {                    \
    CLASS* self = nullptr;                                             \
    if (!ArgView(arg, TYPE, #CLASS "_" #NAME, &self)) return nullptr; \
    return EXPR;                                                       \
  }

KX_VIEW_GETTER(KxAtomBase, kAtom, GetIdx, PyLong_FromUnsignedLong(self->GetIdx()))
KX_VIEW_GETTER(KxAtomBase, kAtom, GetAtomicNum, PyLong_FromUnsignedLong(self->GetAtomicNum()))
KX_VIEW_GETTER(KxAtomBase, kAtom, GetIsotope, PyLong_FromUnsignedLong(self->GetIsotope()))
KX_VIEW_GETTER(KxAtomBase, kAtom, GetFormalCharge, PyLong_FromLong(self->GetFormalCharge()))
KX_VIEW_GETTER(KxAtomBase, kAtom, GetImplicitHCount, PyLong_FromUnsignedLong(self->GetImplicitHCount()))
KX_VIEW_GETTER(KxAtomBase, kAtom, IsAromatic, PyBool_FromLong(self->IsAromatic()))
KX_VIEW_GETTER(KxBondBase, kBond, GetIdx, PyLong_FromUnsignedLong(self->GetIdx()))
KX_VIEW_GETTER(KxBondBase, kBond, GetBgnIdx, PyLong_FromUnsignedLong(self->GetBgnIdx()))
KX_VIEW_GETTER(KxBondBase, kBond, GetEndIdx, PyLong_FromUnsignedLong(self->GetEndIdx()))
KX_VIEW_GETTER(KxBondBase, kBond, GetOrder, PyLong_FromUnsignedLong(self->GetOrder()))
KX_VIEW_GETTER(KxBondBase, kBond, IsAromatic, PyBool_FromLong(self->IsAromatic()))
#undef KX_VIEW_GETTER

PyObject* AtomSetFormalCharge(PyObject*, PyObject* args) {
  PyObject* objs[2];
  KxAtomBase* atom = nullptr;
  if (!kxwrap::UnpackTuple(args, "KxAtomBase_SetFormalCharge", 2, objs) ||
      !ArgView(objs[0], kAtom, "KxAtomBase_SetFormalCharge", &atom))
    return nullptr;
  const long charge = PyLong_AsLong(objs[1]);
  if (charge == -1 && PyErr_Occurred()) return nullptr;
  return PyBool_FromLong(atom->SetFormalCharge(static_cast<int>(charge)));
}

PyObject* AtomSetImplicitHCount(PyObject*, PyObject* args) {
  PyObject* objs[2];
  KxAtomBase* atom = nullptr;
  unsigned count = 0;
  if (!kxwrap::UnpackTuple(args, "KxAtomBase_SetImplicitHCount", 2, objs) ||
      !ArgView(objs[0], kAtom, "KxAtomBase_SetImplicitHCount", &atom) ||
      !kxwrap::ArgUnsigned(objs[1], "KxAtomBase_SetImplicitHCount", 2, count))
    return nullptr;
  return PyBool_FromLong(atom->SetImplicitHCount(count));
}

PyMethodDef g_methods[] = {
    {"new_KxGraphMol", NewGraphMol, METH_NOARGS, nullptr},
    {"new_KxMCMol", NewMCMol, METH_VARARGS, nullptr},
    {"new_KxQMol", NewQMol, METH_NOARGS, nullptr},
    {"delete_KxMolBase", DeleteMolObj, METH_O, nullptr},
    {"delete_KxAtomBase", DeleteAtomObj, METH_O, nullptr},
    {"delete_KxBondBase", DeleteBondObj, METH_O, nullptr},
    {"KxMolBase_swigregister", RegisterMol, METH_O, nullptr},
    {"KxMCMol_swigregister", RegisterMc, METH_O, nullptr},
    {"KxQMol_swigregister", RegisterQ, METH_O, nullptr},
    {"KxAtomBase_swigregister", RegisterAtom, METH_O, nullptr},
    {"KxBondBase_swigregister", RegisterBond, METH_O, nullptr},
    {"KxMolBase_swiginit", SwigInitAny, METH_VARARGS, nullptr},
    {"KxMolBase_NumAtoms", MolNumAtoms, METH_O, nullptr},
    {"KxMolBase_NumBonds", MolNumBonds, METH_O, nullptr},
    {"KxMolBase_NumGroups", MolNumGroups, METH_O, nullptr},
    {"KxMolBase_NumConfs", MolNumConfs, METH_O, nullptr},
    {"KxMolBase_GetTitle", MolGetTitle, METH_O, nullptr},
    {"KxMolBase_IsRxn", MolIsRxn, METH_O, nullptr},
    {"KxMolBase_GetDimension", MolGetDimension, METH_O, nullptr},
    {"KxMolBase_Clear", MolClear, METH_O, nullptr},
    {"KxMolBase_SetTitle", MolSetTitle, METH_VARARGS, nullptr},
    {"KxMolBase_NewAtom", MolNewAtom, METH_VARARGS, nullptr},
    {"KxMolBase_NewBond", MolNewBond, METH_VARARGS, nullptr},
    {"KxMolBase_GetAtoms", MolGetAtoms, METH_O, nullptr},
    {"KxMolBase_GetBonds", MolGetBonds, METH_O, nullptr},
    {"KxMolBase_SetData", MolSetData, METH_VARARGS, nullptr},
    {"KxMolBase_AddData", MolAddData, METH_VARARGS, nullptr},
    {"KxMolBase_SetFloatData", MolSetFloatData, METH_VARARGS, nullptr},
    {"KxMCMol_NewConf", McNewConf, METH_VARARGS, nullptr},
    {"KxAtomBase_GetIdx", KxAtomBaseGetIdx, METH_O, nullptr},
    {"KxAtomBase_GetAtomicNum", KxAtomBaseGetAtomicNum, METH_O, nullptr},
    {"KxAtomBase_GetIsotope", KxAtomBaseGetIsotope, METH_O, nullptr},
    {"KxAtomBase_GetFormalCharge", KxAtomBaseGetFormalCharge, METH_O, nullptr},
    {"KxAtomBase_GetImplicitHCount", KxAtomBaseGetImplicitHCount, METH_O, nullptr},
    {"KxAtomBase_IsAromatic", KxAtomBaseIsAromatic, METH_O, nullptr},
    {"KxAtomBase_SetFormalCharge", AtomSetFormalCharge, METH_VARARGS, nullptr},
    {"KxAtomBase_SetImplicitHCount", AtomSetImplicitHCount, METH_VARARGS, nullptr},
    {"KxBondBase_GetIdx", KxBondBaseGetIdx, METH_O, nullptr},
    {"KxBondBase_GetBgnIdx", KxBondBaseGetBgnIdx, METH_O, nullptr},
    {"KxBondBase_GetEndIdx", KxBondBaseGetEndIdx, METH_O, nullptr},
    {"KxBondBase_GetOrder", KxBondBaseGetOrder, METH_O, nullptr},
    {"KxBondBase_IsAromatic", KxBondBaseIsAromatic, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

int ExecModule(PyObject*) { return kxwrap::InitRuntime() && kxwrap::JoinTypeTable(&g_module_info) ? 0 : -1; }

PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ExecModule)},
    {0, nullptr},
};

PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, "_kxchem", nullptr, 0, g_methods, g_slots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__kxchem() { return PyModuleDef_Init(&g_module); }
