// The order in which the ring step meets the atoms of a fused ring system.
// Each ring it examines works on the state the rings before it left (a
// hydrogen or charge placed for one ring changes the count of its
// neighbour), so the order decides tautomers and charges. Taken from the
// file, the same molecule read from two files that list its atoms or CONECT
// records differently came out as two molecules; taken from the atoms'
// surroundings in the bond graph, it is the molecule's own.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// How far from the system the surroundings are read: past the substituents
// of the ring atoms to the groups that tell two alike ring atoms apart, while
// a protein's ring reads only its own residue.
constexpr unsigned int kRadius = 4;
constexpr unsigned int kNearRadius = 2;

uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h *= 0xff51afd7ed558ccdULL;
  return h ^ (h >> 33);
}

struct Ball {
  // Atoms within kRadius bonds of the system, the system's own first; the
  // neighbours of each within the ball with the bond orders.
  std::vector<const KxAtomBase*> atoms;
  std::vector<uint32_t> first;
  std::vector<std::pair<uint32_t, uint32_t>> arcs;  // (neighbour, order)
  std::vector<uint64_t> colour;
  std::vector<uint64_t> next;
  std::vector<uint64_t> keys;
};

// Classes among the system's own atoms (the first `own` of the ball), by
// `colour` (the ball's, or the next round's).
size_t Distinct(const std::vector<uint64_t>& colour, size_t own, std::vector<uint64_t>& scratch) {
  // Most systems have a few atoms: each counted unless an earlier one
  // matches it, without a copy and a sort.
  constexpr size_t kFew = 32;
  if (own <= kFew) {
    size_t classes = 0;
    for (size_t i = 0; i < own; ++i) {
      size_t j = 0;
      while (j < i && colour[j] != colour[i]) ++j;
      classes += j == i;
    }
    return classes;
  }
  scratch.assign(colour.begin(), colour.begin() + static_cast<std::ptrdiff_t>(own));
  std::sort(scratch.begin(), scratch.end());
  return static_cast<size_t>(std::unique(scratch.begin(), scratch.end()) - scratch.begin());
}

// Colour refinement until the system's own atoms are all apart, or their
// classes have stopped splitting for two rounds (a split further out shows
// within two), or the surroundings read reach the ball's edge.
void Refine(Ball& b, size_t own, unsigned int rounds, std::vector<uint64_t>& scratch) {
  size_t classes = Distinct(b.colour, own, scratch);
  unsigned int still = 0;
  for (unsigned int round = 0; round < rounds && classes < own && still < 2; ++round) {
    b.next.resize(b.colour.size());
    auto step = [&](size_t i) {
      // An atom has a few bonds as a rule: its keys sorted in place on the
      // stack, without std::sort's setup.
      constexpr size_t kFewBonds = 16;
      uint64_t few[kFewBonds];
      const size_t n = b.first[i + 1] - b.first[i];
      uint64_t* keys = few;
      if (n > kFewBonds) {
        b.keys.resize(n);
        keys = b.keys.data();
      }
      for (size_t k = 0; k < n; ++k) {
        const auto& arc = b.arcs[b.first[i] + k];
        keys[k] = Mix(arc.second, b.colour[arc.first]);
      }
      if (n > kFewBonds) std::sort(keys, keys + n);
      for (size_t k = 1; k < n; ++k) {
        const uint64_t key = keys[k];
        size_t j = k;
        for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
        keys[j] = key;
      }
      uint64_t h = b.colour[i];
      for (size_t k = 0; k < n; ++k) h = Mix(h, keys[k]);
      b.next[i] = h;
    };
    for (size_t i = 0; i < own; ++i) step(i);
    const size_t now = Distinct(b.next, own, scratch);
    // Once the system's atoms are all apart nothing reads the colours of
    // the atoms around them again: their round is left out.
    if (now < own)
      for (size_t i = own; i < b.atoms.size(); ++i) step(i);
    b.colour.swap(b.next);
    still = now == classes ? still + 1 : 0;
    classes = now;
  }
}

