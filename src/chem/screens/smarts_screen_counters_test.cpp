// The SMARTS screen's feature counters, each on molecules and on queries.
#include "chem/screens/smarts_screen_counters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chem/molecule/mol_counts.h"
#include "chem/molecule/mol_factory.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen_creator.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/screens_test_util.h"

namespace KxChem {
namespace {

using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

const KxSMARTSSubSearchScreenCreator& CounterCreator() {
  static const KxSMARTSSubSearchScreenCreator creator;
  return creator;
}

std::unique_ptr<KxMolBase> Prepared(const std::string& smiles) {
  auto mol = Smiles(smiles);
  CounterCreator().PrepareMolecule(*mol);
  return mol;
}

KxQMolHolder PreparedQuery(const std::string& smarts) {
  auto query = Smarts(smarts);
  CounterCreator().PrepareQuery(*query);
  return query;
}

KxSubSearchScreen Typed() {
  KxSubSearchScreen screen;
  screen.SetScreenType(&CounterCreator().GetScreenType());
  return screen;
}

// The features among [first, last] that `screen` has.
std::set<uint32_t> Features(const KxSubSearchScreen& screen, uint32_t first, uint32_t last) {
  std::set<uint32_t> out;
  for (uint32_t f = first; f <= last; ++f)
    if (screen.IsSet(CounterCreator().FeatureBit(f))) out.insert(f);
  return out;
}

using MolCounter = void (*)(const KxSMARTSSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&);
using QueryCounter = void (*)(const KxSMARTSSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&);

std::set<uint32_t> RingFeatures(const std::string& smiles) {
  KxSubSearchScreen screen = Typed();
  const auto mol = Prepared(smiles);
  for (MolCounter c : {&KxSMARTSScreenSetRing3Bits, &KxSMARTSScreenSetRing4Bits, &KxSMARTSScreenSetRing5Bits,
                       &KxSMARTSScreenSetRing6Bits})
    c(CounterCreator(), screen, *mol);
  return Features(screen, 47, 116);
}

std::set<uint32_t> QueryRingFeatures(const std::string& smarts) {
  KxSubSearchScreen screen = Typed();
  const auto query = PreparedQuery(smarts);
  for (QueryCounter c : {&KxSMARTSScreenQuerySetRing3Bits, &KxSMARTSScreenQuerySetRing4Bits,
                         &KxSMARTSScreenQuerySetRing5Bits, &KxSMARTSScreenQuerySetRing6Bits})
    c(CounterCreator(), screen, *query);
  return Features(screen, 47, 116);
}

TEST(SmartsRingCounters, FeaturesOfEachRingSize) {
  struct Case {
    const char* smiles;
    std::set<uint32_t> features;
  };
  const Case cases[] = {
      // The common list holds the all-carbon and the oxygen 3-ring.
      {"C1CC1", {47, 49}},
      {"C1CO1", {47, 48, 50}},
      {"C1CSC1", {53, 54, 58}},
      // Four carbons set "min 5 carbons"; saturated, carbon ring, path.
      {"C1CCCCC1", {88, 95, 105, 108, 110}},
      // Kekulé orders keep benzene out of the saturated rings.
      {"c1ccccc1", {88, 95, 100, 108, 110}},
      {"C1CNCCN1", {88, 91, 93, 95, 96, 97, 105, 106, 114}},
      // Three carbons: no "min 5 carbons"; no common ring, so uncommon.
      {"C1NCNCN1", {88, 91, 93, 94, 96, 97, 105, 106, 116}},
      {"c1ccsc1", {59, 61, 65, 69, 70, 74, 85, 87}},
      {"c1cc[nH]c1", {59, 61, 65, 66, 70, 71, 72, 80}},
      {"c1cnc[nH]1", {59, 61, 63, 66, 67, 70, 72, 82}},
      {"C1CCOC1", {59, 61, 65, 68, 75, 77, 83}},
      {"C1CCC2(CC1)CCCC2", {59, 65, 75, 78, 79, 88, 95, 105, 108, 110}},
      {"CCCCCC", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RingFeatures(c.smiles), c.features) << c.smiles;
}

TEST(SmartsRingCounters, QueriesCountOnlyWhatTheyRequire) {
  struct Case {
    const char* smarts;
    std::set<uint32_t> features;
  };
  const Case cases[] = {
      // Atoms given by number only do not require aromaticity.
      {"[#6]1[#6][#6][#6][#6][#6]1", {88, 95, 108, 110}},
      {"c1ccccc1", {88, 95, 100, 108, 110}},
      // An open element: five carbons still count, but no hetero count, no
      // path, no carbon ring, and the uncommon feature stays clear.
      {"C1CC[C,N]CC1", {88, 95}},
      {"C1CO1", {47, 48, 50}},
      {"[#6]1~[#6]~[#6]~1", {47, 49}},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryRingFeatures(c.smarts), c.features) << c.smarts;
}

TEST(SmartsRingBandCounter, AnySimpleCycleOfTheBand) {
  struct Case {
    const char* smiles;
    std::set<uint32_t> features;
  };
  const Case cases[] = {
      {"c1ccc2ccccc2c1", {128}},  // the 10-atom rim
      {"C1CCCCCCCC1", {}},        // nine ring atoms in all
      {"C1CCCCC1C1CC1", {}},
      {"C1CCCCCCCCCCCCC1", {129}},
      {"C1CCCCCCCCCCCCCCCCCCCCCC1", {131}},
      {"C1CCC2CCCCC2C1CCC1CCCCCCCCCCCCCCC1", {128, 130}},
  };
  for (const Case& c : cases) {
    KxSubSearchScreen screen = Typed();
    KxSMARTSScreenSetRingBandBits(CounterCreator(), screen, *Prepared(c.smiles));
    EXPECT_EQ(Features(screen, 128, 132), c.features) << c.smiles;
  }
  KxSubSearchScreen screen = Typed();
  KxSMARTSScreenSetRingBandBits(CounterCreator(), screen, *PreparedQuery("c1ccc2ccccc2c1"));
  EXPECT_EQ(Features(screen, 128, 132), std::set<uint32_t>{128});
}

std::set<uint32_t> PathFeatures(const std::string& smiles) {
  KxSubSearchScreen screen = Typed();
  const auto mol = Prepared(smiles);
  for (MolCounter c : {&KxSMARTSScreenSetNitrogenBits, &KxSMARTSScreenSetOxygenBits, &KxSMARTSScreenSetSulphurBits,
                       &KxSMARTSScreenSetNitrogenOxygenBits})
    c(CounterCreator(), screen, *mol);
  return Features(screen, 143, 180);
}

TEST(SmartsPathCounters, PathsAndNeighbourLists) {
  struct Case {
    const char* smiles;
    std::set<uint32_t> features;
  };
  const Case cases[] = {
      {"CCN", {143}},
      // "C(~C)(~C)=N" takes any bond to the carbons; "N-C-C" needs singles.
      {"CC(C)=N", {151}},
      // "(in ring)": three ring neighbours, while the centre is a chain atom.
      {"C(C1CC1)(C1CC1)N1CC1", {143, 149, 152, 153}},
      {"CC(=O)OC", {156, 159, 167}},
      {"SCS", {169}},
      {"CC(C)(C)S", {170}},
      {"NC(C)=O", {143, 172, 178}},
      {"N=C=O", {173}},
  };
  for (const Case& c : cases) EXPECT_EQ(PathFeatures(c.smiles), c.features) << c.smiles;
}

TEST(HighDegreeRingAtom, FiveHeavyNeighboursInARing) {
  const auto spiro = Prepared("C1CCC2(CC1)CCCC2");
  EXPECT_EQ(KxCountAtoms(*spiro, KxHighDegreeRingAtom()), 0u);
  const auto crowded = Prepared("C1CC[S](F)(F)(F)C1");
  EXPECT_EQ(KxCountAtoms(*crowded, KxHighDegreeRingAtom()), 1u);
  const auto chain = Prepared("CS(F)(F)(F)(F)F");
  EXPECT_EQ(KxCountAtoms(*chain, KxHighDegreeRingAtom()), 0u);
}

std::set<uint32_t> SubstitutionFeatures(const std::string& smiles) {
  KxSubSearchScreen screen = Typed();
  KxSMARTSScreenSetRingSubstitutionBits(CounterCreator(), screen, *Prepared(smiles), true);
  return Features(screen, 133, 142);
}

TEST(SmartsRingSubstitutionCounter, UnusualRingSystemsAndGroups) {
  const std::set<uint32_t> all = {133, 134, 135, 136, 137, 138, 139, 140, 141, 142};
  EXPECT_EQ(SubstitutionFeatures("C1CC2CCC1C2"), all);           // norbornane
  EXPECT_EQ(SubstitutionFeatures("CC1CC2CCC1(C)C2"), all);       // substituted
  EXPECT_EQ(SubstitutionFeatures("C1CC[S](F)(F)(F)C1"), all);     // five heavy neighbours
  EXPECT_EQ(SubstitutionFeatures("CC1(C)CCCCC1"), std::set<uint32_t>{});  // four are not enough

  // o-Xylene: one orto match, accounted for by the two-carbon pattern.
  KxSubSearchScreen screen = Typed();
  const auto xylene = Prepared("Cc1ccccc1C");
  KxSMARTSScreenSetRingSubstitutionBits(CounterCreator(), screen, *xylene, true);
  const KxSMARTSScreenSubstitutionGroup& orto6 = CounterCreator().GetSubstitutionGroup(2);
  const auto* general = dynamic_cast<const KxMultiScreenPattern*>(orto6.general.get());
  ASSERT_NE(general, nullptr);
  EXPECT_TRUE(screen.IsSet(general->GetThresholds()[0].first));
  EXPECT_FALSE(screen.IsSet(general->GetThresholds()[1].first));
  EXPECT_TRUE(screen.IsSet(dynamic_cast<const KxScreenPattern&>(*orto6.elements[0]).GetBit()));
  EXPECT_EQ(Features(screen, 133, 142), std::set<uint32_t>{});

  // An uncommon pair: chlorine beside a sulphur substituent, no pattern of
  // either list.
  EXPECT_EQ(SubstitutionFeatures("Clc1ccccc1S"), (std::set<uint32_t>{137, 138}));
  // Fluorine beside carbon is uncommon but listed among the uncommon
  // patterns, so not rare.
  EXPECT_EQ(SubstitutionFeatures("Fc1ccccc1C"), std::set<uint32_t>{137});

  // No 5-ring with two adjacent substituents: the orto element patterns stay
  // clear, the atom patterns still apply.
  KxSubSearchScreen pyrrole = Typed();
  KxSMARTSScreenSetRingSubstitutionBits(CounterCreator(), pyrrole, *Prepared("Cc1ccc[nH]1"), true);
  const KxSMARTSScreenSubstitutionGroup& orto5 = CounterCreator().GetSubstitutionGroup(0);
  for (const auto& p : orto5.elements) EXPECT_FALSE(pyrrole.IsSet(dynamic_cast<const KxScreenPattern&>(*p).GetBit()));
  EXPECT_TRUE(pyrrole.IsSet(dynamic_cast<const KxScreenPattern&>(*orto5.atoms[0]).GetBit()));
}

TEST(SmartsRingSubstitutionCounter, QueriesGetNoUncommonOrRareOfAnUnusualSystem) {
  for (const char* smarts : {"C1CC2CCC1C2", "CC1CC2CCC1(Cl)C2", "C1CC[S](F)(F)(F)C1"}) {
    KxSubSearchScreen screen = Typed();
    KxSMARTSScreenQuerySetRingSubstitutionBits(CounterCreator(), screen, *PreparedQuery(smarts), false);
    EXPECT_EQ(Features(screen, 133, 142), std::set<uint32_t>{}) << smarts;
  }
  KxSubSearchScreen screen = Typed();
  KxSMARTSScreenQuerySetRingSubstitutionBits(CounterCreator(), screen, *PreparedQuery("Clc1ccccc1S"), false);
  EXPECT_EQ(Features(screen, 133, 142), (std::set<uint32_t>{137, 138}));
}

TEST(SmartsPropaneCounter, UncommonAndRareChains) {
  struct Case {
    const char* smiles;
    std::set<uint32_t> features;
  };
  const Case cases[] = {
      {"C", {}},
      {"CC", {}},
      {"CCC", {}},                 // one chain, the all-carbon pattern
      {"C1CC1", {181, 182}},       // a 3-ring, on the molecule side
      {"CC[Si]", {181}},           // listed among the uncommon chains
      {"CC[Se]", {181, 182}},      // in no list
  };
  for (const Case& c : cases) {
    KxSubSearchScreen screen = Typed();
    KxSMARTSScreenSetPropaneBits(CounterCreator(), screen, *Prepared(c.smiles), true);
    EXPECT_EQ(Features(screen, 181, 182), c.features) << c.smiles;
  }
  // The three-atom list is applied with or without a 3-ring, on both sides;
  // a query with a 3-ring gets neither feature.
  KxSubSearchScreen query = Typed();
  KxSMARTSScreenQuerySetPropaneBits(CounterCreator(), query, *PreparedQuery("C1CC1"), false);
  EXPECT_EQ(Features(query, 181, 182), std::set<uint32_t>{});
  const auto& carbons = dynamic_cast<const KxScreenPattern&>(*CounterCreator().GetThreeAtomPatterns()[0]);
  EXPECT_TRUE(query.IsSet(carbons.GetBit()));
  KxSubSearchScreen selenium = Typed();
  KxSMARTSScreenQuerySetPropaneBits(CounterCreator(), selenium, *PreparedQuery("CC[Se]"), false);
  EXPECT_EQ(Features(selenium, 181, 182), (std::set<uint32_t>{181, 182}));
}

// The two-ring patterns read off the scope's ring lists must answer as the
// general search does, on real molecules and on fused, bridged, spiro and
// linked ring systems built to sit on the edge of each shape.
TEST(SmartsScreenRingPairs, AnswerAsTheGeneralSearch) {
  const KxSMARTSSubSearchScreenCreator& c = CounterCreator();
  std::vector<std::pair<const KxScreenPatternBase*, KxSMARTSScreenRingPair>> patterns;
  const auto take = [&](const KxScreenPatternList& list, const KxSMARTSScreenRingPairs& pairs) {
    ASSERT_EQ(list.size(), pairs.size());
    for (size_t i = 0; i < list.size(); ++i)
      if (pairs[i]) patterns.push_back({list[i].get(), *pairs[i]});
  };
  take(c.GetFusedRingPatterns(), c.GetFusedRingPairs());
  take(c.GetRingFrameworkPatterns(), c.GetRingFrameworkPairs());
  // The five fused patterns (two of them counted) and all 14 frameworks.
  ASSERT_EQ(patterns.size(), 19u);

  std::vector<std::unique_ptr<KxMolBase>> mols = kxtest_screens::ZincRecords(300);
  for (const char* smiles :
       {"c1ccc2ccccc2c1", "C1CCc2ccccc2C1", "c1ccc(cc1)-c1ccccc1", "c1ccc(cc1)Cc1ccccc1", "c1ccc(cc1)CCc1ccccc1",
        "c1ccc(cc1)CCCc1ccccc1", "c1ccc(cc1)CCCCc1ccccc1", "c1ccc(cc1)CCCCCc1ccccc1", "C1CCCC1CCCCC1CCCCC1",
        "C1CCC2(CC1)CCCC2", "C1CC2CCC1C2", "C1CC2CCC1CC2", "C12CC3CC(CC(C3)C1)C2", "C12C3C4C1C5C2C3C45",
        "C1CCC2CCCCC2C1", "c1ccc2c(c1)Cc1ccccc1-2", "C1CCC2C(C1)CCC1C3CCCC3CCC21", "C1CC2CC1C1CCCC21",
        "C1CCCCCCCCCCC1", "C1CC2CCCC3CCCC(C1)C23", "c1ccc2cc3ccccc3cc2c1", "C1CCC(CC1)N1CCC(CC1)C1CCCC1",
        "C1CCC1C1CCC1", "C1CC1CCC1CC1", "O=C1CCC(=O)N1Cc1ccc2OCOc2c1", "C1CCC2(C1)CCC1(CC2)CCCC1",
        // Prismane's five and six atoms carry several rings each (with
        // chords), the ring lists one walk round each set; rings fused on
        // its triangle and square edges.
        "C126C3(CCCC6)C1C4C2C34", "C12C3C16C4(CCCC6)C2C34", "C126C3(CCC6)C1C4C2C34", "C12C3C16C4(CCC6)C2C34",
        "C126C3(CCCCC6)C1C4C2C34", "C12C3C16C4(CCCCC6)C2C34",
        // Cubane with fused rings, and a chord across a six-atom set.
        "C126C3(CCCC6)C4C1C5C2C3C45", "C126C3(CCC6)C4C1C5C2C3C45", "c1ccc2c(c1)CC1CC21"}) {
    auto mol = Smiles(smiles);
    mol->SetTitle(smiles);
    mols.push_back(std::move(mol));
  }
  size_t decided = 0, found = 0, several = 0, declined = 0;
  for (const auto& mol : mols) {
    c.PrepareMolecule(*mol);
    std::vector<uint32_t> counts;  // by the general search, outside a scope
    for (const auto& [pattern, pair] : patterns) counts.push_back(KxScreenPatternCountMatches(*pattern, *mol));
    KxScreenMoleculeScope scope(*mol);
    for (size_t k = 0; k < patterns.size(); ++k) {
      const auto& [pattern, pair] = patterns[k];
      const std::optional<bool> answer = KxSMARTSScreenHasRingPair(*mol, pair);
      // Fused rings on ring atom sets with a chord are left to the general
      // search.
      if (!answer && pair.fused) {
        EXPECT_FALSE(KxSMARTSScreenCountRingPairs(*mol, pair, 1000000).has_value()) << mol->GetTitle();
        ++declined;
        continue;
      }
      ASSERT_TRUE(answer.has_value()) << mol->GetTitle() << " " << pattern->GetSmarts();
      EXPECT_EQ(*answer, pattern->GetSearch().SingleMatch(*mol)) << mol->GetTitle() << " " << pattern->GetSmarts();
      if (pair.fused) {
        // Unique matches as the general search counts them, and no more
        // than asked for.
        const uint32_t count = counts[k];
        EXPECT_EQ(KxSMARTSScreenCountRingPairs(*mol, pair, 1000000).value_or(99999), count)
            << mol->GetTitle() << " " << pattern->GetSmarts();
        EXPECT_EQ(KxSMARTSScreenCountRingPairs(*mol, pair, 2).value_or(99999), std::min(count, 2u))
            << mol->GetTitle() << " " << pattern->GetSmarts();
        several += count > 1 ? 1 : 0;
      }
      ++decided;
      found += *answer ? 1 : 0;
    }
  }
  EXPECT_GT(found, 300u);
  EXPECT_GT(several, 5u);
  EXPECT_GT(decided - found, 3000u);
  EXPECT_GT(declined, 0u);
  EXPECT_LT(declined * 20, decided);
  // Without a scope there are no kept lists to read.
  EXPECT_FALSE(KxSMARTSScreenHasRingPair(*mols.back(), patterns[0].second).has_value());
}

TEST(SmartsScreenRingPairs, ShapesAreReadOnlyFromPlainTwoRingSmarts) {
  const auto shape = [](const char* s) { return KxSMARTSScreenRingPairOf(s); };
  const auto fused = shape("*1~*~*~*2~*~1~*~*~*~2");  // two 5-rings
  ASSERT_TRUE(fused.has_value());
  EXPECT_TRUE(fused->fused);
  EXPECT_EQ(fused->first, 5u);
  EXPECT_EQ(fused->second, 5u);
  const auto linked = shape("*1~*~*~*~*~1~*~*~*2~*~*~*~*~*~2");
  ASSERT_TRUE(linked.has_value());
  EXPECT_FALSE(linked->fused);
  EXPECT_EQ(linked->first, 5u);
  EXPECT_EQ(linked->second, 6u);
  EXPECT_EQ(linked->chain, 3u);
  for (const char* other : {
           "*1~*~*~*~*~1~[#6]",            // an element
           "*1~*~*~*~*~1*2~*~*~*~*~2",      // a bond left out: single or aromatic
           "*1~*~*~*~*~1-*2~*~*~*~*~2",     // a single bond
           "*~*1~*~*~*~*~1~*2~*~*~*~*~2",   // an atom before the first ring
           "*1~*~*~*~*~1~*2~*~*~*~*~2~*",   // an atom after the second ring
           "*1~*~*2~*~*~1~*~*~*~2",         // rings sharing two bonds
           "*1~*~*~*~*~12~*~*~*~*~2",       // rings sharing an atom
           "*1~*~*(~*)~*~*~1",              // a branch
           "*1~*~*~*~*~*~1",                // one ring
       })
    EXPECT_FALSE(shape(other).has_value()) << other;
}

// Ring-and-chain patterns counted off the scope's ring list must count the
// unique matches the general search counts.
TEST(SmartsScreenRingChains, CountAsTheGeneralSearch) {
  const KxSMARTSSubSearchScreenCreator& c = CounterCreator();
  std::vector<std::pair<const KxScreenPatternBase*, KxSMARTSScreenRingChain>> patterns;
  for (size_t i = 0; i < c.GetRingExoPatterns().size(); ++i)
    if (const auto& shape = c.GetRingExoChains()[i]) patterns.push_back({c.GetRingExoPatterns()[i].get(), *shape});
  // The one-bond `~` patterns of 5- and 6-rings to C, N, O and S, and the
  // 24 longer chains to N, O and S.
  ASSERT_EQ(patterns.size(), 32u);

  std::vector<std::unique_ptr<KxMolBase>> mols = kxtest_screens::ZincRecords(300);
  for (const char* smiles :
       {"Cc1ccccc1", "CC1CCCC1C", "OCCc1ccccc1", "OCCCCC1CCCC1", "C1CCC2(CC1)CCCC2", "C1CC2CCC1C2", "C1CC2CCC1CC2",
        "C12CC3CC(CC(C3)C1)C2", "c1ccc2ccccc2c1", "Oc1ccc2ccccc2c1N", "C1CCC2C(C1)CCC1C3CCCC3CCC21",
        "CC1(C)CCCCC1(C)C", "SCC1CC(CS)C(CS)C1CS", "NC1CCCC2CCCCC12",
        // Ring atom sets with chords: a chain asks only for the set.
        "NC12C3C1C4C2C34", "OCCC12C3C1C4(CS)C2C34", "NCC12C3C4C1C5C2C3C45"}) {
    auto mol = Smiles(smiles);
    mol->SetTitle(smiles);
    mols.push_back(std::move(mol));
  }
  size_t counted = 0, found = 0, several = 0;
  for (const auto& mol : mols) {
    c.PrepareMolecule(*mol);
    std::vector<uint32_t> expected;
    for (const auto& [pattern, shape] : patterns) expected.push_back(KxScreenPatternCountMatches(*pattern, *mol));
    KxScreenMoleculeScope scope(*mol);
    for (size_t i = 0; i < patterns.size(); ++i) {
      const auto& [pattern, shape] = patterns[i];
      const std::optional<uint32_t> all = KxSMARTSScreenCountRingChains(*mol, shape, 1000000);
      ASSERT_TRUE(all.has_value()) << mol->GetTitle() << " " << pattern->GetSmarts();
      EXPECT_EQ(*all, expected[i]) << mol->GetTitle() << " " << pattern->GetSmarts();
      // Counting stops once it has enough.
      EXPECT_EQ(KxSMARTSScreenCountRingChains(*mol, shape, 2).value_or(99), std::min(expected[i], 2u))
          << mol->GetTitle() << " " << pattern->GetSmarts();
      ++counted;
      found += *all > 0 ? 1 : 0;
      several += *all > 1 ? 1 : 0;
    }
  }
  EXPECT_GT(found, 1000u);
  EXPECT_GT(several, 300u);
  EXPECT_GT(counted - found, 3000u);
}

TEST(SmartsScreenRingChains, ShapesAreReadOnlyFromPlainRingChainSmarts) {
  const auto one = KxSMARTSScreenRingChainOf("*1~*~*~*~*~1~*~*~[#16]");
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->ring, 5u);
  EXPECT_EQ(one->chain, 3u);
  EXPECT_EQ(one->element, 16u);
  const auto any = KxSMARTSScreenRingChainOf("*1~*~*~*~*~*~1~*");
  ASSERT_TRUE(any.has_value());
  EXPECT_EQ(any->ring, 6u);
  EXPECT_EQ(any->chain, 1u);
  EXPECT_EQ(any->element, 0u);
  for (const char* other : {
           "*1~*~*~*~*~1-[#6]",                       // a single bond
           "*1~*~*~*~*~1=[#6]",                       // a double bond
           "*1~*~*~*~*~1~[#9,#17,#35,#53]",           // a choice of elements
           "[r3,r4,r7,r8](~[!r0])(~[!r0])~*~[#7]",    // not a ring written out
           "*1~*~*~*~*~1~[#6]~*",                     // an atom after the element
           "*1~*~*~*~*~1",                            // no chain
           "*1~*~1~[#6]",                             // two ring atoms
       })
    EXPECT_FALSE(KxSMARTSScreenRingChainOf(other).has_value()) << other;
}

// Molecules on the edges of the one-ring shapes: substituents of every
// element and spacing, Kekulé rings (bonds left out ask single or
// aromatic), an explicit hydrogen, atoms bridging two ring atoms, rings
// sharing all but two atoms, rings with chords, fused and spiro systems.
std::vector<std::unique_ptr<KxMolBase>> RingShapeMolecules() {
  std::vector<std::unique_ptr<KxMolBase>> mols = kxtest_screens::ZincRecords(300);
  for (const char* smiles :
       {"Cc1ccccc1C", "Cc1cccc(C)c1", "Cc1ccc(C)cc1", "Oc1ccccc1N", "Clc1ccc(F)cc1", "Brc1cccc(C)c1", "Fc1cccnc1N",
        "Cc1ncccc1C", "Cc1ccncc1O", "Cn1cccc1C", "Cc1ccc[nH]1", "Cc1cc(O)on1", "CC1=CC=CN1C", "CC1=CC(C)=CC=C1",
        "CN1C=CC=C(C)C1=O", "OC1=CC=CC=C1O", "CC1=NC=CS1", "Cc1sccc1N", "[2H]c1ccccc1C", "C1CC2CCC1C2",
        "C1CC2CCC1CC2", "C1CC2CCC12", "C12CC3CC(CC(C3)C1)C2", "C12C3C4C1C5C2C3C45", "C1CCC2(CC1)CCCC2",
        "c1ccc2ccccc2c1", "c1ccc2[nH]ccc2c1", "C1CC2CC1O2", "OC1C(O)C(O)C(O)C(O)C1O", "CC1(C)CCCCC1(C)C",
        "C1CCCCC1", "c1ccccc1", "C1CC1", "C1CCC1N", "O1CC1C", "N1CCC1C", "CP(=O)(O)OC", "CSSC",
        "FC(F)(F)C(=O)O", "ClCCN", "Ic1ccccc1", "C[Si](C)(C)C", "OP(O)(=O)CP(O)(O)=O", "[2H]C([2H])([2H])O",
        "O=[Pt](O)O", "NS(=O)(=O)N", "C", "CC", "[Na+].[Cl-]"}) {
    auto mol = Smiles(smiles);
    mol->SetTitle(smiles);
    mols.push_back(std::move(mol));
  }
  return mols;
}

// The one-ring patterns counted off the scope's ring lists must count the
// unique matches the general search counts wherever the lists answer.
TEST(SmartsScreenRingShapes, CountAsTheGeneralSearch) {
  const KxSMARTSSubSearchScreenCreator& c = CounterCreator();
  std::vector<std::pair<const KxScreenPatternBase*, KxSMARTSScreenRingShape>> patterns;
  const auto take = [&](std::vector<const KxScreenPatternBase*> list,
                        const std::vector<std::optional<KxSMARTSScreenRingShape>>& shapes) {
    ASSERT_EQ(list.size(), shapes.size());
    for (size_t i = 0; i < list.size(); ++i) {
      ASSERT_TRUE(shapes[i].has_value()) << list[i]->GetSmarts();
      patterns.push_back({list[i], *shapes[i]});
    }
  };
  for (uint32_t size = 3; size <= 6; ++size) {
    std::vector<const KxScreenPatternBase*> list;
    for (const auto& p : c.GetCommonRingPatterns(size)) list.push_back(p.get());
    take(list, c.GetCommonRingShapes(size));
  }
  for (size_t g = 0; g < KxSMARTSSubSearchScreenCreator::kSubstitutionGroups; ++g) {
    const KxSMARTSScreenSubstitutionGroup& group = c.GetSubstitutionGroup(g);
    std::vector<const KxScreenPatternBase*> list{group.general.get()};
    for (const KxScreenPatternList* part : {&group.elements, &group.uncommon, &group.atoms})
      for (const auto& p : *part) list.push_back(p.get());
    take(list, group.shapes);
  }
  ASSERT_EQ(patterns.size(), 20u + 5u + 26u + 21u + 26u);

  size_t answered = 0, refused = 0, found = 0, several = 0;
  for (const auto& mol : RingShapeMolecules()) {
    c.PrepareMolecule(*mol);
    std::vector<uint32_t> expected;  // by the general search, outside a scope
    for (const auto& [pattern, shape] : patterns) expected.push_back(KxScreenPatternCountMatches(*pattern, *mol));
    KxScreenMoleculeScope scope(*mol);
    for (size_t i = 0; i < patterns.size(); ++i) {
      const auto& [pattern, shape] = patterns[i];
      const std::optional<uint32_t> all = KxSMARTSScreenCountRingShapes(*mol, shape, 1000000);
      if (!all) {
        ++refused;
        continue;
      }
      EXPECT_EQ(*all, expected[i]) << mol->GetTitle() << " " << pattern->GetSmarts();
      EXPECT_EQ(KxSMARTSScreenCountRingShapes(*mol, shape, 1).value_or(99), std::min(expected[i], 1u))
          << mol->GetTitle() << " " << pattern->GetSmarts();
      ++answered;
      found += *all > 0 ? 1 : 0;
      several += *all > 1 ? 1 : 0;
    }
  }
  EXPECT_GT(found, 2000u);
  EXPECT_GT(several, 1000u);
  EXPECT_GT(answered - found, 10000u);
  EXPECT_GT(refused, 0u);  // the rings with chords
  EXPECT_LT(refused, answered / 50);
  // Without a scope there are no kept lists to read.
  EXPECT_FALSE(KxSMARTSScreenCountRingShapes(*Prepared("Cc1ccccc1C"), patterns[0].second, 1).has_value());
}

// The counters that read the shapes (and the three-atom counter, which
// counts chains on the flat graph) set, inside a molecule scope, the bits
// the general searches set without one.
TEST(SmartsScreenRingShapes, CountersSetTheBitsOfTheGeneralSearch) {
  const KxSMARTSSubSearchScreenCreator& c = CounterCreator();
  size_t bits = 0;
  for (const auto& mol : RingShapeMolecules()) {
    c.PrepareMolecule(*mol);
    const auto make = [&] {
      KxSubSearchScreen screen = Typed();
      KxSMARTSScreenSetRingSubstitutionBits(c, screen, *mol, true);
      KxSMARTSScreenSetPropaneBits(c, screen, *mol, true);
      for (MolCounter counter : {&KxSMARTSScreenSetRing3Bits, &KxSMARTSScreenSetRing4Bits,
                                 &KxSMARTSScreenSetRing5Bits, &KxSMARTSScreenSetRing6Bits})
        counter(c, screen, *mol);
      return screen;
    };
    const KxSubSearchScreen general = make();
    KxScreenMoleculeScope scope(*mol);
    const KxSubSearchScreen fast = make();
    EXPECT_TRUE(fast == general) << mol->GetTitle();
    bits += static_cast<size_t>(general.Count());
  }
  EXPECT_GT(bits, 5000u);
}

TEST(SmartsScreenRingShapes, ShapesAreReadOnlyFromOneRingSmarts) {
  const auto two = KxSMARTSScreenRingShapeOf("*1~*~*(~[#8])~*(~*)~*~*~1");
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->size, 6u);
  EXPECT_EQ(two->hung, 2u);
  EXPECT_EQ(two->at[0], 2u);
  EXPECT_EQ(two->at[1], 3u);
  EXPECT_EQ(two->hungElement[0], 8u);
  EXPECT_EQ(two->hungElement[1], 0u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_TRUE(two->anyBond[i]);
  // The closure's bond written before its digit; the bond from the first
  // atom to the second left out; an atom after the closure.
  const auto atoms = KxSMARTSScreenRingShapeOf("*~1*~*~[#7]~*~1~[#6]");
  ASSERT_TRUE(atoms.has_value());
  EXPECT_EQ(atoms->size, 5u);
  EXPECT_FALSE(atoms->anyBond[0]);
  EXPECT_TRUE(atoms->anyBond[4]);
  EXPECT_EQ(atoms->element[3], 7u);
  EXPECT_EQ(atoms->hung, 1u);
  EXPECT_EQ(atoms->at[0], 4u);
  EXPECT_EQ(atoms->hungElement[0], 6u);
  const auto plain = KxSMARTSScreenRingShapeOf("[#7]1[#6][#6]1");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->hung, 0u);
  EXPECT_FALSE(plain->anyBond[2]);
  for (const char* other : {
           "*1~*~*~*~*~1-[#6]",                    // a single bond
           "*1~*~*(=*)~*~*~1",                     // a double bond
           "*1~*~*(*)~*~*~1",                      // a branch bond left out
           "*1~*~*(~*~*)~*~*~1",                   // a longer branch
           "*1~*(~*)~*(~*)~*(~*)~*~1",             // three hung atoms
           "*1~*~*~*~*~1~*~*",                     // a chain after the closure
           "*1~*~*~2~*~*~*~1~*~2",                 // a second ring
           "[#6,#7]1~*~*~*~*~1",                   // a choice of elements
           "[r5]1~*~*~*~*~1",                      // another primitive
           "*1~*",                                 // no closure
           "*1~*~1",                               // two ring atoms
           "*1~*~*~*~*~*~*~*~*~1",                 // more ring atoms than kept
       })
    EXPECT_FALSE(KxSMARTSScreenRingShapeOf(other).has_value()) << other;
}

// A molecule of `centres` atoms of `element` joined in a ring (a chain
// when `ring` is false), atom i carrying hung[i] atoms whose elements run
// through `elements` in turn.
std::unique_ptr<KxMolBase> Hung(uint32_t centres, bool ring, const std::vector<uint32_t>& hung,
                                const std::vector<uint32_t>& elements) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> atoms;
  for (uint32_t i = 0; i < centres; ++i) atoms.push_back(mol->NewAtom(6u));
  for (uint32_t i = 0; i + 1 < centres; ++i) mol->NewBond(atoms[i], atoms[i + 1], 1);
  if (ring) mol->NewBond(atoms[centres - 1], atoms[0], 1);
  size_t next = 0;
  for (uint32_t i = 0; i < centres && i < hung.size(); ++i)
    for (uint32_t k = 0; k < hung[i]; ++k) mol->NewBond(atoms[i], mol->NewAtom(elements[next++ % elements.size()]), 1);
  CounterCreator().PrepareMolecule(*mol);
  return mol;
}

