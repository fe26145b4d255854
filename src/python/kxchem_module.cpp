// `quorvel._kxchem`: the molecule classes that Python code creates and the
// `_kxio` module fills and reads. Flat functions in the wrapper conventions;
// quorvel/kxchem.py builds the classes on them. Atoms and bonds are pinned
// views: they keep their molecule object alive, own nothing, and are
// detached when the molecule is cleared or filled anew (their atoms and bonds
// are destroyed then), so that no view can reach a destroyed atom.
//
// The builders refuse what the writers cannot write back: an element number
// outside the element table, a bond from an atom to itself or a second bond
// between two atoms, an order other than 1 to 4, a conformer without three
// finite coordinates per atom. The molecule model itself takes all of these
// (its graph copy makes bonds without atoms and of order 0 first), so the
// checks live here.
#include <climits>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/element_tables.h"
#include "python/wrap_runtime.h"
#include "system/generic_data.h"
#include "system/iterator.h"

using KxChem::KxAtomBase;
using KxChem::KxBondBase;
using KxChem::KxMCMolBase;
using KxChem::KxMolBase;
using KxChem::KxQMolBase;

namespace {

// These deleters and casts use static_cast, so the pointer is adjusted to the KxMolBase part of a
// KxMCMolBase or KxQMolBase object, which need not share its address.
void DeleteMol(void* p) { delete static_cast<KxMolBase*>(p); }
void* McToMol(void* p) { return static_cast<KxMolBase*>(static_cast<KxMCMolBase*>(p)); }
void* QToMol(void* p) { return static_cast<KxMolBase*>(static_cast<KxQMolBase*>(p)); }
void DeleteMc(void* p) { delete static_cast<KxMCMolBase*>(p); }
void DeleteQ(void* p) { delete static_cast<KxQMolBase*>(p); }

kxwrap::TypeInfo g_mc{"_p_KxChem__KxMCMolBase", "KxChem::KxMCMolBase *", DeleteMc, nullptr, nullptr};
kxwrap::TypeInfo g_q{"_p_KxChem__KxQMolBase", "KxChem::KxQMolBase *", DeleteQ, nullptr, nullptr};
// g_mol's cast list runs g_cast_mc then g_cast_q, each entry linking to the next through its last
// field. Each entry pairs a derived type with the function that turns its pointer into a KxMolBase
// pointer.
kxwrap::CastInfo g_cast_q{&g_q, QToMol, nullptr};
kxwrap::CastInfo g_cast_mc{&g_mc, McToMol, &g_cast_q};
kxwrap::TypeInfo g_mol{"_p_KxChem__KxMolBase", "KxChem::KxMolBase *", DeleteMol, &g_cast_mc, nullptr};
// The atom and bond types carry no delete function, because atoms and bonds are freed with their
// molecule.
kxwrap::TypeInfo g_atom{"_p_KxChem__KxAtomBase", "KxChem::KxAtomBase *", nullptr, nullptr, nullptr};
kxwrap::TypeInfo g_bond{"_p_KxChem__KxBondBase", "KxChem::KxBondBase *", nullptr, nullptr, nullptr};

// The enum values index g_types, so both must list the types in the same order. kCount is the
// table length handed to g_module_info.
enum { kMol, kMc, kQ, kAtom, kBond, kCount };
kxwrap::TypeInfo* g_types[kCount] = {&g_mol, &g_mc, &g_q, &g_atom, &g_bond};
kxwrap::ModuleInfo g_module_info{g_types, kCount, nullptr, false};

// ---- argument forms

// The object of `type` held by `obj`; `gone` is the ValueError of a wrapper
// whose object was deleted or detached. `wrapper`, when given, receives the
// wrapper object found (for a molecule, the owner of its views).
template <class T>
bool ArgHeld(PyObject* obj, int type, const char* method, const char* gone, T** out,
             kxwrap::WrapObject** wrapper = nullptr) {
  kxwrap::PtrRef ref;
  void* p = nullptr;
  // Anything that does not match the type is a TypeError naming argument 1, including a wrapper of
  // an unrelated type.
  if (!kxwrap::MatchPtr(obj, g_types[type], ref)) {
    kxwrap::ArgError(PyExc_TypeError, method, 1, g_types[type]->str);
    return false;
  }
  // A false from RefPtr is returned as it stands, and this function sets no error of its own.
  if (!kxwrap::RefPtr(ref, &p)) return false;
  // If a wrapper is present, a null pointer means its object is gone, so `gone` is raised. Without
  // a wrapper, the conventions' null-reference error is raised.
  if (!p) {
    if (ref.w)
      PyErr_SetString(PyExc_ValueError, gone);
    else
      kxwrap::NullRefError(method, 1, g_types[type]->str);
    return false;
  }
  *out = static_cast<T*>(p);
  if (wrapper) *wrapper = ref.w;
  return true;
}

constexpr const char* kDeletedMol = "the molecule has been deleted";

// Checks the argument against g_mol. A deleted molecule raises ValueError with kDeletedMol's text.
bool ArgMol(PyObject* obj, const char* method, KxMolBase** out, kxwrap::WrapObject** wrapper = nullptr) {
  return ArgHeld(obj, kMol, method, kDeletedMol, out, wrapper);
}

template <class T>
bool ArgView(PyObject* obj, int type, const char* method, T** out) {
  // A view detached by Clear or a refill raises ValueError with the conventions' detached-view
  // text.
  return ArgHeld(obj, type, method, kxwrap::kDetachedView, out);
}

// A Python int in [lo, hi]: TypeError for anything else than an int,
// `range_error` (ValueError, or OverflowError with the conventions' text
// when null) outside.
bool ArgIntIn(PyObject* obj, const char* method, int argno, long lo, long hi, const char* range_error, long& out) {
  // A Python bool passes this check, since bool is a subclass of int.
  if (!PyLong_Check(obj)) {
    kxwrap::ArgError(PyExc_TypeError, method, argno, "int");
    return false;
  }
  int overflow = 0;
  const long v = PyLong_AsLongAndOverflow(obj, &overflow);
  // A result of -1 with an error set is a failed conversion, not the value -1. Overflow alone sets
  // no error.
  if (v == -1 && PyErr_Occurred()) return false;
  // For example, with lo 1 and hi 4, the value 5 raises the given ValueError. The value 2**70 sets
  // overflow and takes the same branch. With range_error null, both cases become OverflowError
  // instead.
  if (overflow || v < lo || v > hi) {
    if (range_error)
      PyErr_SetString(PyExc_ValueError, range_error);
    else
      kxwrap::ArgError(PyExc_OverflowError, method, argno, "int");
    return false;
  }
  out = v;
  return true;
}

// Each view is pinned to `owner`, which is the molecule wrapper that ArgMol found.
PyObject* AtomView(KxAtomBase* atom, kxwrap::WrapObject* owner) {
  return kxwrap::NewPinnedViewObj(atom, g_types[kAtom], owner);
}
PyObject* BondView(KxBondBase* bond, kxwrap::WrapObject* owner) {
  return kxwrap::NewPinnedViewObj(bond, g_types[kBond], owner);
}

template <class T>
T* ItemAt(KxSystem::KxIterBase<T>* raw, unsigned idx) {
  // The function takes ownership of the iterator and frees it on return, and a null iterator
  // yields nullptr. Atoms are matched by GetIdx rather than by position, so the search is a linear
  // walk that still works when indices have gaps.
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
  // The factory would warn and make a float molecule for any other code.
  if (type < KxChem::KxMCMolBaseType::Float || type > KxChem::KxMCMolBaseType::Database) {
    PyErr_SetString(PyExc_ValueError, "coordinate type must be 1 to 5");
    return nullptr;
  }
  return kxwrap::NewPointerObj(KxChem::KxNewMCMolBase(type), g_types[kMc], true, nullptr, false);
}

PyObject* NewQMol(PyObject*, PyObject*) {
  return kxwrap::NewPointerObj(KxChem::KxNewQMolBase(KxChem::KxQMolBaseType::Query), g_types[kQ], true, nullptr, false);
}

// Each delete and register entry point binds one Python-visible name to one entry of g_types.
PyObject* DeleteMolObj(PyObject*, PyObject* arg) { return kxwrap::Delete(arg, g_types[kMol], "delete_KxMolBase"); }
PyObject* DeleteAtomObj(PyObject*, PyObject* arg) { return kxwrap::Delete(arg, g_types[kAtom], "delete_KxAtomBase"); }
PyObject* DeleteBondObj(PyObject*, PyObject* arg) { return kxwrap::Delete(arg, g_types[kBond], "delete_KxBondBase"); }
PyObject* RegisterMol(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[kMol]); }
PyObject* RegisterMc(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[kMc]); }
PyObject* RegisterQ(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[kQ]); }
PyObject* RegisterAtom(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[kAtom]); }
PyObject* RegisterBond(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[kBond]); }
// One swiginit serves every class, and the method table lists it once, under KxMolBase_swiginit.
PyObject* SwigInitAny(PyObject*, PyObject* args) { return kxwrap::SwigInit(args); }

