// Kekule assignment by matching. Within one connected set of candidate
// bonds, a maximum matching of the atoms that need a double bond decides
// whether a structure exists (Edmonds' blossom search for augmenting
// paths). When one does, the bonds are decided in index order: a bond is
// double exactly when some structure agrees with every earlier decision and
// has it double, which is what a backtracking search trying double first
// returns. Keeping a perfect matching of the undecided part answers that
// with at most one augmenting-path search per bond. When some set has no
// structure, the backtracking search runs as such (KekuleBacktrack).
#include "chem/perception/kekule.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "chem/perception/mol_graph.h"
#include "system/error_handler.h"

namespace KxChem {
namespace {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using perception_internal::KxScratchArena;

constexpr unsigned int kKekuleOffBond = 0xFFFFFFFFu;  // need[] of atoms on no type-5 bond
constexpr int kKekuleNone = -1;

[[gnu::cold]] bool FailKekuleBondType() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "KxKekulize invalid integer bond type!");
  return false;
}

}  // namespace

int KxKekuleTargetValence(unsigned int z, int chg, unsigned int val) {
  switch (z) {
    case 5: case 13: case 31: case 49: case 53: case 81:
      return chg == 0 ? 3 : -1;
    case 6: case 14: case 32: case 50: case 82:
      return chg == 0 ? 4 : (chg == 1 || chg == -1) ? 3 : -1;
    case 7: case 15: case 51: case 83:
      if (chg == -1) return 2;
      if (chg == 0) return val > 3 ? 5 : 3;
      return chg == 1 ? 4 : -1;
    case 33:
      if (chg == -1) return 2;
      return chg == 0 || chg == 1 ? 3 : -1;
    case 8:
      return chg == 0 ? 2 : chg == 1 ? 3 : -1;
    case 16: case 34: case 52: case 84:
      if (chg == -1 || chg == 1) return 3;
      if (chg == 0) return val <= 2 ? 2 : val <= 4 ? 4 : 6;
      return -1;
    default:
      return -1;
  }
}

namespace {

struct KekuleEdge {
  uint32_t bond;  // bond index
  int u, v;       // local atom ids
};

struct KekuleArc {
  int nbr;
  uint32_t edge;  // position in the component's edge list (= bond index order)
};

// One connected set of open candidate bonds and the matching over it.
class KekuleComponent {
 public:
  // `edges` sorted by bond index; atoms numbered 0..numAtoms-1. Every
  // array lives in `arena`.
  KekuleComponent(std::span<const KekuleEdge> edges, int numAtoms, KxScratchArena& arena)
      : edges_(edges),
        n_(numAtoms),
        first_(arena.Array<uint32_t>(numAtoms + size_t{1}, 0)),
        arcs_(arena.Uninit<KekuleArc>(2 * edges.size())),
        mate_(arena.Array<int>(numAtoms, kKekuleNone)),
        mateEdge_(arena.Array<uint32_t>(numAtoms, 0)),
        inR_(arena.Array<uint8_t>(numAtoms, 1)),
        used_(arena.Array<uint8_t>(numAtoms, 0)),
        touched_(arena.Array<uint8_t>(numAtoms, 0)),
        blossom_(arena.Array<uint8_t>(numAtoms, 0)),
        lcaMark_(arena.Array<uint8_t>(numAtoms, 0)),
        p_(arena.Array<int>(numAtoms, kKekuleNone)),
        pEdge_(arena.Array<uint32_t>(numAtoms, 0)),
        base_(arena.Array<int>(numAtoms, 0)),
        touchedList_(arena.Uninit<int>(numAtoms)),
        queue_(arena.Uninit<int>(numAtoms)),
        lcaList_(arena.Uninit<int>(numAtoms)) {
    for (int i = 0; i < n_; ++i) base_[i] = i;
    for (const KekuleEdge& e : edges_) {
      ++first_[e.u + 1];
      ++first_[e.v + 1];
    }
    for (int i = 0; i < n_; ++i) first_[i + 1] += first_[i];
    std::span<uint32_t> fill = arena.Uninit<uint32_t>(numAtoms);
    std::copy(first_.begin(), first_.end() - 1, fill.begin());
    for (uint32_t k = 0; k < edges_.size(); ++k) {
      arcs_[fill[edges_[k].u]++] = {edges_[k].v, k};
      arcs_[fill[edges_[k].v]++] = {edges_[k].u, k};
    }
  }

