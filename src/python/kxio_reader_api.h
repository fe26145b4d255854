#pragma once
// What `_kxio` lends `quorvel._kxreader`, the module of the reader class's
// fast path: opening a reader and reading a record into a new molecule,
// with `_kxio`'s own argument checks and installed error classes. The table
// travels in the `api` of the shared record of `kxio::_ReaderHandle *`, so
// `_kxio` shows Python nothing for it.
#include "python/wrap_runtime.h"

namespace kxio::module {

// The record of the handle type, as both modules declare it.
inline constexpr const char* kReaderHandleName = "_p_kxio___ReaderHandle";
inline constexpr const char* kReaderHandleType = "kxio::_ReaderHandle *";

struct ReaderApi {
  // A new handle object on the path (a str), as `_open_reader` makes it;
  // null with the error `_open_reader` raises.
  PyObject* (*open)(PyObject* unused, PyObject* path);
  // The next record of a handle object as a new molecule object, None at
  // the end; null with an error set. Argument errors name
  // `_ReaderHandle_next`, the entry a read into a given molecule uses.
  PyObject* (*read)(PyObject* unused, PyObject* handle);
};

}  // namespace kxio::module