// ---- molecule queries and edits

#define KX_MOL_GETTER(NAME, EXPR)                               \
  PyObject* Mol##NAME(PyObject*, PyObject* arg) {               \
    KxMolBase* mol = nullptr;                                   \
    if (!ArgMol(arg, "KxMolBase_" #NAME, &mol)) return nullptr; \
    return EXPR;                                                \
  }

// Each getter takes the molecule wrapper alone and raises like ArgMol on a wrong or deleted one.
// NumConfs reports 1 for any molecule that is not a KxMCMolBase.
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
  kxwrap::WrapObject* wrapper = nullptr;
  if (!ArgMol(arg, "KxMolBase_Clear", &mol, &wrapper)) return nullptr;
  // Detaching first means that no view object still refers to an atom or bond by the time Clear
  // destroys it.
  kxwrap::DetachViews(wrapper);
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
  // The molecule keeps the first kMaxTitle bytes of a longer title, and a
  // title is one line of every format that has one.
  static constexpr size_t kMaxTitle = 4091;
  if (title.size() > kMaxTitle) {
    PyErr_SetString(PyExc_ValueError, "a title has at most 4091 bytes");
    return nullptr;
  }
  // A carriage return or a line feed anywhere refuses the title, so "a\r" fails just as "a\nb"
  // does.
  if (title.find_first_of("\r\n") != std::string::npos) {
    PyErr_SetString(PyExc_ValueError, "a title is one line");
    return nullptr;
  }
  // The result is the molecule's own SetTitle answer, returned as a bool.
  return PyBool_FromLong(mol->SetTitle(title));
}

