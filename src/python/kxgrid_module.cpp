// `quorvel._kxgrid`: the scalar grid class exchanged with `_kxio`. Flat
// functions in the wrapper conventions; quorvel/kxgrid.py builds the class.
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "grid/grid_base.h"
#include "grid/scalar_grid.h"
#include "python/wrap_runtime.h"

using KxSystem::KxScalarGrid;

namespace {

void DeleteGrid(void* p) { delete static_cast<KxScalarGrid*>(p); }

kxwrap::TypeInfo g_grid{"_p_KxScalarGrid", "KxScalarGrid *", DeleteGrid, nullptr, nullptr};
// There is only one type, so g_types[0] is the grid type throughout this file.
kxwrap::TypeInfo* g_types[] = {&g_grid};
kxwrap::ModuleInfo g_module_info{g_types, 1, nullptr, false};

bool ArgGrid(PyObject* obj, const char* method, KxScalarGrid** out) {
  void* p = nullptr;
  // ArgPointer raises its own error for an argument that is not a grid wrapper. A null result here
  // means the grid was deleted.
  if (!kxwrap::ArgPointer(obj, g_types[0], method, 1, &p)) return false;
  if (!p) {
    PyErr_SetString(PyExc_ValueError, "the grid has been deleted");
    return false;
  }
  *out = static_cast<KxScalarGrid*>(p);
  return true;
}

// Floats of a sequence; false with the interpreter's error.
bool FloatsOf(PyObject* obj, std::vector<float>& out) {
  // Accepts any iterable. Each item goes through PyFloat_AsDouble and is then narrowed to float.
  PyObject* seq = PySequence_Tuple(obj);
  if (!seq) return false;
  const Py_ssize_t n = PyTuple_Size(seq);
  out.resize(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<float>(PyFloat_AsDouble(PyTuple_GetItem(seq, i)));
  Py_DECREF(seq);
  // Success is judged only by PyErr_Occurred, checked after every item has been read.
  return !PyErr_Occurred();
}

// () or (xdim, ydim, zdim, xmid, ymid, zmid, spacing, title, values|None).
// The geometry goes through the grid's own setters, so the constructor
// refuses what they refuse.
PyObject* NewGrid(PyObject*, PyObject* args) {
  static constexpr const char* kName = "new_KxScalarGrid";
  // No arguments gives a default-constructed grid. Any other argument count must be exactly nine.
  if (PyTuple_Size(args) == 0) return kxwrap::NewPointerObj(new KxScalarGrid(), g_types[0], true, nullptr, false);
  PyObject* o[9];
  unsigned dims[3];
  float geo[4];
  std::string title;
  if (!kxwrap::UnpackTuple(args, kName, 9, o)) return nullptr;
  for (int i = 0; i < 3; ++i)
    if (!kxwrap::ArgUnsigned(o[i], kName, i + 1, dims[i])) return nullptr;
  for (int i = 0; i < 4; ++i) {
    // PyFloat_AsDouble also accepts ints, and -1.0 with an error set marks a failed conversion.
    const double v = PyFloat_AsDouble(o[3 + i]);
    if (v == -1.0 && PyErr_Occurred()) return nullptr;
    geo[i] = static_cast<float>(v);
    // Checked here, before the setters would warn about it on stderr.
    if (!std::isfinite(geo[i])) {
      PyErr_SetString(PyExc_ValueError, i < 3 ? "grid mid-point must be finite" : "grid spacing must be finite");
      return nullptr;
    }
  }
  if (!kxwrap::ArgString(o[7], kName, 8, title)) return nullptr;
  // The product is taken in 64 bits so that three large dimensions cannot wrap. For example, 2048
  // x 2048 x 1024 is 2**32 and is refused, whereas a 32-bit product would be 0. A zero dimension
  // is refused as well.
  const uint64_t size = uint64_t{dims[0]} * dims[1] * dims[2];
  if (size == 0 || size > (uint64_t{1} << 31)) {
    PyErr_SetString(PyExc_ValueError, "grid dimensions out of range");
    return nullptr;
  }
  std::vector<float> values;
  // None leaves the grid without values. Otherwise the sequence must give exactly one value per
  // grid point.
  if (o[8] != Py_None) {
    if (!FloatsOf(o[8], values)) return nullptr;
    if (values.size() != size) {
      PyErr_SetString(PyExc_ValueError, "values: one per grid point expected");
      return nullptr;
    }
  }
  // The grid stays owned by unique_ptr until it is wrapped, so the early return on a failed
  // geometry frees it.
  auto grid = std::make_unique<KxScalarGrid>();
  if (!KxSystem::KxSetGridGeometry(*grid, dims[0], dims[1], dims[2], geo[0], geo[1], geo[2], geo[3])) {
    // Every failure of KxSetGridGeometry is reported with this one message.
    PyErr_SetString(PyExc_ValueError, "grid spacing must be above 0");
    return nullptr;
  }
  grid->SetTitle(title);
  if (!values.empty()) grid->SetValues(values.data(), static_cast<int>(values.size()));
  return kxwrap::NewPointerObj(grid.release(), g_types[0], true, nullptr, false);
}

PyObject* DeleteGridObj(PyObject*, PyObject* arg) { return kxwrap::Delete(arg, g_types[0], "delete_KxScalarGrid"); }
PyObject* RegisterGrid(PyObject*, PyObject* arg) { return kxwrap::SwigRegister(arg, g_types[0]); }

#define KX_GRID_GETTER(NAME, EXPR)                                   \
  PyObject* Grid##NAME(PyObject*, PyObject* arg) {                   \
    KxScalarGrid* grid = nullptr;                                    \
    if (!ArgGrid(arg, "KxScalarGrid_" #NAME, &grid)) return nullptr; \
    return EXPR;                                                     \
  }
// Each getter takes the grid wrapper alone and raises like ArgGrid.
KX_GRID_GETTER(GetXDim, PyLong_FromUnsignedLong(grid->GetXDim()))
KX_GRID_GETTER(GetYDim, PyLong_FromUnsignedLong(grid->GetYDim()))
KX_GRID_GETTER(GetZDim, PyLong_FromUnsignedLong(grid->GetZDim()))
KX_GRID_GETTER(GetXMid, PyFloat_FromDouble(grid->GetXMid()))
KX_GRID_GETTER(GetYMid, PyFloat_FromDouble(grid->GetYMid()))
KX_GRID_GETTER(GetZMid, PyFloat_FromDouble(grid->GetZMid()))
KX_GRID_GETTER(GetSpacing, PyFloat_FromDouble(grid->GetSpacing()))
KX_GRID_GETTER(GetTitle, kxwrap::FromString(grid->GetTitle()))
KX_GRID_GETTER(GetSize, PyLong_FromUnsignedLong(grid->GetSize()))
#undef KX_GRID_GETTER

PyObject* GridGetValues(PyObject*, PyObject* arg) {
  KxScalarGrid* grid = nullptr;
  if (!ArgGrid(arg, "KxScalarGrid_GetValues", &grid)) return nullptr;
  const float* values = grid->GetValues();
  // A grid with no value array yields an empty list rather than an error.
  const Py_ssize_t n = values ? static_cast<Py_ssize_t>(grid->GetSize()) : 0;
  PyObject* list = PyList_New(n);
  for (Py_ssize_t i = 0; list && i < n; ++i) {
    PyObject* v = PyFloat_FromDouble(values[i]);
    if (!v) {
      // If a float cannot be made, the partly filled list is dropped and null is returned.
      Py_CLEAR(list);
      break;
    }
    // PyList_SetItem takes over v's reference, so v is not released here.
    PyList_SetItem(list, i, v);
  }
  return list;
}

// (grid, x, y, z): the value of one point; IndexError outside the grid.
PyObject* GridGetValue(PyObject*, PyObject* args) {
  static constexpr const char* kName = "KxScalarGrid_GetValue";
  PyObject* o[4];
  KxScalarGrid* grid = nullptr;
  if (!kxwrap::UnpackTuple(args, kName, 4, o) || !ArgGrid(o[0], kName, &grid)) return nullptr;
  const unsigned dims[3] = {grid->GetXDim(), grid->GetYDim(), grid->GetZDim()};
  size_t at[3];
  for (int i = 0; i < 3; ++i) {
    if (!PyLong_Check(o[i + 1])) {
      kxwrap::ArgError(PyExc_TypeError, kName, i + 2, "int");
      return nullptr;
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o[i + 1], &overflow);
    if (v == -1 && PyErr_Occurred()) return nullptr;
    // Each index is read as a 64-bit signed value and checked against its own axis, so negative
    // and huge ints both give IndexError. A default grid with zero dimensions refuses every index.
    if (overflow || v < 0 || v >= dims[i]) {
      PyErr_SetString(PyExc_IndexError, "grid index out of range");
      return nullptr;
    }
    at[i] = static_cast<size_t>(v);
  }
  const float* values = grid->GetValues();
  // Indices are checked before values, so a grid without values still reports a bad index as
  // IndexError.
  if (!values) {
    PyErr_SetString(PyExc_ValueError, "the grid has no values");
    return nullptr;
  }
  // x varies fastest. For example, with dims 4, 3, 2 the point (1, 2, 1) is at 1 + 4 * (2 + 3 * 1)
  // = 21.
  return PyFloat_FromDouble(values[at[0] + dims[0] * (at[1] + dims[1] * at[2])]);
}

PyObject* GridSetValues(PyObject*, PyObject* args) {
  PyObject* o[2];
  KxScalarGrid* grid = nullptr;
  std::vector<float> values;
  if (!kxwrap::UnpackTuple(args, "KxScalarGrid_SetValues", 2, o) || !ArgGrid(o[0], "KxScalarGrid_SetValues", &grid) ||
      !FloatsOf(o[1], values))
    return nullptr;
  // The grid's SetValues receives the sequence length as its count, and its answer is returned as
  // a bool.
  return PyBool_FromLong(grid->SetValues(values.data(), static_cast<int>(values.size())));
}

// This type serves only as the tag argument of the ShieldedTable applied in PyInit__kxgrid.
struct MethodTableTag {};

PyMethodDef g_methods[] = {
    {"new_KxScalarGrid", NewGrid, METH_VARARGS, nullptr},
    {"delete_KxScalarGrid", DeleteGridObj, METH_O, nullptr},
    {"KxScalarGrid_swigregister", RegisterGrid, METH_O, nullptr},
    {"KxScalarGrid_GetXDim", GridGetXDim, METH_O, nullptr},
    {"KxScalarGrid_GetYDim", GridGetYDim, METH_O, nullptr},
    {"KxScalarGrid_GetZDim", GridGetZDim, METH_O, nullptr},
    {"KxScalarGrid_GetXMid", GridGetXMid, METH_O, nullptr},
    {"KxScalarGrid_GetYMid", GridGetYMid, METH_O, nullptr},
    {"KxScalarGrid_GetZMid", GridGetZMid, METH_O, nullptr},
    {"KxScalarGrid_GetSpacing", GridGetSpacing, METH_O, nullptr},
    {"KxScalarGrid_GetTitle", GridGetTitle, METH_O, nullptr},
    {"KxScalarGrid_GetSize", GridGetSize, METH_O, nullptr},
    {"KxScalarGrid_GetValues", GridGetValues, METH_O, nullptr},
    {"KxScalarGrid_GetValue", GridGetValue, METH_VARARGS, nullptr},
    {"KxScalarGrid_SetValues", GridSetValues, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Returns 0 on success and -1 on failure, as Py_mod_exec requires. JoinTypeTable runs only once
// InitRuntime has succeeded.
int ExecModule(PyObject*) { return kxwrap::InitRuntime() && kxwrap::JoinTypeTable(&g_module_info) ? 0 : -1; }

PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(kxwrap::Shield<ExecModule>)},
    {0, nullptr},
};

PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, "_kxgrid", nullptr, 0, g_methods, g_slots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__kxgrid() {
  // The method table is passed to Apply before the definition is handed to Python, which later
  // creates the module functions from it.
  kxwrap::ShieldedTable<MethodTableTag, std::size(g_methods)>::Apply(g_methods);
  return PyModuleDef_Init(&g_module);
}