  // A maximum matching: greedy in bond order, then one augmenting-path
  // search from each atom left single (a search that fails once fails for
  // good). True when it is perfect.
  bool MaximumMatching() {
    for (uint32_t k = 0; k < edges_.size(); ++k) {
      const KekuleEdge& e = edges_[k];
      if (mate_[e.u] == kKekuleNone && mate_[e.v] == kKekuleNone) Match(e.u, e.v, k);
    }
    bool perfect = true;
    for (int x = 0; x < n_; ++x) {
      if (mate_[x] != kKekuleNone) continue;
      const int end = FindPath(x, -1);
      if (end == kKekuleNone) {
        perfect = false;
        continue;
      }
      Augment(end);
    }
    return perfect;
  }

  // With a perfect matching: decides every edge in order (1: double).
  void FirstStructure(std::span<uint8_t> isDouble) {
    for (uint32_t k = 0; k < edges_.size(); ++k) {
      const int u = edges_[k].u, v = edges_[k].v;
      if (!inR_[u] || !inR_[v]) continue;
      if (mate_[u] != v && !Rematch(u, v, k)) continue;
      mateEdge_[u] = mateEdge_[v] = k;
      inR_[u] = inR_[v] = 0;
      isDouble[k] = 1;
    }
  }

  // The matched edges of the current matching (1: double).
  void MatchedEdges(std::span<uint8_t> isDouble) const {
    for (int x = 0; x < n_; ++x)
      if (mate_[x] != kKekuleNone) isDouble[mateEdge_[x]] = 1;
  }

  bool Matched(int x) const { return mate_[x] != kKekuleNone; }

 private:
  void Match(int u, int v, uint32_t k) {
    mate_[u] = v;
    mate_[v] = u;
    mateEdge_[u] = mateEdge_[v] = k;
  }

  // Whether the undecided part keeps a perfect matching with edge k (u, v)
  // in it: u and v leave, their mates are left single, and an augmenting
  // path between those over later edges restores it. On failure the
  // matching is put back.
  bool Rematch(int u, int v, uint32_t k) {
    const int u2 = mate_[u], v2 = mate_[v];
    const uint32_t eu = mateEdge_[u], ev = mateEdge_[v];
    inR_[u] = inR_[v] = 0;
    mate_[u] = mate_[v] = mate_[u2] = mate_[v2] = kKekuleNone;
    const int end = FindPath(u2, static_cast<int64_t>(k));
    if (end != kKekuleNone) {
      Augment(end);
      Match(u, v, k);
      return true;
    }
    inR_[u] = inR_[v] = 1;
    Match(u, u2, eu);
    Match(v, v2, ev);
    return false;
  }

  bool Allowed(int to, uint32_t edge, int64_t after) const {
    return inR_[to] && static_cast<int64_t>(edge) > after;
  }

  void Touch(int x) {
    if (touched_[x]) return;
    touched_[x] = 1;
    touchedList_[numTouched_++] = x;
  }

  int Lca(int a, int b) {
    size_t marked = 0;
    for (;;) {
      a = base_[a];
      lcaMark_[a] = 1;
      lcaList_[marked++] = a;
      if (mate_[a] == kKekuleNone) break;
      a = p_[mate_[a]];
    }
    for (;;) {
      b = base_[b];
      if (lcaMark_[b]) break;
      b = p_[mate_[b]];
    }
    for (size_t i = 0; i < marked; ++i) lcaMark_[lcaList_[i]] = 0;
    return b;
  }

  void MarkPath(int v, int b, int child, uint32_t childEdge) {
    while (base_[v] != b) {
      blossom_[base_[v]] = blossom_[base_[mate_[v]]] = 1;
      p_[v] = child;
      pEdge_[v] = childEdge;
      child = mate_[v];
      childEdge = pEdge_[mate_[v]];
      v = p_[mate_[v]];
    }
  }

