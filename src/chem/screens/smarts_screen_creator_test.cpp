// The SMARTS screen creator: its registrations (texts, bits, feature
// indices), its patterns, CheckQuery and PrepareQuery, and whole screens.
#include "chem/screens/smarts_screen_creator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chem/molecule/mol_factory.h"
#include "chem/query/expr_analysis.h"
#include "chem/screens/screen_creator.h"
#include "chem/screens/screens_test_util.h"
#include "chem/screens/smarts_screen_bit_order.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

// A function-local static, so the creator is built once, on first use, with thread-safe
// initialisation, and every test below reads the same registrations, bit table and pattern lists.
const KxSMARTSSubSearchScreenCreator& Creator() {
  static const KxSMARTSSubSearchScreenCreator creator;
  return creator;
}

// The molecule screen of `smiles`, prepared as the creator prepares it.
KxSubSearchScreen MoleculeScreen(const std::string& smiles) {
  // Both helpers hand the shared creator to the test utility, so every screen in these tests uses
  // one bit table and one bit order.
  return kxtest_screens::MoleculeScreenOf(Creator(), smiles);
}
KxSubSearchScreen QueryScreen(const std::string& smarts) { return kxtest_screens::QueryScreenOf(Creator(), smarts); }

// Feature indices are turned into bits through FeatureBit, so tests can name a feature by index.
// An index of 183 or more yields bit 0 (see the feature-index test), so asking for one really
// tests bit 0.
bool HasFeature(const KxSubSearchScreen& screen, uint32_t feature) {
  return screen.IsSet(Creator().FeatureBit(feature));
}

// Sorting a copy and comparing each position with its index catches duplicates and gaps alike: 896
// sorted values equal 0 to 895 only if each appears exactly once.
TEST(SmartsScreenBitOrder, IsAPermutationKeepingTheFixedEntries) {
  std::vector<uint32_t> sorted(kKxSMARTSScreenBitOrder.begin(), kKxSMARTSScreenBitOrder.end());
  std::sort(sorted.begin(), sorted.end());
  for (uint32_t i = 0; i < 896; ++i) ASSERT_EQ(sorted[i], i);
  // Pairs of registration number and expected bit, pinning both ends of the order, including
  // positions 876 onward that no registration uses.
  const std::pair<uint32_t, uint32_t> fixed[] = {{0, 441}, {1, 19},  {2, 194},  {3, 345},  {4, 482},  {5, 575},
                                                 {6, 78},  {7, 362}, {875, 823}, {876, 893}, {884, 873}, {895, 874}};
  for (const auto& [k, bit] : fixed) EXPECT_EQ(kKxSMARTSScreenBitOrder[k], bit) << k;
}

