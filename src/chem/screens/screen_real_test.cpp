// The screen contract over real molecules: whenever a query matches a
// molecule, every query counter is at most the molecule counter of the same
// feature (so no query bit can be missing from a matching molecule's
// screen); and real molecules carry their primary screens through the
// binary record unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "binaryio/functor_templates.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/perception/rings.h"
#include "chem/query/expr_analysis.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_counters.h"
#include "chem/screens/screen_creator.h"
#include "chem/screens/screen_element_props.h"
#include "chem/screens/screen_fragments.h"
#include "chem/screens/screen_paths.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screen_records.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/screen_setters.h"
#include "chem/screens/screens_test_util.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest_screens::ElementSet;
using kxtest_screens::PatternSmarts;

// The first `n` ZINC molecules, prepared as the screen creators prepare them.
std::vector<std::unique_ptr<KxMolBase>> PreparedZinc(size_t n) {
  // Reads the first n records; the counter test later asserts that all 300 arrive.
  auto mols = kxtest_screens::ZincRecords(n);
  // Each molecule is prepared in place before any counting, so every counter sees the same
  // perceived state the screen creators work from.
  for (auto& m : mols) KxScreenPrepareMolecule(*m);
  return mols;
}

TEST(ScreenCountersOverZinc, QueryCountsNeverExceedThoseOfMatchingMolecules) {
  // A default threshold list: these setters are only asked for counts in this test and never set
  // bits.
  const KxScreenThresholdBits none;
  std::vector<std::unique_ptr<KxScreenSetterBase>> setters;
  // The atomic numbers of carbon, nitrogen, oxygen, fluorine, sulfur, chlorine and bromine, one
  // plain element counter each.
  for (uint32_t z : {6u, 7u, 8u, 9u, 16u, 17u, 35u})
    setters.push_back(std::make_unique<KxScreenElementSetter>(z, none));
  setters.push_back(std::make_unique<KxScreenAromaticElementSetter>(7, none));
  setters.push_back(std::make_unique<KxScreenAromaticElementSetter>(6, none));
  setters.push_back(std::make_unique<KxScreenAliphaticElementSetter>(6, none));
  setters.push_back(std::make_unique<KxScreenAliphaticElementSetter>(8, none));
  setters.push_back(std::make_unique<KxScreenRingElementSetter>(6, none));
  setters.push_back(std::make_unique<KxScreenRingElementSetter>(7, none));
  setters.push_back(std::make_unique<KxScreenChargeSetter>(1, 7, none));
  setters.push_back(std::make_unique<KxScreenChargeSetter>(-1, 8, none));
  setters.push_back(std::make_unique<KxScreenChargeSetter>(1, 0, none));
  setters.push_back(std::make_unique<KxScreenAnyChargeSetter>(none));
  setters.push_back(std::make_unique<KxScreenBondOrderElementSetter>(6, 2, 1, none));
  setters.push_back(std::make_unique<KxScreenBondOrderElementSetter>(7, 1, 2, none));
  setters.push_back(std::make_unique<KxScreenBondOrderElementSetSetter>(ElementSet({7, 8}), 2, 1, none));
  setters.push_back(std::make_unique<KxScreenTripleBondSetter>(none));
  setters.push_back(std::make_unique<KxScreenAliphaticBondSetter>(0, 0, 0, none));
  setters.push_back(std::make_unique<KxScreenAliphaticBondSetter>(2, 6, 8, none));
  setters.push_back(std::make_unique<KxScreenAliphaticBondSetter>(1, 7, 0, none));
  setters.push_back(std::make_unique<KxScreenChainBondSetter>(0, 0, 0, none));
  setters.push_back(std::make_unique<KxScreenChainBondSetter>(1, 6, 7, none));
  setters.push_back(std::make_unique<KxScreenHalideSetter>(none));
  setters.push_back(std::make_unique<KxScreenElementSetSetter>(KxScreenElementsNOS(), none));
  setters.push_back(std::make_unique<KxScreenElementSetSetter>(KxScreenElementsNotHCNO(), none));
  setters.push_back(std::make_unique<KxScreenAdjacentElementSetter>(ElementSet({7, 8}), ElementSet({7, 8}), none));
  setters.push_back(std::make_unique<KxScreenExoElementSetSetter>(ElementSet({8}), 2, none));
  setters.push_back(std::make_unique<KxScreenExoElementSetSetter>(ElementSet({6, 7}), 1, none));
  // Each v adds seven setters, so the three passes add 21. For v = 1 the hydrogen counts ask for 0
  // and the carbon connection and valence counts for 2.
  for (uint32_t v : {1u, 2u, 3u}) {
    setters.push_back(std::make_unique<KxScreenConnectionElementSetter>(6, v + 1, none));
    setters.push_back(std::make_unique<KxScreenConnectionElementSetter>(7, v, none));
    setters.push_back(std::make_unique<KxScreenHCountElementSetter>(6, v - 1, none));
    setters.push_back(std::make_unique<KxScreenHCountElementSetter>(7, v - 1, none));
    setters.push_back(std::make_unique<KxScreenMinHvyValenceElementSetter>(7, v + 1, none));
    setters.push_back(std::make_unique<KxScreenMinHvyValenceElementSetter>(16, v + 1, none));
    setters.push_back(std::make_unique<KxScreenMinHvyValenceElementSetSetter>(KxScreenElementsNOS(), v + 1, none));
  }

  // Both sizes are asserted up front, so a short data set fails here with a size message instead
  // of at the totals at the end.
  const auto mols = PreparedZinc(300);
  ASSERT_EQ(mols.size(), 300u);
  const auto patterns = PatternSmarts();
  ASSERT_GE(patterns.size(), 300u);
  size_t pairs = 0;
  size_t forced = 0;
  for (const std::string& p : patterns) {
    auto query = kxtest_screens::Smarts(p);
    KxSubSearch search(*query);
    // Patterns the substructure search refuses are skipped before their counts are taken, so they
    // add nothing to pairs or forced.
    if (search.IsFailed()) continue;
    std::vector<uint32_t> queryCounts;
    // Query counts are taken once per pattern and reused for every molecule, indexed like setters.
    for (const auto& s : setters) queryCounts.push_back(s->CountInQuery(*query));
    // forced totals the nonzero query counts. A zero count holds against any molecule, so only
    // nonzero ones put the contract to a test.
    for (uint32_t c : queryCounts) forced += c != 0;
    for (const auto& m : mols) {
      // Only matching molecules are bound by the contract; a molecule the query does not match may
      // have smaller counts.
      if (!search.SingleMatch(*m)) continue;
      ++pairs;
      // Every setter is checked, zero query counts included. The message names the setter index,
      // pattern and molecule title so a failure can be traced.
      for (size_t i = 0; i < setters.size(); ++i)
        ASSERT_LE(queryCounts[i], setters[i]->CountInMolecule(*m))
            << "setter " << i << ", query " << p << ", molecule " << m->GetTitle();
    }
  }
  // The check has teeth: many matching pairs, many counts the queries force.
  EXPECT_GT(pairs, 10000u);
  // Both floors keep the loop from passing vacuously, for example when most patterns are refused
  // or match nothing.
  EXPECT_GT(forced, 500u);
}

