// The MDL screen counters read by feature index: each flow runs with a
// feature bit array that maps index i to bit i, so a test names the
// features it expects. Molecules are prepared as the creators prepare them;
// queries get their rings perceived, as PrepareQuery does.
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "chem/screens/mdl_screen_flows.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screens_test_util.h"

namespace {

using namespace KxChem;
using namespace KxChem::mdl_screen_internal;
using Features = std::set<uint32_t>;

const std::vector<uint32_t>& Identity() {
  static const std::vector<uint32_t> f = [] {
    std::vector<uint32_t> v(896);
    std::iota(v.begin(), v.end(), 0u);
    return v;
  }();
  return f;
}

std::unique_ptr<KxMolBase> Prepared(const std::string& smiles) {
  auto mol = kxtest_screens::Smiles(smiles);
  KxScreenPrepareMolecule(*mol);
  return mol;
}

// The features from `first` to `last` that `flow` sets.
template <class Flow>
Features Within(uint32_t first, uint32_t last, Flow flow) {
  KxSubSearchScreen bits;
  bits.SetScreenType(KxGetSubSearchScreenType(KxMDLScreenTypeId, 144));
  flow(FeatureScreen(Identity(), bits));
  Features out;
  for (uint32_t i = first; i <= last; ++i)
    if (bits.IsSet(i)) out.insert(i);
  return out;
}

template <class Flow>
Features OnMolecule(const std::string& smiles, uint32_t first, uint32_t last, Flow flow) {
  auto mol = Prepared(smiles);
  return Within(first, last, [&](const FeatureScreen& f) { flow(f, MoleculeSide{*mol}); });
}

template <class Flow>
Features OnQuery(const std::string& smarts, uint32_t first, uint32_t last, Flow flow) {
  auto query = kxtest_screens::Smarts(smarts);
  return Within(first, last, [&](const FeatureScreen& f) { flow(f, QuerySide{*query}); });
}

struct Case {
  const char* text;
  Features expected;
};

// Features of the element counters: nitrogen 245-286, oxygen 287-313,
// sulphur 314-333, phosphorus 334-344.
struct ElementCase {
  const char* text;
  uint32_t element;
  Features expected;
};

uint32_t FirstOf(uint32_t e) { return e == 7 ? 245 : e == 8 ? 287 : e == 16 ? 314 : 334; }
uint32_t LastOf(uint32_t e) { return e == 7 ? 286 : e == 8 ? 313 : e == 16 ? 333 : 344; }

const auto kElementFlow = [](uint32_t e) {
  return [e](const FeatureScreen& f, const auto& side) { ElementCountFlow(f, side, e); };
};

TEST(MDLScreenElementCounters, MoleculeSide) {
  const ElementCase cases[] = {
      // The element count gates everything, ring neighbours included.
      {"c1ccccc1O", 7, {}},
      {"c1ccncc1", 8, {}},
      {"C1CCCCC1N", 16, {}},
      {"CCN", 15, {}},
      // Five nitrogens: the count features stop at four.
      {"NC(N)(N)CN(N)", 7, {245, 246, 247, 248, 253, 254, 255, 260, 272, 275, 276, 277, 278, 279, 280}},
      {"c1ccncc1", 7, {245, 249, 256, 260, 263, 267, 271, 274, 281, 283, 285}},
      {"CCN", 7, {245, 253, 272, 276, 277, 279}},
      {"CC(=O)O", 8, {287, 288, 292, 293, 296, 302, 305, 306, 308, 309, 310}},
      {"CS(=O)(=O)C", 16, {314, 318, 320, 322, 323, 324, 325, 329}},
      {"C1CCSC1", 16, {314, 318, 320, 328, 331, 332, 333}},
      {"OP(=O)(O)O", 15, {334, 337, 338, 340, 342, 344}},
  };
  for (const ElementCase& c : cases)
    EXPECT_EQ(OnMolecule(c.text, FirstOf(c.element), LastOf(c.element), kElementFlow(c.element)), c.expected)
        << c.text << " element " << c.element;
}

TEST(MDLScreenElementCounters, QuerySideCountsOnlyWhatIsRequired) {
  const ElementCase cases[] = {
      // An aliphatic nitrogen of open hydrogen count and connectivity.
      {"CCN", 7, {245, 253}},
      // An exact hydrogen count is no minimum to the query counter.
      {"[NH2]CC", 7, {245, 253, 276}},
      {"[N;H2]CC", 7, {245, 253, 276}},
      // Neither alternative of an Or of elements is required.
      {"[N,O]CC", 7, {}},
      {"[N,O]CC", 8, {}},
      // A choice of recursive patterns takes the smaller count.
      {"[$(CN),$(CO)]", 7, {}},
      {"[$(CN),$(CCN)]", 7, {245, 253}},
      {"[$(NCN),$(NN)]", 7, {245, 246, 253, 254}},
      {"O=S(=O)", 16, {314, 318, 320, 322, 323, 325}},
  };
  for (const ElementCase& c : cases)
    EXPECT_EQ(OnQuery(c.text, FirstOf(c.element), LastOf(c.element), kElementFlow(c.element)), c.expected)
        << c.text << " element " << c.element;
}

TEST(MDLScreenHeteroNeighbours, BothSides) {
  const auto flow = [](const FeatureScreen& f, const auto& side) { HeteroNeighbourFlow(f, side); };
  const Features trifluoroethane = {345, 349, 355, 356, 357, 358, 359, 360};
  EXPECT_EQ(OnMolecule("FC(F)(F)C", 345, 366, flow), trifluoroethane);
  EXPECT_EQ(OnQuery("FC(F)(F)C", 345, 366, flow), trifluoroethane);
  EXPECT_EQ(OnMolecule("CCCC", 345, 366, flow), Features{});
  // Atoms of open element are not hetero atoms a match is sure to have.
  EXPECT_EQ(OnQuery("*C(*)(*)C", 345, 366, flow), Features{});
}

TEST(MDLScreenSaturatedFragments, ThresholdsAndNeighbourhoods) {
  const auto flow = [](const FeatureScreen& f, const auto& side) { SaturatedFragmentFlow(f, side); };
  const Case molecules[] = {
      {"CCCCCCCCCCCCCCCCCC", {17, 18, 19, 20, 21, 22, 23}},
      {"CCCCCCCCCCCCCCCCC", {17, 18, 19, 20, 21, 22}},
      {"CCCCC", {}},
      // Two centres with seven atoms within two bonds; 24 and 25 stay
      // clear although six atoms have four neighbours within two bonds and
      // the centres four within one.
      {"CC(C)(C)C(C)(C)C", {17, 18, 28, 29}},
      {"C=CC=CC=CC=C", {}},
  };
  for (const Case& c : molecules) EXPECT_EQ(OnMolecule(c.text, 17, 39, flow), c.expected) << c.text;
  // A query bond of open order joins no saturated fragment.
  EXPECT_EQ(OnQuery("C~C~C~C~C~C~C~C", 17, 39, flow), Features{});
  EXPECT_EQ(OnQuery("C-C-C-C-C-C-C-C", 17, 39, flow), (Features{17, 18}));
  EXPECT_EQ(OnQuery("CC(C)(C)C(C)(C)C", 28, 33, flow), (Features{28, 29}));
}

}  // namespace

