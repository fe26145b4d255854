/*
 * Tests multi-grids: the default one-point state and type identity, count changes that keep the
 * leading grids, zeroing on resize, and which class's views follow spacing and mid. It also covers
 * a title reaching views only on rebuild, Clear, assignment versus copy for generic data, a
 * refused overflowing resize, and an assignment whose geometry is refused. Warnings are checked
 * through stderr capture.
 */
#include "grid/multi_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace KxSystem;

TEST(MultiGrid, NewGridHasOneViewOfOnePoint) {
  KxMultiGrid<float> m;
  EXPECT_EQ(m.GetNumGrids(), 1u);
  EXPECT_EQ(m.GetValues()[0], 0.0f);
  EXPECT_EQ(m.GetGrid(0).GetSize(), 1u);
  // The single view points at the start of the shared array, not at a copy.
  EXPECT_EQ(m.GetGrid(0).GetValues(), m.GetValues());
  EXPECT_EQ(m.GetType(), 0xaa1e3e0fc8e42923ull);
  EXPECT_TRUE(m.IsType(0x37d4aa01089d33c9ull));
  EXPECT_TRUE(m.IsType(0x66c64e4ee7c23e09ull));
  EXPECT_EQ(KxMultiGrid<int>().GetType(), 0x263a6e46a73da27eull);
  EXPECT_EQ(KxFixedMultiGrid<int>().GetType(), 0x4a21342a050944c8ull);
  // IsType checks only the class's own hash and its bases', so a fixed int grid does not answer to
  // the resizable one's hash.
  EXPECT_FALSE(KxFixedMultiGrid<int>().IsType(0x263a6e46a73da27eull));
}

TEST(MultiGrid, GridCountChangesKeepTheLeadingGrids) {
  KxMultiGrid<int> m;
  ASSERT_TRUE(m.SetDimensions(2, 2, 2));
  const int v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(m.SetValues(0, v, 8));
  ASSERT_TRUE(m.SetNumGrids(3));
  // After growing to 3 grids, grid 0 keeps 1..8, and grids 1 and 2 are zeros: 24 values in all.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(m.GetValues()[i], i < 8 ? i + 1 : 0) << i;
  for (unsigned g = 0; g < 3; ++g) {
    EXPECT_EQ(m.GetGrid(g).GetValues(), m.GetValues() + 8 * g);
    EXPECT_EQ(m.GetGrid(g).GetXDim(), 2u);
  }
  EXPECT_TRUE(m.SetValues(2, v, 8));
  // Grid 2 starts at 16, so its last value sits at index 23.
  EXPECT_EQ(m.GetValues()[23], 8);
  ASSERT_TRUE(m.SetNumGrids(1));
  // Shrinking to one grid keeps grid 0's values.
  EXPECT_EQ(m.GetValues()[7], 8);
  EXPECT_FALSE(m.SetNumGrids(0));

  kxtest::StderrCapture err;
  // Grid 1 no longer exists after the shrink. The three warnings are expected in call order.
  EXPECT_FALSE(m.SetValues(1, v, 8));
  EXPECT_FALSE(m.SetValues(0, v, 7));
  EXPECT_FALSE(m.SetValues(0, nullptr, 8));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: Attempting to set grid data of non-existent grid",
                                                    "Warning: Attempting to set grid data with wrong size array",
                                                    "Warning: Attempting to set grid data with zero pointer"}));
}

TEST(MultiGrid, ResizingZeroesAllGrids) {
  KxMultiGrid<float> m;
  ASSERT_TRUE(m.SetNumGrids(2));
  // With 1 x 1 x 1 geometry, index 1 is grid 1. Resizing to 4 x 4 x 4 gives 2 x 64 = 128 zeros.
  m.GetValues()[1] = 5.0f;
  ASSERT_TRUE(m.SetDimensions(4, 4, 4));
  for (unsigned i = 0; i < 128; ++i) ASSERT_EQ(m.GetValues()[i], 0.0f);
  EXPECT_EQ(m.GetGrid(1).GetSize(), 64u);
  EXPECT_EQ(m.GetGrid(1).GetValues(), m.GetValues() + 64);
}

TEST(MultiGrid, SpacingReachesTheViewsOfTheResizableGridOnly) {
  KxMultiGrid<float> m;
  KxFixedMultiGrid<float> f;
  for (KxFixedMultiGrid<float>* g : {static_cast<KxFixedMultiGrid<float>*>(&m), &f}) {
    ASSERT_TRUE(g->SetDimensions(2, 1, 1));
    ASSERT_TRUE(g->SetNumGrids(2));
    // With 2 x 1 x 1 geometry, index 3 is grid 1's second value. Spacing and mid changes must not
    // reallocate it.
    g->GetValues()[3] = 9.0f;
    ASSERT_TRUE(g->SetSpacing(2.0f));
    ASSERT_TRUE(g->SetXMid(1.0f));
    EXPECT_EQ(g->GetValues()[3], 9.0f);
  }
  EXPECT_EQ(m.GetGrid(1).GetSpacing(), 2.0f);
  EXPECT_EQ(m.GetGrid(1).GetXMid(), 1.0f);
  // The fixed multi-grid's views keep the default spacing 0.5 and mid 0.
  EXPECT_EQ(f.GetGrid(1).GetSpacing(), 0.5f);
  EXPECT_EQ(f.GetGrid(1).GetXMid(), 0.0f);
}

