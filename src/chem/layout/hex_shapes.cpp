// The hexagonal lattice of the macrocycle layout: boundary walks, the
// candidate shape generators and their reduction by one cell.
#include "chem/layout/hex_shapes.h"

#include <algorithm>
#include <cstdlib>

namespace KxChem {

namespace {

// The neighbour offsets are in turning order: each direction is next to the ones before and after
// it, cyclically. The three-in-a-row test for removable cells relies on this.
constexpr int kNbrDx[6] = {1, 1, 0, -1, -1, 0};
constexpr int kNbrDy[6] = {0, -1, -1, 0, 1, 1};

KxHexCell NbrCell(const KxHexCell& c, int k) { return {c.x + kNbrDx[k], c.y + kNbrDy[k]}; }

// The vertex's three cells; false for a triple that is no vertex.
bool VertexCells(const KxHexVertex& v, KxHexCell (&out)[3]) {
  // Example: for (1, 0, 0), s = 1 and the cells are (0, 0), (1, -1) and (1, 0). Sums of 0, 2 or
  // more name no vertex.
  const int s = v.a + v.b + v.c;
  if (s != 1 && s != -1) return false;
  out[0] = {v.a - s, v.b};
  out[1] = {v.a, v.b - s};
  out[2] = {v.a, v.b};
  return true;
}

// This is the cube triple of a cell, with sum 0; its six vertices are this triple plus or minus
// one unit in a single coordinate.
KxHexVertex CellTriple(const KxHexCell& c) { return {c.x, c.y, -c.x - c.y}; }

bool IsExcluded(const KxHexShape& shape, const KxHexVertex& v) {
  return std::find(shape.excluded.begin(), shape.excluded.end(), v) != shape.excluded.end();
}

}  // namespace

std::vector<KxHexCell> KxHexShapeCellsAtVertex(const KxHexShape& shape, const KxHexVertex& v) {
  std::vector<KxHexCell> out;
  KxHexCell cells[3];
  if (!VertexCells(v, cells)) return out;
  for (const KxHexCell& c : cells)
    if (shape.Has(c)) out.push_back(c);
  return out;
}

std::vector<KxHexCell> KxHexShapeFreeCellsAtVertex(const KxHexShape& shape, const KxHexVertex& v) {
  std::vector<KxHexCell> out;
  KxHexCell cells[3];
  if (!VertexCells(v, cells)) return out;
  for (const KxHexCell& c : cells)
    if (!shape.Has(c)) out.push_back(c);
  return out;
}

unsigned KxHexShapeCountCellsAtVertex(const KxHexShape& shape, const KxHexVertex& v) {
  KxHexCell cells[3];
  if (!VertexCells(v, cells)) return 0;
  unsigned n = 0;
  for (const KxHexCell& c : cells) n += shape.Has(c) ? 1 : 0;
  return n;
}

std::vector<uint32_t> KxHexShapeVertexCellCounts(const KxHexShape& shape, const std::vector<KxHexVertex>& vertices) {
  std::vector<uint32_t> out;
  out.reserve(vertices.size());
  for (const KxHexVertex& v : vertices) out.push_back(KxHexShapeCountCellsAtVertex(shape, v));
  return out;
}

unsigned KxHexShapeOccupiedNeighbours(const KxHexShape& shape, const KxHexCell& cell) {
  unsigned n = 0;
  for (int k = 0; k < 6; ++k) n += shape.Has(NbrCell(cell, k)) ? 1 : 0;
  return n;
}

std::vector<KxHexCell> KxHexShapeFrontier(const KxHexShape& shape) {
  std::vector<KxHexCell> out;
  std::set<KxHexCell> seen;
  for (const KxHexCell& c : shape.cells)
    for (int k = 0; k < 6; ++k) {
      const KxHexCell n = NbrCell(c, k);
      // The set keeps a free cell that touches several shape cells from being listed twice.
      if (shape.Has(n) || !seen.insert(n).second) continue;
      out.push_back(n);
    }
  return out;
}

std::vector<KxHexVertex> KxHexShapePerimeter(const KxHexShape& shape) {
  std::vector<KxHexVertex> out;
  if (shape.cells.empty()) return out;
  KxHexVertex start{};
  KxHexCell cur{};
  bool found = false;
  for (const KxHexCell& c : shape.cells) {
    // This vertex's cells are (x, y), (x + 1, y - 1) and (x + 1, y). A count of 1 means only c
    // touches it, so the walk starts on the boundary.
    const KxHexVertex v{c.x + 1, c.y, -(c.x + c.y)};
    if (KxHexShapeCountCellsAtVertex(shape, v) == 1) {
      start = v, cur = c, found = true;
      break;
    }
  }
  if (!found) return out;
  // The bound is six steps per cell plus six; a walk that has not closed by then gives an empty
  // list.
  const size_t limit = 6 * (shape.cells.size() + 1);
  KxHexVertex v = start;
  for (size_t step = 0; step < limit; ++step) {
    if (!IsExcluded(shape, v)) out.push_back(v);
    const KxHexVertex q = CellTriple(cur);
    // v - q is one unit with sign s in a single coordinate, and the step turns it to the next one:
    // (s,0,0) to (0,-s,0), (0,s,0) to (0,0,-s), (0,0,s) to (-s,0,0). Around the lone cell (0, 0)
    // this visits (1,0,0), (0,-1,0), (0,0,1), (-1,0,0), (0,1,0), (0,0,-1), then the start.
    const int d[3] = {v.a - q.a, v.b - q.b, v.c - q.c};
    int t[3] = {0, 0, 0};
    if (d[0] != 0)
      t[1] = -d[0];
    else if (d[1] != 0)
      t[2] = -d[1];
    else
      t[0] = -d[2];
    const KxHexVertex w{q.a + t[0], q.b + t[1], q.c + t[2]};
    const std::vector<KxHexCell> at = KxHexShapeCellsAtVertex(shape, w);
    // Where two shape cells meet, the walk carries on around the other one; where only one cell is
    // present it stays on cur.
    if (at.size() == 2) cur = at[0] == cur ? at[1] : at[0];
    if (w == start) return out;
    v = w;
  }
  out.clear();
  return out;
}

void KxHexShapeExcludeVertex(KxHexShape& shape) {
  const std::vector<KxHexVertex> p = KxHexShapePerimeter(shape);
  const size_t n = p.size();
  if (n == 0) return;
  const std::vector<uint32_t> c = KxHexShapeVertexCellCounts(shape, p);
  // A count-1 vertex between two count-2 ones is tried first, then a count-2 vertex between two
  // count-1 ones; the first match in walk order is excluded. Example: for the cells (0, 0), (1, 0)
  // only the second pattern occurs, so the first shared vertex goes and the ten-vertex boundary
  // becomes nine.
  for (const uint32_t pattern : {2u, 1u}) {
    const uint32_t middle = 3 - pattern;
    for (size_t i = 0; i < n; ++i)
      if (c[(i + n - 1) % n] == pattern && c[i] == middle && c[(i + 1) % n] == pattern) {
        shape.excluded.push_back(p[i]);
        return;
      }
  }
}

namespace {

// Lays rows y = 0 .. h-1; `first` and `count` give a row's first x and
// its number of cells.
template <class Row>
void BuildRows(KxHexShape& shape, int h, bool odd, Row row) {
  shape.Clear();
  for (int y = 0; y < h; ++y) {
    int first = 0, count = 0;
    row(y / 2, y % 2 == 1, first, count);
    for (int i = 0; i < count; ++i) shape.Add({first + i, y});
  }
  if (odd) KxHexShapeExcludeVertex(shape);
}

}  // namespace

void KxHexShapeParallelogram(KxHexShape& shape, int w, int h, bool odd) {
  // All rows start at x = 0. A w by h parallelogram has 4(w + h) - 2 boundary vertices: 1 by 2
  // gives 10 and 2 by 2 gives 14.
  BuildRows(shape, h, odd, [w](int, bool, int& first, int& count) { first = 0, count = w; });
}

void KxHexShapeBand(KxHexShape& shape, int w, int h, bool odd) {
  BuildRows(shape, h, odd, [w](int k, bool oddRow, int& first, int& count) {
    // Example for w = 3: row 0 spans x 0..2, row 1 spans -1..2, row 2 spans -1..1 and row 3 spans
    // -2..1, so odd rows reach one cell further left.
    first = oddRow ? -k - 1 : -k;
    count = oddRow ? w + 1 : w;
  });
}

void KxHexShapeStaggered(KxHexShape& shape, int w, int h, bool odd) {
  BuildRows(shape, h, odd, [w](int k, bool, int& first, int& count) { first = -k, count = w; });
}

void KxHexShapeNarrowBand(KxHexShape& shape, int w, int h, bool odd) {
  BuildRows(shape, h, odd, [w](int k, bool oddRow, int& first, int& count) {
    first = -k;
    count = oddRow ? w - 1 : w;
  });
}

std::vector<KxHexShape> KxMacrocycleShapeFamilies(unsigned ringSize) {
  std::vector<KxHexShape> made;
  const bool odd = ringSize % 2 == 1;
  // An odd ring takes the shapes of the next even size, each with one boundary vertex excluded.
  const int m = int(odd ? ringSize + 1 : ringSize);
  KxHexShape s;
  auto make = [&](void (*builder)(KxHexShape&, int, int, bool), int w, int h) {
    builder(s, w, h, odd);
    made.push_back(s);
  };
  // Multiples of 4 get bands only, with q = m / 4. Example: m = 24 (q = 6) gives bands 2 by 4 and
  // 4 by 2, while 12, 16 and 20 give none.
  if (m % 4 == 0) {
    if (m >= 12) {
      const int q = m / 4, half = q / 2;
      for (int w = 1; half > 1 && w <= half - 1; ++w) {
        const int h = q - w;
        if (h % 2 == 0 && w > 1) make(KxHexShapeBand, w, h);
        if (w % 2 == 0 && h > 1) make(KxHexShapeBand, h, w);
      }
    }
  } else {
    // Here m = 4(w + h) - 2 for a w by h parallelogram, so r = w + h. Example: for m = 14, r = 4;
    // w = 1 adds only the 1 by 3 parallelogram, and w = 2 adds the 2 by 2 parallelogram and the
    // staggered 2 by 2 twice, with the bands skipped as both sides are even.
    const int r = (m + 2) / 4, half = r / 2;
    for (int w = 1; w <= half; ++w) {
      const int h = r - w;
      make(KxHexShapeParallelogram, w, h);
      if (w < 2 || h < 2) continue;
      make(KxHexShapeStaggered, w, h);
      make(KxHexShapeStaggered, h, w);
      if (h % 2 == 1) make(KxHexShapeBand, w, h);
      if (w % 2 == 1) make(KxHexShapeBand, h, w);
      if (w > 2 && h % 2 == 1) make(KxHexShapeNarrowBand, w, h);
      if (h > 2 && w % 2 == 1) make(KxHexShapeNarrowBand, h, w);
    }
  }
  std::reverse(made.begin(), made.end());
  return made;
}

void KxGrowCompactHexShape(KxHexShape& shape, unsigned ringSize) {
  shape.Clear();
  shape.Add({0, 0});
  shape.Add({1, 0});
  // Two cells have 10 boundary vertices. Ring 10 keeps them, ring 9 excludes one, and smaller
  // rings get the two cells as they are.
  if (ringSize < 11) {
    if (ringSize == 9) KxHexShapeExcludeVertex(shape);
    return;
  }
  // Each round adds at least one cell; a shape of this many cells has a
  // boundary far beyond any ring size, so the bound never cuts a growth.
  unsigned p = 10;
  for (unsigned round = 0; round <= ringSize; ++round) {
    const std::vector<KxHexCell> f = KxHexShapeFrontier(shape);
    int best = -1, bestDist = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      // Only free cells touching exactly two shape cells are candidates, and p counts each added
      // one as two more vertices.
      if (KxHexShapeOccupiedNeighbours(shape, f[i]) != 2) continue;
      // This is the hex distance from (0, 0). The nearest candidate wins, and the first in
      // frontier order wins a tie.
      const int d = std::max({std::abs(f[i].x), std::abs(f[i].y), std::abs(f[i].x + f[i].y)});
      if (best < 0 || d < bestDist) best = int(i), bestDist = d;
    }
    // With no candidate, growth stops with p still short of the ring size.
    if (best < 0) return;
    shape.Add(f[size_t(best)]);
    // Free cells that now touch three shape cells are filled in without raising p.
    for (size_t i = 0; i < f.size(); ++i)
      if (int(i) != best && KxHexShapeOccupiedNeighbours(shape, f[i]) == 3) shape.Add(f[i]);
    p += 2;
    if (p >= ringSize) {
      // An overshoot of 1 means an odd ring: ring 13 stops at p = 14 and excludes one vertex.
      if (p - ringSize == 1) KxHexShapeExcludeVertex(shape);
      return;
    }
  }
}