// Ring, substitution, exocyclic, path and branch features.

KxScreenPatternList PatternsOf(const std::vector<std::string>& smarts) {
  KxScreenPatternList list;
  KxScreenMakePatterns(list, smarts);
  return list;
}

const KxScreenPatternList& Common5() {
  static const KxScreenPatternList list = PatternsOf({"[#6]1~[#6]~[#6]~[#6]~[#6]~1"});
  return list;
}

const auto kRing5Flow = [](const FeatureScreen& f, const auto& side) { RingFlow(f, side, 5, 2, Common5()); };

TEST(MDLScreenRingCounters, FiveMemberedMoleculeSide) {
  const Case cases[] = {
      // The common pattern explains the ring: "5-membered uncommon" [90]
      // stays clear.
      {"C1CCCC1", {59, 65, 75, 78, 79, 82}},
      {"C1CCCC1C1CCCC1", {59, 60, 65, 75, 78, 79, 82}},
      {"CCCCCC", {}},
      {"c1ccccc1CCN", {}},
      // Two nitrogens: not "exactly 1 N" [71].
      {"c1cnc[nH]1", {59, 61, 63, 66, 67, 70, 72, 85, 90}},
      {"C1CCNC1", {59, 61, 65, 66, 75, 76, 80, 83, 90}},
      {"c1ccoc1", {59, 61, 65, 68, 70, 73, 86, 90}},
  };
  for (const Case& c : cases) EXPECT_EQ(OnMolecule(c.text, 59, 90, kRing5Flow), c.expected) << c.text;
}