TEST(SmartsScreenCreator, RegistersEveryDescriptionOnceInItsPlace) {
  const KxScreenBitTable& table = Creator().GetBitTable();
  // The table has 896 bits but 876 registrations. A description map of the same size shows that no
  // two registrations share a text.
  EXPECT_EQ(table.GetRegisteredCount(), 876u);
  const std::map<std::string, uint32_t> all = table.GetDescriptions();
  EXPECT_EQ(all.size(), 876u);  // all distinct
  // The bits of the unused table entries are never handed out.
  std::set<uint32_t> bits;
  // Every handed-out bit is collected so the 20 spare positions of the order can be checked
  // against it.
  for (const auto& entry : all) bits.insert(entry.second);
  for (uint32_t k = 876; k < 896; ++k) EXPECT_EQ(bits.count(kKxSMARTSScreenBitOrder[k]), 0u) << k;

  // Texts with their registration numbers; the spacing is part of the key.
  struct Case {
    const char* text;
    uint32_t registration;
  };
  const Case cases[] = {
      {"carbon fragment 8", 0},
      {"4 min neighbors (radius 1) (1X)", 24},
      {"9 min neighbors (radius 2) (2X)", 39},
      {"bridge head atom", 46},
      {"fused ring *1~*~*~*2~*~1~*~*~*~2", 47},
      {"fused ring *1~*~*~*~*2~*~1~*~*~*~*~2 (2X)", 53},
      {"3-membered ring", 68},
      {"6-membered uncommon", 137},
      {"25-30-membered ring", 153},
      {"5-membered orto *1~*~*(~*)~*(~*)~*~1 (1X)", 154},
      {"5-membered orto rate", 161},
      {"6-membered meta rare", 211},
      {"6-membered para *1~*(~*)~*~*~*(~*)~*~1 (4X)", 220},
      {"6-membered para: *1~*(~C)~*~*~*(~C)~*~1", 221},
      {"6-membered para rate", 228},
      {"6-membered para atom *~1*~O~*~*~*~1~O", 233},
      {"ring exo *1~*~*~*~*~1-C (1X)", 234},
      {"ring exo *1~*~*~*~*~1~*~S (1X)", 287},
      {"ring exo [!r0](~[!r0])(~[!r0])~*~*~*~*~[F,Cl,Br,I] (2X)", 314},
      {"triple (1X)", 315},
      {"aliphatic P~*", 323},
      {"chain S=!@*", 342},
      {"bond =C=", 346},
      {"bond N-  (1X)", 349},
      {"bond =N= ", 355},
      {"bond S=  (2X)", 369},
      {"charge (-)", 373},
      {"carbon [CD3]", 386},
      {"nitrogen  (1X)", 387},
      {"nitrogen [ND3]", 419},
      {"oxygen (1X)", 420},
      {"sulphate  (1X)", 439},
      {"sulphate  ring", 445},
      {"phosphate [PX4]", 464},
      {"F  (1X)", 472},
      {"I ", 474},
      {"B ", 475},
      {"metal and ![Na,Mg,Zn,Fe]", 484},
      {"[N,O]  (1X)", 485},
      {"[N,O] ~ [N,O]  (2X)", 490},
      {"[O,S] - exo", 506},
      {"[N,O,S] = exo (2X)", 522},
      {"N-C-C", 523},
      {"N pattern C~N(~C)~C", 536},
      {"O-C-C", 594},
      {"S pattern S~C~S", 652},
      {"S pattern  C(-C)(-C)-S", 653},
      {"NO pattern C~C(~C(~N)~O)~N", 736},
      {"PO pattern P(~O)(~O)~O", 766},
      {"halide pattern C~C(~C)~F", 780},
      {"'propane' C~C~C", 802},
      {"'propane' uncommon", 828},
      {"'propane' rare", 829},
      {"'butane' [$(C~C~N~C),$(C~C~C~N)]", 830},
      {"'butane' [$(C~C~P~C),$(C~C~C~P),$(C~O~P~S)]", 875},
  };
  for (const Case& c : cases) {
    uint32_t bit = 0;
    // The bit is looked up by exact text, so a trailing or doubled space changes the key.
    ASSERT_TRUE(table.FindBit(c.text, bit)) << '"' << c.text << '"';
    EXPECT_EQ(bit, kKxSMARTSScreenBitOrder[c.registration]) << c.text;
  }
}

TEST(SmartsScreenCreator, FeatureIndicesPointAtTheirRegistrations) {
  // Pairs of feature index and registration number. Indices 0 to 46 equal their registrations;
  // after that they skip ahead (47 to 68, 143 to 523, 181 to 828), so feature indices pick a
  // sparse subset of registrations.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0},     {23, 23},   {39, 39},   {46, 46},   {47, 68},   {52, 73},   {53, 74},   {59, 80},   {87, 108},
      {88, 109},  {116, 137}, {117, 138}, {127, 148}, {128, 149}, {132, 153}, {133, 160}, {134, 161}, {135, 175},
      {136, 176}, {137, 192}, {138, 193}, {139, 210}, {140, 211}, {141, 227}, {142, 228}, {143, 523}, {155, 535},
      {156, 594}, {168, 606}, {169, 652}, {170, 653}, {171, 666}, {180, 675}, {181, 828}, {182, 829}};
  for (const auto& [feature, registration] : cases)
    EXPECT_EQ(Creator().FeatureBit(feature), kKxSMARTSScreenBitOrder[registration]) << feature;
  // The loop reads FeatureBit up to index 895, so featureBits_ must hold at least 896 entries.
  // Those past 182 must all be 0.
  for (uint32_t i = 183; i < 896; ++i) ASSERT_EQ(Creator().FeatureBit(i), 0u) << i;
}

