/*
 * Two stateless structs give the molecule and the query the same static methods, each forwarding
 * to a molecule-side or query-side free function, so a screen step written once as a template over
 * `Side` compiles for either graph type. Templates call the side's operations by name, such as
 * `Side::RingsOfSize` or `Side::Apply`. `kMolecule` lets them add molecule-only branches with `if
 * constexpr`. `SmartsApplyAll` walks a pattern or setter list, and overload resolution on the item
 * and target types picks which `Apply` runs. Neither side holds data, so no setup or call order is
 * needed here.
 */
#pragma once
// The two sides of the SMARTS screen: each step of a screen and each
// feature counter is written once over a side, which names the measuring
// operations of a molecule (exact counts) or of a query (what its
// expressions require), and how patterns and setters set their bits.
#include <cstdint>
#include <vector>

#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_fragments.h"
#include "chem/screens/screen_paths.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/screen_setters.h"

namespace KxChem::smarts_screen_internal {

// Every member forwards its arguments unchanged to a `KxScreen...` function. Only this side has an
// `Apply` taking a `KxScreenMoleculeSummary`, so passing a summary with `SmartsQuerySide` does not
// compile.
struct SmartsMoleculeSide {
  using Graph = KxMolBase;
  // With this true, the three-atom and ring-substitution templates first try shortcuts built from
  // the molecule's kept atom graph and ring lists. They fall back to the per-pattern path only
  // when a shortcut declines.
  static constexpr bool kMolecule = true;

  static uint32_t CarbonFragmentSize(const Graph& g) { return KxScreenCarbonFragmentSize(g); }
  static uint32_t SaturatedCarbonFragmentSize(const Graph& g) { return KxScreenSaturatedCarbonFragmentSize(g); }
  static uint32_t CarbonRingFragmentSize(const Graph& g) { return KxScreenCarbonRingFragmentSize(g); }

  // The ring counters take the ring size first and pass every argument through in order. A
  // template call therefore compiles against both sides with one argument list.
  static uint32_t RingsOfSize(const Graph& g, uint32_t s) { return KxScreenCountRingsOfSize(g, s); }
  static uint32_t RingsWithHetero(const Graph& g, uint32_t s, uint32_t k) {
    return KxScreenCountRingsWithHetero(g, s, k);
  }
  static uint32_t RingsWithCarbons(const Graph& g, uint32_t s, uint32_t k) {
    return KxScreenCountRingsWithCarbons(g, s, k);
  }
  static uint32_t RingsWithElement(const Graph& g, uint32_t s, uint32_t e, uint32_t k) {
    return KxScreenCountRingsWithElement(g, s, e, k);
  }
  static uint32_t AromaticRings(const Graph& g, uint32_t s, uint32_t type) {
    return KxScreenCountAromaticRings(g, s, type);
  }
  static uint32_t AromaticRingsExactElement(const Graph& g, uint32_t s, uint32_t e, uint32_t n, uint32_t type) {
    return KxScreenCountAromaticRingsExactElement(g, s, e, n, type);
  }
  static uint32_t AromaticRingsWithElement(const Graph& g, uint32_t s, uint32_t e, uint32_t n, uint32_t type) {
    return KxScreenCountAromaticRingsWithElement(g, s, e, n, type);
  }
  static uint32_t SaturatedRings(const Graph& g, uint32_t s) { return KxScreenCountSaturatedRings(g, s); }
  static uint32_t SaturatedRingsWithElement(const Graph& g, uint32_t s, uint32_t e, uint32_t k) {
    return KxScreenCountSaturatedRingsWithElement(g, s, e, k);
  }
  static uint32_t CarbonRings(const Graph& g, uint32_t s) { return KxScreenCountCarbonRings(g, s); }
  static bool RingPath(const Graph& g, const KxScreenNumberList& ring, const std::vector<bool>& mask) {
    return KxScreenHasRingPath(g, ring, mask);
  }
  static void SetBitIfPatternSumBelow(KxBitVector& screen, const Graph& g, uint32_t bit, uint32_t n,
                                      const KxScreenPatternList& patterns) {
    KxScreenSetBitIfPatternSumBelow(screen, g, bit, n, patterns);
  }
  static bool Path(const Graph& g, const KxScreenNumberList& path) { return KxScreenHasPath(g, path); }
  static bool NeighbourElements(const Graph& g, uint32_t centre, const KxScreenNumberList& pairs, bool ringOnly) {
    return KxScreenHasNeighbourElements(g, centre, pairs, ringOnly);
  }

  // This reports only whether the pattern matches at all. The ring-substitution step uses it to
  // test each bridged-ring pattern.
  static bool PatternMatches(const KxScreenPatternBase& p, const Graph& g) { return KxScreenPatternSingleMatch(p, g); }
  static void SetUncommonRareBits(KxBitVector& screen, const Graph& g, const KxScreenPatternBase& general,
                                  uint32_t uncommonBit, const KxScreenPatternList& common, uint32_t rareBit,
                                  const KxScreenPatternList& uncommon) {
    KxScreenSetUncommonRareBits(screen, g, general, uncommonBit, common, rareBit, uncommon);
  }

