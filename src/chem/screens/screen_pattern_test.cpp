// Screen patterns: matching, counting on molecules and queries, the query
// expansions and the description rewrite.
#include "chem/screens/screen_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/query/expr.h"
#include "chem/screens/screen_pattern_search.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/screens_test_util.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxSystem::KxBitVector;
using kxtest_screens::MolQuery;
using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

TEST(ScreenPattern, RingSizeTestsAnyRingNotTheSmallest) {
  KxScreenPattern p("[r3,r4,r7,r8](~[!r0])(~[!r0])-C");
  // The fusion atoms of a 6- and a 7-ring lie in the 7-ring although their
  // smallest ring has 6 atoms.
  EXPECT_TRUE(KxScreenPatternSingleMatch(p, *Smiles("CC12CCCCC1CCCCC2")));
  EXPECT_FALSE(KxScreenPatternSingleMatch(p, *Smiles("CC12CCCCC1CCCC2")));
}

TEST(ScreenPattern, MultiPatternSetsTheThresholdsReached) {
  KxMultiScreenPattern p("[#7]-[#8]", {{10, 1}, {20, 2}, {30, 3}});
  KxBitVector screen(64);
  EXPECT_TRUE(p.SetBits(screen, *Smiles("ONCCNO")));
  EXPECT_TRUE(screen.IsSet(10));
  EXPECT_TRUE(screen.IsSet(20));
  EXPECT_FALSE(screen.IsSet(30));
  KxBitVector none(64);
  EXPECT_FALSE(p.SetBits(none, *Smiles("CCC")));
  EXPECT_EQ(none.Count(), 0);
}

TEST(ScreenPattern, SymmetricMatchesCountOnce) {
  KxScreenPattern p("[#6]-[#6]");
  EXPECT_EQ(KxScreenPatternCountMatches(p, *Smiles("CC")), 1u);
  EXPECT_EQ(KxScreenPatternCountMatches(p, *Smiles("CCCC")), 3u);
}

TEST(ScreenPattern, BrokenSmartsNeverSetsItsBit) {
  kxtest::StderrCapture err;
  KxScreenPattern broken("[#6](", 3);
  KxMultiScreenPattern brokenMulti("C[Q]", {{4, 1}});
  EXPECT_TRUE(broken.IsFailed());
  EXPECT_EQ(err.CountStartingWith("Warning: Unable to parse SMARTS"), 2);
  EXPECT_EQ(err.Lines().size(), 6u);  // two error blocks, nothing more
  KxBitVector screen(8);
  for (const char* smiles : {"C", "CCO", "c1ccccc1"}) {
    auto mol = Smiles(smiles);
    EXPECT_FALSE(broken.SetBits(screen, *mol)) << smiles;
    EXPECT_FALSE(brokenMulti.SetBits(screen, *mol)) << smiles;
    EXPECT_EQ(KxScreenPatternCountMatches(broken, *mol), 0u) << smiles;
  }
  EXPECT_EQ(screen.Count(), 0);
  EXPECT_EQ(KxScreenPatternCountQueryMatches(broken, *MolQuery("CC")), 0u);

  // An empty pattern parsed fine: it keeps its one empty match.
  KxScreenPattern empty("", 5);
  EXPECT_FALSE(empty.IsFailed());
  EXPECT_TRUE(empty.SetBits(screen, *Smiles("C")));
  EXPECT_TRUE(screen.IsSet(5));
}

TEST(ScreenPattern, QueryMatchesCountOnlyWithDeterminedElements) {
  KxScreenPattern p("*~*");
  auto q = MolQuery("CC");
  EXPECT_EQ(KxScreenPatternCountQueryMatches(p, *q), 1u);
  EXPECT_TRUE(KxScreenPatternQueryMatch(p, *q));
  EXPECT_FALSE(KxQueryHasUndeterminedElement(*q));
  // One end becomes the any-atom primitive: a molecule still has one match,
  // the query promises none.
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(q->GetQAtoms());
  it->Current().SetExpr(KxConstExpr());
  EXPECT_EQ(KxScreenPatternCountMatches(p, *Smiles("CC")), 1u);
  EXPECT_EQ(KxScreenPatternCountQueryMatches(p, *q), 0u);
  EXPECT_FALSE(KxScreenPatternQueryMatch(p, *q));
  EXPECT_TRUE(KxQueryHasUndeterminedElement(*q));
}