TEST(SmartsScreenCreator, HoldsItsPatternListsWithEverySmartsParsed) {
  const KxSMARTSSubSearchScreenCreator& c = Creator();
  const std::pair<const KxScreenPatternList*, size_t> lists[] = {
      {&c.GetFusedRingPatterns(), 5},
      {&c.GetRingFrameworkPatterns(), 14},
      {&c.GetCommonRingPatterns(3), 3},
      {&c.GetCommonRingPatterns(4), 3},
      {&c.GetCommonRingPatterns(5), 8},
      {&c.GetCommonRingPatterns(6), 6},
      {&c.GetRingExoPatterns(), 68},
      {&c.GetNitrogenPathPatterns(), 58},
      {&c.GetOxygenPathPatterns(), 45},
      {&c.GetSulphurPathPatterns(), 12},
      {&c.GetNitrogenOxygenPathPatterns(), 61},
      {&c.GetNitrogenSulphurPathPatterns(), 20},
      {&c.GetOxygenSulphurPathPatterns(), 9},
      {&c.GetPhosphorusOxygenPathPatterns(), 1},
      {&c.GetNitrogenOxygenSulphurPathPatterns(), 13},
      {&c.GetHalidePathPatterns(), 22},
      {&c.GetThreeAtomPatterns(), 26},
      {&c.GetUncommonThreeAtomPatterns(), 36},
      {&c.GetFourAtomPatterns(), 46},
  };
  // Every pattern from every list and group is gathered here, so one loop can check that none
  // failed to parse.
  std::vector<const KxScreenPatternBase*> all;
  for (const auto& [list, size] : lists) {
    EXPECT_EQ(list->size(), size);
    for (const auto& p : *list) all.push_back(p.get());
  }
  // For each substitution group, in the header's order (5-membered orto, meta, then 6-membered
  // orto, meta, para): the sizes of its elements, uncommon and atoms lists.
  const size_t groupSizes[5][3] = {{3, 3, 7}, {3, 3, 4}, {7, 3, 5}, {7, 7, 5}, {6, 5, 5}};
  for (size_t g = 0; g < 5; ++g) {
    const KxSMARTSScreenSubstitutionGroup& group = c.GetSubstitutionGroup(g);
    EXPECT_EQ(group.elements.size(), groupSizes[g][0]) << g;
    EXPECT_EQ(group.uncommon.size(), groupSizes[g][1]) << g;
    EXPECT_EQ(group.atoms.size(), groupSizes[g][2]) << g;
    // The general pattern is used without a null check, so each group must have one.
    all.push_back(group.general.get());
    for (const auto* list : {&group.elements, &group.uncommon, &group.atoms})
      for (const auto& p : *list) all.push_back(p.get());
  }
  for (const KxScreenPatternBase* p : all) EXPECT_FALSE(p->IsFailed()) << p->GetSmarts();
  EXPECT_EQ(c.GetSubstitutionGroup(0).general->GetSmarts(), "*1~*~*(~*)~*(~*)~*~1");
  // The registered text names elements by symbol, but the stored SMARTS carries [#n] atomic
  // numbers, so GetSmarts does not return the registration text.
  EXPECT_EQ(c.GetFourAtomPatterns()[0]->GetSmarts(), "[$([#6]~[#6]~[#7]~[#6]),$([#6]~[#6]~[#6]~[#7])]");

  // Setter lists and gates.
  EXPECT_EQ(c.GetBondSetters().size(), 39u);
  // Setter-list sizes are fixed, so adding a feature to any list changes these counts.
  EXPECT_EQ(c.GetChargeSetters().size(), 5u);
  EXPECT_EQ(c.GetCarbonSetters().size(), 11u);
  // Setter counts of the gated groups, in the header's order: nitrogen, oxygen, sulphur,
  // phosphorus, halide. Each group must also have a gate.
  const size_t groupSetters[] = {16, 9, 11, 8, 4};
  for (size_t g = 0; g < 5; ++g) {
    EXPECT_NE(c.GetElementGroups()[g].gate, nullptr);
    EXPECT_EQ(c.GetElementGroups()[g].setters.size(), groupSetters[g]) << g;
  }
  EXPECT_EQ(c.GetFurtherElementSetters().size(), 7u);
  // Each of the three element-set groups, [N,O], [O,S] and [N,O,S], holds five setters.
  for (const auto& group : c.GetElementSetGroups()) EXPECT_EQ(group.setters.size(), 5u);
}

