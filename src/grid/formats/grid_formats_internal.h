#pragma once
// Byte-level helpers shared by the grid file readers and writers of this
// folder. Not for use outside src/grid/formats/.
//
// Counts in grid file headers are never trusted for allocation: value blocks
// are read into vectors that grow only as the bytes arrive, so a header that
// promises more than the input holds costs no more memory than the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "system/byte_stream.h"

namespace KxSystem::grid_formats_internal {

inline uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t Swap64(uint64_t v) { return __builtin_bswap64(v); }

// Reverses the bytes of each of `count` 4-byte items in place.
inline void SwapWordsInPlace(void* data, size_t count) {
  auto* p = static_cast<unsigned char*>(data);
  for (size_t i = 0; i < count; ++i, p += 4) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    w = Swap32(w);
    std::memcpy(p, &w, 4);
  }
}

// Exactly n bytes, or false.
inline bool ReadExact(KxPlatform::kxistream& in, void* p, size_t n) { return in.read(p, n) == n; }

// One 4-byte item (int32, uint32 or float), byte-reversed when `swap`.
template <class T>
bool ReadWord(KxPlatform::kxistream& in, T& value, bool swap) {
  static_assert(sizeof(T) == 4);
  uint32_t raw;
  if (!ReadExact(in, &raw, 4)) return false;
  if (swap) raw = Swap32(raw);
  std::memcpy(&value, &raw, 4);
  return true;
}

// One 8-byte double, byte-reversed when `swap`.
inline bool ReadDouble(KxPlatform::kxistream& in, double& value, bool swap) {
  uint64_t raw;
  if (!ReadExact(in, &raw, 8)) return false;
  if (swap) raw = Swap64(raw);
  std::memcpy(&value, &raw, 8);
  return true;
}

// Appends `count` 4-byte items (float or int32) to `out`, byte-reversed when
// `swap`. The vector grows in pieces as the input delivers them; false (with
// the items that arrived appended) when the input ends first.
template <class T>
bool AppendWords(KxPlatform::kxistream& in, std::vector<T>& out, uint64_t count, bool swap) {
  static_assert(sizeof(T) == 4);
  constexpr uint64_t kPiece = 16384;
  while (count > 0) {
    const size_t n = static_cast<size_t>(count < kPiece ? count : kPiece);
    const size_t at = out.size();
    out.resize(at + n);
    const size_t got = in.read(out.data() + at, n * 4) / 4;
    if (swap) SwapWordsInPlace(out.data() + at, got);
    if (got < n) {
      out.resize(at + got);
      return false;
    }
    count -= n;
  }
  return true;
}

// Appends `count` 8-byte doubles to `out` as floats, growing as above.
inline bool AppendDoublesAsFloats(KxPlatform::kxistream& in, std::vector<float>& out, uint64_t count, bool swap) {
  constexpr uint64_t kPiece = 8192;
  uint64_t raw[kPiece];
  while (count > 0) {
    const size_t n = static_cast<size_t>(count < kPiece ? count : kPiece);
    const size_t got = in.read(raw, n * 8) / 8;
    for (size_t i = 0; i < got; ++i) {
      const uint64_t r = swap ? Swap64(raw[i]) : raw[i];
      double d;
      std::memcpy(&d, &r, 8);
      out.push_back(static_cast<float>(d));
    }
    if (got < n) return false;
    count -= n;
  }
  return true;
}

// 4-byte items written in the host's (little-endian) order, or reversed.
template <class T>
void WriteWord(KxPlatform::kxostream& out, T value, bool swap = false) {
  static_assert(sizeof(T) == 4);
  uint32_t raw;
  std::memcpy(&raw, &value, 4);
  if (swap) raw = Swap32(raw);
  out.write(&raw, size_t{4});
}

// A block of 4-byte items, reversed through a small buffer when `swap`.
template <class T>
void WriteWords(KxPlatform::kxostream& out, const T* values, size_t count, bool swap = false) {
  static_assert(sizeof(T) == 4);
  if (!swap) {
    out.write(values, count * 4);
    return;
  }
  uint32_t buf[4096];
  while (count > 0) {
    const size_t n = count < 4096 ? count : 4096;
    std::memcpy(buf, values, n * 4);
    SwapWordsInPlace(buf, n);
    out.write(buf, n * 4);
    values += n;
    count -= n;
  }
}

// Rounds to the nearest integer with halves toward zero: truncate, then move
// one step when the truncation left more than one half.
inline int RoundHalfTowardZero(double v) {
  if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
  int i = static_cast<int>(v);
  const double err = v - i;
  if (err > 0.5) ++i;
  else if (err < -0.5) --i;
  return i;
}

}  // namespace KxSystem::grid_formats_internal
