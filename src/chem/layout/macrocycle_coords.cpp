// Coordinates of a macrocycle ring system once its shape is chosen: the
// ring on the shape's boundary, the other rings as regular polygons, a
// repair of rings drawn into other atoms, outward atoms at crowded convex
// corners, and a short relaxation of non-bonded atoms closer than a bond.
#include <cmath>
#include <memory>
#include <set>

#include "chem/layout/macrocycle.h"
#include "chem/perception/rings.h"

namespace KxChem {

namespace {

// Squared clash distance: two non-bonded atoms closer than 0.6 (0.6 × 0.6 = 0.36) count as one
// clash, both in the repair count and in the side test of the polygon walk.
constexpr float kClashSquared = 0.36f;

// Atoms by index, looked up once instead of through the molecule per pair.
std::vector<KxAtomBase*> AtomsByIdx(const KxMolBase& mol) {
  // Slots for indices that no atom uses stay null. An atom whose index is not below GetMaxAtomIdx
  // is left out, so lookups for it later find nothing.
  std::vector<KxAtomBase*> out(mol.GetMaxAtomIdx(), nullptr);
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().GetIdx() < out.size()) out[it->Current().GetIdx()] = &it->Current();
  return out;
}

bool Bonded(const std::vector<KxAtomBase*>& byIdx, uint32_t i, uint32_t j) {
  // An index with no atom counts as not bonded, so such a pair can still count as a clash.
  if (i >= byIdx.size() || j >= byIdx.size() || !byIdx[i] || !byIdx[j]) return false;
  return byIdx[i]->GetBond(byIdx[j]) != nullptr;
}

int CountClashes(const KxCoordMap& map, const std::vector<KxAtomBase*>& byIdx) {
  int n = 0;
  // Each unordered pair is tested once, because j starts just after i. The cost is quadratic in
  // the number of placed atoms.
  for (auto i = map.begin(); i != map.end(); ++i)
    for (auto j = std::next(i); j != map.end(); ++j) {
      if (Bonded(byIdx, i->first, j->first)) continue;
      const float dx = j->second.first - i->second.first, dy = j->second.second - i->second.second;
      if (dx * dx + dy * dy < kClashSquared) ++n;
    }
  return n;
}

// Rotation by a fixed angle held as its sine and cosine. With ccw set it turns counter-clockwise;
// otherwise it applies the transposed matrix, which turns by the negative angle. For example, with
// 90° (sn 1, cs 0), the vector (1,0) becomes (0,1) counter-clockwise and (0,-1) clockwise.
struct Turn {
  float sn, cs;
  void Apply(bool ccw, float& dx, float& dy) const {
    const float x = dx, y = dy;
    if (ccw)
      dx = cs * x - sn * y, dy = sn * x + cs * y;
    else
      dx = cs * x + sn * y, dy = cs * y - sn * x;
  }
};

// One walk around the ring from its anchor bond; counts the new points that
// fall on other placed atoms, and stores them when `store` is set.
int WalkPolygon(const KxRingPath& ring, size_t j, float ax, float ay, float ux, float uy, float len, const Turn& turn,
                bool ccw, KxCoordMap& map, bool store) {
  const size_t n = ring.size();
  std::set<uint32_t> own;
  for (const KxAtomBase* a : ring) own.insert(a->GetIdx());
  float px = ax, py = ay, dx = ux, dy = uy;
  int clashes = 0;
  // The walk runs n − 2 steps and covers every ring atom except the anchor pair. For n = 6 and
  // anchor ring[i], ring[j], it visits ring[j+1] to ring[j+4]; ring[j+5] is ring[i], already
  // placed.
  for (size_t k = 0; k + 2 < n; ++k) {
    // The turn comes before the step, so the first new atom sits at the exterior angle 2π/n from
    // the anchor bond's direction.
    turn.Apply(ccw, dx, dy);
    const uint32_t t = ring[(j + 1 + k) % n]->GetIdx();
    const auto at = map.find(t);
    // An atom that is already placed keeps its position. The walk moves to it and points the
    // heading from the previous point towards it, so the next turn follows the real bond. A
    // zero-length bond keeps the old heading.
    if (at != map.end()) {
      const float ex = at->second.first - px, ey = at->second.second - py;
      const float d = std::sqrt(ex * ex + ey * ey);
      if (d >= 1e-6f) dx = ex / d, dy = ey / d;
      px = at->second.first, py = at->second.second;
      continue;
    }
    const float qx = px + dx * len, qy = py + dy * len;
    if (store) {
      map[t] = {qx, qy};
    } else {
      for (const auto& [idx, pos] : map) {
        // The ring's own atoms are skipped, so the anchor pair and other placed members never
        // count against a side. New points of the same walk are not stored and are not tested
        // against each other.
        if (own.count(idx)) continue;
        const float ex = pos.first - qx, ey = pos.second - qy;
        if (ex * ex + ey * ey < kClashSquared) ++clashes;
      }
    }
    px = qx, py = qy;
  }
  return clashes;
}

}  // namespace

