// Bit tables, the registration helpers and screens made on copies.
#include "chem/screens/screen_creator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/screens/screen_prepare.h"
#include "chem/screens/screens_test_util.h"
#include "test_support.h"

namespace {

using namespace KxChem;

// A creator of a made-up type whose bit order is 3, 1, 0, 2: it registers
// nothing itself, and its screens set one bit per nitrogen-oxygen bond
// feature the test registers.
const uint32_t kOrder[4] = {3, 1, 0, 2};

// CheckQuery refuses only queries with no atoms. PrepareQuery retitles the query, so a changed
// title on the caller's object would show it was prepared in place. seenAtoms records the atom
// count of every molecule handed to MakeMoleculeScreen, and is mutable because that method is
// const.
class TestCreator final : public KxSubSearchScreenCreatorBase {
 public:
  TestCreator() : KxSubSearchScreenCreatorBase(9, 4, 0, 0, kOrder, "Test Screen", "1.2.3") {}
  bool CheckQuery(const KxQMolBase& q, const char*) const override { return q.NumAtoms() > 0; }
  bool PrepareQuery(KxQMolBase& q) const override {
    q.SetTitle("prepared");
    return true;
  }
  bool PrepareMolecule(KxMolBase& mol) const override { return KxScreenPrepareMolecule(mol); }
  // Both Make methods stamp the screen with this creator's type before letting each registered
  // pattern set its bits, so the bits come only from the patterns the test added.
  bool MakeQueryScreen(KxSubSearchScreen& s, const KxQMolBase& q) const override {
    s.SetScreenType(&GetScreenType());
    for (const auto& p : patterns) p->SetBits(s, q);
    return true;
  }
  bool MakeMoleculeScreen(KxSubSearchScreen& s, const KxMolBase& mol) const override {
    s.SetScreenType(&GetScreenType());
    for (const auto& p : patterns) p->SetBits(s, mol);
    seenAtoms.push_back(mol.NumAtoms());
    return true;
  }
  KxScreenPatternList patterns;
  mutable std::vector<unsigned> seenAtoms;
};

// With order 3, 1, 0, 2, the first new text takes 3, and asking again for "a" returns 3 without
// using an entry. The next new texts take 1 and 0. FindBit on an unknown text leaves the
// registered count at 3.
TEST(ScreenBitTable, BitsFollowTheOrderOfFirstRegistration) {
  KxScreenBitTable table(4, 0, 0, {3, 1, 0, 2});
  EXPECT_EQ(table.GetBit("a"), 3u);
  EXPECT_EQ(table.GetBit("a"), 3u);
  EXPECT_EQ(table.GetBit(""), 1u);  // an empty text is an ordinary key
  EXPECT_EQ(table.GetBit("b"), 0u);
  EXPECT_EQ(table.GetRegisteredCount(), 3u);
  uint32_t bit = 0;
  EXPECT_FALSE(table.FindBit("c", bit));
  EXPECT_EQ(table.GetRegisteredCount(), 3u);
  EXPECT_TRUE(table.FindBit("b", bit));
  EXPECT_EQ(bit, 0u);
}

// A one-bit table gives "one" its only entry and has none left for "two", so the process exits
// with code 1 and the message carrying the bit count.
TEST(ScreenBitTableDeathTest, RegisteringPastTheLastBitIsAProgramError) {
  EXPECT_EXIT(
      {
        KxScreenBitTable table(1, 0, 0, {0});
        table.GetBit("one");
        table.GetBit("two");
      },
      testing::ExitedWithCode(1), "All bits of a screen bit table are in use \\(1\\)\\.");
}

TEST(ScreenCreator, BaseDefinesTheType) {
  TestCreator c;
  EXPECT_EQ(c.GetScreenType().GetType(), 9u);
  EXPECT_EQ(c.GetScreenType().GetBitCount(), 4u);
  EXPECT_EQ(c.GetScreenType().GetName(), "Test Screen");
  EXPECT_EQ(c.GetScreenType().GetVersion(), 4131);
}

// A lone threshold of 1 registers the bare text and takes the first order entry, 3. Three
// thresholds then take 1, 0 and 2 with the endings (1X) to (3X), each result entry carrying its
// threshold.
TEST(ScreenCreator, CountBitsRegisterBareOrThresholdTexts) {
  TestCreator c;
  const KxScreenThresholdBits one = KxScreenCreatorAddCountBits(c, "ring", {1});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].description, "ring");
  EXPECT_EQ(one[0].bit, 3u);
  EXPECT_EQ(one[0].threshold, 1u);

  const KxScreenThresholdBits three = KxScreenCreatorAddCountBits(c, "N", {1, 2, 3});
  ASSERT_EQ(three.size(), 3u);
  const char* texts[] = {"N (1X)", "N (2X)", "N (3X)"};
  const uint32_t bits[] = {1, 0, 2};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(three[i].description, texts[i]);
    EXPECT_EQ(three[i].bit, bits[i]);
    EXPECT_EQ(three[i].threshold, i + 1);
  }
  EXPECT_TRUE(KxScreenCreatorAddCountBits(c, "ring", {}).empty());
}