// Atom counts of the expanded patterns, in expansion order.
std::vector<unsigned> Expanded(const std::string& smarts, bool conjuncts) {
  std::vector<const KxQMolBase*> parts;
  auto q = Smarts(smarts);
  const uint32_t n = conjuncts ? KxQueryExpandAlternativesAnd(parts, *q) : KxQueryExpandAlternatives(parts, *q);
  EXPECT_EQ(n, parts.size()) << smarts;
  std::vector<unsigned> sizes;
  for (const KxQMolBase* p : parts) sizes.push_back(p->NumAtoms());
  return sizes;
}

TEST(ScreenQueryExpansion, OrAndAndTreesOfRecursiveSmarts) {
  using V = std::vector<unsigned>;
  EXPECT_EQ(Expanded("[$(C)]", false), V({1}));
  // The parser nests a list to the left, Or(Or(A, B), C): breadth first,
  // left before right, meets C first.
  EXPECT_EQ(Expanded("[$(C),$(CC),$(CCC)]", false), V({3, 1, 2}));
  EXPECT_EQ(Expanded("[$(C),#6]", false), V());
  EXPECT_EQ(Expanded("[$(C)]C", false), V());
  EXPECT_EQ(Expanded("[$(CC);!$(CCC)]", false), V());
  EXPECT_EQ(Expanded("[$(CC);!$(CCC)]", true), V({2}));
  EXPECT_EQ(Expanded("[$(CC);$(CCCC)]", true), V({2, 4}));
  EXPECT_EQ(Expanded("[$(CC);#6]", true), V());
  EXPECT_EQ(Expanded("[$(C),$(CC)]", true), V());
}

TEST(ScreenPatternText, DescriptionsAndRecursiveSmarts) {
  struct Case { const char* smarts; const char* description; };
  const Case cases[] = {
      {"[#7]1-[#6]-[#6]-[#6]-[#6]-1", "N1-C-C-C-C-1"},
      {"[#6]1~[#7]~[#6]~[#8]~1", "C1~N~C~O~1"},
      {"[#9,#17]", "[F,Cl]"},
      {"[#35,#53]-[#15]=[#16]", "[Br,I]-P=S"},
      {"[#6,#7]", "[#6,#7]"},
      {"*1~*~*~*2~*~1~*~*~*~2", "*1~*~*~*2~*~1~*~*~*~2"},
  };
  for (const Case& c : cases) EXPECT_EQ(KxScreenSmartsDescription(c.smarts), c.description) << c.smarts;
  EXPECT_EQ(KxScreenRecursiveSmarts({"s"}), "[$(s)]");
  EXPECT_EQ(KxScreenRecursiveSmarts({"s", "t"}), "[$(s),$(t)]");
}

}  // namespace

// A match maps each simple cycle of the pattern onto one of the target, so
// these sizes rule targets out before any search: none may be missed (a
// match would be lost) and none invented (a bridged pattern has three).
TEST(ScreenPattern, CycleSizesOfThePatternGraph) {
  struct Case {
    const char* smarts;
    std::vector<uint32_t> sizes;
  } cases[] = {{"*~*~*", {}},
               {"*1~*~*~*~*~1", {5}},
               {"[r3,r4,r7,r8]-[#8]", {}},
               {"c1ccc2ccccc2c1", {6, 10}},
               {"C1CC2CCC1C2", {5, 6}},
               {"C1CC1C1CCCC1", {3, 5}},
               {"[$(C1CC1)]", {}}};
  for (const Case& c : cases) EXPECT_EQ(KxScreenPattern(c.smarts).GetCycleSizes(), c.sizes) << c.smarts;
}

