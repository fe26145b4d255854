#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chem/layout/layout_internal.h"

namespace KxChem {

// ---------------------------------------------------------------------------
// The walk: a depth-first pass in bond order from the root, on an explicit
// stack so that long chains cannot exhaust the call stack.

namespace {

// The direction an atom was reached from, turned to its own first
// neighbour, and whether its angles run counter-clockwise.
struct WalkFrame {
  float rx, ry;
  bool mirrored;
};

// The depth-first tree of a walk: it depends on the bond order alone, so
// every walk of one layout has the same one. Each atom's subtree is the
// range [pos, end) of the preorder.
struct WalkTree {
  std::vector<uint32_t> pre;
  std::vector<uint32_t> pos, end, parent, parentK;
  std::vector<WalkFrame> frame;
};

// Where `n`, the k-th neighbour of `a` (which has frame `f`), goes, and the
// frame of `n` there. Every placement goes through here, so that a subtree
// placed again gets the very coordinates a whole walk would give it.
struct Placement {
  float x, y;
  WalkFrame frame;
};

// Sines and cosines of the local angles, by their place in the angle pool:
// an angle placed again and again (the overlap search does, thousands of
// times) is taken once while it stays the same.
class TrigCache {
 public:
  explicit TrigCache(size_t n) : known_(n, 0), angle_(n), sin_(n), cos_(n) {}
  void Of(size_t slot, float angle, double& s, double& c) {
    if (!known_[slot] || std::memcmp(&angle_[slot], &angle, sizeof angle) != 0) {
      const double theta = angle;
      sin_[slot] = std::sin(theta), cos_[slot] = std::cos(theta);
      angle_[slot] = angle;
      known_[slot] = 1;
    }
    s = sin_[slot], c = cos_[slot];
  }

 private:
  std::vector<uint8_t> known_;
  std::vector<float> angle_;
  std::vector<double> sin_, cos_;
};

inline Placement PlacementOf(const KxLayoutContext& c, uint32_t a, const WalkFrame& f, uint32_t k, uint32_t n,
                             TrigCache* trig = nullptr) {
  const KxLayoutGraph& g = c.g;
  const KxLayoutAtomRecord& rn = c.atoms[n];
  const KxLayoutAtomRecord& ra = c.atoms[a];
  double s, co;
  if (trig) {
    trig->Of(size_t(ra.angles + k - c.pool.data()), ra.angles[k], s, co);
  } else {
    const double theta = ra.angles[k];
    s = std::sin(theta), co = std::cos(theta);
  }
  float dx, dy;
  if (f.mirrored) {
    dx = float(f.rx * co + f.ry * s);
    dy = float(f.ry * co - f.rx * s);
  } else {
    dx = float(f.rx * co - f.ry * s);
    dy = float(f.rx * s + f.ry * co);
  }
  const uint32_t b = g.NbrBond(a, k);
  const float len = c.bonds[b].length;
  Placement out{ra.x + dx * len, ra.y + dy * len, {0.0f, 0.0f, false}};
  const bool m2 = c.bonds[b].mirror ? !f.mirrored : f.mirrored;
  const int j = g.NbrIndex(n, a);
  double s2 = 0.0, c2 = 1.0;
  if (j >= 0 && rn.angles && trig) {
    trig->Of(size_t(rn.angles + j - c.pool.data()), rn.angles[j], s2, c2);
  } else {
    const double back = j >= 0 && rn.angles ? rn.angles[j] : 0.0;
    s2 = std::sin(back), c2 = std::cos(back);
  }
  const double vx = -dx, vy = -dy;
  out.frame.mirrored = m2;
  if (m2) {  // counter-clockwise
    out.frame.rx = float(vx * c2 - vy * s2);
    out.frame.ry = float(vx * s2 + vy * c2);
  } else {
    out.frame.rx = float(vx * c2 + vy * s2);
    out.frame.ry = float(vy * c2 - vx * s2);
  }
  return out;
}

// Places `n` as PlacementOf says and returns its frame.
inline WalkFrame PlaceNeighbour(KxLayoutContext& c, uint32_t a, const WalkFrame& f, uint32_t k, uint32_t n,
                                TrigCache* trig = nullptr) {
  const Placement p = PlacementOf(c, a, f, k, n, trig);
  c.atoms[n].x = p.x;
  c.atoms[n].y = p.y;
  return p.frame;
}

void Walk(KxLayoutContext& c, uint32_t root, float dirX, float dirY, WalkTree* tree) {
  const KxLayoutGraph& g = c.g;
  for (uint32_t a : g.atomOrder) c.atoms[a].placed = 0;
  for (uint32_t b : g.bondOrder) c.bonds[b].ringMark = 0;
  if (root == kKxNoIdx) return;
  c.atoms[root].placed = 1;
  struct Frame {
    uint32_t atom;
    WalkFrame w;
    uint32_t k;
  };
  std::vector<Frame> stack;
  stack.reserve(64);
  stack.push_back({root, {dirX, dirY, true}, 0});
  if (tree) {
    tree->pos[root] = 0;
    tree->pre.push_back(root);
    tree->frame[root] = stack.back().w;
  }
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.k == g.Degree(f.atom)) {
      if (tree) tree->end[f.atom] = uint32_t(tree->pre.size());
      stack.pop_back();
      continue;
    }
    const uint32_t k = f.k++;
    const uint32_t n = g.Nbr(f.atom, k);
    if (c.atoms[n].placed) continue;
    const WalkFrame w = PlaceNeighbour(c, f.atom, f.w, k, n);
    c.atoms[n].placed = 1;
    if (tree) {
      tree->pos[n] = uint32_t(tree->pre.size());
      tree->pre.push_back(n);
      tree->parent[n] = f.atom;
      tree->parentK[n] = k;
      tree->frame[n] = w;
    }
    stack.push_back({n, w, 0});
  }
}

}  // namespace