// The ring, path, fragment and neighbourhood counters keep the same
// contract: a query's count is reached by every molecule it matches, and a
// pattern a query is sure to hold is held by every molecule it matches.
TEST(ScreenRingCountersOverZinc, QueryCountsNeverExceedThoseOfMatchingMolecules) {
  using Counter = std::function<uint32_t(const KxMolBase&)>;
  using QueryCounter = std::function<uint32_t(const KxQMolBase&)>;
  // Each entry pairs a molecule counter with the query counter of the same feature; the index in
  // the check loop names the pair in failure messages.
  std::vector<std::pair<Counter, QueryCounter>> counters;
  const auto add = [&](Counter m, QueryCounter q) { counters.emplace_back(std::move(m), std::move(q)); };
  // Ring sizes 3, 5, 6 and 7. Each size adds 1 + 2 + 3 + 1 + 1 + 3 × 2 = 14 counters.
  for (uint32_t n : {3u, 5u, 6u, 7u}) {
    add([n](const KxMolBase& m) { return KxScreenCountRingsOfSize(m, n); },
        [n](const KxQMolBase& q) { return KxScreenQueryCountRingsOfSize(q, n); });
    for (uint32_t k : {1u, 2u})
      add([n, k](const KxMolBase& m) { return KxScreenCountRingsWithHetero(m, n, k); },
          [n, k](const KxQMolBase& q) { return KxScreenQueryCountRingsWithHetero(q, n, k); });
    for (uint32_t e : {7u, 8u, 16u})
      add([n, e](const KxMolBase& m) { return KxScreenCountRingsWithElement(m, n, e, 1); },
          [n, e](const KxQMolBase& q) { return KxScreenQueryCountRingsWithElement(q, n, e, 1); });
    add([n](const KxMolBase& m) { return KxScreenCountCarbonRings(m, n); },
        [n](const KxQMolBase& q) { return KxScreenQueryCountCarbonRings(q, n); });
    add([n](const KxMolBase& m) { return KxScreenCountSaturatedRings(m, n); },
        [n](const KxQMolBase& q) { return KxScreenQueryCountSaturatedRings(q, n); });
    for (uint32_t t : {1u, 2u, 3u}) {
      add([n, t](const KxMolBase& m) { return KxScreenCountAromaticRings(m, n, t); },
          [n, t](const KxQMolBase& q) { return KxScreenQueryCountAromaticRings(q, n, t); });
      add([n, t](const KxMolBase& m) { return KxScreenCountAromaticRingsWithElement(m, n, 7, 1, t); },
          [n, t](const KxQMolBase& q) { return KxScreenQueryCountAromaticRingsWithElement(q, n, 7, 1, t); });
    }
  }
  for (uint32_t size : {0u, 5u, 6u})
    add([size](const KxMolBase& m) { return KxScreenCountExoBonds(m, 8, 2, size); },
        [size](const KxQMolBase& q) { return KxScreenQueryCountExoBonds(q, 8, 2, size); });
  add(KxScreenCarbonFragmentSize, KxScreenQueryCarbonFragmentSize);
  add(KxScreenCarbonRingFragmentSize, KxScreenQueryCarbonRingFragmentSize);
  add(KxScreenSaturatedCarbonFragmentSize, KxScreenQuerySaturatedCarbonFragmentSize);
  add(KxScreenSaturatedFragmentSize, KxScreenQuerySaturatedFragmentSize);
  // On the query side the molecule counter is applied to the query itself.
  add(KxScreenRingSystemSize, [](const KxQMolBase& q) { return KxScreenRingSystemSize(q); });
  for (uint32_t r : {1u, 2u})
    for (uint32_t k : {1u, 2u, 3u})
      add([k, r](const KxMolBase& m) { return KxScreenCountAtomsWithHeteroNeighbours(m, k, r); },
          [k, r](const KxQMolBase& q) { return KxScreenQueryCountAtomsWithHeteroNeighbours(q, k, r); });
  add([](const KxMolBase& m) { return KxScreenCountRingElementNeighbours(m, 7, 2, 2); },
      [](const KxQMolBase& q) { return KxScreenQueryCountRingElementNeighbours(q, 7, 2, 2); });
  const std::vector<KxScreenNumberList> paths = {
      {6, 1, 6, 1, 8}, {6, 2, 8}, {7, 1, 6, 2, 8}, {6, 0, 6, 0, 6, 0, 7}, {6, 1, 6, 1, 6, 1, 6}, {7, 0, 6, 0, 6, 0, 8}};
  // Yes/no features count as 0 or 1. The at-most contract then means that a feature the query is
  // sure to hold is held by every molecule it matches.
  for (const auto& path : paths)
    add([path](const KxMolBase& m) { return KxScreenHasPath(m, path) ? 1u : 0u; },
        [path](const KxQMolBase& q) { return KxScreenQueryHasPath(q, path) ? 1u : 0u; });
  const std::vector<KxScreenNumberList> neighbours = {{2, 8, 1, 6, 1, 6}, {0, 6, 0, 6, 0, 6}, {1, 8, 0, 6}};
  for (const auto& list : neighbours)
    for (bool ring : {false, true})
      add([list, ring](const KxMolBase& m) { return KxScreenHasNeighbourElements(m, 6, list, ring) ? 1u : 0u; },
          [list, ring](const KxQMolBase& q) { return KxScreenQueryHasNeighbourElements(q, 6, list, ring) ? 1u : 0u; });
  const KxScreenNumberList pyridine{7, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0};
  // Both lambdas capture pyridine by reference. It lives until the test ends, after the last
  // counter call.
  add(
      [&](const KxMolBase& m) {
        std::vector<bool> mask;
        // The mask is rebuilt on each call, since the molecule and the query differ in atoms, and
        // it is filled for six-membered rings before the ring path test reads it.
        KxScreenMarkRingAtomsOfSize(m, 6, mask);
        return KxScreenHasRingPath(m, pyridine, mask) ? 1u : 0u;
      },
      [&](const KxQMolBase& q) {
        std::vector<bool> mask;
        KxScreenMarkRingAtomsOfSize(q, 6, mask);
        return KxScreenQueryHasRingPath(q, pyridine, mask) ? 1u : 0u;
      });

  const auto mols = PreparedZinc(300);
  const auto patterns = PatternSmarts();
  size_t pairs = 0, forced = 0;
  for (const std::string& p : patterns) {
    auto query = kxtest_screens::Smarts(p);
    KxSubSearch search(*query);
    if (search.IsFailed()) continue;
    std::vector<uint32_t> queryCounts;
    // Query counts are taken once per pattern, in the order of counters.
    for (const auto& c : counters) queryCounts.push_back(c.second(*query));
    for (uint32_t c : queryCounts) forced += c != 0;
    for (const auto& m : mols) {
      if (!search.SingleMatch(*m)) continue;
      ++pairs;
      for (size_t i = 0; i < counters.size(); ++i) {
        // Zero query counts are skipped: zero is at most any count, so the molecule counter need
        // not run.
        if (queryCounts[i] == 0) continue;
        ASSERT_LE(queryCounts[i], counters[i].first(*m))
            << "counter " << i << ", query " << p << ", molecule " << m->GetTitle();
      }
    }
  }
  EXPECT_GT(pairs, 10000u);
  EXPECT_GT(forced, 300u);
}