PyObject* MolNewAtom(PyObject*, PyObject* args) {
  static constexpr const char* kName = "KxMolBase_NewAtom";
  PyObject* objs[2];
  KxMolBase* mol = nullptr;
  kxwrap::WrapObject* wrapper = nullptr;
  // Element numbers run from 0 to kNumElements - 1. Values outside that range raise ValueError,
  // and non-ints raise TypeError.
  long z = 0;
  if (!kxwrap::UnpackTuple(args, kName, 2, objs) || !ArgMol(objs[0], kName, &mol, &wrapper) ||
      !ArgIntIn(objs[1], kName, 2, 0, KxChem::element_tables::kNumElements - 1, "atomic number must be 0 to 118", z))
    return nullptr;
  // The new atom comes back as a view pinned to the molecule's wrapper.
  return AtomView(mol->NewAtom(static_cast<unsigned>(z)), wrapper);
}

PyObject* MolNewBond(PyObject*, PyObject* args) {
  static constexpr const char* kName = "KxMolBase_NewBond";
  PyObject* objs[4];
  KxMolBase* mol = nullptr;
  kxwrap::WrapObject* wrapper = nullptr;
  unsigned a = 0, b = 0;
  long order = 0;
  if (!kxwrap::UnpackTuple(args, kName, 4, objs) || !ArgMol(objs[0], kName, &mol, &wrapper) ||
      !kxwrap::ArgUnsigned(objs[1], kName, 2, a) || !kxwrap::ArgUnsigned(objs[2], kName, 3, b) ||
      !ArgIntIn(objs[3], kName, 4, 1, 4, "bond order must be 1 to 4", order))
    return nullptr;
  // a and b are atom indices as GetIdx reports them, not list positions, and each lookup walks the
  // atom list once.
  KxAtomBase* begin = ItemAt(mol->GetAtoms(), a);
  // When a equals b, the second walk is skipped. The missing-index check runs before the self-bond
  // check, so a bad index gives IndexError even when both ends are the same.
  KxAtomBase* end = a == b ? begin : ItemAt(mol->GetAtoms(), b);
  if (!begin || !end) {
    PyErr_SetString(PyExc_IndexError, "no atom with that index");
    return nullptr;
  }
  if (begin == end) {
    PyErr_SetString(PyExc_ValueError, "a bond joins two different atoms");
    return nullptr;
  }
  // IsConnected refuses a second bond between the same pair of atoms.
  if (begin->IsConnected(end)) {
    PyErr_SetString(PyExc_ValueError, "the atoms are bonded already");
    return nullptr;
  }
  // The order is already limited to 1 to 4 here, so the unsigned cast keeps its value.
  return BondView(mol->NewBond(begin, end, static_cast<unsigned>(order)), wrapper);
}