  // Edmonds' search from the single atom `root` over atoms still undecided
  // and edges after `after`; returns the single atom reached, or none. Only
  // the atoms the search touched are reset.
  int FindPath(int root, int64_t after) {
    for (size_t i = 0; i < numTouched_; ++i) {
      const int t = touchedList_[i];
      used_[t] = 0;
      touched_[t] = 0;
      p_[t] = kKekuleNone;
      base_[t] = t;
    }
    numTouched_ = 0;
    size_t queued = 0;
    Touch(root);
    used_[root] = 1;
    queue_[queued++] = root;
    for (size_t head = 0; head < queued; ++head) {
      const int v = queue_[head];
      for (uint32_t a = first_[v]; a < first_[v + 1]; ++a) {
        const int to = arcs_[a].nbr;
        const uint32_t edge = arcs_[a].edge;
        if (!Allowed(to, edge, after) || base_[v] == base_[to] || mate_[v] == to) continue;
        if (to == root || (mate_[to] != kKekuleNone && p_[mate_[to]] != kKekuleNone)) {
          const int cur = Lca(v, to);
          for (size_t i = 0; i < numTouched_; ++i) blossom_[touchedList_[i]] = 0;
          MarkPath(v, cur, to, edge);
          MarkPath(to, cur, v, edge);
          for (size_t i = 0; i < numTouched_; ++i) {
            const int t = touchedList_[i];
            if (!blossom_[base_[t]]) continue;
            base_[t] = cur;
            if (!used_[t]) {
              used_[t] = 1;
              queue_[queued++] = t;
            }
          }
        } else if (p_[to] == kKekuleNone) {
          Touch(to);
          p_[to] = v;
          pEdge_[to] = edge;
          if (mate_[to] == kKekuleNone) return to;
          const int next = mate_[to];
          Touch(next);
          used_[next] = 1;
          queue_[queued++] = next;
        }
      }
    }
    return kKekuleNone;
  }

  void Augment(int v) {
    while (v != kKekuleNone) {
      const int pv = p_[v];
      const int ppv = mate_[pv];
      Match(v, pv, pEdge_[v]);
      v = ppv;
    }
  }

  std::span<const KekuleEdge> edges_;
  int n_;
  std::span<uint32_t> first_;
  std::span<KekuleArc> arcs_;
  std::span<int> mate_;
  std::span<uint32_t> mateEdge_;
  std::span<uint8_t> inR_;
  std::span<uint8_t> used_;
  std::span<uint8_t> touched_;
  std::span<uint8_t> blossom_;
  std::span<uint8_t> lcaMark_;
  std::span<int> p_;
  std::span<uint32_t> pEdge_;
  std::span<int> base_;
  // A search touches, queues and marks each atom at most once.
  std::span<int> touchedList_;
  std::span<int> queue_;
  std::span<int> lcaList_;
  size_t numTouched_ = 0;
};

}  // namespace

