#include <algorithm>
#include <cmath>

#include "chem/layout/layout_internal.h"

namespace KxChem {

// ---------------------------------------------------------------------------
// The walk: a depth-first pass in bond order from the root, on an explicit
// stack so that long chains cannot exhaust the call stack.

void KxPlaceAllAtoms(KxLayoutContext& c, uint32_t root, float dirX, float dirY) {
  const KxLayoutGraph& g = c.g;
  for (uint32_t a : g.atomOrder) c.atoms[a].placed = 0;
  for (uint32_t b : g.bondOrder) c.bonds[b].ringMark = 0;
  if (root == kKxNoIdx) return;
  c.atoms[root].placed = 1;
  struct Frame {
    uint32_t atom;
    float rx, ry;
    bool mirrored;
    uint32_t k;
  };
  std::vector<Frame> stack;
  stack.reserve(64);
  stack.push_back({root, dirX, dirY, true, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.k == g.Degree(f.atom)) {
      stack.pop_back();
      continue;
    }
    const uint32_t k = f.k++;
    const uint32_t n = g.Nbr(f.atom, k);
    KxLayoutAtomRecord& rn = c.atoms[n];
    if (rn.placed) continue;
    const KxLayoutAtomRecord& ra = c.atoms[f.atom];
    const double theta = ra.angles[k];
    const double s = std::sin(theta), co = std::cos(theta);
    float dx, dy;
    if (f.mirrored) {
      dx = float(f.rx * co + f.ry * s);
      dy = float(f.ry * co - f.rx * s);
    } else {
      dx = float(f.rx * co - f.ry * s);
      dy = float(f.rx * s + f.ry * co);
    }
    const uint32_t b = g.NbrBond(f.atom, k);
    const float len = c.bonds[b].length;
    rn.x = ra.x + dx * len;
    rn.y = ra.y + dy * len;
    rn.placed = 1;
    const bool m2 = c.bonds[b].mirror ? !f.mirrored : f.mirrored;
    const int j = g.NbrIndex(n, f.atom);
    const double back = j >= 0 && rn.angles ? rn.angles[j] : 0.0;
    const double s2 = std::sin(back), c2 = std::cos(back);
    const double vx = -dx, vy = -dy;
    float rx, ry;
    if (m2) {  // counter-clockwise
      rx = float(vx * c2 - vy * s2);
      ry = float(vx * s2 + vy * c2);
    } else {
      rx = float(vx * c2 + vy * s2);
      ry = float(vy * c2 - vx * s2);
    }
    stack.push_back({n, rx, ry, m2, 0});
  }
}

// ---------------------------------------------------------------------------
// The overlap score.

namespace {

unsigned PairScore(const KxLayoutContext& c, uint32_t i, uint32_t j) {
  const KxLayoutAtomRecord& a = c.atoms[i];
  const KxLayoutAtomRecord& b = c.atoms[j];
  if (a.fragment == b.fragment) return 0;
  const double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y);
  const double d2 = dx * dx + dy * dy;
  if (d2 >= 0.979) return 0;
  const bool hi = c.g.elem[i] == 1, hj = c.g.elem[j] == 1;
  if ((hi || hj) && d2 >= 0.5476 && c.g.NbrIndex(hi ? i : j, hi ? j : i) >= 0) return 0;
  const double delta = 0.22 * (int(hi) + int(hj));
  if (d2 >= 0.979 - delta) return 0;
  if (d2 >= 0.75 - delta) return 1;
  if (d2 >= 0.5 - delta) return 10;
  if (d2 >= 0.01 - delta) return 100;
  return 1000;
}

// Atoms in cells of one bond length: only atoms in the same or a
// neighbouring cell can be closer than the score's cut-off (0.99). The cells
// are a flat grid over the bounding box filled by a counting sort; a layout
// too sparse for a grid of about one cell per atom is swept along x instead.
unsigned BinnedScore(const KxLayoutContext& c) {
  const auto& order = c.g.atomOrder;
  KxOverlapScratch& s = c.scratch;
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool first = true;
  s.atoms.clear();
  for (uint32_t a : order) {
    const float x = c.atoms[a].x, y = c.atoms[a].y;
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    s.atoms.push_back(a);
    if (first) minX = maxX = x, minY = maxY = y, first = false;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  const size_t n = s.atoms.size();
  const double w = std::floor(double(maxX) - minX) + 1, h = std::floor(double(maxY) - minY) + 1;
  unsigned score = 0;
  if (w * h > 4.0 * double(n) + 64) {
    std::sort(s.atoms.begin(), s.atoms.end(), [&](uint32_t p, uint32_t q) { return c.atoms[p].x < c.atoms[q].x; });
    for (size_t i = 0; i < n; ++i) {
      const KxLayoutAtomRecord& ri = c.atoms[s.atoms[i]];
      for (size_t j = i + 1; j < n; ++j) {
        const KxLayoutAtomRecord& rj = c.atoms[s.atoms[j]];
        if (double(rj.x) - double(ri.x) >= 1.0) break;
        if (std::fabs(double(rj.y) - double(ri.y)) >= 1.0) continue;
        score += PairScore(c, std::min(s.atoms[i], s.atoms[j]), std::max(s.atoms[i], s.atoms[j]));
      }
    }
    return score;
  }
  const uint32_t W = uint32_t(w), H = uint32_t(h);
  auto cellOf = [&](uint32_t a) {
    const uint32_t cx = std::min(W - 1, uint32_t(double(c.atoms[a].x) - minX));
    const uint32_t cy = std::min(H - 1, uint32_t(double(c.atoms[a].y) - minY));
    return cy * W + cx;
  };
  s.start.assign(size_t(W) * H + 1, 0);
  s.cell.resize(n);
  for (size_t i = 0; i < n; ++i) ++s.start[(s.cell[i] = cellOf(s.atoms[i])) + 1];
  for (size_t k = 1; k < s.start.size(); ++k) s.start[k] += s.start[k - 1];
  s.sorted.resize(n);
  s.fill.assign(s.start.begin(), s.start.end() - 1);
  for (size_t i = 0; i < n; ++i) s.sorted[s.fill[s.cell[i]]++] = s.atoms[i];
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = s.atoms[i];
    const uint32_t cx = s.cell[i] % W, cy = s.cell[i] / W;
    for (uint32_t y = cy ? cy - 1 : 0; y <= std::min(H - 1, cy + 1); ++y)
      for (uint32_t x = cx ? cx - 1 : 0; x <= std::min(W - 1, cx + 1); ++x) {
        const uint32_t k = y * W + x;
        for (uint32_t m = s.start[k]; m < s.start[k + 1]; ++m) {
          const uint32_t b = s.sorted[m];
          if (a < b) score += PairScore(c, a, b);
        }
      }
  }
  return score;
}

}  // namespace

