/*
 * Exercises the value grids: the type hashes each grid reports and the base hashes it answers to,
 * guarded SetValues, which setters keep or zero the values, how fixed grids that view a caller's
 * array differ from owning copies, the scalar grid's Clear and assignment rules, grids stored as
 * generic data, geometry-checked value copies and byte swapping by width. Each test builds its
 * grids locally and checks them through public getters. Warnings are captured from stderr and
 * compared line by line.
 */
#include "grid/value_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "grid/scalar_grid.h"
#include "test_support.h"

namespace {

using namespace KxSystem;

// Returns n floats counting up by one from start, so Iota(3) gives 1, 2, 3; starting at 1 keeps
// every value apart from the zeros a reset leaves.
std::vector<float> Iota(size_t n, float start = 1.0f) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = start + static_cast<float>(i);
  return v;
}

TEST(ValueGrid, TypeHashesAndBases) {
  float values[1] = {0};
  int ivalues[1] = {0};
  // Fixed grids view the caller's array; the reference grid built on ff reports ff's hash, and so
  // does its CreateCopy at the end of the test.
  const KxFixedGrid<float> ff(1, 1, 1, 0, 0, 0, 1, "", values);
  const KxFixedRefGrid<float> fr(ff, values);
  const KxFixedGrid<int> fi(1, 1, 1, 0, 0, 0, 1, "", ivalues);
  const KxGrid<float> gf;
  const KxGrid<int> gi;
  const KxScalarGrid sg;
  struct Case {
    const KxGridBase* grid;
    uint64_t type;
  };
  const Case cases[] = {
      {&ff, 0xa8131a93ecbf1586ull}, {&fr, 0xa8131a93ecbf1586ull}, {&fi, 0xddb95fa5abbcc6ebull},
      {&gf, 0x6d7703988301480cull}, {&gi, 0xdeb37568b32d2b7dull}, {&sg, 0x2fd0463e837c9210ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.grid->GetType(), c.type);
    EXPECT_TRUE(c.grid->IsType(c.type));
    EXPECT_TRUE(c.grid->IsType(0x66c64e4ee7c23e09ull));  // KxGridBase
    EXPECT_TRUE(c.grid->IsType(0xd716684d891c9ecfull));  // KxGridAbstractBase
    EXPECT_TRUE(c.grid->IsType(0x4d513c6ff4864e59ull));  // KxBase
    // None of the six grids answers to this hash.
    EXPECT_FALSE(c.grid->IsType(0x3de0f2cc9ca44c11ull));
  }
  // The scalar grid also answers to the float grid and the fixed float grid hashes, while the
  // reverse and the int-versus-float checks fail.
  EXPECT_TRUE(sg.IsType(0x6d7703988301480cull));
  EXPECT_TRUE(sg.IsType(0xa8131a93ecbf1586ull));
  EXPECT_FALSE(gf.IsType(0x2fd0463e837c9210ull));
  EXPECT_FALSE(gi.IsType(0xa8131a93ecbf1586ull));
  EXPECT_TRUE(gi.IsType(0xddb95fa5abbcc6ebull));
  std::unique_ptr<KxFixedGrid<float>> copy(fr.CreateCopy());
  EXPECT_EQ(copy->GetType(), 0xa8131a93ecbf1586ull);
}

TEST(ValueGrid, SetValuesRefusesWrongSizeAndNull) {
  // Built from a null array, the grid starts with zeros.
  KxScalarGrid g(2, 1, 1, 0, 0, 0, 1, "", nullptr);
  const float v[2] = {3, 4};
  kxtest::StderrCapture err;
  // SetValues checks the count against the grid size and the pointer against null, warns on stderr
  // and copies nothing when either fails; a negative count gets the same wrong-size warning as a
  // short one.
  EXPECT_FALSE(g.SetValues(v, 1));
  EXPECT_FALSE(g.SetValues(nullptr, 2));
  EXPECT_FALSE(g.SetValues(v, -1));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: Attempting to set grid data with wrong size array",
                                                    "Warning: Attempting to set grid data with zero pointer",
                                                    "Warning: Attempting to set grid data with wrong size array"}));
  // The refused calls left the initial zero in place.
  EXPECT_EQ(g.GetValues()[0], 0.0f);
  EXPECT_TRUE(g.SetValues(v, 2));
  EXPECT_EQ(g.GetValues()[1], 4.0f);
}

