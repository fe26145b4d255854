// Ring perception by the bridge (low-link) rule, ring sizes on demand,
// components and ring systems. Every walk runs over a flat copy of the
// connection table with an explicit stack of frames.
#include "chem/perception/rings.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "chem/perception/mol_graph.h"

namespace KxChem {
// Named rather than anonymous: the ring-size view keeps these as members.
namespace rings_internal {

using perception_internal::KxArc;
using perception_internal::KxGraphAtom;
using perception_internal::KxGraphBond;
using perception_internal::KxMolGraph;
using perception_internal::KxScratchArena;
using RingFlags = std::span<const uint8_t>;

constexpr uint32_t kRingNoBond = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kRingUnreached = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kRingNotHeld = std::numeric_limits<uint32_t>::max();

// In-ring flags of the bonds, by bond index, read once per query.
RingFlags RingBondFlags(const KxMolGraph& g, KxScratchArena& arena) {
  std::span<uint8_t> flags = arena.Array<uint8_t>(g.BondBound(), 0);
  for (const uint32_t b : g.BondIdxs()) flags[b] = g.BondIsInRing(b) ? 1 : 0;
  return flags;
}

// Scratch of the ring-size searches, indexed by atom index: `dist` is
// kRingUnreached and `mark` 0 everywhere between queries. A query records
// each atom whose dist it first sets, and Reset puts back only those, so a
// view answering many questions pays for what each walk visits, not for
// the whole molecule. Marks are only ever set on atoms with a dist.
struct RingScratch {
  std::span<uint32_t> dist;
  std::span<uint8_t> mark;
  std::span<uint32_t> touched;
  size_t numTouched = 0;

  RingScratch(uint32_t atomBound, KxScratchArena& arena)
      : dist(arena.Array<uint32_t>(atomBound, kRingUnreached)),
        mark(arena.Array<uint8_t>(atomBound, 0)),
        touched(arena.Uninit<uint32_t>(atomBound)) {}
  void SetDist(uint32_t x, uint32_t d) {
    if (dist[x] == kRingUnreached) touched[numTouched++] = x;
    dist[x] = d;
  }
  void Reset() {
    for (size_t i = 0; i < numTouched; ++i) {
      dist[touched[i]] = kRingUnreached;
      mark[touched[i]] = 0;
    }
    numTouched = 0;
  }
};

// The best-depth search for the smallest ring: dist[] keeps the shallowest
// depth at which each atom was reached and is shared by all searches of one
// phase, so a path reaching an atom no shallower than before is cut. A ring
// closes when the start atom (dist 0) is reached after at least 3 bonds.
// Returns the smallest closing depth below `limit`, else `limit`.
class RingDepthSearch {
 public:
  RingDepthSearch(const KxMolGraph& g, RingFlags ringBond, RingScratch& scratch)
      : g_(g), ringBond_(ringBond), s_(scratch) {}

  uint32_t Run(uint32_t x, uint32_t via, uint32_t depth, uint32_t limit) {
    uint32_t result = limit;
    frames_.clear();
    if (Enter(x, via, depth, limit, result)) return result;
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      KxArc arc;
      if (g_.NextRingArc(f, ringBond_, arc)) {
        uint32_t r = f.limit;
        const uint32_t parentLimit = f.limit;
        if (!Enter(arc.nbr, arc.bond, f.depth + 1, parentLimit, r)) continue;  // pushed: f may dangle
        Frame& same = frames_.back();
        same.limit = std::min(same.limit, r);
        continue;
      }
      const uint32_t r = f.limit;
      frames_.pop_back();
      if (frames_.empty()) return r;
      frames_.back().limit = std::min(frames_.back().limit, r);
    }
    return result;
  }

 private:
  struct Frame {
    uint32_t atom, via, depth, pos, limit;
  };

  // The entry of one search call: true with `result` when it returns at
  // once, false when a frame was pushed.
  bool Enter(uint32_t x, uint32_t via, uint32_t depth, uint32_t limit, uint32_t& result) {
    const uint32_t d = s_.dist[x];
    if (d <= depth) {
      result = (d == 0 && depth >= 3) ? depth : limit;
      return true;
    }
    s_.SetDist(x, depth);
    if (!(depth + 1 < limit)) {
      result = limit;
      return true;
    }
    frames_.push_back({x, via, depth, 0, limit});
    return false;
  }

