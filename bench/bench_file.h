#pragma once
// What the structure-file benchmarks share: the input file, named by an
// environment variable or else by the file the build was configured with,
// read whole; and the thread's CPU time, for ratios timed in turns.
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kxbench {

// $`variable` when set, else `fallback`.
inline const char* BenchFilePath(const char* variable, const char* fallback) {
  const char* path = std::getenv(variable);
  return path != nullptr ? path : fallback;
}

// The bytes of the file; empty when it cannot be read.
inline std::string ReadFileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// CPU time of the calling thread: two codes timed in turns within each
// iteration share the load of a busy machine alike.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace kxbench
