/*
 * Decides whether a molecule or a query has one screen feature: a linear path of elements and bond
 * orders, a ring of them kept inside an atom mask, or a central atom with at least three heavy
 * neighbours carrying given (order, element) pairs. Feature lists are flat numbers: an element,
 * then an order and an element for each step. Molecule tests use the flat index-based graph kept
 * in the molecule's screen scope when there is one and it could be built. Otherwise they use the
 * templated Walker over the molecule's own iterators, with the same rules. Query tests read
 * requirements from atom and bond expressions, and a query that expands into alternatives must
 * show the feature in every one of them.
 */
#include "chem/screens/screen_paths.h"

#include <memory>

#include "chem/query/expr_analysis.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/screens_internal.h"

namespace KxChem {

using screens_internal::ForEach;
using screens_internal::QueryAtomOf;
using screens_internal::RequiresElement;
using screens_internal::RequiresOrder;

namespace {

// How the two sides read atoms and bonds.
struct MoleculePathSide {
  // A molecule atom has one element, so the test is plain equality of atomic number.
  static bool HasElement(const KxAtomBase& a, uint32_t e) { return a.GetAtomicNum() == e; }
  // Order 0 is a wildcard. With lenient set, an aromatic bond passes for any order. A null bond,
  // meaning the two atoms are not bonded, always fails.
  static bool BondHasOrder(const KxBondBase* b, uint32_t order, bool lenient) {
    return b && (order == 0 || b->GetOrder() == order || (lenient && b->IsAromatic()));
  }
  // The first ring bond of a ring path: an aromatic bond always stands in.
  static bool FirstBondHasOrder(const KxBondBase* b, uint32_t order, bool) {
    return b && (order == 0 || b->GetOrder() == order || b->IsAromatic());
  }
};

// On the query side a feature counts only when the expression requires it. An atom without a query
// part (QueryAtomOf gives null) fails, and so does one whose expression does not require element
// e.
struct QueryPathSide {
  static bool HasElement(const KxAtomBase& a, uint32_t e) {
    const KxQAtomBase* q = QueryAtomOf(&a);
    return q && RequiresElement(q->GetExpr(), e);
  }
  // A bond that is not a query bond gives null from the cast and then fails.
  static bool BondHasOrder(const KxBondBase* b, uint32_t order, bool lenient) {
    return KxScreenQueryBondHasOrder(dynamic_cast<const KxQBondBase*>(b), order, lenient);
  }
  // Unlike the molecule side, the first ring bond gets no extra allowance here: it obeys the same
  // lenient flag as every other bond.
  static bool FirstBondHasOrder(const KxBondBase* b, uint32_t order, bool lenient) {
    return BondHasOrder(b, order, lenient);
  }
};

// Depth-first walks with a visited mark per atom index; their depth is the
// pattern's length, never the molecule's size.
template <class Side>
class Walker {
 public:
  // visited_ is indexed by atom index up to GetMaxAtomIdx. lenient_ is fixed once per list.
  Walker(const KxMolBase& mol, const KxScreenNumberList& list)
      : mol_(mol), list_(list), visited_(mol.GetMaxAtomIdx(), 0), lenient_(KxScreenPathMayBeAromatic(list)) {}

  // list_[0] is the start element, list_[2i+1] the order of bond i and list_[2i+2] the element it
  // reaches, so n is the number of bonds; [6,1,8] gives n=1, a carbon single-bonded to an oxygen.
  // Each start is unmarked after its search, so visited_ is all zero between starts.
  bool Path() {
    const uint32_t n = static_cast<uint32_t>(list_.size() / 2);
    bool found = false;
    ForEach(mol_.GetAtoms(), [&](const KxAtomBase& a) {
      if (found || !Side::HasElement(a, list_[0])) return;
      Mark(a, 1);
      found = PathFrom(a, 0, n);
      Mark(a, 0);
    });
    return found;
  }