// Simple cycles of a dense graph are exponentially many: the walk is
// bounded, and what it found is still true of the pattern.
TEST(ScreenPattern, CycleSizesOfADenseGraphAreFoundInBoundedTime) {
  // Fourteen atoms, each bonded to every other: a chain plus a ring closure
  // (%10 onwards) per other pair; well over 10^10 simple cycles.
  constexpr int n = 14;
  std::string smarts;
  int label = 10;
  std::vector<std::vector<int>> closure(n, std::vector<int>(n, 0));
  for (int i = 0; i < n; ++i)
    for (int j = i + 2; j < n; ++j) closure[i][j] = closure[j][i] = label++;
  for (int i = 0; i < n; ++i) {
    smarts += i == 0 ? "*" : "~*";
    for (int j = 0; j < n; ++j)
      if (closure[i][j] != 0) smarts += "%" + std::to_string(closure[i][j]);
  }
  ASSERT_LT(label, 100);
  const KxScreenPattern pattern(smarts);
  ASSERT_FALSE(pattern.IsFailed()) << smarts;
  const std::vector<uint32_t> sizes = pattern.GetCycleSizes();
  ASSERT_FALSE(sizes.empty());
  for (uint32_t k : sizes) {
    EXPECT_GE(k, 3u);
    EXPECT_LE(k, static_cast<uint32_t>(n));
  }
}

// A cycle of `*` atoms and `~` bonds and nothing else is counted from the
// molecule scope's ring lists: the count must be the general search's, on
// fused, bridged, spiro and cage molecules where rings share atoms and
// envelopes are rings too.
TEST(ScreenPattern, PlainRingsCountAsTheGeneralSearch) {
  const struct {
    const char* smarts;
    uint32_t size;
  } shapes[] = {{"*1~*~*~*~*~*~1", 6}, {"*1~*~*~1", 3},          {"*1~*~*~*~*~*~*~*~*~*~1", 10},
                {"*1-*-*-*-*-*-1", 0}, {"[#6]1~[#6]~[#6]~1", 0}, {"*1~*~*~*2~*~1~*~*~*~2", 0},
                {"*1~*~*~1.*1~*~*~1", 0}, {"*1~*~*~*~1-C", 0},   {"*~*~*", 0}};
  for (const auto& shape : shapes) EXPECT_EQ(KxScreenPattern(shape.smarts).GetPlainRingSize(), shape.size) << shape.smarts;
  for (const char* smiles : {"c1ccc2ccccc2c1", "C12C3C4C1C5C2C3C45", "C1CC2CCC1C2", "C1CCC2(CC1)CCCC2",
                             "c1ccc2c(c1)ccc1ccccc12", "C1C2CC3CC1CC(C2)C3", "CCO"}) {
    const auto mol = Smiles(smiles);
    for (uint32_t size = 3; size <= 14; ++size) {
      std::string smarts = "*1";
      for (uint32_t i = 1; i < size; ++i) smarts += "~*";
      const KxScreenPattern p(smarts + "~1");
      ASSERT_EQ(p.GetPlainRingSize(), size);
      uint32_t general = 0;
      std::unique_ptr<KxIterBase<KxMatchBase>> it(p.GetSearch().Match(*mol, true));
      for (; it->IsValid(); it->Next()) ++general;
      const KxScreenMoleculeScope scope(*mol);
      EXPECT_EQ(KxScreenPatternCountMatches(p, *mol), general) << smarts << " on " << smiles;
    }
  }
}

