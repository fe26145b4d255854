#pragma once
// The text of a gzip-compressed file of the shared benchmark data: the
// folder $KX_BENCH_DATA, else the one the build was configured with
// (KX_DEFAULT_BENCH_DATA).
#include <cstdlib>
#include <string>

#include "system/file_stream.h"
#include "system/gzip_stream.h"

namespace kxbench {

inline std::string ReadBenchDataGz(const char* name) {
  const char* dir = std::getenv("KX_BENCH_DATA");
  const std::string path = std::string(dir ? dir : KX_DEFAULT_BENCH_DATA) + "/" + name;
  KxPlatform::kxigzstream in(new KxPlatform::kxifstream(path.c_str()), true);
  std::string text;
  char buf[1 << 16];
  for (size_t n; (n = in.read(buf, sizeof buf)) > 0;) text.append(buf, n);
  return text;
}

}  // namespace kxbench
