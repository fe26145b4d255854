#include "chem/screens/screen_paths.h"

#include <memory>

#include "chem/query/expr_analysis.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screens_internal.h"

namespace KxChem {

using screens_internal::ForEach;
using screens_internal::QueryAtomOf;
using screens_internal::RequiresElement;
using screens_internal::RequiresOrder;

namespace {

// How the two sides read atoms and bonds.
struct MoleculePathSide {
  static bool HasElement(const KxAtomBase& a, uint32_t e) { return a.GetAtomicNum() == e; }
  static bool BondHasOrder(const KxBondBase* b, uint32_t order, bool lenient) {
    return b && (order == 0 || b->GetOrder() == order || (lenient && b->IsAromatic()));
  }
  // The first ring bond of a ring path: an aromatic bond always stands in.
  static bool FirstBondHasOrder(const KxBondBase* b, uint32_t order, bool) {
    return b && (order == 0 || b->GetOrder() == order || b->IsAromatic());
  }
};

struct QueryPathSide {
  static bool HasElement(const KxAtomBase& a, uint32_t e) {
    const KxQAtomBase* q = QueryAtomOf(&a);
    return q && RequiresElement(q->GetExpr(), e);
  }
  static bool BondHasOrder(const KxBondBase* b, uint32_t order, bool lenient) {
    return KxScreenQueryBondHasOrder(dynamic_cast<const KxQBondBase*>(b), order, lenient);
  }
  static bool FirstBondHasOrder(const KxBondBase* b, uint32_t order, bool lenient) {
    return BondHasOrder(b, order, lenient);
  }
};

// Depth-first walks with a visited mark per atom index; their depth is the
// pattern's length, never the molecule's size.
template <class Side>
class Walker {
 public:
  Walker(const KxMolBase& mol, const KxScreenNumberList& list)
      : mol_(mol), list_(list), visited_(mol.GetMaxAtomIdx(), 0), lenient_(KxScreenPathMayBeAromatic(list)) {}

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
        found = RingFrom(*b.GetNbr(&start), start, 1, n);
        if (!found) Mark(start, 0);
      });
    });
    return found;
  }

 private:
  bool Visited(const KxAtomBase& a) const { return a.GetIdx() >= visited_.size() || visited_[a.GetIdx()] != 0; }
  void Mark(const KxAtomBase& a, uint8_t v) {
    if (a.GetIdx() < visited_.size()) visited_[a.GetIdx()] = v;
  }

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

  bool RingFrom(const KxAtomBase& current, const KxAtomBase& start, uint32_t i, uint32_t n) {
    if (i == n) return &current == &start;
    if (Visited(current) || !Side::HasElement(current, list_[2 * i])) return false;
    std::unique_ptr<KxIterBase<KxBondBase>> it(current.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxBondBase& b = it->Current();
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
  if (pairs.size() < 2) return true;
  for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
    const uint32_t order = pairs[k], element = pairs[k + 1];
    if ((order != 0) != specific) continue;
    bool taken = false;
    for (size_t i = 0; !taken && i < nbrs.size(); ++i) {
      const KxAtomBase& x = *nbrs[i];
      if (x.GetIdx() >= visited.size() || visited[x.GetIdx()] || !Side::HasElement(x, element)) continue;
      if (ringOnly && !x.IsInRing()) continue;
      if (order != 0 && !Side::BondHasOrder(mol.GetBond(&atom, &x), order, false)) continue;
      visited[x.GetIdx()] = 1;
      taken = true;
    }
    if (!taken) return false;
  }
  return true;
}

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
    found = PairsMatch<Side>(mol, a, nbrs, pairs, ringOnly, visited, true) &&
            PairsMatch<Side>(mol, a, nbrs, pairs, ringOnly, visited, false);
    for (const KxAtomBase* x : nbrs)
      if (x->GetIdx() < visited.size()) visited[x->GetIdx()] = 0;
  });
  return found;
}

// True when every alternative of a one-atom choice of recursive SMARTS
// passes `test`; `expanded` tells whether the query is such a choice.
template <class Test>
bool AllAlternatives(const KxQMolBase& query, bool& expanded, Test test) {
  std::vector<const KxQMolBase*> parts;
  expanded = KxQueryExpandAlternatives(parts, query) > 0;
  for (const KxQMolBase* p : parts)
    if (!test(*p)) return false;
  return expanded;
}

}  // namespace

bool KxScreenPathMayBeAromatic(const KxScreenNumberList& path) {
  bool anyOrder = false;
  for (size_t i = 1; i < path.size(); i += 2) {
    if (path[i] == 3) return false;
    anyOrder = anyOrder || path[i] == 0;
  }
  return anyOrder;
}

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
  if (path.empty()) return false;
  return Walker<MoleculePathSide>(mol, path).Path();
}

bool KxScreenQueryHasPath(const KxQMolBase& query, const KxScreenNumberList& path) {
  if (path.empty()) return false;
  bool expanded = false;
  const bool all = AllAlternatives(query, expanded, [&](const KxQMolBase& p) { return KxScreenQueryHasPath(p, path); });
  if (expanded) return all;
  if (path.size() / 2 >= query.NumAtoms()) return false;
  return Walker<QueryPathSide>(query, path).Path();
}

bool KxScreenHasRingPath(const KxMolBase& mol, const KxScreenNumberList& ring, const std::vector<bool>& mask) {
  return Walker<MoleculePathSide>(mol, ring).Ring(mask);
}

bool KxScreenQueryHasRingPath(const KxQMolBase& query, const KxScreenNumberList& ring,
                              const std::vector<bool>& mask) {
  return Walker<QueryPathSide>(query, ring).Ring(mask);
}

bool KxScreenHasNeighbourElements(const KxMolBase& mol, uint32_t central, const KxScreenNumberList& neighbours,
                                  bool ringOnly) {
  return NeighbourElements<MoleculePathSide>(mol, central, neighbours, ringOnly, false);
}

bool KxScreenQueryHasNeighbourElements(const KxQMolBase& query, uint32_t central,
                                       const KxScreenNumberList& neighbours, bool ringOnly) {
  bool expanded = false;
  const bool all = AllAlternatives(
      query, expanded, [&](const KxQMolBase& p) { return KxScreenQueryHasNeighbourElements(p, central, neighbours, ringOnly); });
  if (expanded) return all;
  return NeighbourElements<QueryPathSide>(query, central, neighbours, ringOnly, ringOnly);
}

}  // namespace KxChem
