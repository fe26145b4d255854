/*
 * Tests the skew grid handle, the box and dimension helpers, and regularisation, all on grids
 * built by Ramp. Each KxSkewGrid test checks what goes through to the inner Zarb grid and what
 * stays on the handle: title, size, values, generic data and grid type. The box and regularisation
 * tests call the free functions on KxZarbGrid objects. They cover the cases the functions tell
 * apart: no cell matrix, an identity cell, a sheared cell, an unset spacing, and an invalid box or
 * dimension.
 */
#include "grid/skew_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace KxSystem;

KxScalarGrid Ramp(unsigned nx, unsigned ny, unsigned nz, float spacing) {
  std::vector<float> v(static_cast<size_t>(nx) * ny * nz);
  // Values with no smooth pattern, so a shift or an interpolated value is visible: i = 1 gives
  // 7919 % 1000 = 919, times 0.25 = 229.75; i = 2 gives 838, so 209.5.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>((i * 7919) % 1000) * 0.25f;
  // Mid-point (1.5, -2, 0.25) and title "ramp"; the regularisation test later checks these exact
  // mids.
  return KxScalarGrid(nx, ny, nz, 1.5f, -2.0f, 0.25f, spacing, "ramp", v.data());
}

TEST(SkewGrid, FromAScalarGridIsRegular) {
  KxScalarGrid s = Ramp(4, 3, 2, 0.5f);
  s.SetGridType(3);
  s.SetData<std::string>("note", "x");
  const KxSkewGrid g(s);
  EXPECT_TRUE(g.IsRegular());
  EXPECT_EQ(g.GetTitle(), "ramp");
  // 4 x 3 x 2 = 24 points.
  EXPECT_EQ(g.GetSize(), 24u);
  EXPECT_EQ(g.GetGridType(), 3u);
  EXPECT_EQ(std::vector<float>(g.GetValues(), g.GetValues() + 24),
            std::vector<float>(s.GetValues(), s.GetValues() + 24));
  // The generic data reaches both the handle and its Zarb grid, which gets its own copy.
  EXPECT_TRUE(g.HasData("note"));
  EXPECT_TRUE(g.GetZarbGrid().HasData("note"));
  EXPECT_EQ(g.GetFloatGrid().GetXDim(), 4u);
  EXPECT_EQ(g.GetType(), 0x3b9ee1b908dd0d5eull);
  EXPECT_TRUE(g.IsType(0xd716684d891c9ecfull));
  EXPECT_FALSE(g.IsType(0x66c64e4ee7c23e09ull));
}