template <class T>
PyObject* ViewList(KxSystem::KxIterBase<T>* raw, kxwrap::WrapObject* owner,
                   PyObject* (*make)(T*, kxwrap::WrapObject*)) {
  std::unique_ptr<KxSystem::KxIterBase<T>> it(raw);
  PyObject* list = PyList_New(0);
  // The loop also stops once list is null, which covers a failure of PyList_New.
  for (; list && it && it->IsValid(); it->Next()) {
    PyObject* view = make(it->CurrentPtr(), owner);
    // If a view cannot be made or appended, the partial list is dropped and null is returned with
    // the error set. The iterator is still freed by unique_ptr.
    if (!view || PyList_Append(list, view) < 0) {
      Py_XDECREF(view);
      Py_CLEAR(list);
      break;
    }
    // PyList_Append holds its own reference, so this one is released.
    Py_DECREF(view);
  }
  return list;
}

PyObject* MolGetAtoms(PyObject*, PyObject* arg) {
  KxMolBase* mol = nullptr;
  kxwrap::WrapObject* wrapper = nullptr;
  if (!ArgMol(arg, "KxMolBase_GetAtoms", &mol, &wrapper)) return nullptr;
  // Each call builds a new list of views, all owned by the same molecule wrapper.
  return ViewList<KxAtomBase>(mol->GetAtoms(), wrapper, AtomView);
}