TEST(SmartsScreenCreator, TypeAndRegistry) {
  const KxSubSearchScreenType& type = Creator().GetScreenType();
  // Type 3 is also the key the registry is searched by. The dynamic_cast then checks that this key
  // yields this creator class.
  EXPECT_EQ(type.GetType(), 3u);
  EXPECT_EQ(type.GetBitCount(), 896u);
  EXPECT_EQ(type.GetName(), "SMARTS SubSearch Screen");
  EXPECT_EQ(type.GetVersion(), 144);
  const auto* registered =
      dynamic_cast<const KxSMARTSSubSearchScreenCreator*>(KxSubSearchScreenRegistry::Instance().FindCreator(3));
  ASSERT_NE(registered, nullptr);
  // The registry's creator is checked through its own bit table, which must also hold all 876
  // registrations.
  EXPECT_EQ(registered->GetBitTable().GetRegisteredCount(), 876u);
}

TEST(SmartsScreenCheckQuery, RefusalsAndTheirWarnings) {
  struct Case {
    const char* smarts;
    bool accepted;
    // The prefix expected on stderr when the label "q" is passed; null means no output at all.
    const char* warning;  // with label "q"
  };
  const Case cases[] = {
      {"c1ccccc1[N+](=O)[O-]", true, nullptr},
      {"[$(CC=O),$(CN)]", true, nullptr},
      {"[*]CC", true, nullptr},  // "*" allows hydrogen but does not name it
      {"[13C]CC", false, "Warning: SMARTS SubSearch Screen : 'q' can not be generated for a query!"},
      {"[#1]C", false, "Warning: q : 'SMARTS SubSearch Screen' can not be generated for a query with explicit hydrogen!"},
      {"[#1][13C]", false, "Warning: q : 'SMARTS SubSearch Screen' can not be generated for a query with explicit hydrogen!"},
  };
  for (const Case& c : cases) {
    auto query = Smarts(c.smarts);
    {
      kxtest::StderrCapture err;
      EXPECT_EQ(Creator().CheckQuery(*query, "q"), c.accepted) << c.smarts;
      if (c.warning) {
        // Exactly one warning is expected per refused call.
        EXPECT_EQ(err.CountStartingWith(c.warning), 1) << c.smarts << "\n" << err.Text();
      } else {
        EXPECT_EQ(err.Text(), "") << c.smarts;
      }
    }
    kxtest::StderrCapture quiet;
    // With a null label, the verdict must be the same and nothing may be written.
    EXPECT_EQ(Creator().CheckQuery(*query, nullptr), c.accepted) << c.smarts;
    EXPECT_EQ(quiet.Text(), "") << c.smarts;
  }
  // A query without atoms is invalid.
  KxQMolHolder empty;
  KxMakeQMol(empty, 1);
  kxtest::StderrCapture err;
  EXPECT_FALSE(Creator().CheckQuery(*empty, "q"));
  EXPECT_EQ(err.CountStartingWith("Warning: q : 'SMARTS SubSearch Screen' invalid query molecule!"), 1);
}

