// Replay driver for fuzz targets in ordinary builds: feeds every file named on
// the command line (directories are walked) to LLVMFuzzerTestOneInput once, so
// seed corpora and inputs that once found a fault run as plain tests.
//
// An input that makes the target end the process (the error handler does so
// at its error and fatal levels) is a fault, whatever the exit status: an
// exit function reports it and aborts, as libFuzzer does in fuzzing builds.
//
// "-malloc_limit_mb=N" (libFuzzer's option, which scripts/fuzz.sh gives the
// fuzzer) makes one allocation of N MiB or more while an input runs a fault
// too, so that an input once found allocating past the cap keeps failing
// here until mended. Sanitized builds watch through the sanitizer's malloc
// hook, as libFuzzer does; others put malloc, calloc and realloc in front of
// glibc's.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_REPLAY_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KX_REPLAY_SANITIZED 1
#endif

#ifdef KX_REPLAY_SANITIZED
#include <sanitizer/common_interface_defs.h>
// Both sanitizer runtimes export the hook, but gcc ships no header that
// declares it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#else
#include <execinfo.h>
#include <unistd.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The input being run, or null between inputs.
std::atomic<const char*> g_current{nullptr};
// Allocations of this many MiB or more fail the input; 0 for no cap.
size_t g_malloc_limit_mb = 0;

[[gnu::noinline, gnu::cold]] void ReportBigMalloc(size_t size) {
  // Cleared first: reporting may allocate.
  const char* name = g_current.exchange(nullptr);
  if (!name) return;
  std::fprintf(stderr, "fuzz replay: malloc(%zu) reaches the %zu MB limit while running %s\n", size,
               g_malloc_limit_mb, name);
#ifdef KX_REPLAY_SANITIZED
  __sanitizer_print_stack_trace();
#else
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
#endif
  std::fflush(stderr);
  std::abort();
}

inline void CheckMalloc(size_t size) {
  if (g_malloc_limit_mb && (size >> 20) >= g_malloc_limit_mb && g_current.load(std::memory_order_relaxed))
    ReportBigMalloc(size);
}

void ReportExitDuringInput() {
  if (const char* name = g_current.load()) {
    std::fprintf(stderr, "fuzz replay: the target ended the process while running %s\n", name);
    std::fflush(stderr);
    std::abort();
  }
}

void RunOne(const uint8_t* data, size_t size, const char* name) {
  g_current.store(name);
  LLVMFuzzerTestOneInput(data, size);
  g_current.store(nullptr);
}

int RunFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz replay: cannot read %s\n", p.c_str());
    return 1;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RunOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p.c_str());
  return 0;
}

#ifdef KX_REPLAY_SANITIZED
void MallocHook(const volatile void*, size_t size) { CheckMalloc(size); }
void FreeHook(const volatile void*) {}
#endif

}  // namespace

#ifndef KX_REPLAY_SANITIZED
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

void* malloc(size_t size) noexcept {
  CheckMalloc(size);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  size_t total = 0;
  if (!__builtin_mul_overflow(count, size, &total)) CheckMalloc(total);
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
  CheckMalloc(size);
  return __libc_realloc(p, size);
}
}
#endif

int main(int argc, char** argv) {
  std::atexit(ReportExitDuringInput);
  constexpr char kMallocLimit[] = "-malloc_limit_mb=";
  int files = 0, failures = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kMallocLimit, sizeof kMallocLimit - 1) == 0) {
      g_malloc_limit_mb = std::strtoull(argv[i] + sizeof kMallocLimit - 1, nullptr, 10);
#ifdef KX_REPLAY_SANITIZED
      __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
#endif
      continue;
    }
    std::filesystem::path p(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      std::vector<std::filesystem::path> all;
      for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) all.push_back(e.path());
      std::sort(all.begin(), all.end());
      for (const auto& f : all) failures += RunFile(f), ++files;
    } else if (std::filesystem::exists(p, ec)) {
      failures += RunFile(p), ++files;
    }
  }
  RunOne(nullptr, 0, "the empty input");  // the empty input is always a case
  std::printf("fuzz replay: %d inputs\n", files + 1);
  return failures ? 1 : 0;
}
