/*
 * Runtime shared by wrapped extension modules: a wrapper type holding a C++ pointer, its type
 * record and an ownership flag; type tables linked in a circle published by a capsule in a shared
 * runtime module; and the argument conversions and object constructors that wrappers call.
 * InitRuntime must run before JoinTypeTable and every other call, since they use the runtime
 * module and wrapper type it sets up. Joining merges same-named records across modules, so one
 * module accepts pointers another made. Proxies hold their wrapper under "this"; views resolve
 * their pointer through their owner on each use.
 */
#include "python/wrap_runtime.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace kxwrap {
namespace {

// Modules find each other's types and type tables only under these names, so a module must use the
// same ones to share them.
constexpr const char* kRuntimeName = "swig_runtime_data5";
constexpr const char* kCapsuleName = "swig_runtime_data5.type_pointer_capsule";

PyObject* g_runtime = nullptr;  // strong, for the process
// The interned name "this", under which a proxy instance keeps its wrapper; it is looked up on
// every conversion.
PyObject* g_this = nullptr;
PyObject* g_type_cache = nullptr;
// The wrapper type may have been made by another module of the family and taken from the runtime
// module; instances of any wrapper type in use are only made through its allocation slot.
PyTypeObject* g_object_type = nullptr;
PyTypeObject* g_packed_type = nullptr;
PyTypeObject* g_varlink_type = nullptr;

// ---- the wrapper object type

// The address a wrapper stands for, for identity only (repr, hash, ==):
// a view's element found now, null when it is gone. Never raises.
void* IdentityPtr(const WrapObject* w) {
  // A view's resolver may set an error when its element is gone. The error is cleared so that
  // repr, hash and == never raise, and every gone view then yields null.
  if (!w->resolve) return w->ptr;
  void* p = w->resolve(w);
  if (!p) PyErr_Clear();
  return p;
}

// The pointer is destroyed only when the wrapper owns it and its record has a destructor. The
// chain link and owner are released afterwards.
void WrapDealloc(PyObject* self) {
  auto* w = reinterpret_cast<WrapObject*>(self);
  PyTypeObject* tp = Py_TYPE(self);
  if (w->own && w->ptr && w->ty && w->ty->destroy) w->ty->destroy(w->ptr);
  w->ptr = nullptr;
  w->resolve = nullptr;
  Py_CLEAR(w->next);
  Py_CLEAR(w->owner);
  auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
  free_fn(self);
  // A heap type's instance holds a reference to its type; it is released last, because tp is still
  // needed to find the free slot.
  Py_DECREF(tp);
}

PyObject* WrapRepr(PyObject* self) {
  auto* w = reinterpret_cast<WrapObject*>(self);
  return PyUnicode_FromFormat("<Swig Object of type '%s' at %p>", w->ty ? PrettyTypeName(w->ty) : "void *",
                              IdentityPtr(w));
}

PyObject* WrapRichCompare(PyObject* a, PyObject* b, int op) {
  // Only == and != are defined, and only against wrappers. Anything else gets NotImplemented, so
  // Python tries the reflected operation or its default.
  if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(b, Py_TYPE(a))) Py_RETURN_NOTIMPLEMENTED;
  const bool eq = IdentityPtr(reinterpret_cast<WrapObject*>(a)) == IdentityPtr(reinterpret_cast<WrapObject*>(b));
  return PyBool_FromLong(op == Py_EQ ? eq : !eq);
}

Py_hash_t WrapHash(PyObject* self) {
  // The low four bits are dropped since aligned addresses mostly share them; -1 means an error to
  // Python, so it is mapped to -2.
  auto h = static_cast<Py_hash_t>(reinterpret_cast<uintptr_t>(IdentityPtr(reinterpret_cast<WrapObject*>(self))) >> 4);
  return h == -1 ? -2 : h;
}

PyObject* WrapInt(PyObject* self) {
  return PyLong_FromVoidPtr(IdentityPtr(reinterpret_cast<WrapObject*>(self)));
}

PyObject* WrapDisown(PyObject* self, PyObject*) {
  reinterpret_cast<WrapObject*>(self)->own = 0;
  Py_RETURN_NONE;
}

PyObject* WrapAcquire(PyObject* self, PyObject*) {
  reinterpret_cast<WrapObject*>(self)->own = 1;
  Py_RETURN_NONE;
}