TEST(SmartsScreenPrepareQuery, WritesRequiredElementsAndOrders) {
  auto query = Smarts("[#7]-[C,N]=O");
  const auto elements = [&] {
    std::vector<unsigned> out;
    std::unique_ptr<KxIterBase<KxQAtomBase>> atoms(query->GetQAtoms());
    // Reads each query atom's element in iteration order, which for this SMARTS is [#7], [C,N], O.
    for (; atoms->IsValid(); atoms->Next()) out.push_back(atoms->Current().GetAtomicNum());
    return out;
  };
  // Taken before preparing, so the Or atom can be compared with its earlier value.
  const std::vector<unsigned> before = elements();
  ASSERT_TRUE(Creator().PrepareQuery(*query));
  // The Or of two elements keeps what the atom had.
  EXPECT_EQ(elements(), (std::vector<unsigned>{7, before[1], 8}));
  std::vector<unsigned> orders;
  std::unique_ptr<KxIterBase<KxQBondBase>> bonds(query->GetQBonds());
  for (; bonds->IsValid(); bonds->Next()) orders.push_back(bonds->Current().GetOrder());
  // "-" requires order 1 and "=" requires order 2, written into the two bonds in order.
  EXPECT_EQ(orders, (std::vector<unsigned>{1, 2}));
}

TEST(SmartsScreen, UnusedBitsStayClearAndMakingSucceeds) {
  // The molecules cover several shapes: substituted benzene, a bridged bicycle, fused aromatics, a
  // 3-ring, ions, a 27-membered ring, sulphur and phosphorus acids, and a nitrile.
  const char* const molecules[] = {"CC(=O)Oc1ccccc1C(=O)O", "C1CC2CCC1C2", "c1ccc2ccccc2c1", "C1CC1", "[Na+].[Cl-]",
                                   "C1CCCCCCCCCCCCCCCCCCCCCCCCCC1", "OS(=O)(=O)c1ccc(Br)cc1P(=O)(O)O", "FC(F)(F)C#N"};
  for (const char* smiles : molecules) {
    const KxSubSearchScreen screen = MoleculeScreen(smiles);
    EXPECT_EQ(screen.GetScreenType(), &Creator().GetScreenType());
    EXPECT_EQ(screen.GetSize(), 896u);
    // Positions 876 to 895 of the bit order are the unused ones, and no molecule may set them.
    for (uint32_t k = 876; k < 896; ++k) EXPECT_FALSE(screen.IsSet(kKxSMARTSScreenBitOrder[k])) << smiles;
    // The two neighbourhood features no counter sets.
    EXPECT_FALSE(HasFeature(screen, 24));
    EXPECT_FALSE(HasFeature(screen, 25));
  }
}

TEST(SmartsScreen, RingFeaturesNeedTheirRings) {
  // No ring: nothing of the ring-system step, no ring size, no band.
  const KxSubSearchScreen chain = MoleculeScreen("CCCCCCCCCCNCCOCC");
  // Feature indices 40 to 142 are all expected clear on an acyclic chain.
  for (uint32_t f = 40; f <= 142; ++f) EXPECT_FALSE(HasFeature(chain, f)) << f;
  for (const auto& p : Creator().GetFusedRingPatterns()) {
    // The cast skips any fused-ring pattern that is not a KxScreenPattern; only those have a
    // single bit to check.
    if (const auto* single = dynamic_cast<const KxScreenPattern*>(p.get())) {
      EXPECT_FALSE(chain.IsSet(single->GetBit()));
    }
  }
  // A 7-membered ring and no 8- or 9-membered ring.
  const KxSubSearchScreen azepane = MoleculeScreen("C1CCCNCC1");
  EXPECT_TRUE(HasFeature(azepane, 117));
  EXPECT_TRUE(HasFeature(azepane, 118));
  EXPECT_FALSE(HasFeature(azepane, 119));
  EXPECT_TRUE(HasFeature(azepane, 121));
  for (uint32_t f = 122; f <= 127; ++f) EXPECT_FALSE(HasFeature(azepane, f)) << f;
  // Naphthalene: two 6-rings and the 10-atom rim.
  const KxSubSearchScreen naphthalene = MoleculeScreen("c1ccc2ccccc2c1");
  EXPECT_TRUE(HasFeature(naphthalene, 89));
  EXPECT_TRUE(HasFeature(naphthalene, 128));
  EXPECT_TRUE(HasFeature(naphthalene, 40));
  EXPECT_FALSE(HasFeature(naphthalene, 129));
}

