// The pair rule of the MDL screen counters over real data: whenever a
// query of the SMARTS table matches a ZINC molecule, every feature the
// query counters set is set by the molecule counters too, so a screen made
// of them never turns away a true match.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

#include "chem/molecule/mol_counts.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/query/query_predicates.h"
#include "chem/screens/mdl_screen_flows.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screens_test_util.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

using namespace mdl_screen_internal;

std::vector<std::string> SmartsTable() {
  std::ifstream in(kxtest::DataPath("smarts/patterns.txt"));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line.substr(0, line.find('\t')));
  return out;
}

std::vector<std::unique_ptr<KxMolBase>> PreparedZincRecords() {
  const std::string path = kxtest::DataPath("python/zinc_300.sdf.gz");
  KxPlatform::kxigzstream in(new KxPlatform::kxifstream(path.c_str()), true);
  std::string text;
  char buf[1 << 16];
  for (size_t got; (got = in.read(buf, sizeof buf)) > 0;) text.append(buf, got);
  auto mols = kxtest::ReadV2000Records(text);
  for (auto& m : mols) KxScreenPrepareMolecule(*m);
  return mols;
}

KxScreenPatternList PatternsOf(const std::vector<std::string>& smarts) {
  KxScreenPatternList list;
  KxScreenMakePatterns(list, smarts);
  return list;
}

// Every counter of this family on one side, with a feature array that maps
// index i to bit i. The patterns of the uncommon tests are element
// patterns like those the creator holds.
template <class Side>
KxSubSearchScreen AllCounters(const Side& side) {
  static const std::vector<uint32_t> identity = [] {
    std::vector<uint32_t> v(896);
    std::iota(v.begin(), v.end(), 0u);
    return v;
  }();
  static const KxScreenPatternList none;
  static const KxScreenPatternList common[] = {
      PatternsOf({"[#6]1~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~1"}),
      PatternsOf({"[#6]1~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~1"}),
      PatternsOf({"[#6]1~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#7]~[#6]~[#6]~1"}),
      PatternsOf({"[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~[#6]~[#6]~1"}),
  };
  static const KxScreenPatternList commonBranches = PatternsOf({"[#6]~[#6](~[#6])~[#6]", "[#6]~[#6](~[#6])~[#8]"});
  static const KxScreenPatternList rareBranches = PatternsOf({"[#6]~[#7](~[#6])~[#6]"});
  KxSubSearchScreen bits;
  bits.SetScreenType(KxGetSubSearchScreenType(KxMDLScreenTypeId, 144));
  const FeatureScreen f(identity, bits);
  SaturatedFragmentFlow(f, side);
  for (uint32_t size = 3; size <= 6; ++size) RingFlow(f, side, size, 2, common[size - 3]);
  RingBandFlow(f, side.Graph());
  RingSubstitutionFlow(f, side, none);
  ExoBondFlow(f, side);
  for (uint32_t e : {7u, 8u, 16u, 15u}) ElementCountFlow(f, side, e);
  HeteroNeighbourFlow(f, side);
  for (uint32_t family : {6u, 7u, 8u, 16u, 78u}) PathFlow(f, side, family, none);
  BranchFlow(f, side, 3, std::is_same_v<Side, MoleculeSide>, none, commonBranches, rareBranches);
  BranchFlow(f, side, 4, std::is_same_v<Side, MoleculeSide>, none, none, none);
  return bits;
}

// Tallies of queries against molecule screens.
struct PairTally {
  size_t pairs = 0, misses = 0, rejected = 0, queryBits = 0;

  // Checks query screen `q` of SMARTS `p` against the molecules' screens:
  // a bit missing from a matching molecule is a failure, one missing from
  // a molecule that does not match a rejection.
  void Add(const std::string& p, const KxSubSearch& search, const KxBitVector& q,
           const std::vector<std::unique_ptr<KxMolBase>>& mols, const std::vector<KxSubSearchScreen>& screens) {
    queryBits += static_cast<size_t>(q.Count());
    for (size_t i = 0; i < mols.size(); ++i) {
      const bool matches = search.SingleMatch(*mols[i]);
      bool held = true;
      for (uint32_t b = 0; b < 896; ++b) {
        if (!q.IsSet(b) || screens[i].IsSet(b)) continue;
        held = false;
        if (matches) ADD_FAILURE() << "bit " << b << " of query " << p << " missing from " << mols[i]->GetTitle();
      }
      pairs += matches ? 1 : 0;
      misses += matches ? 0 : 1;
      rejected += matches || held ? 0 : 1;
    }
  }
};