std::vector<uint32_t> ElementsFrom(uint32_t first, uint32_t last) {
  std::vector<uint32_t> out;
  for (uint32_t e = first; e <= last; ++e) out.push_back(e);
  return out;
}

// The screen one counter makes under the budget a molecule screen has, in
// a scope (where the shortcuts answer) or not, with whether the budget ran
// out and what it spent.
struct Budgeted {
  KxSubSearchScreen screen;
  bool exhausted = false;
  uint64_t spent = 0;
};
Budgeted UnderScreenBudget(MolCounter counter, const KxMolBase& mol, bool scoped) {
  Budgeted out{Typed()};
  KxSubSearchBudget budget(kKxScreenBudgetBase + kKxScreenBudgetPerAtom * mol.NumAtoms());
  std::optional<KxScreenMoleculeScope> scope;
  if (scoped) scope.emplace(mol);
  counter(CounterCreator(), out.screen, mol);
  out.exhausted = budget.Exhausted();
  out.spent = budget.Spent();
  return out;
}

void SubstitutionBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& screen, const KxMolBase& mol) {
  KxSMARTSScreenSetRingSubstitutionBits(c, screen, mol, true);
}
void PropaneBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& screen, const KxMolBase& mol) {
  KxSMARTSScreenSetPropaneBits(c, screen, mol, true);
}

