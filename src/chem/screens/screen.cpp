#include "chem/screens/screen.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "binaryio/binary_framing.h"
#include "chem/screens/screen_creator.h"
#include "system/error_handler.h"
#include "system/string_util.h"

namespace KxChem {

using KxSystem::KxBReturn;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

constexpr size_t kHeaderBytes = 10;
// The bits of the largest screen a record may hold and still be accepted
// (896 bits); a longer bit field never matches a type and is skipped.
constexpr size_t kMaxBitBytes = 4080 - kHeaderBytes;

uint32_t BigEndian(const unsigned char* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

void PutBigEndian(unsigned char* p, uint32_t v, size_t n) {
  for (size_t i = n; i-- > 0; v >>= 8) p[i] = static_cast<unsigned char>(v & 0xff);
}

// Skips `n` bytes in bounded steps; false when the input ends first.
bool SkipBytes(KxPlatform::kxistream& in, uint64_t n) {
  constexpr uint64_t kStep = uint64_t{1} << 30;
  while (n > 0) {
    const uint64_t step = std::min(n, kStep);
    if (!in.skip(static_cast<int64_t>(step))) return false;
    n -= step;
  }
  return true;
}

}  // namespace

uint16_t KxScreenVersionCode(const std::string& version) {
  std::vector<std::string> fields;
  KxSystem::KxSplitAny(fields, version, ".", false);
  uint32_t n[3] = {0, 0, 0};
  for (size_t i = 0; i < 3 && i < fields.size(); ++i) {
    const std::string& f = fields[i];
    uint32_t v = 0;
    const auto r = std::from_chars(f.data(), f.data() + f.size(), v);
    n[i] = (r.ec == std::errc() && r.ptr == f.data() + f.size()) ? v : 0;
  }
  return static_cast<uint16_t>((n[0] * 256u + n[1]) * 16u + n[2]);
}

KxSubSearchScreen::~KxSubSearchScreen() = default;
KxPrimarySubSearchScreen::~KxPrimarySubSearchScreen() = default;

void KxSubSearchScreen::SetScreenType(const KxSubSearchScreenType* type) {
  type_ = type;
  if (type) SetSize(type->GetBitCount());
  ClearAll();
}

const KxPrimarySubSearchScreen& KxDefaultPrimarySubSearchScreen() {
  static const KxPrimarySubSearchScreen screen;
  return screen;
}

const KxSubSearchScreenType* KxGetSubSearchScreenType(uint32_t id, uint16_t version) {
  const KxSubSearchScreenType* type = KxSubSearchScreenRegistry::Instance().FindType(id);
  if (!type) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxGetSubSearchScreenType() : cannot find screen type!");
    return nullptr;
  }
  if (type->GetVersion() != version) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxGetSubSearchScreenType() : screen type version mismatch!");
    return nullptr;
  }
  return type;
}

KxBReturn KxReadSubSearchScreen(KxPlatform::kxistream& in, KxSubSearchScreen& screen, uint64_t length) {
  if (length == 0) return KxSystem::KxBSuccess;
  // Only the header and the bits of a screen that could be accepted are
  // kept; the rest of the payload is skipped, so a hostile length costs no
  // memory. A field beyond the payload's end reads as 0.
  unsigned char head[kHeaderBytes] = {};
  const size_t headBytes = static_cast<size_t>(std::min<uint64_t>(length, kHeaderBytes));
  if (in.read(head, headBytes) != headBytes) return KxSystem::KxBIncorrectSize;
  const uint32_t id = BigEndian(head, 4);
  const uint16_t version = static_cast<uint16_t>(BigEndian(head + 4, 2));
  const uint32_t count = BigEndian(head + 6, 4);
  const uint64_t wanted = KxBitVector::StorageBytes(count);
  const uint64_t present = length - headBytes;
  unsigned char bits[kMaxBitBytes];
  const size_t bitBytes = wanted <= kMaxBitBytes ? static_cast<size_t>(std::min(wanted, present)) : 0;
  if (in.read(bits, bitBytes) != bitBytes) return KxSystem::KxBIncorrectSize;
  if (!SkipBytes(in, present - bitBytes)) return KxSystem::KxBIncorrectSize;

  const KxSubSearchScreenType* type = KxGetSubSearchScreenType(id, version);
  if (!type) return KxSystem::KxBCheckFailed;
  if (count != type->GetBitCount()) {
    screen.SetScreenType(type);
    return KxSystem::KxBCheckFailed;
  }
  if (bitBytes < wanted) return KxSystem::KxBIncorrectSize;
  screen.SetScreenType(type);
  const size_t used = (count + 7) / 8;
  std::memcpy(screen.Words(), bits, used);
  // Bits past the count stay clear, as every bit vector keeps them.
  if (count % 8) reinterpret_cast<unsigned char*>(screen.Words())[used - 1] &= static_cast<unsigned char>((1u << (count % 8)) - 1);
  return KxSystem::KxBSuccess;
}

bool KxWriteSubSearchScreen(KxPlatform::kxostream& out, const KxSubSearchScreen& screen, const char* tag) {
  const KxSubSearchScreenType* type = screen.GetScreenType();
  if (!type) return false;
  if (screen.GetSize() != type->GetBitCount()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "KxWriteSubSearchScreen() : screen size differs from its screen type!");
    return false;
  }
  const uint32_t count = static_cast<uint32_t>(screen.GetSize());
  const size_t bitBytes = static_cast<size_t>(KxBitVector::StorageBytes(count));
  // Screens of the types in use fit the stack buffer.
  unsigned char local[kHeaderBytes + kMaxBitBytes];
  std::vector<unsigned char> heap;
  unsigned char* p = local;
  if (bitBytes > kMaxBitBytes) {
    heap.resize(kHeaderBytes + bitBytes);
    p = heap.data();
  }
  PutBigEndian(p, type->GetType(), 4);
  PutBigEndian(p + 4, type->GetVersion(), 2);
  PutBigEndian(p + 6, count, 4);
  std::memcpy(p + kHeaderBytes, screen.Words(), bitBytes);
  return KxSystem::KxBWriteRecord(out, tag, std::string_view(reinterpret_cast<const char*>(p), kHeaderBytes + bitBytes));
}

}  // namespace KxChem
