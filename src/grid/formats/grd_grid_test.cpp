/*
 * Tests GRD writing and reading: exact byte size, round trips of a small grid and of every item a
 * Zarb grid holds, and periodic flags stored as negative dimensions. Further tests cover title
 * cutting and trimming, byte-reversed files marked by state 2, and the single accepted truncation
 * point. They also check the warnings for corrupt states and bad dimensions.
 */
#include "grid/formats/grd_grid.h"

#include <gtest/gtest.h>

#include <string>

#include "grid/formats/grid_formats_test_util.h"
#include "test_support.h"

using namespace KxSystem;

namespace {

// 2 x 3 x 4 points, short title, mid and spacing set, one float grid and one
// int grid, no cell.
KxZarbGrid SmallGrd() {
  KxZarbGrid g;
  g.SetDimensions(2, 3, 4);
  g.SetMid(1.0f, -2.0f, 3.5f);
  g.SetSpacing(0.25f);
  g.SetTitle("small");
  for (int i = 0; i < 24; ++i) {
    // 24 is 2 x 3 x 4, every point of grid 0.
    g.GetFloatGrids().GetValues()[i] = 0.5f * static_cast<float>(i);
    g.GetIntGrids().GetValues()[i] = 7 * i - 3;
  }
  return g;
}

void ExpectSameGrd(const KxZarbGrid& a, const KxZarbGrid& b) {
  EXPECT_EQ(a.GetTitle(), b.GetTitle());
  EXPECT_TRUE(KxSameGridGeometry(a.GetFloatGrids(), b.GetFloatGrids()));
  EXPECT_TRUE(KxSameGridGeometry(a.GetIntGrids(), b.GetIntGrids()));
  ASSERT_EQ(a.GetNumFloatGrids(), b.GetNumFloatGrids());
  ASSERT_EQ(a.GetNumIntGrids(), b.GetNumIntGrids());
  EXPECT_EQ(a.GetPeriodicFlags(), b.GetPeriodicFlags());
  EXPECT_EQ(a.GetSpaceGroup(), b.GetSpaceGroup());
  EXPECT_EQ(a.GetGridType(), b.GetGridType());
  EXPECT_EQ(a.HasCellMatrix(), b.HasCellMatrix());
  for (uint32_t i = 0; i < a.GetSize() * a.GetNumFloatGrids(); ++i)
    ASSERT_EQ(a.GetFloatGrids().GetValues()[i], b.GetFloatGrids().GetValues()[i]) << i;
  for (uint32_t i = 0; i < a.GetSize() * a.GetNumIntGrids(); ++i)
    ASSERT_EQ(a.GetIntGrids().GetValues()[i], b.GetIntGrids().GetValues()[i]) << i;
}

}  // namespace

TEST(GrdGrid, SmallGridIs404BytesAndRoundTrips) {
  const KxZarbGrid g = SmallGrd();
  const std::string bytes = kxgridtest::WriteZarb(g, KxGridFileType::GRD);
  // 404 bytes: title 84, mid-point 24, spacing 8, dimensions 24, two value grids of 100 each,
  // matrix state 4, counts 16, trailing block 44.
  EXPECT_EQ(bytes.size(), 404u);
  KxZarbGrid back;
  ASSERT_TRUE(kxgridtest::ReadZarb(bytes, back, KxGridFileType::GRD));
  ExpectSameGrd(g, back);
}

TEST(GrdGrid, EverythingOfAZarbGridRoundTrips) {
  KxZarbGrid g = SmallGrd();
  ASSERT_TRUE(g.SetNumFloatGrids(3));
  ASSERT_TRUE(g.SetNumIntGrids(2));
  // 72 and 48 are 3 and 2 grids of 24 points, filling every grid including the further ones.
  for (int i = 0; i < 72; ++i) g.GetFloatGrids().GetValues()[i] = static_cast<float>(i) - 0.125f;
  for (int i = 0; i < 48; ++i) g.GetIntGrids().GetValues()[i] = -i;
  g.SetUnitCell(4.0f, 6.0f, 8.0f, 90.0f, 100.0f, 90.0f, 2, 3, 4);
  g.SetSpaceGroup(19);
  g.SetGridType(4);
  g.SetPeriodicFlags(4);  // z only: written as a negative z dimension
  const std::string bytes = kxgridtest::WriteZarb(g, KxGridFileType::GRD);
  // Counting words from 0, the title takes 0 to 20, mid-point 21 to 26, spacing 27 to 28, x and y
  // 29 to 32, and the z state 33 or so up to the z value at 35.
  EXPECT_LT(kxgridtest::WordAt(bytes, 35), 0);  // z dimension, after title, mid, spacing, x and y
  KxZarbGrid back;
  ASSERT_TRUE(kxgridtest::ReadZarb(bytes, back, KxGridFileType::GRD));
  ExpectSameGrd(g, back);
  float ma[9], mb[9];
  ASSERT_TRUE(g.GetCellMatrix(ma));
  ASSERT_TRUE(back.GetCellMatrix(mb));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ma[i], mb[i]);
}

TEST(GrdGrid, OnePointGridKeepsItsValue) {
  const float v = 42.0f;
  KxScalarGrid one(1, 1, 1, 0, 0, 0, 1.0f, "", &v);
  KxScalarGrid back;
  ASSERT_TRUE(kxgridtest::ReadScalar(kxgridtest::WriteScalar(one, KxGridFileType::GRD), back, KxGridFileType::GRD));
  // The writer always writes grid 0, so even one point comes back.
  EXPECT_EQ(back.GetValues()[0], 42.0f);
}