// Called with no argument, this only reports ownership; called with one, it sets ownership from
// the argument's truth. Either way it returns the value before the change, so the result is built
// first.
PyObject* WrapOwn(PyObject* self, PyObject* args) {
  auto* w = reinterpret_cast<WrapObject*>(self);
  PyObject* value = nullptr;
  if (!PyArg_UnpackTuple(args, "own", 0, 1, &value)) return nullptr;
  PyObject* old = PyBool_FromLong(w->own);
  if (value) {
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) {
      Py_DECREF(old);
      return nullptr;
    }
    w->own = truth;
  }
  return old;
}

// Links `other` at the end of the chain, holding a reference to it; MatchPtr walks this chain to
// find a wrapper of the wanted type.
PyObject* WrapAppend(PyObject* self, PyObject* other) {
  if (!PyObject_TypeCheck(other, g_object_type)) {
    PyErr_SetString(PyExc_TypeError, "Attempt to append a non SwigPyObject");
    return nullptr;
  }
  auto* w = reinterpret_cast<WrapObject*>(self);
  while (w->next) w = reinterpret_cast<WrapObject*>(w->next);
  Py_INCREF(other);
  w->next = other;
  Py_RETURN_NONE;
}

PyObject* WrapNext(PyObject* self, PyObject*) {
  PyObject* next = reinterpret_cast<WrapObject*>(self)->next;
  if (!next) Py_RETURN_NONE;
  Py_INCREF(next);
  return next;
}

PyMethodDef g_wrap_methods[] = {
    {"disown", WrapDisown, METH_NOARGS, "releases ownership of the pointer"},
    {"acquire", WrapAcquire, METH_NOARGS, "acquires ownership of the pointer"},
    {"own", WrapOwn, METH_VARARGS, "returns/sets ownership of the pointer"},
    {"append", WrapAppend, METH_O, "appends another 'this' object"},
    {"next", WrapNext, METH_NOARGS, "returns the next 'this' object"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_wrap_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(WrapDealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(WrapRepr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(WrapRichCompare)},
    {Py_tp_hash, reinterpret_cast<void*>(WrapHash)},
    {Py_nb_int, reinterpret_cast<void*>(WrapInt)},
    {Py_tp_methods, g_wrap_methods},
    {Py_tp_doc, const_cast<char*>("Swig object holding a C/C++ pointer")},
    {0, nullptr},
};

// Instances cannot be made from Python; they come only from the C allocation slot here.
PyType_Spec g_wrap_spec = {"swig_runtime_data5.SwigPyObject", sizeof(WrapObject), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_wrap_slots};

// Packed data and variable links are part of the runtime's family of types;
// nothing of this toolkit makes either, so they carry no behaviour of note.
struct PackedObject {
  PyObject_HEAD
  void* pack;
  TypeInfo* ty;
  size_t size;
};

void PlainDealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
  free_fn(self);
  Py_DECREF(tp);
}

PyType_Slot g_plain_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(PlainDealloc)},
    {0, nullptr},
};
PyType_Spec g_packed_spec = {"swig_runtime_data5.SwigPyPacked", sizeof(PackedObject), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_plain_slots};
PyType_Spec g_varlink_spec = {"swig_runtime_data5.SwigVarLink", sizeof(PackedObject), 0,
                              Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_plain_slots};

// The type another module of the family left in the runtime module under
// `attr`, when its instances have our layout; else a new one, published.
PyTypeObject* SharedType(const char* attr, PyType_Spec* spec) {
  PyObject* found = PyObject_GetAttrString(g_runtime, attr);
  if (found) {
    if (PyType_Check(found)) {
      PyObject* size = PyObject_GetAttrString(found, "__basicsize__");
      const long basic = size ? PyLong_AsLong(size) : -1;
      Py_XDECREF(size);
      PyErr_Clear();
      if (basic == spec->basicsize) return reinterpret_cast<PyTypeObject*>(found);
    }
    Py_DECREF(found);
  }
  PyErr_Clear();
  PyObject* type = PyType_FromSpec(spec);
  if (!type) return nullptr;
  if (PyObject_SetAttrString(g_runtime, attr, type) < 0) {
    Py_DECREF(type);
    return nullptr;
  }
  return reinterpret_cast<PyTypeObject*>(type);
}

