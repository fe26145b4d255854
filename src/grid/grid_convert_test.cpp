/*
 * Checks the two conversions in grid_convert.h against a plane, a linear function that trilinear
 * interpolation reproduces up to float rounding, so every expected value can be computed directly
 * at any point. PlaneScalar builds cubic grids sampled from that plane. The tests cover copying a
 * regular skew grid, regularising a sheared one, and interpolating onto a target that lies inside
 * the source and onto one wholly outside it. Each also checks that grid type, title and generic
 * data follow the rules stated in the header.
 */
#include "grid/grid_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace KxSystem;

// Linear in x, y and z, so a trilinear blend of its samples gives its exact value between them;
// every numeric expectation below relies on this.
double ConvertPlane(double x, double y, double z) { return 1.0 - 0.25 * x + 2.0 * y + 0.5 * z; }

// Cube of n points per axis centred on (mid, mid, mid), values laid out x fastest as i + n*(j +
// n*k); with n = 5, mid 0 and spacing 1 the points run from -2 to 2.
KxScalarGrid PlaneScalar(unsigned n, float mid, float spacing) {
  KxScalarGrid g(n, n, n, mid, mid, mid, spacing, "plane", nullptr);
  for (unsigned k = 0; k < n; ++k)
    for (unsigned j = 0; j < n; ++j)
      for (unsigned i = 0; i < n; ++i) {
        float x, y, z;
        g.GetPointCoordinates(i, j, k, x, y, z);
        g.GetValues()[i + n * (j + n * k)] = static_cast<float>(ConvertPlane(x, y, z));
      }
  return g;
}

TEST(SkewToScalar, RegularGridIsCopiedAsItIs) {
  std::vector<float> v(24);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>((i * 37) % 11);
  KxSkewGrid skew;
  ASSERT_TRUE(skew.SetSpacing(0.3f));
  ASSERT_TRUE(skew.SetDimensions(4, 3, 2));
  ASSERT_TRUE(skew.SetMid(1, 2, 3));
  ASSERT_TRUE(skew.SetValues(v.data(), 24));
  skew.SetTitle("ascii");  // set after the geometry
  skew.SetGridType(4);
  for (const char* tag : {"AMIN", "AMAX", "AMEAN", "ARMS"}) skew.SetData<float>(tag, 1.5f);

  KxScalarGrid out;
  // The output starts with a conflicting AMIN and an extra item; afterwards AMIN must come from
  // the skew grid and "stale" must be gone.
  out.SetData<float>("AMIN", -1.0f);
  out.SetData<int>("stale", 1);
  ASSERT_TRUE(KxSkewGridToScalarGrid(out, skew, 0.0f));
  // Packs the dims as decimal digits, 4, 3, 2 giving 432, which only works while each dim is below
  // 10.
  EXPECT_EQ(out.GetXDim() * 100 + out.GetYDim() * 10 + out.GetZDim(), 432u);
  EXPECT_EQ(out.GetSpacing(), 0.3f);
  EXPECT_EQ(out.GetZMid(), 3.0f);
  EXPECT_EQ(std::vector<float>(out.GetValues(), out.GetValues() + 24), v);
  EXPECT_EQ(out.GetTitle(), "ascii");
  EXPECT_EQ(out.GetGridType(), 4u);
  for (const char* tag : {"AMIN", "AMAX", "AMEAN", "ARMS"}) EXPECT_EQ(out.GetData<float>(KxGetTagId(tag)), 1.5f);
  EXPECT_FALSE(out.HasData("stale"));
}