TEST(ValueGrid, ValuesResetOnResizeAndSurviveEverythingElse) {
  const auto v = Iota(8);
  KxScalarGrid g(2, 2, 2, 0, 0, 0, 1, "", v.data());
  // Setting the same dimensions, spacing and mid-point again keeps the values; only an actual
  // change of dimensions zeroes them.
  EXPECT_TRUE(g.SetDimensions(2, 2, 2));
  EXPECT_TRUE(g.SetSpacing(3.0f));
  EXPECT_TRUE(g.SetXMid(5.0f));
  EXPECT_TRUE(g.SetMid(1, 2, 3));
  {
    kxtest::StderrCapture quiet;
    EXPECT_FALSE(g.SetDimensions(65536, 65536, 1));  // refused: old array and values kept
  }
  EXPECT_EQ(std::memcmp(g.GetValues(), v.data(), sizeof(float) * 8), 0);

  EXPECT_TRUE(g.SetXDim(3));
  ASSERT_EQ(g.GetSize(), 12u);
  // 3 x 2 x 2 gives 12 points, all zero after the change.
  for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(g.GetValues()[i], 0.0f);

  KxGrid<int> gi;
  EXPECT_TRUE(gi.SetDimensions(4, 1, 1));
  const int iv[4] = {1, -2, 3, -4};
  EXPECT_TRUE(gi.SetValues(iv, 4));
  // Copying an owning grid gives it its own array: same values, different pointer.
  KxGrid<int> copy(gi);
  EXPECT_EQ(copy.GetValues()[3], -4);
  EXPECT_NE(copy.GetValues(), gi.GetValues());
}

TEST(ValueGrid, FixedGridCopiesShareTheArray) {
  auto v = Iota(8);
  KxFixedGrid<float> f(2, 2, 2, 0, 0, 0, 1, "view", v.data());
  // A copy of a fixed grid views the same array, so writing v[5] shows through c.
  std::unique_ptr<KxFixedGrid<float>> c(f.CreateCopy());
  EXPECT_EQ(c->GetTitle(), "view");
  v[5] = 42.0f;
  EXPECT_EQ(c->GetValues()[5], 42.0f);
  // An owning copy of a fixed grid has its own values.
  KxScalarGrid s(f);
  // s copied the 42 when it was built, so later writes to v don't reach it, and it starts with
  // grid type 0.
  v[5] = 1.0f;
  EXPECT_EQ(s.GetValues()[5], 42.0f);
  EXPECT_EQ(s.GetGridType(), 0u);
}

TEST(ScalarGrid, ClearRaisesTheFlagsOnlyWhenTheGeometryChanges) {
  // Clear brings this 10 x 10 x 10 grid back to one zero point at spacing 0.5 with mid-points 0,
  // no title, no generic data and grid type 0.
  KxScalarGrid g(10, 10, 10, 1, 1, 1, 1, "big", nullptr);
  g.SetGridType(3);
  g.SetData<int>("x", 1);
  g.Clear();
  EXPECT_EQ(g.GetSize(), 1u);
  EXPECT_EQ(g.GetSpacing(), 0.5f);
  EXPECT_EQ(g.GetXMid(), 0.0f);
  EXPECT_EQ(g.GetValues()[0], 0.0f);
  EXPECT_TRUE(g.HasSpacing());
  EXPECT_TRUE(g.HasXMid());
  EXPECT_FALSE(g.HasTitle());
  EXPECT_FALSE(g.HasData("x"));
  EXPECT_EQ(g.GetGridType(), 0u);

  KxScalarGrid fresh;
  fresh.Clear();
  // A default grid already has the cleared geometry, so Clear raises no flags on it.
  EXPECT_FALSE(fresh.HasSpacing());
}

TEST(ScalarGrid, AssignmentCopiesOrResetsTheGridType) {
  const auto v = Iota(6);
  KxScalarGrid a(3, 2, 1, 1, 2, 3, 0.5f, "a", v.data());
  a.SetGridType(3);
  a.SetData<int>("k", 7);
  KxScalarGrid b;
  // Full scalar assignment copies the grid type, title, generic data and values.
  b = a;
  EXPECT_EQ(b.GetGridType(), 3u);
  EXPECT_EQ(b.GetTitle(), "a");
  EXPECT_EQ(b.GetData<int>(KxGetTagId("k")), 7);
  EXPECT_EQ(b.GetSize(), 6u);
  EXPECT_EQ(b.GetValues()[5], 6.0f);
  // Assigning through the fixed-grid base copies geometry and values but resets the grid type to
  // 0.
  b = static_cast<const KxFixedGrid<float>&>(a);
  EXPECT_EQ(b.GetGridType(), 0u);
  EXPECT_EQ(b.GetValues()[5], 6.0f);

  // A source geometry that cannot be adopted: no values copied, the rest is.
  const float one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // With a negative spacing the geometry is not adopted, so b keeps its 3 x 2 x 1 size of 6. Title
  // and grid type still arrive, and b's "k" item is replaced by bad's empty data.
  KxScalarGrid bad(2, 2, 2, 0, 0, 0, -1.0f, "bad", one);
  bad.SetGridType(5);
  b = bad;
  EXPECT_EQ(b.GetTitle(), "bad");
  EXPECT_EQ(b.GetGridType(), 5u);
  EXPECT_EQ(b.GetSize(), 6u);
  EXPECT_FALSE(b.HasData("k"));
}