// The tables form a circle; the do-while lets the head itself be checked, and a null link also
// ends the walk.
bool InList(ModuleInfo* head, ModuleInfo* info) {
  ModuleInfo* m = head;
  do {
    if (m == info) return true;
    m = m->next;
  } while (m && m != head);
  return false;
}

// The record named `name` in any table of the circle other than `self`.
TypeInfo* FindShared(ModuleInfo* head, ModuleInfo* self, const char* name) {
  ModuleInfo* m = head;
  do {
    if (m != self)
      for (size_t i = 0; i < m->size; ++i)
        if (std::strcmp(m->types[i]->name, name) == 0) return m->types[i];
    m = m->next;
  } while (m && m != head);
  return nullptr;
}

// Names are compared as well as addresses, because two modules may each hold a distinct record of
// the same type.
bool HasCastFrom(const TypeInfo* target, const TypeInfo* from) {
  for (const CastInfo* c = target->cast; c; c = c->next)
    if (c->from == from || std::strcmp(c->from->name, from->name) == 0) return true;
  return false;
}

// Each local record is replaced by a same-named record from another table, when one exists. Its
// casts, with their sources mapped the same way, are added to the shared record unless already
// there, and the shared record gains the local destructor and api if it lacks them. A record with
// no match stays, but its casts are re-pointed at shared sources. Example: if A already holds "X",
// B's entry for "X" becomes A's record, and B's casts into X join it.
void AdoptSharedRecords(ModuleInfo* head, ModuleInfo* info) {
  std::vector<TypeInfo*> local(info->types, info->types + info->size);
  std::vector<TypeInfo*> resolved(info->size);
  for (size_t i = 0; i < info->size; ++i) {
    TypeInfo* shared = FindShared(head, info, local[i]->name);
    resolved[i] = shared ? shared : local[i];
  }
  auto resolve = [&](TypeInfo* t) {
    for (size_t i = 0; i < local.size(); ++i)
      if (local[i] == t) return resolved[i];
    return t;
  };
  for (size_t i = 0; i < info->size; ++i) {
    TypeInfo* target = resolved[i];
    if (target == local[i]) {
      for (CastInfo* c = target->cast; c; c = c->next) c->from = resolve(c->from);
      continue;
    }
    for (CastInfo* c = local[i]->cast; c; c = c->next) {
      TypeInfo* from = resolve(c->from);
      if (!HasCastFrom(target, from)) target->cast = new CastInfo{from, c->convert, target->cast};
    }
    if (!target->destroy) target->destroy = local[i]->destroy;
    if (!target->api) target->api = local[i]->api;
  }
  // Entries are replaced only at the end, because resolve compares against the original local
  // pointers kept in `local`.
  for (size_t i = 0; i < info->size; ++i) info->types[i] = resolved[i];
}

}  // namespace

// Each step is done once and skipped on later calls, so every module can call this at load.
// PyImport_AddModule creates the runtime module if no module has yet.
bool InitRuntime() {
  if (!g_runtime) {
    PyObject* module = PyImport_AddModule(kRuntimeName);  // borrowed
    if (!module) return false;
    Py_INCREF(module);
    g_runtime = module;
  }
  if (!g_this) {
    g_this = PyUnicode_InternFromString("this");
    if (!g_this) return false;
  }
  if (!g_type_cache) {
    g_type_cache = PyDict_New();
    if (!g_type_cache) return false;
  }
  if (!g_object_type && !(g_object_type = SharedType("SwigPyObject", &g_wrap_spec))) return false;
  if (!g_packed_type && !(g_packed_type = SharedType("SwigPyPacked", &g_packed_spec))) return false;
  if (!g_varlink_type && !(g_varlink_type = SharedType("SwigVarLink", &g_varlink_spec))) return false;
  return true;
}