TEST(MDLScreenRingCounters, FiveMemberedQuerySide) {
  const Case cases[] = {
      // The common pattern counts the ring although the SMARTS atoms keep
      // their carbon in their expressions only: no "5-membered uncommon"
      // [90], which cyclopentane, matched by the query, does not have.
      {"C1CCCC1", {59, 65, 78, 82}},
      {"C1-C-C-C-C-1", {59, 65, 75, 78, 79, 82}},
      // Open elements: the ring, nothing that needs an element, not [90].
      {"*1****1", {59}},
      {"[$(C1CCCC1),$(C1CCCCC1)]", {}},
      // Bonds of open order: no aromatic ring is promised.
      {"n1cc[nH]c1", {59, 61, 63, 66, 67, 85, 90}},
      {"n1:c:c:[nH]:c:1", {59, 61, 63, 66, 67, 70, 72, 85, 90}},
  };
  for (const Case& c : cases) EXPECT_EQ(OnQuery(c.text, 59, 90, kRing5Flow), c.expected) << c.text;
}

TEST(MDLScreenRingCounters, OtherSizes) {
  const auto ring = [](uint32_t size) {
    return [size](const FeatureScreen& f, const auto& side) { RingFlow(f, side, size, 2, Common5()); };
  };
  // Four carbons suffice for "6-membered ring min 5 carbons" [98].
  EXPECT_EQ(OnMolecule("c1cncnc1", 98, 98, ring(6)), Features{98});
  EXPECT_EQ(OnMolecule("c1ncncn1", 98, 98, ring(6)), Features{});
  EXPECT_EQ(OnMolecule("c1ccccc1", 91, 124, ring(6)), (Features{91, 98, 103, 111, 116, 118, 124}));
  EXPECT_EQ(OnMolecule("C1CCCCC1C1CCCCC1", 108, 116, ring(6)), (Features{108, 111, 112, 113}));
  EXPECT_EQ(OnMolecule("C1CO1", 47, 58, ring(3)), (Features{47, 48, 50, 52}));
  EXPECT_EQ(OnMolecule("C1CNC1", 47, 58, ring(4)), (Features{53, 54, 57, 58}));
  EXPECT_EQ(OnQuery("C1CO1", 47, 52, ring(3)), (Features{47, 48, 50, 52}));
  EXPECT_EQ(OnQuery("C1CCCCC1", 47, 124, ring(5)), Features{});
}

// A query atom that requires a ring of another size adds no ring of the
// size asked for: "C1CCCC1.[N;r6]" promises no 5-membered ring with a
// hetero atom, and cyclopentane beside piperidine, which it matches, has
// none.
TEST(MDLScreenRingCounters, RequiredRingOfAnotherSizeAddsNoRing) {
  const Features molecule = OnMolecule("C1CCCC1.C1CCNCC1", 59, 90, kRing5Flow);
  const Features query = OnQuery("C1CCCC1.[N;r6]", 59, 90, kRing5Flow);
  EXPECT_EQ(molecule.count(61), 0u);
  EXPECT_EQ(query.count(61), 0u);
  EXPECT_EQ(OnQuery("C1CCCC1.[N;r5]", 61, 61, kRing5Flow), Features{61});
}

