// The MDL screen creator: its feature table and bits, the query checks, and
// the screens it makes for molecules and queries.
#include "chem/screens/mdl_screen_creator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/query/expr_analysis.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screens_test_util.h"
#include "test_support.h"

namespace KxChem {
namespace {

// One creator is built on first use and shared by every test, since building registers 893
// descriptions.
const KxMDLSubSearchScreenCreator& Creator() {
  static const KxMDLSubSearchScreenCreator creator;
  return creator;
}

// A description that is not found fails the calling test, and kKxScreenNoBit is returned.
uint32_t BitOf(const std::string& description) {
  uint32_t bit = kKxScreenNoBit;
  EXPECT_TRUE(Creator().GetBitTable().FindBit(description, bit)) << description;
  return bit;
}

// Follows the order of the header example: parse, prepare, make, and expect success.
KxSubSearchScreen MoleculeScreen(const std::string& smiles) {
  auto mol = kxtest_screens::Smiles(smiles);
  KxSubSearchScreen screen;
  Creator().PrepareMolecule(*mol);
  EXPECT_TRUE(Creator().MakeMoleculeScreen(screen, *mol));
  return screen;
}

// Skips CheckQuery: only preparation and screen making are tested through this helper.
KxSubSearchScreen QueryScreen(const std::string& smarts) {
  auto query = kxtest_screens::Smarts(smarts);
  KxSubSearchScreen screen;
  Creator().PrepareQuery(*query);
  EXPECT_TRUE(Creator().MakeQueryScreen(screen, *query));
  return screen;
}

// An index that names no feature maps to bit 0, so this then tests bit 0.
bool HasFeature(const KxSubSearchScreen& screen, uint32_t index) {
  return screen.IsSet(Creator().GetFeatureBit(index));
}

TEST(MDLScreenTable, RegistersEveryDescriptionOnceWithItsFixedBit) {
  const KxMDLSubSearchScreenCreator& c = Creator();
  EXPECT_EQ(c.GetBitTable().GetRegisteredCount(), kKxMDLScreenDescriptionCount);
  const auto descriptions = c.GetBitTable().GetDescriptions();
  EXPECT_EQ(descriptions.size(), kKxMDLScreenDescriptionCount);
  std::set<uint32_t> bits;
  for (const auto& [text, bit] : descriptions) {
    bits.insert(bit);
    // Bits 888 to 890 belong to no description.
    EXPECT_TRUE(bit < 888 || bit > 890) << text;  // never handed out
  }
  // As many distinct bits as descriptions means that no two descriptions share a bit.
  EXPECT_EQ(bits.size(), kKxMDLScreenDescriptionCount);

  // The k-th new description gets bit-order entry k. Feature 0 is registered first and gets
  // order[0] = 289; "path rare" is the 893rd and gets order[892] = 730.
  EXPECT_EQ(c.GetFeatureBit(0), 289u);
  EXPECT_EQ(c.GetFeatureBit(46), 797u);
  EXPECT_EQ(c.GetFeatureBit(47), 833u);
  EXPECT_EQ(c.GetFeatureBit(412), 730u);
  EXPECT_EQ(BitOf("halide (1X)"), 33u);
  EXPECT_EQ(BitOf("carbon fragment 8"), 289u);
  EXPECT_EQ(BitOf("path rare"), 730u);

  // The 413 indexed features all have distinct bits; the entries past them stay 0.
  std::set<uint32_t> featureBits(c.GetFeatureBits().begin(), c.GetFeatureBits().begin() + kKxMDLScreenFeatureCount);
  EXPECT_EQ(featureBits.size(), kKxMDLScreenFeatureCount);
  ASSERT_EQ(c.GetFeatureBits().size(), kKxMDLScreenBitCount);
  for (uint32_t i = kKxMDLScreenFeatureCount; i < kKxMDLScreenBitCount; ++i) EXPECT_EQ(c.GetFeatureBit(i), 0u) << i;

  // Features named by index, and texts whose blanks are part of the format.
  const struct {
    uint32_t index;
    const char* text;
  } features[] = {{5, "saturated carbon fragment 4"},  {26, "6 min neighbors (radius 2) (5X)"},
                  {27, "6 min neighbors (radius 2) (6X)"}, {40, "min 10 atoms ring system"},
                  {45, "fused ring atoms (5X)"},        {98, "6-membered ring min 5 carbons"},
                  {204, "7-membered para"},             {205, "C- exo (1X)"},
                  {344, "[PX4]"},                       {368, "C(~C)(~C)(C)~C (in ring)"},
                  {406, "C(-N)(-N)=O"},                 {407, "tertiary uncommon"},
                  {411, "path uncommon"}};
  // Each feature index and its text must lead to the same bit.
  for (const auto& f : features) EXPECT_EQ(c.GetFeatureBit(f.index), BitOf(f.text)) << f.text;
  // Each text must be found exactly, doubled and trailing blanks included.
  for (const char* text : {"F  (1X)", "[N,O] ~ [N,O]  (1X)", "[N,O,S]  (4X)", "I ", "B ", "Si",
                           "nitrogen - oxygen pattern: C~N(~O)~O", "quertenary_patterns: *(~*)(~*)(~*)~*~*~*~O",
                           "ring pattern: [R](~[R])(~[R])~[*]~[*]~N(~[*])~[*]", "tertiary pattern: N(~*)(~*)~*~*~*~O",
                           "fused ring *1~*~*~*~*2~*~1~*~*~*~*~2 (2X)", "halide pattern: Br~C(~C)(~N)"})
    EXPECT_NE(BitOf(text), kKxScreenNoBit) << text;
}

TEST(MDLScreenTable, BitOrderIsAPermutationKeepingItsFixedEntries) {
  const uint32_t* order = KxMDLScreenBitOrder();
  std::vector<uint32_t> sorted(order, order + kKxMDLScreenBitCount);
  std::sort(sorted.begin(), sorted.end());
  // The sorted table equals 0 to 895, so it is a permutation.
  for (uint32_t i = 0; i < kKxMDLScreenBitCount; ++i) ASSERT_EQ(sorted[i], i);
  const uint32_t head[] = {289, 28, 221, 378, 513, 352, 100, 397, 694, 827, 788, 767,
                           666, 126, 482, 734, 812, 716, 639, 599, 13,  79,  259, 445};
  for (uint32_t k = 0; k < std::size(head); ++k) EXPECT_EQ(order[k], head[k]) << k;
  // The 893 descriptions use entries 0 to 892. Entries 893 to 895 hold 889, 888 and 890, the three
  // bits no description gets.
  const std::pair<uint32_t, uint32_t> fixed[] = {{46, 797}, {68, 833}, {393, 33}, {892, 730},
                                                 {893, 889}, {894, 888}, {895, 890}};
  for (const auto& [k, bit] : fixed) EXPECT_EQ(order[k], bit) << k;
}

TEST(MDLScreenTable, ListsHoldTheirPatternsEachParsedAndRegistered) {
  const KxMDLSubSearchScreenCreator& c = Creator();
  const struct {
    const char* name;
    const KxScreenPatternList& list;
    size_t size;
    const char* prefix;  // null: patterns without a bit
  } lists[] = {
      {"fused", c.GetFusedRingPatterns(), 5, "fused ring "},
      {"framework", c.GetRingFrameworkPatterns(), 14, "ring framework "},
      {"common 3", c.GetCommonRingPatterns(3), 3, nullptr},
      {"common 4", c.GetCommonRingPatterns(4), 3, nullptr},
      {"common 5", c.GetCommonRingPatterns(5), 8, nullptr},
      {"common 6", c.GetCommonRingPatterns(6), 6, nullptr},
      {"common 7", c.GetCommonRingPatterns(7), 0, nullptr},
      {"ring", c.GetRingPatterns(), 27, "ring pattern: "},
      {"carbon", c.GetCarbonPatterns(), 17, "carbon pattern: "},
      {"nitrogen", c.GetNitrogenPatterns(), 79, "nitrogen pattern: "},
      {"oxygen", c.GetOxygenPatterns(), 55, "oxygen pattern: "},
      {"sulphur", c.GetSulphurPatterns(), 18, "sulphate pattern: "},
      {"N-O", c.GetNitrogenOxygenPatterns(), 79, "nitrogen - oxygen pattern: "},
      {"N-S", c.GetNitrogenSulphurPatterns(), 33, "nitrogen - sulphate pattern: "},
      {"O-S", c.GetOxygenSulphurPatterns(), 17, "oxygen - sulphate pattern: "},
      {"P-O", c.GetPhosphorusOxygenPatterns(), 3, "phosphate - oxygen pattern: "},
      {"N-O-S", c.GetNitrogenOxygenSulphurPatterns(), 16, "nitrogen - oxygen - sulphate pattern: "},
      {"halide", c.GetHalidePatterns(), 44, "halide pattern: "},
      {"tertiary", c.GetTertiaryPatterns(), 12, "tertiary pattern: "},
      {"common tertiary", c.GetCommonTertiaryPatterns(), 22, nullptr},
      {"uncommon tertiary", c.GetUncommonTertiaryPatterns(), 9, nullptr},
      {"quaternary", c.GetQuaternaryPatterns(), 6, "quertenary_patterns: "},
      {"common quaternary", c.GetCommonQuaternaryPatterns(), 4, nullptr},
      {"uncommon quaternary", c.GetUncommonQuaternaryPatterns(), 9, nullptr},
      {"common path", c.GetCommonPathPatterns(), 26, nullptr},
      {"uncommon path", c.GetUncommonPathPatterns(), 36, nullptr},
  };
  size_t withBit = 0, withoutBit = 0;
  for (const auto& l : lists) {
    // Each list has its expected size, and every pattern in it parsed.
    EXPECT_EQ(l.list.size(), l.size) << l.name;
    for (const auto& p : l.list) {
      EXPECT_FALSE(p->IsFailed()) << l.name << ": " << p->GetSmarts();
      const auto* single = dynamic_cast<const KxScreenPattern*>(p.get());
      // Lists without a prefix count their single patterns that have no bit.
      if (!l.prefix) {
        if (single && single->GetBit() == kKxScreenNoBit) ++withoutBit;
        continue;
      }
      // A pattern's description is the list prefix followed by KxScreenSmartsDescription of its
      // SMARTS.
      const std::string text = l.prefix + KxScreenSmartsDescription(p->GetSmarts());
      if (single) {
        EXPECT_EQ(single->GetBit(), BitOf(text)) << l.name << ": " << p->GetSmarts();
        ++withBit;
        continue;
      }
      const auto* multi = dynamic_cast<const KxMultiScreenPattern*>(p.get());
      ASSERT_NE(multi, nullptr) << l.name;
      // A multi-bit pattern must hold its (1X) bit at threshold 1 and its (2X) bit at threshold 2.
      const KxMultiScreenPattern::Thresholds expected = {{BitOf(text + " (1X)"), 1}, {BitOf(text + " (2X)"), 2}};
      EXPECT_EQ(multi->GetThresholds(), expected) << p->GetSmarts();
      ++withBit;
    }
  }
  // The bitless list sizes add up: 3+3+8+6+0+22+9+4+9+26+36 = 126.
  EXPECT_EQ(withoutBit, 126u);
  // 361 is the sum of the ten element families (17+79+55+18+79+33+17+3+16+44). A multi-bit pattern
  // counts once here.
  EXPECT_EQ(withBit, 5u + 14u + 27u + 361u + 12u + 6u);
  // Spot checks of order: first and last of a family, template expansion.
  EXPECT_EQ(c.GetNitrogenPatterns()[29]->GetSmarts(), "[#6](~[#6]~[#6]~[#7]~[#6])");
  EXPECT_EQ(c.GetHalidePatterns().back()->GetSmarts(), "[#35]~[#6]~[#6](~[#6])~[#7]");
  EXPECT_EQ(c.GetUncommonPathPatterns().back()->GetSmarts(), "[#26](~[#8])~[#8]");
  EXPECT_EQ(c.GetCommonRingPatterns(5)[6]->GetSmarts(), "[#16]1~[#6]~[#8]~[#6]~[#6]~1");
  EXPECT_EQ(c.GetRingPatterns()[8]->GetSmarts(), "[R](~[R])(~[R])~[*]~[#8]");
  EXPECT_EQ(c.GetTertiaryPatterns()[9]->GetSmarts(), "[#7](~*)(~*)~*~[#8]");
  EXPECT_EQ(c.GetQuaternaryPatterns()[3]->GetSmarts(), "*(~*)(~*)(~*)~*~[#8]");

  // Building a creator prints nothing: every SMARTS parses.
  kxtest::StderrCapture capture;
  { KxMDLSubSearchScreenCreator fresh; }
  EXPECT_EQ(capture.Text(), "");
}

TEST(MDLScreenTable, SettersCarryTheirCountBits) {
  const KxMDLSubSearchScreenCreator& c = Creator();
  // Collects a setter's thresholds in order and checks each bit against its description.
  const auto thresholds = [](const KxScreenSetterBase& s) {
    std::vector<uint32_t> out;
    for (const auto& b : s.GetBits()) {
      out.push_back(b.threshold);
      EXPECT_EQ(b.bit, BitOf(b.description));
    }
    return out;
  };
  EXPECT_EQ(thresholds(c.GetHalideGate()), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(thresholds(c.GetNOGate()), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(thresholds(c.GetOSGate()), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(thresholds(c.GetNOSGate()), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(c.GetHalideSetters().size(), 4u);
  EXPECT_EQ(c.GetFurtherElementSetters().size(), 7u);
  // Each of the three gated lists holds 5 setters; calling thresholds only runs its bit checks.
  for (const auto* list : {&c.GetNOSetters(), &c.GetOSSetters(), &c.GetNOSSetters()}) {
    ASSERT_EQ(list->size(), 5u);
    for (const auto& s : *list) thresholds(*s);
  }
  EXPECT_EQ(c.GetHalideSetters()[3]->GetBits()[0].description, "I ");
  EXPECT_EQ(c.GetOSSetters()[4]->GetBits()[0].description, "[O,S] = exo");
}

TEST(MDLScreenRegistry, BuildsTheCreatorOfType2) {
  // Type 2 must resolve to this creator in the registry.
  const auto* c = KxSubSearchScreenRegistry::Instance().FindCreator(2);
  ASSERT_NE(dynamic_cast<const KxMDLSubSearchScreenCreator*>(c), nullptr);
  const KxSubSearchScreenType* type = KxGetSubSearchScreenType(2, 144);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetName(), "MDL SubSearch Screen");
  EXPECT_EQ(type->GetBitCount(), 896u);
}

TEST(MDLScreenCheckQuery, RefusesWithTheWarningOfEachReason) {
  const struct {
    const char* smarts;  // "" for a query without atoms
    bool accepted;
    // The empty query has no atoms. The next two cases fail the earlier checks, and the four after
    // them (aromatic atom, negated bond, single bond, recursive SMARTS) fail on expression types.
    const char* warning;  // with the caller text "caller"
  } cases[] = {
      {"", false, "Warning: caller : 'MDL SubSearch Screen' invalid query molecule!\n"},
      {"[#1]~[#6]", false,
       "Warning: caller : 'MDL SubSearch Screen' can not be generated for a query with explicit hydrogen!\n"},
      {"[a]~[#6]", false, "Warning: MDL SubSearch Screen : 'caller' can not be generated for a query!\n"},
      {"[#6]!-[#6]", false, "Warning: MDL SubSearch Screen : 'caller' can not be generated for a query!\n"},
      {"[#6]-[#6]", false, "Warning: MDL SubSearch Screen : 'caller' can not be generated for a query!\n"},
      {"[$([#6]~[#7])]", false, "Warning: MDL SubSearch Screen : 'caller' can not be generated for a query!\n"},
      {"[#6]~[#7;R]", true, ""},
      {"[#6;D3]:[#6]@[#8]", true, ""},
  };
  for (const auto& t : cases) {
    KxQMolHolder query;
    if (*t.smarts) {
      query = kxtest_screens::Smarts(t.smarts);
    } else {
      // With no SMARTS, an atomless query is made directly.
      KxMakeQMol(query, 1);
    }
    {
      // Without a caller text, the result is the same and nothing is printed.
      kxtest::StderrCapture capture;
      EXPECT_EQ(Creator().CheckQuery(*query, nullptr), t.accepted) << t.smarts;
      EXPECT_EQ(capture.Text(), "") << t.smarts;
    }
    kxtest::StderrCapture capture;
    // With "caller", the exact warning is printed; the type-refusal text puts the screen name
    // first.
    EXPECT_EQ(Creator().CheckQuery(*query, "caller"), t.accepted) << t.smarts;
    EXPECT_EQ(capture.Text(), t.warning) << t.smarts;
  }
}

TEST(MDLScreenMake, RetypesTheScreenAndNeverSetsTheUnusedBits) {
  KxSubSearchScreen screen;
  // The screen starts out with another type and two bits set, to show that making a screen retypes
  // it and drops bits it had before.
  screen.SetScreenType(KxGetSubSearchScreenType(1, 144));
  screen.SetBit(700);
  screen.SetBit(60);
  auto mol = kxtest_screens::Smiles("CC");
  Creator().PrepareMolecule(*mol);
  EXPECT_TRUE(Creator().MakeMoleculeScreen(screen, *mol));
  // The screen now has this creator's type and 896 bits.
  ASSERT_EQ(screen.GetScreenType(), &Creator().GetScreenType());
  EXPECT_EQ(screen.GetSize(), 896u);
  EXPECT_FALSE(screen.IsSet(700));  // ethane has no feature with either bit
  EXPECT_FALSE(screen.IsSet(60));

  for (const char* smiles :
       {"C1CC1CCl", "c1ccc2ccccc2c1", "OC(=O)c1ccncc1N(=O)=O", "C1CCC2(CC1)CCCC2", "FC(F)(F)S(=O)(=O)N1CCOCC1",
        "c1ccc(cc1)-c1ccc2[nH]ccc2c1", "CC(C)(C)P(=O)(O)OCC#N", "[Na+].[O-]C(=O)C1=CC=CC=C1"}) {
    const KxSubSearchScreen s = MoleculeScreen(smiles);
    // No molecule here sets bits 888 to 890, and features 24, 25, 170 and 171 stay clear for each
    // of them.
    for (uint32_t bit : {888u, 889u, 890u}) EXPECT_FALSE(s.IsSet(bit)) << smiles;
    for (uint32_t index : {24u, 25u, 170u, 171u}) EXPECT_FALSE(HasFeature(s, index)) << smiles << " " << index;
  }
  // Query screens never set bits 888 to 890 either.
  for (const char* smarts : {"[#6]1~[#6]~[#6]~1~[#17]", "[#6]1~[#6]~[#6]~[#6]~[#7]~[#6]~1~[#8]"}) {
    const KxSubSearchScreen s = QueryScreen(smarts);
    for (uint32_t bit : {888u, 889u, 890u}) EXPECT_FALSE(s.IsSet(bit)) << smarts;
  }
}

TEST(MDLScreenMake, RingSystemAndFusedRingFeatures) {
  // Acyclic: step skipped, no ring-system, fused or framework feature.
  const KxSubSearchScreen chain = MoleculeScreen("CCCCCCCCCCCCCCCC(C)(C)C");
  // A ring-system size of zero skips features 40 to 46, and every fused-ring and framework bit
  // stays clear.
  for (uint32_t i = 40; i <= 46; ++i) EXPECT_FALSE(HasFeature(chain, i)) << i;
  for (const auto& [text, bit] : Creator().GetBitTable().GetDescriptions()) {
    if (text.rfind("fused ring ", 0) == 0 || text.rfind("ring framework ", 0) == 0) {
      EXPECT_FALSE(chain.IsSet(bit)) << text;
    }
  }

  // Naphthalene: one fused 6-6 system of 10 atoms, two fusion atoms.
  const KxSubSearchScreen naphthalene = MoleculeScreen("c1ccc2ccccc2c1");
  // Naphthalene: 10 atoms meets threshold 10 but not 12, and its 2 fusion atoms meet 1 but not 3.
  EXPECT_TRUE(HasFeature(naphthalene, 40));   // min 10 atoms ring system
  EXPECT_FALSE(HasFeature(naphthalene, 41));  // min 12
  EXPECT_TRUE(HasFeature(naphthalene, 43));   // fused ring atoms (1X)
  EXPECT_FALSE(HasFeature(naphthalene, 44));  // (3X)
  EXPECT_FALSE(HasFeature(naphthalene, 46));  // bridge head atom
  // The 6-6 fused pattern matches once, not twice, and the 5-6 pattern not at all.
  EXPECT_TRUE(naphthalene.IsSet(BitOf("fused ring *1~*~*~*~*2~*~1~*~*~*~*~2 (1X)")));
  EXPECT_FALSE(naphthalene.IsSet(BitOf("fused ring *1~*~*~*~*2~*~1~*~*~*~*~2 (2X)")));
  EXPECT_FALSE(naphthalene.IsSet(BitOf("fused ring *1~*~*~*2~*~1~*~*~*~*~2 (1X)")));

  // Biphenyl: two rings joined by one bond.
  const KxSubSearchScreen biphenyl = MoleculeScreen("c1ccccc1-c1ccccc1");
  // The framework with a direct ring-ring bond matches; the one with one atom between the rings
  // does not.
  EXPECT_TRUE(biphenyl.IsSet(BitOf("ring framework *1~*~*~*~*~*~1~*2~*~*~*~*~*~2")));
  EXPECT_FALSE(biphenyl.IsSet(BitOf("ring framework *1~*~*~*~*~*~1~*~*2~*~*~*~*~*~2")));
  EXPECT_FALSE(HasFeature(biphenyl, 43));
}

TEST(MDLScreenMake, CarbonFragmentThresholds) {
  const struct {
    const char* smiles;
    std::vector<uint32_t> set, clear;
  } cases[] = {
      {"CCCCCCCCC", {0, 5, 6, 7}, {1, 8, 12}},         // 9 carbons: fragment 8 only
      {"CCCCC=CCCCC", {0, 1, 5}, {2, 6}},              // 10 carbons, saturated runs of 5 and 5
      {"C1CCCCC1CCCCC", {0, 1, 5, 8, 12}, {2, 9, 13}},  // 11 carbons, ring fragment 6
      {"NCCN", {}, {0, 5, 12}},
  };
  for (const auto& t : cases) {
    const KxSubSearchScreen s = MoleculeScreen(t.smiles);
    for (uint32_t i : t.set) EXPECT_TRUE(HasFeature(s, i)) << t.smiles << " " << i;
    for (uint32_t i : t.clear) EXPECT_FALSE(HasFeature(s, i)) << t.smiles << " " << i;
  }
  // A query counts only the carbons and single bonds its expressions fix.
  const KxSubSearchScreen anyBonds = QueryScreen("[#6]~[#6]~[#6]~[#6]~[#6]~[#6]~[#6]~[#6]");
  // Eight fixed carbons meet threshold 8, but any-bonds fix no single bond, so no saturated run is
  // counted.
  EXPECT_TRUE(HasFeature(anyBonds, 0));
  EXPECT_FALSE(HasFeature(anyBonds, 5));
  const KxSubSearchScreen openAtom = QueryScreen("[#6]~[#6]~[#6]~[#6]~[#6,#7]~[#6]~[#6]~[#6]");
  // The open atom splits the carbons into runs of 4 and 3, so threshold 8 is not met.
  EXPECT_FALSE(HasFeature(openAtom, 0));
}

TEST(MDLScreenMake, LargerRingsByTheirOwnCounts) {
  // A 7-membered ring of aromatic carbons (tropylium).
  const KxSubSearchScreen tropylium = MoleculeScreen("c1cc[cH+]ccc1");
  // One aromatic 7-membered carbon ring: ring (125) and aromatic (128), with no hetero or
  // saturated feature.
  EXPECT_TRUE(HasFeature(tropylium, 125));
  EXPECT_TRUE(HasFeature(tropylium, 128));
  EXPECT_FALSE(HasFeature(tropylium, 126));
  EXPECT_FALSE(HasFeature(tropylium, 127));
  EXPECT_FALSE(HasFeature(tropylium, 129));

  const KxSubSearchScreen azocane = MoleculeScreen("C1CCCNCCO1");
  // An 8-membered ring with N and O sets the ring and both hetero features of base 130, and
  // nothing for 7 or 9.
  EXPECT_TRUE(HasFeature(azocane, 130));
  EXPECT_TRUE(HasFeature(azocane, 131));
  EXPECT_TRUE(HasFeature(azocane, 132));
  EXPECT_FALSE(HasFeature(azocane, 125));
  EXPECT_FALSE(HasFeature(azocane, 133));

  const KxSubSearchScreen cyclononane = MoleculeScreen("C1CCCCCCCC1");
  // A 9-membered carbocycle sets 133 but not its hetero feature 134.
  EXPECT_TRUE(HasFeature(cyclononane, 133));
  EXPECT_FALSE(HasFeature(cyclononane, 134));
}

// A query atom that requires a 5-membered ring promises a hetero ring of
// that size only: it must not count as a hetero 7-membered ring beside the
// query's own carbocycle.
TEST(MDLScreenMake, RequiredRingOfAnotherSizeAddsNoHeteroRing) {
  const std::string smarts = "[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~[#6]~1.[#7;r5]";
  auto mol = kxtest_screens::Smiles("C1CCCCCC1.C1CCNC1");
  // The query matches this molecule, so any query bit the molecule lacks would wrongly reject the
  // match.
  ASSERT_TRUE(KxSubSearch(*kxtest_screens::Smarts(smarts)).SingleMatch(*mol));
  const KxSubSearchScreen query = QueryScreen(smarts);
  const KxSubSearchScreen molecule = MoleculeScreen("C1CCCCCC1.C1CCNC1");
  EXPECT_TRUE(HasFeature(query, 125));
  EXPECT_FALSE(HasFeature(molecule, 126));
  EXPECT_FALSE(HasFeature(query, 126));
}

TEST(MDLScreenMake, ChargesHydrogensAndElementSetters) {
  const KxSubSearchScreen s = MoleculeScreen("C#CC(Cl)(Br)C=C.[NH4+].[O-]C1=CC=CC=C1");
  // The triple bond, the ammonium cation and the phenolate anion take part in these features.
  for (uint32_t i : {230u, 231u, 232u, 233u, 237u, 243u, 244u}) EXPECT_TRUE(HasFeature(s, i)) << i;
  for (const char* text : {"halide (1X)", "halide (2X)", "Cl (1X)", "Br (1X)", "[N,O]  (2X)"})
    EXPECT_TRUE(s.IsSet(BitOf(text))) << text;
  // Only two halogens are present, so the (3X) count is not reached.
  EXPECT_FALSE(s.IsSet(BitOf("halide (3X)")));
  EXPECT_FALSE(s.IsSet(BitOf("F  (1X)")));

  // No halogen: the gate stops the halogen setters; silicon and boron are
  // counted regardless.
  const KxSubSearchScreen t = MoleculeScreen("C[Si](C)(C)OB(O)O");
  EXPECT_FALSE(t.IsSet(BitOf("halide (1X)")));
  EXPECT_TRUE(t.IsSet(BitOf("Si")));
  EXPECT_TRUE(t.IsSet(BitOf("B ")));
  EXPECT_TRUE(t.IsSet(BitOf("![H,C,N,O,S] (2X)")));
  EXPECT_TRUE(t.IsSet(BitOf("[O,S]  (3X)")));
  EXPECT_FALSE(t.IsSet(BitOf("[N,O] double (1X)")));
}

TEST(MDLScreenMake, PathFeaturesDependOnSideAndSmallRings) {
  // Cyclopropane: a molecule gets both path features without a count, a
  // query neither.
  const KxSubSearchScreen ring = MoleculeScreen("C1CC1");
  // With a 3-membered ring, the molecule gets both path features without any count.
  EXPECT_TRUE(HasFeature(ring, 411));
  EXPECT_TRUE(HasFeature(ring, 412));
  const KxSubSearchScreen ringQuery = QueryScreen("[#6]1~[#6]~[#6]~1");
  EXPECT_FALSE(HasFeature(ringQuery, 411));
  EXPECT_FALSE(HasFeature(ringQuery, 412));

  // No path of three atoms: neither.
  for (const char* smiles : {"C", "CO", "[Na+].[Cl-]"}) {
    const KxSubSearchScreen s = MoleculeScreen(smiles);
    EXPECT_FALSE(HasFeature(s, 411)) << smiles;
    EXPECT_FALSE(HasFeature(s, 412)) << smiles;
  }
  // Every path common: neither; an uncommon path: uncommon only; a path in
  // no list: both.
  const struct {
    const char* smiles;
    bool uncommon, rare;
  } cases[] = {{"CCO", false, false}, {"CC[Si]", true, false}, {"CC[Se]", true, true}};
  for (const auto& t : cases) {
    const KxSubSearchScreen s = MoleculeScreen(t.smiles);
    EXPECT_EQ(HasFeature(s, 411), t.uncommon) << t.smiles;
    EXPECT_EQ(HasFeature(s, 412), t.rare) << t.smiles;
  }
  // The same on a query with every element fixed.
  const KxSubSearchScreen q = QueryScreen("[#6]~[#6]~[#34]");
  // Every element is fixed, so the copy gets the same path result as a molecule.
  EXPECT_TRUE(HasFeature(q, 411));
  EXPECT_TRUE(HasFeature(q, 412));
}

// A query atom that allows two elements stands in the query graph with one
// of them; a pattern matched through it would promise that element to every
// molecule the query matches, and a molecule matching through the other
// element would be rejected.
TEST(MDLScreenMake, QueryPatternsCountOnlyAtomsOfAFixedElement) {
  const uint32_t bit = BitOf("halide pattern: Cl~C~N");
  // Puts each atom's fixed element into its atomic number, or 7 for an open atom. No atomic number
  // then differs from a fixed element, so no copy is made, and the open atom stands in the graph
  // as nitrogen.
  const auto screenWithElements = [](const std::string& smarts) {
    KxQMolHolder query = kxtest_screens::Smarts(smarts);
    std::unique_ptr<KxIterBase<KxQAtomBase>> it(query->GetQAtoms());
    for (; it->IsValid(); it->Next()) {
      uint32_t element = 0;
      const KxTriState& fixed = KxExprRequiredElement(it->Current().GetExpr(), element);
      it->Current().SetAtomicNum(fixed.IsTrue() ? element : 7);
    }
    KxSubSearchScreen screen;
    Creator().PrepareQuery(*query);
    EXPECT_TRUE(Creator().MakeQueryScreen(screen, *query));
    return screen;
  };
  EXPECT_TRUE(screenWithElements("[#17]~[#6]~[#7]").IsSet(bit));
  // The open atom stands as nitrogen yet the bit stays clear, because matches through it do not
  // count.
  EXPECT_FALSE(screenWithElements("[#17]~[#6]~[#7,#8]").IsSet(bit));
  // ClCO matches the second query but lacks the bit, which is why the query must not set it.
  EXPECT_FALSE(MoleculeScreen("ClCO").IsSet(bit));  // matches the second query

  // Parsed SMARTS keep elements in expressions only; wildcard patterns need
  // none.
  EXPECT_TRUE(QueryScreen("[#17]~[#6]~[#7]").IsSet(bit));
  const uint32_t fused = BitOf("fused ring *1~*~*~*~*2~*~1~*~*~*~*~2 (1X)");
  EXPECT_TRUE(QueryScreen("*1~*~*~*2~*~*~*~*~*~2~*~1").IsSet(fused));
  // The wildcard fused pattern matches on the query graph itself, so an open atom does not block
  // it, and the molecule of the same skeleton below has the bit too.
  EXPECT_TRUE(QueryScreen("[#6]1~[#6]~[#6]~[#6]2~[#6]~[#6]~[#6]~[#6]~[#7,#8]~2~[#6]~1").IsSet(fused));
  EXPECT_TRUE(MoleculeScreen("C1CCC2CCCCC2C1").IsSet(fused));
}

}  // namespace
}  // namespace KxChem