  // list_[2i] is ring atom i's element and list_[2i+1] the order of the bond leaving it; the last
  // bond closes back to the start. Atoms outside mask, or past its end, are pre-marked visited so
  // no walk enters them. The n==0 test also keeps an empty list from being read.
  bool Ring(const std::vector<bool>& mask) {
    const uint32_t n = static_cast<uint32_t>(list_.size() / 2);
    if (n == 0 || n > mol_.NumAtoms()) return false;
    for (uint32_t i = 0; i < visited_.size(); ++i) visited_[i] = (i < mask.size() && mask[i]) ? 0 : 1;
    bool found = false;
    ForEach(mol_.GetAtoms(), [&](const KxAtomBase& start) {
      if (found || Visited(start) || !Side::HasElement(start, list_[0])) return;
      ForEach(start.GetBonds(), [&](const KxBondBase& b) {
        if (found || !b.IsInRing() || !Side::FirstBondHasOrder(&b, list_[1], lenient_)) return;
        Mark(start, 1);
        // start stays marked so the walk cannot pass through it mid-ring. RingFrom accepts start
        // only on the closing step.
        found = RingFrom(*b.GetNbr(&start), start, 1, n);
        if (!found) Mark(start, 0);
      });
    });
    return found;
  }

 private:
  // An index outside visited_ counts as visited, so such an atom is never entered, and Mark
  // ignores it.
  bool Visited(const KxAtomBase& a) const { return a.GetIdx() >= visited_.size() || visited_[a.GetIdx()] != 0; }
  void Mark(const KxAtomBase& a, uint8_t v) {
    if (a.GetIdx() < visited_.size()) visited_[a.GetIdx()] = v;
  }

  // i counts the bonds already matched. Marks are undone on return so that sibling branches start
  // from the same state.
  bool PathFrom(const KxAtomBase& atom, uint32_t i, uint32_t n) {
    if (i == n) return true;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(atom.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase& x = it->Current();
      if (Visited(x) || !Side::HasElement(x, list_[2 * i + 2])) continue;
      if (!Side::BondHasOrder(mol_.GetBond(&atom, &x), list_[2 * i + 1], lenient_)) continue;
      Mark(x, 1);
      const bool found = PathFrom(x, i + 1, n);
      Mark(x, 0);
      if (found) return true;
    }
    return false;
  }

  // The i==n test comes before the visited test, so the closing step may land on the marked start.
  // Example with n=3: A→B (i=1), B→C (i=2), C→A (i=3) is a triangle.
  bool RingFrom(const KxAtomBase& current, const KxAtomBase& start, uint32_t i, uint32_t n) {
    if (i == n) return &current == &start;
    if (Visited(current) || !Side::HasElement(current, list_[2 * i])) return false;
    std::unique_ptr<KxIterBase<KxBondBase>> it(current.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxBondBase& b = it->Current();
      // Only ring bonds are followed, each checked against the order of the bond leaving atom i.
      if (!b.IsInRing() || !Side::BondHasOrder(&b, list_[2 * i + 1], lenient_)) continue;
      Mark(current, 1);
      if (RingFrom(*b.GetNbr(&current), start, i + 1, n)) return true;
      Mark(current, 0);
    }
    return false;
  }

