#include "system/half_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using KxPlatform::KxHalfFloat;
using KxPlatform::KxIsNaNOrInf;

float FloatOfBits(uint32_t b) { return std::bit_cast<float>(b); }

TEST(HalfFloat, FromFloatTable) {
  struct Case { float in; uint16_t bits; };
  const Case cases[] = {
      {0.0f, 0x0000},
      {-0.0f, 0x0000},                   // zero magnitudes are below every subnormal
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {0.5f, 0x3800},
      {65504.0f, 0x7BFF},                // largest finite half
      {0.1f, 0x2E66},                    // 0x2E66.6 truncates, bit 12 clear
      {1.0f + 1.0f / 2048, 0x3C01},      // a tie rounds away from zero, not to even
      {-(1.0f + 1.0f / 2048), 0xBC01},
      {1.0f + 1.0f / 4096, 0x3C00},      // below the tie: truncated
      {2047.5f, 0x6800},                 // carry out of the mantissa bumps the exponent
      {std::ldexp(1.0f, -14), 0x0400},   // smallest normal
      {std::ldexp(1.0f, -24), 0x0001},   // smallest subnormal
      {std::ldexp(1.0f, -25), 0x0001},   // half of it rounds up
      {std::ldexp(1.0f, -26), 0x0000},
      {std::ldexp(1023.0f, -24), 0x03FF},  // largest subnormal
      {std::ldexp(2047.0f, -25), 0x0400},  // rounds up out of the subnormals
      {-std::ldexp(3.0f, -24), 0x8003},    // negative subnormals keep their sign
      {1e-8f, 0x0000},
      {-1e-8f, 0x0000},                  // tiny negatives give +0
      {-1e-10f, 0x0000},
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {-std::numeric_limits<float>::infinity(), 0xFC00},
      {FloatOfBits(0x7FC00000), 0x7E00},  // quiet NaN keeps its top payload bits
      {FloatOfBits(0x7F800001), 0x7C01},  // only low payload bits: still a NaN
      {FloatOfBits(0xFF800001), 0xFC01},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KxHalfFloat(c.in).Bits(), c.bits)
        << "input " << c.in << " (bits 0x" << std::hex << std::bit_cast<uint32_t>(c.in) << ")";
}

TEST(HalfFloat, ToFloatTable) {
  struct Case { uint16_t bits; float out; };
  const Case cases[] = {
      {0x3C00, 1.0f},
      {0xC000, -2.0f},
      {0x7BFF, 65504.0f},
      {0x2E66, 0.0999755859375f},
      {0x0001, std::ldexp(1.0f, -24)},
      {0x03FF, std::ldexp(1023.0f, -24)},
      {0x0400, std::ldexp(1.0f, -14)},
      {0x8001, -std::ldexp(1.0f, -24)},
      {0x7C00, std::numeric_limits<float>::infinity()},
      {0xFC00, -std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KxHalfFloat::FromBits(c.bits).ToFloat(), c.out) << "bits 0x" << std::hex << c.bits;

  const float negZero = KxHalfFloat::FromBits(0x8000).ToFloat();
  EXPECT_EQ(negZero, 0.0f);
  EXPECT_TRUE(std::signbit(negZero));
  // A NaN keeps sign and payload in the widened bits.
  EXPECT_EQ(std::bit_cast<uint32_t>(KxHalfFloat::FromBits(0xFC01).ToFloat()), 0xFF802000u);
  EXPECT_EQ(std::bit_cast<uint32_t>(KxHalfFloat::FromBits(0x7E00).ToFloat()), 0x7FC00000u);
}

TEST(HalfFloat, EveryHalfSurvivesTheRoundTrip) {
  for (uint32_t b = 0; b <= 0xFFFF; ++b) {
    const KxHalfFloat h = KxHalfFloat::FromBits(static_cast<uint16_t>(b));
    // -0 comes back as +0, like every magnitude below 2^-25.
    EXPECT_EQ(KxHalfFloat(h.ToFloat()).Bits(), b == 0x8000 ? 0 : b) << std::hex << b;
  }
}

TEST(HalfFloat, TooLargeGivesInfinityAndRaisesOverflow) {
  const float cases[] = {65520.0f, 1e6f, -70000.0f, std::numeric_limits<float>::max()};
  for (float f : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const uint16_t bits = KxHalfFloat(f).Bits();
    EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW)) << f;
    EXPECT_EQ(bits, f < 0 ? 0xFC00 : 0x7C00) << f;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(KxHalfFloat(65519.0f).Bits(), 0x7BFF);
  EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW));
}

TEST(HalfFloat, DoubleAndIntGoThroughFloat) {
  EXPECT_EQ(KxHalfFloat(1.0).Bits(), 0x3C00);
  EXPECT_EQ(KxHalfFloat(0.1).Bits(), 0x2E66);
  EXPECT_EQ(KxHalfFloat(-3).Bits(), 0xC200);
  EXPECT_EQ(KxHalfFloat(2049).Bits(), 0x6801);  // tie away from zero
  EXPECT_EQ(KxHalfFloat(100000).Bits(), 0x7C00);
  // A double tie just above a float tie: narrowing to float decides first.
  EXPECT_EQ(KxHalfFloat(1.0 + 1.0 / 2048 - 1e-12).Bits(), 0x3C01);
  const double wide = KxHalfFloat(0.1f);
  EXPECT_EQ(wide, 0.0999755859375);
}

TEST(HalfFloat, NaNOrInfClassification) {
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  const float fsnan = std::numeric_limits<float>::signaling_NaN();
  const float finf = std::numeric_limits<float>::infinity();
  const double dnan = std::numeric_limits<double>::quiet_NaN();
  const double dinf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(KxIsNaNOrInf(fnan));
  EXPECT_TRUE(KxIsNaNOrInf(fsnan));
  EXPECT_TRUE(KxIsNaNOrInf(-finf));
  EXPECT_TRUE(KxIsNaNOrInf(dnan));
  EXPECT_TRUE(KxIsNaNOrInf(std::numeric_limits<double>::signaling_NaN()));
  EXPECT_TRUE(KxIsNaNOrInf(-dinf));
  for (float f : {0.0f, -0.0f, 1.0f, std::numeric_limits<float>::denorm_min(),
                  std::numeric_limits<float>::max()})
    EXPECT_FALSE(KxIsNaNOrInf(f)) << f;
  for (double d : {0.0, -0.0, -1.5, std::numeric_limits<double>::denorm_min(),
                   std::numeric_limits<double>::max()})
    EXPECT_FALSE(KxIsNaNOrInf(d)) << d;
}

}  // namespace