// If a circle is already published, this table is spliced in after its head, and records are
// adopted once, guarded by `joined`. Otherwise the table becomes a circle of one and is published.
// The capsule keeps only the pointer, so `info` must live as long as the runtime module.
bool JoinTypeTable(ModuleInfo* info) {
  auto* head = static_cast<ModuleInfo*>(PyCapsule_Import(kCapsuleName, 0));
  if (head) {
    if (!InList(head, info)) {
      info->next = head->next;
      head->next = info;
    }
    if (!info->joined) {
      info->joined = true;
      AdoptSharedRecords(head, info);
    }
    return true;
  }
  PyErr_Clear();
  info->next = info;
  info->joined = true;
  PyObject* capsule = PyCapsule_New(info, kCapsuleName, nullptr);
  if (!capsule) return false;
  const int rc = PyObject_SetAttrString(g_runtime, "type_pointer_capsule", capsule);
  Py_DECREF(capsule);
  return rc == 0;
}

PyTypeObject* WrapObjectType() { return g_object_type; }
PyObject* ThisString() { return g_this; }

// Returns the object itself if it is a wrapper, else the wrapper under a proxy's "this". Otherwise
// it returns null with no error set.
WrapObject* GetWrapObject(PyObject* obj) {
  if (!obj || !g_object_type) return nullptr;
  if (PyObject_TypeCheck(obj, g_object_type)) return reinterpret_cast<WrapObject*>(obj);
  PyObject* held = PyObject_GetAttr(obj, g_this);
  if (!held) {
    PyErr_Clear();
    return nullptr;
  }
  // The instance keeps its wrapper alive; the borrowed pointer stays valid
  // while the caller holds the instance.
  WrapObject* w = PyObject_TypeCheck(held, g_object_type) ? reinterpret_cast<WrapObject*>(held) : nullptr;
  Py_DECREF(held);
  return w;
}

// Matches either on the exact type name or on a cast whose source has the held name. In the latter
// case `convert` is set to that cast's function.
bool TypeMatches(const char* held, const TypeInfo* ty, void* (**convert)(void*)) {
  *convert = nullptr;
  if (!held) return false;
  if (std::strcmp(held, ty->name) == 0) return true;
  for (const CastInfo* c = ty->cast; c; c = c->next) {
    if (std::strcmp(c->from->name, held) == 0) {
      *convert = c->convert;
      return true;
    }
  }
  return false;
}

// None matches with an empty reference, which RefPtr turns into a null pointer. Otherwise the
// first wrapper in the chain whose type matches is taken, and the walk stops at a link that is not
// a wrapper.
bool MatchPtr(PyObject* obj, TypeInfo* ty, PtrRef& ref) {
  ref = PtrRef{};
  if (obj == Py_None) return true;
  for (WrapObject* w = GetWrapObject(obj); w; w = reinterpret_cast<WrapObject*>(w->next)) {
    void* (*convert)(void*) = nullptr;
    if (w->ty == ty || (w->ty && TypeMatches(w->ty->name, ty, &convert))) {
      ref.w = w;
      ref.convert = convert;
      return true;
    }
    if (!w->next || !PyObject_TypeCheck(w->next, g_object_type)) break;
  }
  return false;
}

// A view's address is resolved now; false keeps the resolver's error. The cast's conversion is
// applied only to a non-null address.
bool RefPtr(const PtrRef& ref, void** ptr) {
  *ptr = nullptr;
  if (!ref.w) return true;
  void* p = ref.w->ptr;
  if (ref.w->resolve && !(p = ref.w->resolve(ref.w))) return false;
  *ptr = (ref.convert && p) ? ref.convert(p) : p;
  return true;
}

// With `disown`, the wrapper gives up ownership, so deleting it will no longer destroy the
// pointer.
bool ConvertPtr(PyObject* obj, void** ptr, TypeInfo* ty, bool disown, WrapObject** found) {
  if (found) *found = nullptr;
  PtrRef ref;
  if (!MatchPtr(obj, ty, ref) || !RefPtr(ref, ptr)) return false;
  if (disown && ref.w) ref.w->own = 0;
  if (found) *found = ref.w;
  return true;
}

namespace {

// `klass.__new__(klass)`. A class made in Python is called through its
// allocation slot, which runs the same __new__ (the inherited one or the
// class's own) without looking the name up and packing the arguments anew
// for every object; anything else goes the long way.
PyObject* NewInstance(PyObject* klass) {
  if (PyType_Check(klass)) {
    auto* type = reinterpret_cast<PyTypeObject*>(klass);
    if (PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE) {
      // An empty argument tuple, made once and kept for the process.
      static PyObject* const no_args = PyTuple_New(0);
      auto make = reinterpret_cast<newfunc>(PyType_GetSlot(type, Py_tp_new));
      if (make && no_args) return make(type, no_args, nullptr);
    }
  }
  return PyObject_CallMethod(klass, "__new__", "O", klass);
}

}  // namespace

