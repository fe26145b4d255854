/*
 * Gives the templated counter flows two interchangeable views with the same member names:
 * `MoleculeSide` forwards each count to the molecule functions, and `QuerySide` forwards it to the
 * matching query functions. The molecule side uses the flat atom graph that
 * `KxScreenKeptAtomGraph` may return for ring neighbours and fragment sizes, and falls back to the
 * molecule walk when there is none. The query side builds a typed copy of the query on the first
 * call that needs one and reuses it afterwards. `FeatureScreen` turns feature indices into screen
 * bits and ignores any index that the creator's feature bit array does not cover.
 */
#pragma once
// The two sides of the MDL screen counters. Every counter is written once,
// as a template over a side: the molecule side measures a molecule exactly,
// the query side measures what a query's expressions require, so the two
// flows cannot drift apart (same calls, constants, thresholds and gates).
// Operations that only read the graph (ring marks and labels, fragment
// walks, patterns applied as they stand) take `Graph()` on both sides.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "chem/screens/mdl_screen_counters.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_counters.h"
#include "chem/screens/screen_element_props.h"
#include "chem/screens/screen_fragments.h"
#include "chem/screens/screen_paths.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_ring_fragments.h"
#include "chem/screens/screen_rings.h"

namespace KxChem {

}  // namespace KxChem