// The atoms within `radius` bonds of the system, the system's own first,
// with their bonds among them and their first colours; the number of the
// system's own.
size_t BuildBall(const OrderState& s, const std::vector<KxAtomBase*>& system, unsigned int radius, Ball& b) {
  // Each use of a thread_local in the loops below would be a TLS lookup.
  thread_local std::vector<int32_t> localStore;
  std::vector<int32_t>* localPtr = &localStore;
  asm("" : "+r"(localPtr));
  std::vector<int32_t>& local = *localPtr;
  const uint32_t bound = s.mol.GetMaxAtomIdx();
  if (local.size() < bound) local.resize(bound, -1);
  b.atoms.clear();
  b.first.clear();
  b.arcs.clear();
  b.colour.clear();
  for (const KxAtomBase* a : system) {
    if (local[s.Idx(a)] >= 0) continue;
    local[s.Idx(a)] = static_cast<int32_t>(b.atoms.size());
    b.atoms.push_back(a);
  }
  const size_t own = b.atoms.size();
  // Breadth first, a shell at a time: which atoms the ball holds depends on
  // distances only. An atom short of the edge is met before any atom of the
  // edge, with all its neighbours in the ball once its bonds are read; the
  // edge's atoms, met last, read their bonds into atoms already held.
  size_t shellEnd = own;
  unsigned int shell = 0;
  for (size_t i = 0; i < b.atoms.size(); ++i) {
    if (i == shellEnd) {
      ++shell;
      shellEnd = b.atoms.size();
    }
    const KxAtomBase* a = b.atoms[i];
    const bool inner = shell < radius;
    b.first.push_back(static_cast<uint32_t>(b.arcs.size()));
    s.ForEachBond(a, [&](KxBondBase* bond) {
      const KxAtomBase* nbr = s.Nbr(bond, a);
      if (!nbr || s.Idx(nbr) >= bound) return;
      int32_t& at = local[s.Idx(nbr)];
      if (at < 0) {
        if (!inner) return;
        at = static_cast<int32_t>(b.atoms.size());
        b.atoms.push_back(nbr);
      }
      b.arcs.emplace_back(static_cast<uint32_t>(at), s.Order(bond));
    });
    // What the rules read of an atom, and what the ring step changes.
    const KxAtomBaseImpl* impl = s.graph ? &static_cast<const KxGraphAtom*>(a)->GetImpl() : nullptr;
    uint64_t h = Mix(s.Z(a), s.Degree(a));
    h = Mix(h, impl ? impl->implicitHCount : a->GetImplicitHCount());
    h = Mix(h, static_cast<uint64_t>((impl ? impl->formalCharge : a->GetFormalCharge()) + 16));
    h = Mix(h, static_cast<uint64_t>(s.hyb[s.Idx(a)]) << 8 | s.unsat[s.Idx(a)] << 4 | s.InRing(a) << 1 |
                   s.Aromatic(a));
    b.colour.push_back(h);
  }
  b.first.push_back(static_cast<uint32_t>(b.arcs.size()));
  for (const KxAtomBase* a : b.atoms) local[s.Idx(a)] = -1;
  return own;
}

}  // namespace

// Flattened: the ball and its refinement rounds inlined.
[[gnu::flatten]] void KxRankRingSystem(const OrderState& s, const std::vector<KxAtomBase*>& system, std::vector<KxAtomBase*>& ranked) {
  // Kept from one system to the next, as the ring walk keeps its tables.
  thread_local Ball ballStore;
  thread_local std::vector<uint64_t> scratchStore;
  thread_local std::vector<uint32_t> orderStore;
  // Taken once: the lambdas and loops below would each look them up again.
  // The empty asm hides where the pointers come from, or the compiler
  // specialises Refine and BuildBall on these thread_locals and puts a
  // lookup back in every step of their loops.
  Ball* ball = &ballStore;
  std::vector<uint64_t>* scratchPtr = &scratchStore;
  std::vector<uint32_t>* orderPtr = &orderStore;
  asm("" : "+r"(ball), "+r"(scratchPtr), "+r"(orderPtr));
  Ball& b = *ball;
  std::vector<uint64_t>& scratch = *scratchPtr;
  // The near surroundings first: they tell the atoms of most systems apart
  // (a histidine's, a base's); the far ones where they do not.
  unsigned int radius = kNearRadius;
  const size_t own = BuildBall(s, system, radius, b);
  Refine(b, own, radius, scratch);
  if (Distinct(b.colour, own, scratch) < own) {
    radius = kRadius;
    BuildBall(s, system, radius, b);
    Refine(b, own, radius, scratch);
  }
  // Atoms of the system still alike are alike as far as the ball reads
  // (mirror images in a symmetric system as a rule): one of the smallest
  // such class is set apart and the rest refined from it, so that the
  // choices after it follow from that one, whichever atom it was.
  std::vector<uint32_t>& order = *orderPtr;
  order.resize(own);
  auto sortOrder = [&] {
    for (uint32_t i = 0; i < own; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
      return b.colour[x] != b.colour[y] ? b.colour[x] < b.colour[y] : x < y;
    });
  };
  sortOrder();
  for (size_t round = 0; round < own; ++round) {
    size_t tie = own;
    for (size_t k = 1; k < own && tie == own; ++k)
      if (b.colour[order[k]] == b.colour[order[k - 1]]) tie = k - 1;
    if (tie == own) break;
    b.colour[order[tie]] = Mix(b.colour[order[tie]], 0x5eed);
    Refine(b, own, radius, scratch);
    sortOrder();
  }
  ranked.resize(own);
  for (size_t k = 0; k < own; ++k) ranked[k] = const_cast<KxAtomBase*>(b.atoms[order[k]]);
}

}  // namespace KxChem::bond_orders_internal
