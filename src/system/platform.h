#pragma once
// Operating-system layer of the toolkit (Linux).  Everything above this file
// is written for a little-endian host with UTF-8 file names.
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "the toolkit's binary formats assume a little-endian host");

namespace KxPlatform {

// Small per-process thread number (1 for the first thread that asks, then 2,
// 3, ...); stable for the life of the thread.
uint32_t KxThreadId();

// Thread number of the thread that loaded the library.
uint32_t KxLoadingThreadId();

// ---- File system.  Names are UTF-8 bytes handed to the OS unchanged; '/' is
// the separator.  Descriptors are opened close-on-exec.

// The UTF-8 name as a NUL-terminated wide string (invalid bytes become
// U+FFFD); null for a null name.  The OS calls below do not need it.
std::unique_ptr<wchar_t[]> KxUTF8ToWide(const char* name);

// open(2) with the given flags and permission bits; -1 when the name is null
// or the open fails.  A directory is refused, as it is no file to read.
// With `st`, the status of the opened file is stored there (st_mode 0 when it
// cannot be had), saving the caller a call of its own.
int32_t KxOpenFile(const char* name, int flags, int mode, struct stat* st = nullptr);

// stat(2) of the name: 0, or -1 when the name is null or the call fails.
int32_t KxStatFile(const char* name, struct stat* st);

// Removes the file; false when the name is null or the removal fails.
bool KxDeleteFile(const char* name);
bool KxDeleteFile(const std::string& name);

// Splits at the last '/' (one trailing '/' ignored): "a/b/c.txt" gives "a/b"
// and "c.txt", "c.txt" gives "" and "c.txt", "a/b/" gives "a" and "b".  The
// root stays a directory: "/x" gives "/" and "x".
void KxSplitPath(const std::string& path, std::string& directory, std::string& name);

// A split path and its status, taken once by Check().
struct KxPathStatus {
  bool evaluated = false;
  bool exists = false;
  std::string directory;
  std::string name;
  struct stat status {};

  KxPathStatus() = default;
  explicit KxPathStatus(const std::string& path) { KxSplitPath(path, directory, name); }
  // Directory and name joined again.
  std::string Path() const;
  // Takes the status on the first call; returns exists.
  bool Check();
};

bool KxPathExists(const std::string& path);
// True when the path exists and is a directory.
bool KxIsDirectory(const std::string& path);

}  // namespace KxPlatform
