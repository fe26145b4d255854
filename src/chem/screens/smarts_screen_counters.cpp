// The SMARTS screen's ring-size, ring-band and element path counters.
#include <vector>

#include "chem/molecule/mol_counts.h"
#include "chem/perception/rings.h"
#include "chem/query/query_predicates.h"
#include "chem/screens/smarts_screen_counters.h"
#include "chem/screens/smarts_screen_sides.h"

namespace KxChem {

using smarts_screen_internal::SmartsApplyAll;
using smarts_screen_internal::SmartsMoleculeSide;
using smarts_screen_internal::SmartsQuerySide;

namespace {

// The largest uint32_t value, used as a sentinel for a feature a ring size lacks. SmartsSetOne
// skips it, so it never reaches FeatureBit.
constexpr uint32_t kSmartsNoFeature = 0xFFFFFFFFu;

// The features of one ring size, by feature index; a list holds the
// features of thresholds 1, 2, ... in turn, and kSmartsNoFeature marks a
// feature the size does not have. Sizes 3 and 4 have the counts, one
// hetero feature, the ring paths and the uncommon feature only.
struct SmartsRingSizeFeatures {
  // Must equal the entry's position plus 3, because SmartsRingFeatures looks entries up by size -
  // 3 rather than by this field.
  uint32_t size;
  // Ring-count features for thresholds 1, 2, ... For size 6, {88, 89, 90} covers at least one, two
  // and three six-membered rings.
  std::vector<uint32_t> rings;
  std::vector<uint32_t> hetero1;
  // Single-threshold features, each set when the matching Side count reaches 1.
  uint32_t hetero2, hetero3, carbons4;
  // Read only when some ring of the size has a heteroatom (h1 > 0 in SmartsRingBits).
  uint32_t withN, withTwoN, withO, withS;
  std::vector<uint32_t> aromatic;
  // Size 6 has X for aromaticExactlyOneN, and SmartsRingBits then skips the count call entirely.
  uint32_t aromaticExactlyOneN, aromaticN, aromaticO, aromaticS;
  uint32_t saturated, saturatedN, saturatedO;
  std::vector<uint32_t> carbonRings;
  // Ring path i uses feature firstPath + i, so the paths take consecutive features. For size 5,
  // the eight paths take 79 to 86, and uncommon is 87, the next one.
  uint32_t firstPath;
  // Ring paths as element lists, in ring order (any bond between them).
  std::vector<std::vector<uint32_t>> paths;
  // Set when the common ring patterns account for fewer rings of this size than the molecule or
  // query has.
  uint32_t uncommon;
};

// The atomic numbers of carbon, nitrogen, oxygen and sulphur. They serve as path elements and as
// element arguments to the Side counters.
constexpr uint32_t kSmartsCountC = 6, kSmartsCountN = 7, kSmartsCountO = 8, kSmartsCountS = 16;

// Precondition: size is 3 to 6. Any other value indexes outside kSizes.
const SmartsRingSizeFeatures& SmartsRingFeatures(uint32_t size) {
  // Short aliases so each table row fits the field order of SmartsRingSizeFeatures.
  constexpr uint32_t X = kSmartsNoFeature;
  constexpr uint32_t C = kSmartsCountC, N = kSmartsCountN, O = kSmartsCountO, S = kSmartsCountS;
  // A function-local static, built on first use. Rows must stay in size order 3, 4, 5, 6 to match
  // the size - 3 lookup.
  static const SmartsRingSizeFeatures kSizes[] = {
      {3, {47}, {48}, X, X, X, X, X, X, X, {}, X, X, X, X, X, X, X, {}, 49, {{C, C, C}, {O, C, C}, {N, C, C}}, 52},
      {4, {53}, {54}, X, X, X, X, X, X, X, {}, X, X, X, X, X, X, X, {}, 55,
       {{C, C, C, C}, {O, C, C, C}, {N, C, C, C}}, 58},
      {5, {59, 60}, {61, 62}, 63, 64, 65, 66, 67, 68, 69, {70}, 71, 72, 73, 74, 75, 76, 77, {78}, 79,
       {{C, C, C, C, C}, {N, C, C, C, C}, {N, N, C, C, C}, {N, C, N, C, C}, {O, C, C, C, C}, {O, C, O, C, C},
        {S, C, C, C, C}, {S, C, N, C, C}},
       87},
      {6, {88, 89, 90}, {91, 92}, 93, 94, 95, 96, 97, 98, 99, {100, 101}, X, 102, 103, 104, 105, 106, 107,
       {108, 109}, 110,
       {{C, C, C, C, C, C}, {N, C, C, C, C, C}, {N, N, C, C, C, C}, {N, C, N, C, C, C}, {N, C, C, N, C, C},
        {O, C, C, C, C, C}},
       116},
  };
  // For example, size 5 gives kSizes[2].
  return kSizes[size - 3];
}

// The ring paths of a size as number lists (element, 0, element, 0, ...),
// built once.
const std::vector<KxScreenNumberList>& SmartsRingPaths(uint32_t size) {
  // Built once on first call, as one inner vector per size. Outer index s - 3 matches the lookup
  // below.
  static const std::vector<std::vector<KxScreenNumberList>> kPaths = [] {
    std::vector<std::vector<KxScreenNumberList>> all;
    for (uint32_t s = 3; s <= 6; ++s) {
      std::vector<KxScreenNumberList>& lists = all.emplace_back();
      for (const std::vector<uint32_t>& elements : SmartsRingFeatures(s).paths) {
        KxScreenNumberList& list = lists.emplace_back();
        // Each element is followed by a 0 bond order. For example, {N, C, C} becomes {7, 0, 6, 0,
        // 6, 0}.
        for (uint32_t e : elements) list.insert(list.end(), {e, 0u});
      }
    }
    return all;
  }();
  // Same 3-to-6 precondition as SmartsRingFeatures.
  return kPaths[size - 3];
}

// Sets the features of `list` whose thresholds 1, 2, ... `count` reaches.
void SmartsSetCounted(const KxSMARTSSubSearchScreenCreator& c, KxBitVector& screen,
                      const std::vector<uint32_t>& list, uint32_t count) {
  // Feature i gets threshold i + 1. With list {88, 89, 90} and count 2, features 88 and 89 are set
  // and 90 is not.
  for (uint32_t i = 0; i < list.size(); ++i) KxScreenSetBitIfAtLeast(screen, c.FeatureBit(list[i]), count, i + 1);
}

void SmartsSetOne(const KxSMARTSSubSearchScreenCreator& c, KxBitVector& screen, uint32_t feature, uint32_t count) {
  // Threshold 1 only, so a count of 0 sets nothing.
  if (feature != kSmartsNoFeature) KxScreenSetBitIfAtLeast(screen, c.FeatureBit(feature), count, 1);
}

// On a molecule: the uncommon-ring test with each common ring's count taken
// from its shape; false, nothing set, when the ring lists cannot answer
// them all.
bool SmartsRingSumFromShapes(KxBitVector& screen, const KxMolBase& mol, uint32_t bit, uint32_t n,
                             const KxScreenPatternList& patterns,
                             const std::vector<std::optional<KxSMARTSScreenRingShape>>& shapes) {
  // Shapes must pair one-to-one with patterns. Otherwise the caller falls back to the pattern sum.
  if (shapes.size() != patterns.size()) return false;
  // Every non-failed pattern needs a shape. This is checked before any counting.
  for (size_t i = 0; i < patterns.size(); ++i)
    if (!patterns[i]->IsFailed() && !shapes[i]) return false;
  // Counts only grow the sum: once it reaches `n` the bit stays clear.
  uint32_t sum = 0;
  // Stops early once sum reaches n, since the result can no longer change.
  for (size_t i = 0; i < patterns.size() && sum < n; ++i) {
    if (patterns[i]->IsFailed()) continue;
    // The limit passed is the number of rings still needed. With n = 3 and a first pattern
    // counting 2, the second is asked for at most 1. The loop condition keeps n - sum above zero.
    const std::optional<uint32_t> k = KxSMARTSScreenCountRingShapes(mol, *shapes[i], n - sum);
    // Returning here leaves the screen untouched, because the bit is written only after the loop.
    if (!k) return false;
    sum += *k;
  }
  // For example, with 2 six-membered rings of which only 1 has a common shape, sum = 1 < 2 and the
  // bit is set.
  KxScreenSetBitIf(screen, bit, sum < n);
  return true;
}

// Side is SmartsMoleculeSide or SmartsQuerySide. Both read the same feature table, so molecule and
// query screens map each feature to the same bit.
template <class Side>
void SmartsRingBits(const KxSMARTSSubSearchScreenCreator& c, KxBitVector& screen, const typename Side::Graph& g,
                    uint32_t size) {
  const SmartsRingSizeFeatures& f = SmartsRingFeatures(size);
  const uint32_t n = Side::RingsOfSize(g, size);
  // With no ring of this size, nothing is set, including the paths and the uncommon bit.
  if (n == 0) return;
  SmartsSetCounted(c, screen, f.rings, n);
  // h1 is kept because it also gates the per-element counts below.
  const uint32_t h1 = Side::RingsWithHetero(g, size, 1);
  SmartsSetCounted(c, screen, f.hetero1, h1);
  // Sizes 3 and 4 have X in all these fields, so this gate also avoids the count calls for them.
  if (size >= 5) {
    SmartsSetOne(c, screen, f.hetero2, Side::RingsWithHetero(g, size, 2));
    SmartsSetOne(c, screen, f.hetero3, Side::RingsWithHetero(g, size, 3));
    // Four carbons, also for the 6-membered feature named "min 5 carbons".
    SmartsSetOne(c, screen, f.carbons4, Side::RingsWithCarbons(g, size, 4));
    if (h1 > 0) {
      const uint32_t withN = Side::RingsWithElement(g, size, kSmartsCountN, 1);
      SmartsSetOne(c, screen, f.withN, withN);
      // The two-nitrogen count is taken only when a one-nitrogen ring exists. Otherwise 0 is
      // passed, which sets nothing.
      SmartsSetOne(c, screen, f.withTwoN, withN > 0 ? Side::RingsWithElement(g, size, kSmartsCountN, 2) : 0);
      SmartsSetOne(c, screen, f.withO, Side::RingsWithElement(g, size, kSmartsCountO, 1));
      SmartsSetOne(c, screen, f.withS, Side::RingsWithElement(g, size, kSmartsCountS, 1));
    }
    // The screen type is passed to every aromatic count, so aromaticity depends on it.
    const uint32_t type = c.GetScreenType().GetType();
    const uint32_t aromatic = Side::AromaticRings(g, size, type);
    SmartsSetCounted(c, screen, f.aromatic, aromatic);
    if (aromatic > 0) {
      // SmartsSetOne would skip X anyway. This check spares the AromaticRingsExactElement call for
      // size 6.
      if (f.aromaticExactlyOneN != kSmartsNoFeature)
        SmartsSetOne(c, screen, f.aromaticExactlyOneN, Side::AromaticRingsExactElement(g, size, kSmartsCountN, 1, type));
      SmartsSetOne(c, screen, f.aromaticN, Side::AromaticRingsWithElement(g, size, kSmartsCountN, 1, type));
      SmartsSetOne(c, screen, f.aromaticO, Side::AromaticRingsWithElement(g, size, kSmartsCountO, 1, type));
      SmartsSetOne(c, screen, f.aromaticS, Side::AromaticRingsWithElement(g, size, kSmartsCountS, 1, type));
    }
    const uint32_t saturated = Side::SaturatedRings(g, size);
    SmartsSetOne(c, screen, f.saturated, saturated);
    // The element counts of saturated rings are taken only when a saturated ring exists.
    if (saturated > 0) {
      SmartsSetOne(c, screen, f.saturatedN, Side::SaturatedRingsWithElement(g, size, kSmartsCountN, 1));
      SmartsSetOne(c, screen, f.saturatedO, Side::SaturatedRingsWithElement(g, size, kSmartsCountO, 1));
    }
    SmartsSetCounted(c, screen, f.carbonRings, Side::CarbonRings(g, size));
  }
  std::vector<bool> mask;
  // If the ring-atom mask cannot be built, the path features and the uncommon bit are both left
  // unset.
  if (!KxScreenMarkRingAtomsOfSize(g, size, mask)) return;
  const std::vector<KxScreenNumberList>& paths = SmartsRingPaths(size);
  // Path i sets feature firstPath + i, in the order the paths are listed in the table.
  for (uint32_t i = 0; i < paths.size(); ++i)
    KxScreenSetBitIf(screen, c.FeatureBit(f.firstPath + i), Side::RingPath(g, paths[i], mask));
  // Molecule side only: the shape-based count is tried first. On success it returns, skipping the
  // pattern sum below.
  if constexpr (Side::kMolecule) {
    if (SmartsRingSumFromShapes(screen, g, c.FeatureBit(f.uncommon), n, c.GetCommonRingPatterns(size),
                                c.GetCommonRingShapes(size)))
      return;
  }
  // The fallback when shapes cannot answer, and the only route on the query side.
  Side::SetBitIfPatternSumBelow(screen, g, c.FeatureBit(f.uncommon), n, c.GetCommonRingPatterns(size));
}

// A path (element, order, element, ...) or a centre element with (order,
// element) neighbour pairs, one feature each.
struct SmartsPathFeature {
  // Feature index, later mapped to a bit by FeatureBit.
  uint32_t feature;
  // When true, data[0] is the centre element and the rest are (order, element) pairs. When false,
  // data is a linear path.
  bool neighbours;
  // Passed only to NeighbourElements; Path rows never read it. Every row setting it uses order 0
  // throughout.
  bool ringOnly;
  // For example, {7, 1, 6, 2, 6} is nitrogen, order 1, carbon, order 2, carbon.
  KxScreenNumberList data;
};

// The element path rows of the nitrogen, oxygen, sulphur and
// nitrogen-oxygen counters, in that order.
const std::vector<SmartsPathFeature>& SmartsPathFeatures(size_t group) {
  // Group index 0 to 3 selects nitrogen, oxygen, sulphur or nitrogen-oxygen rows. The wrappers
  // below pass these indices, so the group order must not change.
  static const std::vector<SmartsPathFeature> kGroups[] = {
      {
          {143, false, false, {7, 1, 6, 1, 6}},
          {144, false, false, {7, 1, 6, 2, 6}},
          {145, false, false, {7, 1, 6, 1, 7}},
          {146, false, false, {7, 1, 6, 2, 7}},
          {147, false, false, {6, 1, 7, 1, 7}},
          {148, false, false, {6, 1, 7, 2, 7}},
          {149, true, false, {6, 1, 6, 1, 6, 1, 7}},
          {150, true, false, {6, 2, 6, 1, 6, 1, 7}},
          {151, true, false, {6, 0, 6, 0, 6, 2, 7}},
          {152, true, false, {7, 1, 6, 1, 6, 1, 6}},
          {153, true, true, {6, 0, 6, 0, 6, 0, 7}},
          {154, true, true, {6, 0, 6, 0, 7, 0, 7}},
          {155, true, true, {7, 0, 6, 0, 6, 0, 6}},
      },
      {
          {156, false, false, {8, 1, 6, 1, 6}},
          {157, false, false, {8, 1, 6, 2, 6}},
          {158, false, false, {8, 1, 6, 1, 8}},
          {159, false, false, {8, 1, 6, 2, 8}},
          {160, false, false, {8, 2, 6, 1, 6, 2, 6}},
          {161, false, false, {8, 1, 6, 1, 6, 1, 8}},
          {162, false, false, {8, 2, 6, 1, 6, 2, 8}},
          {163, false, false, {8, 2, 6, 0, 6, 0, 6, 0, 6, 2, 8}},
          {164, true, false, {6, 1, 6, 1, 6, 1, 8}},
          {165, true, false, {6, 1, 6, 1, 6, 2, 8}},
          {166, true, false, {6, 2, 6, 1, 6, 1, 8}},
          {167, true, false, {6, 1, 6, 2, 8, 1, 8}},
          {168, true, true, {6, 0, 6, 0, 6, 0, 8}},
      },
      {
          {169, false, false, {16, 0, 6, 0, 16}},
          {170, true, false, {6, 1, 6, 1, 6, 1, 16}},
      },
      {
          {171, false, false, {7, 1, 6, 1, 8}},
          {172, false, false, {7, 1, 6, 2, 8}},
          {173, false, false, {7, 2, 6, 2, 8}},
          {174, false, false, {8, 2, 7, 1, 8}},
          {175, false, false, {8, 1, 7, 1, 6}},
          {176, false, false, {8, 2, 7, 1, 6}},
          {177, true, false, {6, 1, 7, 2, 8, 1, 8}},
          {178, true, false, {6, 1, 6, 2, 8, 1, 7}},
          {179, true, false, {7, 1, 6, 2, 8, 1, 8}},
          {180, true, false, {6, 1, 7, 1, 7, 2, 8}},
      },
  };
  // Precondition: group is below 4.
  return kGroups[group];
}

// A neighbour row holds the centre first, then the (order, element) pairs.
template <class Side>
void SmartsPathBits(const KxSMARTSSubSearchScreenCreator& c, KxBitVector& screen, const typename Side::Graph& g,
                    size_t group, const KxScreenPatternList& patterns) {
  // Each row decides exactly one bit, set or left by KxScreenSetBitIf.
  for (const SmartsPathFeature& row : SmartsPathFeatures(group)) {
    bool found = false;
    if (row.neighbours) {
      // Drops the centre. {6, 1, 6, 1, 6, 1, 7} gives centre carbon with pairs (1, 6), (1, 6), (1,
      // 7).
      const KxScreenNumberList pairs(row.data.begin() + 1, row.data.end());
      found = Side::NeighbourElements(g, row.data[0], pairs, row.ringOnly);
    } else {
      // A path row passes its whole list, element and order alternating.
      found = Side::Path(g, row.data);
    }
    KxScreenSetBitIf(screen, c.FeatureBit(row.feature), found);
  }
  // After the fixed rows, the creator's pattern list for the group is applied to the same screen.
  SmartsApplyAll<Side>(patterns, screen, g);
}

// One band feature, set when a ring of any of the listed sizes is found.
struct SmartsRingBand {
  uint32_t feature;
  std::vector<unsigned> sizes;
};

}  // namespace

// Each wrapper fixes the Side and the ring size. Molecule and query versions must pass the same
// size so their bits agree.
void KxSMARTSScreenSetRing3Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol) {
  SmartsRingBits<SmartsMoleculeSide>(creator, screen, mol, 3);
}
// Query counterpart of the size-3 molecule wrapper above.
void KxSMARTSScreenQuerySetRing3Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query) {
  SmartsRingBits<SmartsQuerySide>(creator, screen, query, 3);
}
void KxSMARTSScreenSetRing4Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol) {
  SmartsRingBits<SmartsMoleculeSide>(creator, screen, mol, 4);
}
void KxSMARTSScreenQuerySetRing4Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query) {
  SmartsRingBits<SmartsQuerySide>(creator, screen, query, 4);
}
void KxSMARTSScreenSetRing5Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol) {
  SmartsRingBits<SmartsMoleculeSide>(creator, screen, mol, 5);
}
void KxSMARTSScreenQuerySetRing5Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query) {
  SmartsRingBits<SmartsQuerySide>(creator, screen, query, 5);
}
void KxSMARTSScreenSetRing6Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol) {
  SmartsRingBits<SmartsMoleculeSide>(creator, screen, mol, 6);
}
void KxSMARTSScreenQuerySetRing6Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query) {
  SmartsRingBits<SmartsQuerySide>(creator, screen, query, 6);
}

void KxSMARTSScreenSetRingBandBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxMolBase& mol) {
  // The bands cover sizes 10 to 30 without gaps, one feature each, 128 to 132.
  static const SmartsRingBand kBands[] = {{128, {10, 11, 12}},
                                          {129, {13, 14, 15}},
                                          {130, {16, 17, 18, 19}},
                                          {131, {20, 21, 22, 23, 24}},
                                          {132, {25, 26, 27, 28, 29, 30}}};
  // A ring of size 10 or more needs at least 10 ring atoms. With fewer, no band can match, so the
  // work is skipped.
  if (KxCountAtoms(mol, KxAtomIsInRing()) < 10) return;
  // One ring-system slot per atom index, filled by KxDetermineRingSystems.
  std::vector<unsigned> systems(mol.GetMaxAtomIdx(), 0);
  // An empty vector skips the call, so data() of an empty vector is never passed on.
  const unsigned count = systems.empty() ? 0 : KxDetermineRingSystems(mol, systems.data());
  // No ring systems means no band bit is set.
  if (count == 0) return;
  // The bands are tested independently, so a molecule can set several band bits.
  for (const SmartsRingBand& band : kBands)
    KxScreenSetBitIf(screen, creator.FeatureBit(band.feature), KxScreenHasRingOfSizes(mol, count, systems, band.sizes));
}

