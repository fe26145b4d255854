/*
 * Computes connected-fragment sizes and bond-radius neighbourhood counts, which the screens
 * compare against thresholds to set bits. Each measure has a molecule form and a query form.
 * Molecule forms walk real atoms and bonds chosen by predicates. Query forms first turn what the
 * query's expressions force into atom and bond masks, then walk only the masked parts, so a query
 * never reports more than a matching molecule has. Neighbourhood counts walk breadth-first by
 * layers, either over atom pointers or over the flat indexed graph from KxScreenKeptAtomGraph when
 * one exists. Per-radius hetero counts are kept on the molecule's scope, so several thresholds of
 * one radius share a single walk.
 */
#include "chem/screens/screen_fragments.h"

#include <algorithm>
#include <memory>

#include "chem/perception/rings.h"
#include "chem/query/expr_analysis.h"
#include "chem/query/query_predicates.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_counters.h"
#include "chem/screens/screen_paths.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/screens_internal.h"

namespace KxChem {

using screens_internal::CountIf;
using screens_internal::ForEach;
using screens_internal::QueryAtomOf;
using screens_internal::RequiresElement;
using screens_internal::RequiresOrder;

namespace {

// Accepts any atom with atomic number 6, aromatic or not. CreateCopy returns a fresh heap instance
// that the caller owns.
class CarbonAtom final : public KxUnaryPredicate<KxAtomBase> {
 public:
  bool operator()(const KxAtomBase& a) const override { return a.GetAtomicNum() == 6; }
  CarbonAtom* CreateCopy() const override { return new CarbonAtom; }
};
// Like CarbonAtom, but the atom's ring flag must also be set, so the answer depends on ring
// perception having run on the molecule.
class CarbonRingAtom final : public KxUnaryPredicate<KxAtomBase> {
 public:
  bool operator()(const KxAtomBase& a) const override { return a.GetAtomicNum() == 6 && a.IsInRing(); }
  CarbonRingAtom* CreateCopy() const override { return new CarbonRingAtom; }
};

// True only when the expression is known to force aromaticity 0. An expression that leaves
// aromaticity open, such as [#6], gives false, so its bonds are not taken as surely single.
bool RequiredAliphatic(const KxExprBase* expr) {
  uint8_t aromatic = 1;
  return KxExprRequiredAromaticity(expr, aromatic).IsTrue() && aromatic == 0;
}

// A query atom counts as hetero only when its expression forces that: a required element other
// than carbon, a required halogen, or an element set within ElementsNotHC. An atom with no query
// form gives false, and an open atom such as * never counts, so the query's count stays at or
// below that of any molecule it matches.
bool NeighbourhoodHetero(const KxAtomBase& a) {
  const KxQAtomBase* q = QueryAtomOf(&a);
  if (!q) return false;
  uint32_t element = 0;
  if (KxExprRequiredElement(q->GetExpr(), element).IsTrue() && element != 6) return true;
  if (KxScreenExprRequiresHalogen(q->GetExpr()).IsTrue()) return true;
  return KxScreenExprWithinElementSet(q->GetExpr(), screens_internal::ElementsNotHC()).IsTrue();
}

// Atoms of the neighbourhood accepted by `test`.
template <class Test>
uint32_t CountWithin(const KxAtomBase* centre, uint32_t radius, Test test) {
  // The neighbourhood is gathered with an always-true predicate and filtered here, so `test` can
  // be any callable, not only a KxUnaryPredicate.
  std::vector<const KxAtomBase*> around;
  KxScreenAtomsWithinRadius(around, centre, radius, KxSystem::KxIsTrue<KxAtomBase>());
  return static_cast<uint32_t>(std::count_if(around.begin(), around.end(), [&](const KxAtomBase* a) { return test(*a); }));
}

}  // namespace

// For each atom in index order, how many atoms within `radius` bonds (the
// atom itself not counted) `counted` marks, breadth-first on the flat graph.
void KxScreenGraphCountsWithin(const KxScreenAtomGraph& g, uint32_t radius, const std::vector<uint8_t>& counted,
                               std::vector<uint32_t>& counts, const std::vector<uint8_t>* centres) {
  // Atoms are indexed 0 to n-1. `first` must hold n+1 offsets into `steps`, because the neighbours
  // of atom a are steps[first[a]] up to steps[first[a+1]].
  const uint32_t n = static_cast<uint32_t>(g.element.size());
  // stamp[x] == c+1 marks x as visited for centre c. Each centre's mark is distinct and never 0,
  // so the array never needs clearing between centres.
  std::vector<uint32_t> stamp(n, 0), layer, next;
  for (uint32_t c = 0; c < n; ++c) {
    // Absent atoms, and atoms that `centres` leaves unmarked when it is given, produce no entry.
    // `counts` therefore gets one entry per kept centre in index order, not one per index.
    if (!g.present[c] || (centres && !(*centres)[c])) continue;
    const uint32_t mark = c + 1;
    // Stamping the centre first keeps it from being counted when a ring leads back to it.
    stamp[c] = mark;
    layer.assign(1, c);
    uint32_t count = 0;
    // A radius of 0 runs no step and gives a count of 0. The walk also stops early once a layer
    // finds nothing new.
    for (uint32_t step = 0; step < radius && !layer.empty(); ++step) {
      next.clear();
      for (uint32_t a : layer)
        for (uint32_t s = g.first[a]; s < g.first[a + 1]; ++s) {
          const uint32_t x = g.steps[s].atom;
          if (stamp[x] == mark) continue;
          stamp[x] = mark;
          next.push_back(x);
          // Each atom is reached once per centre, at its shortest distance. Example, ethanol CCO
          // with only O marked, radius 1: the first C gets 0, the middle C gets 1, and O gets 0.
          count += counted[x];
        }
      layer.swap(next);
    }
    // Results are appended, not assigned: a non-empty `counts` keeps its old entries in front.
    counts.push_back(count);
  }
}

// `in` gives constant-time membership by atom index. An atom whose index lies beyond the parent's
// GetMaxAtomIdx, or any atom when there is no parent, falls back to a linear search of `fragment`.
uint32_t KxScreenCollectFragment(const KxAtomBase* start, std::vector<const KxAtomBase*>& fragment,
                                 const KxUnaryPredicate<KxAtomBase>& atoms, const KxUnaryPredicate<KxBondBase>& bonds) {
  // A null start adds nothing and reports the current size.
  if (!start) return static_cast<uint32_t>(fragment.size());
  const KxMolBase* mol = start->GetParent();
  std::vector<uint8_t> in(mol ? mol->GetMaxAtomIdx() : 0, 0);
  const auto seen = [&](const KxAtomBase* a) {
    return a->GetIdx() < in.size() ? in[a->GetIdx()] != 0
                                   : std::find(fragment.begin(), fragment.end(), a) != fragment.end();
  };
  const auto add = [&](const KxAtomBase* a) {
    fragment.push_back(a);
    if (a->GetIdx() < in.size()) in[a->GetIdx()] = 1;
  };
  // Atoms already in `fragment` are pre-marked so the walk will not re-add them, which lets a
  // caller grow one fragment from several starts.
  for (const KxAtomBase* a : fragment)
    if (a->GetIdx() < in.size()) in[a->GetIdx()] = 1;
  std::vector<const KxAtomBase*> stack{start};
  // The start atom is added without being tested against `atoms` or `seen`; only neighbours are
  // filtered.
  add(start);
  while (!stack.empty()) {
    const KxAtomBase* a = stack.back();
    stack.pop_back();
    // GetAtoms(atoms) yields only accepted neighbours, and the bond to each must also pass
    // `bonds`. An atom is marked when it is pushed, so it enters the stack once.
    ForEach(a->GetAtoms(atoms), [&](const KxAtomBase& n) {
      const KxBondBase* b = a->GetBond(&n);
      if (!b || !bonds(*b) || seen(&n)) return;
      add(&n);
      stack.push_back(&n);
    });
  }
  return static_cast<uint32_t>(fragment.size());
}

// Each accepted atom not yet placed starts a fresh fragment, and all its atoms are then marked
// placed, so no component is walked twice. With no accepted atom the result is 0. An accepted atom
// with no accepted bond counts as a fragment of 1.
uint32_t KxScreenLargestFragment(const KxMolBase& mol, const KxUnaryPredicate<KxAtomBase>& atoms,
                                 const KxUnaryPredicate<KxBondBase>& bonds) {
  std::vector<uint8_t> placed(mol.GetMaxAtomIdx(), 0);
  std::vector<const KxAtomBase*> fragment;
  uint32_t largest = 0;
  ForEach(mol.GetAtoms(atoms), [&](const KxAtomBase& a) {
    if (a.GetIdx() < placed.size() && placed[a.GetIdx()]) return;
    fragment.clear();
    largest = std::max(largest, KxScreenCollectFragment(&a, fragment, atoms, bonds));
    for (const KxAtomBase* f : fragment)
      if (f->GetIdx() < placed.size()) placed[f->GetIdx()] = 1;
  });
  return largest;
}

// Labels the components of allowed atoms joined by masked bonds. Label 0 means unvisited. sizes[0]
// is a sentinel 0, so max_element always has an element and the result is 0 when no atom is
// allowed. Indices beyond either mask's length count as disallowed.
uint32_t KxScreenQueryLargestFragment(const KxQMolBase& query, const std::vector<bool>& atomMask,
                                      const std::vector<bool>& bondMask) {
  const auto allowedAtom = [&](const KxAtomBase& a) { return a.GetIdx() < atomMask.size() && atomMask[a.GetIdx()]; };
  std::vector<uint32_t> labels(query.GetMaxAtomIdx(), 0);
  std::vector<uint32_t> sizes{0};
  std::vector<const KxAtomBase*> stack;
  ForEach(query.GetQAtoms(), [&](const KxQAtomBase& start) {
    if (start.GetIdx() >= labels.size() || labels[start.GetIdx()] != 0 || !allowedAtom(start)) return;
    const uint32_t label = static_cast<uint32_t>(sizes.size());
    sizes.push_back(0);
    stack.assign(1, &start);
    while (!stack.empty()) {
      const KxAtomBase* a = stack.back();
      stack.pop_back();
      // An atom can be pushed more than once before it is popped; this check on pop keeps it
      // counted once.
      if (labels[a->GetIdx()] != 0) continue;
      labels[a->GetIdx()] = label;
      ++sizes[label];
      ForEach(a->GetBonds(), [&](const KxBondBase& b) {
        const KxAtomBase* n = b.GetNbr(a);
        if (!n || b.GetIdx() >= bondMask.size() || !bondMask[b.GetIdx()] || !allowedAtom(*n)) return;
        if (n->GetIdx() < labels.size() && labels[n->GetIdx()] == 0) stack.push_back(n);
      });
    }
  });
  // Example, "C-C=C-C" with carbons and single bonds masked: the components {C0,C1} and {C2,C3}
  // give sizes [0,2,2], so the result is 2.
  return *std::max_element(sizes.begin(), sizes.end());
}

// Clears the whole mask, then marks atoms whose expression requires carbon, and returns how many
// it marked. The mask must already be sized; atoms whose index lies beyond its size are skipped.
uint32_t KxScreenQueryMarkCarbonAtoms(const KxQMolBase& query, std::vector<bool>& atomMask) {
  std::fill(atomMask.begin(), atomMask.end(), false);
  uint32_t n = 0;
  ForEach(query.GetQAtoms(), [&](const KxQAtomBase& a) {
    if (a.GetIdx() < atomMask.size() && RequiresElement(a.GetExpr(), 6)) {
      atomMask[a.GetIdx()] = true;
      ++n;
    }
  });
  return n;
}

// A SMARTS default bond is single or aromatic. Between two atoms both forced aliphatic it can only
// be single, so such a bond counts alongside bonds explicitly requiring order 1.
uint32_t KxScreenQueryMarkSingleBonds(const KxQMolBase& query, std::vector<bool>& bondMask) {
  std::fill(bondMask.begin(), bondMask.end(), false);
  uint32_t n = 0;
  ForEach(query.GetQBonds(), [&](const KxQBondBase& b) {
    const KxQAtomBase* x = QueryAtomOf(b.GetBgn());
    const KxQAtomBase* y = QueryAtomOf(b.GetEnd());
    const bool single = RequiresOrder(b.GetExpr(), 1) ||
                        (x && y && RequiredAliphatic(x->GetExpr()) && RequiredAliphatic(y->GetExpr()) &&
                         KxExprIsDefaultEdge(b.GetExpr()));
    if (single && b.GetIdx() < bondMask.size()) {
      bondMask[b.GetIdx()] = true;
      ++n;
    }
  });
  return n;
}

uint32_t KxScreenCarbonFragmentSize(const KxMolBase& mol) {
  return KxScreenLargestFragment(mol, CarbonAtom(), KxSystem::KxIsTrue<KxBondBase>());
}
uint32_t KxScreenCarbonRingFragmentSize(const KxMolBase& mol) {
  return KxScreenLargestFragment(mol, CarbonRingAtom(), KxBondIsInRing());
}
uint32_t KxScreenSaturatedCarbonFragmentSize(const KxMolBase& mol) {
  return KxScreenLargestFragment(mol, CarbonAtom(), KxHasOrder(1));
}
uint32_t KxScreenSaturatedFragmentSize(const KxMolBase& mol) {
  return KxScreenLargestFragment(mol, KxSystem::KxIsTrue<KxAtomBase>(), KxHasOrder(1));
}

// The early return skips the walk when nothing requires carbon. Every bond is allowed, since any
// query bond between carbons joins them in a matching molecule too.
uint32_t KxScreenQueryCarbonFragmentSize(const KxQMolBase& query) {
  std::vector<bool> atoms(query.GetMaxAtomIdx());
  if (KxScreenQueryMarkCarbonAtoms(query, atoms) == 0) return 0;
  return KxScreenQueryLargestFragment(query, atoms, std::vector<bool>(query.GetMaxBondIdx(), true));
}

// Reads the query's ring flags, so ring perception must have run on the query first. Carbons and
// bonds outside rings are struck from the masks. Example: "C1CCCCC1*" gives 6.
uint32_t KxScreenQueryCarbonRingFragmentSize(const KxQMolBase& query) {
  std::vector<bool> atoms(query.GetMaxAtomIdx());
  if (KxScreenQueryMarkCarbonAtoms(query, atoms) == 0) return 0;
  ForEach(query.GetAtoms(), [&](const KxAtomBase& a) {
    if (!a.IsInRing() && a.GetIdx() < atoms.size()) atoms[a.GetIdx()] = false;
  });
  std::vector<bool> bonds(query.GetMaxBondIdx(), true);
  ForEach(query.GetBonds(), [&](const KxBondBase& b) {
    if (!b.IsInRing() && b.GetIdx() < bonds.size()) bonds[b.GetIdx()] = false;
  });
  return KxScreenQueryLargestFragment(query, atoms, bonds);
}

// Returns 0 rather than 1 when no bond is surely single, as in [#6][#6][#6]. Without that check,
// QueryLargestFragment would report a lone allowed carbon as size 1.
uint32_t KxScreenQuerySaturatedCarbonFragmentSize(const KxQMolBase& query) {
  std::vector<bool> atoms(query.GetMaxAtomIdx()), bonds(query.GetMaxBondIdx());
  if (KxScreenQueryMarkCarbonAtoms(query, atoms) == 0 || KxScreenQueryMarkSingleBonds(query, bonds) == 0) return 0;
  return KxScreenQueryLargestFragment(query, atoms, bonds);
}

// Every atom is allowed; only the single-bond mask limits the walk. Example: "[N,O]-[N,O]" gives
// 2.
uint32_t KxScreenQuerySaturatedFragmentSize(const KxQMolBase& query) {
  std::vector<bool> bonds(query.GetMaxBondIdx());
  if (KxScreenQueryMarkSingleBonds(query, bonds) == 0) return 0;
  return KxScreenQueryLargestFragment(query, std::vector<bool>(query.GetMaxAtomIdx(), true), bonds);
}

// Counts atoms per ring-system label 1 to n and skips label 0 and any label outside that range, so
// non-ring atoms never count. Example: "C1CC1CCC1CCCC1" has systems of 3 and 5 atoms, giving 5.
uint32_t KxScreenRingSystemSize(const KxMolBase& mol) {
  std::vector<unsigned> systems(mol.GetMaxAtomIdx(), 0);
  const unsigned n = KxDetermineRingSystems(mol, systems.data());
  if (n == 0) return 0;
  std::vector<uint32_t> sizes(n + 1, 0);
  for (unsigned s : systems)
    if (s >= 1 && s <= n) ++sizes[s];
  return *std::max_element(sizes.begin() + 1, sizes.end());
}

// `seen` doubles as the result list, with the centre at index 0. Each neighbour is looked up
// linearly, so cost grows with the square of the neighbourhood size. A radius of 0 leaves `out`
// empty.
uint32_t KxScreenAtomsWithinRadius(std::vector<const KxAtomBase*>& out, const KxAtomBase* centre, uint32_t radius,
                                   const KxUnaryPredicate<KxAtomBase>& pred) {
  out.clear();
  if (!centre) return 0;
  // Breadth-first by layers: each atom once, at its bond distance.
  std::vector<const KxAtomBase*> seen{centre}, layer{centre}, next;
  for (uint32_t step = 0; step < radius && !layer.empty(); ++step) {
    next.clear();
    for (const KxAtomBase* a : layer)
      ForEach(a->GetAtoms(), [&](const KxAtomBase& n) {
        if (std::find(seen.begin(), seen.end(), &n) != seen.end()) return;
        seen.push_back(&n);
        next.push_back(&n);
      });
    layer.swap(next);
  }
  // Starting at 1 leaves out the centre.
  for (size_t i = 1; i < seen.size(); ++i)
    if (pred(*seen[i])) out.push_back(seen[i]);
  return static_cast<uint32_t>(out.size());
}

// Histogram of per-atom counts. Example, ethanol at radius 1 with every atom accepted: the end
// atoms have 1 and the middle carbon has 2, giving {1:2, 2:1} and a return of 2.
uint32_t KxScreenNeighbourhoodCounts(std::map<uint32_t, uint32_t>& counts, const KxMolBase& mol, uint32_t radius,
                                     const KxUnaryPredicate<KxAtomBase>& pred) {
  counts.clear();
  if (const KxScreenAtomGraph* g = KxScreenKeptAtomGraph(mol)) {
    std::vector<uint8_t> passing(g->element.size(), 0);
    // In the flat-graph path an atom passes only if it has an atom pointer and `pred` accepts it.
    // Only present atoms get a count.
    for (size_t i = 0; i < passing.size(); ++i) passing[i] = g->atom[i] && pred(*g->atom[i]) ? 1 : 0;
    std::vector<uint32_t> within;
    KxScreenGraphCountsWithin(*g, radius, passing, within);
    for (uint32_t c : within) ++counts[c];
    return static_cast<uint32_t>(counts.size());
  }
  std::vector<const KxAtomBase*> around;
  ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) { ++counts[KxScreenAtomsWithinRadius(around, &a, radius, pred)]; });
  return static_cast<uint32_t>(counts.size());
}