  const KxMolGraph& g_;
  RingFlags ringBond_;
  RingScratch& s_;
  std::vector<Frame> frames_;
};

// The ring bonds of `atom` in its own order.
std::vector<KxArc> RingArcsOf(const KxMolGraph& g, RingFlags ringBond, uint32_t atom) {
  std::vector<KxArc> out;
  for (const KxArc& arc : g.Arcs(atom))
    if (ringBond[arc.bond]) out.push_back(arc);
  return out;
}

// One phase of the atom's smallest-ring search: a search from the far atom
// of every ring bond but the last (a ring through the atom leaves it by two
// of its bonds, at most one of which is last).
uint32_t RingAtomPhase(const KxMolGraph& g, RingFlags ringBond, RingScratch& scratch, uint32_t atom,
                       uint32_t limit) {
  scratch.SetDist(atom, 0);
  RingDepthSearch search(g, ringBond, scratch);
  const std::vector<KxArc> arcs = RingArcsOf(g, ringBond, atom);
  for (size_t i = 1; i < arcs.size(); ++i) limit = std::min(limit, search.Run(arcs[i - 1].nbr, arcs[i - 1].bond, 1, limit));
  scratch.Reset();
  return limit;
}

// Shortest distances from `start` over ring bonds, as far as `maxDepth`: a
// path that must return to the start in r <= maxDepth more bonds cannot go
// on from an atom further away, and atoms beyond maxDepth stay unreached,
// which cuts them as well.
void RingDistancesFrom(const KxMolGraph& g, RingFlags ringBond, RingScratch& scratch, uint32_t start,
                       uint32_t maxDepth) {
  const size_t head0 = scratch.numTouched;
  scratch.SetDist(start, 0);
  for (size_t head = head0; head < scratch.numTouched; ++head) {
    const uint32_t x = scratch.touched[head];
    const uint32_t dx = scratch.dist[x];
    if (dx >= maxDepth) continue;
    for (const KxArc& arc : g.Arcs(x)) {
      if (!ringBond[arc.bond] || scratch.dist[arc.nbr] != kRingUnreached) continue;
      scratch.SetDist(arc.nbr, dx + 1);
    }
  }
}

// The simple-cycle walk of the size queries: from the start (mark 2) along
// ring bonds, never through an atom on the current path (mark 1), it
// succeeds when it stands on the start after exactly `size` bonds. With a
// ring vector it records the path. Branches that cannot get back in time
// are cut, which changes no answer. The caller resets the scratch after.
class RingCycleWalk {
 public:
  RingCycleWalk(const KxMolGraph& g, RingFlags ringBond, RingScratch& scratch, uint32_t start, uint32_t size,
                std::vector<KxAtomBase*>* ring)
      : g_(g), ringBond_(ringBond), s_(scratch), size_(size), ring_(ring) {
    RingDistancesFrom(g, ringBond, scratch, start, size - 1);
    s_.mark[start] = 2;
  }

  // Walks on from `x`, entered by bond `via`, with `remaining` bonds to go.
  bool Run(uint32_t x, uint32_t via, uint32_t remaining) {
    int entry = Enter(x, via, remaining);
    if (entry >= 0) return entry == 1;
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      KxArc arc;
      if (g_.NextRingArc(f, ringBond_, arc)) {
        entry = Enter(arc.nbr, arc.bond, f.remaining - 1);
        if (entry == 1) {
          frames_.clear();
          return true;
        }
        continue;
      }
      s_.mark[f.atom] = 0;
      frames_.pop_back();
    }
    return false;
  }

 private:
  struct Frame {
    uint32_t atom, via, remaining, pos;
  };

  // 1: success at once; 0: failure at once; -1: a frame was pushed.
  int Enter(uint32_t x, uint32_t via, uint32_t remaining) {
    if (remaining == 0) return s_.mark[x] == 2 ? 1 : 0;
    if (s_.mark[x] != 0 || s_.dist[x] > remaining) return 0;
    s_.mark[x] = 1;
    if (ring_) (*ring_)[size_ - remaining] = g_.Atom(x);
    frames_.push_back({x, via, remaining, 0});
    return -1;
  }

  const KxMolGraph& g_;
  RingFlags ringBond_;
  RingScratch& s_;
  uint32_t size_;
  std::vector<KxAtomBase*>* ring_;
  std::vector<Frame> frames_;
};