TEST(MDLScreenRingCounters, Bands) {
  const auto flow = [](const FeatureScreen& f, const auto& side) { RingBandFlow(f, side.Graph()); };
  const Case cases[] = {
      {"C1CCCCCCCC1", {}},
      {"C1CCCCCCCCCCC1", {136}},
      // The rim of naphthalene is a 10-membered cycle.
      {"c1ccc2ccccc2c1", {136}},
      {"C1CCCCCCCCCCCCCCCCCCCC1", {139}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OnMolecule(c.text, 136, 140, flow), c.expected) << c.text;
    EXPECT_EQ(OnQuery(c.text, 136, 140, flow), c.expected) << c.text;
  }
}

TEST(MDLScreenRingSubstitution, DistancesAndSubstituents) {
  static const KxScreenPatternList ringPatterns;
  const auto flow = [](const FeatureScreen& f, const auto& side) { RingSubstitutionFlow(f, side, ringPatterns); };
  const Case cases[] = {
      {"Cc1ccccc1C", {157, 162}},
      {"Cc1cccc(C)c1", {172, 177}},
      {"Cc1ccc(O)cc1", {187, 194}},
      {"Nc1ccc(N)cc1", {187, 191, 196}},
      {"Oc1ccc(N)cc1", {187, 191, 198}},
      {"Oc1ccc(O)cc1", {187, 191, 197}},
      {"CC1CCCC1C", {141, 145}},
      {"CC1CCCCCC1C", {202}},
      {"NCC1CCC1", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OnMolecule(c.text, 141, 204, flow), c.expected) << c.text;
    EXPECT_EQ(OnQuery(c.text, 141, 204, flow), c.expected) << c.text;
  }
  // A ring nitrogen orto to a carbon substituent sets [169]; [170] and
  // [171] are never set, whatever stands orto to it.
  for (const char* smiles : {"Cc1ncccc1C", "Cc1nc(N)ccc1C", "Cc1nc(O)ccc1C", "Oc1nc(N)c(O)cc1N"}) {
    const Features f = OnMolecule(smiles, 169, 171, flow);
    EXPECT_EQ(f.count(169), smiles[0] == 'C' ? 1u : 0u) << smiles;
    EXPECT_EQ(f.count(170) + f.count(171), 0u) << smiles;
  }
  // No orto pair: none of the orto features of 6-membered rings.
  const Features meta = OnMolecule("Nc1cncc(O)c1", 157, 171, flow);
  EXPECT_EQ(meta, Features{});
}

TEST(MDLScreenRingSubstitution, RingPatternsApplyWithoutRingsOfTheSizes) {
  const KxScreenPatternList ringPatterns = PatternsOf({"[R](~[R])(~[R])~[*]~N"});
  KxScreenPatternList bitPatterns;
  bitPatterns.push_back(std::make_unique<KxScreenPattern>("[R](~[R])(~[R])~[*]~N", 700));
  auto mol = Prepared("NCC1CCC1");
  KxSubSearchScreen bits;
  bits.SetScreenType(KxGetSubSearchScreenType(KxMDLScreenTypeId, 144));
  RingSubstitutionFlow(FeatureScreen(Identity(), bits), MoleculeSide{*mol}, bitPatterns);
  EXPECT_TRUE(bits.IsSet(700));
}

TEST(MDLScreenExoBonds, BothSides) {
  const auto flow = [](const FeatureScreen& f, const auto& side) { ExoBondFlow(f, side); };
  // The molecule, then the same as a query with its exocyclic bonds
  // written out (a default SMARTS bond requires no order).
  struct ExoCase {
    const char* smiles;
    const char* smarts;
    Features expected;
  } cases[] = {
      {"CC1CCCCC1", "C-C1CCCCC1", {205, 211}},
      {"CC1CCC1", "C-C1CCC1", {205}},
      {"O=C1CCCC1", "O=C1CCCC1", {223, 225}},
      {"OC1CCC(O)C(N)C1", "O-C1CCC(-O)C(-N)C1", {213, 219, 221, 222, 226}},
      {"S=C1CCCCC1S", "S=C1CCCCC1-S", {228, 229}},
      {"CCCC", "C-C-C-C", {}},
  };
  for (const ExoCase& c : cases) {
    EXPECT_EQ(OnMolecule(c.smiles, 205, 229, flow), c.expected) << c.smiles;
    EXPECT_EQ(OnQuery(c.smarts, 205, 229, flow), c.expected) << c.smarts;
  }
  EXPECT_EQ(OnQuery("CC1CCCCC1", 205, 229, flow), Features{});
  // A bond of open order is no exocyclic bond of either order.
  EXPECT_EQ(OnQuery("O~C1CCCC1", 205, 229, flow), Features{});
}