TEST(MDLScreenCountersOverZinc, QueryFeaturesAreHeldByEveryMatchingMolecule) {
  const auto mols = PreparedZincRecords();
  ASSERT_EQ(mols.size(), 300u);
  std::vector<KxSubSearchScreen> screens;
  for (const auto& m : mols) screens.push_back(AllCounters(MoleculeSide{*m}));

  PairTally tally;
  for (const std::string& p : SmartsTable()) {
    auto query = kxtest_screens::Smarts(p);
    KxSubSearch search(*query);
    if (!search.IsFailed()) tally.Add(p, search, AllCounters(QuerySide{*query}), mols, screens);
  }
  // The check has teeth: many matching pairs, queries with many features,
  // and counters that turn away a good share of the molecules that do not
  // match.
  EXPECT_GT(tally.pairs, 10000u);
  EXPECT_GT(tally.queryBits, 1000u);
  EXPECT_GT(tally.rejected * 4, tally.misses) << tally.rejected << " of " << tally.misses;
}

// The whole MDL screen: every bit of a query screen is in the screen of
// every molecule the query matches.
TEST(MDLScreenOverZinc, QueryScreensAreHeldByEveryMatchingMolecule) {
  const KxMDLSubSearchScreenCreator creator;
  const auto mols = PreparedZincRecords();
  std::vector<KxSubSearchScreen> screens(mols.size());
  for (size_t i = 0; i < mols.size(); ++i) {
    ASSERT_TRUE(creator.MakeMoleculeScreen(screens[i], *mols[i]));
    // Registered but never set: the stored layout keeps them.
    for (uint32_t feature : {24u, 25u, 170u, 171u})
      EXPECT_FALSE(screens[i].IsSet(creator.GetFeatureBit(feature))) << feature << " " << mols[i]->GetTitle();
  }

  PairTally tally;
  for (const std::string& p : SmartsTable()) {
    auto query = kxtest_screens::Smarts(p);
    KxSubSearch search(*query);
    if (search.IsFailed()) continue;
    KxSubSearchScreen q;
    ASSERT_TRUE(creator.MakeQueryScreen(q, *query));
    tally.Add(p, search, q, mols, screens);
  }
  EXPECT_GT(tally.pairs, 10000u);
  EXPECT_GT(tally.rejected * 4, tally.misses) << tally.rejected << " of " << tally.misses;
}


// Within a molecule scope the molecule side measures fragments and ring
// neighbourhoods on the scope's flat atom graph: the same sizes and counts
// as the molecule's own walks.
TEST(MDLScreenOverZinc, FragmentSizesAndRingNeighboursOnTheFlatGraphAreThoseOfTheMolecule) {
  const auto mols = PreparedZincRecords();
  uint32_t withoutCarbonRing = 0;
  for (const auto& mol : mols) {
    const uint32_t carbon = KxScreenCarbonFragmentSize(*mol), saturatedCarbon = KxScreenSaturatedCarbonFragmentSize(*mol),
                   carbonRing = KxScreenCarbonRingFragmentSize(*mol), saturated = KxScreenSaturatedFragmentSize(*mol);
    withoutCarbonRing += carbonRing == 0 ? 1u : 0u;
    KxScreenMoleculeScope scope(*mol);
    ASSERT_NE(KxScreenKeptAtomGraph(*mol), nullptr) << mol->GetTitle();
    const MoleculeSide side{*mol};
    EXPECT_EQ(side.CarbonFragmentSize(), carbon) << mol->GetTitle();
    EXPECT_EQ(side.SaturatedCarbonFragmentSize(), saturatedCarbon) << mol->GetTitle();
    EXPECT_EQ(side.CarbonRingFragmentSize(), carbonRing) << mol->GetTitle();
    EXPECT_EQ(side.SaturatedFragmentSize(), saturated) << mol->GetTitle();
    for (uint32_t element : {6u, 7u, 8u, 16u})
      for (uint32_t radius = 1; radius <= 3; ++radius)
        EXPECT_EQ(side.RingNeighbours(element, radius), KxScreenCountRingElementNeighbours(*mol, element, 1, radius))
            << mol->GetTitle() << " element " << element << " radius " << radius;
  }
  EXPECT_LT(withoutCarbonRing, mols.size());
}