// The atom forms: a walk from the far atom of every ring bond of `atom`
// but the last.
bool RingAtomCycle(const KxMolGraph& g, RingFlags ringBond, RingScratch& scratch, uint32_t atom, uint32_t size,
                   std::vector<KxAtomBase*>* ring) {
  bool found = false;
  {
    RingCycleWalk walk(g, ringBond, scratch, atom, size, ring);
    const std::vector<KxArc> arcs = RingArcsOf(g, ringBond, atom);
    for (size_t i = 1; i < arcs.size() && !found; ++i) found = walk.Run(arcs[i - 1].nbr, arcs[i - 1].bond, size - 1);
  }
  scratch.Reset();
  return found;
}

bool RingAtomUsable(const KxAtomBase& atom) {
  const KxMolBase* mol = atom.GetParent();
  return mol && atom.IsInRing() && atom.GetIdx() < mol->GetMaxAtomIdx() && !atom.IsDeleted();
}

// The bond's atoms as indices of `g`; false when the bond is not in it.
bool RingBondEnds(const KxMolGraph& g, const KxBondBase& bond, uint32_t& bgn, uint32_t& end) {
  if (bond.GetIdx() >= g.BondBound() || g.Bond(bond.GetIdx()) != &bond) return false;
  bgn = bond.GetBgn()->GetIdx();
  end = bond.GetEnd()->GetIdx();
  return bgn < g.AtomBound() && end < g.AtomBound() && g.Atom(bgn) && g.Atom(end);
}

// Numbers the connected parts 1 to n in the order of their first atom;
// with `ringsOnly`, of the ring atoms over ring bonds. The numbers do not
// depend on the order of the fill.
unsigned int RingNumberParts(const KxMolGraph& g, unsigned int* out, bool ringsOnly, RingFlags ringBond) {
  std::fill(out, out + g.AtomBound(), 0u);
  unsigned int n = 0;
  std::vector<uint32_t> stack;
  for (const uint32_t a : g.AtomIdxs()) {
    if (out[a] != 0 || (ringsOnly && !g.AtomIsInRing(a))) continue;
    out[a] = ++n;
    stack.push_back(a);
    while (!stack.empty()) {
      const uint32_t x = stack.back();
      stack.pop_back();
      for (const KxArc& arc : g.Arcs(x)) {
        if ((ringsOnly && !ringBond[arc.bond]) || out[arc.nbr] != 0) continue;
        out[arc.nbr] = n;
        stack.push_back(arc.nbr);
      }
    }
  }
  return n;
}

// The bridge (low-link) rule: every atom and bond the walk source yields
// gets its in-ring flag. The source gives the roots in order
// (ForEachRoot), the next arc of a frame's atom (NextArc, keeping its place
// in the frame's pos) and the flag setters.
template <class Source>
void RingMarkBridges(Source& src, uint32_t atomBound, KxScratchArena& arena) {
  struct Frame {
    uint32_t atom, via, pos;
  };
  std::span<uint32_t> depth = arena.Array<uint32_t>(atomBound, 0);
  std::span<uint32_t> low = arena.Array<uint32_t>(atomBound, 0);
  // The path from the root holds each atom at most once.
  std::span<Frame> stack = arena.Array<Frame>(atomBound, Frame{0, 0, 0});
  // The walk from one root, apart from the test of the root every atom
  // passes: that stays in the loop over the roots, without a call for each
  // atom reached before.
  auto walk = [&](uint32_t r) {
    size_t top = 0;
    depth[r] = 1;
    low[r] = 2;
    stack[top++] = {r, kRingNoBond, 0};
    while (top != 0) {
      Frame& f = stack[top - 1];
      const uint32_t x = f.atom;
      KxArc arc;
      if (src.NextArc(x, f.pos, arc)) {
        if (arc.bond == f.via) continue;
        const uint32_t y = arc.nbr;
        if (depth[y] == 0) {
          depth[y] = depth[x] + 1;
          low[y] = depth[y] + 1;
          stack[top++] = {y, arc.bond, 0};
        } else if (depth[y] <= depth[x]) {
          src.SetBondInRing(arc.bond, true);
          low[x] = std::min(low[x], depth[y]);
        }
        continue;
      }
      // x is finished: decide x, and the tree bond that entered it.
      const uint32_t via = f.via;
      src.SetAtomInRing(x, low[x] <= depth[x]);
      if (--top == 0) break;
      const uint32_t parent = stack[top - 1].atom;
      if (low[x] >= depth[x]) {
        src.SetBondInRing(via, false);
      } else {
        src.SetBondInRing(via, true);
        low[parent] = std::min(low[parent], low[x]);
      }
    }
  };
  src.ForEachRoot([&](uint32_t r) {
    if (depth[r] == 0) walk(r);
  });
}