// The flat search of molecule screens must answer as the general search
// does, pattern by pattern, on one molecule read once for all of them (the
// expression results it shares between patterns included): the screen
// patterns' shapes (symmetric rings with substituents, fused rings, chains
// from ring atoms, recursive alternatives) and the real SMARTS of the test
// data, on real molecules.
TEST(ScreenPatternSearch, AnswersAsTheGeneralSearch) {
  std::vector<std::string> smarts = {
      "*~*", "*~*~*", "*(~*)(~*)~*", "*(~*)(~*)(~*)~*", "*1~*~*~*~*~*~1", "a1:a:a:a:a:a:1", "c1:c:c:c:c:c:1",
      "*1~*~*(~*)~*(~*)~*~*~1", "*1~*(~[#6])~*~*~*(~[#6])~*~1", "*1~*~*~*2~*~1~*~*~*~2", "*1~*2~*~*(~*~2)~*~*1",
      "*1~*~*~*~*~*~1~*~*2~*~*~*~*~*~2", "[r3,r4,r7,r8](~[!r0])(~[!r0])-C", "[!r0](~[!r0])(~[!r0]):o",
      "[!r0](~[!r0])(~[!r0])~*~*~*~*~[#9,#17,#35,#53]", "[!r0](~[!r0])(~[!r0])~*~[!#6;!#7;!#8;!#9;!#16;!#17;!#35;!#53]",
      "*1~*~*~*~*~1~*~*~[#7]", "A1=A-A-A=A-A-1", "[#7]1-[#6]-[#6]-[#7]-[#6]-[#6]-1", "[#6]~[#6](~[#6])(~[#6])~[#6]",
      "[$([#6]~[#8]~[#7]~[#6]),$([#6]~[#6]~[#7]~[#8]),$([#6]~[#6]~[#8]~[#7])]", "[$(C~C~N~C),$(C~C~C~N)]",
      "[$([#6]~[#16]~[#6]~[#8]),$([#6]~[#8]~[#6]~[#16])]", "[#6;$([#6]~[#8]);!$([#6]=[#8])]~[#7]", "C.N", "[#7]-[#8]",
      "[#6]1=[#6]-[#6]-[#6]-1", "*1=*~*(~[#8])~*~1", "*1~*~*~*~1", "*1-*-*=*-*-*-1",
      // Recursive patterns are first tried against the atoms their tree
      // leaves to the anchor: leaves of one kind needing distinct
      // neighbours, bond and ring-bond tests, branches and rings below it.
      "[$([#6](~[#8])~[#8]),$([#7](~[#6])(~[#6])~[#6])]", "[$([#6](=[#8])-[#8]),$([#7](-[#6])-[#6])]",
      "[$([#6;R](@[#6])@[#7]),$([#8]-[#6]:[#6])]", "[$([#6]~[#6](~[#6])(~[#6])~[#6]),$([#7](~[#6])(~[#6])~[#8])]",
      "[#6;$([#6](~[#8])(~[#8])~[#6]~[#7])]~[#6]", "[$(*(~*)(~*)~*),$([#8]~[#6]~[#6]~[#6]~[#8])]",
      "[$([#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1-[#8])]", "[$([#7]~[#6]=,:[#6]~[#6](~[#8])~[#8]),$([#6](-[#9])(-[#9])-[#9])]",
      "[$([#6](~[#6]~[#8])(~[#6]~[#8])~[#6]~[#8]),$([#16](~[#8])(~[#8])(~[#6])~[#7])]"};
  for (const std::string& s : kxtest_screens::PatternSmarts()) smarts.push_back(s);
  std::vector<std::unique_ptr<KxScreenPattern>> patterns;
  {
    kxtest::StderrCapture quiet;  // a few real SMARTS do not parse
    for (const std::string& s : smarts) patterns.push_back(std::make_unique<KxScreenPattern>(s));
  }
  size_t flat = 0, compared = 0, matched = 0, seeded = 0;
  std::vector<std::unique_ptr<KxMolBase>> records = kxtest_screens::ZincRecords(60);
  // Ring atom sets with a chord (fused three- and four-rings, the envelope
  // of two fused four-rings, cubane), bridges and spiro atoms: the seeded
  // forms must not take rings they cannot walk round every way.
  for (const char* smiles : {"C1C2CC12", "C1CC2CCC12", "C12C3C4C1C5C2C3C45", "C1CC2CC1CC2c1ccccc1",
                             "C1CCC2(CC1)CCCCC2", "c1ccc2c(c1)ccc1ccccc12", "C1CC1C1CC1", "C12=C3C1C23",
                             "C12C3C1C2=3", "OC12C3C1C2=3", "C1=CC2CC=CC12", "C1CC2(C1)CC=C2"})
    records.push_back(Smiles(smiles));
  for (const auto& record : records) {
    ASSERT_TRUE(KxScreenPrepareMolecule(*record));
    std::unique_ptr<KxMolBase> swept;
    const KxMolBase* mol = &KxScreenSweptMolecule(*record, swept);
    KxScreenPatternTarget target(*mol);
    ASSERT_TRUE(target.IsUsable());
    for (const auto& p : patterns) {
      const KxScreenPatternPlan& plan = p->GetPlan();
      if (p->IsFailed() || !plan.IsUsable()) continue;
      ++flat;
      const bool single = p->GetSearch().SingleMatch(*mol);
      uint32_t count = 0;
      std::unique_ptr<KxIterBase<KxMatchBase>> it(p->GetSearch().Match(*mol, true));
      for (; it->IsValid(); it->Next()) ++count;
      ASSERT_EQ(plan.SingleMatch(target), single) << p->GetSmarts() << " on " << mol->GetTitle();
      ASSERT_EQ(plan.CountUnique(target), count) << p->GetSmarts() << " on " << mol->GetTitle();
      // The seeded forms, given the rings of the size they place at once.
      if (const uint32_t size = plan.SeedRingSize(); size != 0) {
        const std::vector<KxAtomBondSet> rings = KxScreenRingSetsOfSize(*mol, size);
        ASSERT_LT(rings.size(), kKxScreenRingMatchLimit);
        seeded += target.TakesRings(size, rings) && !rings.empty() ? 1 : 0;
        ASSERT_EQ(plan.SingleMatch(target, &rings), single) << p->GetSmarts() << " seeded on " << mol->GetTitle();
        ASSERT_EQ(plan.CountUnique(target, &rings), count) << p->GetSmarts() << " seeded on " << mol->GetTitle();
      }
      ++compared;
      matched += single ? 1 : 0;
    }
  }
  // Most patterns take the flat search, and both answers occur often; the
  // ring patterns mostly take the seeded forms.
  EXPECT_GT(flat, 60 * smarts.size() * 8 / 10);
  EXPECT_GT(seeded, compared / 10);
  EXPECT_GT(matched, compared / 10);
  EXPECT_LT(matched, compared * 9 / 10);
}