  const KxMolBase& mol_;
  const KxScreenNumberList& list_;
  std::vector<uint8_t> visited_;
  bool lenient_;
};

// Greedy assignment of the atom's neighbours (`nbrs`, in bond-list order) to
// the pairs of one pass.
template <class Side>
bool PairsMatch(const KxMolBase& mol, const KxAtomBase& atom, const std::vector<const KxAtomBase*>& nbrs,
                const KxScreenNumberList& pairs, bool ringOnly, std::vector<uint8_t>& visited, bool specific) {
  // pairs holds (order, element) pairs. An empty list matches any candidate, and a trailing odd
  // number is ignored.
  if (pairs.size() < 2) return true;
  for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
    const uint32_t order = pairs[k], element = pairs[k + 1];
    // Each call handles only set-order pairs (specific) or only wildcard pairs. Suppose a
    // double-bonded O is listed before a single-bonded O, and the pairs are (0,O),(2,O). The
    // specific pass lets (2,O) take the double-bonded O first, so the wildcard cannot take it and
    // leave (2,O) without a partner.
    if ((order != 0) != specific) continue;
    bool taken = false;
    // This is a first fit in nbrs order with no backtracking. A marked neighbour is never taken
    // twice.
    for (size_t i = 0; !taken && i < nbrs.size(); ++i) {
      const KxAtomBase& x = *nbrs[i];
      if (x.GetIdx() >= visited.size() || visited[x.GetIdx()] || !Side::HasElement(x, element)) continue;
      if (ringOnly && !x.IsInRing()) continue;
      // Orders are exact here, since lenient is false.
      if (order != 0 && !Side::BondHasOrder(mol.GetBond(&atom, &x), order, false)) continue;
      visited[x.GetIdx()] = 1;
      taken = true;
    }
    if (!taken) return false;
  }
  return true;
}

// A candidate central atom needs the element and a heavy degree of at least 3, and with
// centralInRing it must also be in a ring. The feature holds when any candidate matches every
// pair.
template <class Side>
bool NeighbourElements(const KxMolBase& mol, uint32_t central, const KxScreenNumberList& pairs, bool ringOnly,
                       bool centralInRing) {
  // Only neighbours are ever marked: each candidate clears its own marks.
  std::vector<uint8_t> visited(mol.GetMaxAtomIdx(), 0);
  std::vector<const KxAtomBase*> nbrs;
  bool found = false;
  ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) {
    // The element first: it rules out most atoms, and costs less than the
    // heavy degree.
    if (found || !Side::HasElement(a, central) || (centralInRing && !a.IsInRing()) || a.GetHvyDegree() < 3) return;
    nbrs.clear();
    ForEach(a.GetAtoms(), [&](const KxAtomBase& x) { nbrs.push_back(&x); });
    // Both passes share visited, so the wildcard pass cannot reuse the specific pass's picks.
    found = PairsMatch<Side>(mol, a, nbrs, pairs, ringOnly, visited, true) &&
            PairsMatch<Side>(mol, a, nbrs, pairs, ringOnly, visited, false);
    // Clearing only the neighbours is enough to return visited to all zero for the next candidate.
    for (const KxAtomBase* x : nbrs)
      if (x->GetIdx() < visited.size()) visited[x->GetIdx()] = 0;
  });
  return found;
}

// Walker's walks on the flat graph, with the same rules.
class GraphWalker {
 public:
  using Step = KxScreenAtomGraph::Step;

  // BuildAtomGraph guarantees that every step's atom index lies inside visited_.
  GraphWalker(const KxScreenAtomGraph& g, const KxScreenNumberList& list)
      : g_(g), list_(list), visited_(g.element.size(), 0), lenient_(KxScreenPathMayBeAromatic(list)) {}

  // Same list layout and rules as Walker::Path. present skips indices that have no atom.
  bool Path() {
    const uint32_t n = static_cast<uint32_t>(list_.size() / 2);
    for (uint32_t a = 0; a < g_.element.size(); ++a) {
      if (!g_.present[a] || g_.element[a] != list_[0]) continue;
      visited_[a] = 1;
      if (PathFrom(a, 0, n)) return true;
      visited_[a] = 0;
    }
    return false;
  }

  // atomCount stands in for NumAtoms, because the graph's arrays span the whole index range, not
  // only the atoms.
  bool Ring(uint32_t atomCount, const std::vector<bool>& mask) {
    const uint32_t n = static_cast<uint32_t>(list_.size() / 2);
    if (n == 0 || n > atomCount) return false;
    for (uint32_t i = 0; i < visited_.size(); ++i) visited_[i] = (i < mask.size() && mask[i]) ? 0 : 1;
    for (uint32_t start = 0; start < g_.element.size(); ++start) {
      if (!g_.present[start] || visited_[start] || g_.element[start] != list_[0]) continue;
      for (uint32_t s = g_.first[start]; s < g_.first[start + 1]; ++s) {
        const Step& b = g_.steps[s];
        // The first ring bond: an aromatic bond always stands in.
        if (!b.inRing || !(list_[1] == 0 || b.order == list_[1] || b.aromatic)) continue;
        visited_[start] = 1;
        if (RingFrom(b.atom, start, 1, n)) return true;
        visited_[start] = 0;
      }
    }
    return false;
  }

