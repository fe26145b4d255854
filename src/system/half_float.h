#pragma once
// IEEE 754 binary16 numbers, used for compact coordinate and torsion storage,
// and the NaN/infinity tests shared by the numeric code.
#include <bit>
#include <cstdint>

namespace KxPlatform {

namespace half_detail {
// Raises the platform's floating-point overflow condition (an overflowing
// float multiplication); called when a value is too large for a half.
void RaiseOverflow();
}  // namespace half_detail

// Sign bit 15, exponent bits 14-10 (bias 15), mantissa bits 9-0.  The object
// is exactly its 16-bit field, so arrays of it are arrays of 16-bit words and
// may be copied bytewise.
//
// Conversion from float rounds to nearest with ties away from zero (only the
// highest discarded mantissa bit decides), flushes magnitudes below half the
// smallest subnormal to +0 whatever the sign, keeps NaNs NaN (top ten payload
// bits, never an infinity) and turns values past 65504 (after rounding) into
// signed infinity while raising the overflow flag.  Conversion back is exact.
class KxHalfFloat {
 public:
  KxHalfFloat() = default;
  KxHalfFloat(float f) : bits_(FromFloatBits(std::bit_cast<uint32_t>(f))) {}
  // Narrowed to float first (round to nearest), then converted as a float.
  KxHalfFloat(double d) : KxHalfFloat(static_cast<float>(d)) {}
  KxHalfFloat(int i) : KxHalfFloat(static_cast<float>(i)) {}

  // The half with these raw bits.
  static constexpr KxHalfFloat FromBits(uint16_t bits) {
    KxHalfFloat h;
    h.bits_ = bits;
    return h;
  }
  constexpr uint16_t Bits() const { return bits_; }

  // The exact float value (every half is a float); doubles are taken from it.
  float ToFloat() const { return std::bit_cast<float>(ToFloatBits(bits_)); }
  operator float() const { return ToFloat(); }

  // The bit-level conversions, usable on raw words.
  static inline uint16_t FromFloatBits(uint32_t b);
  static constexpr uint32_t ToFloatBits(uint16_t h);

 private:
  uint16_t bits_ = 0;
};

static_assert(sizeof(KxHalfFloat) == 2, "a half is one 16-bit word");

// True for quiet and signalling NaNs and both infinities; false for zeros,
// subnormals and normal numbers.
bool KxIsNaNOrInf(float f);
bool KxIsNaNOrInf(double d);

inline uint16_t KxHalfFloat::FromFloatBits(uint32_t b) {
  const uint32_t s = (b >> 16) & 0x8000u;
  int32_t e = static_cast<int32_t>((b >> 23) & 0xFFu) - 112;
  uint32_t m = b & 0x7FFFFFu;
  if (e <= 0) {
    // Below the smallest normal half.  Tiny values drop the sign on purpose:
    // stored files contain +0 for them.
    if (e < -10) return 0;
    m = (m | 0x800000u) >> (1 - e);
    if (m & 0x1000u) m += 0x2000u;  // a carry here makes the smallest normal
    return static_cast<uint16_t>(s | (m >> 13));
  }
  if (e == 143) {  // float infinity or NaN
    if (m == 0) return static_cast<uint16_t>(s | 0x7C00u);
    m >>= 13;
    return static_cast<uint16_t>(s | 0x7C00u | m | (m == 0 ? 1u : 0u));
  }
  if (m & 0x1000u) {
    m += 0x2000u;
    if (m & 0x800000u) {
      m = 0;
      ++e;
    }
  }
  if (e > 30) [[unlikely]] {
    half_detail::RaiseOverflow();
    return static_cast<uint16_t>(s | 0x7C00u);
  }
  return static_cast<uint16_t>(s | (static_cast<uint32_t>(e) << 10) | (m >> 13));
}

constexpr uint32_t KxHalfFloat::ToFloatBits(uint16_t h) {
  const uint32_t s = static_cast<uint32_t>(h >> 15) << 31;
  int32_t e = (h >> 10) & 0x1F;
  uint32_t m = h & 0x3FFu;
  if (e == 0) {
    if (m == 0) return s;
    while (!(m & 0x400u)) {  // subnormal: normalise
      m <<= 1;
      --e;
    }
    ++e;
    m &= ~0x400u;
  } else if (e == 31) {
    return s | 0x7F800000u | (m << 13);  // infinity, or NaN keeping its payload
  }
  return s | (static_cast<uint32_t>(e + 112) << 23) | (m << 13);
}

}  // namespace KxPlatform