PyObject* MolGetBonds(PyObject*, PyObject* arg) {
  KxMolBase* mol = nullptr;
  kxwrap::WrapObject* wrapper = nullptr;
  if (!ArgMol(arg, "KxMolBase_GetBonds", &mol, &wrapper)) return nullptr;
  return ViewList<KxBondBase>(mol->GetBonds(), wrapper, BondView);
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
  // The lambda takes the item type from the C++ type of the value it gets, so each branch below
  // decides which type is stored.
  auto store = [&](auto value) {
    using T = decltype(value);
    return add ? mol->AddData<T>(tag, value) : mol->SetData<T>(tag, value);
  };
  bool ok = false;
  // bool is tested before int because True and False also pass PyLong_Check and would otherwise be
  // stored as the ints 1 and 0.
  if (PyBool_Check(v)) {
    ok = store(v == Py_True);
  } else if (PyLong_Check(v)) {
    long n = 0;  // items hold 32-bit ints
    // Because no range_error text is given, an int outside the 32-bit range raises OverflowError.
    if (!ArgIntIn(v, method, 3, INT_MIN, INT_MAX, nullptr, n)) return nullptr;
    ok = store(static_cast<int>(n));
  } else if (PyFloat_Check(v)) {
    const double d = PyFloat_AsDouble(v);
    // With as_float the double is narrowed, so 0.1 is stored as the nearest float rather than the
    // nearest double.
    ok = as_float ? store(static_cast<float>(d)) : store(d);
  } else if (PyUnicode_Check(v)) {
    std::string text;
    if (!kxwrap::ArgString(v, method, 3, text)) return nullptr;
    ok = store(text);
  } else if (PyBytes_Check(v)) {
    // Bytes keep their exact content, zero bytes included, in a string item.
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(v, &data, &size) < 0) return nullptr;
    ok = store(std::string(data, static_cast<size_t>(size)));
  } else {
    kxwrap::ArgError(PyExc_TypeError, method, 3, "int, float, bool, str or bytes");
    return nullptr;
  }
  // The result is the molecule's own AddData or SetData answer.
  return PyBool_FromLong(ok);
}

PyObject* MolSetData(PyObject*, PyObject* args) { return StoreData(args, "KxMolBase_SetData", false, false); }
PyObject* MolAddData(PyObject*, PyObject* args) { return StoreData(args, "KxMolBase_AddData", true, false); }
// SetFloatData differs from SetData only in storing Python floats as float.
PyObject* MolSetFloatData(PyObject*, PyObject* args) {
  return StoreData(args, "KxMolBase_SetFloatData", false, true);
}

// (mol, coordinates): x, y, z of each atom in the molecule's atom order.
PyObject* McNewConf(PyObject*, PyObject* args) {
  static constexpr const char* kName = "KxMCMol_NewConf";
  PyObject* objs[2];
  KxMCMolBase* mol = nullptr;
  if (!kxwrap::UnpackTuple(args, kName, 2, objs) || !ArgHeld(objs[0], kMc, kName, kDeletedMol, &mol)) return nullptr;
  // Any iterable is accepted. It is copied into a tuple once and read by position.
  PyObject* seq = PySequence_Tuple(objs[1]);
  if (!seq) return nullptr;
  const Py_ssize_t n = PyTuple_Size(seq);
  std::vector<double> given(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // Items that PyFloat_AsDouble converts, such as ints, are taken. The first item that fails
    // stops the loop.
    given[static_cast<size_t>(i)] = PyFloat_AsDouble(PyTuple_GetItem(seq, i));
    if (PyErr_Occurred()) break;
  }
  Py_DECREF(seq);
  if (PyErr_Occurred()) return nullptr;
  // For example, three atoms need nine values, and eight or ten raise ValueError. The count is
  // checked before finiteness.
  if (given.size() != static_cast<size_t>(mol->NumAtoms()) * 3) {
    PyErr_SetString(PyExc_ValueError, "coordinates: three per atom expected");
    return nullptr;
  }
  for (double v : given) {
    if (!std::isfinite(v)) {
      PyErr_SetString(PyExc_ValueError, "coordinates must be finite");
      return nullptr;
    }
  }
  // The conformer is laid out by atom index, which may have gaps.
  std::vector<double> xyz(static_cast<size_t>(mol->GetMaxAtomIdx()) * 3, 0.0);
  std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol->GetAtoms());
  // given is consumed three values per atom in iteration order, and each triple goes to the slot
  // of that atom's GetIdx. For example, an atom with index 3 fills xyz[9] to xyz[11], and slots of
  // unused indices stay 0.0.
  for (size_t i = 0; it && it->IsValid() && i < given.size(); it->Next(), i += 3) {
    const size_t at = static_cast<size_t>(it->CurrentPtr()->GetIdx()) * 3;
    if (at + 3 > xyz.size()) continue;
    for (size_t k = 0; k < 3; ++k) xyz[at + k] = given[i + k];
  }
  // Returns true when NewConf returns a conformer and false when it returns null.
  return PyBool_FromLong(mol->NewConf(xyz.data()) != nullptr);
}