// Rings crowded with hung atoms have more matches than the shapes gather
// and than the general search counts within a screen's budget: the shapes
// leave them to the general search (holding no list of every pair), and the
// bits, and whether the budget runs out, are the general search's. Rings
// of a few hung atoms are still answered by the shapes.
TEST(SmartsScreenRingShapes, CrowdedRingsAreLeftToTheGeneralSearch) {
  const KxSMARTSSubSearchScreenCreator& c = CounterCreator();
  const KxSMARTSScreenRingShape& ortho = *c.GetSubstitutionGroup(2).shapes[0];
  ASSERT_EQ(ortho.size, 6u);
  const std::vector<uint32_t> carbon{6}, mixed{6, 7, 8, 9, 17};
  struct Case {
    const char* name;
    std::vector<uint32_t> hung;
    const std::vector<uint32_t>& elements;
    bool crowded;
  };
  const Case cases[] = {
      {"two neighbours of 300 each", {300, 300}, carbon, true},
      {"two neighbours of 300 mixed", {300, 300}, mixed, true},
      {"para atoms of 400 each", {400, 0, 0, 400}, carbon, true},
      {"every atom 40", {40, 40, 40, 40, 40, 40}, mixed, true},
      {"one atom of 900", {900}, carbon, true},
      {"two neighbours of 5 each", {5, 5}, mixed, false},
      {"every atom 3", {3, 3, 3, 3, 3, 3}, mixed, false},
  };
  for (const Case& k : cases) {
    const auto mol = Hung(6, true, k.hung, k.elements);
    {
      KxScreenMoleculeScope scope(*mol);
      const std::optional<uint32_t> n = KxSMARTSScreenCountRingShapes(*mol, ortho, UINT32_MAX);
      EXPECT_EQ(n.has_value(), !k.crowded) << k.name;
      if (n) {
        EXPECT_EQ(*n, KxScreenPatternCountMatches(*c.GetSubstitutionGroup(2).general, *mol)) << k.name;
      }
    }
    for (MolCounter counter : {&SubstitutionBits, &KxSMARTSScreenSetRing6Bits}) {
      const Budgeted general = UnderScreenBudget(counter, *mol, false);
      const Budgeted fast = UnderScreenBudget(counter, *mol, true);
      EXPECT_EQ(fast.exhausted, general.exhausted) << k.name;
      if (!general.exhausted) {
        EXPECT_TRUE(fast.screen == general.screen) << k.name;
      }
    }
  }
}