bool KxPlaceRingPolygon(const KxRingPath& ring, float cx, float cy, KxCoordMap& map, int mode) {
  const size_t n = ring.size();
  if (n < 3) return false;
  size_t i = 0;
  // The anchor is the first pair of neighbours on the ring that both have coordinates. Without
  // one, or when the ring has under three atoms, nothing is placed.
  for (; i < n; ++i)
    if (map.count(ring[i]->GetIdx()) && map.count(ring[(i + 1) % n]->GetIdx())) break;
  if (i == n) return false;
  const size_t j = (i + 1) % n;
  const auto [ax, ay] = map[ring[i]->GetIdx()];
  const auto [bx, by] = map[ring[j]->GetIdx()];
  // The anchor bond's length becomes the side length, so a new ring matches the scale of the bond
  // it grows from. A zero-length anchor is refused, since it has no direction.
  const float len = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  if (len < 1e-6f) return false;
  const float ux = (bx - ax) / len, uy = (by - ay) / len;
  const float theta = float(6.283185307179586 / double(n));
  const Turn turn{std::sin(theta), std::cos(theta)};
  // Mode 1 and any value other than 0 or 2 walk counter-clockwise, and mode 2 walks clockwise.
  // Mode 0 first counts clashes on both sides. For example, clash counts of 2 and 0 give
  // clockwise.
  bool ccw = mode != 2;
  if (mode == 0) {
    const int c1 = WalkPolygon(ring, j, bx, by, ux, uy, len, turn, true, map, false);
    const int c2 = WalkPolygon(ring, j, bx, by, ux, uy, len, turn, false, map, false);
    if (c1 != c2) {
      ccw = c1 < c2;
    } else {
      // Nothing else decides: the ring bulges away from the macrocycle.
      float lx = ux, ly = uy, rx = ux, ry = uy;
      turn.Apply(true, lx, ly);
      turn.Apply(false, rx, ry);
      // On a tie, only the first new point of each side is built. The side whose point lies
      // farther from (cx, cy) wins.
      const float l1 = bx + lx * len - cx, l2 = by + ly * len - cy;
      const float r1 = bx + rx * len - cx, r2 = by + ry * len - cy;
      ccw = l1 * l1 + l2 * l2 > r1 * r1 + r2 * r2;
    }
  }
  // The store walk still returns true when every ring atom was already placed and nothing new is
  // written.
  WalkPolygon(ring, j, bx, by, ux, uy, len, turn, ccw, map, true);
  return true;
}

int KxCountLayoutClashes(const KxCoordMap& map, const KxMolBase& mol) { return CountClashes(map, AtomsByIdx(mol)); }

bool KxPlaceMacrocycleCoords(KxMolBase& mol, const KxRingPath& path, unsigned ringSize,
                             const std::vector<KxRingPath>& fused, const KxHexShape& shape, uint32_t offset,
                             unsigned atomCount) {
  KxRingSizeView rings(mol);
  return KxPlaceMacrocycleCoords(rings, mol, path, ringSize, fused, shape, offset, atomCount);
}