namespace {

// Whether a connected set of open candidates is one ring of an even number
// of atoms: as many bonds as atoms, two at every atom.
bool KekuleIsEvenRing(std::span<const uint32_t> atoms, size_t numBonds, std::span<const uint32_t> degree) {
  if (numBonds != atoms.size() || atoms.size() % 2 != 0) return false;
  for (const uint32_t a : atoms)
    if (degree[a + 1] - degree[a] != 2) return false;
  return true;
}

// Open candidates that cannot become double (an end out of range, both
// ends one atom, an end that needs nothing) are settled single first.
void KekuleSettleUnusable(KxBondBase* const* cand, const unsigned int* need, unsigned int numAtoms,
                          unsigned int* fixed, unsigned int numBonds, unsigned char* order, const uint32_t* bgnIdx,
                          const uint32_t* endIdx) {
  for (unsigned int i = 0; i < numBonds; ++i) {
    if (!cand[i] || fixed[i] != 0) continue;
    const uint32_t b = bgnIdx[i], e = endIdx[i];
    if (b >= numAtoms || e >= numAtoms || b == e || need[b] != 0 || need[e] != 0) {
      order[i] = 1;
      fixed[i] = 1;
    }
  }
}

// The component search by matching over settled arrays: the first
// structure of every connected set that has one; a maximum matching's
// double bonds in each set that has none.
bool KekuleMatchAll(KxBondBase* const* cand, unsigned int* need, unsigned int numAtoms, unsigned int* fixed,
                    unsigned int numBonds, unsigned char* order, const uint32_t* bgnIdx, const uint32_t* endIdx,
                    KxScratchArena& arena) {
  std::span<uint32_t> degree = arena.Array<uint32_t>(numAtoms + size_t{1}, 0);
  for (unsigned int i = 0; i < numBonds; ++i) {
    if (!cand[i] || fixed[i] != 0) continue;
    ++degree[bgnIdx[i] + 1];
    ++degree[endIdx[i] + 1];
  }
  // Open candidates by atom, to gather the connected sets.
  for (unsigned int a = 0; a < numAtoms; ++a) degree[a + 1] += degree[a];
  std::span<uint32_t> byAtom = arena.Uninit<uint32_t>(degree[numAtoms]);
  {
    std::span<uint32_t> fill = arena.Uninit<uint32_t>(numAtoms);
    std::copy(degree.begin(), degree.end() - 1, fill.begin());
    for (unsigned int i = 0; i < numBonds; ++i) {
      if (!cand[i] || fixed[i] != 0) continue;
      byAtom[fill[bgnIdx[i]]++] = i;
      byAtom[fill[endIdx[i]]++] = i;
    }
  }

  bool result = true;
  unsigned int stamp = 2;
  std::span<int> local = arena.Array<int>(numAtoms, kKekuleNone);
  std::span<uint8_t> taken = arena.Array<uint8_t>(numBonds, 0);
  // One set at a time: its atoms, its bonds, the walk's stack.
  std::span<uint32_t> atoms = arena.Uninit<uint32_t>(numAtoms);
  std::span<uint32_t> bonds = arena.Uninit<uint32_t>(numBonds);
  std::span<uint32_t> stack = arena.Uninit<uint32_t>(numAtoms);
  for (unsigned int i = 0; i < numBonds; ++i) {
    if (!cand[i] || fixed[i] != 0 || taken[i]) continue;
    size_t numSetAtoms = 0, numSetBonds = 0, top = 0;
    taken[i] = 1;
    bonds[numSetBonds++] = i;
    for (uint32_t a : {bgnIdx[i], endIdx[i]}) {
      local[a] = static_cast<int>(numSetAtoms);
      atoms[numSetAtoms++] = a;
      stack[top++] = a;
    }
    while (top != 0) {
      const uint32_t a = stack[--top];
      for (uint32_t k = degree[a]; k < degree[a + 1]; ++k) {
        const uint32_t b = byAtom[k];
        if (taken[b]) continue;
        taken[b] = 1;
        bonds[numSetBonds++] = b;
        const uint32_t other = bgnIdx[b] == a ? endIdx[b] : bgnIdx[b];
        if (local[other] != kKekuleNone) continue;
        local[other] = static_cast<int>(numSetAtoms);
        atoms[numSetAtoms++] = other;
        stack[top++] = other;
      }
    }
    std::sort(bonds.begin(), bonds.begin() + static_cast<std::ptrdiff_t>(numSetBonds));
    if (KekuleIsEvenRing(atoms.first(numSetAtoms), numSetBonds, degree)) {
      // One ring of an even number of atoms has two structures; the first
      // in bond order has its lowest bond double, and the rest alternates.
      const uint32_t start = bonds[0];
      uint32_t via = start, x = endIdx[start];
      bool isDouble = true;
      for (;;) {
        order[via] = isDouble ? 2 : 1;
        fixed[via] = stamp;
        const uint32_t next = byAtom[degree[x]] == via ? byAtom[degree[x] + 1] : byAtom[degree[x]];
        if (next == start) break;
        x = bgnIdx[next] == x ? endIdx[next] : bgnIdx[next];
        via = next;
        isDouble = !isDouble;
      }
      for (size_t k = 0; k < numSetAtoms; ++k) {
        need[atoms[k]] = stamp;
        local[atoms[k]] = kKekuleNone;
      }
      stamp += static_cast<unsigned int>(numSetBonds);
      continue;
    }
    std::span<KekuleEdge> edges = arena.Uninit<KekuleEdge>(numSetBonds);
    for (size_t k = 0; k < numSetBonds; ++k) edges[k] = {bonds[k], local[bgnIdx[bonds[k]]], local[endIdx[bonds[k]]]};
    KekuleComponent comp(edges, static_cast<int>(numSetAtoms), arena);
    std::span<uint8_t> isDouble = arena.Array<uint8_t>(numSetBonds, 0);
    if (comp.MaximumMatching()) {
      comp.FirstStructure(isDouble);
    } else {
      result = false;
      comp.MatchedEdges(isDouble);
    }
    for (size_t k = 0; k < numSetBonds; ++k) {
      order[bonds[k]] = isDouble[k] ? 2 : 1;
      fixed[bonds[k]] = stamp;
    }
    for (size_t k = 0; k < numSetAtoms; ++k) {
      if (comp.Matched(static_cast<int>(k))) need[atoms[k]] = stamp;
      local[atoms[k]] = kKekuleNone;
    }
    stamp += static_cast<unsigned int>(numSetBonds);
  }
  return result;
}

// Work allowed to the step-by-step search before it gives up: a count of
// bonds looked at while propagating plus entries scanned while undoing.
// Backtracking is exponential on a large odd system (an 11 x 11 grid);
// past this the matching's result stands instead.
constexpr uint64_t kKekuleBacktrackBudget = uint64_t{1} << 22;

// The backtracking search itself, step for step. Where some connected set
// has no structure, the orders every candidate keeps are those its last
// failed attempt left behind, so only the search itself can say which
// bonds they are. Undo is by stamp comparison and leaves order[] alone;
// both the choices and the propagation run on explicit stacks.
class KekuleBacktrack {
 public:
  KekuleBacktrack(KxBondBase* const* cand, unsigned int* need, unsigned int numAtoms, unsigned int* fixed,
                  unsigned int numBonds, unsigned char* order, const uint32_t* bgnIdx, const uint32_t* endIdx,
                  KxScratchArena& arena)
      : cand_(cand), need_(need), fixed_(fixed), order_(order), bgn_(bgnIdx), end_(endIdx),
        numBonds_(numBonds), member_(arena.Array<uint32_t>(numBonds, 0)) {
    // The open candidates, and each atom's open candidates in the order
    // the atom lists its bonds (propagation walks them in that order).
    std::span<uint8_t> open = arena.Array<uint8_t>(numBonds, 0);
    std::span<uint8_t> seen = arena.Array<uint8_t>(numAtoms, 0);
    std::vector<std::pair<uint32_t, const KxAtomBase*>> atoms;
    for (unsigned int i = 0; i < numBonds; ++i) {
      if (!cand[i] || fixed[i] != 0) continue;
      open[i] = 1;
      openBonds_.push_back(i);
      const uint32_t ends[2] = {bgnIdx[i], endIdx[i]};
      for (int k = 0; k < 2; ++k) {
        if (seen[ends[k]]) continue;
        seen[ends[k]] = 1;
        atoms.emplace_back(ends[k], k == 0 ? cand[i]->GetBgn() : cand[i]->GetEnd());
      }
    }
    std::sort(atoms.begin(), atoms.end());
    first_ = arena.Array<uint32_t>(numAtoms + size_t{1}, 0);
    for (const auto& entry : atoms) {
      const uint32_t a = entry.first;
      const KxAtomBase* atom = entry.second;
      atoms_.push_back(a);
      if (!atom) continue;
      KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
        const unsigned int idx = bond->GetIdx();
        if (idx < numBonds && open[idx] && cand[idx] == bond && (bgnIdx[idx] == a || endIdx[idx] == a)) {
          arcs_.push_back(idx);
          ++first_[a + 1];
        }
      });
    }
    for (unsigned int a = 0; a < numAtoms; ++a) first_[a + 1] += first_[a];
    frames_.resize(arcs_.size() + 1);
    steps_.resize(openBonds_.size() + 1);
  }

  // The joint search over every open candidate from stamp 2, and when it
  // fails the component search over what it left; the joint result.
  bool Joint() {
    const bool ok = Assign(openBonds_, 0, 2);
    if (!ok && !exhausted_) Components();
    return ok;
  }

  // Connected set by connected set in bond index order, stamps going on
  // from 2 by one more than the bonds each set adds to its first.
  bool Components() {
    bool result = true;
    unsigned int stamp = 2;
    std::vector<uint32_t> list, stack;
    for (unsigned int i = 0; i < numBonds_; ++i) {
      if (!cand_[i] || fixed_[i] != 0) continue;
      ++generation_;
      list.assign(1, i);
      member_[i] = generation_;
      stack.assign({bgn_[i], end_[i]});
      while (!stack.empty()) {
        const uint32_t a = stack.back();
        stack.pop_back();
        for (uint32_t p = first_[a]; p < first_[a + 1]; ++p) {
          const uint32_t b = arcs_[p];
          if (fixed_[b] != 0 || member_[b] == generation_) continue;
          member_[b] = generation_;
          list.push_back(b);
          stack.push_back(Other(b, a));
        }
      }
      const unsigned int added = static_cast<unsigned int>(list.size() - 1);
      std::sort(list.begin(), list.end());
      const size_t from = static_cast<size_t>(std::lower_bound(list.begin(), list.end(), i) - list.begin());
      if (!Assign(list, from, stamp)) result = false;
      if (exhausted_) return false;
      stamp += 1 + added;
    }
    return result;
  }

  bool Exhausted() const { return exhausted_; }

 private:
  struct Frame {
    uint32_t atom;
    uint32_t arc;  // next of its bonds to make single
  };
  struct Step {
    size_t pos;
    unsigned int stamp;
  };

  uint32_t Other(uint32_t bond, uint32_t atom) const { return bgn_[bond] == atom ? end_[bond] : bgn_[bond]; }

  bool Spend(uint64_t work) {
    spent_ += work;
    if (spent_ <= kKekuleBacktrackBudget) return true;
    exhausted_ = true;
    return false;
  }

  // The forced choices from one atom: an atom with a double bond makes its
  // open bonds single and goes on from their other atoms; an atom needing
  // one with a single open bond makes it double and goes on from the
  // other atom. Fails at an atom that needs one and has no open bond left,
  // or at a forced double bond to an atom that already has one.
  bool Propagate(uint32_t atom, unsigned int stamp) {
    size_t top = 0;
    for (;;) {
      if (!Spend(first_[atom + 1] - first_[atom] + 1)) return false;
      unsigned int numOpen = 0;
      uint32_t lastOpen = 0;
      for (uint32_t p = first_[atom]; p < first_[atom + 1]; ++p) {
        if (fixed_[arcs_[p]] != 0) continue;
        ++numOpen;
        lastOpen = arcs_[p];
      }
      if (numOpen == 0) {
        if (need_[atom] == 0) return false;
      } else if (need_[atom] != 0) {
        frames_[top++] = {atom, first_[atom]};
      } else if (numOpen == 1) {
        need_[atom] = stamp;
        order_[lastOpen] = 2;
        fixed_[lastOpen] = stamp;
        const uint32_t other = Other(lastOpen, atom);
        if (need_[other] != 0) return false;
        need_[other] = stamp;
        atom = other;
        continue;
      }
      // Back to the closest atom with open bonds still to make single.
      bool next = false;
      while (top != 0 && !next) {
        Frame& f = frames_[top - 1];
        while (f.arc < first_[f.atom + 1] && fixed_[arcs_[f.arc]] != 0) ++f.arc;
        if (f.arc == first_[f.atom + 1]) {
          --top;
          continue;
        }
        const uint32_t bond = arcs_[f.arc++];
        order_[bond] = 1;
        fixed_[bond] = stamp;
        atom = Other(bond, f.atom);
        next = true;
      }
      if (!next) return true;
    }
  }

  // Every need and fixed entry at or above `stamp` back to 0.
  void Undo(unsigned int stamp) {
    Spend(atoms_.size() + openBonds_.size());
    for (const uint32_t a : atoms_)
      if (need_[a] >= stamp) need_[a] = 0;
    for (const uint32_t i : openBonds_)
      if (fixed_[i] >= stamp) fixed_[i] = 0;
  }

  bool Choose(uint32_t bond, unsigned int stamp) {
    return Propagate(bgn_[bond], stamp + 1) && Propagate(end_[bond], stamp + 2);
  }

  // The first open bond of `list` from `pos` tries double, then single;
  // each choice propagates from its begin atom, then its end atom, and the
  // search goes on with the next open bond and the stamp three higher.
  // Only steps still on their double choice are kept: a failure returns to
  // the latest of them and undoes everything it and its successors did.
  bool Assign(std::span<const uint32_t> list, size_t pos, unsigned int stamp) {
    size_t top = 0;
    for (;;) {
      while (pos < list.size() && fixed_[list[pos]] != 0) ++pos;
      if (pos == list.size()) return true;
      uint32_t bond = list[pos];
      order_[bond] = 2;
      fixed_[bond] = stamp;
      need_[bgn_[bond]] = need_[end_[bond]] = stamp + 1;
      if (Choose(bond, stamp)) {
        steps_[top++] = {pos, stamp};
        ++pos;
        stamp += 3;
        continue;
      }
      for (;;) {
        if (exhausted_) return false;
        Undo(stamp + 1);
        order_[bond] = 1;
        if (Choose(bond, stamp)) break;
        if (exhausted_ || top == 0) return false;
        --top;
        pos = steps_[top].pos;
        stamp = steps_[top].stamp;
        bond = list[pos];
      }
      ++pos;
      stamp += 3;
    }
  }

  KxBondBase* const* cand_;
  unsigned int* need_;
  unsigned int* fixed_;
  unsigned char* order_;
  const uint32_t* bgn_;
  const uint32_t* end_;
  unsigned int numBonds_;
  std::span<uint32_t> member_;  // the generation of the set a bond was gathered into
  uint32_t generation_ = 0;
  std::vector<uint32_t> openBonds_;  // ascending
  std::vector<uint32_t> atoms_;      // ascending
  std::span<uint32_t> first_;
  std::vector<uint32_t> arcs_;  // open candidates by atom
  std::vector<Frame> frames_;
  std::vector<Step> steps_;
  uint64_t spent_ = 0;
  bool exhausted_ = false;
};