// The flat graph as a walk source.
struct RingGraphSource {
  const KxMolGraph& g;
  template <class Fn>
  void ForEachRoot(Fn&& fn) const {
    for (const uint32_t r : g.AtomIdxs()) fn(r);
  }
  bool NextArc(uint32_t x, uint32_t& pos, KxArc& arc) const {
    const std::span<const KxArc> arcs = g.Arcs(x);
    if (pos >= arcs.size()) return false;
    arc = arcs[pos++];
    return true;
  }
  void SetAtomInRing(uint32_t a, bool v) const { g.SetAtomInRing(a, v); }
  void SetBondInRing(uint32_t b, bool v) const { g.SetBondInRing(b, v); }
};

// A graph molecule without deleted items walked over its atoms' own bond
// lists, for ring perception on its own: the arcs the flat graph would list
// are found as the walk reaches them (same items, same order, same checks),
// so nothing is copied first.
class RingListSource {
 public:
  // False when the lists hold more entries than two per listed bond (where
  // the flat graph caps its arcs) or a bond lacks an end: the caller then
  // builds the graph.
  bool Init(const KxMolStorage& store, uint32_t atomBound, uint32_t bondBound, KxScratchArena& arena) {
    store_ = &store;
    atomBound_ = atomBound;
    bondBound_ = bondBound;
    atomAt_ = arena.Array<KxAtomBase*>(atomBound, nullptr);
    bondAt_ = arena.Array<KxBondBase*>(bondBound, nullptr);
    bgnIdx_ = arena.Uninit<uint32_t>(bondBound);
    endIdx_ = arena.Uninit<uint32_t>(bondBound);
    size_t entries = 0;
    for (KxAtomBase* atom : store.GetAtomVector()) {
      const auto* own = static_cast<const KxGraphAtom*>(atom);
      const uint32_t a = own->GetIdx();
      if (a >= atomBound || atomAt_[a]) continue;
      atomAt_[a] = atom;
      entries += own->GetBondList().size();
    }
    size_t listed = 0;
    for (KxBondBase* bond : store.GetBondVector()) {
      const auto* own = static_cast<const KxGraphBond*>(bond);
      const KxAtomBase* bgn = own->GetBgn();
      const KxAtomBase* end = own->GetEnd();
      if (!bgn || !end) return false;
      const uint32_t b = own->GetIdx();
      if (b >= bondBound || bondAt_[b]) continue;
      bondAt_[b] = bond;
      ++listed;
      // The ends' indices once per bond; an end the walk does not hold is
      // marked, so no arc leads to it.
      bgnIdx_[b] = IdxIfHeld(bgn);
      endIdx_[b] = IdxIfHeld(end);
    }
    return entries <= 2 * listed;
  }
  template <class Fn>
  void ForEachRoot(Fn&& fn) const {
    for (KxAtomBase* atom : store_->GetAtomVector()) {
      const uint32_t a = static_cast<const KxGraphAtom*>(atom)->GetIdx();
      if (a < atomBound_ && atomAt_[a] == atom) fn(a);
    }
  }
  // KxForEachLiveBond's walk of the list, with the flat graph's checks.
  bool NextArc(uint32_t x, uint32_t& pos, KxArc& arc) const {
    const auto* atom = static_cast<const KxGraphAtom*>(atomAt_[x]);
    const KxBondList& list = atom->GetBondList();
    const bool skipDeleted = atom->GetDeletedBondCount() != 0;
    while (pos < list.size()) {
      const KxBondBase* bond = list[pos++];
      if (!bond) {
        pos = list.size();
        return false;
      }
      if (skipDeleted && bond->IsDeleted()) continue;
      const uint32_t b = bond->GetIdx();
      if (b >= bondBound_ || bondAt_[b] != bond) continue;
      const auto* own = static_cast<const KxGraphBond*>(bond);
      const uint32_t n = atom == own->GetBgn() ? endIdx_[b] : atom == own->GetEnd() ? bgnIdx_[b] : kRingNotHeld;
      if (n == kRingNotHeld) continue;
      arc = {n, b};
      return true;
    }
    return false;
  }
  // The setters only store the flag: skipped where it holds already.
  void SetAtomInRing(uint32_t a, bool v) const {
    auto* atom = static_cast<KxGraphAtom*>(atomAt_[a]);
    if (atom->IsInRing() != v) atom->SetInRing(v);
  }
  void SetBondInRing(uint32_t b, bool v) const {
    auto* bond = static_cast<KxGraphBond*>(bondAt_[b]);
    if (bond->IsInRing() != v) bond->SetInRing(v);
  }