TEST(MDLScreenPaths, PathsAndNeighbourLists) {
  static const KxScreenPatternList none;
  const auto family = [](uint32_t f) {
    return [f](const FeatureScreen& s, const auto& side) { PathFlow(s, side, f, none); };
  };
  // The molecule, and the same written as a query with every bond order
  // the feature needs spelled out.
  struct PathCase {
    const char* smiles;
    const char* smarts;
    uint32_t family, feature;
    bool set;
  } cases[] = {
      {"O=CCCC=O", "O=C-C-C-C=O", 8, 389, true},
      {"O=CCCC=O", "O=C-C-C-C=O", 8, 388, false},
      {"O=CC=O", "O=C-C=O", 8, 388, true},
      {"O=CC=O", "O=C-C=O", 8, 389, false},
      {"O=Cc1ccccc1C=O", "O=C-c1ccccc1-C=O", 8, 389, true},
      {"CN(C)C", "C-N(-C)-C", 7, 378, true},
      {"CN(C)C", "C-N(-C)-C", 7, 381, false},
      {"C1CCN2CCCCC2C1", "C1-C-C-N2-C-C-C-C-C-2-C-1", 7, 381, true},
      {"C1CCN2CCCCC2C1", "C1-C-C-N2-C-C-C-C-C-2-C-1", 7, 378, true},
      {"C1CCC2(C1)CCCC2", "C1CCC2(C1)CCCC2", 6, 368, true},
      {"CC(C)(C)C", "CC(C)(C)C", 6, 368, false},
      {"C=C(C)C", "C=C(-C)-C", 6, 367, true},
      {"C=CC", "C=C-C", 6, 367, false},
      {"OC(=O)CC", "O-C(=O)-C-C", 8, 393, true},
      {"NC(N)=O", "N-C(-N)=O", 78, 406, true},
      {"SCS", "SCS", 16, 395, true},
      {"[O-][N+](=O)C", "[O-]-[N+](=O)-C", 78, 402, true},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(OnMolecule(c.smiles, c.feature, c.feature, family(c.family)).size(), c.set ? 1u : 0u)
        << c.smiles << " [" << c.feature << "]";
    EXPECT_EQ(OnQuery(c.smarts, c.feature, c.feature, family(c.family)).size(), c.set ? 1u : 0u)
        << c.smarts << " [" << c.feature << "]";
  }
  // Open elements and open bond orders promise no path.
  EXPECT_EQ(OnQuery("O~C~C~C~C~O", 382, 394, family(8)), Features{});
  EXPECT_EQ(OnQuery("[$(O=CC=O),$(O=CCC=O)]", 388, 388, family(8)), Features{});
}

