#pragma once
// Helpers shared by the C++ unit tests.
#include <cstddef>
#include <string>
#include <vector>

namespace kxtest {

// Captures everything written to file descriptor 2 (where kxstderr and
// std::cerr end up) from construction until Text() or destruction.
// Not re-entrant: one capture at a time per process.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything captured so far; the capture goes on.
  std::string Text();
  // The captured text split at line feeds (the final empty piece dropped).
  std::vector<std::string> Lines();
  // How many captured lines start with `prefix`.
  int CountStartingWith(const std::string& prefix);

 private:
  int saved_fd_ = -1;
  int file_fd_ = -1;
  std::string path_;
};

// Bytes the heap holds for the program now (the sanitizer's allocator's
// count under ASan): what a per-thread cache keeps shows as the rise over a
// call.
size_t HeapInUse();

// Absolute path of a fixture under tests/data/.
std::string DataPath(const std::string& relative);

// A fresh file name in a per-test temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// Whole-file helpers on the OS, independent of the toolkit's streams.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace kxtest