 private:
  // Same lenient rule as MoleculePathSide::BondHasOrder, applied to the cached order and aromatic
  // flag.
  bool HasOrder(const Step& b, uint32_t order) const {
    return order == 0 || b.order == order || (lenient_ && b.aromatic);
  }

  bool PathFrom(uint32_t atom, uint32_t i, uint32_t n) {
    if (i == n) return true;
    for (uint32_t s = g_.first[atom]; s < g_.first[atom + 1]; ++s) {
      const Step& x = g_.steps[s];
      if (visited_[x.atom] || g_.element[x.atom] != list_[2 * i + 2] || !HasOrder(x, list_[2 * i + 1])) continue;
      visited_[x.atom] = 1;
      const bool found = PathFrom(x.atom, i + 1, n);
      visited_[x.atom] = 0;
      if (found) return true;
    }
    return false;
  }

  // As in Walker::RingFrom, the closing step is checked before the visited test.
  bool RingFrom(uint32_t current, uint32_t start, uint32_t i, uint32_t n) {
    if (i == n) return current == start;
    if (visited_[current] || g_.element[current] != list_[2 * i]) return false;
    for (uint32_t s = g_.first[current]; s < g_.first[current + 1]; ++s) {
      const Step& b = g_.steps[s];
      if (!b.inRing || !HasOrder(b, list_[2 * i + 1])) continue;
      visited_[current] = 1;
      if (RingFrom(b.atom, start, i + 1, n)) return true;
      visited_[current] = 0;
    }
    return false;
  }

  const KxScreenAtomGraph& g_;
  const KxScreenNumberList& list_;
  std::vector<uint8_t> visited_;
  bool lenient_;
};

// PairsMatch on the flat graph: the same greedy assignment, neighbours
// taken in the same order.
bool GraphPairsMatch(const KxScreenAtomGraph& g, uint32_t atom, const KxScreenNumberList& pairs, bool ringOnly,
                     std::vector<uint8_t>& visited, bool specific) {
  // For a nonzero order, x.order != order is the strict order test. Steps follow the molecule's
  // neighbour order, so the first fit picks the same neighbours as PairsMatch.
  for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
    const uint32_t order = pairs[k], element = pairs[k + 1];
    if ((order != 0) != specific) continue;
    bool taken = false;
    for (uint32_t s = g.first[atom]; !taken && s < g.first[atom + 1]; ++s) {
      const KxScreenAtomGraph::Step& x = g.steps[s];
      if (visited[x.atom] || g.element[x.atom] != element) continue;
      if (ringOnly && !g.inRing[x.atom]) continue;
      if (order != 0 && x.order != order) continue;
      visited[x.atom] = 1;
      taken = true;
    }
    if (!taken) return false;
  }
  return true;
}

// No ring test on the central atom, as the molecule side of NeighbourElements also passes false.
bool GraphNeighbourElements(const KxScreenAtomGraph& g, uint32_t central, const KxScreenNumberList& pairs,
                            bool ringOnly) {
  std::vector<uint8_t> visited(g.element.size(), 0);
  for (uint32_t a = 0; a < g.element.size(); ++a) {
    if (!g.present[a] || g.element[a] != central || g.heavyDegree[a] < 3) continue;
    const bool found = GraphPairsMatch(g, a, pairs, ringOnly, visited, true) &&
                       GraphPairsMatch(g, a, pairs, ringOnly, visited, false);
    if (found) return true;
    // Reached only on failure, this resets just this candidate's neighbours.
    for (uint32_t s = g.first[a]; s < g.first[a + 1]; ++s) visited[g.steps[s].atom] = 0;
  }
  return false;
}

// A scope item holding the flat graph and whether it could be built. When usable is false, callers
// use Walker instead.
struct KeptAtomGraph final : KxScreenScopeItem {
  KxScreenAtomGraph graph;
  bool usable = true;
};