// Every atom the ring perception puts on a ring of size n lies on an
// enumerated ring of that size, and no other atom does.
TEST(ScreenRingsOverZinc, EnumerationAgreesWithRingPerception) {
  // Ring sizes 3 to 9 are compared atom by atom for each prepared molecule.
  for (const auto& m : PreparedZinc(300)) {
    for (unsigned n = 3; n <= 9; ++n) {
      // Sized by the largest atom index and indexed by atom index, so atoms on no enumerated ring
      // stay false.
      std::vector<bool> onRing(m->GetMaxAtomIdx(), false);
      for (const KxAtomBondSet& r : KxScreenRingSetsOfSize(*m, n))
        for (const KxAtomBase* a : r.Atoms()) onRing[a->GetIdx()] = true;
      std::unique_ptr<KxIterBase<KxAtomBase>> it(m->GetAtoms());
      // The check runs both ways: a marked atom must be perceived on a ring of size n, and an
      // unmarked atom must not be.
      for (; it->IsValid(); it->Next())
        ASSERT_EQ(onRing[it->Current().GetIdx()], KxAtomIsInRingSize(it->Current(), n))
            << m->GetTitle() << " size " << n << " atom " << it->Current().GetIdx();
    }
  }
}

TEST(ScreenRecordOverZinc, PrimaryScreensTravelUnchanged) {
  KxSystem::KxBinaryIOHandler handler;
  KxSystem::KxBRunDefaultInitializers(handler);
  // The registered screen type must exist; its pointer is compared with the one the read gives
  // back.
  const KxSubSearchScreenType* type = KxGetSubSearchScreenType(KxMoleculeScreenTypeId, 144);
  ASSERT_NE(type, nullptr);
  KxScreenElementSetter carbon(6, {{0, 1, ""}, {1, 10, ""}, {2, 20, ""}});
  KxScreenAromaticElementSetter aromaticN(7, {{3, 1, ""}, {4, 2, ""}});
  KxScreenHalideSetter halide({{767, 1, ""}});
  auto mols = PreparedZinc(40);
  for (auto& m : mols) {
    KxPrimarySubSearchScreen screen;
    screen.SetScreenType(type);
    // All three setters write into the same screen before it is attached.
    carbon.SetMoleculeBits(screen, *m);
    aromaticN.SetMoleculeBits(screen, *m);
    halide.SetMoleculeBits(screen, *m);
    // The screen is attached under the primary tag, the one the primary screen writer looks up.
    m->AddData<KxPrimarySubSearchScreen>(KxPrimarySubSearchScreenTag(), screen);

    KxSystem::KxBScratchOut out;
    ASSERT_TRUE(KxSystem::KxBWriteObject<KxMolBase>(out.Stream(), *m, handler));
    // The written bytes are copied into a string, and the input stream reads that buffer.
    const std::string bytes(out.Bytes());
    // A fresh molecule has no primary screen, so the reader attaches the one it reads and does not
    // skip it.
    std::unique_ptr<KxMolBase> back(KxNewMolBase(KxMolBaseType::Graph));
    KxPlatform::kxisstream in;
    in.open(bytes.data(), bytes.size(), false);
    ASSERT_EQ(KxSystem::KxBReadObject<KxMolBase>(in, *back, handler), KxSystem::KxBSuccess) << m->GetTitle();
    const auto* read = KxSystem::KxFindDataValue<KxPrimarySubSearchScreen>(*back, KxPrimarySubSearchScreenTag());
    ASSERT_NE(read, nullptr) << m->GetTitle();
    // Both equality of the whole screen and identity of its type pointer are required after the
    // round trip.
    EXPECT_TRUE(*read == screen) << m->GetTitle();
    EXPECT_EQ(read->GetScreenType(), type);
  }
}