 private:
  uint32_t IdxIfHeld(const KxAtomBase* atom) const {
    const uint32_t a = atom->GetIdx();
    return a < atomBound_ && atomAt_[a] == atom ? a : kRingNotHeld;
  }

  const KxMolStorage* store_ = nullptr;
  uint32_t atomBound_ = 0;
  uint32_t bondBound_ = 0;
  std::span<KxAtomBase*> atomAt_;
  std::span<KxBondBase*> bondAt_;
  std::span<uint32_t> bgnIdx_;
  std::span<uint32_t> endIdx_;
};

}  // namespace rings_internal

// As the anonymous namespace would be.
using namespace rings_internal;

void KxFindRingAtomsAndBonds(KxMolBase& mol) {
  if (mol.HasPerceived(KxPerceived::Rings)) return;
  mol.SetPerceived(KxPerceived::Rings, true);
  KxScratchArena arena;
  if (const KxMolStorage* store = perception_internal::KxPlainGraphStorage(mol)) {
    RingListSource src;
    if (src.Init(*store, mol.GetMaxAtomIdx(), mol.GetMaxBondIdx(), arena)) {
      RingMarkBridges(src, mol.GetMaxAtomIdx(), arena);
      return;
    }
  }
  const KxMolGraph g(mol, arena);
  perception_internal::KxMarkRingAtomsAndBonds(g, arena);
}

namespace perception_internal {

void KxMarkRingAtomsAndBonds(const KxMolGraph& g, KxScratchArena& arena) {
  for (KxBondBase* bond : g.DanglingBonds()) bond->SetInRing(false);
  RingGraphSource src{g};
  RingMarkBridges(src, g.AtomBound(), arena);
}

}  // namespace perception_internal

namespace rings_internal {

// The ring-size questions over one molecule's flat graph, its ring flags
// and one scratch, read when built. A free query builds one for its single
// question; a KxRingSizeView keeps one for all of its questions.
class RingSizeQueries {
 public:
  explicit RingSizeQueries(const KxMolBase& mol)
      : mol_(mol),
        numAtoms_(mol.NumAtoms()),
        g_(mol, arena_),
        ringBond_(RingBondFlags(g_, arena_)),
        scratch_(g_.AtomBound(), arena_) {}

  const KxMolBase& Mol() const { return mol_; }

  // The number of atoms joined to each atom over ring bonds (a simple
  // cycle of more atoms cannot pass through it); for a view, whose many
  // questions on small ring systems then end at once.
  void CountRingSystems() {
    const uint32_t n = g_.AtomBound();
    systemOf_ = arena_.Uninit<uint32_t>(n);
    systemSize_ = arena_.Array<uint32_t>(n, 0);
    for (uint32_t a = 0; a < n; ++a) systemOf_[a] = a;
    auto root = [&](uint32_t a) {
      while (systemOf_[a] != a) a = systemOf_[a] = systemOf_[systemOf_[a]];
      return a;
    };
    for (const uint32_t a : g_.AtomIdxs())
      for (const KxArc& arc : g_.Arcs(a)) {
        if (!ringBond_[arc.bond]) continue;
        const uint32_t x = root(a), y = root(arc.nbr);
        if (x != y) systemOf_[std::max(x, y)] = std::min(x, y);
      }
    for (uint32_t a = 0; a < n; ++a) ++systemSize_[systemOf_[a] = root(a)];
  }

  unsigned AtomSmallestRingSize(const KxAtomBase& atom) {
    if (!Usable(atom)) return 0;
    const uint32_t a = atom.GetIdx();
    const uint32_t small = RingAtomPhase(g_, ringBond_, scratch_, a, 7);
    if (small < 7) return small;
    return RingAtomPhase(g_, ringBond_, scratch_, a, numAtoms_);
  }

