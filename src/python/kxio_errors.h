#pragma once
// The three failures of the Python module layer. The module's wrappers map
// each to the Python class installed for it; any other std::exception
// becomes a RuntimeError.
#include <stdexcept>
#include <string>

namespace kxio {

// Any failure of the module layer; base of the two below.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  explicit Error(const char* message) : std::runtime_error(message) {}
};

// No handler for a file name, a format that cannot do what was asked,
// malformed content.
class FormatError : public Error {
 public:
  using Error::Error;
};

// A file that cannot be opened or created, or a handler that produced no
// reader or writer.
class FileError : public Error {
 public:
  using Error::Error;
};

}  // namespace kxio