// False when an atom index lies outside the molecule's index range (the
// walks then keep to the molecule's own iterators).
bool BuildAtomGraph(const KxMolBase& mol, KxScreenAtomGraph& g) {
  // Arrays run over atom indices 0..n-1. An index with no atom keeps present at 0 and gets no
  // steps.
  const uint32_t n = mol.GetMaxAtomIdx();
  g.atom.assign(n, nullptr);
  g.element.assign(n, 0);
  g.present.assign(n, 0);
  g.inRing.assign(n, 0);
  g.heavyDegree.assign(n, 0);
  g.ringBonds.assign(n, 0);
  std::vector<std::vector<KxScreenAtomGraph::Step>> around(n);
  bool usable = true;
  ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) {
    const uint32_t i = a.GetIdx();
    // An index out of range or seen twice makes the graph unusable, and every later atom is then
    // skipped.
    if (!usable || i >= n || g.present[i]) {
      usable = false;
      return;
    }
    g.present[i] = 1;
    g.atom[i] = &a;
    g.element[i] = a.GetAtomicNum();
    g.inRing[i] = a.IsInRing() ? 1 : 0;
    g.heavyDegree[i] = a.GetHvyDegree();
    ForEach(a.GetBonds(), [&](const KxBondBase& b) {
      const KxAtomBase* x = b.GetNbr(&a);
      if (!x || x->GetIdx() >= n) {
        usable = false;
        return;
      }
      // A step records one bond in bond-list order: the neighbour's index, the order, the bond
      // pointer, and the aromatic and ring flags.
      around[i].push_back({x->GetIdx(), b.GetOrder(), &b, b.IsAromatic(), b.IsInRing()});
      g.ringBonds[i] += b.IsInRing() ? 1u : 0u;
    });
    // The walks step by neighbour and by bond alike: both lists must agree,
    // and the bond looked up between two neighbours must be the listed one.
    size_t k = 0;
    // NeighbourElements gathers nbrs from GetAtoms, and its first fit depends on that order. The
    // graph's step order must therefore match it for GraphPairsMatch to choose the same atoms.
    ForEach(a.GetAtoms(), [&](const KxAtomBase& x) {
      if (k >= around[i].size() || around[i][k].atom != x.GetIdx() || mol.GetBond(&a, &x) != around[i][k].bond)
        usable = false;
      ++k;
    });
    if (k != around[i].size()) usable = false;
  });
  if (!usable) return false;
  // first holds offsets: atom i's steps are steps[first[i]] up to first[i+1]. Neighbour counts
  // 1,2,1 give first = 0,1,3,4, so atom 1's steps are at 1 and 2.
  g.first.assign(n + 1, 0);
  for (uint32_t i = 0; i < n; ++i) g.first[i + 1] = g.first[i] + static_cast<uint32_t>(around[i].size());
  g.steps.clear();
  g.steps.reserve(g.first[n]);
  for (const auto& list : around) g.steps.insert(g.steps.end(), list.begin(), list.end());
  return true;
}

// True when every alternative of a one-atom choice of recursive SMARTS
// passes `test`; `expanded` tells whether the query is such a choice.
template <class Test>
bool AllAlternatives(const KxQMolBase& query, bool& expanded, Test test) {
  std::vector<const KxQMolBase*> parts;
  expanded = KxQueryExpandAlternatives(parts, query) > 0;
  for (const KxQMolBase* p : parts)
    if (!test(*p)) return false;
  // True only when the query expanded and every part passed. A query that did not expand gives
  // false, and callers then test it as a whole.
  return expanded;
}

}  // namespace

// True when some order is a wildcard and none is 3. [6,0,6,1,6] gives true, [6,0,6,3,6] gives
// false, and [6,1,6] gives false. Odd indices hold orders in both path and ring lists.
bool KxScreenPathMayBeAromatic(const KxScreenNumberList& path) {
  bool anyOrder = false;
  for (size_t i = 1; i < path.size(); i += 2) {
    if (path[i] == 3) return false;
    anyOrder = anyOrder || path[i] == 0;
  }
  return anyOrder;
}