// Steals `wrapper`. On success the instance keeps it alive through the attribute, so the caller's
// reference is dropped.
PyObject* NewProxy(PyObject* klass, PyObject* wrapper) {
  PyObject* inst = NewInstance(klass);
  if (!inst || PyObject_SetAttr(inst, g_this, wrapper) < 0) {
    Py_XDECREF(inst);
    Py_DECREF(wrapper);  // deletes an owned pointer
    return nullptr;
  }
  Py_DECREF(wrapper);
  return inst;
}

namespace {

// `obj` (a new wrapper, stolen) as an instance of the type's proxy class
// made without running its __init__; `obj` itself when no class is bound.
PyObject* Shadow(PyObject* obj, TypeInfo* ty) { return ty->klass ? NewProxy(ty->klass, obj) : obj; }

}  // namespace

// A null pointer gives None. If allocation fails, an owned pointer is destroyed here, because no
// wrapper exists to own it. The wrapper holds a strong reference to `owner`.
PyObject* NewPointerObj(void* ptr, TypeInfo* ty, bool own, PyObject* owner, bool shadow) {
  if (!ptr) Py_RETURN_NONE;
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(g_object_type, Py_tp_alloc));
  PyObject* obj = alloc(g_object_type, 0);
  if (!obj) {
    if (own && ty->destroy) ty->destroy(ptr);
    return nullptr;
  }
  auto* w = reinterpret_cast<WrapObject*>(obj);
  w->ptr = ptr;
  w->ty = ty;
  w->own = own ? 1 : 0;
  w->next = nullptr;
  Py_XINCREF(owner);
  w->owner = owner;
  w->resolve = nullptr;
  w->index = 0;
  w->epoch = 0;
  return shadow ? Shadow(obj, ty) : obj;
}

// A view holds no address of its own: `resolve` derives it from the owner and `index` on every
// use. The owner is held strongly, so it outlives the view.
PyObject* NewViewObj(TypeInfo* ty, WrapObject* owner, ViewResolver resolve, Py_ssize_t index) {
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(g_object_type, Py_tp_alloc));
  PyObject* obj = alloc(g_object_type, 0);
  if (!obj) return nullptr;
  auto* w = reinterpret_cast<WrapObject*>(obj);
  w->ptr = nullptr;
  w->ty = ty;
  w->own = 0;
  w->next = nullptr;
  Py_INCREF(reinterpret_cast<PyObject*>(owner));
  w->owner = reinterpret_cast<PyObject*>(owner);
  w->resolve = resolve;
  w->index = index;
  w->epoch = 0;
  return Shadow(obj, ty);
}

namespace {

// The stored address holds only while the owner still has a pointer and its epoch equals the one
// captured when the view was made. Any change to the owner's epoch detaches earlier views.
void* ResolvePinned(const WrapObject* view) {
  const auto* owner = reinterpret_cast<const WrapObject*>(view->owner);
  if (owner && owner->ptr && owner->epoch == view->epoch) return view->ptr;
  PyErr_SetString(PyExc_ValueError, kDetachedView);
  return nullptr;
}

}  // namespace

// The wrapper is reached through GetWrapObject, because NewViewObj may return a proxy in place of
// the wrapper.
PyObject* NewPinnedViewObj(void* ptr, TypeInfo* ty, WrapObject* owner) {
  if (!ptr) Py_RETURN_NONE;
  PyObject* obj = NewViewObj(ty, owner, ResolvePinned, 0);
  if (!obj) return nullptr;
  WrapObject* w = GetWrapObject(obj);
  w->ptr = ptr;
  w->epoch = owner->epoch;
  return obj;
}