// The uncommon tests count their path and branch patterns from each
// centre's neighbours: the counts of the substructure search itself.
TEST(MDLScreenOverZinc, StarCountsAreThoseOfTheSearch) {
  const KxMDLSubSearchScreenCreator creator;
  const KxScreenPattern path("*~*~*"), tertiary("*(~*)(~*)~*"), quaternary("*(~*)(~*)(~*)~*");
  // An element number with leading zeros is still the element.
  const KxScreenPattern zeros("*~[#0000000000006]~*");
  std::vector<const KxScreenPatternBase*> stars{&path, &tertiary, &quaternary, &zeros};
  for (const KxScreenPatternList* list :
       {&creator.GetCommonPathPatterns(), &creator.GetUncommonPathPatterns(), &creator.GetCommonTertiaryPatterns(),
        &creator.GetUncommonTertiaryPatterns(), &creator.GetCommonQuaternaryPatterns(),
        &creator.GetUncommonQuaternaryPatterns()})
    for (const auto& p : *list) stars.push_back(p.get());
  // No star: a ring, a chain, an element number past the elements, and
  // one whose digits would wrap round a 32-bit count to carbon.
  kxtest::StderrCapture refused;
  const KxScreenPattern ring("*1~*~*~*~*~1"), chain("[#6]~[#6]~[#6]~[#6]"), noElement("*~[#201]~*"),
      wrapped("*~[#4294967302]~*");
  const auto mols = PreparedZincRecords();
  uint32_t counted = 0, matches = 0;
  for (const auto& mol : mols) {
    std::vector<uint32_t> searched;
    for (const KxScreenPatternBase* p : stars) searched.push_back(KxScreenPatternCountMatches(*p, *mol));
    KxScreenMoleculeScope scope(*mol);
    uint32_t n = 0;
    const bool ringless = KxCountAtoms(*mol, KxAtomIsInRing()) < 3;
    EXPECT_EQ(KxMDLScreenStarCount(path, *mol, n), ringless) << "3-rings not yet listed";
    const bool triangle = KxScreenCountRingsOfSize(*mol, 3) != 0;
    for (const KxScreenPattern* p : {&ring, &chain, &noElement, &wrapped})
      EXPECT_FALSE(KxMDLScreenStarCount(*p, *mol, n)) << p->GetSmarts();
    for (size_t i = 0; i < stars.size(); ++i) {
      const bool star = KxMDLScreenStarCount(*stars[i], *mol, n);
      EXPECT_EQ(star, !triangle) << stars[i]->GetSmarts() << " " << mol->GetTitle();
      if (!star) continue;
      ++counted;
      matches += n;
      EXPECT_EQ(n, searched[i]) << stars[i]->GetSmarts() << " " << mol->GetTitle();
    }
  }
  EXPECT_GT(counted, 10000u);
  EXPECT_GT(matches, 10000u);
}

// The star of each pattern is kept on the thread that counts with it, in
// a fixed room: creators made and dropped again and again (as a service
// does) leave nothing behind.
TEST(MDLScreenStarCount, CreatorsMadeAndDroppedLeaveNoStateOnTheThread) {
  auto mol = kxtest_screens::Smiles("CC(C)(C)C(N)CC(C)C(C)(C)C(=O)O");
  KxMDLSubSearchScreenCreator().PrepareMolecule(*mol);
  EXPECT_LT(kxtest_screens::HeapLeftByCreatorsMadeAndDropped<KxMDLSubSearchScreenCreator>(*mol), 8192u);
}

}  // namespace
}  // namespace KxChem
