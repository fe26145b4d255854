// Whole-buffer gz and zstd decompression of hostile bytes (the first byte
// picks the method): a clean result or a clean failure under the ceiling, and
// a successful result compresses and decompresses back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "system/compress.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  if (size == 0) return 0;
  const char* method = (data[0] & 1) ? "zstd" : "gz";
  // The same code paths as the 4 GiB public ceiling, within the fuzzer's
  // memory cap.
  constexpr uint64_t kLimit = uint64_t{16} << 20;
  std::string out;
  const bool ok = KxPlatform::KxDecompressBufferLimited(out, data + 1, size - 1, method, kLimit);
  if (out.size() > kLimit) std::abort();
  if (!ok || out.size() > (size_t{1} << 20)) return 0;

  std::string packed;
  if (!KxPlatform::KxCompressBuffer(packed, out.data(), out.size(), method)) std::abort();
  std::string back;
  if (!KxPlatform::KxDecompressBuffer(back, packed.data(), packed.size(), method) || back != out)
    std::abort();
  return 0;
}
