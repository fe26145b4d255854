#pragma once
// Shapes on a hexagonal (honeycomb) lattice of unit edge: sets of cells and
// the walk around their boundary. A macrocycle drawn along such a boundary
// has bonds of one length and angles of 120 or 240 degrees.
//
// A cell is (x, y) with a third coordinate z = -x - y. A vertex is a triple
// (a, b, c) whose sum s is +1 or -1; its three cells are (a - s, b),
// (a, b - s) and (a, b). Pure integer geometry: nothing here knows
// molecules.
#include <cstdint>
#include <set>
#include <vector>

namespace KxChem {

struct KxHexCell {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const KxHexCell& a, const KxHexCell& b) { return a.x == b.x && a.y == b.y; }
  friend bool operator<(const KxHexCell& a, const KxHexCell& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

struct KxHexVertex {
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  friend bool operator==(const KxHexVertex& p, const KxHexVertex& q) {
    return p.a == q.a && p.b == q.b && p.c == q.c;
  }
  friend bool operator<(const KxHexVertex& p, const KxHexVertex& q) {
    if (p.a != q.a) return p.a < q.a;
    return p.b != q.b ? p.b < q.b : p.c < q.c;
  }
};

// Cells in insertion order (every walk follows it), the same cells as a set
// for membership, and the vertices left out of the boundary (one at most,
// for rings of odd size).
struct KxHexShape {
  std::vector<KxHexCell> cells;
  std::set<KxHexCell> cellSet;
  std::vector<KxHexVertex> excluded;

  // Appends the cell unless it is already there.
  void Add(KxHexCell cell) {
    if (cellSet.insert(cell).second) cells.push_back(cell);
  }
  bool Has(KxHexCell cell) const { return cellSet.count(cell) != 0; }
  void Clear() {
    cells.clear();
    cellSet.clear();
    excluded.clear();
  }
};

std::vector<KxHexCell> KxHexShapeCellsAtVertex(const KxHexShape& shape, const KxHexVertex& v);
std::vector<KxHexCell> KxHexShapeFreeCellsAtVertex(const KxHexShape& shape, const KxHexVertex& v);
unsigned KxHexShapeCountCellsAtVertex(const KxHexShape& shape, const KxHexVertex& v);
std::vector<uint32_t> KxHexShapeVertexCellCounts(const KxHexShape& shape, const std::vector<KxHexVertex>& vertices);
unsigned KxHexShapeOccupiedNeighbours(const KxHexShape& shape, const KxHexCell& cell);
// Cells next to the shape, in first-seen order.
std::vector<KxHexCell> KxHexShapeFrontier(const KxHexShape& shape);
// The boundary clockwise from a convex corner, excluded vertices left out;
// empty for an empty or malformed shape (the walk is bounded).
std::vector<KxHexVertex> KxHexShapePerimeter(const KxHexShape& shape);
// Leaves one more convex corner out of the boundary (odd ring sizes).
void KxHexShapeExcludeVertex(KxHexShape& shape);

void KxHexShapeParallelogram(KxHexShape& shape, int w, int h, bool odd);
void KxHexShapeBand(KxHexShape& shape, int w, int h, bool odd);
void KxHexShapeStaggered(KxHexShape& shape, int w, int h, bool odd);
void KxHexShapeNarrowBand(KxHexShape& shape, int w, int h, bool odd);

// Candidate shapes for a ring of `ringSize` atoms, last made first.
std::vector<KxHexShape> KxMacrocycleShapeFamilies(unsigned ringSize);
// Grows a compact shape from two cells until its boundary holds `ringSize`.
void KxGrowCompactHexShape(KxHexShape& shape, unsigned ringSize);

bool KxHexCellIsRemovable(const KxHexShape& shape, const KxHexCell& cell);
void KxHexShapeRemoveCell(KxHexShape& shape, const KxHexCell& cell);
std::vector<KxHexShape> KxHexShapeReductions(const KxHexShape& shape);
std::vector<KxHexShape> KxHexShapeReductionsOfAll(const std::vector<KxHexShape>& shapes);

// Same cells up to a shift and a turn by a multiple of 60 degrees (mirror
// images differ).
bool KxHexShapesEquivalent(const KxHexShape& a, std::vector<KxHexCell> b);
std::vector<KxHexShape> KxUniqueHexShapes(const std::vector<KxHexShape>& shapes);

// The far end of a vertex's third lattice edge: into the shape at a concave
// corner, out of it at a convex one; the vertex itself otherwise.
KxHexVertex KxHexVertexThirdNeighbour(const KxHexShape& shape, const KxHexVertex& v);

// Plane coordinates of a vertex (edges are 1.0 long).
inline float KxHexVertexX(const KxHexVertex& v) { return float(v.a - v.c) * 0.8660254f; }
inline float KxHexVertexY(const KxHexVertex& v) { return float(v.b) - 0.5f * float(v.a) - 0.5f * float(v.c); }

}  // namespace KxChem
