// MDL screen counters of rings: rings of 3 to 6 atoms with their hetero,
// element, aromatic, saturated and carbon counts, ring paths and the
// uncommon test; bands of large rings; orto, meta and para substitution;
// exocyclic bonds. Every step that depends on an earlier count runs only
// when that count, taken on the same side, is not zero.
#include <vector>

#include "chem/molecule/mol_counts.h"
#include "chem/perception/rings.h"
#include "chem/query/query_predicates.h"
#include "chem/screens/mdl_screen_counters.h"
#include "chem/screens/mdl_screen_flows.h"

namespace KxChem {

namespace mdl_screen_internal {

namespace {

constexpr uint32_t kNo = kNoFeature;

// A ring path: (element, order of the bond to the next atom) per ring atom,
// the last bond closing the ring; order 0 is any order.
struct RingPathFeature {
  uint32_t feature;
  KxScreenNumberList path;
};

// The features of one ring size; kNo where the size has no such feature.
// Count features run from their first index at the counts 1, 2, ...
struct RingSizeFeatures {
  uint32_t rings, ringsN;
  uint32_t hetero1, hetero1N, hetero2, hetero3;
  uint32_t carbons4;
  uint32_t elementRings;  // min 1 N, min 2 N, min 1 O, min 1 S
  uint32_t aromatic, aromaticN, aromaticExactlyOneN, aromaticWith;  // with: N, O, S
  uint32_t saturated, saturatedWith;                                // with: N, O
  uint32_t carbonRings, carbonRingsN;
  uint32_t uncommon;
};

// Returns the feature table of rings of 3 to 6 atoms, or nullptr for any other size, which makes
// RingFlow set nothing. The fields follow the order of RingSizeFeatures. Each table's indices run
// without gaps. For 5-membered rings that gives rings 59-60, hetero 61-62, 63, 64, carbons 65,
// element rings 66-69, aromatic 70, exactly one N 71, aromatic with 72-74, saturated 75, saturated
// with 76-77 and carbon rings 78. The ring paths fill 79-89 and uncommon is 90.
const RingSizeFeatures* RingFeaturesOf(uint32_t size) {
  // Rings of 3 and 4 atoms have only the ring count, the hetero count, the paths (49-51 and 55-57)
  // and uncommon. Every other index is kNo and its count 0.
  static const RingSizeFeatures k3 = {47, 1, 48, 1, kNo, kNo, kNo, kNo, kNo, 0, kNo, kNo, kNo, kNo, kNo, 0, 52};
  static const RingSizeFeatures k4 = {53, 1, 54, 1, kNo, kNo, kNo, kNo, kNo, 0, kNo, kNo, kNo, kNo, kNo, 0, 58};
  static const RingSizeFeatures k5 = {59, 2, 61, 2, 63, 64, 65, 66, 70, 1, 71, 72, 75, 76, 78, 1, 90};
  // "6-membered ring min 5 carbons" is registered so and counted from 4
  // carbons; the stored layout keeps both.
  static const RingSizeFeatures k6 = {91, 3, 94, 2, 96, 97, 98, 99, 103, 2, kNo, 105, 108, 109, 111, 2, 124};
  // Only sizes 3 to 6 have tables; both RingFlow and RingPathsOf hand back nothing for other
  // sizes.
  switch (size) {
    case 3: return &k3;
    case 4: return &k4;
    case 5: return &k5;
    case 6: return &k6;
    default: return nullptr;
  }
}

// Returns the ring paths of sizes 3 to 6 and an empty list for any other size, so RingFlow then
// sets no path feature. Each list is built once, on its first call.
const std::vector<RingPathFeature>& RingPathsOf(uint32_t size) {
  // Any-order paths from their elements.
  const auto any = [](std::initializer_list<uint32_t> elements) {
    KxScreenNumberList path;
    for (uint32_t e : elements) path.insert(path.end(), {e, 0u});
    return path;
  };
  static const std::vector<RingPathFeature> k3 = {
      {49, any({6, 6, 6})}, {50, any({8, 6, 6})}, {51, any({7, 6, 6})}};
  static const std::vector<RingPathFeature> k4 = {
      {55, any({6, 6, 6, 6})}, {56, any({8, 6, 6, 6})}, {57, any({7, 6, 6, 6})}};
  static const std::vector<RingPathFeature> k5 = {
      {79, {6, 1, 6, 1, 6, 1, 6, 1, 6, 1}}, {80, {7, 1, 6, 1, 6, 1, 6, 1, 6, 1}},
      {81, {7, 1, 6, 2, 6, 1, 6, 2, 6, 1}}, {82, any({6, 6, 6, 6, 6})},
      {83, any({7, 6, 6, 6, 6})},           {84, any({7, 7, 6, 6, 6})},
      {85, any({7, 6, 7, 6, 6})},           {86, any({8, 6, 6, 6, 6})},
      {87, any({8, 6, 8, 6, 6})},           {88, any({16, 6, 6, 6, 6})},
      {89, any({16, 6, 7, 6, 6})}};
  static const std::vector<RingPathFeature> k6 = {
      {113, {6, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6, 1}}, {114, {6, 2, 6, 1, 6, 1, 6, 1, 6, 1, 6, 1}},
      {115, {6, 2, 6, 1, 6, 2, 6, 1, 6, 1, 6, 1}}, {116, {6, 2, 6, 1, 6, 2, 6, 1, 6, 2, 6, 1}},
      {117, {7, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6, 1}}, {118, any({6, 6, 6, 6, 6, 6})},
      {119, any({7, 6, 6, 6, 6, 6})},              {120, any({7, 7, 6, 6, 6, 6})},
      {121, any({7, 6, 7, 6, 6, 6})},              {122, any({7, 6, 6, 7, 6, 6})},
      {123, any({8, 6, 6, 6, 6, 6})}};
  static const std::vector<RingPathFeature> none;
  switch (size) {
    case 3: return k3;
    case 4: return k4;
    case 5: return k5;
    case 6: return k6;
    default: return none;
  }
}

// Substitution features of one ring size and distance (1 orto, 2 meta,
// 3 para).
struct SubstitutionFeatures {
  // The distance is the ring fragment walk's step count. Each row's features run from counts,
  // through hetero and pairs, to ringN.
  uint32_t distance;
  uint32_t counts, countsN;
  uint32_t hetero;
  // pairs + i is the feature of kSubstituentPairs[i]. For 6-membered para rows, 192 is C-C, 194 is
  // C-O and 198 is N-O.
  uint32_t pairs, pairsN;      // in the order of kSubstituentPairs
  uint32_t ringN, ringNCount;  // ring nitrogen to substituent C, N, O
};

// The "O-N" features are computed from two oxygens and the "N-O" ones from
// a nitrogen and an oxygen: the stored layout fixes this order.
constexpr uint32_t kSubstituentPairs[][2] = {{6, 6}, {6, 7}, {6, 8}, {6, 16}, {7, 7}, {8, 8}, {7, 8}};
// ringN + i is a ring nitrogen with a substituent of kRingNSubstituents[i]. With ringNCount 1, the
// orto row reaches carbon only.
constexpr uint32_t kRingNSubstituents[] = {6, 7, 8};

// "6-membered N orto N" [170] and "6-membered N orto O" [171] are
// registered but never set: orto has the carbon substituent only.
constexpr SubstitutionFeatures kFiveMembered[] = {
    {1, 141, 3, 144, 145, 4, kNo, 0},
    {2, 149, 3, 152, 153, 4, kNo, 0},
};
// A 6-membered ring has orto, meta and para rows, all with seven pairs. The 5-membered rows stop
// at four pairs (C with C, N, O, S) and have no ring nitrogen features: their ringNCount of 0
// keeps the loop from reading the kNo index.
constexpr SubstitutionFeatures kSixMembered[] = {
    {1, 157, 4, 161, 162, 7, 169, 1},
    {2, 172, 4, 176, 177, 7, 184, 3},
    {3, 187, 4, 191, 192, 7, 199, 3},
};

// Sets the substitution features of one ring size, one row at a time. It labels the ring systems
// of that size into atoms and bonds once. Every walk and side query of every row then reads the
// same labels and part count.
template <class Side, size_t N>
void SubstitutionOfSize(const FeatureScreen& f, const Side& side, uint32_t size, const SubstitutionFeatures (&rows)[N],
                        Labels& atoms, Labels& bonds) {
  const KxMolBase& graph = side.Graph();
  if (KnownRingless(graph, size)) return;
  // The labels are written here for this size before any walk reads them. This matters because
  // RingSubstitutionFlow passes the same Labels to sizes 5, 6 and 7 in turn.
  const uint32_t parts = KxScreenLabelRingSystemsOfSize(graph, size, atoms, bonds);
  if (parts == 0) return;
  for (const SubstitutionFeatures& row : rows) {
    const uint32_t d = row.distance;
    const uint32_t c = KxScreenRingFragmentWalk(graph, d, size, parts, atoms, bonds);
    // The fragment count feeds the count features. For example, one orto pair on benzene sets 157.
    f.Run(row.counts, row.countsN, c);
    // Without a fragment at this distance, no substituent at that distance can be hetero, paired
    // or beside a ring nitrogen, so the rest of the row is skipped.
    if (c == 0) continue;
    f.SetIf(row.hetero, side.FragmentHetero(d, size, parts, atoms, bonds));
    for (uint32_t i = 0; i < row.pairsN; ++i)
      f.SetIf(row.pairs + i, side.FragmentElementPair(d, size, kSubstituentPairs[i][0], kSubstituentPairs[i][1],
                                                      parts, atoms, bonds));
    for (uint32_t i = 0; i < row.ringNCount; ++i)
      f.SetIf(row.ringN + i, side.FragmentElement(d, size, 7, kRingNSubstituents[i], parts, atoms, bonds));
  }
}

// Exocyclic bond features of one element; kNo where there is none.
struct ExoFeatures {
  // One row per substituent element. The 5- and 6-ring fields split the exocyclic bond by the size
  // of ring it leaves.
  uint32_t element;
  uint32_t single, singleN, dbl;
  uint32_t single5, double5, single6, double6;
};
// Carbon uses 205-212, nitrogen 213-220, oxygen 221-227 (with two single counts), and sulphur only
// 228 and 229. For example, O=C1CCCC1 sets 223 (O double) and 225 (O double from a 5-ring).
constexpr ExoFeatures kExoRows[] = {
    {6, 205, 3, 208, 209, 210, 211, 212},
    {7, 213, 3, 216, 217, 218, 219, 220},
    {8, 221, 2, 223, 224, 225, 226, 227},
    {16, 228, 1, 229, kNo, kNo, kNo, kNo},
};

}  // namespace

// Counts the rings of one size and then their features, working from the coarse count to the finer
// ones. The screen type reaches only the aromatic counts. The common patterns reach only the
// uncommon test.
template <class Side>
void RingFlow(const FeatureScreen& f, const Side& side, uint32_t size, uint32_t screenType,
              const KxScreenPatternList& common) {
  const RingSizeFeatures* r = RingFeaturesOf(size);
  if (!r) return;
  const uint32_t rings = side.RingsOfSize(size);
  // With no ring of this size, every ring feature stays clear, including the paths and uncommon.
  if (rings == 0) return;
  f.Run(r->rings, r->ringsN, rings);

  const uint32_t hetero1 = side.RingsWithHetero(size, 1);
  f.Run(r->hetero1, r->hetero1N, hetero1);
  // hetero2 and hetero3 are single features, set when the side counts at least one ring with that
  // many hetero atoms. They are kNo for rings of 3 and 4 atoms.
  if (r->hetero2 != kNo) f.AtLeast(r->hetero2, side.RingsWithHetero(size, 2), 1);
  if (r->hetero3 != kNo) f.AtLeast(r->hetero3, side.RingsWithHetero(size, 3), 1);
  if (r->carbons4 != kNo) f.AtLeast(r->carbons4, side.RingsWithCarbons(size, 4), 1);

  // N, O and S rings are all hetero rings, so a zero hetero count settles all four element rings:
  // 66-69 for 5 atoms and 99-102 for 6.
  if (r->elementRings != kNo && hetero1 > 0) {
    const uint32_t n1 = side.RingsWithElement(size, 7, 1);
    f.AtLeast(r->elementRings, n1, 1);
    // A ring with two nitrogens also has one, so the 2-N count is asked only when the 1-N count is
    // not zero.
    f.AtLeast(r->elementRings + 1, n1 > 0 ? side.RingsWithElement(size, 7, 2) : 0u, 1);
    f.AtLeast(r->elementRings + 2, side.RingsWithElement(size, 8, 1), 1);
    f.AtLeast(r->elementRings + 3, side.RingsWithElement(size, 16, 1), 1);
  }

  if (r->aromatic != kNo) {
    const uint32_t aromatic = side.AromaticRings(size, screenType);
    f.Run(r->aromatic, r->aromaticN, aromatic);
    if (aromatic > 0) {
      if (r->aromaticExactlyOneN != kNo)
        f.AtLeast(r->aromaticExactlyOneN, side.AromaticRingsExactElement(size, 7, 1, screenType), 1);
      // aromaticWith + i is the aromatic ring with with[i]. For example, furan sets 73 among
      // 72-74.
      const uint32_t with[] = {7, 8, 16};
      for (uint32_t i = 0; i < 3; ++i)
        f.AtLeast(r->aromaticWith + i, side.AromaticRingsWithElement(size, with[i], 1, screenType), 1);
    }
  }

  if (r->saturated != kNo) {
    const uint32_t saturated = side.SaturatedRings(size);
    // The saturated ring is one feature; 75 and 108 are set for any count of one or more.
    f.AtLeast(r->saturated, saturated, 1);
    if (saturated > 0) {
      f.AtLeast(r->saturatedWith, side.SaturatedRingsWithElement(size, 7, 1), 1);
      f.AtLeast(r->saturatedWith + 1, side.SaturatedRingsWithElement(size, 8, 1), 1);
    }
  }
  // The carbon ring count is taken apart from the aromatic and saturated gates. Two cyclohexanes
  // set 111 and 112.
  if (r->carbonRings != kNo) f.Run(r->carbonRings, r->carbonRingsN, side.CarbonRings(size));

  Mask mask;
  // Ring paths are matched only on atoms of rings of this size. With none marked, the paths and
  // the uncommon test are skipped.
  if (!KxScreenMarkRingAtomsOfSize(side.Graph(), size, mask)) return;
  // Each path is tested on its own, so one ring can set several. Benzene sets both 116
  // (alternating orders) and 118 (any order).
  for (const RingPathFeature& p : RingPathsOf(size)) f.SetIf(p.feature, side.HasRingPath(p.path, mask));
  // The uncommon bit is set against the ring count and the common patterns. The all-carbon 5-ring
  // pattern leaves cyclopentane's 90 clear, while thiolane, which no common pattern covers, sets
  // it.
  if (f.Has(r->uncommon)) side.SetIfPatternSumBelow(f.Bits(), f.Bit(r->uncommon), rings, common);
}

// Sets 136-140 for rings of 10-12, 13-15, 16-19, 20-24 and 25-30 atoms. For example, a 21-membered
// ring sets 139, and naphthalene sets 136 for its 10-atom rim.
void RingBandFlow(const FeatureScreen& f, const KxMolBase& graph) {
  // The smallest band needs ten atoms, so fewer ring atoms cannot set any band.
  if (KxCountAtoms(graph, KxAtomIsInRing()) < 10) return;
  // Ring system numbers are written per atom index, so the vector is sized by the largest atom
  // index.
  std::vector<unsigned> systems(graph.GetMaxAtomIdx(), 0);
  const unsigned count = KxDetermineRingSystems(graph, systems.data());
  if (count == 0) return;
  static const std::vector<unsigned> kBands[] = {
      {10, 11, 12}, {13, 14, 15}, {16, 17, 18, 19}, {20, 21, 22, 23, 24}, {25, 26, 27, 28, 29, 30}};
  for (uint32_t i = 0; i < 5; ++i) f.SetIf(136 + i, KxScreenHasRingOfSizes(graph, count, systems, kBands[i]));
}

// Sets the substitution features of 5-, 6- and 7-membered rings, then applies the ring patterns.
// The ring patterns are applied with or without rings of these sizes: NCC1CCC1 sets no
// substitution feature but does set its pattern bit.
template <class Side>
void RingSubstitutionFlow(const FeatureScreen& f, const Side& side, const KxScreenPatternList& ringPatterns) {
  Labels atoms, bonds;
  SubstitutionOfSize(f, side, 5, kFiveMembered, atoms, bonds);
  SubstitutionOfSize(f, side, 6, kSixMembered, atoms, bonds);
  const KxMolBase& graph = side.Graph();
  // Rings of 7 atoms have no count, hetero or pair features. Only the walks at distances 1 to 3
  // set 202, 203 and 204.
  const uint32_t parts7 = KnownRingless(graph, 7) ? 0 : KxScreenLabelRingSystemsOfSize(graph, 7, atoms, bonds);
  if (parts7 > 0)
    for (uint32_t d = 1; d <= 3; ++d)
      f.SetIf(201 + d, KxScreenRingFragmentWalkEntry(graph, d, 7, parts7, atoms, bonds));
  side.Apply(ringPatterns, f.Bits());
}

template <class Side>
void ExoBondFlow(const FeatureScreen& f, const Side& side) {
  Mask five, six;
  // The masks are built once and shared by every element row.
  const bool has5 = !KnownRingless(side.Graph(), 5) && KxScreenMarkRingAtomsOfSize(side.Graph(), 5, five);
  const bool has6 = !KnownRingless(side.Graph(), 6) && KxScreenMarkRingAtomsOfSize(side.Graph(), 6, six);
  for (const ExoFeatures& row : kExoRows) {
    const uint32_t e = row.element;
    // The single bond counts run like ring counts. For example, two exocyclic C-O single bonds set
    // 221 and 222.
    f.Run(row.single, row.singleN, side.ExoBonds(e, 1));
    f.AtLeast(row.dbl, side.ExoBonds(e, 2), 1);
    // Only sulphur has kNo here, and all four of its masked features are kNo. A check on single5
    // or single6 alone therefore guards both orders.
    if (has5 && row.single5 != kNo) {
      f.AtLeast(row.single5, side.MaskedExoBonds(e, 1, 5, five), 1);
      f.AtLeast(row.double5, side.MaskedExoBonds(e, 2, 5, five), 1);
    }
    if (has6 && row.single6 != kNo) {
      f.AtLeast(row.single6, side.MaskedExoBonds(e, 1, 6, six), 1);
      f.AtLeast(row.double6, side.MaskedExoBonds(e, 2, 6, six), 1);
    }
  }
}

// The templates are instantiated here for molecules and queries, because their callers, including
// the tests, see only the declarations.
template void RingFlow(const FeatureScreen&, const MoleculeSide&, uint32_t, uint32_t, const KxScreenPatternList&);
template void RingFlow(const FeatureScreen&, const QuerySide&, uint32_t, uint32_t, const KxScreenPatternList&);
template void RingSubstitutionFlow(const FeatureScreen&, const MoleculeSide&, const KxScreenPatternList&);
template void RingSubstitutionFlow(const FeatureScreen&, const QuerySide&, const KxScreenPatternList&);
template void ExoBondFlow(const FeatureScreen&, const MoleculeSide&);
template void ExoBondFlow(const FeatureScreen&, const QuerySide&);

}  // namespace mdl_screen_internal

using mdl_screen_internal::FeaturesOf;
using mdl_screen_internal::MoleculeSide;
using mdl_screen_internal::QuerySide;

namespace {

// Picks the common ring patterns of the asked size and the creator's screen type, then runs
// RingFlow on the screen's feature bits.
template <class Side>
void MdlRingCounter(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen, const Side& side,
                    uint32_t size) {
  mdl_screen_internal::RingFlow(FeaturesOf(creator, screen), side, size, creator.GetScreenType().GetType(),
                                creator.GetCommonRingPatterns(size));
}

}  // namespace

// Each ring size has a molecule entry and a query entry. They differ only in the side they wrap.
void KxMDLScreenSetRing3Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                             const KxMolBase& mol) {
  MdlRingCounter(creator, screen, MoleculeSide{mol}, 3);
}
void KxMDLScreenQuerySetRing3Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxQMolBase& query) {
  MdlRingCounter(creator, screen, QuerySide{query}, 3);
}
void KxMDLScreenSetRing4Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                             const KxMolBase& mol) {
  MdlRingCounter(creator, screen, MoleculeSide{mol}, 4);
}
void KxMDLScreenQuerySetRing4Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxQMolBase& query) {
  MdlRingCounter(creator, screen, QuerySide{query}, 4);
}
void KxMDLScreenSetRing5Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                             const KxMolBase& mol) {
  MdlRingCounter(creator, screen, MoleculeSide{mol}, 5);
}
void KxMDLScreenQuerySetRing5Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxQMolBase& query) {
  MdlRingCounter(creator, screen, QuerySide{query}, 5);
}
void KxMDLScreenSetRing6Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                             const KxMolBase& mol) {
  MdlRingCounter(creator, screen, MoleculeSide{mol}, 6);
}
void KxMDLScreenQuerySetRing6Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxQMolBase& query) {
  MdlRingCounter(creator, screen, QuerySide{query}, 6);
}
// Ring bands read only the graph, so one molecule entry serves. RingBandFlow takes no side.
void KxMDLScreenSetRingBandBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol) {
  mdl_screen_internal::RingBandFlow(FeaturesOf(creator, screen), mol);
}
void KxMDLScreenSetRingSubstitutionBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                        const KxMolBase& mol) {
  // The molecule and query substitution entries share the creator's ring patterns, which are
  // applied even when no ring of 5, 6 or 7 atoms is found.
  mdl_screen_internal::RingSubstitutionFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, creator.GetRingPatterns());
}
void KxMDLScreenQuerySetRingSubstitutionBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                             const KxQMolBase& query) {
  mdl_screen_internal::RingSubstitutionFlow(FeaturesOf(creator, screen), QuerySide{query}, creator.GetRingPatterns());
}
void KxMDLScreenSetExoBondBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                               const KxMolBase& mol) {
  // Exocyclic bonds on the molecule side. The query entry below runs the same rows, but there a
  // bond of open order counts as no exocyclic bond.
  mdl_screen_internal::ExoBondFlow(FeaturesOf(creator, screen), MoleculeSide{mol});
}
void KxMDLScreenQuerySetExoBondBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                    const KxQMolBase& query) {
  mdl_screen_internal::ExoBondFlow(FeaturesOf(creator, screen), QuerySide{query});
}

}  // namespace KxChem