// Example, explicit-H ethanol, the methyl carbon at radius 2: its 3 hydrogens, the 2 hydrogens on
// CH2 and the O give 6.
uint32_t KxScreenCountHeteroWithinRadius(const KxAtomBase* atom, uint32_t radius) {
  return CountWithin(atom, radius, [](const KxAtomBase& a) { return a.GetAtomicNum() != 6; });
}

uint32_t KxScreenQueryCountHeteroWithinRadius(const KxQAtomBase* atom, uint32_t radius) {
  return CountWithin(atom, radius, NeighbourhoodHetero);
}

namespace {

// Each atom's hetero count within one radius, in atom order: the screens
// ask for several thresholds of the same radius.
struct HeteroCounts final : KxScreenScopeItem {
  // One count per atom, in the order the building path visits them; only thresholds are taken from
  // it, never indices.
  std::vector<uint32_t> counts;
};

}  // namespace

// With no scope, or a radius at or beyond kHeteroSlots, counts are computed directly and nothing
// is kept.
uint32_t KxScreenCountAtomsWithHeteroNeighbours(const KxMolBase& mol, uint32_t k, uint32_t radius) {
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  if (!scope || radius >= KxScreenMoleculeScope::kHeteroSlots)
    return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) { return KxScreenCountHeteroWithinRadius(&a, radius) >= k; });
  // Each radius below kHeteroSlots has its own slot, so results for different radii never mix.
  const unsigned slot = KxScreenMoleculeScope::kHeteroSlot + radius;
  const HeteroCounts& kept = scope->KeptItem<HeteroCounts>(slot, [&] {
    auto made = std::make_unique<HeteroCounts>();
    if (const KxScreenAtomGraph* g = KxScreenKeptAtomGraph(mol)) {
      std::vector<uint8_t> hetero(g->element.size(), 0);
      for (size_t i = 0; i < hetero.size(); ++i) hetero[i] = g->present[i] && g->element[i] != 6 ? 1 : 0;
      KxScreenGraphCountsWithin(*g, radius, hetero, made->counts);
    } else
      ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) { made->counts.push_back(KxScreenCountHeteroWithinRadius(&a, radius)); });
    return made;
  });
  // Example, urea NC(=O)N with radius 1 and k=3: only the central carbon has three hetero
  // neighbours, giving 1.
  return static_cast<uint32_t>(
      std::count_if(kept.counts.begin(), kept.counts.end(), [&](uint32_t c) { return c >= k; }));
}