namespace KxChem::mdl_screen_internal {

using Labels = std::vector<uint32_t>;
using Mask = std::vector<bool>;

// Whether a molecule scope listed the rings of `size` of `graph` already
// and found none: then no atom lies on such a ring, and marking or
// labelling them (a failed ring search from every ring atom) finds nothing.
inline bool KnownRingless(const KxMolBase& graph, uint32_t size) {
  // No scope, or a scope that has not listed rings of this size, gives false, so the caller still
  // does the full search. `any` starts true so that only a known result of "none" gives true.
  const KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(graph);
  bool any = true;
  return scope && scope->Known(size, any) && !any;
}

// The largest piece of the atoms `atomOk` accepts (by graph and index)
// joined by the neighbour steps `stepOk` accepts, on a flat atom graph: what
// KxScreenLargestFragment finds on the molecule, without its iterators.
template <class AtomOk, class StepOk>
uint32_t GraphLargestFragment(const KxScreenAtomGraph& g, AtomOk atomOk, StepOk stepOk) {
  // `present` sets the atom count; `first` holds the step offsets per atom, so it needs at least n
  // + 1 entries because `first[a + 1]` is read for the last atom.
  const uint32_t n = static_cast<uint32_t>(g.present.size());
  std::vector<uint8_t> placed(n, 0);
  std::vector<uint32_t> stack;
  uint32_t largest = 0;
  // Each unplaced atom that `atomOk` accepts starts a new piece. Rejected or absent atoms never
  // start one, so an empty graph, or one with no accepted atom, gives 0.
  for (uint32_t start = 0; start < n; ++start) {
    if (!g.present[start] || placed[start] || !atomOk(g, start)) continue;
    uint32_t size = 0;
    // An atom is marked when it is pushed, not when it is popped, so two paths to it cannot put it
    // on the stack twice and it is counted once.
    placed[start] = 1;
    stack.assign(1, start);
    while (!stack.empty()) {
      const uint32_t a = stack.back();
      stack.pop_back();
      ++size;
      for (uint32_t k = g.first[a]; k < g.first[a + 1]; ++k) {
        const KxScreenAtomGraph::Step& s = g.steps[k];
        // Both ends of a step must pass `atomOk`, and the step must pass `stepOk`. Example for
        // C-C-O with `kCarbonAtom` and `kAnyStep`: start 0, push 1, O rejected, so the piece has
        // size 2 and the O never starts a piece of its own.
        if (placed[s.atom] || !atomOk(g, s.atom) || !stepOk(s)) continue;
        placed[s.atom] = 1;
        stack.push_back(s.atom);
      }
    }
    largest = std::max(largest, size);
  }
  return largest;
}

// The atom and step tests of the fragment sizes.
inline constexpr auto kAnyAtom = [](const KxScreenAtomGraph&, uint32_t) { return true; };
// `kCarbonAtom` with `kSingleStep` gives the saturated carbon piece, and with `kAnyStep` the
// carbon piece of any bonds.
inline constexpr auto kCarbonAtom = [](const KxScreenAtomGraph& g, uint32_t x) { return g.element[x] == 6; };
// The ring carbon test is paired with `kRingStep`, so a carbon ring piece only grows through ring
// bonds: two rings joined by a chain stay separate pieces.
inline constexpr auto kRingCarbonAtom = [](const KxScreenAtomGraph& g, uint32_t x) {
  return g.element[x] == 6 && g.inRing[x];
};
inline constexpr auto kAnyStep = [](const KxScreenAtomGraph::Step&) { return true; };
inline constexpr auto kSingleStep = [](const KxScreenAtomGraph::Step& s) { return s.order == 1; };
inline constexpr auto kRingStep = [](const KxScreenAtomGraph::Step& s) { return s.inRing; };

// Atoms of `element` with a ring atom within `radius` bonds (the atom
// itself not counted) on a flat atom graph: what
// KxScreenCountRingElementNeighbours counts with k = 1.
inline uint32_t GraphCountRingNeighbours(const KxScreenAtomGraph& g, uint32_t element, uint32_t radius) {
  // Only present atoms of `element` are centres; atoms of other elements get 0 here.
  std::vector<uint8_t> centres(g.present.size(), 0);
  for (size_t x = 0; x < centres.size(); ++x) centres[x] = g.present[x] && g.element[x] == element ? 1 : 0;
  std::vector<uint32_t> counts;
  // `g.inRing` marks which atoms count as targets within `radius`. The result then has one count
  // per atom.
  KxScreenGraphCountsWithin(g, radius, g.inRing, counts, &centres);
  // Every non-zero entry is a centre that reaches at least one ring atom, however many it reaches;
  // two ring atoms in reach of one N still add 1.
  return static_cast<uint32_t>(std::count_if(counts.begin(), counts.end(), [](uint32_t c) { return c != 0; }));
}

// Marks no feature: a step of a table that a ring size does not have.
inline constexpr uint32_t kNoFeature = 0xFFFFFFFFu;

// The bits of one screen, addressed by feature index through a creator's
// feature bit array; an index beyond the array names no bit.
class FeatureScreen {
 public:
  // Both members are references: the feature array and the screen must outlive this object, which
  // `FeaturesOf` returns by value over the creator's array.
  FeatureScreen(const std::vector<uint32_t>& features, KxSubSearchScreen& screen) : features_(features), screen_(screen) {}
  KxSubSearchScreen& Bits() const { return screen_; }
  // `SetIf`, `AtLeast` and `SumAtLeast` all test this first, so a feature index past the array
  // sets nothing instead of reading out of range.
  bool Has(uint32_t feature) const { return feature < features_.size(); }
  // Does no bounds check; call `Has` first.
  uint32_t Bit(uint32_t feature) const { return features_[feature]; }
  void SetIf(uint32_t feature, bool flag) const {
    if (Has(feature)) KxScreenSetBitIf(screen_, features_[feature], flag);
  }
  void AtLeast(uint32_t feature, uint32_t count, uint32_t threshold) const {
    if (Has(feature)) KxScreenSetBitIfAtLeast(screen_, features_[feature], count, threshold);
  }
  void SumAtLeast(uint32_t feature, const KxScreenCountMap& counts, uint32_t key, uint32_t sum) const {
    if (Has(feature)) KxScreenSetBitIfSumAtLeast(screen_, features_[feature], counts, key, sum);
  }
  // Features first .. first + n - 1 at the thresholds 1 .. n.
  void Run(uint32_t first, uint32_t n, uint32_t count) const {
    // Sets a ladder of thresholds. For example, first = 10, n = 3 and count = 2 test features 10,
    // 11 and 12 against 1, 2 and 3, so the first two can set their bits and the third cannot.
    // Features past the array are skipped one by one.
    for (uint32_t i = 0; i < n && first != kNoFeature; ++i) AtLeast(first + i, count, i + 1);
  }

