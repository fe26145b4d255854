/*
 * Assigns ring atoms' neighbour angles by treating each ring as a regular polygon.
 * KxAssignRingAnglesFromRings collects the smallest rings of each ring system with a depth-first
 * walk that runs a breadth-first ring search through every bond that closes a cycle. It then draws
 * the smallest ring, folds fused rings outward across shared bonds, and attaches spiro rings at
 * shared atoms until nothing changes. Each ring's done flag keeps it from being drawn twice, and
 * the atoms' placed flags keep a system from being collected twice.
 */
#include <algorithm>

#include "chem/layout/layout_internal.h"
#include "system/error_handler.h"

namespace KxChem {

int KxRingEdgeIndex(const KxLayoutGraph& g, const KxLayoutRing& ring, uint32_t bond) {
  const int n = ring.size;
  for (int i = 0; i < n; ++i) {
    const uint32_t a = ring.atoms[size_t(i)], b = ring.atoms[size_t((i + 1) % n)];
    if ((g.bgn[bond] == a && g.end[bond] == b) || (g.bgn[bond] == b && g.end[bond] == a)) return i;
  }
  return -1;
}

// Follows pred from x for up to n atoms, then rotates the lowest index to the front and orients
// the list toward that atom's lower neighbour, so equal rings get equal lists. Example: 7, 3, 9, 5
// becomes 3, 9, 5, 7 and then 3, 7, 5, 9.
KxLayoutRing KxMakeLayoutRing(unsigned n, uint32_t x, const std::vector<uint32_t>& pred) {
  KxLayoutRing r;
  r.size = int(n);
  r.atoms.reserve(n);
  for (unsigned i = 0; i < n && x != kKxNoIdx; ++i) {
    r.atoms.push_back(x);
    x = pred[x];
  }
  r.size = int(r.atoms.size());
  if (r.atoms.empty()) return r;
  // Normal form: lowest atom index first, then towards its lower neighbour.
  const size_t low = size_t(std::min_element(r.atoms.begin(), r.atoms.end()) - r.atoms.begin());
  std::rotate(r.atoms.begin(), r.atoms.begin() + std::ptrdiff_t(low), r.atoms.end());
  if (r.atoms.size() > 2 && r.atoms.back() < r.atoms[1]) std::reverse(r.atoms.begin() + 1, r.atoms.end());
  return r;
}

namespace {

bool Contains(const KxLayoutRing& r, uint32_t a) {
  return std::find(r.atoms.begin(), r.atoms.end(), a) != r.atoms.end();
}

// Whether a ring of the list has `bond` as an edge.
bool RingHolds(const KxLayoutGraph& g, const KxLayoutRing& r, uint32_t bond) {
  return KxRingEdgeIndex(g, r, bond) >= 0;
}

}  // namespace

// pred must be all kKxNoIdx on entry; it is reset for every queued atom before return.
void KxFindSmallestRingsThroughBond(KxRingSearch& search, uint32_t bond, KxLayoutRingList& list) {
  const KxLayoutGraph& g = search.g;
  if (bond >= g.maxBonds || g.bgn[bond] == kKxNoIdx) return;
  const uint32_t s = g.bgn[bond], t = g.end[bond];
  std::vector<uint32_t>& pred = search.pred;
  std::vector<uint32_t>& queue = search.queue;
  queue.clear();
  // pred[s] = t keeps s from being queued again, and t is never queued, so reaching t always
  // closes a ring through bond.
  pred[s] = t;
  queue.push_back(s);
  // z is the ring size for closures at the current level. At s it is 2, the bond itself, which is
  // skipped; a neighbour x of s that closes to t gives the triangle x, s, t.
  unsigned z = 2;
  size_t levelEnd = 1, head = 0;
  bool found = false;
  unsigned closures = 0;
  while (head < queue.size()) {
    const uint32_t x = queue[head++];
    for (uint32_t k = 0; k < g.Degree(x); ++k) {
      const uint32_t c = g.NbrBond(x, k);
      if (!g.ringBond[c]) continue;
      const uint32_t y = g.Nbr(x, k);
      if (y != t) {
        if (pred[y] == kKxNoIdx) {
          queue.push_back(y);
          pred[y] = x;
        }
        continue;
      }
      if (z < 3) continue;
      KxLayoutRing r = KxMakeLayoutRing(z, x, pred);
      ++closures;
      // A candidate is dropped if it repeats a listed ring or contains all atoms of a listed ring
      // no larger than itself.
      bool drop = false;
      for (const KxLayoutRing& o : list) {
        if (o.size == r.size && o.atoms == r.atoms) drop = true;
        if (!drop && o.size <= int(z) &&
            std::all_of(o.atoms.begin(), o.atoms.end(), [&](uint32_t a) { return Contains(r, a); }))
          drop = true;
        if (drop) break;
      }
      if (!drop) {
        list.push_back(std::move(r));
        found = true;
      }
    }
    // The search stops after a level once a ring has been added and more than one closure, dropped
    // ones included, has been seen.
    if (head == levelEnd) {
      if (head == queue.size()) break;
      if (found && closures > 1) break;
      levelEnd = queue.size();
      ++z;
    }
  }
  for (uint32_t a : queue) pred[a] = kKxNoIdx;
}

// The caller must mark atom as placed first. A ring bond to an already placed atom closes a cycle
// and triggers a ring search.
void KxCollectRingSystemRings(KxLayoutContext& c, uint32_t atom, KxRingSearch& search, KxLayoutRingList& list) {
  const KxLayoutGraph& g = c.g;
  struct Frame {
    uint32_t atom, k;
  };
  std::vector<Frame> stack{{atom, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.k == g.Degree(f.atom)) {
      stack.pop_back();
      continue;
    }
    const uint32_t k = f.k++;
    const uint32_t b = g.NbrBond(f.atom, k);
    if (!g.ringBond[b] || c.bonds[b].ringMark) continue;
    c.bonds[b].ringMark = 1;
    const uint32_t n = g.Nbr(f.atom, k);
    if (!c.atoms[n].placed) {
      c.atoms[n].placed = 1;
      // push_back may reallocate and invalidate f, which is not used afterwards.
      stack.push_back({n, 0});
    } else {
      KxFindSmallestRingsThroughBond(search, b, list);
    }
  }
}

// For degree 4 or more, preferred points opposite nbr (for example, 3π/2 gives π/2);
// KxAssignNeighbourAngles then fills the gap that holds it.
void KxSetPreferredAngleAwayFrom(KxLayoutContext& c, uint32_t atom, uint32_t nbr) {
  const uint32_t d = c.g.Degree(atom);
  if (d < 4) return;
  const int k = c.g.NbrIndex(atom, nbr);
  if (k < 0) return;
  KxLayoutAtomRecord& r = c.atoms[atom];
  double v = double(r.angles[k]) + kKxPi;
  if (v >= kKxTwoPi) v -= kKxTwoPi;
  r.preferred = float(v);
  if (d == 4) r.shape = 1;
}

// Consecutive ring neighbours of each atom are turn apart: π − 2π/n, or π + 2π/n when direction is
// false (2π/3 or 4π/3 for n = 6). A missing angle is derived from a set one, two set angles are
// kept, and the ring is always marked done.
void KxAssignRegularRingAngles(KxLayoutContext& c, KxLayoutRing& ring, bool direction) {
  const KxLayoutGraph& g = c.g;
  const int n = ring.size;
  if (n < 3) {
    ring.done = 1;
    return;
  }
  const float step = float(kKxTwoPi / n);
  const double turn = direction ? kKxPi - double(step) : kKxPi + double(step);
  for (int i = 0; i < n; ++i) {
    const uint32_t a = ring.atoms[size_t(i)];
    const int p = g.NbrIndex(a, ring.atoms[size_t((i + n - 1) % n)]);
    const int q = g.NbrIndex(a, ring.atoms[size_t((i + 1) % n)]);
    float* A = c.atoms[a].angles;
    if (p < 0 || q < 0 || !A) continue;
    if (A[p] < 0 && A[q] < 0) {
      A[p] = 0.0f;
      A[q] = float(turn);
    } else if (A[q] < 0) {
      double v = double(A[p]) + turn;
      if (v >= kKxTwoPi) v -= kKxTwoPi;
      A[q] = float(v);
    } else if (A[p] < 0) {
      double v = double(A[q]) - turn;
      if (v < 0) v += kKxTwoPi;
      A[p] = float(v);
    }
  }
  ring.done = 1;
}

// The two ring-neighbour angles at spiro atom x are centred in x's widest free gap, π − 2π/n
// apart. For example, a gap of π..2π with n = 6 gives 7π/6 and 11π/6. The rest of the ring then
// follows from them.
void KxAssignSpiroRingAngles(KxLayoutContext& c, KxLayoutRing& ring, uint32_t x) {
  const KxLayoutGraph& g = c.g;
  float low, high;
  float* A = c.atoms[x].angles;
  KxFindAngularGap(g.Degree(x), A, low, high, -1.0f);
  const int n = ring.size;
  const auto at = std::find(ring.atoms.begin(), ring.atoms.end(), x);
  if (at == ring.atoms.end() || n < 3) {
    ring.done = 1;
    return;
  }
  const int i = int(at - ring.atoms.begin());
  const int p = g.NbrIndex(x, ring.atoms[size_t((i + n - 1) % n)]);
  const int q = g.NbrIndex(x, ring.atoms[size_t((i + 1) % n)]);
  if (p < 0 || q < 0 || A[p] >= 0 || A[q] >= 0) {
    ring.done = 1;
    return;
  }
  const double interior = kKxPi - kKxTwoPi / n;
  auto norm = [](double v) {
    while (v >= kKxTwoPi) v -= kKxTwoPi;
    while (v < 0) v += kKxTwoPi;
    return float(v);
  };
  A[p] = norm((double(low) + double(high) - interior) * 0.5);
  A[q] = norm((double(low) + double(high) + interior) * 0.5);
  KxAssignRegularRingAngles(c, ring, true);
}

// Returns false when another ring bond at atom is an edge of both a and b and is held either by
// two or more listed rings or by one that also holds bond.
bool KxFusionAtomIsSimple(const KxLayoutGraph& g, uint32_t atom, uint32_t bond, const KxLayoutRing& a,
                          const KxLayoutRing& b, const KxLayoutRingList& list) {
  for (uint32_t k = 0; k < g.Degree(atom); ++k) {
    const uint32_t f = g.NbrBond(atom, k);
    if (f == bond || !g.ringBond[f]) continue;
    if (!RingHolds(g, a, f) || !RingHolds(g, b, f)) continue;
    unsigned holding = 0;
    bool withE = false;
    for (const KxLayoutRing& r : list) {
      if (!RingHolds(g, r, f)) continue;
      ++holding;
      if (RingHolds(g, r, bond)) withE = true;
    }
    if (holding >= 2 || withE) return false;
  }
  return true;
}

// Returns the first edge of A that is also an edge of B and whose ends each have three or four
// ring bonds; ends with four ring bonds must also pass KxFusionAtomIsSimple.
uint32_t KxFindRingFusionBond(const KxLayoutGraph& g, const KxLayoutRing& A, const KxLayoutRing& B,
                              const KxLayoutRingList& list) {
  const int n = A.size;
  for (int i = 0; i < n; ++i) {
    const uint32_t a = A.atoms[size_t(i)];
    const unsigned ra = g.RingBondCount(a);
    if (ra != 3 && ra != 4) continue;
    const uint32_t b = A.atoms[size_t((i + 1) % n)];
    const unsigned rb = g.RingBondCount(b);
    if (rb != 3 && rb != 4) continue;
    const uint32_t e = g.BondBetween(a, b);
    if (e == kKxNoIdx || KxRingEdgeIndex(g, B, e) < 0) continue;
    if (ra == 4 && !KxFusionAtomIsSimple(g, a, e, A, B, list)) continue;
    if (rb != 4) return e;
    if (KxFusionAtomIsSimple(g, b, e, A, B, list)) return e;
  }
  return kKxNoIdx;
}

// Requires four ring bonds at the atom and no ring edge there shared by A and B, so the two rings
// meet at that atom alone.
uint32_t KxFindSpiroAtom(const KxLayoutGraph& g, const KxLayoutRing& A, const KxLayoutRing& B) {
  auto ringBonds = [&](const KxLayoutRing& r, size_t i, uint32_t out[2]) {
    const size_t n = r.atoms.size();
    out[0] = g.BondBetween(r.atoms[i], r.atoms[(i + n - 1) % n]);
    out[1] = g.BondBetween(r.atoms[i], r.atoms[(i + 1) % n]);
  };
  for (size_t i = 0; i < A.atoms.size(); ++i) {
    const uint32_t x = A.atoms[i];
    if (g.RingBondCount(x) != 4) continue;
    const auto at = std::find(B.atoms.begin(), B.atoms.end(), x);
    if (at == B.atoms.end()) continue;
    uint32_t ba[2], bb[2];
    ringBonds(A, i, ba);
    ringBonds(B, size_t(at - B.atoms.begin()), bb);
    if (ba[0] != bb[0] && ba[0] != bb[1] && ba[1] != bb[0] && ba[1] != bb[1]) return x;
  }
  return kKxNoIdx;
}

// Returns true when exactly two of the nearby smallest rings hold bond and some pair of them picks
// it as their fusion bond.
bool KxIsTwoRingFusionBond(const KxLayoutGraph& g, uint32_t bond) {
  KxRingSearch search(g);
  KxLayoutRingList list;
  KxFindSmallestRingsThroughBond(search, bond, list);
  for (uint32_t end : {g.bgn[bond], g.end[bond]})
    for (uint32_t k = 0; k < g.Degree(end); ++k) KxFindSmallestRingsThroughBond(search, g.NbrBond(end, k), list);
  unsigned holding = 0;
  for (const KxLayoutRing& r : list) holding += RingHolds(g, r, bond);
  if (holding != 2 || list.size() < 2) return false;
  for (size_t j = 1; j < list.size(); ++j)
    for (size_t i = 0; i < j; ++i)
      if (KxFindRingFusionBond(g, list[j], list[i], list) == bond) return true;
  return false;
}

namespace {

// Folds ring `s` across `e` away from its parent, then everything fused to
// it, depth first; an explicit stack keeps long fused ladders off the call
// stack.
void FoldFrom(KxLayoutContext& c, KxLayoutRingList& list, size_t s, uint32_t e, const KxLayoutRing& parent,
              bool d) {
  const KxLayoutGraph& g = c.g;
  struct Frame {
    size_t ring;
    bool dir;
    size_t next;
  };
  std::vector<Frame> stack;
  auto fold = [&](size_t si, uint32_t edge, const KxLayoutRing& p, bool pd) {
    const int i = KxRingEdgeIndex(g, p, edge);
    const bool sP = i >= 0 && g.bgn[edge] == p.atoms[size_t(i)];
    const int j = KxRingEdgeIndex(g, list[si], edge);
    const bool sS = j >= 0 && g.bgn[edge] == list[si].atoms[size_t(j)];
    // Rings on opposite sides of a shared edge wind the same way exactly when they list its atoms
    // in opposite order. So the direction flips only when both rings list those atoms in the same
    // order.
    const bool dir = sP == sS ? !pd : pd;
    KxAssignRegularRingAngles(c, list[si], dir);
    KxSetPreferredAngleAwayFrom(c, g.bgn[edge], g.end[edge]);
    KxSetPreferredAngleAwayFrom(c, g.end[edge], g.bgn[edge]);
    stack.push_back({si, dir, 0});
  };
  fold(s, e, parent, d);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= list.size()) {
      stack.pop_back();
      continue;
    }
    const size_t si = f.next++;
    if (list[si].done) continue;
    const uint32_t edge = KxFindRingFusionBond(g, list[f.ring], list[si], list);
    if (edge == kKxNoIdx) continue;
    // Copied because fold pushes a frame, which may reallocate stack and leave f dangling.
    const size_t parentRing = f.ring;
    const bool parentDir = f.dir;
    fold(si, edge, list[parentRing], parentDir);
  }
}

}  // namespace