  // The bool from `SetBits` matters to callers. The ring-substitution step applies a group's
  // element patterns and uncommon/rare bits only when the general pattern's `SetBits` returns
  // true.
  static bool Apply(const KxScreenPatternBase& p, KxBitVector& screen, const Graph& g) { return p.SetBits(screen, g); }
  // Setters report a `uint32_t` rather than a bool, and `SmartsApplyAll` drops it.
  static uint32_t Apply(const KxScreenSetterBase& s, KxBitVector& screen, const Graph& g) {
    return s.SetMoleculeBits(screen, g);
  }
  // A screen reads its molecule once for all its setters.
  static uint32_t Apply(const KxScreenSetterBase& s, KxBitVector& screen, const KxScreenMoleculeSummary& summary) {
    return s.SetSummaryBits(screen, summary);
  }
};

// This mirrors the molecule side, forwarding each member to its `KxScreenQuery...` counterpart
// with the same arguments. Because its `Graph` is `KxQMolBase`, every template gets a separate
// instantiation for queries.
struct SmartsQuerySide {
  using Graph = KxQMolBase;
  // False removes the molecule shortcuts at compile time. A query's three-atom and
  // ring-substitution bits therefore always come from the per-pattern path.
  static constexpr bool kMolecule = false;

  static uint32_t CarbonFragmentSize(const Graph& g) { return KxScreenQueryCarbonFragmentSize(g); }
  static uint32_t SaturatedCarbonFragmentSize(const Graph& g) { return KxScreenQuerySaturatedCarbonFragmentSize(g); }
  static uint32_t CarbonRingFragmentSize(const Graph& g) { return KxScreenQueryCarbonRingFragmentSize(g); }

  static uint32_t RingsOfSize(const Graph& g, uint32_t s) { return KxScreenQueryCountRingsOfSize(g, s); }
  static uint32_t RingsWithHetero(const Graph& g, uint32_t s, uint32_t k) {
    return KxScreenQueryCountRingsWithHetero(g, s, k);
  }
  static uint32_t RingsWithCarbons(const Graph& g, uint32_t s, uint32_t k) {
    return KxScreenQueryCountRingsWithCarbons(g, s, k);
  }
  static uint32_t RingsWithElement(const Graph& g, uint32_t s, uint32_t e, uint32_t k) {
    return KxScreenQueryCountRingsWithElement(g, s, e, k);
  }
  static uint32_t AromaticRings(const Graph& g, uint32_t s, uint32_t type) {
    return KxScreenQueryCountAromaticRings(g, s, type);
  }
  static uint32_t AromaticRingsExactElement(const Graph& g, uint32_t s, uint32_t e, uint32_t n, uint32_t type) {
    return KxScreenQueryCountAromaticRingsExactElement(g, s, e, n, type);
  }
  static uint32_t AromaticRingsWithElement(const Graph& g, uint32_t s, uint32_t e, uint32_t n, uint32_t type) {
    return KxScreenQueryCountAromaticRingsWithElement(g, s, e, n, type);
  }
  static uint32_t SaturatedRings(const Graph& g, uint32_t s) { return KxScreenQueryCountSaturatedRings(g, s); }
  static uint32_t SaturatedRingsWithElement(const Graph& g, uint32_t s, uint32_t e, uint32_t k) {
    return KxScreenQueryCountSaturatedRingsWithElement(g, s, e, k);
  }
  static uint32_t CarbonRings(const Graph& g, uint32_t s) { return KxScreenQueryCountCarbonRings(g, s); }
  static bool RingPath(const Graph& g, const KxScreenNumberList& ring, const std::vector<bool>& mask) {
    return KxScreenQueryHasRingPath(g, ring, mask);
  }
  static void SetBitIfPatternSumBelow(KxBitVector& screen, const Graph& g, uint32_t bit, uint32_t n,
                                      const KxScreenPatternList& patterns) {
    KxScreenQuerySetBitIfPatternSumBelow(screen, g, bit, n, patterns);
  }
  static bool Path(const Graph& g, const KxScreenNumberList& path) { return KxScreenQueryHasPath(g, path); }
  static bool NeighbourElements(const Graph& g, uint32_t centre, const KxScreenNumberList& pairs, bool ringOnly) {
    return KxScreenQueryHasNeighbourElements(g, centre, pairs, ringOnly);
  }

  // This is the query form of the match test, so the bridged-ring check runs through
  // `KxScreenPatternQueryMatch` for a query.
  static bool PatternMatches(const KxScreenPatternBase& p, const Graph& g) { return KxScreenPatternQueryMatch(p, g); }
  static void SetUncommonRareBits(KxBitVector& screen, const Graph& g, const KxScreenPatternBase& general,
                                  uint32_t uncommonBit, const KxScreenPatternList& common, uint32_t rareBit,
                                  const KxScreenPatternList& uncommon) {
    KxScreenQuerySetUncommonRareBits(screen, g, general, uncommonBit, common, rareBit, uncommon);
  }

  // Patterns match the prepared query graph as it stands: an atom carries
  // an element only where its expression requires one.
  static bool Apply(const KxScreenPatternBase& p, KxBitVector& screen, const Graph& g) { return p.SetBits(screen, g); }
  // Query setters fill bits through `SetQueryBits` from the graph itself, because this side has no
  // summary overload.
  static uint32_t Apply(const KxScreenSetterBase& s, KxBitVector& screen, const Graph& g) {
    return s.SetQueryBits(screen, g);
  }
};

// Applies every pattern or setter of `list` in order, to the graph (or, for
// setters, a molecule's summary).
template <class Side, class List, class Target>
void SmartsApplyAll(const List& list, KxBitVector& screen, const Target& target) {
  // `*item` dereferences each entry, so a list holds pointers to patterns or setters. Each `Apply`
  // result is discarded, and bits are written straight into `screen` in list order.
  for (const auto& item : list) Side::Apply(*item, screen, target);
}

}  // namespace KxChem::smarts_screen_internal