 private:
  // Reference members make the object non-assignable; it is built for one screen and passed by
  // const reference.
  const std::vector<uint32_t>& features_;
  KxSubSearchScreen& screen_;
};

// An aggregate built as `MoleculeSide{mol}`. It holds only a reference, so the molecule must
// outlive it.
struct MoleculeSide {
  const KxMolBase& mol;

  const KxMolBase& Graph() const { return mol; }

  // The ring counts forward straight to the molecule functions with the same arguments that
  // `QuerySide` passes to the query versions, keeping both flows on one set of constants.
  uint32_t RingsOfSize(uint32_t n) const { return KxScreenCountRingsOfSize(mol, n); }
  uint32_t RingsWithHetero(uint32_t n, uint32_t k) const { return KxScreenCountRingsWithHetero(mol, n, k); }
  uint32_t RingsWithCarbons(uint32_t n, uint32_t k) const { return KxScreenCountRingsWithCarbons(mol, n, k); }
  uint32_t RingsWithElement(uint32_t n, uint32_t e, uint32_t k) const {
    return KxScreenCountRingsWithElement(mol, n, e, k);
  }
  uint32_t AromaticRings(uint32_t n, uint32_t type) const { return KxScreenCountAromaticRings(mol, n, type); }
  uint32_t AromaticRingsExactElement(uint32_t n, uint32_t e, uint32_t k, uint32_t type) const {
    return KxScreenCountAromaticRingsExactElement(mol, n, e, k, type);
  }
  uint32_t AromaticRingsWithElement(uint32_t n, uint32_t e, uint32_t k, uint32_t type) const {
    return KxScreenCountAromaticRingsWithElement(mol, n, e, k, type);
  }
  uint32_t SaturatedRings(uint32_t n) const { return KxScreenCountSaturatedRings(mol, n); }
  uint32_t SaturatedRingsWithElement(uint32_t n, uint32_t e, uint32_t k) const {
    return KxScreenCountSaturatedRingsWithElement(mol, n, e, k);
  }
  uint32_t CarbonRings(uint32_t n) const { return KxScreenCountCarbonRings(mol, n); }
  bool HasRingPath(const KxScreenNumberList& ring, const Mask& mask) const {
    return KxScreenHasRingPath(mol, ring, mask);
  }
  // Uses the molecule as it stands. The query side passes its typed copy here instead.
  void SetIfPatternSumBelow(KxBitVector& screen, uint32_t bit, uint32_t count,
                            const KxScreenPatternList& patterns) const {
    KxScreenSetBitIfPatternSumBelow(screen, mol, bit, count, patterns);
  }
  void SetUncommonRare(KxBitVector& screen, const KxScreenPatternBase& general, uint32_t uncommonBit,
                       const KxScreenPatternList& common, uint32_t rareBit,
                       const KxScreenPatternList& uncommon) const {
    KxMDLScreenSetUncommonRareBits(screen, mol, general, uncommonBit, common, rareBit, uncommon);
  }