void KxAssignRingAnglesFromRings(KxLayoutContext& c) {
  const KxLayoutGraph& g = c.g;
  KxRingSearch search(g);
  for (uint32_t a : g.atomOrder) {
    if (!g.ringAtom[a] || c.atoms[a].placed) continue;
    c.atoms[a].placed = 1;
    KxLayoutRingList list;
    KxCollectRingSystemRings(c, a, search, list);
    // An empty list issues a warning and ends the whole pass, leaving later ring systems undrawn.
    if (list.empty()) {
      KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "Problem initializing ring information");
      return;
    }
    size_t r0 = 0;
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i].size < list[r0].size) r0 = i;
    KxAssignRegularRingAngles(c, list[r0], true);
    for (size_t s = 0; s < list.size(); ++s) {
      if (list[s].done) continue;
      const uint32_t e = KxFindRingFusionBond(g, list[r0], list[s], list);
      if (e != kKxNoIdx) FoldFrom(c, list, s, e, list[r0], true);
    }
    // Repeats until nothing changes: each undone ring that shares a spiro atom with a drawn ring
    // is attached there, and its fused rings are folded from it. Rings reached neither way stay
    // undone.
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t r = 0; r < list.size(); ++r) {
        if (list[r].done) continue;
        for (size_t t = 0; t < list.size() && !list[r].done; ++t) {
          if (!list[t].done) continue;
          const uint32_t p = KxFindSpiroAtom(g, list[t], list[r]);
          if (p == kKxNoIdx) continue;
          KxAssignSpiroRingAngles(c, list[r], p);
          for (size_t u = 0; u < list.size(); ++u) {
            if (list[u].done) continue;
            const uint32_t e = KxFindRingFusionBond(g, list[r], list[u], list);
            if (e != kKxNoIdx) FoldFrom(c, list, u, e, list[r], true);
          }
          changed = true;
        }
      }
    }
  }
}

}  // namespace KxChem