// The search over the caller's arrays: `joint` for KxKekulize's joint
// search below 256 atom indices followed by the component search, else the
// component search alone. A matching first tells whether every connected
// set has a structure; when it does, its orders are the search's. When one
// has none, the search runs step for step from the same starting arrays;
// should that run past its budget, the matching's result stands.
bool KekuleSearchOver(KxBondBase* const* cand, unsigned int* need, unsigned int numAtoms, unsigned int* fixed,
                      unsigned int numBonds, unsigned char* order, const uint32_t* bgnIdx, const uint32_t* endIdx,
                      bool joint, KxScratchArena& arena) {
  if (numBonds == 0) return true;
  KekuleSettleUnusable(cand, need, numAtoms, fixed, numBonds, order, bgnIdx, endIdx);
  std::span<unsigned int> need0 = arena.Uninit<unsigned int>(numAtoms);
  std::span<unsigned int> fixed0 = arena.Uninit<unsigned int>(numBonds);
  std::span<unsigned char> order0 = arena.Uninit<unsigned char>(numBonds);
  std::copy(need, need + numAtoms, need0.begin());
  std::copy(fixed, fixed + numBonds, fixed0.begin());
  std::copy(order, order + numBonds, order0.begin());
  const auto restore = [&] {
    std::copy(need0.begin(), need0.end(), need);
    std::copy(fixed0.begin(), fixed0.end(), fixed);
    std::copy(order0.begin(), order0.end(), order);
  };
  if (KekuleMatchAll(cand, need, numAtoms, fixed, numBonds, order, bgnIdx, endIdx, arena)) return true;
  restore();
  KekuleBacktrack search(cand, need, numAtoms, fixed, numBonds, order, bgnIdx, endIdx, arena);
  const bool ok = joint ? search.Joint() : search.Components();
  if (!search.Exhausted()) return ok;
  restore();
  return KekuleMatchAll(cand, need, numAtoms, fixed, numBonds, order, bgnIdx, endIdx, arena);
}

}  // namespace