  // The trailing 0 here, like the 1 in `ElementBondOrder`, is passed by `QuerySide` as well, so
  // both sides count under the same setting.
  uint32_t ExoBonds(uint32_t e, uint32_t order) const { return KxScreenCountExoBonds(mol, e, order, 0); }
  uint32_t MaskedExoBonds(uint32_t e, uint32_t order, uint32_t size, const Mask& mask) const {
    return KxScreenCountMaskedExoBonds(mol, e, order, size, mask);
  }
  bool FragmentHetero(uint32_t d, uint32_t size, uint32_t parts, const Labels& atoms, const Labels& bonds) const {
    return KxScreenRingFragmentHeteroTest(mol, d, size, parts, atoms, bonds);
  }
  bool FragmentElementPair(uint32_t d, uint32_t size, uint32_t a, uint32_t b, uint32_t parts, const Labels& atoms,
                           const Labels& bonds) const {
    return KxScreenRingFragmentElementPairTest(mol, d, size, a, b, parts, atoms, bonds);
  }
  bool FragmentElement(uint32_t d, uint32_t size, uint32_t ringElement, uint32_t e, uint32_t parts,
                       const Labels& atoms, const Labels& bonds) const {
    return KxScreenRingFragmentElementTest(mol, d, size, ringElement, e, parts, atoms, bonds);
  }

  uint32_t Element(uint32_t e) const { return KxScreenCountElement(mol, e); }
  uint32_t AromaticElement(uint32_t e) const { return KxScreenCountAromaticElement(mol, e); }
  uint32_t AliphaticElement(uint32_t e) const { return KxScreenCountAliphaticElement(mol, e); }
  uint32_t RingElement(uint32_t e) const { return KxScreenCountRingElement(mol, e); }
  uint32_t MinHvyValence(uint32_t e, uint32_t v) const { return KxScreenCountElementMinHvyValence(mol, e, v); }
  uint32_t ElementBondOrder(uint32_t e, uint32_t order) const {
    return KxScreenCountElementBondOrder(mol, e, order, 1);
  }
  uint32_t Connectivity(uint32_t e, uint32_t x) const { return KxScreenCountElementConnectivity(mol, e, x); }
  uint32_t HCount(uint32_t e, uint32_t h) const { return KxScreenCountElementHCount(mol, e, h); }
  uint32_t MinHCount(uint32_t e, uint32_t h) const { return KxScreenCountElementMinHCount(mol, e, h); }
  uint32_t RingNeighbours(uint32_t e, uint32_t radius) const {
    // The flat graph and `KxScreenCountRingElementNeighbours` with k = 1 must give the same count,
    // because which one runs depends only on whether a graph is kept.
    const KxScreenAtomGraph* g = KxScreenKeptAtomGraph(mol);
    return g ? GraphCountRingNeighbours(*g, e, radius) : KxScreenCountRingElementNeighbours(mol, e, 1, radius);
  }
  uint32_t HeteroNeighbours(uint32_t m, uint32_t radius) const {
    return KxScreenCountAtomsWithHeteroNeighbours(mol, m, radius);
  }
  // The fragment sizes, on the scope's flat graph when there is one.
  uint32_t SaturatedFragmentSize() const { return FragmentSize(KxScreenSaturatedFragmentSize, kAnyAtom, kSingleStep); }
  uint32_t CarbonFragmentSize() const { return FragmentSize(KxScreenCarbonFragmentSize, kCarbonAtom, kAnyStep); }
  uint32_t SaturatedCarbonFragmentSize() const {
    return FragmentSize(KxScreenSaturatedCarbonFragmentSize, kCarbonAtom, kSingleStep);
  }
  uint32_t CarbonRingFragmentSize() const {
    return FragmentSize(KxScreenCarbonRingFragmentSize, kRingCarbonAtom, kRingStep);
  }
  // `onMolecule` must count the same pieces as the lambda pair, because either path can run for
  // the same molecule.
  template <class AtomOk, class StepOk>
  uint32_t FragmentSize(uint32_t (*onMolecule)(const KxMolBase&), AtomOk atomOk, StepOk stepOk) const {
    const KxScreenAtomGraph* g = KxScreenKeptAtomGraph(mol);
    return g ? GraphLargestFragment(*g, atomOk, stepOk) : onMolecule(mol);
  }