// Without leniency the expression must require the order. Otherwise a known order must equal
// order, and a folded false fails. An unknown order passes only when the aromaticity fold is also
// unknown, reports nonzero, and value equals order.
bool KxScreenQueryBondHasOrder(const KxQBondBase* bond, uint32_t order, bool lenient) {
  if (!bond) return false;
  if (order == 0) return true;
  if (!lenient) return RequiresOrder(bond->GetExpr(), order);
  uint32_t value = 0;
  const KxTriState fold = KxExprRequiredBondOrder(bond->GetExpr(), value);
  if (fold.IsFalse()) return false;
  if (fold.IsTrue()) return value == order;
  uint8_t aromatic = 0;
  return KxExprRequiredAromaticity(bond->GetExpr(), aromatic).IsUnknown() && aromatic != 0 && value == order;
}

bool KxScreenHasPath(const KxMolBase& mol, const KxScreenNumberList& path) {
  // An empty path has no start element to read.
  if (path.empty()) return false;
  if (const KxScreenAtomGraph* g = KxScreenKeptAtomGraph(mol)) return GraphWalker(*g, path).Path();
  return Walker<MoleculePathSide>(mol, path).Path();
}

bool KxScreenQueryHasPath(const KxQMolBase& query, const KxScreenNumberList& path) {
  if (path.empty()) return false;
  bool expanded = false;
  // A choice of alternatives has the feature only when every alternative has it, since a match may
  // go through any one of them.
  const bool all = AllAlternatives(query, expanded, [&](const KxQMolBase& p) { return KxScreenQueryHasPath(p, path); });
  if (expanded) return all;
  // A path of n bonds needs n+1 distinct atoms. A list of size 7 has 3 bonds, so a 3-atom query is
  // rejected before walking.
  if (path.size() / 2 >= query.NumAtoms()) return false;
  return Walker<QueryPathSide>(query, path).Path();
}

// No empty check is needed here: Ring returns false when n is 0.
bool KxScreenHasRingPath(const KxMolBase& mol, const KxScreenNumberList& ring, const std::vector<bool>& mask) {
  if (const KxScreenAtomGraph* g = KxScreenKeptAtomGraph(mol)) return GraphWalker(*g, ring).Ring(mol.NumAtoms(), mask);
  return Walker<MoleculePathSide>(mol, ring).Ring(mask);
}

bool KxScreenQueryHasRingPath(const KxQMolBase& query, const KxScreenNumberList& ring,
                              const std::vector<bool>& mask) {
  // Unlike paths and neighbour elements, ring paths are not split into alternatives.
  return Walker<QueryPathSide>(query, ring).Ring(mask);
}

// Returns null when the molecule has no screen scope or the graph could not be built. The lambda
// builds the kGraphSlot item and keeps it even when usable is false.
const KxScreenAtomGraph* KxScreenKeptAtomGraph(const KxMolBase& mol) {
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  if (!scope) return nullptr;
  const KeptAtomGraph& kept = scope->KeptItem<KeptAtomGraph>(KxScreenMoleculeScope::kGraphSlot, [&] {
    auto made = std::make_unique<KeptAtomGraph>();
    made->usable = BuildAtomGraph(mol, made->graph);
    return made;
  });
  return kept.usable ? &kept.graph : nullptr;
}

bool KxScreenHasNeighbourElements(const KxMolBase& mol, uint32_t central, const KxScreenNumberList& neighbours,
                                  bool ringOnly) {
  if (const KxScreenAtomGraph* g = KxScreenKeptAtomGraph(mol)) return GraphNeighbourElements(*g, central, neighbours, ringOnly);
  // The central atom is never required to be in a ring on the molecule side.
  return NeighbourElements<MoleculePathSide>(mol, central, neighbours, ringOnly, false);
}

bool KxScreenQueryHasNeighbourElements(const KxQMolBase& query, uint32_t central,
                                       const KxScreenNumberList& neighbours, bool ringOnly) {
  bool expanded = false;
  const bool all = AllAlternatives(
      query, expanded, [&](const KxQMolBase& p) { return KxScreenQueryHasNeighbourElements(p, central, neighbours, ringOnly); });
  if (expanded) return all;
  // Only the query side also passes ringOnly as centralInRing, so there the central atom must be a
  // ring atom too.
  return NeighbourElements<QueryPathSide>(query, central, neighbours, ringOnly, ringOnly);
}

}  // namespace KxChem