uint32_t KxScreenQueryCountAtomsWithHeteroNeighbours(const KxQMolBase& query, uint32_t k, uint32_t radius) {
  return CountIf(query.GetQAtoms(),
                 [&](const KxQAtomBase& a) { return KxScreenQueryCountHeteroWithinRadius(&a, radius) >= k; });
}

// Counts atoms of `element` with at least `k` ring atoms within `radius`. Example, Nc1ccccn1 for
// nitrogen with k=1 and radius 1: the amine N has one ring neighbour and the ring N has two,
// giving 2.
uint32_t KxScreenCountRingElementNeighbours(const KxMolBase& mol, uint32_t element, uint32_t k, uint32_t radius) {
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) {
    return a.GetAtomicNum() == element && CountWithin(&a, radius, [](const KxAtomBase& x) { return x.IsInRing(); }) >= k;
  });
}

// The element must be required by the expression. Ring membership comes from the query graph's
// ring flags.
uint32_t KxScreenQueryCountRingElementNeighbours(const KxQMolBase& query, uint32_t element, uint32_t k,
                                                 uint32_t radius) {
  return CountIf(query.GetQAtoms(), [&](const KxQAtomBase& a) {
    return RequiresElement(a.GetExpr(), element) &&
           CountWithin(&a, radius, [](const KxAtomBase& x) { return x.IsInRing(); }) >= k;
  });
}

}  // namespace KxChem
