/*
 * Tests KxBitVector and KxHighestBit with gtest: resizing across the inline and heap forms, growth
 * through SetBit and ClearBit, scanning with FirstBit and NextBit, equality, copies and moves, hex
 * text in both directions, and the INT_MAX limit. Most checks are tables or step-by-step traces on
 * one vector. kxtest::StderrCapture checks the warning lines, death tests check the fatal path,
 * and KxErrorLevelScope makes the early return after an error observable.
 */
#include "system/bit_vector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/error_handler.h"
#include "test_support.h"

namespace {

using KxSystem::KxBitVector;

// Indices stay below n, so no SetBit grows the vector.
KxBitVector AllSet(uint32_t n) {
  KxBitVector v(n);
  for (uint32_t i = 0; i < n; ++i) v.SetBit(i);
  return v;
}

// A listed bit at or above n grows the vector past n.
KxBitVector WithBits(uint32_t n, std::initializer_list<uint32_t> bits) {
  KxBitVector v(n);
  for (uint32_t b : bits) v.SetBit(b);
  return v;
}

TEST(BitVector, DefaultIsEmpty) {
  KxBitVector v;
  EXPECT_EQ(v.GetSize(), 0u);
  EXPECT_EQ(v.Count(), 0);
  EXPECT_EQ(v.FirstBit(), -1);
  EXPECT_EQ(v.NextBit(0), -1);
}

// Trace: 40 set bits shrunk to 16 keep 16; growing back to 40 still counts 16 because the shrink
// cleared bits 16 to 39. Later rows repeat this across the heap and inline forms, and size 0 then
// 100 leaves nothing set.
TEST(BitVector, ShrinkClearsDroppedBitsForGood) {
  struct Step { uint32_t size; int count; };
  // Each row resizes the same vector, which starts as 40 set bits.
  const Step steps[] = {{16, 16}, {40, 16}, {9, 9}, {64, 9}, {8, 8}, {0, 0}, {100, 0}};
  KxBitVector v = AllSet(40);
  ASSERT_EQ(v.Count(), 40);
  for (const Step& s : steps) {
    v.SetSize(s.size);
    EXPECT_EQ(v.GetSize(), s.size);
    EXPECT_EQ(v.Count(), s.count) << "after resizing to " << s.size;
  }
}

// 33 bits move the 20 set bits into a 2-word heap array; going back to 20 brings word 0 inline
// again and drops bit 32.
TEST(BitVector, MovesBetweenInlineAndHeapKeepingLowBits) {
  KxBitVector v = AllSet(20);
  v.SetSize(33);
  v.SetBit(32);
  EXPECT_EQ(v.WordCount(), 2u);
  EXPECT_EQ(v.Count(), 21);
  v.SetSize(20);
  EXPECT_EQ(v.WordCount(), 1u);
  EXPECT_EQ(v, AllSet(20));
  // Shrinking within the heap drops a word and the bits beyond the new size.
  KxBitVector big = AllSet(200);
  big.SetSize(70);
  EXPECT_EQ(big.WordCount(), 3u);
  EXPECT_EQ(big.Count(), 70);
  // 200 bits shrunk to 70 leave 3 words; the last holds only bits 64 to 69, which is 0x3F.
  EXPECT_EQ(big.Words()[2], 0x3Fu);
}

TEST(BitVector, SetBitGrowsAndIsSetStopsAtSize) {
  KxBitVector v;
  // Growth to 101 bits goes straight from inline to heap.
  v.SetBit(100);
  EXPECT_EQ(v.GetSize(), 101u);
  EXPECT_TRUE(v.IsSet(100));
  EXPECT_FALSE(v.IsSet(99));
  // IsSet beyond the size returns false without growing.
  EXPECT_FALSE(v.IsSet(5000));
  v.ClearBit(100);
  EXPECT_EQ(v.Count(), 0);
  // Clearing past the size grows the vector but sets nothing.
  v.ClearBit(150);
  EXPECT_EQ(v.GetSize(), 151u);
}

TEST(BitVector, FirstAndNextBitScanWordsAndEdges) {
  // Bits on both sides of a word boundary (31, 32), at a word start (64) and at size - 1 exercise
  // the mask and the word walk in NextBit.
  const KxBitVector v = WithBits(130, {3, 31, 32, 64, 129});
  std::vector<int> seen;
  for (int b = v.FirstBit(); b >= 0; b = v.NextBit(static_cast<uint32_t>(b))) seen.push_back(b);
  EXPECT_EQ(seen, (std::vector<int>{3, 31, 32, 64, 129}));
  EXPECT_EQ(v.NextBit(129), -1);  // size - 1
  EXPECT_EQ(v.NextBit(130), -1);
  // An index far beyond the size takes the i >= size_ return.
  EXPECT_EQ(v.NextBit(4000000000u), -1);
  EXPECT_EQ(v.NextBit(65), 129);
  const KxBitVector small = WithBits(32, {0, 31});
  EXPECT_EQ(small.FirstBit(), 0);
  EXPECT_EQ(small.NextBit(0), 31);
  EXPECT_EQ(small.NextBit(31), -1);
}

TEST(BitVector, EqualityNeedsSameSizeAndBits) {
  EXPECT_FALSE(KxBitVector(10) == KxBitVector(11));
  // 40 and 64 bits both use 2 words, so only the size check tells them apart.
  EXPECT_FALSE(KxBitVector(40) == KxBitVector(64));
  EXPECT_TRUE(KxBitVector(40) == KxBitVector(40));
  EXPECT_FALSE(WithBits(40, {39}) == WithBits(40, {38}));
  EXPECT_TRUE(WithBits(40, {39}) == WithBits(40, {39}));
}

// b copies a heap vector and changes alone; c goes from inline to heap by copy, b from heap to
// inline by move assignment of a temporary, d takes a's array by move, and the alias assignment
// hits the self-check.
TEST(BitVector, CopiesAndMovesAreIndependent) {
  KxBitVector a = WithBits(70, {1, 69});
  KxBitVector b = a;
  b.SetBit(2);
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(b.Count(), 3);
  KxBitVector c = WithBits(5, {4});
  c = a;  // inline to heap
  EXPECT_EQ(c, a);
  b = WithBits(3, {0});  // heap to inline
  EXPECT_EQ(b.GetSize(), 3u);
  KxBitVector d = std::move(a);
  EXPECT_EQ(d, c);
  EXPECT_EQ(a.GetSize(), 0u);  // a moved-from vector is empty
  const KxBitVector& alias = c;
  c = alias;
  EXPECT_EQ(c, d);
}

TEST(BitVector, ToBoolVector) {
  std::vector<bool> v{true, true, true};
  // The earlier three entries are replaced by five.
  WithBits(5, {0, 4}).ToBoolVector(v);
  EXPECT_EQ(v, (std::vector<bool>{true, false, false, false, true}));
}

TEST(BitVector, HexTextTable) {
  struct Case { std::vector<bool> bits; uint32_t line; const char* text; };
  // Example: bits 0,0,0,1,1,0 give digit 8 from bit 3, digit 1 from bit 4, and 'H' for 2 leftover
  // bits; line length 2 puts a feed before the third digit and before the letter.
  const Case cases[] = {
      {{}, 0, "J"},
      {{1, 0, 0, 0, 1}, 0, "11I"},
      {{1, 1, 1, 1, 0, 0, 0, 0}, 0, "F0J"},
      {{0, 0, 0, 1, 1, 0}, 0, "81H"},
      {{0, 1, 1}, 0, "6G"},
      {{1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1}, 2, "F1\n21\nI"},
      {{1, 1, 1, 1, 1, 0, 0, 0}, 2, "F1\nJ"},  // a break before the letter too
      {{1, 1, 1, 1, 1, 0, 0, 0}, 3, "F1J"},
  };
  for (const Case& c : cases) EXPECT_EQ(KxBitVector::ToHex(c.bits, c.line), c.text);
}

TEST(BitVector, ToStringAndFromHexRoundTrip) {
  // 10 bits {0, 9} give digits 1, 0 and 2 (bit 9 has weight 2 in its group), then 'H' for 2
  // leftover bits.
  const KxBitVector v = WithBits(10, {0, 9});
  std::string text = "old";
  v.ToString(text);
  EXPECT_EQ(text, "102H");
  KxBitVector back = WithBits(77, {50});
  // FromHex replaces the 77-bit vector with one of 10 bits.
  EXPECT_TRUE(back.FromHex(text));
  EXPECT_EQ(back, v);

  // 1000 bits span 32 words and 1000 % 4 = 0, so the text ends in 'J'.
  const KxBitVector wide = WithBits(1000, {0, 1, 31, 32, 500, 998, 999});
  wide.ToString(text);
  EXPECT_TRUE(back.FromHex(text));
  EXPECT_EQ(back, wide);
}

TEST(BitVector, FromHexLayouts) {
  struct Case { const char* text; bool ok; uint64_t size; std::vector<uint32_t> bits; };
  // Example: "0000F87E" is read from the end: E sets bits 1 to 3, 7 bits 4 to 6, 8 bit 11, F bits
  // 12 to 15, and the leading zeros keep the size at 32.
  const Case cases[] = {
      {"1F", true, 8, {0, 1, 2, 3, 4}},          // plain number: last digit is bits 0-3
      {"F1J", true, 8, {0, 1, 2, 3, 4}},
      {"1FN", true, 8, {0, 1, 2, 3, 4}},         // reverse order with a letter
      {"0000F87E", true, 32, {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15}},
      {"11I", true, 5, {0, 4}},
      {"11M", true, 5, {0, 4}},                  // reverse, 3 padding bits
      {"FFG", true, 7, {0, 1, 2, 3, 4, 5, 6}},   // padding bits given as set are dropped
      {"FFK", true, 7, {0, 1, 2, 3, 4, 5, 6}},
      {"f\n1 x0J", true, 12, {0, 1, 2, 3, 4}},   // non-digits skipped, take no place
      {"J", true, 0, {}},
      {"H", false, 0, {}},                       // only padding
      {"xyH", false, 8, {}},                     // no digits, padding left over
  };
  for (const Case& c : cases) {
    // Each case starts from a 3-bit vector, so the size and bits show what FromHex replaced.
    KxBitVector v = WithBits(3, {1});
    EXPECT_EQ(v.FromHex(std::string(c.text)), c.ok) << c.text;
    EXPECT_EQ(v.GetSize(), c.size) << c.text;
    KxBitVector want(static_cast<uint32_t>(c.size));
    for (uint32_t b : c.bits) want.SetBit(b);
    EXPECT_EQ(v, want) << c.text;
  }
}

TEST(BitVector, FromHexEmptyOrNullLeavesVector) {
  KxBitVector v = WithBits(40, {39});
  const KxBitVector before = v;
  EXPECT_TRUE(v.FromHex(std::string()));
  v.FromHex(static_cast<const char*>(nullptr));
  v.FromHex("");
  EXPECT_EQ(v, before);
  // A one-digit plain number: 3 gives 4 bits with bits 0 and 1 set.
  v.FromHex("3");
  EXPECT_EQ(v, WithBits(4, {0, 1}));
}

TEST(BitVector, SizeFromDataWarnsAndFails) {
  KxBitVector v = WithBits(40, {7});
  const KxBitVector before = v;
  kxtest::StderrCapture err;
  // 2147483648 is one past kMaxSize; both calls warn and leave the vector as it was.
  EXPECT_FALSE(v.TrySetSize(2147483648ull));
  EXPECT_FALSE(v.TrySetSize(3000000000ull));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: Max size for an KxBitVector is INT_MAX",
                                                   "Warning: Max size for an KxBitVector is INT_MAX"}));
  EXPECT_EQ(v, before);
  // A shrink through TrySetSize keeps bit 7 of the 40.
  EXPECT_TRUE(v.TrySetSize(8));
  EXPECT_EQ(v, WithBits(8, {7}));
  EXPECT_EQ(KxBitVector::StorageBytes(0), 0u);
  EXPECT_EQ(KxBitVector::StorageBytes(33), 8u);
  // 2147483647 bits need 67108864 words of 4 bytes.
  EXPECT_EQ(KxBitVector::StorageBytes(2147483647), 268435456u);
}