// The screen sets the bits of its ring-exo patterns exactly as the patterns
// themselves do, also where it skips those on rings of 3, 4, 7 or 8 atoms.
TEST(SmartsScreen, RingExoBitsAreThoseOfThePatterns) {
  // The ring sizes are 3, 4, 6, 7 and 8, so patterns on skipped rings and on computed rings are
  // both exercised.
  for (const char* smiles : {"CC1CC1", "OC1CCC1", "C1CCCCC1CCN", "CN1CCCCCC1", "ClC1CCCCCCC1", "c1ccccc1OC"}) {
    const KxSubSearchScreen screen = MoleculeScreen(smiles);
    auto mol = Smiles(smiles);
    Creator().PrepareMolecule(*mol);
    KxSubSearchScreen expected;
    expected.SetScreenType(&Creator().GetScreenType());
    // The reference applies every ring-exo pattern directly, with no skipping, to a molecule
    // prepared the same way as the screen's.
    for (const auto& p : Creator().GetRingExoPatterns()) p->SetBits(expected, *mol);
    // Each ring-exo pattern has one bit per threshold, and every such bit must agree. The
    // reference cast throws std::bad_cast if a pattern is not a KxMultiScreenPattern.
    for (const auto& p : Creator().GetRingExoPatterns())
      for (const auto& [bit, threshold] : dynamic_cast<const KxMultiScreenPattern&>(*p).GetThresholds())
        EXPECT_EQ(screen.IsSet(bit), expected.IsSet(bit)) << smiles << " " << p->GetSmarts() << " " << threshold;
  }
  uint32_t bit = 0;
  ASSERT_TRUE(Creator().GetBitTable().FindBit("ring exo [r3,r4,r7,r8](~[!r0])(~[!r0])-C (1X)", bit));
  // Worked case: methylcyclopropane has a methyl on a 3-ring atom, so it sets this bit.
  // Methylcyclopentane's 5-ring cannot match [r3,r4,r7,r8].
  EXPECT_TRUE(MoleculeScreen("CC1CC1").IsSet(bit));
  EXPECT_FALSE(MoleculeScreen("CC1CCCC1").IsSet(bit));
}

TEST(SmartsScreen, GatedGroupsNeedTheirGate) {
  // The element groups' lists under their gates: present elements set their
  // features, absent ones none.
  const KxSubSearchScreen screen = MoleculeScreen("CCO");
  uint32_t bit = 0;
  // Ethanol has no nitrogen, so no nitrogen feature is set. Its hydroxyl oxygen sets the [OH1]
  // count bit.
  ASSERT_TRUE(Creator().GetBitTable().FindBit("nitrogen [NH0]", bit));
  EXPECT_FALSE(screen.IsSet(bit));
  ASSERT_TRUE(Creator().GetBitTable().FindBit("oxygen [OH1] (1X)", bit));
  EXPECT_TRUE(screen.IsSet(bit));
  // Here the nitrogen is tertiary with no hydrogen, so once nitrogen is present its [NH0] feature
  // is set.
  const KxSubSearchScreen amine = MoleculeScreen("CCN(C)C");
  ASSERT_TRUE(Creator().GetBitTable().FindBit("nitrogen [NH0]", bit));
  EXPECT_TRUE(amine.IsSet(bit));
}