// Multi-patterns write the SMARTS readably ([#7]-[#8] as N-O) and end even threshold 1 with (1X).
// The pattern pairs each bit with its threshold, {3, 1} and {1, 2}. The slot form replaces the
// pattern the slot held, and AddPatterns gets bit 2 after C=O took 0.
TEST(ScreenCreator, MultiPatternRegistersEveryThresholdWithItsEnding) {
  TestCreator c;
  KxScreenCreatorAddMultiPattern(c, c.patterns, "[#7]-[#8]", "nitrogen - oxygen pattern: ", {1, 2});
  const auto descriptions = c.GetBitTable().GetDescriptions();
  ASSERT_EQ(descriptions.size(), 2u);
  EXPECT_EQ(descriptions.at("nitrogen - oxygen pattern: N-O (1X)"), 3u);
  EXPECT_EQ(descriptions.at("nitrogen - oxygen pattern: N-O (2X)"), 1u);
  const auto* p = dynamic_cast<const KxMultiScreenPattern*>(c.patterns.at(0).get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetThresholds(), (KxMultiScreenPattern::Thresholds{{3, 1}, {1, 2}}));

  std::unique_ptr<KxScreenPatternBase> slot = std::make_unique<KxScreenPattern>("C");
  KxScreenCreatorAddSmartsMultiPattern(c, slot, "[#6]=[#8]", "", {1});
  EXPECT_EQ(slot->GetSmarts(), "[#6]=[#8]");
  EXPECT_EQ(c.GetBitTable().GetDescriptions().count("C=O (1X)"), 1u);

  KxScreenCreatorAddPatterns(c, c.patterns, "fused ring ", {"*1~*~*~*2~*~1~*~*~*~2"});
  EXPECT_EQ(c.GetBitTable().GetDescriptions().at("fused ring *1~*~*~*2~*~1~*~*~*~2"), 2u);
}

// N-O at thresholds 1 and 2 holds bits 3 and 1. The molecule has two N-O bonds and sets both,
// while the query NO has one and sets only bit 3.
TEST(ScreenCreator, ScreensAreMadeOnCopies) {
  TestCreator c;
  KxScreenCreatorAddMultiPattern(c, c.patterns, "[#7]-[#8]", "", {1, 2});
  auto mol = kxtest_screens::Smiles("[H]ON(O)[H]");
  const unsigned atoms = mol->NumAtoms();
  KxSubSearchScreen s;
  ASSERT_TRUE(KxMakeMoleculeScreenOf(c, s, *mol));
  EXPECT_EQ(mol->NumAtoms(), atoms);  // hydrogens were folded in the copy only
  // The prepared copy, and, its hydrogens being atoms, a copy as held: a
  // search of the molecule as held lets them count.
  EXPECT_EQ(c.seenAtoms, (std::vector<unsigned>{3, 5}));
  EXPECT_TRUE(s.IsSet(3));
  EXPECT_TRUE(s.IsSet(1));

  auto query = kxtest_screens::MolQuery("NO");
  const std::string title = query->GetTitle();
  KxSubSearchScreen q;
  ASSERT_TRUE(KxMakeQueryScreenOf(c, q, *query, "test"));
  EXPECT_EQ(query->GetTitle(), title);
  EXPECT_TRUE(q.IsSet(3));
  EXPECT_FALSE(q.IsSet(1));

  auto empty = kxtest_screens::Smarts("");
  // An empty SMARTS gives a query with no atoms, which CheckQuery refuses, so no screen is made.
  EXPECT_FALSE(KxMakeQueryScreenOf(c, q, *empty, "test"));
}

}  // namespace