void KxPlaceAllAtoms(KxLayoutContext& c, uint32_t root, float dirX, float dirY) {
  Walk(c, root, dirX, dirY, nullptr);
}

// ---------------------------------------------------------------------------
// The overlap score.

namespace {

// The score of atoms i < j at squared distance d2; it never grows with d2.
unsigned PairScoreAt(const KxLayoutContext& c, uint32_t i, uint32_t j, double d2) {
  if (c.atoms[i].fragment == c.atoms[j].fragment) return 0;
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

unsigned PairScore(const KxLayoutContext& c, uint32_t i, uint32_t j) {
  const KxLayoutAtomRecord& a = c.atoms[i];
  const KxLayoutAtomRecord& b = c.atoms[j];
  if (a.fragment == b.fragment) return 0;
  const double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y);
  return PairScoreAt(c, i, j, dx * dx + dy * dy);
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
// The greedy search. Each trial changes one parameter (a bond's mirror flag
// or length, an atom's neighbour angles) and scores the layout again. Such a
// change moves only the subtree of the walk below the bond or the atom, and
// moves it rigidly (below an atom, each subtree of a neighbour its own way),
// so in a layout large enough for the binned score the score is updated by
// the pairs that cross the edge of the moved pieces, found in a tree of
// bounding circles: first with the present coordinates moved, a bound that
// tells most losing trials at a cost of the edge alone, then, for a trial
// that may win, with the subtree placed again by the walk. Pairs within a
// piece keep their distances but for float rounding; those whose score the
// rounding may change are kept on file. The layouts and scores are those
// of whole walks and whole scores (the running score is set afresh after
// each round, should rounding beyond the allowance have moved it), at a
// cost of the edge instead of the molecule (a protein has tens of thousands
// of trials, a few thousand of which win).

namespace {

class OverlapSearch {
 public:
  OverlapSearch(KxLayoutContext& c, uint32_t root, float dx, float dy)
      : c_(c),
        root_(root),
        dx_(dx),
        dy_(dy),
        incremental_(c.g.atomOrder.size() > 96 && !c.wholeTrials),
        trig_(incremental_ ? c.pool.size() : 0) {}

  void Run();

 private:
  struct Range {
    uint32_t from = 0, to = 0;  // preorder places
    uint32_t turned = kKxNoIdx;  // the atom whose angles the trial changes
  };
  // A circle around atoms of the walk's order: a node of the bounding tree.
  struct Bound {
    double x, y, r;  // r < 0: no atom with finite coordinates
  };
  // A subtree a trial moves rigidly: order places [from, to) go to
  // q + m (x - p).
  struct Piece {
    uint32_t from, to;
    double px, py, qx, qy, m[4];
  };
  struct Stashed {
    float x, y;
    WalkFrame frame;
  };
  struct ScoredPair {
    uint32_t a, b, score;
    uint32_t pa, pb;  // their preorder places
    uint32_t rigid;   // the least score the walk's rounding may leave it when moved rigidly
  };

  // Scores the layout with the changed parameters; the best one is saved.
  // Every trial is followed by Keep (the change stays), Undo (the change
  // was taken back exactly) or Settle (the parameters were set otherwise).
  bool Trial(Range r) {
    const unsigned s = Score(r, true);
    if (s >= best_) return false;
    best_ = s;
    Save();
    if (s == 0) done_ = true;
    return true;
  }
  // The score with the range placed again. With `bounded`, a score that
  // cannot beat the best may come back as any value at or above it.
  unsigned Score(Range r, bool bounded);
  void Keep();
  void Undo();
  void Settle(Range r) {
    if (!incremental_) return;
    Undo();
    Score(r, false);
    Keep();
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
  // The atoms a change of bond b's mirror flag or length moves.
  Range BelowBond(uint32_t b) const;
  // The atoms a change of atom a's angles moves (a itself turns).
  Range BelowAtom(uint32_t a) const;
  void StartIncremental();
  // The bounding tree: a circle around each aligned run of the order (the
  // preorder, then the atoms the walk does not reach), refitted to the
  // present coordinates.
  void BuildBounds();
  void Refit(uint32_t from, uint32_t to);
  // The subtrees the trial moves, each with the rigid motion that takes its
  // present coordinates to the trial's; false where no motion can be formed.
  bool Pieces(Range r);
  bool AddPiece(uint32_t from, uint32_t to, uint32_t top, const Placement& moved);
  int PieceOf(uint32_t place) const {
    for (size_t k = 0; k < pieces_.size(); ++k)
      if (place >= pieces_[k].from && place < pieces_[k].to) return int(k);
    return -1;
  }
  // A lower bound of the score of the pairs between the moved pieces and
  // the atoms outside the range, stopping at `limit`.
  int64_t MovedAcross(Range r, int64_t limit);
  // The exact score of the pairs across the range's edge and between its
  // pieces with the range placed again, stopping above `limit`; the pairs
  // go to `found`.
  int64_t PlacedAcross(Range r, int64_t limit, std::vector<ScoredPair>& found);
  // Calls leaf(i, j, d2) for pairs of atoms of the pieces and atoms outside
  // the range (with `between`, also of two pieces) whose moved coordinates
  // may be closer than `reach`, until it says stop.
  template <class Leaf>
  void Across(Range r, bool between, bool still, double reach, Leaf&& leaf);
  // The score of the pairs across the range's edge and between its pieces
  // as they stand (`still`: each piece where it is).
  int64_t StillAcross(Range r);
  // Places the range again, keeping what it was.
  void PlaceRange(Range r);
  // Widens drift_ to the rounding the range's new coordinates show.
  void Widen(Range r);
  // Scores the current layout afresh and files its pairs again, so that
  // the running score cannot stray far.
  void Resync();
  // The score of a trial whose motion cannot be formed: the pairs of the
  // range found in the grid before and after.
  unsigned LooseScore(Range r, bool bounded);
  template <class Leaf>
  bool Join(const Piece& p, const Piece& q, double reach, Leaf&& leaf);
  // Scores a pair at squared distance d2 and files it in `found` when it
  // scores, or would at a distance the walk's rounding may bring about (so
  // that a subtree moved rigidly finds every pair within it that may score
  // among those filed): a pair bonded or in one fragment never scores there.
  unsigned Record(uint32_t m, uint32_t o, double d2, std::vector<ScoredPair>& found) const;
  uint32_t Bucket(int32_t cx, int32_t cy) const;
  // Files the atom under the cell of its coordinates.
  void Regrid(uint32_t a);
  // Calls visit(o) for each atom o in the cells around atom m.
  template <class Visit>
  void ForNear(uint32_t m, Visit&& visit) const;
  // The score of the pairs with an atom of the range and one outside, both
  // in it, or either: each pair once, stopping above `limit`; the pairs
  // are filed in `found` as Record says.
  enum class Side { Across, Within, Any };
  int64_t PairsOf(Range r, Side side, int64_t limit, std::vector<ScoredPair>* found) const;
  bool Mirrors();
  bool FusionSubstituents();
  bool Crosses();
  bool Swaps();
  void MirrorPairs();
  void Stretch();

  KxLayoutContext& c_;
  uint32_t root_;
  float dx_, dy_;
  bool incremental_;
  unsigned best_ = 0;
  bool done_ = false;
  std::vector<float> saved_;
  std::vector<uint32_t> rotatable_, stretchable_, shape1_, shape2_, shape3_;
  // The incremental state: the walk's tree, the score of the current
  // parameters and of the trial, the atoms of the trial's range as they
  // were, and the grid (for the start and motions that cannot be formed):
  // square cells of one bond length, hashed into buckets, each a list of
  // atoms (a layout may be spread far and thin).
  WalkTree tree_;
  // `base_` is the score of the current layout; `pairs_` holds the pairs
  // whose score the walk's rounding may change when their subtree moves
  // rigidly (every other pair within a moved piece keeps its score).
  int64_t base_ = 0, pending_ = 0;
  std::vector<ScoredPair> pairs_, found_;
  std::vector<uint32_t> unreached_;
  Range stashed_;
  std::vector<Stashed> stash_;
  uint32_t mask_ = 0;
  std::vector<uint32_t> head_, next_, prev_, bucket_;
  std::vector<int32_t> cellX_, cellY_;
  // The bounding tree (node 1 the root, node k's children 2k and 2k + 1,
  // leaf of order place p at leaves_ + p) and the trial's pieces.
  std::vector<uint32_t> order_;
  uint32_t leaves_ = 1;
  std::vector<Bound> bound_;
  std::vector<Piece> pieces_;
  TrigCache trig_;
  double drift_ = 0;  // kWalkDrift, widened
  std::vector<uint32_t> coverIn_, coverOut_;
  std::vector<std::pair<uint32_t, uint32_t>> visit_;
};

OverlapSearch::Range OverlapSearch::BelowBond(uint32_t b) const {
  if (!incremental_) return {};
  const KxLayoutGraph& g = c_.g;
  for (const uint32_t v : {g.end[b], g.bgn[b]}) {
    if (tree_.pos[v] == kKxNoIdx || v == root_) continue;
    const uint32_t p = tree_.parent[v];
    if (p == g.Other(b, v) && g.NbrBond(p, tree_.parentK[v]) == b) return {tree_.pos[v], tree_.end[v]};
  }
  return {};
}

OverlapSearch::Range OverlapSearch::BelowAtom(uint32_t a) const {
  if (!incremental_ || tree_.pos[a] == kKxNoIdx) return {};
  return {tree_.pos[a] + (a == root_ ? 1 : 0), tree_.end[a], a};
}

namespace {
// The cell of a coordinate: its floor, within int32 (saturating keeps
// coordinates less than one apart in the same or neighbouring cells).
int32_t CellIndex(double v) {
  const double f = std::floor(v);
  return f <= -2147483647.0 ? -2147483647 : f >= 2147483647.0 ? 2147483647 : int32_t(f);
}
}  // namespace

uint32_t OverlapSearch::Bucket(int32_t cx, int32_t cy) const {
  return (uint32_t(cx) * 0x9E3779B1u ^ uint32_t(cy) * 0x85EBCA77u) & mask_;
}

void OverlapSearch::Regrid(uint32_t a) {
  const double x = c_.atoms[a].x, y = c_.atoms[a].y;
  uint32_t bucket = kKxNoIdx;
  if (std::isfinite(x) && std::isfinite(y)) {
    cellX_[a] = CellIndex(x), cellY_[a] = CellIndex(y);
    bucket = Bucket(cellX_[a], cellY_[a]);
  }
  if (bucket_[a] == bucket) return;
  if (bucket_[a] != kKxNoIdx) {
    if (prev_[a] != kKxNoIdx) next_[prev_[a]] = next_[a];
    else head_[bucket_[a]] = next_[a];
    if (next_[a] != kKxNoIdx) prev_[next_[a]] = prev_[a];
  }
  bucket_[a] = bucket;
  prev_[a] = kKxNoIdx;
  next_[a] = kKxNoIdx;
  if (bucket == kKxNoIdx) return;
  next_[a] = head_[bucket];
  if (next_[a] != kKxNoIdx) prev_[next_[a]] = a;
  head_[bucket] = a;
}

namespace {
// The smallest circle around two circles.
inline void Enclose(double ax, double ay, double ar, double bx, double by, double br, double& x, double& y,
                    double& r) {
  if (br < 0) {
    x = ax, y = ay, r = ar;
    return;
  }
  if (ar < 0) {
    x = bx, y = by, r = br;
    return;
  }
  const double dx = bx - ax, dy = by - ay, d = std::sqrt(dx * dx + dy * dy);
  if (d + br <= ar) {
    x = ax, y = ay, r = ar;
  } else if (d + ar <= br) {
    x = bx, y = by, r = br;
  } else {
    r = 0.5 * (d + ar + br);
    const double t = (r - ar) / d;
    x = ax + dx * t, y = ay + dy * t;
  }
}

// How far a coordinate the walk computes may stray from its exact value, at
// first: float rounding along the walk, some ten-thousandths of a bond
// length in most large layouts. A subtree's atoms placed again stand within
// twice this of their present coordinates moved rigidly, and two of its
// atoms within four times this of their present distance. Coordinates in
// the thousands stray farther: the search widens it to what it sees.
constexpr double kWalkDrift = 0.0025;

// Squared distance d2 made `by` longer or shorter.
inline double Farther(double d2, double by) {
  const double d = std::sqrt(d2) + by;
  return d * d;
}
inline double Closer(double d2, double by) {
  const double d = std::max(0.0, std::sqrt(d2) - by);
  return d * d;
}}  // namespace

void OverlapSearch::BuildBounds() {
  order_ = tree_.pre;
  order_.insert(order_.end(), unreached_.begin(), unreached_.end());
  leaves_ = 1;
  while (leaves_ < order_.size()) leaves_ *= 2;
  bound_.assign(size_t(2) * leaves_, Bound{0.0, 0.0, -1.0});
  Refit(0, uint32_t(order_.size()));
}

void OverlapSearch::Refit(uint32_t from, uint32_t to) {
  if (from >= to) return;
  for (uint32_t p = from; p < to; ++p) {
    const double x = c_.atoms[order_[p]].x, y = c_.atoms[order_[p]].y;
    bound_[leaves_ + p] = std::isfinite(x) && std::isfinite(y) ? Bound{x, y, 0.0} : Bound{0.0, 0.0, -1.0};
  }
  for (uint32_t l = (leaves_ + from) / 2, h = (leaves_ + to - 1) / 2; l >= 1; l /= 2, h /= 2)
    for (uint32_t k = l; k <= h; ++k) {
      const Bound &a = bound_[2 * k], &b = bound_[2 * k + 1];
      Bound& out = bound_[k];
      Enclose(a.x, a.y, a.r, b.x, b.y, b.r, out.x, out.y, out.r);
    }
}

bool OverlapSearch::AddPiece(uint32_t from, uint32_t to, uint32_t top, const Placement& moved) {
  // A subtree's coordinates are its top's plus a sum of steps, each a fixed
  // combination of the top's frame vector f and its perpendicular (turned
  // the way the frame's sense says): the basis [f, +-perp f] taken to the
  // moved top's basis carries every atom along.
  const WalkFrame& f = tree_.frame[top];
  const WalkFrame& g = moved.frame;
  const double s = f.mirrored ? -1.0 : 1.0, t = g.mirrored ? -1.0 : 1.0;
  const double det = s * (double(f.rx) * f.rx + double(f.ry) * f.ry);
  if (!(std::fabs(det) > 1e-6) || !std::isfinite(det)) return false;
  // inverse of [[fx, -s fy], [fy, s fx]]
  const double i00 = s * f.rx / det, i01 = s * f.ry / det, i10 = -f.ry / det, i11 = f.rx / det;
  const double b00 = g.rx, b01 = -t * g.ry, b10 = g.ry, b11 = t * g.rx;
  Piece p{from, to, c_.atoms[top].x, c_.atoms[top].y, moved.x, moved.y,
          {b00 * i00 + b01 * i10, b00 * i01 + b01 * i11, b10 * i00 + b11 * i10, b10 * i01 + b11 * i11}};
  for (const double v : {p.px, p.py, p.qx, p.qy, p.m[0], p.m[1], p.m[2], p.m[3]})
    if (!std::isfinite(v)) return false;
  pieces_.push_back(p);
  return true;
}

bool OverlapSearch::Pieces(Range r) {
  pieces_.clear();
  for (uint32_t i = r.from; i < r.to;) {
    const uint32_t u = tree_.pre[i], p = tree_.parent[u];
    if (p == kKxNoIdx) return false;
    const Placement moved = PlacementOf(c_, p, tree_.frame[p], tree_.parentK[u], u, &trig_);
    if (u != r.turned) {
      if (!AddPiece(i, tree_.end[u], u, moved)) return false;
    } else {
      // The turned atom stays; each subtree below it turns its own way.
      pieces_.push_back({i, i + 1, 0.0, 0.0, 0.0, 0.0, {1.0, 0.0, 0.0, 1.0}});
      for (uint32_t k = i + 1; k < tree_.end[u]; k = tree_.end[tree_.pre[k]]) {
        const uint32_t v = tree_.pre[k];
        if (!AddPiece(k, tree_.end[v], v, PlacementOf(c_, u, moved.frame, tree_.parentK[v], v, &trig_))) return false;
      }
    }
    i = tree_.end[u];
  }
  return true;
}

namespace {
void Cover(uint32_t from, uint32_t to, uint32_t leaves, std::vector<uint32_t>& out) {
  for (uint32_t l = from + leaves, h = to + leaves; l < h; l /= 2, h /= 2) {
    if (l & 1) out.push_back(l++);
    if (h & 1) out.push_back(--h);
  }
}
}  // namespace

template <class Leaf>
bool OverlapSearch::Join(const Piece& p, const Piece& q, double reach, Leaf&& leaf) {
  size_t top = 0;
  const auto push = [&](uint32_t a, uint32_t b) {
    if (top == visit_.size()) visit_.resize(2 * top + 64);
    visit_[top++] = {a, b};
  };
  for (const uint32_t a : coverIn_)
    for (const uint32_t b : coverOut_) push(a, b);
  while (top) {
    const auto [a, b] = visit_[--top];
    const Bound &A = bound_[a], &B = bound_[b];
    if (A.r < 0 || B.r < 0) continue;
    const double ax = A.x - p.px, ay = A.y - p.py, bx = B.x - q.px, by = B.y - q.py;
    const double dx = p.qx + p.m[0] * ax + p.m[1] * ay - (q.qx + q.m[0] * bx + q.m[1] * by);
    const double dy = p.qy + p.m[2] * ax + p.m[3] * ay - (q.qy + q.m[2] * bx + q.m[3] * by);
    const double d2 = dx * dx + dy * dy, within = A.r + B.r + reach;
    if (!(d2 < within * within)) continue;
    const bool aLeaf = a >= leaves_, bLeaf = b >= leaves_;
    if (aLeaf && bLeaf) {
      if (leaf(order_[a - leaves_], order_[b - leaves_], d2)) return true;
    } else if (bLeaf || (!aLeaf && A.r >= B.r)) {
      push(2 * a, b);
      push(2 * a + 1, b);
    } else {
      push(a, 2 * b);
      push(a, 2 * b + 1);
    }
  }
  return false;
}

template <class Leaf>
void OverlapSearch::Across(Range r, bool between, bool still, double reach, Leaf&& leaf) {
  static constexpr Piece kStill{0, 0, 0.0, 0.0, 0.0, 0.0, {1.0, 0.0, 0.0, 1.0}};
  for (size_t k = 0; k < pieces_.size(); ++k) {
    const Piece& p = still ? kStill : pieces_[k];
    const uint32_t from = pieces_[k].from, to = pieces_[k].to;
    coverIn_.clear();
    Cover(from, to, leaves_, coverIn_);
    coverOut_.clear();
    Cover(0, r.from, leaves_, coverOut_);
    Cover(r.to, uint32_t(order_.size()), leaves_, coverOut_);
    if (Join(p, kStill, reach, leaf)) return;
    if (!between) continue;
    for (size_t l = k + 1; l < pieces_.size(); ++l) {
      coverOut_.clear();
      Cover(pieces_[l].from, pieces_[l].to, leaves_, coverOut_);
      if (Join(p, still ? kStill : pieces_[l], reach, leaf)) return;
    }
  }
}

int64_t OverlapSearch::MovedAcross(Range r, int64_t limit) {
  int64_t sum = 0;
  Across(r, false, false, 1.0, [&](uint32_t i, uint32_t j, double d2) {
    if (!(d2 < 1.0)) return false;
    sum += PairScoreAt(c_, std::min(i, j), std::max(i, j), Farther(d2, 2 * drift_));
    return sum >= limit;
  });
  return sum;
}

int64_t OverlapSearch::PlacedAcross(Range r, int64_t limit, std::vector<ScoredPair>& found) {
  int64_t sum = 0;
  // The moved atoms stand within 2 * drift_ of the bound's motion.
  Across(r, true, false, 1.0 + 4 * drift_, [&](uint32_t i, uint32_t j, double) {
    const double dx = double(c_.atoms[i].x) - double(c_.atoms[j].x), dy = double(c_.atoms[i].y) - double(c_.atoms[j].y);
    const unsigned score = Record(i, j, dx * dx + dy * dy, found);
    sum += score;
    return score && sum > limit;
  });
  return sum;
}

int64_t OverlapSearch::StillAcross(Range r) {
  int64_t sum = 0;
  Across(r, true, true, 1.0, [&](uint32_t i, uint32_t j, double) {
    sum += PairScore(c_, std::min(i, j), std::max(i, j));
    return false;
  });
  return sum;
}

unsigned OverlapSearch::Record(uint32_t m, uint32_t o, double d2, std::vector<ScoredPair>& found) const {
  const uint32_t i = std::min(m, o), j = std::max(m, o);
  const unsigned score = PairScoreAt(c_, i, j, d2);
  const unsigned floor = PairScoreAt(c_, i, j, Farther(d2, 4 * drift_));
  if (floor != PairScoreAt(c_, i, j, Closer(d2, 4 * drift_)) && c_.g.NbrIndex(i, j) < 0)
    found.push_back({m, o, score, tree_.pos[m], tree_.pos[o], floor});
  return score;
}

void OverlapSearch::StartIncremental() {
  const uint32_t n = c_.g.maxAtoms;
  tree_.pos.assign(n, kKxNoIdx);
  tree_.end.assign(n, kKxNoIdx);
  tree_.parent.assign(n, kKxNoIdx);
  tree_.parentK.assign(n, kKxNoIdx);
  tree_.frame.assign(n, WalkFrame{0.0f, 0.0f, false});
  tree_.pre.clear();
  Walk(c_, root_, dx_, dy_, &tree_);
  uint32_t buckets = 64;
  while (buckets < 2 * c_.g.atomOrder.size()) buckets *= 2;
  mask_ = buckets - 1;
  head_.assign(buckets, kKxNoIdx);
  next_.assign(n, kKxNoIdx);
  prev_.assign(n, kKxNoIdx);
  bucket_.assign(n, kKxNoIdx);
  cellX_.assign(n, 0);
  cellY_.assign(n, 0);
  for (uint32_t a : c_.g.atomOrder) Regrid(a);
  // Atoms the walk does not reach never move: their pairs among themselves
  // are never wanted.
  pairs_.clear();
  unreached_.clear();
  for (uint32_t a : c_.g.atomOrder)
    if (tree_.pos[a] == kKxNoIdx) unreached_.push_back(a);
  drift_ = kWalkDrift;
  PairsOf({0, uint32_t(tree_.pre.size())}, Side::Any, INT64_MAX, &pairs_);
  BuildBounds();
}

template <class Visit>
void OverlapSearch::ForNear(uint32_t m, Visit&& visit) const {
  if (bucket_[m] == kKxNoIdx) return;
  const int64_t cx = cellX_[m], cy = cellY_[m];
  // the buckets of the nine cells around, each once
  uint32_t seen[9];
  unsigned nSeen = 0;
  for (int64_t y = cy - 1; y <= cy + 1; ++y)
    for (int64_t x = cx - 1; x <= cx + 1; ++x) {
      const uint32_t bucket = Bucket(int32_t(x), int32_t(y));
      if (std::find(seen, seen + nSeen, bucket) != seen + nSeen) continue;
      seen[nSeen++] = bucket;
      for (uint32_t o = head_[bucket]; o != kKxNoIdx; o = next_[o])
        if (o != m && std::abs(cellX_[o] - cx) <= 1 && std::abs(cellY_[o] - cy) <= 1) visit(o);
    }
}

int64_t OverlapSearch::PairsOf(Range r, Side side, int64_t limit, std::vector<ScoredPair>* found) const {
  const auto inside = [&](uint32_t atom) { return tree_.pos[atom] >= r.from && tree_.pos[atom] < r.to; };
  int64_t sum = 0;
  bool over = false;
  const auto add = [&](uint32_t m, uint32_t o) {
    if (c_.atoms[m].fragment == c_.atoms[o].fragment) return;
    const double dx = double(c_.atoms[m].x) - double(c_.atoms[o].x), dy = double(c_.atoms[m].y) - double(c_.atoms[o].y);
    const double d2 = dx * dx + dy * dy;
    const unsigned score =
        found ? Record(m, o, d2, *found) : PairScoreAt(c_, std::min(m, o), std::max(m, o), d2);
    if (score == 0) return;
    sum += score;
    over = sum > limit;
  };
  // Pairs across are found from the smaller side.
  const size_t n = tree_.pre.size() + unreached_.size(), in = r.to - r.from;
  if (side == Side::Across && 2 * in > n) {
    const auto fromOutside = [&](uint32_t x) {
      ForNear(x, [&](uint32_t o) {
        if (!over && inside(o)) add(x, o);
      });
    };
    for (uint32_t i = 0; i < r.from && !over; ++i) fromOutside(tree_.pre[i]);
    for (uint32_t i = r.to; i < tree_.pre.size() && !over; ++i) fromOutside(tree_.pre[i]);
    for (size_t i = 0; i < unreached_.size() && !over; ++i) fromOutside(unreached_[i]);
    return sum;
  }
  for (uint32_t i = r.from; i < r.to && !over; ++i) {
    const uint32_t m = tree_.pre[i];
    ForNear(m, [&](uint32_t o) {
      if (over) return;
      const bool oIn = inside(o);
      if (side == Side::Across ? !oIn : side == Side::Within ? oIn && o > m : !oIn || o > m) add(m, o);
    });
  }
  return sum;
}

void OverlapSearch::PlaceRange(Range r) {
  stashed_ = r;
  stash_.resize(r.to - r.from);
  for (uint32_t i = r.from; i < r.to; ++i) {
    const uint32_t u = tree_.pre[i];
    stash_[i - r.from] = {c_.atoms[u].x, c_.atoms[u].y, tree_.frame[u]};
    const uint32_t p = tree_.parent[u];
    tree_.frame[u] = PlaceNeighbour(c_, p, tree_.frame[p], tree_.parentK[u], u, &trig_);
  }
}

unsigned OverlapSearch::Score(Range r, bool bounded) {
  if (!incremental_) {
    KxPlaceAllAtoms(c_, root_, dx_, dy_);
    return KxLayoutOverlapScore(c_);
  }
  if (!Pieces(r)) return LooseScore(r, bounded);
  const auto inside = [&](uint32_t place) { return place >= r.from && place < r.to; };
  const auto samePiece = [&](const ScoredPair& p) {
    if (!inside(p.pa) || !inside(p.pb)) return false;
    const int k = PieceOf(p.pa);
    return k >= 0 && k == PieceOf(p.pb);
  };
  // A trial changes the pairs across the range's edge and between its
  // pieces, found in the bounding tree, and of the pairs within a piece at
  // most those filed (each piece moves rigidly).
  int64_t before = StillAcross(r), floor = 0;
  for (const ScoredPair& p : pairs_)
    if (samePiece(p)) before += p.score, floor += p.rigid;
  // The trial wins only when the pairs it moves score below this.
  const int64_t wins = int64_t(best_) - base_ + before;
  if (bounded && wins <= 0) return best_;
  // Most trials lose, and a bound of the trial's score from the present
  // coordinates moved rigidly tells most of them without placing the range
  // again.
  if (bounded && (floor >= wins || floor + MovedAcross(r, wins - floor) >= wins)) return best_;
  PlaceRange(r);
  Widen(r);
  found_.clear();
  const int64_t limit = bounded ? wins - 1 : INT64_MAX;
  int64_t after = PlacedAcross(r, limit, found_);
  if (bounded && after >= wins) return best_;
  for (const ScoredPair& p : pairs_)
    if (samePiece(p)) {
      const double dx = double(c_.atoms[p.a].x) - double(c_.atoms[p.b].x);
      const double dy = double(c_.atoms[p.a].y) - double(c_.atoms[p.b].y);
      after += Record(p.a, p.b, dx * dx + dy * dy, found_);
    }
  if (bounded && after >= wins) return best_;
  // (the running score may stray below the true one where rounding moved
  // a pair across a step unseen; Resync sets it right)
  pending_ = std::max<int64_t>(0, base_ - before + after);
  return unsigned(pending_);
}

void OverlapSearch::Widen(Range r) {
  double worst = 0;
  for (const Piece& p : pieces_)
    for (uint32_t i = p.from; i < p.to; ++i) {
      const Stashed& o = stash_[i - r.from];
      const double x = o.x - p.px, y = o.y - p.py;
      const double ex = p.qx + p.m[0] * x + p.m[1] * y - c_.atoms[tree_.pre[i]].x;
      const double ey = p.qy + p.m[2] * x + p.m[3] * y - c_.atoms[tree_.pre[i]].y;
      worst = std::max(worst, ex * ex + ey * ey);
    }
  // the worst seen is twice the drift at most: taken whole, with room
  drift_ = std::max(drift_, std::min(0.1, std::sqrt(worst)));
}

void OverlapSearch::Resync() {
  if (!incremental_) return;
  for (const uint32_t a : c_.g.atomOrder) Regrid(a);
  pairs_.clear();
  PairsOf({0, uint32_t(tree_.pre.size())}, Side::Any, INT64_MAX, &pairs_);
  base_ = best_ = KxLayoutOverlapScore(c_);
  if (best_ == 0) done_ = true;
}

unsigned OverlapSearch::LooseScore(Range r, bool bounded) {
  for (const uint32_t a : c_.g.atomOrder) Regrid(a);
  const int64_t before =
      PairsOf(r, Side::Across, INT64_MAX, nullptr) + PairsOf(r, Side::Within, INT64_MAX, nullptr);
  const int64_t wins = int64_t(best_) - base_ + before;
  if (bounded && wins <= 0) return best_;
  PlaceRange(r);
  for (uint32_t i = r.from; i < r.to; ++i) Regrid(tree_.pre[i]);
  found_.clear();
  const int64_t limit = bounded ? wins - 1 : INT64_MAX;
  int64_t after = PairsOf(r, Side::Across, limit, &found_);
  if (!bounded || after < wins) after += PairsOf(r, Side::Within, bounded ? limit - after : INT64_MAX, &found_);
  if (bounded && after >= wins) return best_;
  // (the running score may stray below the true one where rounding moved
  // a pair across a step unseen; Resync sets it right)
  pending_ = std::max<int64_t>(0, base_ - before + after);
  return unsigned(pending_);
}

void OverlapSearch::Keep() {
  base_ = pending_;
  if (incremental_) {
    const Range r = stashed_;
    auto inside = [&](uint32_t place) { return place >= r.from && place < r.to; };
    std::erase_if(pairs_, [&](const ScoredPair& p) { return inside(p.pa) || inside(p.pb); });
    pairs_.insert(pairs_.end(), found_.begin(), found_.end());
    Refit(r.from, r.to);
  }
  stashed_ = {};
}

void OverlapSearch::Undo() {
  if (!incremental_) return;
  for (uint32_t i = stashed_.from; i < stashed_.to; ++i) {
    const uint32_t u = tree_.pre[i];
    const Stashed& s = stash_[i - stashed_.from];
    c_.atoms[u].x = s.x, c_.atoms[u].y = s.y, tree_.frame[u] = s.frame;
  }
  stashed_ = {};
}

bool OverlapSearch::Mirrors() {
  bool any = false;
  for (uint32_t b : rotatable_) {
    c_.bonds[b].mirror ^= 1;
    if (Trial(BelowBond(b))) {
      Keep();
      any = true;
      if (done_) return true;
    } else {
      c_.bonds[b].mirror ^= 1;
      Undo();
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
      if (Trial(BelowAtom(a))) {
        Keep();
        any = true;
        kept = A[j];
        if (done_) return true;
      } else {
        A[j] = kept;
        Undo();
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
      if (Trial(BelowAtom(a))) {
        Keep();
        any = true;
        kept[0] = A[0], kept[1] = A[1], kept[2] = A[2];
        if (done_) return true;
      } else {
        A[0] = kept[0], A[1] = kept[1], A[2] = kept[2];
        Undo();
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
    if (Trial(BelowAtom(a))) {
      Keep();
      any = true;
      if (done_) return true;
    } else {
      std::swap(A[first], A[last]);
      Undo();
    }
  }
  return any;
}

void OverlapSearch::MirrorPairs() {
  for (size_t i = 0; i < rotatable_.size() && !done_; ++i) {
    // The first flip alone was scored by Mirrors, so it is placed but not
    // scored here: the pair's trial scores both.
    c_.bonds[rotatable_[i]].mirror ^= 1;
    Settle(BelowBond(rotatable_[i]));
    bool any = false;
    for (size_t j = i + 1; j < rotatable_.size(); ++j) {
      c_.bonds[rotatable_[j]].mirror ^= 1;
      if (Trial(BelowBond(rotatable_[j]))) {
        Keep();
        any = true;
        if (done_) return;
      } else {
        c_.bonds[rotatable_[j]].mirror ^= 1;
        Undo();
      }
    }
    if (!any) {
      c_.bonds[rotatable_[i]].mirror ^= 1;
      Settle(BelowBond(rotatable_[i]));
    }
  }
}

void OverlapSearch::Stretch() {
  // A trial bond goes back to length 1 whatever its length was, so the
  // layout is placed again rather than undone.
  for (int sweep = 0; sweep < 4; ++sweep) {
    uint32_t last = kKxNoIdx;
    for (uint32_t b : stretchable_) {
      if (!c_.bonds[b].stretchable) continue;
      c_.bonds[b].length = 1.75f;
      if (Trial(BelowBond(b))) last = b;
      c_.bonds[b].length = 1.0f;
      Settle(BelowBond(b));
      if (done_) return;
    }
    if (last == kKxNoIdx) return;
    c_.bonds[last].length = 1.75f;
    c_.bonds[last].stretchable = 0;
    Settle(BelowBond(last));
    bool left = false;
    for (uint32_t b : stretchable_) left |= c_.bonds[b].stretchable != 0;
    if (!left) return;
  }
  for (uint32_t b : stretchable_) {
    if (!c_.bonds[b].stretchable) continue;
    c_.bonds[b].length = 1.75f;
    const bool kept = Trial(BelowBond(b));
    if (done_) return;
    if (kept) {
      Keep();
    } else {
      c_.bonds[b].length = 1.0f;
      Settle(BelowBond(b));
    }
  }
}

void OverlapSearch::Run() {
  saved_.assign(size_t(2) * c_.g.maxAtoms, 0.0f);
  if (incremental_) StartIncremental();
  else KxPlaceAllAtoms(c_, root_, dx_, dy_);
  best_ = KxLayoutOverlapScore(c_);
  base_ = best_;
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
      Resync();
      if (done_) break;
      continue;
    }
    break;
  }
  if (!done_ && rotatable_.size() >= 2 && rotatable_.size() <= 12) MirrorPairs();
  if (!done_) Resync();
  if (!done_ && !stretchable_.empty()) Stretch();
  Restore();
}

}  // namespace

void KxResolveLayoutOverlaps(KxLayoutContext& c, uint32_t root, float dirX, float dirY) {
  OverlapSearch(c, root, dirX, dirY).Run();
}

}  // namespace KxChem