// The group numbers must follow the row order in SmartsPathFeatures: 0 nitrogen, 1 oxygen, 2
// sulphur, 3 nitrogen-oxygen.
void KxSMARTSScreenSetNitrogenBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxMolBase& mol) {
  SmartsPathBits<SmartsMoleculeSide>(creator, screen, mol, 0, creator.GetNitrogenPathPatterns());
}
// Query counterpart. It uses the same group and pattern list as the molecule wrapper above, so
// both fill the same bits.
void KxSMARTSScreenQuerySetNitrogenBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                        const KxQMolBase& query) {
  SmartsPathBits<SmartsQuerySide>(creator, screen, query, 0, creator.GetNitrogenPathPatterns());
}
void KxSMARTSScreenSetOxygenBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                 const KxMolBase& mol) {
  SmartsPathBits<SmartsMoleculeSide>(creator, screen, mol, 1, creator.GetOxygenPathPatterns());
}
void KxSMARTSScreenQuerySetOxygenBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                      const KxQMolBase& query) {
  SmartsPathBits<SmartsQuerySide>(creator, screen, query, 1, creator.GetOxygenPathPatterns());
}
void KxSMARTSScreenSetSulphurBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxMolBase& mol) {
  SmartsPathBits<SmartsMoleculeSide>(creator, screen, mol, 2, creator.GetSulphurPathPatterns());
}
void KxSMARTSScreenQuerySetSulphurBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxQMolBase& query) {
  SmartsPathBits<SmartsQuerySide>(creator, screen, query, 2, creator.GetSulphurPathPatterns());
}
void KxSMARTSScreenSetNitrogenOxygenBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                         const KxMolBase& mol) {
  SmartsPathBits<SmartsMoleculeSide>(creator, screen, mol, 3, creator.GetNitrogenOxygenPathPatterns());
}
void KxSMARTSScreenQuerySetNitrogenOxygenBits(const KxSMARTSSubSearchScreenCreator& creator,
                                              KxSubSearchScreen& screen, const KxQMolBase& query) {
  SmartsPathBits<SmartsQuerySide>(creator, screen, query, 3, creator.GetNitrogenOxygenPathPatterns());
}

}  // namespace KxChem