bool KxKekuleSearch(KxBondBase** cand, unsigned int* need, unsigned int numAtoms, unsigned int* fixed,
                    unsigned int numBonds, unsigned char* order) {
  if (numBonds == 0) return true;
  KxScratchArena arena;
  std::span<uint32_t> bgnIdx = arena.Array<uint32_t>(numBonds, 0);
  std::span<uint32_t> endIdx = arena.Array<uint32_t>(numBonds, 0);
  for (unsigned int i = 0; i < numBonds; ++i) {
    if (!cand[i] || fixed[i] != 0) continue;
    bgnIdx[i] = cand[i]->GetBgnIdx();
    endIdx[i] = cand[i]->GetEndIdx();
  }
  return KekuleSearchOver(cand, need, numAtoms, fixed, numBonds, order, bgnIdx.data(), endIdx.data(), false, arena);
}

namespace {

// KxKekulize over the molecule's live bonds and atoms in iteration order,
// as classes Bond and Atom: a graph molecule's own final classes (direct
// calls) or the interfaces.
template <class Bond, class Atom>
bool KekulizeOver(KxMolBase& mol, std::span<KxBondBase* const> bondList, std::span<KxAtomBase* const> atomList,
                  KxScratchArena& arena) {
  const unsigned int numAtoms = mol.GetMaxAtomIdx();
  const unsigned int numBonds = mol.GetMaxBondIdx();
  std::span<unsigned int> need = arena.Array<unsigned int>(numAtoms, kKekuleOffBond);
  std::span<unsigned int> fixed = arena.Array<unsigned int>(numBonds, 1);
  std::span<KxBondBase*> cand = arena.Array<KxBondBase*>(numBonds, nullptr);
  std::span<unsigned char> order = arena.Array<unsigned char>(numBonds, 1);
  std::span<uint32_t> bgnIdx = arena.Array<uint32_t>(numBonds, 0);
  std::span<uint32_t> endIdx = arena.Array<uint32_t>(numBonds, 0);
  bool aromatic = false;
  for (KxBondBase* item : bondList) {
    Bond* bond = static_cast<Bond*>(item);
    const unsigned int t = bond->GetIntType();
    if (t == 5) {
      bond->SetOrder(1);
      const unsigned int idx = bond->GetIdx();
      const KxAtomBase* bgn = bond->GetBgn();
      const KxAtomBase* end = bond->GetEnd();
      if (idx >= numBonds || !bgn || !end) continue;
      const unsigned int b = bgn->GetIdx(), e = end->GetIdx();
      if (b >= numAtoms || e >= numAtoms) continue;
      need[b] = 0;
      need[e] = 0;
      cand[idx] = bond;
      fixed[idx] = 0;
      bgnIdx[idx] = b;
      endIdx[idx] = e;
      aromatic = true;
    } else if (t >= 1 && t <= 4) {
      bond->SetOrder(t);
    } else {
      return FailKekuleBondType();
    }
  }
  if (!aromatic) return true;
  for (KxAtomBase* item : atomList) {
    const Atom& atom = *static_cast<const Atom*>(item);
    const unsigned int a = atom.GetIdx();
    if (a >= numAtoms) continue;
    if (need[a] == kKekuleOffBond) {
      need[a] = 1;
      continue;
    }
    const unsigned int val = atom.GetValence();
    const int target = KxKekuleTargetValence(atom.GetAtomicNum(), atom.GetFormalCharge(), val);
    need[a] = target >= 0 && val < static_cast<unsigned int>(target) ? 0 : 1;
  }
  for (unsigned int i = 0; i < numBonds; ++i) {
    if (!cand[i]) continue;
    if (need[bgnIdx[i]] != 0 || need[endIdx[i]] != 0) {
      cand[i] = nullptr;
      fixed[i] = 1;
    }
  }
  // With a structure, the joint search's first one (below 256 atom
  // indices) is the union of the components' first ones; without, the
  // two differ in what they leave behind.
  const bool ok = KekuleSearchOver(cand.data(), need.data(), numAtoms, fixed.data(), numBonds, order.data(),
                                   bgnIdx.data(), endIdx.data(), numAtoms < 256, arena);
  for (unsigned int i = 0; i < numBonds; ++i)
    if (cand[i]) static_cast<Bond*>(cand[i])->SetOrder(order[i]);
  return ok;
}

}  // namespace

bool KxKekulize(KxMolBase& mol) {
  using perception_internal::KxGraphAtom;
  using perception_internal::KxGraphBond;
  KxScratchArena arena;
  if (const KxMolStorage* store = perception_internal::KxPlainGraphStorage(mol))
    return KekulizeOver<KxGraphBond, KxGraphAtom>(mol, store->GetBondVector(), store->GetAtomVector(), arena);
  // Other classes: their live items gathered first (the walk changes no
  // membership, so the order is the iterators' own).
  std::vector<KxBondBase*> bonds;
  std::vector<KxAtomBase*> atoms;
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) bonds.push_back(it->CurrentPtr());
  }
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(it->CurrentPtr());
  }
  return KekulizeOver<KxBondBase, KxAtomBase>(mol, bonds, atoms, arena);
}

}  // namespace KxChem
