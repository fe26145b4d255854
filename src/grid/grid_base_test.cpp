/*
 * Checks the grid geometry of KxGridBase: the defaults, centred point coordinates and the padded
 * box, setters that refuse bad input, and the free helpers that adopt, set and report geometry.
 * Warnings go to stderr, where kxtest::StderrCapture collects them so that each test can match
 * every line and count them.
 */
#include "grid/grid_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "test_support.h"

namespace {

using namespace KxSystem;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A fresh grid is one point at the origin with spacing 0.5, and the box reaches half a spacing
// past it, so it runs from -0.25 to 0.25.
TEST(GridBase, DefaultGeometryIsUnflagged) {
  KxGridBase g;
  EXPECT_EQ(g.GetSpacing(), 0.5f);
  EXPECT_EQ(g.GetInverseSpacing(), 2.0f);
  EXPECT_EQ(g.GetSize(), 1u);
  EXPECT_FALSE(g.HasSpacing());
  EXPECT_FALSE(g.HasXMid() || g.HasYMid() || g.HasZMid() || g.HasTitle());
  float x = 9, y = 9, z = 9;
  // GetMid returns false because no mid is flagged, yet it still overwrites its outputs: x goes
  // from 9 to 0.
  EXPECT_FALSE(g.GetMid(x, y, z));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(g.GetXMax(), 0.25f);
  EXPECT_EQ(g.GetZMin(), -0.25f);
}

// Points sit at mid + (index - (dim - 1) / 2) * spacing. On x, dim 3 gives -1, 0, 1. On y, dim 2
// with mid 10 and index 1 gives 10.5. The y box pads 9.5 and 10.5 by 0.5, so it runs from 9 to 11.
TEST(GridBase, PointsAreCentredAndTheBoxReachesHalfASpacingBeyond) {
  KxGridBase g(3, 2, 1, 0.0f, 10.0f, -1.0f, 1.0f, "t");
  float x, y, z;
  const float expect_x[] = {-1.0f, 0.0f, 1.0f};
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_TRUE(g.GetPointCoordinates(i, 1, 0, x, y, z));
    EXPECT_EQ(x, expect_x[i]);
    EXPECT_EQ(y, 10.5f);
    EXPECT_EQ(z, -1.0f);
  }
  EXPECT_EQ(g.GetXMin(), -1.5f);
  EXPECT_EQ(g.GetXMax(), 1.5f);
  EXPECT_EQ(g.GetYMin(), 9.0f);
  EXPECT_EQ(g.GetYMax(), 11.0f);
  // One past the last point: coordinates still written, result false.
  EXPECT_FALSE(g.GetPointCoordinates(3, 0, 0, x, y, z));
  EXPECT_EQ(x, 2.0f);
  EXPECT_TRUE(g.HasSpacing() && g.HasXMid() && g.GetMid(x, y, z));
}

// A refused call changes nothing. Every factor must be nonzero and the product must fit, so the
// size stays 2 * 3 * 4 after each refusal.
TEST(GridBase, DimensionSettersRefuseZeroAndOverflow) {
  KxGridBase g;
  ASSERT_TRUE(g.SetDimensions(2, 3, 4));
  EXPECT_EQ(g.GetSize(), 24u);
  EXPECT_FALSE(g.SetDimensions(0, 5, 5));
  EXPECT_FALSE(g.SetYDim(0));
  EXPECT_EQ(g.GetSize(), 24u);

  // Each overflow prints one warning holding the running product and the factor that breaks it:
  // 65536 * 65535 = 4294901760 still fits in 32 bits, but twice that does not.
  kxtest::StderrCapture err;
  EXPECT_FALSE(g.SetDimensions(65536, 65536, 1));
  EXPECT_FALSE(g.SetDimensions(65536, 65535, 2));
  EXPECT_FALSE(g.SetZDim(2147483648u));  // 2 x 3 fits, 6 x 2^31 does not
  EXPECT_EQ(KxGridSizeFits(0, 7, 7), 0u);  // a zero factor: no message
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Warning: Grid dimensions too large for memory size: 65536 x 65536");
  EXPECT_EQ(lines[1], "Warning: Grid dimensions too large for memory size: 4294901760 x 2");
  EXPECT_EQ(lines[2], "Warning: Grid dimensions too large for memory size: 6 x 2147483648");
  EXPECT_EQ(g.GetXDim(), 2u);
  EXPECT_EQ(g.GetZDim(), 4u);

  // 5 * 3 * 4 = 60. The last x point is (5 - 1) / 2 * 0.5 = 1 from mid 0, and half the spacing
  // takes the box to 1.25.
  ASSERT_TRUE(g.SetXDim(5));
  EXPECT_EQ(g.GetSize(), 60u);
  EXPECT_EQ(g.GetXMax(), 1.25f);
}