TEST(SkewToScalar, ShearedCellIsRegularised) {
  // Diagonal 1 but sheared: values must be interpolated, not copied.
  KxSkewGrid skew(PlaneScalar(5, 0.0f, 1.0f));
  const float shear[9] = {1, 0.5f, 0, 0, 1, 0, 0, 0, 1};
  ASSERT_TRUE(skew.GetZarbGrid().SetCellMatrix(shear));
  // Values of the plane at the sheared locations.
  float* v = skew.GetValues();
  for (unsigned k = 0; k < 5; ++k)
    for (unsigned j = 0; j < 5; ++j)
      for (unsigned i = 0; i < 5; ++i) {
        // Lattice point (i, j, k) sits at its sheared position: x shifts by half of y's offset, so
        // j = 4 moves its row by +1.
        const double x = (i - 2.0) + 0.5 * (j - 2.0), y = j - 2.0, z = k - 2.0;
        v[i + 5 * (j + 5 * k)] = static_cast<float>(ConvertPlane(x, y, z));
      }
  skew.SetGridType(1);
  KxScalarGrid out;
  ASSERT_TRUE(KxSkewGridToScalarGrid(out, skew, 0.0f));
  EXPECT_EQ(out.GetXDim(), 7u);  // x spans 4 + 0.5 * 4
  EXPECT_EQ(out.GetYDim(), 5u);
  EXPECT_EQ(out.GetGridType(), 1u);
  EXPECT_EQ(out.GetTitle(), "plane");
  int checked = 0;
  for (unsigned k = 0; k < 5; ++k)
    for (unsigned j = 0; j < 5; ++j)
      for (unsigned i = 0; i < 7; ++i) {
        // The output spans x from -3 to 3 at spacing 1; undoing the shear gives the lattice x
        // index x - 0.5*y + 2, which must lie in 0..4 for the point to be covered.
        const double x = i - 3.0, y = j - 2.0, z = k - 2.0;
        const double lattice_i = x - 0.5 * y + 2.0;
        const float got = out.GetValues()[i + 7 * (j + 5 * k)];
        if (lattice_i >= 0 && lattice_i <= 4) {
          ++checked;
          EXPECT_NEAR(got, ConvertPlane(x, y, z), 1e-4) << i << "," << j << "," << k;
        } else {
          // Uncovered points keep the zero the regularisation writes before sampling.
          EXPECT_EQ(got, 0.0f);
        }
      }
  EXPECT_EQ(checked, 23 * 5);  // 5, 4, 5, 4, 5 lattice columns per y row
}

TEST(InterpolateScalar, FinerTargetInsideTakesThePlane) {
  const KxScalarGrid src = PlaneScalar(5, 1.0f, 1.0f);  // points 1 +- 2
  KxScalarGrid src_with = src;
  src_with.SetGridType(3);
  src_with.SetData<int>("carried", 1);
  KxScalarGrid dst(9, 9, 9, 1.0f, 1.0f, 1.0f, 0.25f, "target", nullptr);  // points 1 +- 1
  EXPECT_TRUE(KxInterpolateScalarGrid(dst, src_with));
  EXPECT_EQ(dst.GetSpacing(), 0.25f);
  EXPECT_EQ(dst.GetTitle(), "target");
  EXPECT_EQ(dst.GetGridType(), 3u);
  EXPECT_TRUE(dst.HasData("carried"));
  // Only the planes k = 0, 4 and 8 are checked, which include both z faces of the target.
  for (unsigned k = 0; k < 9; k += 4)
    for (unsigned j = 0; j < 9; ++j)
      for (unsigned i = 0; i < 9; ++i) {
        float x, y, z;
        dst.GetPointCoordinates(i, j, k, x, y, z);
        EXPECT_NEAR(dst.GetValues()[i + 9 * (j + 9 * k)], ConvertPlane(x, y, z), 1e-5);
      }
}

TEST(InterpolateScalar, TargetOutsideKeepsItsValues) {
  KxScalarGrid src = PlaneScalar(3, 0.0f, 1.0f);
  src.SetGridType(5);
  src.SetData<int>("carried", 1);
  std::vector<float> keep(8, 42.0f);
  // The target box, 99.5..100.5 on each axis, misses the source's -1..1, so no value may change,
  // yet type and data still come from the source.
  KxScalarGrid dst(2, 2, 2, 100.0f, 100.0f, 100.0f, 1.0f, "", keep.data());
  EXPECT_TRUE(KxInterpolateScalarGrid(dst, src));
  EXPECT_EQ(std::vector<float>(dst.GetValues(), dst.GetValues() + 8), keep);
  EXPECT_EQ(dst.GetGridType(), 5u);
  EXPECT_TRUE(dst.HasData("carried"));
  EXPECT_EQ(dst.GetXMid(), 100.0f);

  // A single-point source has nothing to interpolate.
  EXPECT_TRUE(KxInterpolateScalarGrid(dst, KxScalarGrid()));
  EXPECT_EQ(dst.GetValues()[7], 42.0f);
}

}  // namespace