TEST(SmartsScreen, NorbornaneSetsTheSubstitutionFeaturesOnTheMoleculeSideOnly) {
  const KxSubSearchScreen molecule = MoleculeScreen("C1CC2CCC1C2");
  const KxSubSearchScreen query = QueryScreen("C1CC2CCC1C2");
  // Feature indices 133 to 142 point at substitution registrations; for example, 134 is
  // "5-membered orto rate" and 142 is "6-membered para rate". The molecule sets all ten, the query
  // none, so the query's bits stay a subset.
  for (uint32_t f = 133; f <= 142; ++f) {
    EXPECT_TRUE(HasFeature(molecule, f)) << f;
    EXPECT_FALSE(HasFeature(query, f)) << f;
  }
}

// The query screen of a query is contained in the molecule screen of a
// molecule it matches, for queries of every kind of expression the screen
// accepts.
TEST(SmartsScreen, QueryScreensAreContainedInThoseOfMatchingMolecules) {
  // Each pair is a query and a molecule it matches.
  const std::pair<const char*, const char*> cases[] = {
      {"c1ccccc1", "Cc1ccccc1O"},
      {"C1CC2CCC1C2", "CC1(C)C2CCC1(C)C(=O)C2"},
      {"[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", "c1ccc2ccccc2c1"},
      {"O=C-N", "CC(=O)NC"},
      {"[$(C=O),$(C#N)]", "CC#N"},
      {"[NX3;H2]c1ccccc1", "Nc1ccc(Cl)cc1"},
      {"C1CC1", "CC1CC1C(=O)O"},
      {"S(=O)(=O)N", "Cc1ccc(S(=O)(=O)NC)cc1"},
      {"[Cl,Br]c", "Clc1ccncc1"},
      {"C~C~C~C~C~C~C~C~C~C", "CCCCCCCCCCCC"},
  };
  for (const auto& [smarts, smiles] : cases) {
    const KxSubSearchScreen q = QueryScreen(smarts);
    const KxSubSearchScreen m = MoleculeScreen(smiles);
    // Bit by bit, no query bit may be missing from the molecule screen. This containment is what
    // lets screening drop non-matches without losing a true hit.
    for (uint32_t b = 0; b < 896; ++b) EXPECT_FALSE(q.IsSet(b) && !m.IsSet(b)) << smarts << " / " << smiles << " bit " << b;
  }
}

// The thread's molecule summary, kept from one screen to the next, lets a
// large molecule's arrays go after its screen: what stays on the thread is
// of a usual molecule's size.
TEST(SmartsScreenCreator, LargeMoleculeLeavesNoArraysOnTheThread) {
  // This test uses its own creator, called from a fresh thread below.
  const KxSMARTSSubSearchScreenCreator creator;
  std::unique_ptr<KxMolBase> chain(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* prev = nullptr;
  // A 16000-atom chain of single carbon bonds, far larger than a usual molecule.
  for (int i = 0; i < 16000; ++i) {
    KxAtomBase* a = chain->NewAtom(6u);
    if (prev) chain->NewBond(prev, a, 1);
    prev = a;
  }
  creator.PrepareMolecule(*chain);
  auto small = Smiles("CCO");
  creator.PrepareMolecule(*small);
  size_t before = 0, after = 0;
  std::thread worker([&] {
    KxSubSearchScreen screen;
    // Screening a small molecule first gives the thread its kept state, so the baseline already
    // includes it.
    EXPECT_TRUE(creator.MakeMoleculeScreen(screen, *small));
    before = kxtest::HeapInUse();
    {
      // The large screen goes out of scope before the second measurement, so only what the thread
      // keeps after it is counted.
      KxSubSearchScreen large;
      EXPECT_TRUE(creator.MakeMoleculeScreen(large, *chain));
    }
    after = kxtest::HeapInUse();
  });
  worker.join();
  // The summary held some 2 MB of this chain; the perception's scratch
  // block the thread keeps (a tenth of that) may stay.
  EXPECT_LT(after, before + (size_t{1} << 19));
}

}  // namespace
}  // namespace KxChem
