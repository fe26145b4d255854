// Bit setters, the uncommon-and-rare rule and the element sets.
#include "chem/screens/screen_bits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/query/expr.h"
#include "chem/screens/screens_test_util.h"

namespace {

using namespace KxChem;
using KxSystem::KxBitVector;
using kxtest_screens::MolQuery;
using kxtest_screens::Smiles;

// Walks the set bits in ascending order. FirstBit and NextBit give a negative value when none
// remain, which ends the loop.
std::vector<uint32_t> SetBitsOf(const KxBitVector& v) {
  std::vector<uint32_t> out;
  for (int b = v.FirstBit(); b >= 0; b = v.NextBit(static_cast<uint32_t>(b))) out.push_back(static_cast<uint32_t>(b));
  return out;
}

TEST(ScreenBitSetters, SetOnlyAndLengthen) {
  using V = std::vector<uint32_t>;
  // An n of 0 sets nothing, 2 sets the first two, and 5, past the list's size, sets all three.
  for (const auto& [n, want] : std::vector<std::pair<uint32_t, V>>{{0, {}}, {2, {10, 20}}, {5, {10, 20, 30}}}) {
    KxBitVector s(64);
    KxScreenSetFirstBits(s, {10, 20, 30}, n);
    EXPECT_EQ(SetBitsOf(s), want) << n;
  }
  KxBitVector s(896);
  // 0 >= 0 holds, so bit 1 is set; 1 >= 2 fails for bit 2, and a false flag leaves bit 3 clear.
  KxScreenSetBitIfAtLeast(s, 1, 0, 0);
  KxScreenSetBitIfAtLeast(s, 2, 1, 2);
  KxScreenSetBitIf(s, 3, false);
  KxScreenSetBits(s, {4, 5});
  EXPECT_EQ(SetBitsOf(s), (V{1, 4, 5}));
  // Bit 900 lies past the 896-bit screen, which grows to 901 bits.
  KxScreenSetBitIf(s, 900, true);
  EXPECT_EQ(s.GetSize(), 901u);
  EXPECT_TRUE(s.IsSet(900));
  KxScreenSetBitIfAtLeast(s, 1, 0, 5);  // never clears
  EXPECT_TRUE(s.IsSet(1));
}

TEST(ScreenBitSetters, SumOfCountsFromAKey) {
  const KxScreenCountMap counts{{3, 1}, {5, 2}, {7, 4}};
  KxBitVector s(8);
  // Keys 5 and 7 hold 2 + 4 = 6, so bit 1 (needs 6) is set and bit 2 (needs 7) is not. From key 0
  // all three counts give 7 for bit 3. No key reaches 8, and the empty sum 0 meets a threshold of
  // 0, so bit 4 is set.
  KxScreenSetBitIfSumAtLeast(s, 1, counts, 5, 6);
  KxScreenSetBitIfSumAtLeast(s, 2, counts, 5, 7);
  KxScreenSetBitIfSumAtLeast(s, 3, counts, 0, 7);
  KxScreenSetBitIfSumAtLeast(s, 4, counts, 8, 0);
  EXPECT_EQ(SetBitsOf(s), (std::vector<uint32_t>{1, 3, 4}));
}

// Patterns whose counts on "the molecule" are chosen by repeating a unique
// atom: a pattern "[#n]" counts the atoms of element n.
struct UncommonCase {
  const char* what;
  std::vector<uint32_t> common, uncommon;  // elements counted
  // The expected states of screen bit 1 (uncommon) and screen bit 2 (rare).
  bool uncommonBit, rareBit;
};

TEST(ScreenUncommonRare, SumsMeetPassOrFallShortOfTheTotal) {
  // Five carbons in all; N, O, S, P, F, Cl and Br counts as needed.
  auto mol = Smiles("NNOOOSPPPPCCCCCFCl");
  // Counts: N 2, O 3, S 1, P 4, F 1, Cl 1, Br 0.
  const KxScreenPattern general("[#6]");
  // Traces: 2 + 3 meets 5, so no bit is set. 2 + 1 = 3 stays below with no uncommon list, so both
  // bits are set. F and Cl (1 + 1) then meet 5, so only the uncommon bit is set. F and Br (1 + 0)
  // end at 4, so both are set. P then O reach 7, passing 5, so neither is set.
  const UncommonCase cases[] = {
      {"2 + 3 = 5: all common", {7, 8}, {}, false, false},
      {"2 + 1 < 5, empty uncommon list", {7, 16}, {}, true, true},
      {"2 + 1, then 1 + 1 meets 5", {7, 16}, {9, 17}, true, false},
      {"2 + 1, then 1 + 0 falls short", {7, 16}, {9, 35}, true, true},
      {"4 + 3 passes 5 without meeting it", {15, 8}, {9}, false, false},
  };
  for (const UncommonCase& c : cases) {
    KxScreenPatternList common, uncommon;
    for (uint32_t z : c.common) common.push_back(std::make_unique<KxScreenPattern>("[#" + std::to_string(z) + "]"));
    for (uint32_t z : c.uncommon)
      uncommon.push_back(std::make_unique<KxScreenPattern>("[#" + std::to_string(z) + "]"));
    KxBitVector s(8);
    KxScreenSetUncommonRareBits(s, *mol, general, 1, common, 2, uncommon);
    EXPECT_EQ(s.IsSet(1), c.uncommonBit) << c.what;
    EXPECT_EQ(s.IsSet(2), c.rareBit) << c.what;
  }
  KxBitVector none(8);
  KxScreenPatternList empty;
  // NO has no carbon, so the total is 0 and no bit is set.
  KxScreenSetUncommonRareBits(none, *Smiles("NO"), general, 1, empty, 2, empty);
  EXPECT_EQ(none.Count(), 0);
}

TEST(ScreenPatternSum, BelowCountOnMoleculesAndDeterminedQueries) {
  KxScreenPatternList patterns;
  // [#7]-[#8] matches the single N-O bond of NOCN once.
  patterns.push_back(std::make_unique<KxScreenPattern>("[#7]-[#8]"));
  KxBitVector s(8);
  KxScreenSetBitIfPatternSumBelow(s, *Smiles("NOCN"), 1, 2, patterns);  // 1 < 2
  KxScreenSetBitIfPatternSumBelow(s, *Smiles("NOCN"), 2, 1, patterns);  // 1 < 1 fails
  auto q = MolQuery("NOCN");
  KxScreenQuerySetBitIfPatternSumBelow(s, *q, 3, 2, patterns);
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(q->GetQAtoms());
  it->Current().SetExpr(KxConstExpr());  // an any-atom: nothing is set
  KxScreenQuerySetBitIfPatternSumBelow(s, *q, 4, 2, patterns);
  // Bit 2 fails because the sum 1 reaches the count 1, and bit 4 is skipped for the open element;
  // bits 1 and 3 pass.
  EXPECT_EQ(SetBitsOf(s), (std::vector<uint32_t>{1, 3}));

  // The sum runs over every pattern (1 + 1 here), whichever reaches the count.
  patterns.push_back(std::make_unique<KxScreenPattern>("[#6]-[#7]"));
  // The added [#6]-[#7] matches the one C-N bond of NOCN, so the two patterns total 2.
  KxBitVector sum(8);
  KxScreenSetBitIfPatternSumBelow(sum, *Smiles("NOCN"), 1, 3, patterns);  // 2 < 3
  KxScreenSetBitIfPatternSumBelow(sum, *Smiles("NOCN"), 2, 2, patterns);  // reached at the last
  KxScreenSetBitIfPatternSumBelow(sum, *Smiles("NOCN"), 3, 1, patterns);  // reached at the first
  // The query side agrees: 2 < 3 sets bit 4, while a count of 2 is reached, so bit 5 stays clear.
  KxScreenQuerySetBitIfPatternSumBelow(sum, *MolQuery("NOCN"), 4, 3, patterns);
  KxScreenQuerySetBitIfPatternSumBelow(sum, *MolQuery("NOCN"), 5, 2, patterns);
  EXPECT_EQ(SetBitsOf(sum), (std::vector<uint32_t>{1, 4}));
}

TEST(ScreenElementSets, MembersAndLengths) {
  // Each row gives a set, its expected length in bits, and the numbers that must and must not be
  // members.
  struct Case {
    const char* name;
    KxBitVector set;
    uint64_t size;
    std::vector<uint32_t> in, out;
  };
  // Lengths follow the builders. Members keeps 118, while AllBut(118) and the metal set end at 119
  // and AllBut(119) at 120. A number at or past the length tests as absent, as 119 does in not HC.
  const Case cases[] = {
      {"NaMgFeZn", KxScreenElementsNaMgFeZn(), 118, {11, 12, 26, 30}, {0, 6, 29}},
      {"NO", KxScreenElementsNO(), 118, {7, 8}, {6, 16}},
      {"NOS", KxScreenElementsNOS(), 118, {7, 8, 16}, {15}},
      {"NOPS", KxScreenElementsNOPS(), 118, {7, 8, 15, 16}, {6}},
      {"OS", KxScreenElementsOS(), 118, {8, 16}, {7}},
      {"rare", KxScreenRareElements(), 120, {0, 2, 14, 118, 119}, {1, 5, 6, 7, 8, 9, 15, 16, 17, 35, 53}},
      {"not HC", KxScreenElementsNotHC(), 119, {0, 7, 118}, {1, 6, 119}},
      {"not HCNO", KxScreenElementsNotHCNO(), 119, {0, 16}, {1, 6, 7, 8}},
      {"not HCNOS", KxScreenElementsNotHCNOS(), 119, {0, 15}, {1, 6, 7, 8, 16}},
      {"metals", KxScreenMetalElements(), 119, {3, 13, 32, 51, 84, 117, 118}, {0, 1, 2, 14, 33, 52, 85, 86}},
      {"metals not NaMgFeZn", KxScreenMetalElementsNotNaMgFeZn(), 119, {3, 13}, {11, 12, 26, 30, 14}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set.GetSize(), c.size) << c.name;
    for (uint32_t z : c.in) EXPECT_TRUE(c.set.IsSet(z)) << c.name << " " << z;
    for (uint32_t z : c.out) EXPECT_FALSE(c.set.IsSet(z)) << c.name << " " << z;
  }
  // Bits 1..118 are split between the 96 metals and the 22 listed non-metals; bit 0 is in neither.
  EXPECT_EQ(KxScreenMetalElements().Count() + 22, 118);
}

}  // namespace