// The molecule screen's promise over real molecules: a query screen holds no
// bit that the screen of a molecule the query matches lacks. Queries: the
// SMARTS table (most are refused: their default bonds fix no order) and
// functional groups and rings made into queries from molecules.
TEST(MoleculeScreenOverZinc, QueryScreensFitTheScreensOfMatchingMolecules) {
  // One creator makes every molecule screen and every query screen below, so bit positions line up
  // between the two.
  const KxSubSearchScreenCreatorBase& creator = *KxSubSearchScreenRegistry::Instance().FindCreator(1);
  const auto mols = PreparedZinc(150);
  std::vector<KxSubSearchScreen> screens(mols.size());
  // screens[i] belongs to mols[i].
  for (size_t i = 0; i < mols.size(); ++i) ASSERT_TRUE(creator.MakeMoleculeScreen(screens[i], *mols[i]));

  std::vector<std::pair<std::string, KxQMolHolder>> queries;
  // SMARTS patterns come first, then molecules written as SMILES and made into queries.
  for (const std::string& p : PatternSmarts()) queries.emplace_back(p, kxtest_screens::Smarts(p));
  for (const char* smiles : {"c1ccccc1", "C(=O)N", "c1ccncc1", "C1CCNCC1", "CS(=O)(=O)N", "C(=O)O", "c1ccc2[nH]ccc2c1",
                             "CC(C)C", "OCCO", "C1CC1", "FC(F)F", "CCl", "c1cscn1", "C=CC=O", "c1ccc(cc1)N",
                             "O=C1CCCN1", "c1cc[nH]c1", "CN(C)C", "COc1ccccc1", "C1CCOC1", "NC(=O)c1ccccc1",
                             "c1ccc2ccccc2c1", "CC(=O)Nc1ccccc1", "O=C(O)CCC(=O)O", "c1ccc(cc1)-c1ccccc1"})
    queries.emplace_back(smiles, kxtest_screens::MolQuery(smiles));

  size_t accepted = 0, matching = 0, apart = 0, nonMatching = 0;
  for (const auto& [text, query] : queries) {
    KxSubSearchScreen qs;
    // Queries the creator refuses get no screen and are skipped; accepted counts the rest.
    if (!KxMakeQueryScreenOf(creator, qs, *query, nullptr)) continue;
    ++accepted;
    KxSubSearch search(*query);
    for (size_t i = 0; i < mols.size(); ++i) {
      bool fits = true;
      // Fit is worked out before matching, since non-matching pairs need it too. A pair fits when
      // every bit set in the query screen is also set in the molecule screen.
      for (uint32_t b = 0; b < qs.GetSize(); ++b) fits = fits && (!qs.IsSet(b) || screens[i].IsSet(b));
      if (!search.SingleMatch(*mols[i])) {
        ++nonMatching;
        // A non-matching pair whose screens do not fit is one the screen rejects without a search.
        apart += !fits;
        continue;
      }
      ++matching;
      for (uint32_t b = 0; b < qs.GetSize(); ++b)
        EXPECT_FALSE(qs.IsSet(b) && !screens[i].IsSet(b)) << text << " vs " << mols[i]->GetTitle() << ", bit " << b;
    }
  }
  // These floors keep the check from passing on little data. The line after them asks that more
  // than 80% of non-matching pairs be told apart: 1000 such pairs need at least 801.
  EXPECT_GT(accepted, 40u);
  EXPECT_GT(matching, 1000u);
  // The screens do their work: most pairs that do not match are told apart.
  EXPECT_GT(apart * 10, nonMatching * 8);
}