TEST(ScalarGrid, GridsAsGenericData) {
  KxScalarGrid g(2, 1, 1, 0, 0, 0, 1, "g", nullptr);
  KxScalarGrid holder;
  const uint32_t tag = KxGetTagId("grid");
  ASSERT_TRUE(holder.SetData<KxScalarGrid>(tag, g));
  g.SetTitle("second");
  // The second SetData on an existing tag assigns into that item instead of adding one, so only
  // one item exists and it carries the new title.
  ASSERT_TRUE(holder.SetData<KxScalarGrid>("grid", g));  // assigned into the item
  EXPECT_EQ(holder.GetImpl()->Items().size(), 1u);
  EXPECT_EQ(holder.GetData<KxScalarGrid>(tag).GetTitle(), "second");
  EXPECT_EQ(holder.GetImpl()->Items()[0]->GetType(), 0x2fd0463e837c9210ull);
  EXPECT_EQ(holder.GetImpl()->Items()[0]->GetBaseValue()->GetType(), 0x2fd0463e837c9210ull);

  // AddData appends whether or not the tag exists, taking the count to three.
  EXPECT_TRUE(holder.AddData<KxScalarGrid>(tag, g));
  EXPECT_TRUE(holder.AddData<KxScalarGrid>("grid", g));
  EXPECT_EQ(holder.GetImpl()->Items().size(), 3u);

  const uint32_t itag = KxGetTagId("anint");
  holder.SetData<int>(itag, 1);
  kxtest::StderrCapture err;
  // The tag already holds an int, so storing a grid under it is refused with a warning.
  EXPECT_FALSE(holder.SetData<KxScalarGrid>(itag, g));
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: data type mismatch found when using generic data"});

  std::vector<KxScalarGrid> many(2, g);
  EXPECT_TRUE(holder.SetData<std::vector<KxScalarGrid>>(KxGetTagId("many"), many));
  // A vector of grids is stored as one item whose hash differs from the single grid's.
  EXPECT_EQ(holder.GetImpl()->Items().back()->GetType(), 0x751f105f7f4447dbull);

  // Copying the holder copies the grids it carries.
  KxScalarGrid copy(holder);
  EXPECT_EQ(copy.GetData<std::vector<KxScalarGrid>>(KxGetTagId("many"))[1].GetTitle(), "second");
}

TEST(ValueGrid, CopyValuesNeedsEqualGeometry) {
  auto a = Iota(8), b = std::vector<float>(8, 0.0f);
  KxFixedGrid<float> fa(2, 2, 2, 0, 0, 0, 1, "", a.data());
  KxFixedGrid<float> fb(2, 2, 2, 0, 0, 0.5f, 1, "", b.data());
  // fb's z mid-point is 0.5 against fa's 0, so nothing is copied and b stays zero; fc matches fa
  // and receives its values, so b[7] becomes 8.
  EXPECT_FALSE(KxCopyGridValues(fb, fa));
  EXPECT_EQ(b[7], 0.0f);
  KxFixedGrid<float> fc(2, 2, 2, 0, 0, 0, 1, "", b.data());
  EXPECT_TRUE(KxCopyGridValues(fc, fa));
  EXPECT_EQ(b[7], 8.0f);
}

TEST(ValueGrid, SwapBytesByWidth) {
  uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // KxSwapBytes(data, count, width) reverses each group of width bytes: 2 groups of 4 turn 1234
  // 5678 into 4321 8765, 1 group of 8 reverses all eight bytes, and 4 groups of 2 swap neighbours.
  KxSwapBytes(d, 2, 4);
  EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
  KxSwapBytes(d, 1, 8);
  EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
  KxSwapBytes(d, 4, 2);
  EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{6, 5, 8, 7, 2, 1, 4, 3}));
  // Width 3 and a count of 0 both leave the bytes as they were.
  KxSwapBytes(d, 2, 3);
  KxSwapBytes(d, 0, 4);
  EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{6, 5, 8, 7, 2, 1, 4, 3}));
}

}  // namespace
