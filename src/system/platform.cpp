/*
 * Linux side of platform.h. It gives out small thread numbers, converts UTF-8 to wide text, and
 * wraps open, stat and unlink so that failures come back as -1 or false. It also splits paths at
 * '/'. KxPathStatus splits its path when constructed; Path joins the two parts again and Check
 * stats them once, and the two free path tests build a new KxPathStatus on each call.
 */
#include "system/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace KxPlatform {

// The counter starts at 1, and each thread takes the next number on its first call through the
// thread_local initialiser, so numbers are never reused. Relaxed ordering is enough because
// fetch_add alone keeps them unique.
uint32_t KxThreadId() {
  static std::atomic<uint32_t> next{1};
  thread_local const uint32_t id = next.fetch_add(1, std::memory_order_relaxed);
  return id;
}

namespace {
// Runs during the library's static initialisation, on the loading thread.
const uint32_t kLoadingThread = KxThreadId();
}  // namespace

uint32_t KxLoadingThreadId() { return kLoadingThread; }

// ---- File system

std::unique_ptr<wchar_t[]> KxUTF8ToWide(const char* name) {
  if (name == nullptr) return nullptr;
  const auto* s = reinterpret_cast<const unsigned char*>(name);
  const size_t n = std::strlen(name);
  // Never more code points than bytes.
  auto out = std::make_unique<wchar_t[]>(n + 1);
  size_t o = 0;
  size_t i = 0;
  // The lead byte fixes the sequence length and the smallest code point that length may carry. For
  // example, C3 A9 gives (0x03<<6)|0x29 = 0xE9, which is at least 0x80 and is kept, while the
  // overlong C0 80 gives 0 and becomes U+FFFD.
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out[o++] = static_cast<wchar_t>(c);
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    uint32_t least;
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1Fu, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0Fu, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07u, least = 0x10000;
    } else {
      // A stray continuation byte or an invalid lead byte becomes one U+FFFD per byte.
      out[o++] = static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    size_t k = 1;
    // The loop stops at the end of the input or at the first byte that is not a continuation byte.
    // E2 82 41 yields one U+FFFD for two bytes, then 'A' from the byte that broke the sequence.
    for (; k < len && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (s[i + k] & 0x3Fu);
    // A cut sequence is replaced up to where it breaks off; an overlong,
    // surrogate or out-of-range one as a whole.
    const bool bad = k < len || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    out[o++] = static_cast<wchar_t>(bad ? 0xFFFD : cp);
    i += k;
  }
  // Each output character uses at least one input byte, so o never exceeds n and the terminator
  // fits.
  out[o] = L'\0';
  return out;
}

int32_t KxOpenFile(const char* name, int flags, int mode, struct stat* st) {
  if (name == nullptr) return -1;
  int fd;
  do {
    // Close-on-exec is always added, and the open is retried when a signal interrupts it.
    fd = ::open(name, flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat own;
  if (st == nullptr) st = &own;
  // When fstat fails the descriptor is still returned, with st_mode 0. A directory is closed and
  // reported through errno EISDIR.
  if (::fstat(fd, st) != 0) {
    st->st_mode = 0;
  } else if (S_ISDIR(st->st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int32_t KxStatFile(const char* name, struct stat* st) {
  if (name == nullptr || st == nullptr) return -1;
  return ::stat(name, st) == 0 ? 0 : -1;
}

bool KxDeleteFile(const char* name) { return name != nullptr && ::unlink(name) == 0; }
bool KxDeleteFile(const std::string& name) { return KxDeleteFile(name.c_str()); }

void KxSplitPath(const std::string& path, std::string& directory, std::string& name) {
  // A path made only of slashes gives "/" and an empty name.
  if (!path.empty() && path.find_first_not_of('/') == std::string::npos) {
    directory.assign(1, '/');
    name.clear();
    return;
  }
  std::string p = path;
  // After one trailing slash is dropped, a second one makes the search start before it. "a//"
  // finds no slash, giving "" and "a/", and the name is then trimmed to "a".
  if (!p.empty() && p.back() == '/') p.pop_back();
  size_t pos = std::string::npos;
  if (!p.empty()) {
    if (p.back() != '/') {
      pos = p.rfind('/');
    } else if (p.size() >= 2) {
      pos = p.rfind('/', p.size() - 2);
    }
  }
  if (pos == std::string::npos) {
    directory.clear();
    name = p;
  } else {
    directory = p.substr(0, pos + 1);
    name = p.substr(pos + 1);
  }
  if (directory.size() > 1 && directory.back() == '/') directory.pop_back();  // the root stays "/"
  if (!name.empty() && name.back() == '/') name.pop_back();
}

// A root directory "/" already ends in the separator, so "/" and "x" join to "/x".
std::string KxPathStatus::Path() const {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The status is cached after the first call, so later changes on disk are not seen by this object.
bool KxPathStatus::Check() {
  if (!evaluated) {
    evaluated = true;
    exists = KxStatFile(Path().c_str(), &status) == 0;
  }
  return exists;
}

bool KxPathExists(const std::string& path) {
  KxPathStatus s(path);
  return s.Check();
}

bool KxIsDirectory(const std::string& path) {
  KxPathStatus s(path);
  return s.Check() && S_ISDIR(s.status.st_mode);
}

}  // namespace KxPlatform