// A target keeps each expression's atoms as bits, and a search holds the
// bits of one step while deeper steps ask for theirs: expressions met
// first after the target was made (slots far above those it had) must
// leave the bits held where they were. The recursive atom keeps the plan
// from counting every start's atoms ahead, so the deeper steps ask first
// inside the search; the plain form and the form seeded on the 4-rings.
TEST(ScreenPatternSearch, BitsHeldStayWhileDeeperStepsAskForNewExpressions) {
  const struct {
    const char* smiles;
    const char* old;     // the pattern's atoms but one, their slots made first
    const char* smarts;  // that one's expression new to the table
    uint32_t seedSize;
  } cases[] = {{"OCNC", "[$(*)]-[#7]-[#6]-[#8]", "[$(*)]-[#7]-[#6]-[#8;!+7;!-7]", 0},
               {"CN1OCC1", "[$(*)]-[#7]1-[#6]-[#6]-[#8]-1", "[$(*)]-[#7]1-[#6]-[#6]-[#8;!+6;!-6]-1", 4}};
  int filler = 0;
  for (const auto& c : cases) {
    const KxScreenPattern old(c.old);
    auto mol = Smiles(c.smiles);
    ASSERT_TRUE(KxScreenPrepareMolecule(*mol));
    std::unique_ptr<KxMolBase> swept;
    const KxMolBase& m = KxScreenSweptMolecule(*mol, swept);
    KxScreenPatternTarget target(m);
    ASSERT_TRUE(target.IsUsable());
    std::vector<std::unique_ptr<KxScreenPattern>> fillers;
    for (int i = 0; i < 24; ++i, ++filler)
      fillers.push_back(std::make_unique<KxScreenPattern>("[#" + std::to_string(20 + filler % 60) + ";!+" +
                                                          std::to_string(1 + filler / 60) + ";!-12]"));
    const KxScreenPattern p(c.smarts);
    ASSERT_FALSE(p.IsFailed()) << c.smarts;
    const KxScreenPatternPlan& plan = p.GetPlan();
    ASSERT_TRUE(plan.IsUsable()) << c.smarts;
    ASSERT_EQ(plan.SeedRingSize(), c.seedSize) << c.smarts;
    uint32_t general = 0;
    std::unique_ptr<KxIterBase<KxMatchBase>> it(p.GetSearch().Match(m, true));
    for (; it->IsValid(); it->Next()) ++general;
    ASSERT_GT(general, 0u) << c.smarts;
    if (c.seedSize != 0) {
      const std::vector<KxAtomBondSet> rings = KxScreenRingSetsOfSize(m, c.seedSize);
      ASSERT_TRUE(target.TakesRings(c.seedSize, rings));
      EXPECT_EQ(plan.CountUnique(target, &rings), general) << c.smarts;
    } else {
      EXPECT_EQ(plan.CountUnique(target), general) << c.smarts;
    }
    EXPECT_EQ(plan.CountUnique(target), general) << c.smarts;
  }
}
