/*
 * Tests the GRASP phimap code through its public calls and through the grid dispatch. They check
 * the written byte size and framing, a bit-exact round trip of values, scale and mid-point, and
 * text record lengths in either byte order including the negative-length warning. They also check
 * that resampling lands on 65 points per axis and that files cut at several points fail with one
 * warning each.
 */
#include "grid/formats/grasp_phimap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/formats/grid_formats_test_util.h"
#include "test_support.h"

using namespace KxSystem;

namespace {

std::vector<float> PhimapValues() {
  std::vector<float> v(kKxGraspPoints);
  // i % 977 gives values in steps of 0.01 from -3.0 with a period that is not a multiple of 65, so
  // neighbouring rows differ.
  for (uint32_t i = 0; i < kKxGraspPoints; ++i) v[i] = static_cast<float>(i % 977) * 0.01f - 3.0f;
  return v;
}

std::string WritePhimap(const std::vector<float>& v, float scale, const float mid[3]) {
  KxPlatform::kxosstream out;
  EXPECT_TRUE(KxWriteGraspPhimap(out, v.data(), scale, mid));
  return out.str();
}

}  // namespace

TEST(GraspPhimap, WrittenFileHasFiveBigEndianRecordsAndReadsBackBitForBit) {
  const std::vector<float> v = PhimapValues();
  const float mid[3] = {1.5f, -2.25f, 30.0f};
  const std::string bytes = WritePhimap(v, 2.5f, mid);
  ASSERT_EQ(bytes.size(), 1098662u);
  // 0x14 is the 20-byte length of the first text record, stored high byte first.
  EXPECT_EQ(bytes.substr(0, 24), std::string("\0\0\0\x14now starting phimap ", 24));
  // Offset 28 is 4 + 20 + 4, the end of the first record; 0x46 is the 70-byte padded title length.
  EXPECT_EQ(bytes.substr(28, 8), std::string("\0\0\0\x46pote", 8));

  std::vector<float> back(kKxGraspPoints);
  float scale = 0, m[3] = {0, 0, 0};
  KxPlatform::kxisstream in;
  in.open(bytes);
  ASSERT_TRUE(KxReadGraspPhimap(in, back.data(), scale, m));
  // Comparing bytes rather than floats checks that the values survive both byte reversals exactly.
  EXPECT_EQ(0, std::memcmp(back.data(), v.data(), v.size() * sizeof(float)));
  EXPECT_EQ(scale, 2.5f);
  EXPECT_EQ(m[2], 30.0f);
}

TEST(GraspPhimap, TextRecordLengthFromEitherByteOrder) {
  struct Case {
    std::string bytes;
    std::string text;
    bool warns;
  };
  // The third case stops at the embedded NUL. In the fourth, 0x80 is -128 as a signed byte, so it
  // warns and gives "" without reading the text.
  const Case cases[] = {
      {std::string("\0\0\0\x05hello\0\0\0\x05", 13), "hello", false},
      {std::string("\x05\0\0\0hello\x05\0\0\0", 13), "hello", false},
      {std::string("\0\0\0\x05he\0lo\0\0\0\x05", 13), "he", false},
      {std::string("\x80\0\0\0hello", 9), "", true},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps the warning count per case.
    kxtest::StderrCapture err;
    KxPlatform::kxisstream in;
    in.open(c.bytes);
    EXPECT_EQ(KxReadGraspTextRecord(in), c.text);
    EXPECT_EQ(err.CountStartingWith("Warning: Invalid line length in Grasp grid file"), c.warns ? 1 : 0);
  }
}

TEST(GraspPhimap, DispatchResamplesOntoSixtyFivePoints) {
  struct Case {
    unsigned x, y, z;
    float spacing;
  };
  for (const Case& c : {Case{130, 20, 20, 0.5f}, Case{40, 40, 40, 0.5f}}) {
    const KxScalarGrid grid = kxgridtest::RampGrid(c.x, c.y, c.z, 1.0f, 2.0f, 3.0f, c.spacing, 0.0f, 0.001f);
    bool ok = false;
    const std::string bytes = kxgridtest::WriteScalar(grid, KxGridFileType::GRASP, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(bytes.size(), 1098662u);
    KxScalarGrid back;
    ASSERT_TRUE(kxgridtest::ReadScalar(bytes, back, KxGridFileType::GRASP));
    EXPECT_EQ(back.GetXDim(), 65u);
    // 130 points at 0.5 exceed 65, so the spacing becomes 130 * 0.5 / 65 = 1.0 and the same extent
    // spans 65 points. 40 points fit, so 0.5 is kept.
    EXPECT_FLOAT_EQ(back.GetSpacing(), c.x > 65 ? 1.0f : 0.5f) << c.x;
    EXPECT_EQ(back.GetXMid(), 1.0f);
    EXPECT_EQ(back.GetZMid(), 3.0f);
  }
}

TEST(GraspPhimap, TruncatedFilesFail) {
  const float mid[3] = {0, 0, 0};
  const std::string bytes = WritePhimap(PhimapValues(), 1.0f, mid);
  kxtest::StderrCapture err;
  // The cuts fall in the first text record (10), the title (100), the values (500000), the end
  // text record (size - 40) and the final marker (size - 1), plus an empty input.
  for (size_t n : {size_t{0}, size_t{10}, size_t{100}, size_t{500000}, bytes.size() - 40, bytes.size() - 1}) {
    KxZarbGrid g;
    EXPECT_FALSE(kxgridtest::ReadZarb(bytes.substr(0, n), g, KxGridFileType::GRASP)) << n;
  }
  // Each of the six failed reads gives one dispatch warning.
  EXPECT_EQ(err.CountStartingWith("Warning: Problem reading Grasp grid file"), 6);
}