TEST(GrdGrid, ScalarGridRoundTripsThroughItsOrthogonalCell) {
  KxScalarGrid in = kxgridtest::RampGrid(4, 5, 6, 0.5f, 1.5f, -2.0f, 0.5f);
  in.SetGridType(1);
  KxScalarGrid back;
  ASSERT_TRUE(kxgridtest::ReadScalar(kxgridtest::WriteScalar(in, KxGridFileType::GRD), back, KxGridFileType::GRD));
  EXPECT_TRUE(KxSameGridGeometry(in, back));
  EXPECT_EQ(back.GetTitle(), "ramp");
  EXPECT_EQ(back.GetGridType(), 1u);
  for (uint32_t i = 0; i < in.GetSize(); ++i) ASSERT_EQ(in.GetValues()[i], back.GetValues()[i]);
}

TEST(GrdGrid, TitlesAreCutAndTrimmed) {
  struct Case {
    std::string title, back;
  };
  // 100 characters come back as 78, and trailing spaces are trimmed.
  const Case cases[] = {{std::string(100, 'a'), std::string(78, 'a')}, {"trailing   ", "trailing"}, {"x", "x"}};
  for (const Case& c : cases) {
    KxZarbGrid g = SmallGrd();
    g.SetTitle(c.title);
    KxZarbGrid back;
    ASSERT_TRUE(kxgridtest::ReadZarb(kxgridtest::WriteZarb(g, KxGridFileType::GRD), back, KxGridFileType::GRD));
    EXPECT_EQ(back.GetTitle(), c.back);
  }
}

TEST(GrdGrid, StateTwoReversesEveryLaterValue) {
  const KxZarbGrid g = SmallGrd();
  std::string bytes = kxgridtest::WriteZarb(g, KxGridFileType::GRD);
  // Reverse every word after the title field, keeping state words raw.
  std::string swapped = bytes.substr(0, 84);
  size_t at = 84;
  auto raw = [&](int n) { swapped += bytes.substr(at, 4 * n), at += 4 * n; };
  auto rev = [&](int n) {
    for (int i = 0; i < n; ++i, at += 4) {
      std::string w = bytes.substr(at, 4);
      swapped.append(w.rbegin(), w.rend());
    }
  };
  // The mid-point x state at byte 84 becomes 2, marking every later value as reversed.
  swapped += std::string("\x02\0\0\0", 4), at += 4;  // mid x state 2
  rev(1);
  for (int i = 0; i < 6; ++i) raw(1), rev(1);  // mid y, z, spacing, dims
  raw(1), rev(24), raw(1), rev(24), raw(1);    // value grids, no cell matrix
  // Counts, unit cell, intervals, space group and grid type are all values, so all are reversed.
  rev(static_cast<int>((bytes.size() - at) / 4));
  KxZarbGrid back;
  ASSERT_TRUE(kxgridtest::ReadZarb(swapped, back, KxGridFileType::GRD));
  ExpectSameGrd(g, back);
}

TEST(GrdGrid, CorruptAndTruncatedFilesFail) {
  const std::string bytes = kxgridtest::WriteZarb(SmallGrd(), KxGridFileType::GRD);
  std::string corrupt = bytes;
  kxgridtest::PutAt(corrupt, 1, 3);
  {
    kxtest::StderrCapture err;
    KxZarbGrid g;
    EXPECT_FALSE(kxgridtest::ReadZarb(corrupt, g, KxGridFileType::GRD));
    const auto lines = err.Lines();
    // The state warning comes from the GRD reader and the second from the dispatch.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Warning: Corrupt state read from GRD file: 3");
    EXPECT_EQ(lines[1], "Warning: Problem reading GRD grid file");
  }
  // The trailing unit cell, intervals, space group and grid type are optional.
  const size_t optional_start = bytes.size() - 44;
  kxtest::StderrCapture quiet;
  for (size_t n = 0; n < bytes.size(); ++n) {
    KxZarbGrid g;
    // Every prefix fails except the one ending just before the optional trailing block; the full
    // length is outside the loop.
    EXPECT_EQ(kxgridtest::ReadZarb(bytes.substr(0, n), g, KxGridFileType::GRD), n == optional_start) << n;
  }
  // A file promising more grids than it holds fails without allocating them.
  std::string many = bytes.substr(0, optional_start);
  kxgridtest::PutAt(many, static_cast<int>(optional_start / 4) - 2, 100000000);
  KxZarbGrid g;
  // The values are read as they arrive, so the huge count ends in a short read instead of an
  // allocation sized by the count.
  EXPECT_FALSE(kxgridtest::ReadZarb(many, g, KxGridFileType::GRD));
}

TEST(GrdGrid, BadDimensionsAreReported) {
  std::string bytes = kxgridtest::WriteZarb(SmallGrd(), KxGridFileType::GRD);
  kxgridtest::PutAt(bytes, 31, 0);  // x dimension
  kxtest::StderrCapture err;
  KxZarbGrid g;
  EXPECT_FALSE(kxgridtest::ReadZarb(bytes, g, KxGridFileType::GRD));
  // A zero x dimension gives a point count of 0, reported with the other two dimensions unchanged.
  EXPECT_EQ(err.CountStartingWith("Warning: Attempting to read a grid with bad dimensions: 0 x 3 x 4"), 1);
}
