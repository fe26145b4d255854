/*
 * Checks the hexagonal shape code on small cases worked by hand and on every ring size from 9 to
 * 64. It covers boundary length as cells are added, rejection of triples that are no vertex,
 * compact growth and the candidate families of small rings, equivalence under turns but not
 * mirrors, removable cells and their reductions, and where a boundary vertex's third edge leads.
 * Cells() adds cells in the listed order, and several checks compare cell lists in that order.
 */
#include "chem/layout/hex_shapes.h"

#include <gtest/gtest.h>

namespace {

using namespace KxChem;

KxHexShape Cells(std::initializer_list<KxHexCell> cells) {
  KxHexShape s;
  for (const KxHexCell& c : cells) s.Add(c);
  return s;
}

TEST(HexShapes, PerimeterGrowsByTwoPerCellWithTwoNeighboursOnly) {
  KxHexShape s = Cells({{0, 0}});
  // A lone cell has six boundary vertices; the neighbour (1, 0) then adds four more.
  EXPECT_EQ(KxHexShapePerimeter(s).size(), 6u);
  s.Add({1, 0});
  EXPECT_EQ(KxHexShapePerimeter(s).size(), 10u);
  // (1, -1) touches both cells: two more vertices.
  EXPECT_EQ(KxHexShapeOccupiedNeighbours(s, {1, -1}), 2u);
  s.Add({1, -1});
  EXPECT_EQ(KxHexShapePerimeter(s).size(), 12u);
  // A cell in the bend of a three-cell chain touches three cells in a row:
  // the boundary keeps its length.
  s = Cells({{0, 0}, {0, 1}, {1, 1}});
  EXPECT_EQ(KxHexShapePerimeter(s).size(), 14u);
  EXPECT_EQ(KxHexShapeOccupiedNeighbours(s, {1, 0}), 3u);
  s.Add({1, 0});
  const std::vector<KxHexVertex> p = KxHexShapePerimeter(s);
  EXPECT_EQ(p.size(), 14u);
  // Every step of the walk is one lattice edge.
  for (size_t i = 0; i < p.size(); ++i) {
    const KxHexVertex& a = p[i];
    const KxHexVertex& b = p[(i + 1) % p.size()];
    const float dx = KxHexVertexX(a) - KxHexVertexX(b), dy = KxHexVertexY(a) - KxHexVertexY(b);
    EXPECT_NEAR(dx * dx + dy * dy, 1.0f, 1e-5f);
  }
  EXPECT_TRUE(KxHexShapePerimeter(KxHexShape{}).empty());
}

TEST(HexShapes, InvalidVertexTriplesHaveNoCells) {
  const KxHexShape s = Cells({{0, 0}, {1, 0}});
  // These coordinate sums are 0, 2 and 3, so none is a vertex and every query comes back empty or
  // zero.
  for (const KxHexVertex v : {KxHexVertex{0, 0, 0}, KxHexVertex{1, 1, 0}, KxHexVertex{2, 0, 1}}) {
    EXPECT_TRUE(KxHexShapeCellsAtVertex(s, v).empty());
    EXPECT_TRUE(KxHexShapeFreeCellsAtVertex(s, v).empty());
    EXPECT_EQ(KxHexShapeCountCellsAtVertex(s, v), 0u);
  }
  // (1, 0, 0) is one end of the edge that (0, 0) and (1, 0) share.
  EXPECT_EQ(KxHexShapeCountCellsAtVertex(s, {1, 0, 0}), 2u);
}

TEST(HexShapes, CompactGrowthOfSmallRings) {
  KxHexShape s;
  // Ring 9 keeps the two starting cells and excludes one of their ten boundary vertices. The same
  // shape is then regrown for ring 10, which clears the exclusion.
  KxGrowCompactHexShape(s, 9);
  EXPECT_EQ(s.cells.size(), 2u);
  EXPECT_EQ(s.excluded.size(), 1u);
  EXPECT_EQ(KxHexShapePerimeter(s).size(), 9u);
  KxGrowCompactHexShape(s, 10);
  EXPECT_EQ(s.cells.size(), 2u);
  EXPECT_TRUE(s.excluded.empty());
  EXPECT_EQ(KxHexShapePerimeter(s).size(), 10u);
}

TEST(HexShapes, FamiliesOfSmallRings) {
  // M = 10: the 1 x 2 parallelogram; M = 12 and 16: nothing.
  for (const unsigned l : {9u, 10u}) {
    const std::vector<KxHexShape> f = KxMacrocycleShapeFamilies(l);
    ASSERT_EQ(f.size(), 1u);
    // The 1 by 2 parallelogram has one cell in each of rows 0 and 1.
    EXPECT_EQ(f[0].cells, Cells({{0, 0}, {0, 1}}).cells);
  }
  for (const unsigned l : {11u, 12u, 15u, 16u}) EXPECT_TRUE(KxMacrocycleShapeFamilies(l).empty()) << l;
  // M = 14: staggered 2 x 2 twice, parallelogram 2 x 2, parallelogram 1 x 3.
  KxHexShape staggered, square, line;
  KxHexShapeStaggered(staggered, 2, 2, false);
  KxHexShapeParallelogram(square, 2, 2, false);
  KxHexShapeParallelogram(line, 1, 3, false);
  // With a single row pair, the staggered 2 by 2 has the same cells as the 2 by 2 parallelogram.
  EXPECT_EQ(staggered.cells, Cells({{0, 0}, {1, 0}, {0, 1}, {1, 1}}).cells);
  for (const unsigned l : {13u, 14u}) {
    const std::vector<KxHexShape> f = KxMacrocycleShapeFamilies(l);
    // The shapes are made as parallelogram 1 by 3, parallelogram 2 by 2 and staggered 2 by 2
    // twice, then returned reversed.
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].cells, staggered.cells);
    EXPECT_EQ(f[1].cells, staggered.cells);
    EXPECT_EQ(f[2].cells, square.cells);
    EXPECT_EQ(f[3].cells, line.cells);
    for (const KxHexShape& s : f) {
      // Ring 13 reuses ring 14's shapes, each with one vertex excluded.
      EXPECT_EQ(s.excluded.size(), l == 13 ? 1u : 0u);
      EXPECT_EQ(KxHexShapePerimeter(s).size(), l);
    }
  }
}