// The items are borrowed from the tuple; a count other than `n` is refused with a TypeError that
// names the method.
bool UnpackTuple(PyObject* args, const char* name, Py_ssize_t n, PyObject** objs) {
  if (!args) {
    PyErr_Format(PyExc_TypeError, "%s expected %s%d arguments, got none", name, "", static_cast<int>(n));
    return false;
  }
  if (!PyTuple_Check(args)) {
    PyErr_SetString(PyExc_SystemError, "UnpackTuple() argument list is not a tuple");
    return false;
  }
  const Py_ssize_t got = PyTuple_Size(args);
  if (got != n) {
    PyErr_Format(PyExc_TypeError, "%s expected %s%d arguments, got %d", name, "", static_cast<int>(n),
                 static_cast<int>(got));
    return false;
  }
  for (Py_ssize_t i = 0; i < n; ++i) objs[i] = PyTuple_GetItem(args, i);
  return true;
}

void ArgError(PyObject* exc, const char* method, int argno, const char* type) {
  PyErr_Format(exc, "in method '%s', argument %d of type '%s'", method, argno, type);
}

void NullRefError(const char* method, int argno, const char* type) {
  PyErr_Format(PyExc_TypeError, "invalid null reference in method '%s', argument %d of type '%s'", method, argno,
               type);
}

namespace {

// The text of a wrapped `std::string *` or `char *` (up to its first zero
// byte). False when `w` wraps neither; `*null` tells a null pointer.
bool WrappedText(const WrapObject* w, std::string* out, bool* null) {
  if (!w || !w->ty || w->resolve) return false;
  const bool is_string = std::strcmp(w->ty->name, "_p_std__string") == 0;
  if (!is_string && std::strcmp(w->ty->name, "_p_char") != 0) return false;
  *null = w->ptr == nullptr;
  if (out && w->ptr) {
    if (is_string)
      *out = *static_cast<const std::string*>(w->ptr);
    else
      out->assign(static_cast<const char*>(w->ptr));
  }
  return true;
}

}  // namespace

// A check that never leaves an error set. It accepts None, a str that encodes as UTF-8, or a
// wrapped std::string or char pointer. A str with a lone surrogate fails.
bool IsStringArg(PyObject* obj) {
  if (obj == Py_None) return true;
  if (PyUnicode_Check(obj)) {
    Py_ssize_t size = 0;
    if (PyUnicode_AsUTF8AndSize(obj, &size)) return true;
    PyErr_Clear();
    return false;
  }
  bool null = false;
  return WrappedText(GetWrapObject(obj), nullptr, &null);
}

namespace {

// A str with surrogate escapes as the bytes they stand for; false (no error
// set) for a surrogate that escapes no byte.
bool EscapedBytes(PyObject* obj, std::string& out) {
  PyObject* bytes = PyUnicode_AsEncodedString(obj, "utf-8", "surrogateescape");
  if (!bytes) {
    PyErr_Clear();
    return false;
  }
  char* data = nullptr;
  Py_ssize_t size = 0;
  const bool ok = PyBytes_AsStringAndSize(bytes, &data, &size) == 0;
  if (ok)
    out.assign(data, static_cast<size_t>(size));
  else
    PyErr_Clear();
  Py_DECREF(bytes);
  return ok;
}

// None is a null-reference error, and so is a wrapped null string. A str gives its UTF-8 bytes.
// With `escapes`, a str that UTF-8 refuses is retried with surrogate escapes, so U+DCFF becomes
// byte 0xFF.
bool StringOrText(PyObject* obj, const char* method, int argno, std::string& out, const char* type, bool escapes) {
  if (obj == Py_None) {
    NullRefError(method, argno, type);
    return false;
  }
  if (PyUnicode_Check(obj)) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(obj, &size);
    if (text) {
      out.assign(text, static_cast<size_t>(size));
      return true;
    }
    PyErr_Clear();  // a lone surrogate: refused like any other non-string
    if (escapes && EscapedBytes(obj, out)) return true;
  } else if (bool null = false; WrappedText(GetWrapObject(obj), &out, &null)) {
    if (!null) return true;
    NullRefError(method, argno, type);
    return false;
  }
  ArgError(PyExc_TypeError, method, argno, type);
  return false;
}

}  // namespace

bool ArgString(PyObject* obj, const char* method, int argno, std::string& out, const char* type) {
  return StringOrText(obj, method, argno, out, type, false);
}

bool ArgText(PyObject* obj, const char* method, int argno, std::string& out, const char* type) {
  return StringOrText(obj, method, argno, out, type, true);
}