TEST(BitVectorDeathTest, TooLargeSizeFromProgramIsFatal) {
  EXPECT_EXIT(
      {
        KxBitVector v;
        v.SetSize(3000000000u);
      },
      testing::ExitedWithCode(1), "Fatal: Max size for an KxBitVector is INT_MAX");
  // SetBit(2147483647) would need 2147483648 bits, one past the limit.
  EXPECT_EXIT(
      {
        KxBitVector v;
        v.SetBit(2147483647u);
      },
      testing::ExitedWithCode(1), "Fatal: Max size for an KxBitVector is INT_MAX");
}

TEST(BitVector, TooLargeSizeBelowThresholdLeavesVectorUnchanged) {
  // With the thread's threshold above the error level the message neither
  // prints nor ends the process, so the early return is observable.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 7);
  KxBitVector v = WithBits(12, {11});
  v.SetSize(3000000000u);
  EXPECT_EQ(v, WithBits(12, {11}));
}

TEST(HighestBit, Table) {
  struct Case { uint64_t v; int bit; };
  const Case cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, 1}, {0x80, 7}, {0xFFFFFFFFull, 31},
                        {0x100000000ull, 32}, {~0ull, 63}};
  for (const Case& c : cases) EXPECT_EQ(KxSystem::KxHighestBit(c.v), c.bit) << c.v;
}

}  // namespace