TEST(SkewGrid, OnlyTheIdentityCellIsRegular) {
  struct Case {
    float m[9];
    bool regular;
  };
  const Case cases[] = {
      {{1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
      {{1, 0.5f, 0, 0, 1, 0, 0, 0, 1}, false},  // sheared, diagonal 1
      {{1, 0, 0, 0, 1, 0, -1e-7f, 0, 1}, false},
      {{2, 0, 0, 0, 1, 0, 0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    KxSkewGrid g;
    // A fresh grid has no cell matrix, so it is regular before SetCellMatrix runs on each pass.
    EXPECT_TRUE(g.IsRegular());  // no cell matrix
    g.GetZarbGrid().SetCellMatrix(c.m);
    EXPECT_EQ(g.IsRegular(), c.regular) << c.m[0] << " " << c.m[1] << " " << c.m[6];
  }
}

TEST(SkewGrid, AssignmentKeepsOrTakesGenericData) {
  KxSkewGrid g;
  g.SetData<int>("own", 1);
  KxScalarGrid s = Ramp(2, 2, 2, 1.0f);
  s.SetData<int>("from", 2);
  // Assigning from a scalar grid replaces only the Zarb grid: "own" stays on the handle, and
  // "from" lands on the Zarb grid alone.
  g = s;
  EXPECT_TRUE(g.HasData("own"));
  EXPECT_FALSE(g.HasData("from"));
  EXPECT_TRUE(g.GetZarbGrid().HasData("from"));
  EXPECT_EQ(g.GetSize(), 8u);

  KxSkewGrid h;
  // Copy assignment goes through KxZarbGrid::Assign, so the inner object keeps its address and
  // earlier references stay valid.
  const KxZarbGrid* inner = &h.GetZarbGrid();
  h = g;
  EXPECT_EQ(&h.GetZarbGrid(), inner);
  EXPECT_TRUE(h.HasData("own"));
  EXPECT_EQ(h.GetValues()[7], g.GetValues()[7]);
  h.Clear();
  EXPECT_FALSE(h.HasData("own"));
  // Clear leaves a default Zarb grid of one point, and a one-point grid has no float values.
  EXPECT_EQ(h.GetSize(), 1u);
  EXPECT_EQ(h.GetValues(), nullptr);
}

TEST(SkewGrid, GridsAsGenericData) {
  KxSkewGrid g(Ramp(2, 1, 1, 1.0f));
  KxScalarGrid holder;
  ASSERT_TRUE(holder.SetData<KxSkewGrid>("skew", g));
  // AddData keeps adding under a tag that is already used, whether given by name or by tag id, so
  // three items result.
  ASSERT_TRUE(holder.AddData<KxSkewGrid>("skew", g));
  ASSERT_TRUE(holder.AddData<KxSkewGrid>(KxGetTagId("skew"), g));
  EXPECT_EQ(holder.GetImpl()->Items().size(), 3u);
  EXPECT_EQ(holder.GetImpl()->Items()[0]->GetType(), 0x3b9ee1b908dd0d5eull);
  ASSERT_TRUE(holder.SetData<std::vector<KxSkewGrid>>(KxGetTagId("skews"), {g, g}));
  EXPECT_EQ(holder.GetImpl()->Items().back()->GetType(), 0x50cb407df75a20abull);
  kxtest::StderrCapture err;
  // Setting a different type under a tag that holds skew grids is refused with exactly one "data
  // type mismatch" warning.
  EXPECT_FALSE(holder.SetData<KxScalarGrid>("skew", KxScalarGrid()));
  EXPECT_EQ(err.CountStartingWith("Warning: data type mismatch"), 1);
}

TEST(SkewGridBox, DimensionFromExtent) {
  struct Case {
    float extent, spacing;
    bool ok;
    unsigned dim;
  };
  const Case cases[] = {
      {10, 0.5f, true, 21}, {0, 1, true, 1}, {16777216, 1, true, 16777216}, {2.9999999f, 1.0f, true, 4},
  };
  for (const Case& c : cases) {
    unsigned dim = 0;
    EXPECT_EQ(KxDimensionFromExtent(dim, c.extent, c.spacing), c.ok) << c.extent;
    EXPECT_EQ(dim, c.dim) << c.extent;
  }
  kxtest::StderrCapture err;
  unsigned dim = 5;
  EXPECT_FALSE(KxDimensionFromExtent(dim, 20000000, 1));
  // (-10 + 0.00001) / 1 + 1 = -8.99999, which is below 0; dim stays 5 after both failures.
  EXPECT_FALSE(KxDimensionFromExtent(dim, -10, 1));
  EXPECT_EQ(dim, 5u);
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The warning prints the computed value before truncation, not the extent that was passed in.
  EXPECT_EQ(lines[0],
            "Warning: Unable to make dimension from extent because of (float)20000000.000000 is greater than the "
            "maximum allowed(unsigned int)16777216 when performing conversions between integers and floating point "
            "types");
  EXPECT_EQ(lines[1],
            "Warning: Unable to make dimension from extent because of (float)-8.999990 is less than the minimum "
            "allowed(unsigned int)0 when performing conversions between integers and floating point types");
}

TEST(SkewGridBox, BoxOfTheLatticePoints) {
  // Identity cell: the box of the points, centred on the mid-point.
  KxZarbGrid z(Ramp(3, 3, 3, 1.0f));
  ASSERT_TRUE(z.SetMid(0, 0, 0));
  float mid[3] = {9, 9, 9}, ext[3] = {9, 9, 9};
  // The grid made from a scalar grid has an identity cell, so the box runs from the first to the
  // last point: (3 - 1) x 1 = 2 per axis.
  ASSERT_TRUE(KxGetZarbGridBox(z, mid, ext));
  EXPECT_EQ(std::vector<float>(ext, ext + 3), (std::vector<float>{2, 2, 2}));
  EXPECT_EQ(std::vector<float>(mid, mid + 3), (std::vector<float>{0, 0, 0}));

  // A sheared cell widens x by the y span times the shear.
  const float shear[9] = {1, 0.5f, 0, 0, 1, 0, 0, 0, 1};
  ASSERT_TRUE(z.SetCellMatrix(shear));
  ASSERT_TRUE(KxGetZarbGridBox(z, mid, ext));
  // The shear adds 0.5 times the y span (2) to x, so x goes from 2 to 3.
  EXPECT_EQ(std::vector<float>(ext, ext + 3), (std::vector<float>{3, 2, 2}));

  // Without a cell matrix: dim x spacing, and nothing when the spacing was
  // never set.
  KxZarbGrid plain;
  // Dimensions are set on the float grids directly, so the spacing stays unset.
  ASSERT_TRUE(plain.GetFloatGrids().SetDimensions(4, 2, 2));
  ext[0] = -1;
  EXPECT_FALSE(KxGetZarbGridBox(plain, mid, ext));
  EXPECT_EQ(ext[0], -1.0f);
  ASSERT_TRUE(plain.SetSpacing(0.5f));
  ASSERT_TRUE(KxGetZarbGridBox(plain, mid, ext));
  // Without a cell matrix the extent is dim x spacing, 4 x 0.5 = 2 and 2 x 0.5 = 1, not (dim - 1)
  // x spacing as in the cell-matrix case.
  EXPECT_EQ(std::vector<float>(ext, ext + 3), (std::vector<float>{2, 1, 1}));
}

TEST(SkewGridRegularize, PlainCopyWithoutCellMatrix) {
  KxZarbGrid src;
  ASSERT_TRUE(src.SetDimensions(3, 2, 2));
  // Index 11 is the last of the 3 x 2 x 2 = 12 points.
  src.GetFloatGrids().GetValues()[11] = 5.0f;
  src.SetPeriodic(true);
  src.SetSpaceGroup(96);
  KxZarbGrid out;
  ASSERT_TRUE(KxRegularizeZarbGrid(out, src, 0.0f));
  // SetPeriodic(true) reads back as flags 7, carried over by the plain copy.
  EXPECT_EQ(out.GetPeriodicFlags(), 7u);
  EXPECT_EQ(out.GetSpaceGroup(), 96u);
  EXPECT_EQ(out.GetFloatValues()[11], 5.0f);
}

TEST(SkewGridRegularize, NoBoxClearsTheTargetAndFails) {
  KxZarbGrid src;
  ASSERT_TRUE(src.GetFloatGrids().SetDimensions(3, 3, 3));  // spacing never set
  KxZarbGrid out(Ramp(2, 2, 2, 1.0f));
  // No cell matrix and no spacing means no box can be had, so the target is cleared to one point.
  EXPECT_FALSE(KxRegularizeZarbGrid(out, src, 0.25f));
  EXPECT_EQ(out.GetSize(), 1u);
  EXPECT_FALSE(out.HasCellMatrix());

  const float mid[3] = {0, 0, 0};
  KxZarbGrid out2(Ramp(2, 2, 2, 1.0f));
  // A null extent fails and still clears the target, which takes its title from the untitled
  // source.
  EXPECT_FALSE(KxRegularizeZarbGridInto(out2, src, mid, nullptr, 1.0f, false));
  EXPECT_EQ(out2.GetSize(), 1u);
  EXPECT_EQ(out2.GetTitle(), "");
}

TEST(SkewGridRegularize, RegularAlignedGridComesBackUnchanged) {
  // Non-smooth values: any interpolation or shift would show.
  for (const bool periodic : {false, true}) {
    KxScalarGrid s = Ramp(5, 4, 3, 0.7f);
    KxZarbGrid src(s);
    src.SetPeriodic(periodic);
    src.SetGridType(2);
    KxZarbGrid out;
    // An identity cell at its own spacing is copied value for value, 5 x 4 x 3 = 60 points, with
    // no interpolation.
    ASSERT_TRUE(KxRegularizeZarbGrid(out, src, 0.0f));
    EXPECT_EQ(out.GetXDim(), 5u);
    EXPECT_EQ(out.GetYDim(), 4u);
    EXPECT_EQ(out.GetZDim(), 3u);
    EXPECT_EQ(out.GetSpacing(), 0.7f);
    EXPECT_EQ(out.GetXMid(), 1.5f);
    EXPECT_EQ(out.GetYMid(), -2.0f);
    EXPECT_EQ(out.GetZMid(), 0.25f);
    EXPECT_EQ(out.GetTitle(), "ramp");
    EXPECT_FALSE(out.HasCellMatrix());
    // Regularising always resets the grid type to 0 and drops the cell matrix.
    EXPECT_EQ(out.GetGridType(), 0u);
    EXPECT_EQ(std::vector<float>(out.GetFloatValues(), out.GetFloatValues() + 60),
              std::vector<float>(s.GetValues(), s.GetValues() + 60))
        << "periodic " << periodic;
    // In place.
    ASSERT_TRUE(KxRegularizeZarbGrid(src, src, 0.7f));
    EXPECT_EQ(src.GetFloatValues()[59], s.GetValues()[59]);
    EXPECT_FALSE(src.HasCellMatrix());
  }
}

}  // namespace