// A negative value or one above UINT_MAX becomes OverflowError with the method's message. bool is
// a subclass of int, so True passes as 1.
bool ArgUnsigned(PyObject* obj, const char* method, int argno, unsigned int& out) {
  static constexpr const char* kType = "unsigned int";
  if (!PyLong_Check(obj)) {
    ArgError(PyExc_TypeError, method, argno, kType);
    return false;
  }
  const unsigned long v = PyLong_AsUnsignedLong(obj);
  if ((v == static_cast<unsigned long>(-1) && PyErr_Occurred()) || v > UINT_MAX) {
    PyErr_Clear();
    ArgError(PyExc_OverflowError, method, argno, kType);
    return false;
  }
  out = static_cast<unsigned int>(v);
  return true;
}

// Only True and False are accepted; 0 and 1 are refused.
bool ArgBool(PyObject* obj, const char* method, int argno, bool& out) {
  if (obj != Py_True && obj != Py_False) {
    ArgError(PyExc_TypeError, method, argno, "bool");
    return false;
  }
  out = obj == Py_True;
  return true;
}

// An error already set by the conversion, such as a detached view's ValueError, is kept rather
// than replaced.
bool ArgPointer(PyObject* obj, TypeInfo* ty, const char* method, int argno, void** out, const char* type) {
  if (ConvertPtr(obj, out, ty)) return true;
  if (!PyErr_Occurred()) ArgError(PyExc_TypeError, method, argno, type ? type : ty->str);
  return false;
}

// Must be called inside a catch block; the bare rethrow sorts the active exception into a Python
// error.
void RaiseCurrentException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "Unknown C++ exception");
  }
}

// Bytes that are not UTF-8 become surrogates, which ArgText turns back into the same bytes.
PyObject* FromString(const std::string& text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
}

// Takes (instance, wrapper). If the instance already has a different wrapper under "this", the new
// one is appended to its chain; otherwise the new wrapper is set as the attribute.
PyObject* SwigInit(PyObject* args) {
  PyObject* objs[2];
  if (!UnpackTuple(args, "swiginit", 2, objs)) return nullptr;
  if (WrapObject* existing = GetWrapObject(objs[0]); existing && reinterpret_cast<PyObject*>(existing) != objs[0]) {
    PyObject* r = WrapAppend(reinterpret_cast<PyObject*>(existing), objs[1]);
    if (!r) return nullptr;
    Py_DECREF(r);
  } else if (PyObject_SetAttr(objs[0], g_this, objs[1]) < 0) {
    return nullptr;
  }
  Py_RETURN_NONE;
}

// Objects of this type made from now on are shadowed by `klass`; a class registered before is
// released.
PyObject* SwigRegister(PyObject* klass, TypeInfo* ty) {
  Py_INCREF(klass);
  PyObject* old = ty->klass;
  ty->klass = klass;
  Py_XDECREF(old);
  Py_RETURN_NONE;
}

// Only MatchPtr is used, not RefPtr, so a detached view is still let go without raising.
PyObject* Delete(PyObject* obj, TypeInfo* ty, const char* method, const char* type) {
  PtrRef ref;
  if (!MatchPtr(obj, ty, ref)) {
    ArgError(PyExc_TypeError, method, 1, type ? type : ty->str);
    return nullptr;
  }
  if (WrapObject* w = ref.w) {
    // Clear the wrapper before the destructor runs, so that nothing reached
    // from the destructor can find the object half destroyed. A view owns
    // nothing and is only let go of.
    const bool owned = w->own != 0 && !w->resolve;
    TypeInfo* held = w->ty;
    void* raw = w->ptr;
    w->own = 0;
    w->ptr = nullptr;
    w->resolve = nullptr;
    if (owned && raw) {
      // The held record's destructor is preferred, because it matches the pointer as stored; the
      // target's is used only as a fallback, with the cast applied.
      if (held && held->destroy)
        held->destroy(raw);
      else if (ty->destroy)
        ty->destroy(ref.convert ? ref.convert(raw) : raw);
    }
  }
  Py_RETURN_NONE;
}

// Returns the text after the last '|' in the type string, so "a|b" gives "b"; with no '|' it
// returns the whole string.
const char* PrettyTypeName(const TypeInfo* ty) {
  const char* last = ty->str;
  for (const char* s = ty->str; *s; ++s)
    if (*s == '|') last = s + 1;
  return last;
}

}  // namespace kxwrap