bool KxHexCellIsRemovable(const KxHexShape& shape, const KxHexCell& cell) {
  bool occ[6];
  int n = 0;
  for (int k = 0; k < 6; ++k) n += (occ[k] = shape.Has(NbrCell(cell, k))) ? 1 : 0;
  if (n != 3) return false;
  // The three neighbours must sit in consecutive directions j - 2, j - 1, j. In the 2 by 2
  // parallelogram, (1, 0) touches (0, 0), (0, 1) and (1, 1) in directions 3, 4 and 5, while (0, 0)
  // touches only two cells.
  for (int j = 0; j < 6; ++j)
    if (occ[(j + 4) % 6] && occ[(j + 5) % 6] && occ[j]) return true;
  return false;
}

void KxHexShapeRemoveCell(KxHexShape& shape, const KxHexCell& cell) {
  if (shape.cellSet.erase(cell) == 0) return;
  const auto it = std::find(shape.cells.begin(), shape.cells.end(), cell);
  if (it != shape.cells.end()) shape.cells.erase(it);
}

std::vector<KxHexShape> KxHexShapeReductions(const KxHexShape& shape) {
  std::vector<KxHexShape> out;
  for (const KxHexCell& c : shape.cells) {
    if (!KxHexCellIsRemovable(shape, c)) continue;
    KxHexShape copy = shape;
    copy.excluded.clear();
    KxHexShapeRemoveCell(copy, c);
    // The copy's exclusions are chosen again on its own boundary, as many as the original had.
    for (size_t k = 0; k < shape.excluded.size(); ++k) KxHexShapeExcludeVertex(copy);
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<KxHexShape> KxHexShapeReductionsOfAll(const std::vector<KxHexShape>& shapes) {
  std::vector<KxHexShape> out;
  for (const KxHexShape& s : shapes) {
    std::vector<KxHexShape> r = KxHexShapeReductions(s);
    for (KxHexShape& x : r) out.push_back(std::move(x));
  }
  return out;
}

bool KxHexShapesEquivalent(const KxHexShape& a, std::vector<KxHexCell> b) {
  if (a.cells.size() != b.size()) return false;
  if (b.empty()) return true;
  // Each turn of b is shifted so its lowest x and lowest y equal a's, which lines up any two
  // shapes that differ only by a shift.
  int mxA = a.cells[0].x, myA = a.cells[0].y;
  for (const KxHexCell& c : a.cells) mxA = std::min(mxA, c.x), myA = std::min(myA, c.y);
  for (int r = 0; r < 6; ++r) {
    int mxB = b[0].x, myB = b[0].y;
    for (const KxHexCell& c : b) mxB = std::min(mxB, c.x), myB = std::min(myB, c.y);
    bool all = true;
    for (const KxHexCell& c : b)
      if (!a.Has({c.x - mxB + mxA, c.y - myB + myA})) {
        all = false;
        break;
      }
    if (all) return true;
    // This is a 60-degree turn: cube (x, y, z) becomes (-z, -x, -y), so six turns return b to
    // where it began.
    for (KxHexCell& c : b) c = {c.x + c.y, -c.x};
  }
  return false;
}

namespace {

// The cells shifted to minimum x and y 0 and sorted, least over the six
// turns: two shapes are equivalent exactly when their keys agree, which
// keeps the unique list linear in the number of shapes.
std::vector<KxHexCell> TurnKey(std::vector<KxHexCell> cells) {
  std::vector<KxHexCell> best;
  for (int r = 0; r < 6; ++r) {
    int mx = cells.empty() ? 0 : cells[0].x, my = cells.empty() ? 0 : cells[0].y;
    for (const KxHexCell& c : cells) mx = std::min(mx, c.x), my = std::min(my, c.y);
    std::vector<KxHexCell> key;
    key.reserve(cells.size());
    for (const KxHexCell& c : cells) key.push_back({c.x - mx, c.y - my});
    std::sort(key.begin(), key.end());
    if (r == 0 || key < best) best = std::move(key);
    for (KxHexCell& c : cells) c = {c.x + c.y, -c.x};
  }
  return best;
}

}  // namespace

std::vector<KxHexShape> KxUniqueHexShapes(const std::vector<KxHexShape>& shapes) {
  std::vector<KxHexShape> kept;
  std::set<std::vector<KxHexCell>> keys;
  for (const KxHexShape& s : shapes)
    if (keys.insert(TurnKey(s.cells)).second) kept.push_back(s);
  return kept;
}

KxHexVertex KxHexVertexThirdNeighbour(const KxHexShape& shape, const KxHexVertex& v) {
  const std::vector<KxHexCell> at = KxHexShapeCellsAtVertex(shape, v);
  // Two cells at v share an edge from v to q1 + q2 - v. Example: for cells (0, 0) and (1, 0) at
  // (1, 0, 0) that is (0, 0, -1).
  if (at.size() == 2) {
    const KxHexVertex q1 = CellTriple(at[0]), q2 = CellTriple(at[1]);
    return {q1.a + q2.a - v.a, q1.b + q2.b - v.b, q1.c + q2.c - v.c};
  }
  // With no cell, three cells or an invalid triple at v, the result is v itself.
  if (at.size() != 1) return v;
  const int s = v.a + v.b + v.c;
  const KxHexVertex q = CellTriple(at[0]);
  const int d[3] = {v.a - q.a, v.b - q.b, v.c - q.c};
  KxHexVertex out = v;
  // With v = q + d, the cell's two vertices next to v differ from it by -s in d's coordinate and
  // one other. The third edge changes the other two coordinates instead, leading away from the
  // cell.
  if (d[0] != 0)
    out.b -= s, out.c -= s;
  else if (d[1] != 0)
    out.a -= s, out.c -= s;
  else
    out.a -= s, out.b -= s;
  return out;
}

}  // namespace KxChem