// Counted from each centre's neighbours by element, the chains cost work
// in the neighbours and the element pairs met, not in every neighbour pair
// with a look-up each; the count spends, of the budget, what the general
// search spends at the least to count them, so that the budget runs out as
// it does on the general path. Centres of hundreds of neighbours of every
// element give the general search's bits.
TEST(SmartsPropaneCounter, CrowdedCentresCountAsTheGeneralSearchWithinTheBudget) {
  const std::vector<uint32_t> all = ElementsFrom(1, 118), few{6, 7, 8}, carbon{6};
  struct Case {
    const char* name;
    uint32_t centres;
    std::vector<uint32_t> hung;
    const std::vector<uint32_t>& elements;
  };
  const Case cases[] = {
      {"a centre of 300 of every element", 1, {300}, all},
      {"a centre of 400 carbons", 1, {400}, carbon},
      {"a centre of 40 of every element", 1, {40}, all},
      {"a centre of 20 of three elements", 1, {20}, few},
      {"two centres of 150 each", 2, {150, 150}, all},
      {"a chain of 60 centres of 6 each", 60, std::vector<uint32_t>(60, 6), few},
  };
  bool ranOut = false, within = false;
  for (const Case& k : cases) {
    const auto mol = Hung(k.centres, false, k.hung, k.elements);
    const Budgeted general = UnderScreenBudget(&PropaneBits, *mol, false);
    const Budgeted fast = UnderScreenBudget(&PropaneBits, *mol, true);
    EXPECT_EQ(fast.exhausted, general.exhausted) << k.name;
    if (!general.exhausted) {
      EXPECT_LE(fast.spent, general.spent) << k.name;
      EXPECT_TRUE(fast.screen == general.screen) << k.name;
    }
    // Without a budget the counts meet the patterns' limit alike.
    KxSubSearchScreen unbounded = Typed();
    PropaneBits(CounterCreator(), unbounded, *mol);
    KxSubSearchScreen scoped = Typed();
    {
      KxScreenMoleculeScope scope(*mol);
      PropaneBits(CounterCreator(), scoped, *mol);
    }
    EXPECT_TRUE(scoped == unbounded) << k.name;
    (general.exhausted ? ranOut : within) = true;
  }
  EXPECT_TRUE(ranOut);
  EXPECT_TRUE(within);
}

// The chain shape of each pattern is kept on the thread that counts with
// it, in a fixed room: creators made and dropped again and again (as a
// service does) leave nothing behind.
TEST(SmartsPropaneCounter, CreatorsMadeAndDroppedLeaveNoStateOnTheThread) {
  auto mol = Prepared("CC(C)(C)C(N)CC(C)C(C)(C)C(=O)O");
  EXPECT_LT(kxtest_screens::HeapLeftByCreatorsMadeAndDropped<KxSMARTSSubSearchScreenCreator>(*mol), 8192u);
}

}  // namespace
}  // namespace KxChem