  unsigned BondSmallestRingSize(const KxBondBase& bond) {
    uint32_t bgn, end;
    if (!bond.IsInRing() || !bond.GetBgn() || !bond.GetEnd() || !RingBondEnds(g_, bond, bgn, end)) return 0;
    const uint32_t r = BondDepthSearch(bond, bgn, end, 7);
    if (r <= 6) return r;
    return BondDepthSearch(bond, bgn, end, numAtoms_);
  }

  bool AtomIsInRingSize(const KxAtomBase& atom, unsigned size) {
    if (size < 3 || !Usable(atom) || TooFewInSystem(atom.GetIdx(), size)) return false;
    return RingAtomCycle(g_, ringBond_, scratch_, atom.GetIdx(), size, nullptr);
  }

  bool BondIsInRingSize(const KxBondBase& bond, unsigned size) {
    uint32_t bgn, end;
    if (size < 3 || !bond.IsInRing() || !bond.GetBgn() || !bond.GetEnd() || !RingBondEnds(g_, bond, bgn, end))
      return false;
    if (TooFewInSystem(bgn, size)) return false;
    bool found;
    {
      RingCycleWalk walk(g_, ringBond_, scratch_, bgn, size, nullptr);
      found = walk.Run(end, bond.GetIdx(), size - 1);
    }
    scratch_.Reset();
    return found;
  }

  bool AtomRingOfSize(const KxAtomBase* atom, unsigned size, std::vector<KxAtomBase*>& ring) {
    ring.clear();
    if (!atom || size < 3 || !Usable(*atom) || numAtoms_ < size || TooFewInSystem(atom->GetIdx(), size))
      return false;
    ring.assign(size, nullptr);
    ring[0] = const_cast<KxAtomBase*>(atom);
    if (RingAtomCycle(g_, ringBond_, scratch_, atom->GetIdx(), size, &ring)) return true;
    ring.clear();
    return false;
  }

 private:
  bool Usable(const KxAtomBase& atom) const {
    return RingAtomUsable(atom) && atom.GetIdx() < g_.AtomBound();
  }
  bool TooFewInSystem(uint32_t a, unsigned size) const {
    return !systemSize_.empty() && systemSize_[systemOf_[a]] < size;
  }
  uint32_t BondDepthSearch(const KxBondBase& bond, uint32_t bgn, uint32_t end, uint32_t limit) {
    scratch_.SetDist(bgn, 0);
    const uint32_t r = RingDepthSearch(g_, ringBond_, scratch_).Run(end, bond.GetIdx(), 1, limit);
    scratch_.Reset();
    return r;
  }

  const KxMolBase& mol_;
  const unsigned numAtoms_;
  KxScratchArena arena_;
  const KxMolGraph g_;
  const RingFlags ringBond_;
  RingScratch scratch_;
  std::span<uint32_t> systemOf_;
  std::span<uint32_t> systemSize_;
};

}  // namespace rings_internal

namespace {

thread_local KxRingSizeViewInUse* tViewInUse = nullptr;

}  // namespace

// Each free query asks the view in use for its molecule, if any (it gives
// the same answers), else a fresh one-question set of queries.
unsigned int KxAtomGetSmallestRingSize(const KxAtomBase& atom) {
  if (!RingAtomUsable(atom)) return 0;
  if (KxRingSizeViewInUse* use = KxRingSizeViewInUse::For(atom.GetParent())) return use->View().AtomSmallestRingSize(atom);
  return RingSizeQueries(*atom.GetParent()).AtomSmallestRingSize(atom);
}

unsigned int KxBondGetSmallestRingSize(const KxBondBase& bond) {
  const KxMolBase* mol = bond.GetParent();
  if (!mol || !bond.IsInRing() || !bond.GetBgn() || !bond.GetEnd()) return 0;
  if (KxRingSizeViewInUse* use = KxRingSizeViewInUse::For(mol)) return use->View().BondSmallestRingSize(bond);
  return RingSizeQueries(*mol).BondSmallestRingSize(bond);
}

bool KxAtomIsInRingSize(const KxAtomBase& atom, unsigned int size) {
  if (size < 3 || !RingAtomUsable(atom)) return false;
  if (KxRingSizeViewInUse* use = KxRingSizeViewInUse::For(atom.GetParent()))
    return use->View().AtomIsInRingSize(atom, size);
  return RingSizeQueries(*atom.GetParent()).AtomIsInRingSize(atom, size);
}