// ---- atom and bond views

#define KX_VIEW_GETTER(CLASS, TYPE, NAME, EXPR)                        \
  PyObject* CLASS##NAME(PyObject*, PyObject* arg) {                    \
    CLASS* self = nullptr;                                             \
    if (!ArgView(arg, TYPE, #CLASS "_" #NAME, &self)) return nullptr; \
    return EXPR;                                                       \
  }

// Each getter takes one view and raises ValueError on a detached one. GetFormalCharge is the only
// getter that converts its value as signed.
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

// The atom keeps a 16-bit charge and an 8-bit hydrogen count.
PyObject* AtomSetFormalCharge(PyObject*, PyObject* args) {
  static constexpr const char* kName = "KxAtomBase_SetFormalCharge";
  PyObject* objs[2];
  KxAtomBase* atom = nullptr;
  // The accepted range matches a 16-bit charge, so the int cast keeps the value. For example,
  // 40000 is refused with ValueError.
  long charge = 0;
  if (!kxwrap::UnpackTuple(args, kName, 2, objs) || !ArgView(objs[0], kAtom, kName, &atom) ||
      !ArgIntIn(objs[1], kName, 2, -32768, 32767, "formal charge must be -32768 to 32767", charge))
    return nullptr;
  // Returns the atom's own success flag as a bool.
  return PyBool_FromLong(atom->SetFormalCharge(static_cast<int>(charge)));
}

PyObject* AtomSetImplicitHCount(PyObject*, PyObject* args) {
  static constexpr const char* kName = "KxAtomBase_SetImplicitHCount";
  PyObject* objs[2];
  KxAtomBase* atom = nullptr;
  // The accepted range is 0 to 255, so 256 or -1 raises ValueError.
  long count = 0;
  if (!kxwrap::UnpackTuple(args, kName, 2, objs) || !ArgView(objs[0], kAtom, kName, &atom) ||
      !ArgIntIn(objs[1], kName, 2, 0, 255, "implicit hydrogen count must be 0 to 255", count))
    return nullptr;
  return PyBool_FromLong(atom->SetImplicitHCount(static_cast<unsigned>(count)));
}

// This type serves only as the tag argument of the ShieldedTable applied in PyInit__kxchem.
struct MethodTableTag {};

// Entry names are the Python-visible function names. The all-null entry at the end terminates the
// table, as CPython requires.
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

// Py_mod_exec expects 0 on success and -1 on failure. The && runs JoinTypeTable only after
// InitRuntime has succeeded.
int ExecModule(PyObject*) { return kxwrap::InitRuntime() && kxwrap::JoinTypeTable(&g_module_info) ? 0 : -1; }

PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(kxwrap::Shield<ExecModule>)},
    {0, nullptr},
};

// An m_size of 0 together with an exec slot means multi-phase initialization with no per-module
// state.
PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, "_kxchem", nullptr, 0, g_methods, g_slots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__kxchem() {
  // Apply runs on g_methods before the definition goes back to Python, which later builds the
  // module functions from the table as Apply leaves it.
  kxwrap::ShieldedTable<MethodTableTag, std::size(g_methods)>::Apply(g_methods);
  return PyModuleDef_Init(&g_module);
}