TEST(GridBase, SpacingAndMidRefuseNaNAndInfinityWithAWarning) {
  KxGridBase g;
  kxtest::StderrCapture err;
  // Zero and negative spacings are refused without a warning.
  EXPECT_FALSE(g.SetSpacing(0.0f));
  EXPECT_FALSE(g.SetSpacing(-1.0f));
  EXPECT_EQ(err.Text(), "");
  EXPECT_FALSE(g.SetSpacing(kNaN));
  EXPECT_FALSE(g.SetSpacing(kInf));
  EXPECT_FALSE(g.HasSpacing());
  // SetMid carries on past a refused axis: X takes 1 and Z takes 3 while Y is refused. The later
  // SetZMid call then leaves Z at 3.
  EXPECT_FALSE(g.SetMid(1.0f, kNaN, 3.0f));
  EXPECT_FALSE(g.SetZMid(-kInf));
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Warning: SetSpacing unable to handle NaN: nan");
  EXPECT_EQ(lines[1], "Warning: SetSpacing unable to handle NaN: inf");
  EXPECT_EQ(lines[2], "Warning: SetYMid unable to handle NaN: nan");
  EXPECT_EQ(lines[3], "Warning: SetZMid unable to handle NaN: -inf");
  // The axes that succeeded keep their new value.
  EXPECT_TRUE(g.HasXMid());
  EXPECT_FALSE(g.HasYMid());
  EXPECT_EQ(g.GetXMid(), 1.0f);
  EXPECT_EQ(g.GetZMid(), 3.0f);
  EXPECT_EQ(g.GetZMax(), 3.25f);

  ASSERT_TRUE(g.SetSpacing(2.0f));
  EXPECT_EQ(g.GetInverseSpacing(), 0.5f);
  EXPECT_EQ(g.GetXMax(), 2.0f);
}

// Adopting copies dimensions, spacing and mids with their flags, but not the title. An equal
// geometry returns true and sets no flag. A source with a refused spacing leaves the target at 4 *
// 5 * 6 points.
TEST(GridBase, AdoptGeometryTouchesNothingWhenEqual) {
  KxGridBase src(4, 5, 6, 1.0f, 2.0f, 3.0f, 0.5f, "src");
  KxGridBase same;  // default geometry equals a fresh grid's, flags stay clear
  KxGridBase other;
  EXPECT_TRUE(KxAdoptGridGeometry(same, KxGridBase()));
  EXPECT_FALSE(same.HasSpacing() || same.HasXMid());

  EXPECT_TRUE(KxAdoptGridGeometry(other, src));
  EXPECT_TRUE(other.HasSpacing() && other.HasXMid() && other.HasYMid() && other.HasZMid());
  EXPECT_EQ(other.GetSize(), 120u);
  EXPECT_EQ(other.GetZMid(), 3.0f);
  EXPECT_FALSE(other.HasTitle());

  // A source built unchecked with a bad spacing cannot be adopted.
  KxGridBase bad(2, 2, 2, 0, 0, 0, 0.0f, "");
  EXPECT_FALSE(KxAdoptGridGeometry(other, bad));
  EXPECT_EQ(other.GetSize(), 120u);
}

// KxGetGridMidAndLengths writes nothing when no flag is set. Otherwise each length is dimension
// times spacing: 2 * 0.5 = 1 on x and 4 * 0.5 = 2 on z.
TEST(GridBase, CheckedGeometryAndMidAndLengths) {
  KxGridBase g;
  kxtest::StderrCapture err;
  EXPECT_FALSE(KxSetGridGeometry(g, 65536, 65536, 1, 0, 0, 0, 1.0f));
  EXPECT_EQ(g.GetSize(), 1u);
  EXPECT_TRUE(KxSetGridGeometry(g, 2, 3, 4, 1, 2, 3, 0.5f));

  float mid[3] = {-7, -7, -7}, len[3] = {-7, -7, -7};
  KxGetGridMidAndLengths(KxGridBase(), mid, len);  // nothing flagged: untouched
  EXPECT_EQ(mid[0], -7.0f);
  EXPECT_EQ(len[2], -7.0f);
  KxGetGridMidAndLengths(g, mid, len);
  EXPECT_EQ(len[0], 1.0f);
  EXPECT_EQ(len[2], 2.0f);
  EXPECT_EQ(mid[1], 2.0f);
}

// Clear drops the title and generic data but keeps the 2 * 2 * 2 geometry and its spacing flag.
TEST(GridBase, CopyAndClearKeepGeometry) {
  KxGridBase g(2, 2, 2, 1, 1, 1, 0.25f, "title");
  g.SetData<int>("n", 4);
  KxGridBase c(g);
  EXPECT_EQ(c.GetTitle(), "title");
  EXPECT_EQ(c.GetData<int>(KxGetTagId("n")), 4);
  EXPECT_EQ(c.GetXMax(), 1.25f);
  c.Clear();
  EXPECT_FALSE(c.HasTitle());
  EXPECT_FALSE(c.HasData("n"));
  EXPECT_EQ(c.GetSize(), 8u);
  EXPECT_TRUE(c.HasSpacing());
}

}  // namespace
