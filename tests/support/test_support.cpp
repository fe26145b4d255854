/*
 * Implements the test helpers: a stderr capture that points descriptor 2 at a temporary file, a
 * heap-usage probe, fixture path lookup, a self-removing temporary directory and whole-file reads
 * and writes. Text, Lines and CountStartingWith each flush and re-read the whole file, so they can
 * be called repeatedly while capture goes on.
 */
#include "test_support.h"

#include <fcntl.h>
#if defined(__SANITIZE_ADDRESS__)
#define KX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_TEST_ASAN 1
#endif
#endif
#if KX_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kxtest {

StderrCapture::StderrCapture() {
  char tmpl[] = "/tmp/kxtest-stderr-XXXXXX";
  file_fd_ = mkstemp(tmpl);
  if (file_fd_ < 0) throw std::runtime_error("mkstemp failed");
  path_ = tmpl;
  // Flushed before redirecting so that output buffered earlier goes to the real stderr, not into
  // the capture.
  std::fflush(stderr);
  saved_fd_ = dup(2);
  dup2(file_fd_, 2);
}

StderrCapture::~StderrCapture() {
  // Flushed before descriptor 2 is restored so buffered output still lands in the capture file.
  std::fflush(stderr);
  if (saved_fd_ >= 0) {
    dup2(saved_fd_, 2);
    close(saved_fd_);
  }
  if (file_fd_ >= 0) close(file_fd_);
  unlink(path_.c_str());
}

std::string StderrCapture::Text() {
  std::fflush(stderr);
  return ReadFileBytes(path_);
}

std::vector<std::string> StderrCapture::Lines() {
  std::vector<std::string> lines;
  std::string text = Text();
  size_t start = 0;
  // A trailing line feed leaves start equal to the size, so "a\n" gives {"a"} while "a\nb" gives
  // {"a", "b"}.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

int StderrCapture::CountStartingWith(const std::string& prefix) {
  int n = 0;
  for (const std::string& line : Lines())
    if (line.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

size_t HeapInUse() {
#if KX_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  // Bytes in ordinary in-use chunks plus bytes in mmap-allocated blocks.
  return m.uordblks + m.hblkhd;
#endif
}

std::string DataPath(const std::string& relative) {
  const char* root = std::getenv("KX_TEST_DATA");
  // The KX_TEST_DATA environment variable overrides the compiled-in directory.
  std::string base = root ? root : KX_TEST_DATA_DIR;
  return base + "/" + relative;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/kxtest-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(dir_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kxtest