TEST(MultiGrid, ViewsTakeTheTitleAtTheNextRebuild) {
  KxMultiGrid<float> m;
  m.SetTitle("map");
  // SetTitle does not rebuild views; the SetSpacing below does.
  EXPECT_EQ(m.GetGrid(0).GetTitle(), "");
  m.SetSpacing(1.0f);
  EXPECT_EQ(m.GetGrid(0).GetTitle(), "map");
}

TEST(MultiGrid, ClearLeavesOneGridOfZeros) {
  KxMultiGrid<float> m;
  ASSERT_TRUE(m.SetDimensions(3, 1, 1));
  ASSERT_TRUE(m.SetNumGrids(5));
  m.GetValues()[0] = 1.0f;
  m.SetTitle("t");
  m.Clear();
  EXPECT_EQ(m.GetNumGrids(), 1u);
  // Clear keeps the 3-point geometry.
  EXPECT_EQ(m.GetSize(), 3u);
  EXPECT_EQ(m.GetValues()[0], 0.0f);
  EXPECT_FALSE(m.HasTitle());
}

TEST(MultiGrid, AssignmentCopiesEverythingButGenericData) {
  KxMultiGrid<float> a;
  ASSERT_TRUE(a.SetDimensions(2, 3, 1));
  ASSERT_TRUE(a.SetMid(1, 2, 3));
  ASSERT_TRUE(a.SetNumGrids(2));
  for (unsigned i = 0; i < 12; ++i) a.GetValues()[i] = static_cast<float>(i);
  a.SetTitle("a");
  a.GetGrid(1).SetTitle("second");
  a.SetData<int>("k", 1);

  KxMultiGrid<float> b;
  b.SetData<int>("mine", 2);
  ASSERT_TRUE(b.SetNumGrids(4));
  // b shrinks from 4 grids to 2, receives 12 values and both titles, keeps "mine" and does not
  // gain "k".
  b = a;
  EXPECT_EQ(b.GetTitle(), "a");
  EXPECT_EQ(b.GetNumGrids(), 2u);
  EXPECT_EQ(b.GetXMid(), 1.0f);
  EXPECT_EQ(b.GetValues()[11], 11.0f);
  EXPECT_EQ(b.GetGrid(1).GetTitle(), "second");
  EXPECT_TRUE(b.HasData("mine"));
  EXPECT_FALSE(b.HasData("k"));

  // The copy constructor, unlike assignment, carries the generic data. Its views point into its
  // own array.
  std::unique_ptr<KxMultiGrid<float>> c(a.CreateCopy());
  EXPECT_EQ(c->GetValues()[11], 11.0f);
  EXPECT_TRUE(c->HasData("k"));
  EXPECT_NE(c->GetGrid(1).GetValues(), a.GetGrid(1).GetValues());
}

TEST(MultiGrid, FailedReallocationRestoresTheGeometry) {
  // Two grids of 65536 x 65535 points overflow 32 bits: the multi-grid
  // refuses before it allocates and the old geometry comes back.
  KxMultiGrid<float> m;
  ASSERT_TRUE(m.SetNumGrids(2));
  ASSERT_TRUE(m.SetDimensions(2, 2, 2));
  // The geometry is refused before allocation, and the earlier values and views stay.
  EXPECT_THROW(m.SetDimensions(65536, 65535, 1), std::bad_alloc);
  EXPECT_EQ(m.GetSize(), 8u);
  EXPECT_EQ(m.GetXDim(), 2u);
  EXPECT_EQ(m.GetXMax(), 0.5f);
  EXPECT_EQ(m.GetGrid(1).GetSize(), 8u);
}

// A grid whose spacing setter refuses everything stands in for a geometry the
// checked setters reject: assignment warns and fails, the process goes on.
class RefusingGrid : public KxMultiGrid<float> {
 public:
  // Only spacing is refused, so KxAdoptGridGeometry fails inside Assign.
  bool SetSpacing(float) override { return false; }
};

TEST(MultiGrid, AssignmentThatCannotCopyTheGeometryWarnsAndFails) {
  KxMultiGrid<float> src;
  ASSERT_TRUE(src.SetSpacing(2.0f));
  src.SetTitle("src");
  RefusingGrid dst;
  kxtest::StderrCapture err;
  EXPECT_FALSE(dst.Assign(src));
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: KxMultiGrid<GridType>::operator=(const "
                                                   "KxMultiGrid<GridType> &rhs), can't copy geometry"});
  // The title, copied before the geometry, stays. The spacing keeps its default of 0.5.
  EXPECT_EQ(dst.GetTitle(), "src");
  EXPECT_EQ(dst.GetSpacing(), 0.5f);
}

}  // namespace
