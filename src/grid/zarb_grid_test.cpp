/*
 * Checks the skew grid: the empty default, cell matrices and spacings derived from unit cells,
 * real point positions on a hexagonal cell, conversion from a scalar grid, grid counts, dimension
 * changes on both multi-grids, full assignment and Clear, assignment from a scalar grid, and the
 * point transform. Each test builds its own grid and reads it back through getters. Matrix
 * elements from trigonometry are compared within 1e-6.
 */
#include "grid/zarb_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "test_support.h"

namespace {

using namespace KxSystem;

TEST(ZarbGrid, DefaultHasNoCellAndNoData) {
  KxZarbGrid z;
  float m[9] = {};
  unsigned a, b, c;
  EXPECT_FALSE(z.HasCellMatrix());
  EXPECT_FALSE(z.GetCellMatrix(m));
  // All intervals are 0 by default, and a 1 x 1 x 1 grid counts as having no float or int data.
  EXPECT_FALSE(z.GetIntervals(a, b, c));
  EXPECT_FALSE(z.HasFloatData());
  EXPECT_FALSE(z.HasIntData());
  EXPECT_EQ(z.GetFloatValues(), nullptr);
  EXPECT_EQ(z.GetNumFloatGrids(), 1u);
  EXPECT_EQ(z.GetType(), 0x3de0f2cc9ca44c11ull);
  EXPECT_TRUE(z.IsType(0x3de0f2cc9ca44c11ull));
  EXPECT_TRUE(z.IsType(0x4d513c6ff4864e59ull));
  // IsType checks only its own hash and KxBase's, so the abstract base hash is refused.
  EXPECT_FALSE(z.IsType(0xd716684d891c9ecfull));
}

TEST(ZarbGrid, UnitCellGivesMatrixAndSpacing) {
  struct Case {
    float a, b, c, alpha, beta, gamma;
    unsigned na, nb, nc;
    float spacing;
    float m[9];
  };
  // h is sin 120 times the scale of 1, the m[4] of the hexagonal case.
  const float h = std::sqrt(3.0f) / 2.0f;
  // In the hexagonal case every step is 0.5, so s = 0.5, r = 2 and m[1] = 2 * 0.5 * cos 120 =
  // -0.5.
  const Case cases[] = {
      {10, 10, 10, 90, 90, 90, 10, 10, 10, 1.0f, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {20, 10, 10, 90, 90, 90, 10, 10, 10, 1.0f, {2, 0, 0, 0, 1, 0, 0, 0, 1}},
      {8, 8, 4, 90, 90, 120, 16, 16, 8, 0.5f, {1, -0.5f, 0, 0, h, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    KxZarbGrid z;
    ASSERT_TRUE(z.SetUnitCell(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, c.na, c.nb, c.nc));
    EXPECT_FLOAT_EQ(z.GetSpacing(), c.spacing);
    // The int grids must carry the same spacing as the floats.
    EXPECT_FLOAT_EQ(z.GetIntGrids().GetSpacing(), c.spacing);
    float m[9];
    ASSERT_TRUE(z.GetCellMatrix(m));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], c.m[i], 1e-6f) << "a=" << c.a << " gamma=" << c.gamma << " " << i;
    unsigned na, nb, nc;
    EXPECT_TRUE(z.GetIntervals(na, nb, nc));
    EXPECT_EQ(nc, c.nc);
  }
}

TEST(ZarbGrid, HexagonalPointOneStepAlongB) {
  KxZarbGrid z;
  ASSERT_TRUE(z.SetDimensions(5, 5, 3));
  ASSERT_TRUE(z.SetMid(1.0f, 2.0f, 3.0f));
  ASSERT_TRUE(z.SetUnitCell(2, 2, 2, 90, 90, 120, 4, 4, 4));  // s = 0.5
  // 2 + 5 * (2 + 5 * 1) = 37 is the middle point of 5 x 5 x 3, which sits on the mid-point.
  const unsigned centre = 2 + 5 * (2 + 5 * 1);
  float x, y, zz;
  ASSERT_TRUE(z.GetPointXYZ(centre, x, y, zz));
  EXPECT_NEAR(x, 1.0f, 1e-6f);
  EXPECT_NEAR(y, 2.0f, 1e-6f);
  // Five indexes on is one step in j: the regular offset (0, 0.5, 0) times the b column (-0.5, h,
  // 0) gives (-0.25, 0.433, 0).
  ASSERT_TRUE(z.GetPointXYZ(centre + 5, x, y, zz));
  EXPECT_NEAR(x, 1.0f - 0.25f, 1e-6f);
  EXPECT_NEAR(y, 2.0f + std::sqrt(3.0f) / 2.0f * 0.5f, 1e-6f);
  EXPECT_NEAR(zz, 3.0f, 1e-6f);
  // Past the last point: written, but false.
  EXPECT_FALSE(z.GetPointXYZ(75, x, y, zz));
  EXPECT_NEAR(zz, 3.0f + 1.0f, 1e-6f);  // k = 2: one step past the top plane
}

TEST(ZarbGrid, FromAScalarGridGetsAnOrthogonalCell) {
  std::vector<float> v(120);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) * 0.5f;
  // 4 x 5 x 6 at spacing 0.5 becomes an orthogonal cell of edges 2, 2.5, 3; the intervals are
  // packed as 456 for one comparison.
  KxScalarGrid s(4, 5, 6, 1, 2, 3, 0.5f, "map", v.data());
  s.SetGridType(1);
  s.SetData<int>("AMIN", 3);
  const KxZarbGrid z(s);
  float a, b, c, al, be, ga, m[9];
  ASSERT_TRUE(z.GetUnitCell(a, b, c, al, be, ga));
  EXPECT_EQ(a, 2.0f);
  EXPECT_EQ(b, 2.5f);
  EXPECT_EQ(c, 3.0f);
  EXPECT_EQ(al, 90.0f);
  EXPECT_EQ(ga, 90.0f);
  unsigned na, nb, nc;
  ASSERT_TRUE(z.GetIntervals(na, nb, nc));
  EXPECT_EQ(na * 100 + nb * 10 + nc, 456u);
  ASSERT_TRUE(z.GetCellMatrix(m));
  EXPECT_EQ(std::vector<float>(m, m + 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  ASSERT_TRUE(z.HasFloatData());
  EXPECT_EQ(std::vector<float>(z.GetFloatValues(), z.GetFloatValues() + 120), v);
  EXPECT_EQ(z.GetTitle(), "map");
  EXPECT_EQ(z.GetGridType(), 1u);
  EXPECT_EQ(z.GetData<int>(KxGetTagId("AMIN")), 3);
  EXPECT_EQ(z.GetIntGrids().GetSize(), 120u);
  // The int grids share the whole geometry, mid-point included.
  EXPECT_EQ(z.GetIntGrids().GetZMid(), 3.0f);
}

TEST(ZarbGrid, GridCountsOnlyGrowTheMultiGrids) {
  KxZarbGrid z;
  ASSERT_TRUE(z.SetNumFloatGrids(3));
  EXPECT_EQ(z.GetFloatGrids().GetNumGrids(), 3u);
  // Lowering the count leaves the multi-grid at three grids.
  ASSERT_TRUE(z.SetNumFloatGrids(1));
  EXPECT_EQ(z.GetFloatGrids().GetNumGrids(), 3u);
  EXPECT_EQ(z.GetNumFloatGrids(), 1u);
  ASSERT_TRUE(z.SetNumIntGrids(2));
  EXPECT_EQ(z.GetIntGrids().GetNumGrids(), 2u);
}

TEST(ZarbGrid, DimensionsZeroBothMultiGrids) {
  KxZarbGrid z;
  ASSERT_TRUE(z.SetDimensions(2, 1, 1));
  z.GetFloatGrids().GetValues()[1] = 4.0f;
  z.GetIntGrids().GetValues()[1] = 4;
  ASSERT_TRUE(z.SetDimensions(3, 1, 1));
  EXPECT_EQ(z.GetFloatGrids().GetValues()[1], 0.0f);
  EXPECT_EQ(z.GetIntGrids().GetValues()[1], 0);
  EXPECT_EQ(z.GetIntGrids().GetXDim(), 3u);
  // A zero dimension is refused.
  EXPECT_FALSE(z.SetDimensions(0, 1, 1));
}

TEST(ZarbGrid, AssignmentCopiesEveryField) {
  KxZarbGrid a;
  ASSERT_TRUE(a.SetDimensions(3, 2, 1));
  ASSERT_TRUE(a.SetUnitCell(3, 2, 1, 80, 85, 95, 3, 2, 1));
  ASSERT_TRUE(a.SetNumFloatGrids(2));
  a.GetFloatGrids().GetValues()[7] = 7.0f;
  a.SetYPeriodic();
  a.SetSpaceGroup(19);
  a.SetGridType(4);
  a.SetTitle("cell");
  a.SetData<int>("k", 1);

  KxZarbGrid b;
  // This item must vanish, since Assign replaces b's generic data with a's.
  b.SetData<int>("other", 1);
  ASSERT_TRUE(b.Assign(a));
  std::unique_ptr<KxZarbGrid> c(a.CreateCopy());
  // Assign and CreateCopy must agree field by field.
  for (const KxZarbGrid* z : {&b, c.get()}) {
    float m1[9], m2[9];
    ASSERT_TRUE(z->GetCellMatrix(m1));
    ASSERT_TRUE(a.GetCellMatrix(m2));
    EXPECT_EQ(std::vector<float>(m1, m1 + 9), std::vector<float>(m2, m2 + 9));
    EXPECT_EQ(z->GetFloatGrids().GetValues()[7], 7.0f);
    EXPECT_EQ(z->GetNumFloatGrids(), 2u);
    EXPECT_EQ(z->GetPeriodicFlags(), 2u);
    EXPECT_EQ(z->GetSpaceGroup(), 19u);
    EXPECT_EQ(z->GetGridType(), 4u);
    EXPECT_EQ(z->GetTitle(), "cell");
    EXPECT_TRUE(z->HasData("k"));
    EXPECT_FALSE(z->HasData("other"));
    float al, be, ga, x, y, zz;
    z->GetUnitCell(x, y, zz, al, be, ga);
    EXPECT_EQ(ga, 95.0f);
  }
  b.Clear();
  // Clear returns b to a default grid: no matrix, one point, no flags, no data.
  EXPECT_FALSE(b.HasCellMatrix());
  EXPECT_EQ(b.GetSize(), 1u);
  EXPECT_EQ(b.GetPeriodicFlags(), 0u);
  EXPECT_FALSE(b.HasData("k"));
}

TEST(ZarbGrid, AssigningAScalarGridResetsTheCrystalFields) {
  KxZarbGrid z;
  ASSERT_TRUE(z.SetNumFloatGrids(2));
  ASSERT_TRUE(z.SetNumIntGrids(3));
  z.SetPeriodic(true);
  z.SetSpaceGroup(4);
  const float v[2] = {1, 2};
  KxScalarGrid s(2, 1, 1, 0, 0, 0, 1.0f, "s", v);
  s.SetGridType(2);
  z = s;
  EXPECT_EQ(z.GetFloatGrids().GetNumGrids(), 2u);  // kept
  // The int grids are cleared to one, and the counts drop to 1.
  EXPECT_EQ(z.GetIntGrids().GetNumGrids(), 1u);
  EXPECT_EQ(z.GetNumFloatGrids(), 1u);
  EXPECT_EQ(z.GetPeriodicFlags(), 0u);
  EXPECT_EQ(z.GetSpaceGroup(), 0u);
  EXPECT_EQ(z.GetGridType(), 2u);
  EXPECT_EQ(z.GetTitle(), "s");
  EXPECT_EQ(z.GetFloatValues()[1], 2.0f);
  EXPECT_EQ(z.GetIntGrids().GetXDim(), 2u);
}

TEST(ZarbGrid, TransformPointsAboutACentre) {
  float p[6] = {1, 0, 0, 0, 1, 0};
  const float rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // 90 degrees about z
  const float centre[3] = {1, 1, 0};
  ASSERT_TRUE(KxTransformPoints(p, 2, rot, centre));
  // (1, 0, 0) minus the centre is (0, -1, 0), rotated to (1, 0, 0), plus the centre gives (2, 1,
  // 0); (0, 1, 0) gives (-1, 0, 0), then (0, -1, 0), then (1, 0, 0).
  EXPECT_EQ(std::vector<float>(p, p + 6), (std::vector<float>{2, 1, 0, 1, 0, 0}));
}

}  // namespace
