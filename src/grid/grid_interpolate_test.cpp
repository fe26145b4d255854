/*
 * Checks the grid-moving cores through the Zarb-grid entry points of skew_grid.h and by direct
 * calls. Each source lattice holds a plane, which trilinear interpolation reproduces exactly, so
 * each output point is compared with the plane at the location PointOf works out from the output's
 * own geometry. Points outside the source are checked for 0 or for their old value, as each entry
 * point promises. The last tests cover failure returns, their warning lines and the inverse
 * transform.
 */
#include "grid/grid_interpolate.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "grid/skew_grid.h"
#include "test_support.h"

namespace {

using namespace KxSystem;

// A plane through space: trilinear interpolation reproduces it exactly on
// any affine lattice, so expected values need no interpolation of their own.
double Plane(double x, double y, double z) { return 2.0 + 0.5 * x - 1.5 * y + 0.75 * z; }

using Mat = std::array<double, 9>;

// Inverse of a row-major 3x3 matrix as adjugate over determinant, in double, so that expected
// lattice indices carry less rounding than the code under test; the shear used with it has
// determinant 1.
Mat Inverse(const float* m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
          (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
          (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

// A skew lattice whose value at each point is fn(real location), the real
// location worked out here from mid, spacing and cell matrix.
template <class Fn>
KxZarbGrid SkewLattice(const unsigned n[3], const float mid[3], float s, const float m[9], Fn fn) {
  KxZarbGrid z;
  EXPECT_TRUE(z.SetSpacing(s));
  EXPECT_TRUE(z.SetDimensions(n[0], n[1], n[2]));
  EXPECT_TRUE(z.SetMid(mid[0], mid[1], mid[2]));
  EXPECT_TRUE(z.SetCellMatrix(m));
  float* v = z.GetFloatGrids().GetValues();
  for (unsigned k = 0; k < n[2]; ++k)
    for (unsigned j = 0; j < n[1]; ++j)
      for (unsigned i = 0; i < n[0]; ++i) {
        // Offset of lattice point (i, j, k) from mid before the cell matrix: with n = 6 and s =
        // 0.5, i = 0 gives (0 - 2.5) * 0.5 = -1.25 and i = 5 gives 1.25, so the lattice is centred
        // on mid.
        const double d[3] = {(i - (n[0] - 1) / 2.0) * s, (j - (n[1] - 1) / 2.0) * s, (k - (n[2] - 1) / 2.0) * s};
        double r[3];
        // Real location mid + M d with M row-major; fn also gets the indices, so a value may
        // depend on lattice position alone, as in the periodic test.
        for (int a = 0; a < 3; ++a) r[a] = mid[a] + m[3 * a] * d[0] + m[3 * a + 1] * d[1] + m[3 * a + 2] * d[2];
        v[i + n[0] * (j + n[1] * k)] = static_cast<float>(fn(r[0], r[1], r[2], i, j, k));
      }
  return z;
}

// Location of output point (i, j, k) from the output's own geometry.
std::array<double, 3> PointOf(const KxZarbGrid& g, unsigned i, unsigned j, unsigned k) {
  const double s = g.GetSpacing();
  return {g.GetXMid() + (i - (g.GetXDim() - 1) / 2.0) * s, g.GetYMid() + (j - (g.GetYDim() - 1) / 2.0) * s,
          g.GetZMid() + (k - (g.GetZDim() - 1) / 2.0) * s};
}

TEST(Regularize, ShearedLatticeMatchesThePlaneInsideAndIsZeroOutside) {
  const unsigned n[3] = {6, 5, 4};
  const float mid[3] = {1, 2, 3};
  const float m[9] = {1, 0.5f, 0, 0, 1, 0.25f, 0, 0, 1};
  const float s = 0.5f;
  const KxZarbGrid src =
      SkewLattice(n, mid, s, m, [](double x, double y, double z, unsigned, unsigned, unsigned) { return Plane(x, y, z); });
  KxZarbGrid out;
  ASSERT_TRUE(KxRegularizeZarbGrid(out, src, 0.25f));
  // Box: x spans (5 + 0.5 * 4) * 0.5, y (4 + 0.25 * 3) * 0.5, z 3 * 0.5.
  EXPECT_EQ(out.GetXDim(), 15u);
  EXPECT_EQ(out.GetYDim(), 10u);
  EXPECT_EQ(out.GetZDim(), 7u);
  // The sheared lattice is symmetric about mid, so the box and the output stay centred on it along
  // x and z.
  EXPECT_FLOAT_EQ(out.GetXMid(), 1.0f);
  EXPECT_FLOAT_EQ(out.GetZMid(), 3.0f);
  EXPECT_FALSE(out.HasCellMatrix());

  const Mat inv = Inverse(m);
  int inside = 0, outside = 0;
  const float* v = out.GetFloatValues();
  for (unsigned k = 0; k < out.GetZDim(); ++k)
    for (unsigned j = 0; j < out.GetYDim(); ++j)
      for (unsigned i = 0; i < out.GetXDim(); ++i) {
        const auto q = PointOf(out, i, j, k);
        const double d[3] = {q[0] - mid[0], q[1] - mid[1], q[2] - mid[2]};
        // Points within 0.01 of a face fall in neither class and go unchecked, since rounding may
        // put them on either side.
        bool in = true, out_clear = false;
        for (int a = 0; a < 3; ++a) {
          // f is the fractional lattice index along axis a, M^-1 (q - mid) / s + (n - 1) / 2,
          // which inverts the mapping SkewLattice used; 0 and n - 1 are the lattice faces.
          const double f = (inv[3 * a] * d[0] + inv[3 * a + 1] * d[1] + inv[3 * a + 2] * d[2]) / s + (n[a] - 1) / 2.0;
          in = in && f > 0.01 && f < n[a] - 1 - 0.01;
          out_clear = out_clear || f < -0.01 || f > n[a] - 1 + 0.01;
        }
        const float got = v[i + out.GetXDim() * (j + out.GetYDim() * k)];
        if (in) {
          ++inside;
          EXPECT_NEAR(got, Plane(q[0], q[1], q[2]), 1e-4) << i << "," << j << "," << k;
        } else if (out_clear) {
          ++outside;
          EXPECT_EQ(got, 0.0f) << i << "," << j << "," << k;
        }
      }
  // Both classes must be well populated, so a wrong box cannot pass by leaving only a few points
  // to check.
  EXPECT_GT(inside, 300);
  EXPECT_GT(outside, 50);
}

TEST(Regularize, PeriodicLatticeRepeatsEveryNMinusOnePoints) {
  const unsigned n[3] = {10, 10, 10};
  const float mid[3] = {0, 0, 0};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Last plane equal to the first: a period of 9 lattice steps.
  auto cell = [](double, double, double, unsigned i, unsigned j, unsigned k) {
    return (i % 9) + 10.0 * (j % 9) + 100.0 * (k % 9);
  };
  // Lattice point i sits at x = i - 4.5 (mid 0, spacing 1, n 10), which puts the output's x range
  // of 0.5 to 9.5 on lattice indices 5 to 14.
  KxZarbGrid src = SkewLattice(n, mid, 1.0f, identity, cell);
  src.SetPeriodic(true);
  // Output x runs from lattice point 5 to 14, four points past the far edge.
  const float box_mid[3] = {5.0f, 0.0f, 0.0f};
  const float box_extent[3] = {9.0f, 9.0f, 9.0f};
  KxZarbGrid out;
  ASSERT_TRUE(KxRegularizeZarbGridInto(out, src, box_mid, box_extent, 1.0f, true));
  ASSERT_EQ(out.GetXDim(), 10u);
  const float* v = out.GetFloatValues();
  // Output x index m is lattice index 5 + m, read modulo 9: m = 5 is index 10, which repeats
  // lattice point 1. Along y and z, indices 0 to 9 are sampled every second and third plane.
  for (unsigned k = 0; k < 10; k += 3)
    for (unsigned j = 0; j < 10; j += 2)
      for (unsigned m = 0; m < 10; ++m)
        EXPECT_NEAR(v[m + 10 * (j + 10 * k)], ((5 + m) % 9) + 10.0 * (j % 9) + 100.0 * (k % 9), 1e-3)
            << m << "," << j << "," << k;

  // Not periodic: the same points past the edge are 0, those on it are kept.
  KxZarbGrid flat;
  ASSERT_TRUE(KxRegularizeZarbGridInto(flat, src, box_mid, box_extent, 1.0f, false));
  // m = 4, j = 1, k = 0: 9 % 9 + 10 * 1 gives the expected 10.
  EXPECT_NEAR(flat.GetFloatValues()[4 + 10], 10.0, 1e-4);  // lattice x index 9: on the face
  EXPECT_EQ(flat.GetFloatValues()[5 + 10], 0.0f);          // index 10: outside
  // m = 3, j = 9: x index 8 and y index 9, where 9 % 9 is 0, so 8 + 0.
  EXPECT_NEAR(flat.GetFloatValues()[3 + 10 * 9], 8.0, 1e-4);  // y on the far face
}

TEST(Regularize, SizeChecksAndFlatInput) {
  const unsigned n[3] = {1, 5, 5};
  const float mid[3] = {0, 0, 0};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const KxZarbGrid flat = SkewLattice(n, mid, 1.0f, identity,
                                      [](double, double, double, unsigned, unsigned, unsigned) { return 1.0; });
  KxZarbGrid out;
  const float box_extent[3] = {2, 4, 4};
  ASSERT_TRUE(out.SetDimensions(3, 5, 5));
  // A nonzero marker, so that the check below shows the failing call also wrote over index 0.
  out.GetFloatGrids().GetValues()[0] = 7.0f;
  const int dims[3] = {1, 5, 5};
  EXPECT_FALSE(KxRegularizeSkewValues(out, false, flat.GetFloatValues(), mid, dims, 1.0f, identity));
  for (unsigned i = 0; i < out.GetSize(); ++i) ASSERT_EQ(out.GetFloatGrids().GetValues()[i], 0.0f);
  // The Into entry point fails as well with the same flat source.
  EXPECT_FALSE(KxRegularizeZarbGridInto(out, flat, mid, box_extent, 1.0f, false));

  kxtest::StderrCapture err;
  // 70000 * 70000 = 4.9e9 exceeds 2^31 - 1, so the plane-size check fails and both warnings are
  // written.
  const int huge[3] = {70000, 70000, 1};
  // A product of 0 writes only the second warning: three lines in all.
  const int empty[3] = {0, 4, 4};
  const float v = 0;
  EXPECT_FALSE(KxRegularizeSkewValues(out, false, &v, mid, huge, 1.0f, identity));
  EXPECT_FALSE(KxRegularizeSkewValues(out, false, &v, mid, empty, 1.0f, identity));
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Warning: Grid dimensions too large for memory size: 70000 x 70000");
  EXPECT_EQ(lines[1], "Warning: Unable to regularize grid due to input grid signed integer overflow: 70000 x 70000 x 1");
  EXPECT_EQ(lines[2], "Warning: Unable to regularize grid due to input grid signed integer overflow: 0 x 4 x 4");
}

// A regular grid whose fill of 0 is replaced by the plane at each point located with PointOf; any
// other fill stays constant, and -99 marks points a call must not reach.
KxZarbGrid PlaneGrid(unsigned nx, unsigned ny, unsigned nz, float spacing, float fill) {
  std::vector<float> v(static_cast<size_t>(nx) * ny * nz, fill);
  KxScalarGrid s(nx, ny, nz, 0.5f, -1.0f, 2.0f, spacing, "", v.data());
  KxZarbGrid z(s);
  if (fill == 0.0f) {
    for (unsigned k = 0; k < nz; ++k)
      for (unsigned j = 0; j < ny; ++j)
        for (unsigned i = 0; i < nx; ++i) {
          const auto p = PointOf(z, i, j, k);
          z.GetFloatValues()[i + nx * (j + ny * k)] = static_cast<float>(Plane(p[0], p[1], p[2]));
        }
  }
  return z;
}

TEST(Interpolate, SameBoxReachesEveryPointFarFacesIncluded) {
  const KxZarbGrid src = PlaneGrid(3, 3, 3, 1.0f, 0.0f);
  KxZarbGrid dst = PlaneGrid(3, 3, 3, 1.0f, -99.0f);
  // Source and target boxes coincide, so every target point lies inside and is overwritten, the
  // far faces included.
  ASSERT_TRUE(KxInterpolateZarbGrid(dst, src));
  for (unsigned k = 0; k < 3; ++k)
    for (unsigned j = 0; j < 3; ++j)
      for (unsigned i = 0; i < 3; ++i) {
        const auto p = PointOf(dst, i, j, k);
        // Points are located with a step of 0.99999: a shift of at most
        // 2e-5 along each axis.
        EXPECT_NEAR(dst.GetFloatValues()[i + 3 * (j + 3 * k)], Plane(p[0], p[1], p[2]), 1e-4);
      }
}

TEST(Interpolate, PointsOutsideTheSourceKeepTheirValues) {
  const KxZarbGrid src = PlaneGrid(3, 3, 3, 1.0f, 0.0f);
  KxZarbGrid dst = PlaneGrid(4, 4, 4, 1.0f, -99.0f);  // half a spacing beyond each face
  // Generic data set on the source must appear on the target after interpolation.
  KxZarbGrid with_data = src;
  with_data.SetData<int>("from", 1);
  ASSERT_TRUE(KxInterpolateZarbGrid(dst, with_data));
  EXPECT_TRUE(dst.HasData("from"));
  for (unsigned k = 0; k < 4; ++k)
    for (unsigned j = 0; j < 4; ++j)
      for (unsigned i = 0; i < 4; ++i) {
        const float got = dst.GetFloatValues()[i + 4 * (j + 4 * k)];
        // Only the two middle indices per axis, at offsets of 0.5 from the centre both grids
        // share, lie within the source's offsets of 1; the rest must keep -99.
        const bool inner = i > 0 && i < 3 && j > 0 && j < 3 && k > 0 && k < 3;
        const auto p = PointOf(dst, i, j, k);
        if (inner)
          EXPECT_NEAR(got, Plane(p[0], p[1], p[2]), 1e-5);
        else
          EXPECT_EQ(got, -99.0f);
      }

  // A default grid on either side makes interpolation fail.
  KxZarbGrid one;
  EXPECT_FALSE(KxInterpolateZarbGrid(dst, one));
  EXPECT_FALSE(KxInterpolateZarbGrid(one, src));
}

TEST(InverseTransform, SingularMatrixLeavesPoints) {
  float p[3] = {1, 2, 3};
  // The second row is twice the first, so the determinant is exactly 0.
  const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
  EXPECT_FALSE(KxInverseTransformPoints(p, 1, singular, nullptr));
  EXPECT_EQ(p[1], 2.0f);
  const float scale[9] = {2, 0, 0, 0, 4, 0, 0, 0, 0.5f};
  const float centre[3] = {1, 1, 1};
  // M^-1 is diag(0.5, 0.25, 2): (1, 2, 3) - (1, 1, 1) = (0, 1, 2) maps to (0, 0.25, 4), and adding
  // the centre gives (1, 1.25, 5).
  ASSERT_TRUE(KxInverseTransformPoints(p, 1, scale, centre));
  EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{1, 1.25f, 5}));
}

}  // namespace