unsigned KxLayoutOverlapScore(const KxLayoutContext& c) {
  const auto& order = c.g.atomOrder;
  if (order.size() > 96) return BinnedScore(c);
  unsigned score = 0;
  for (size_t i = 0; i < order.size(); ++i)
    for (size_t j = i + 1; j < order.size(); ++j) {
      const uint32_t a = std::min(order[i], order[j]), b = std::max(order[i], order[j]);
      score += PairScore(c, a, b);
    }
  return score;
}

// ---------------------------------------------------------------------------
// The greedy search.

namespace {

class OverlapSearch {
 public:
  OverlapSearch(KxLayoutContext& c, uint32_t root, float dx, float dy) : c_(c), root_(root), dx_(dx), dy_(dy) {}

  void Run();

 private:
  // Re-places and scores; keeps the layout when the score dropped.
  bool Trial() {
    KxPlaceAllAtoms(c_, root_, dx_, dy_);
    const unsigned s = KxLayoutOverlapScore(c_);
    if (s >= best_) return false;
    best_ = s;
    Save();
    if (s == 0) done_ = true;
    return true;
  }
  void Save() {
    for (uint32_t a : c_.g.atomOrder) saved_[2 * a] = c_.atoms[a].x, saved_[2 * a + 1] = c_.atoms[a].y;
  }
  void Restore() {
    for (uint32_t a : c_.g.atomOrder) c_.atoms[a].x = saved_[2 * a], c_.atoms[a].y = saved_[2 * a + 1];
  }
  uint32_t FirstChainBond(uint32_t a) const {
    for (uint32_t k = 0; k < c_.g.Degree(a); ++k)
      if (!c_.g.ringBond[c_.g.NbrBond(a, k)]) return k;
    return kKxNoIdx;
  }
  bool Mirrors();
  bool FusionSubstituents();
  bool Crosses();
  bool Swaps();
  void MirrorPairs();
  void Stretch();