bool KxPlaceMacrocycleCoords(KxRingSizeView& rings, KxMolBase& mol, const KxRingPath& path, unsigned ringSize,
                             const std::vector<KxRingPath>& fused, const KxHexShape& shape, uint32_t offset,
                             unsigned atomCount) {
  const std::vector<KxHexVertex> p = KxHexShapePerimeter(shape);
  // A shape whose perimeter length differs from the ring size is refused here. No coordinates have
  // been written at this point, because SetCoords runs only at the end.
  if (p.size() != ringSize || path.size() != ringSize) return false;
  const std::vector<KxAtomBase*> byIdx = AtomsByIdx(mol);
  KxCoordMap map;
  std::set<uint32_t> onRing;
  float sx = 0, sy = 0;
  for (size_t i = 0; i < ringSize; ++i) {
    // The offset rotates which perimeter vertex each ring atom gets. With ring size 10 and offset
    // 3, path[0] takes p[3] and path[7] takes p[0].
    const KxHexVertex& v = p[(i + offset) % ringSize];
    const float x = KxHexVertexX(v), y = KxHexVertexY(v);
    map[path[i]->GetIdx()] = {x, y};
    onRing.insert(path[i]->GetIdx());
    sx += x, sy += y;
  }
  // This is the centroid of the perimeter vertices. It is the centre that mode 0 uses to break
  // ties.
  const float cx = (1.0f / float(ringSize)) * sx, cy = (1.0f / float(ringSize)) * sy;

  // Rings built outward from placed bonds; every productive pass places at
  // least one atom, so the passes end.
  std::vector<KxAtomBase*> atoms;
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(&it->Current());
  }
  std::vector<unsigned> smallest(atoms.size());
  // Each atom's smallest ring size is asked once, before the passes. Atoms outside rings (size
  // below 3) and those in rings above 64 atoms are skipped in the passes.
  for (size_t k = 0; k < atoms.size(); ++k) smallest[k] = rings.AtomSmallestRingSize(*atoms[k]);
  KxRingPath ring;
  for (bool again = true; again;) {
    again = false;
    for (size_t k = 0; k < atoms.size(); ++k) {
      if (map.count(atoms[k]->GetIdx())) continue;
      const unsigned s = smallest[k];
      if (s < 3 || s > 64) continue;
      // A ring is found from an unplaced atom and drawn only if it already has a placed bond.
      // Rings further out wait for a later pass, after their neighbours have been placed.
      if (KxFindRingPath(rings, atoms[k], s, ring) && ring.size() == s && KxPlaceRingPolygon(ring, cx, cy, map, 0))
        again = true;
    }
  }

  // Repair: a fused ring drawn into other atoms tries both sides again.
  int best = CountClashes(map, byIdx);
  // The repair stops as soon as the layout has no clash left.
  for (size_t r = 0; r < fused.size() && best > 0; ++r) {
    std::vector<uint32_t> off;
    for (const KxAtomBase* a : fused[r])
      if (!onRing.count(a->GetIdx())) off.push_back(a->GetIdx());
    if (off.empty()) continue;
    KxCoordMap saved;
    // The fused ring's off-macrocycle atoms are taken out, so each forced orientation redraws them
    // from the fusion bond.
    for (const uint32_t x : off) {
      const auto at = map.find(x);
      if (at != map.end()) saved.insert(*at), map.erase(at);
    }
    for (const int mode : {1, 2}) {
      KxCoordMap copy = map;
      KxPlaceRingPolygon(fused[r], cx, cy, copy, mode);
      const int c = CountClashes(copy, byIdx);
      // A copy replaces the map only with strictly fewer clashes. Once mode 1 has been kept, the
      // mode 2 copy already holds the whole ring, so its walk only passes through placed atoms.
      if (c < best) best = c, map = std::move(copy);
    }
    // When no copy was kept, or the kept copy did not place the ring, the removed coordinates are
    // put back.
    if (!map.count(off[0]))
      for (const auto& e : saved) map.insert(e);
  }

  // One substituent per crowded convex corner points straight out.
  for (size_t i = 0; i < ringSize; ++i) {
    const KxHexVertex& v = p[(i + offset) % ringSize];
    // A convex corner is a perimeter vertex of exactly one cell, and only atoms with more than two
    // neighbours take part. The first unplaced neighbour goes to the vertex's third lattice
    // neighbour, and the loop stops there.
    if (KxHexShapeCountCellsAtVertex(shape, v) != 1 || path[i]->GetDegree() <= 2) continue;
    const KxHexVertex t = KxHexVertexThirdNeighbour(shape, v);
    std::unique_ptr<KxIterBase<KxAtomBase>> it(path[i]->GetAtoms());
    for (; it->IsValid(); it->Next())
      if (!map.count(it->Current().GetIdx())) {
        map[it->Current().GetIdx()] = {KxHexVertexX(t), KxHexVertexY(t)};
        break;
      }
  }

  // Relaxation: fused-ring atoms hold still; the others are pushed apart
  // when closer than one bond. Bond lengths are not restored.
  std::set<uint32_t> fixed;
  // Only placed atoms off the macrocycle that lie in some ring are held still. Macrocycle atoms
  // and substituents can move.
  for (const auto& e : map)
    if (!onRing.count(e.first) && e.first < byIdx.size() && byIdx[e.first] &&
        rings.AtomSmallestRingSize(*byIdx[e.first]) >= 3)
      fixed.insert(e.first);
  std::vector<uint32_t> keys;
  for (const auto& e : map) keys.push_back(e.first);
  std::vector<std::pair<float, float>*> pos;
  // The pointers stay valid because std::map nodes do not move, and map[k] inserts nothing for an
  // existing key. The map is not changed while they are in use.
  for (const uint32_t k : keys) pos.push_back(&map[k]);
  std::vector<std::vector<uint8_t>> bonded(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    bonded[i].resize(keys.size());
    // Only the upper triangle is filled, and it is read with i < j only.
    for (size_t j = i + 1; j < keys.size(); ++j) bonded[i][j] = Bonded(byIdx, keys[i], keys[j]);
  }
  std::vector<std::pair<float, float>> disp(keys.size());
  float step = 0.1f;
  for (int iter = 0; iter < 20; ++iter) {
    std::fill(disp.begin(), disp.end(), std::pair<float, float>{0.0f, 0.0f});
    for (size_t i = 0; i < keys.size(); ++i)
      for (size_t j = i + 1; j < keys.size(); ++j) {
        if (bonded[i][j]) continue;
        const float dx = pos[j]->first - pos[i]->first, dy = pos[j]->second - pos[i]->second;
        const float d2 = dx * dx + dy * dy;
        // Coincident pairs have no direction and are skipped. Pairs at one bond or more do not
        // push.
        if (d2 < 1e-8f || d2 >= 1.0f) continue;
        // f·(dx, dy) has length 1 − d, so each atom of a pair is pushed by the whole shortfall.
        // For d = 0.5, the push is 0.5, clamped to 0.3, and times the step 0.1 that gives 0.03.
        const float d = std::sqrt(d2), f = (1.0f - d) / d;
        disp[i].first -= f * dx, disp[i].second -= f * dy;
        disp[j].first += f * dx, disp[j].second += f * dy;
      }
    bool moved = false;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (fixed.count(keys[i])) continue;
      float dx = disp[i].first, dy = disp[i].second;
      const float len = std::sqrt(dx * dx + dy * dy);
      if (len < 1e-4f) continue;
      if (len > 0.3f) dx *= 0.3f / len, dy *= 0.3f / len;
      pos[i]->first += dx * step, pos[i]->second += dy * step;
      moved = true;
    }
    if (!moved) break;
    // At most 20 iterations run, each with a step 5% smaller than the one before. The loop ends
    // early once no free atom moves.
    step *= 0.95f;
  }

  unsigned written = 0;
  for (KxAtomBase* a : atoms) {
    const auto at = map.find(a->GetIdx());
    if (at == map.end()) continue;
    const float xyz[3] = {at->second.first, at->second.second, 0.0f};
    mol.SetCoords(a, xyz);
    ++written;
  }
  // The result is true only when exactly atomCount atoms got coordinates. Placed coordinates are
  // written even when it is false.
  return written == atomCount;
}

}  // namespace KxChem
