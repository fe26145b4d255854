#pragma once
// Helpers of the cube and formatted-checkpoint tests.
#include <string>

#include "system/compress.h"
#include "test_support.h"

namespace kxio::builtin::gaussiantest {

// A fixture's text; ".gz" fixtures are decompressed.
inline std::string FixtureText(const std::string& relative) {
  const std::string bytes = kxtest::ReadFileBytes(kxtest::DataPath(relative));
  if (relative.size() < 3 || relative.compare(relative.size() - 3, 3, ".gz") != 0) return bytes;
  std::string text;
  KxPlatform::KxDecompressBuffer(text, bytes.data(), bytes.size(), "gz");
  return text;
}

// The fixture as a plain file in `dir` (decompressed when it is ".gz").
inline std::string FixtureFile(const kxtest::TempDir& dir, const std::string& relative, const std::string& name) {
  const std::string path = dir.Path(name);
  kxtest::WriteFileBytes(path, FixtureText(relative));
  return path;
}

}  // namespace kxio::builtin::gaussiantest