// Screens are read from a swept copy of the prepared molecule, with ring
// lists, cycle answers and pattern counts kept while one screen is made.
// Every answer must be the one the prepared molecule itself gives: asked
// twice and in mixed order (a count after a yes/no, a yes/no after a count).
TEST(ScreenMoleculeScopeOverZinc, SweptAndKeptAnswersAreThoseOfThePreparedMolecule) {
  std::vector<std::unique_ptr<KxScreenPattern>> patterns;
  for (const std::string& p : PatternSmarts()) patterns.push_back(std::make_unique<KxScreenPattern>(p));
  // Five extra patterns are added to the SMARTS table.
  for (const char* p : {"*1~*~*(~*)~*(~*)~*~*~1", "*1~*~*~*~*~1", "[r3,r4,r7,r8]~*", "*~*~*", "C1CC2CCC1C2"})
    patterns.push_back(std::make_unique<KxScreenPattern>(p));
  const auto mols = PreparedZinc(40);
  for (const auto& mol : mols) {
    std::vector<uint32_t> counts;
    std::vector<bool> matches;
    for (const auto& p : patterns) {
      // The reference answers come from the prepared molecule itself, before any sweeping or
      // scope.
      counts.push_back(KxScreenPatternCountMatches(*p, *mol));
      matches.push_back(KxScreenPatternSingleMatch(*p, *mol));
    }
    std::vector<uint32_t> rings;
    // Counts for ring sizes 3 to 10, stored at index size - 3.
    for (uint32_t size = 3; size <= 10; ++size) rings.push_back(KxScreenCountRingsWithHetero(*mol, size, 1));

    std::unique_ptr<KxMolBase> holder;
    // holder must stay alive as long as swept is used, because it may own the copy.
    const KxMolBase& swept = KxScreenSweptMolecule(*mol, holder);
    // The swept molecule must be a distinct object, else the checks would compare the prepared
    // molecule with itself.
    ASSERT_NE(&swept, mol.get()) << mol->GetTitle();
    // Both passes run inside one scope, so the second pass reads answers the first pass left kept.
    KxScreenMoleculeScope scope(swept);
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < patterns.size(); ++i) {
        // Pattern i asks its count first when i + pass is even. Pattern 0 counts first in pass 0
        // and matches first in pass 1, so each pattern is asked in both orders.
        const bool countFirst = (i + pass) % 2 == 0;
        const std::string what = patterns[i]->GetSmarts() + " vs " + mol->GetTitle();
        if (countFirst) {
          EXPECT_EQ(KxScreenPatternCountMatches(*patterns[i], swept), counts[i]) << what;
        }
        EXPECT_EQ(KxScreenPatternSingleMatch(*patterns[i], swept), matches[i]) << what;
        if (!countFirst) {
          EXPECT_EQ(KxScreenPatternCountMatches(*patterns[i], swept), counts[i]) << what;
        }
      }
      // Ring counts are checked after the patterns in each pass, so they are asked while pattern
      // answers are already kept.
      for (uint32_t size = 3; size <= 10; ++size)
        EXPECT_EQ(KxScreenCountRingsWithHetero(swept, size, 1), rings[size - 3]) << size << " " << mol->GetTitle();
    }
  }
}

}  // namespace
}  // namespace KxChem