  KxLayoutContext& c_;
  uint32_t root_;
  float dx_, dy_;
  unsigned best_ = 0;
  bool done_ = false;
  std::vector<float> saved_;
  std::vector<uint32_t> rotatable_, stretchable_, shape1_, shape2_, shape3_;
};

bool OverlapSearch::Mirrors() {
  bool any = false;
  for (uint32_t b : rotatable_) {
    c_.bonds[b].mirror ^= 1;
    if (Trial()) {
      any = true;
      if (done_) return true;
    } else {
      c_.bonds[b].mirror ^= 1;
    }
  }
  return any;
}

bool OverlapSearch::FusionSubstituents() {
  bool any = false;
  for (uint32_t a : shape1_) {
    const uint32_t j = FirstChainBond(a);
    if (j == kKxNoIdx || c_.g.Degree(a) != 4) continue;
    float* A = c_.atoms[a].angles;
    float L[4];
    unsigned n = 0;
    for (uint32_t k = 0; k < 4; ++k)
      if (k != j) L[n++] = A[k];
    std::sort(L, L + 3, [](float x, float y) { return KxCompareAngles(x, y) < 0; });
    L[3] = float(kKxTwoPi);
    float kept = A[j];
    float p = 0.0f;
    for (unsigned i = 0; i < 4; ++i) {
      A[j] = (p + L[i]) * 0.5f;
      if (Trial()) {
        any = true;
        kept = A[j];
        if (done_) return true;
      } else {
        A[j] = kept;
      }
      p = L[i];
    }
  }
  return any;
}

bool OverlapSearch::Crosses() {
  bool any = false;
  static constexpr int kOrders[5][3] = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (uint32_t a : shape2_) {
    float* A = c_.atoms[a].angles;
    const float orig[3] = {A[0], A[1], A[2]};
    float kept[3] = {A[0], A[1], A[2]};
    for (const auto& o : kOrders) {
      A[0] = orig[o[0]], A[1] = orig[o[1]], A[2] = orig[o[2]];
      if (Trial()) {
        any = true;
        kept[0] = A[0], kept[1] = A[1], kept[2] = A[2];
        if (done_) return true;
      } else {
        A[0] = kept[0], A[1] = kept[1], A[2] = kept[2];
      }
    }
  }
  return any;
}

bool OverlapSearch::Swaps() {
  bool any = false;
  for (uint32_t a : shape3_) {
    const uint32_t first = FirstChainBond(a);
    if (first == kKxNoIdx) continue;
    uint32_t last = kKxNoIdx;
    for (uint32_t k = first + 1; k < c_.g.Degree(a); ++k)
      if (!c_.g.ringBond[c_.g.NbrBond(a, k)]) last = k;
    if (last == kKxNoIdx) continue;
    float* A = c_.atoms[a].angles;
    std::swap(A[first], A[last]);
    if (Trial()) {
      any = true;
      if (done_) return true;
    } else {
      std::swap(A[first], A[last]);
    }
  }
  return any;
}

void OverlapSearch::MirrorPairs() {
  for (size_t i = 0; i < rotatable_.size() && !done_; ++i) {
    c_.bonds[rotatable_[i]].mirror ^= 1;
    bool any = false;
    for (size_t j = i + 1; j < rotatable_.size(); ++j) {
      c_.bonds[rotatable_[j]].mirror ^= 1;
      if (Trial()) {
        any = true;
        if (done_) return;
      } else {
        c_.bonds[rotatable_[j]].mirror ^= 1;
      }
    }
    if (!any) c_.bonds[rotatable_[i]].mirror ^= 1;
  }
}

void OverlapSearch::Stretch() {
  for (int sweep = 0; sweep < 4; ++sweep) {
    uint32_t last = kKxNoIdx;
    for (uint32_t b : stretchable_) {
      if (!c_.bonds[b].stretchable) continue;
      c_.bonds[b].length = 1.75f;
      if (Trial()) last = b;
      c_.bonds[b].length = 1.0f;
      if (done_) return;
    }
    if (last == kKxNoIdx) return;
    c_.bonds[last].length = 1.75f;
    c_.bonds[last].stretchable = 0;
    bool left = false;
    for (uint32_t b : stretchable_) left |= c_.bonds[b].stretchable != 0;
    if (!left) return;
  }
  for (uint32_t b : stretchable_) {
    if (!c_.bonds[b].stretchable) continue;
    c_.bonds[b].length = 1.75f;
    const bool kept = Trial();
    if (done_) return;
    if (!kept) c_.bonds[b].length = 1.0f;
  }
}

void OverlapSearch::Run() {
  saved_.assign(size_t(2) * c_.g.maxAtoms, 0.0f);
  KxPlaceAllAtoms(c_, root_, dx_, dy_);
  best_ = KxLayoutOverlapScore(c_);
  if (best_ == 0) return;
  for (uint32_t b : c_.g.bondOrder) {
    if (c_.bonds[b].rotatable) rotatable_.push_back(b);
    if (c_.bonds[b].stretchable) stretchable_.push_back(b);
  }
  std::sort(rotatable_.begin(), rotatable_.end());
  std::sort(stretchable_.begin(), stretchable_.end());
  for (uint32_t a : c_.g.atomOrder) {
    const uint8_t s = c_.atoms[a].shape;
    if (s == 1) shape1_.push_back(a);
    if (s == 2) shape2_.push_back(a);
    if (s == 3) shape3_.push_back(a);
  }
  if (rotatable_.empty() && shape1_.empty() && shape2_.empty() && shape3_.empty()) return;
  Save();
  for (;;) {
    if (Mirrors() || FusionSubstituents() || Crosses() || Swaps()) {
      if (done_) break;
      continue;
    }
    break;
  }
  if (!done_ && rotatable_.size() >= 2 && rotatable_.size() <= 12) MirrorPairs();
  if (!done_ && !stretchable_.empty()) Stretch();
  Restore();
}

}  // namespace

void KxResolveLayoutOverlaps(KxLayoutContext& c, uint32_t root, float dirX, float dirY) {
  OverlapSearch(c, root, dirX, dirY).Run();
}

}  // namespace KxChem