TEST(MDLScreenBranches, UncommonAndRare) {
  static const KxScreenPatternList none;
  static const KxScreenPatternList common = PatternsOf({"[#6](~[#6])(~[#6])~[#6]"});
  static const KxScreenPatternList rare = PatternsOf({"[#6](~[#6])(~[#6])~[#7]"});
  const auto tertiary = [](const KxScreenPatternList& c, const KxScreenPatternList& u) {
    return [&c, &u](const FeatureScreen& f, const auto& side) {
      BranchFlow(f, side, 3, std::is_same_v<std::decay_t<decltype(side)>, MoleculeSide>, none, c, u);
    };
  };
  const auto quaternary = [](const FeatureScreen& f, const auto& side) {
    BranchFlow(f, side, 4, std::is_same_v<std::decay_t<decltype(side)>, MoleculeSide>, none, none, none);
  };
  // A 3-membered ring: both features on a molecule, neither on a query.
  EXPECT_EQ(OnMolecule("CC1CC1", 407, 410, tertiary(none, none)), (Features{407, 408}));
  EXPECT_EQ(OnMolecule("CC1CC1", 407, 410, quaternary), (Features{409, 410}));
  EXPECT_EQ(OnQuery("CC1CC1", 407, 410, tertiary(none, none)), Features{});
  // No branch point at all.
  EXPECT_EQ(OnMolecule("CCCC", 407, 410, tertiary(none, none)), Features{});
  // The common patterns explain every branch point: nothing is set.
  EXPECT_EQ(OnMolecule("CC(C)C", 407, 410, tertiary(common, rare)), Features{});
  // An uncommon branch point that the uncommon list explains.
  EXPECT_EQ(OnMolecule("CC(C)N", 407, 410, tertiary(common, rare)), Features{407});
  EXPECT_EQ(OnMolecule("CC(C)O", 407, 410, tertiary(common, rare)), (Features{407, 408}));
  EXPECT_EQ(OnMolecule("CC(C)O", 407, 410, tertiary(common, none)), (Features{407, 408}));
  EXPECT_EQ(OnQuery("CC(C)O", 407, 410, tertiary(common, rare)), (Features{407, 408}));
  EXPECT_EQ(OnQuery("*C(C)O", 407, 410, tertiary(common, rare)), Features{});
}

// Through the creator: its feature bit array and its own pattern lists.

const KxMDLSubSearchScreenCreator& Creator() {
  static const KxMDLSubSearchScreenCreator creator;
  return creator;
}

Features ScreenFeatures(const KxSubSearchScreen& screen, uint32_t first, uint32_t last) {
  Features out;
  for (uint32_t i = first; i <= last; ++i)
    if (screen.IsSet(Creator().GetFeatureBit(i))) out.insert(i);
  return out;
}

KxSubSearchScreen MoleculeScreen(const std::string& smiles) {
  auto mol = Prepared(smiles);
  KxSubSearchScreen screen;
  Creator().MakeMoleculeScreen(screen, *mol);
  return screen;
}

KxSubSearchScreen QueryScreen(const std::string& smarts) {
  auto query = kxtest_screens::Smarts(smarts);
  KxSubSearchScreen screen;
  Creator().MakeQueryScreen(screen, *query);
  return screen;
}

TEST(MDLScreenThroughCreator, FiveMemberedRingsWithTheCommonPatterns) {
  EXPECT_EQ(ScreenFeatures(MoleculeScreen("C1CCCC1"), 59, 90), (Features{59, 65, 75, 78, 79, 82}));
  EXPECT_EQ(ScreenFeatures(MoleculeScreen("C1CCCC1C1CCCC1"), 59, 90), (Features{59, 60, 65, 75, 78, 79, 82}));
  // No common pattern has sulphur and four carbons.
  EXPECT_EQ(ScreenFeatures(MoleculeScreen("C1CCSC1"), 90, 90), Features{90});
  EXPECT_EQ(ScreenFeatures(QueryScreen("C1-C-C-C-C-1"), 59, 90), (Features{59, 65, 75, 78, 79, 82}));
  EXPECT_EQ(ScreenFeatures(QueryScreen("C1CCSC1"), 90, 90), Features{90});
}

TEST(MDLScreenThroughCreator, BranchesAndRingPatterns) {
  EXPECT_EQ(ScreenFeatures(MoleculeScreen("CC1CC1C"), 407, 410), (Features{407, 408, 409, 410}));
  EXPECT_EQ(ScreenFeatures(QueryScreen("CC1CC1C"), 407, 410), Features{});
  uint32_t bit = 0;
  ASSERT_TRUE(Creator().GetBitTable().FindBit("ring pattern: [R](~[R])(~[R])~[*]~N", bit));
  EXPECT_TRUE(MoleculeScreen("NCC1CCC1").IsSet(bit));
  EXPECT_EQ(ScreenFeatures(MoleculeScreen("NCC1CCC1"), 141, 204), Features{});
}