bool KxBondIsInRingSize(const KxBondBase& bond, unsigned int size) {
  const KxMolBase* mol = bond.GetParent();
  if (size < 3 || !mol || !bond.IsInRing() || !bond.GetBgn() || !bond.GetEnd()) return false;
  if (KxRingSizeViewInUse* use = KxRingSizeViewInUse::For(mol)) return use->View().BondIsInRingSize(bond, size);
  return RingSizeQueries(*mol).BondIsInRingSize(bond, size);
}

bool KxGetAtomRingOfSize(const KxAtomBase* atom, unsigned int size, std::vector<KxAtomBase*>& ring) {
  ring.clear();
  if (!atom || size < 3 || !RingAtomUsable(*atom)) return false;
  if (KxRingSizeViewInUse* use = KxRingSizeViewInUse::For(atom->GetParent()))
    return use->View().AtomRingOfSize(atom, size, ring);
  return RingSizeQueries(*atom->GetParent()).AtomRingOfSize(atom, size, ring);
}

KxRingSizeViewInUse::KxRingSizeViewInUse(const KxMolBase& mol) : mol_(mol), outer_(tViewInUse) { tViewInUse = this; }

KxRingSizeViewInUse::~KxRingSizeViewInUse() { tViewInUse = outer_; }

KxRingSizeViewInUse* KxRingSizeViewInUse::For(const KxMolBase* mol) {
  return tViewInUse && &tViewInUse->mol_ == mol ? tViewInUse : nullptr;
}

KxRingSizeView& KxRingSizeViewInUse::View() {
  if (!view_) view_ = std::make_unique<KxRingSizeView>(mol_);
  return *view_;
}

struct KxRingSizeView::Queries : rings_internal::RingSizeQueries {
  using RingSizeQueries::RingSizeQueries;
};

KxRingSizeView::KxRingSizeView(const KxMolBase& mol) : q_(std::make_unique<Queries>(mol)) {
  q_->CountRingSystems();
}

KxRingSizeView::~KxRingSizeView() = default;

const KxMolBase& KxRingSizeView::Mol() const { return q_->Mol(); }

// An item of another molecule is answered as the free query would.
unsigned int KxRingSizeView::AtomSmallestRingSize(const KxAtomBase& atom) {
  if (atom.GetParent() != &q_->Mol()) return KxAtomGetSmallestRingSize(atom);
  return q_->AtomSmallestRingSize(atom);
}

unsigned int KxRingSizeView::BondSmallestRingSize(const KxBondBase& bond) {
  if (bond.GetParent() != &q_->Mol()) return KxBondGetSmallestRingSize(bond);
  return q_->BondSmallestRingSize(bond);
}

bool KxRingSizeView::AtomIsInRingSize(const KxAtomBase& atom, unsigned int size) {
  if (atom.GetParent() != &q_->Mol()) return KxAtomIsInRingSize(atom, size);
  return q_->AtomIsInRingSize(atom, size);
}

bool KxRingSizeView::BondIsInRingSize(const KxBondBase& bond, unsigned int size) {
  if (bond.GetParent() != &q_->Mol()) return KxBondIsInRingSize(bond, size);
  return q_->BondIsInRingSize(bond, size);
}

bool KxRingSizeView::AtomRingOfSize(const KxAtomBase* atom, unsigned int size, std::vector<KxAtomBase*>& ring) {
  if (atom && atom->GetParent() != &q_->Mol()) return KxGetAtomRingOfSize(atom, size, ring);
  return q_->AtomRingOfSize(atom, size, ring);
}

unsigned int KxDetermineComponents(const KxMolBase& mol, unsigned int* parts) {
  if (!parts) return 0;
  KxScratchArena arena;
  const KxMolGraph g(mol, arena);
  return perception_internal::KxNumberComponents(g, parts);
}

unsigned int KxDetermineRingSystems(const KxMolBase& mol, unsigned int* systems) {
  if (!systems) return 0;
  KxScratchArena arena;
  const KxMolGraph g(mol, arena);
  return perception_internal::KxNumberRingSystems(g, arena, systems);
}

namespace perception_internal {

unsigned int KxNumberComponents(const KxMolGraph& g, unsigned int* parts) {
  return RingNumberParts(g, parts, false, {});
}

unsigned int KxNumberRingSystems(const KxMolGraph& g, KxScratchArena& arena, unsigned int* systems) {
  return RingNumberParts(g, systems, true, RingBondFlags(g, arena));
}

}  // namespace perception_internal

}  // namespace KxChem