  // Lets each pattern of the list set its bits from its matches.
  void Apply(const KxScreenPatternList& patterns, KxSubSearchScreen& screen) const {
    // Each pattern reads the whole molecule and sets whichever of its bits its matches call for;
    // the order of the list does not matter unless patterns share bits.
    for (const auto& p : patterns) p->SetBits(screen, mol);
  }
  bool HasPath(const KxScreenNumberList& path) const { return KxScreenHasPath(mol, path); }
  bool HasNeighbours(uint32_t centre, const KxScreenNumberList& pairs, bool ringOnly) const {
    return KxScreenHasNeighbourElements(mol, centre, pairs, ringOnly);
  }
};

struct QuerySide {
  // Explicit, so a query is never turned into a side by accident. The `unique_ptr` cache makes the
  // struct move-only.
  explicit QuerySide(const KxQMolBase& q) : query(q) {}
  const KxQMolBase& query;

  // The graph on which counted patterns see the required elements.
  const KxQMolBase& Typed() const {
    // Built on the first call of `SetIfPatternSumBelow` or `SetUncommonRare`, then reused for the
    // life of the side. It is `mutable` so those const members can fill it.
    if (!typed) typed = KxScreenQueryWithRequiredElements(query);
    return *typed;
  }
  mutable std::unique_ptr<KxQMolBase> typed;

  // Read-only steps see the query as a plain graph, without its expressions.
  const KxMolBase& Graph() const { return query; }

  uint32_t RingsOfSize(uint32_t n) const { return KxScreenQueryCountRingsOfSize(query, n); }
  uint32_t RingsWithHetero(uint32_t n, uint32_t k) const { return KxScreenQueryCountRingsWithHetero(query, n, k); }
  uint32_t RingsWithCarbons(uint32_t n, uint32_t k) const {
    return KxScreenQueryCountRingsWithCarbons(query, n, k);
  }
  uint32_t RingsWithElement(uint32_t n, uint32_t e, uint32_t k) const {
    return KxScreenQueryCountRingsWithElement(query, n, e, k);
  }
  uint32_t AromaticRings(uint32_t n, uint32_t type) const { return KxScreenQueryCountAromaticRings(query, n, type); }
  uint32_t AromaticRingsExactElement(uint32_t n, uint32_t e, uint32_t k, uint32_t type) const {
    return KxScreenQueryCountAromaticRingsExactElement(query, n, e, k, type);
  }
  uint32_t AromaticRingsWithElement(uint32_t n, uint32_t e, uint32_t k, uint32_t type) const {
    return KxScreenQueryCountAromaticRingsWithElement(query, n, e, k, type);
  }
  uint32_t SaturatedRings(uint32_t n) const { return KxScreenQueryCountSaturatedRings(query, n); }
  uint32_t SaturatedRingsWithElement(uint32_t n, uint32_t e, uint32_t k) const {
    return KxScreenQueryCountSaturatedRingsWithElement(query, n, e, k);
  }
  uint32_t CarbonRings(uint32_t n) const { return KxScreenQueryCountCarbonRings(query, n); }
  bool HasRingPath(const KxScreenNumberList& ring, const Mask& mask) const {
    return KxScreenQueryHasRingPath(query, ring, mask);
  }
  void SetIfPatternSumBelow(KxBitVector& screen, uint32_t bit, uint32_t count,
                            const KxScreenPatternList& patterns) const {
    // Uses the typed copy rather than `query`, so counted patterns see the elements the query's
    // expressions require.
    KxScreenQuerySetBitIfPatternSumBelow(screen, Typed(), bit, count, patterns);
  }
  void SetUncommonRare(KxBitVector& screen, const KxScreenPatternBase& general, uint32_t uncommonBit,
                       const KxScreenPatternList& common, uint32_t rareBit,
                       const KxScreenPatternList& uncommon) const {
    // Same typed copy as above: the first of these two calls builds it and the other reuses it.
    KxScreenQuerySetUncommonRareBits(screen, Typed(), general, uncommonBit, common, rareBit, uncommon);
  }

