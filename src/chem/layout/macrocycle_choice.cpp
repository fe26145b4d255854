// Which lattice shape a macrocycle is drawn on, and how far the ring is
// turned along its boundary: scores are penalties (0 perfect) for hetero
// atoms on convex corners, branches pointing into the ring, and fused
// rings that find no free cell.
#include <algorithm>
#include <set>

#include "chem/layout/macrocycle.h"

namespace KxChem {

// Maps each record's ring index, turned by `offset`, to a boundary vertex, and keeps for each
// fused ring the lattice cells free at all of its vertices so far. It fails as soon as a leaving
// atom lands off a convex corner or a ring's cell set becomes empty. It also fails on an empty
// boundary or when `counts` does not match it in length.
bool KxCheckFusedRingCells(const std::vector<KxFusionRecord>& records, const KxHexShape& shape,
                           const std::vector<KxHexVertex>& perimeter, const std::vector<uint32_t>& counts,
                           uint32_t offset) {
  const size_t n = perimeter.size();
  if (n == 0 || counts.size() != n) return false;
  std::map<uint32_t, std::vector<KxHexCell>> cells;
  for (const KxFusionRecord& r : records) {
    // Example: ring index 10, offset 5 and 12 boundary vertices give vertex 3.
    const size_t k = (size_t(r.ringIndex) + offset) % n;
    // A fused ring can only depart from the macrocycle at a convex corner.
    if (r.leaves && counts[k] != 1) return false;
    std::vector<KxHexCell> free = KxHexShapeFreeCellsAtVertex(shape, perimeter[k]);
    const auto it = cells.find(r.fusedRing);
    if (it == cells.end()) {
      cells.emplace(r.fusedRing, std::move(free));
      continue;
    }
    std::vector<KxHexCell> common;
    for (const KxHexCell& c : free)
      if (std::find(it->second.begin(), it->second.end(), c) != it->second.end()) common.push_back(c);
    if (common.empty()) return false;
    it->second = std::move(common);
  }
  return true;
}

// Each hetero atom on a convex corner costs 1. Each branch on a vertex shared by two cells costs
// 10 per branch atom, for example 30 for a branch of size 3. It costs 200 more when its aimed
// third neighbour was already aimed at, and 400 once when an aimed vertex lies on the boundary.
int KxScoreMacrocycleShape(const KxMacrocycleAtomInfo& info, const KxHexShape& shape,
                           const std::vector<KxHexVertex>& perimeter, const std::vector<uint32_t>& counts,
                           uint32_t offset) {
  const size_t n = perimeter.size();
  if (n == 0 || counts.size() != n) return kKxMacrocycleInadmissible;
  int score = 0;
  for (const uint32_t h : info.hetero)
    if (counts[(size_t(h) + offset) % n] == 1) score -= 1;
  std::set<KxHexVertex> aimed;
  bool hitsRing = false;
  for (const auto& [i, size] : info.branches) {
    const size_t k = (size_t(i) + offset) % n;
    if (counts[k] != 2) continue;
    score -= 10 * int(size);
    const KxHexVertex t = KxHexVertexThirdNeighbour(shape, perimeter[k]);
    if (!aimed.insert(t).second) score -= 200;
    // `hitsRing` keeps the 400 penalty to one charge per score.
    if (!hitsRing && std::find(perimeter.begin(), perimeter.end(), t) != perimeter.end()) {
      score -= 400;
      hitsRing = true;
    }
  }
  return score;
}

// For each candidate, tries the distinct offsets and keeps the best admissible one. A candidate or
// offset replaces the current choice only on a strictly higher score, so ties keep the earlier
// one. It returns at once on a perfect 0. `examined` is not reset here, so it carries over between
// calls.
bool KxChooseMacrocycleShape(const std::vector<KxHexShape>& candidates, const std::vector<KxFusionRecord>& records,
                             const KxMacrocycleAtomInfo& info, size_t& shapeIndex, int& score, uint32_t& offset,
                             int& examined) {
  shapeIndex = 0, offset = 0, score = kKxMacrocycleInadmissible;
  bool found = false;
  for (size_t c = 0; c < candidates.size(); ++c) {
    const KxHexShape& shape = candidates[c];
    const std::vector<KxHexVertex> p = KxHexShapePerimeter(shape);
    if (!p.empty()) {
      const std::vector<uint32_t> counts = KxHexShapeVertexCellCounts(shape, p);
      const size_t n = p.size();
      // Offsets beyond the period of the corner pattern repeat earlier ones.
      size_t period = n;
      // The smallest shift that maps the corner pattern onto itself is the period. Example: counts
      // 1,2,1,2,1,2 give period 2, so only offsets 0 and 1 are scored.
      for (size_t t = 1; t < n; ++t) {
        bool same = true;
        for (size_t k = 0; k < n && same; ++k) same = counts[k] == counts[(k + t) % n];
        if (same) {
          period = t;
          break;
        }
      }
      int best = kKxMacrocycleInadmissible;
      uint32_t bestOffset = 0;
      for (uint32_t o = 0; o < period; ++o) {
        const int s = KxCheckFusedRingCells(records, shape, p, counts, o)
                          ? KxScoreMacrocycleShape(info, shape, p, counts, o)
                          : kKxMacrocycleInadmissible;
        if (s > best) best = s, bestOffset = o;
        if (best == 0) break;
      }
      if (best > kKxMacrocycleInadmissible) {
        found = true;
        if (best > score) {
          shapeIndex = c, offset = bestOffset, score = best;
          if (score == 0) return true;
        }
      }
    }
    // This counts every candidate, including one with an empty boundary. It stops the loop once
    // the budget shared across generations is reached.
    if (++examined >= kKxMacrocycleMaxExamined) break;
  }
  return found;
}

std::vector<KxHexShape> KxKeepHexShapesOfPerimeter(const std::vector<KxHexShape>& shapes, unsigned ringSize) {
  std::vector<KxHexShape> out;
  for (const KxHexShape& s : shapes)
    if (KxHexShapePerimeter(s).size() == ringSize) out.push_back(s);
  return out;
}

// The compact shape and the families are merged, repeats are removed, and only shapes whose
// boundary has exactly `ringSize` vertices are kept.
std::vector<KxHexShape> KxMacrocycleCandidates(unsigned ringSize) {
  std::vector<KxHexShape> list(1);
  KxGrowCompactHexShape(list[0], ringSize);
  for (KxHexShape& s : KxMacrocycleShapeFamilies(ringSize)) list.push_back(std::move(s));
  return KxKeepHexShapesOfPerimeter(KxUniqueHexShapes(list), ringSize);
}

// Searches in generations. Each round scores the current candidates, and a result replaces the
// best only on a strictly higher score. The next round uses the reductions of all current
// candidates, without repeats and with the same boundary length. The search stops on a score of 0,
// on the examined budget, or when a generation is empty.
bool KxSearchMacrocycleShape(std::vector<KxHexShape> candidates, unsigned ringSize,
                             const std::vector<KxFusionRecord>& records, const KxMacrocycleAtomInfo& info,
                             KxHexShape& best, uint32_t& offset, int& score, int& examined) {
  if (candidates.empty()) return false;
  // `best` is set to the first candidate even when no admissible offset is found.
  best = candidates[0];
  offset = 0;
  score = kKxMacrocycleInadmissible;
  examined = 0;
  while (!candidates.empty()) {
    size_t index = 0;
    int s = kKxMacrocycleInadmissible;
    uint32_t o = 0;
    if (KxChooseMacrocycleShape(candidates, records, info, index, s, o, examined) && s > score) {
      best = candidates[index], offset = o, score = s;
      if (score == 0) break;
    }
    if (examined >= kKxMacrocycleMaxExamined) break;
    candidates = KxKeepHexShapesOfPerimeter(KxUniqueHexShapes(KxHexShapeReductionsOfAll(candidates)), ringSize);
  }
  return score > kKxMacrocycleInadmissible;
}

}  // namespace KxChem
