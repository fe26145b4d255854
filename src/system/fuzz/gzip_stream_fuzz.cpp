// gzip stream reading of hostile bytes: the decode ends cleanly (plain input,
// members, damage), a rewind decodes the same bytes again, and what was
// decoded survives a write and a second read unchanged; decoding ahead on a
// second thread delivers the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "system/error_handler.h"
#include "system/gzip_stream.h"

namespace {

using KxPlatform::kxigzstream;
using KxPlatform::kxisstream;

// Inputs of a few kilobytes can declare gigabytes; reading stops here.
constexpr size_t kMaxDecoded = size_t{4} << 20;

std::string DecodeAll(kxigzstream& in) {
  std::string out;
  char block[16384];
  while (out.size() < kMaxDecoded) {
    const size_t n = in.read(block, sizeof block);
    if (n == 0) break;
    out.append(block, n);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  kxisstream raw;
  raw.open(data, size, false);
  kxigzstream in(&raw, false);
  const std::string first = DecodeAll(in);
  const bool damaged = in.failed();
  if (!in.Seek(0)) {
    if (!first.empty()) std::abort();  // a memory stream can always be rewound
    return 0;
  }
  const std::string again = DecodeAll(in);
  if (again != first || in.failed() != damaged) std::abort();
  {
    // Decoding on a second thread from the first piece on gives the same.
    kxisstream raw_ahead;
    raw_ahead.open(data, size, false);
    kxigzstream ahead(&raw_ahead, false);
    ahead.SetReadAhead(0);
    if (DecodeAll(ahead) != first || ahead.failed() != damaged) std::abort();
  }

  if (first.size() <= (size_t{256} << 10)) {
    KxPlatform::kxosstream packed;
    {
      KxPlatform::kxogzstream out(&packed, false);
      out.write(first.data(), first.size());
    }
    const std::string bytes = packed.str();
    kxisstream raw2;
    raw2.open(bytes.data(), bytes.size(), false);
    kxigzstream back(&raw2, false);
    if (DecodeAll(back) != first || back.failed()) std::abort();
  }
  return 0;
}