TEST(HexShapes, EveryGeneratedShapeFitsItsRing) {
  // Compact growth and every family member must give a boundary of exactly the ring size.
  for (unsigned l = 9; l <= 64; ++l) {
    KxHexShape compact;
    KxGrowCompactHexShape(compact, l);
    EXPECT_EQ(KxHexShapePerimeter(compact).size(), l) << "compact " << l;
    for (const KxHexShape& s : KxMacrocycleShapeFamilies(l)) EXPECT_EQ(KxHexShapePerimeter(s).size(), l) << l;
  }
}

TEST(HexShapes, EquivalenceUpToTurnsAndShiftsNotMirrors) {
  // An L of three cells, and its copy turned by 60 degrees and moved.
  const KxHexShape a = Cells({{0, 0}, {1, 0}, {2, 0}, {2, 1}});
  std::vector<KxHexCell> b;
  // (x, y) to (x + y, -x) is one 60-degree turn, followed here by a shift of (5, -3).
  for (const KxHexCell& c : a.cells) b.push_back({c.x + c.y + 5, -c.x - 3});
  EXPECT_TRUE(KxHexShapesEquivalent(a, b));
  // Its mirror image (y and z swapped) is no turn of it.
  std::vector<KxHexCell> m;
  for (const KxHexCell& c : a.cells) m.push_back({c.x, -c.x - c.y});
  EXPECT_FALSE(KxHexShapesEquivalent(a, m));
  // Lists of different sizes are never equivalent.
  EXPECT_FALSE(KxHexShapesEquivalent(a, {{0, 0}}));
  KxHexShape turned;
  for (const KxHexCell& c : b) turned.Add(c);
  KxHexShape mirror;
  for (const KxHexCell& c : m) mirror.Add(c);
  // The turned copy and the repeated a fall into a's class, while the mirror image starts a class
  // of its own.
  const std::vector<KxHexShape> u = KxUniqueHexShapes({a, turned, mirror, a});
  ASSERT_EQ(u.size(), 2u);
  EXPECT_EQ(u[0].cells, a.cells);
  EXPECT_EQ(u[1].cells, mirror.cells);
}

TEST(HexShapes, RemovableCellsAndReductions) {
  KxHexShape s;
  KxHexShapeParallelogram(s, 2, 2, false);
  // (0, 1) and (1, 0) each touch the three others, which sit in a row.
  EXPECT_FALSE(KxHexCellIsRemovable(s, {0, 0}));
  EXPECT_TRUE(KxHexCellIsRemovable(s, {1, 0}));
  // Only (1, 0) and (0, 1) can be removed, and each reduced shape keeps the boundary length.
  const std::vector<KxHexShape> r = KxHexShapeReductions(s);
  ASSERT_EQ(r.size(), 2u);
  for (const KxHexShape& x : r) {
    EXPECT_EQ(x.cells.size(), 3u);
    EXPECT_EQ(KxHexShapePerimeter(x).size(), KxHexShapePerimeter(s).size());
  }
  // Removing a cell that is not in the shape changes nothing.
  KxHexShapeRemoveCell(s, {7, 7});
  EXPECT_EQ(s.cells.size(), 4u);
}

TEST(HexShapes, ThirdNeighbourPointsInAtConcaveAndOutAtConvexCorners) {
  const KxHexShape s = Cells({{0, 0}, {1, 0}});
  const std::vector<KxHexVertex> p = KxHexShapePerimeter(s);
  const std::vector<uint32_t> counts = KxHexShapeVertexCellCounts(s, p);
  // The two-cell boundary has vertices of count 2 and of count 1, so both the inward and the
  // outward case are exercised.
  for (size_t i = 0; i < p.size(); ++i) {
    const KxHexVertex t = KxHexVertexThirdNeighbour(s, p[i]);
    const float dx = KxHexVertexX(t) - KxHexVertexX(p[i]), dy = KxHexVertexY(t) - KxHexVertexY(p[i]);
    EXPECT_NEAR(dx * dx + dy * dy, 1.0f, 1e-5f);
    // Inward ends on the other boundary vertex; outward leaves the shape.
    EXPECT_EQ(KxHexShapeCountCellsAtVertex(s, t), counts[i] == 2 ? 2u : 0u);
  }
}

}  // namespace