  // The trailing 0 is the same value the molecule side passes, keeping the exo bond count the same
  // on both sides.
  uint32_t ExoBonds(uint32_t e, uint32_t order) const { return KxScreenQueryCountExoBonds(query, e, order, 0); }
  uint32_t MaskedExoBonds(uint32_t e, uint32_t order, uint32_t size, const Mask& mask) const {
    return KxScreenQueryCountMaskedExoBonds(query, e, order, size, mask);
  }
  bool FragmentHetero(uint32_t d, uint32_t size, uint32_t parts, const Labels& atoms, const Labels& bonds) const {
    return KxScreenQueryRingFragmentHeteroTest(query, d, size, parts, atoms, bonds);
  }
  bool FragmentElementPair(uint32_t d, uint32_t size, uint32_t a, uint32_t b, uint32_t parts, const Labels& atoms,
                           const Labels& bonds) const {
    return KxScreenQueryRingFragmentElementPairTest(query, d, size, a, b, parts, atoms, bonds);
  }
  bool FragmentElement(uint32_t d, uint32_t size, uint32_t ringElement, uint32_t e, uint32_t parts,
                       const Labels& atoms, const Labels& bonds) const {
    return KxScreenQueryRingFragmentElementTest(query, d, size, ringElement, e, parts, atoms, bonds);
  }

  uint32_t Element(uint32_t e) const { return KxScreenQueryCountElement(query, e); }
  uint32_t AromaticElement(uint32_t e) const { return KxScreenQueryCountAromaticElement(query, e); }
  uint32_t AliphaticElement(uint32_t e) const { return KxScreenQueryCountAliphaticElement(query, e); }
  uint32_t RingElement(uint32_t e) const { return KxScreenQueryCountRingElement(query, e); }
  uint32_t MinHvyValence(uint32_t e, uint32_t v) const {
    return KxScreenQueryCountElementMinHvyValence(query, e, v);
  }
  uint32_t ElementBondOrder(uint32_t e, uint32_t order) const {
    // Passes 1, as `MoleculeSide::ElementBondOrder` does.
    return KxScreenQueryCountElementBondOrder(query, e, order, 1);
  }
  uint32_t Connectivity(uint32_t e, uint32_t x) const { return KxScreenQueryCountElementConnectivity(query, e, x); }
  uint32_t HCount(uint32_t e, uint32_t h) const { return KxScreenQueryCountElementHCount(query, e, h); }
  uint32_t MinHCount(uint32_t e, uint32_t h) const { return KxScreenQueryCountElementMinHCount(query, e, h); }
  uint32_t RingNeighbours(uint32_t e, uint32_t radius) const {
    // The query side has no flat graph path; it always calls the query function with k = 1, the
    // value the molecule side's flat graph matches.
    return KxScreenQueryCountRingElementNeighbours(query, e, 1, radius);
  }
  uint32_t HeteroNeighbours(uint32_t m, uint32_t radius) const {
    return KxScreenQueryCountAtomsWithHeteroNeighbours(query, m, radius);
  }
  // The one fragment size both sides have; the carbon piece sizes exist only on `MoleculeSide`.
  uint32_t SaturatedFragmentSize() const { return KxScreenQuerySaturatedFragmentSize(query); }

  // Only matches through query atoms of determined element count.
  void Apply(const KxScreenPatternList& patterns, KxSubSearchScreen& screen) const;
  // Path and neighbour tests forward to the query functions with the arguments unchanged, as the
  // molecule side does with its own.
  bool HasPath(const KxScreenNumberList& path) const { return KxScreenQueryHasPath(query, path); }
  bool HasNeighbours(uint32_t centre, const KxScreenNumberList& pairs, bool ringOnly) const {
    return KxScreenQueryHasNeighbourElements(query, centre, pairs, ringOnly);
  }
};

}  // namespace KxChem::mdl_screen_internal
