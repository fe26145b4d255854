/*
 * Checks the list helpers against what a Python list of the same size selects: index normalisation
 * at both ends and beyond, slice resolution with extreme bounds and steps, step-1 assignment that
 * grows, shrinks or inserts, extended assignment and its size check, deletion for both step signs,
 * and the growth limit. Table rows each build a fresh vector, so no row depends on another. The
 * error tests compare messages, since the wrappers pass them on to Python as they are.
 */
#include "python/sequence_ops.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxio::seq {
namespace {

// What Python's slice unpacking gives for an absent start or stop.
constexpr int64_t kMax = INT64_MAX;
// For a negative step the missing stop arrives as kMin; ResolveSlice adds the size and still
// clamps the result to -1, so even kMin + 5 selects down to index 0.
constexpr int64_t kMin = INT64_MIN;

// Builds {0, 1, ..., n-1}, so each element equals its index and an expected vector reads as the
// list of indices chosen.
std::vector<int> Iota(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}

TEST(NormalizeIndex, NegativeCountsFromTheEndAndEverythingElseIsOutOfRange) {
  EXPECT_EQ(NormalizeIndex(0, 3), 0u);
  EXPECT_EQ(NormalizeIndex(2, 3), 2u);
  EXPECT_EQ(NormalizeIndex(-1, 3), 2u);
  EXPECT_EQ(NormalizeIndex(-3, 3), 0u);
  // kMin takes the unsigned -(i + 1) + 1 path, giving 2^63 without negating INT64_MIN, and 2^63 is
  // larger than 3; kMax fails the unsigned comparison with n.
  for (int64_t bad : {int64_t{3}, int64_t{-4}, kMax, kMin}) {
    try {
      NormalizeIndex(bad, 3);
      ADD_FAILURE() << bad;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "index out of range");
    }
  }
  // An empty sequence has no valid index, not even 0 or -1.
  EXPECT_THROW(NormalizeIndex(0, 0), std::out_of_range);
  EXPECT_THROW(NormalizeIndex(-1, 0), std::out_of_range);
}

// Each row was checked against a Python list of five elements.
TEST(ResolveSlice, SelectsWhatAPythonListSelects) {
  struct Case {
    int64_t start, stop, step;
    std::vector<int> selected;
  };
  // Worked row 10:-10:-3: start clamps to 4, stop is -10 + 5 = -5 and clamps to -1, and count = (4
  // - (-1) - 1) / 3 + 1 = 2, which selects 4 and 1. The steps kMax and -kMax each select one
  // element without overflowing the count.
  const Case cases[] = {
      {0, kMax, 1, {0, 1, 2, 3, 4}},
      {3, kMax, 1, {3, 4}},
      {5, 10, 1, {}},
      {2, 1, 1, {}},
      {kMax, kMin, -1, {4, 3, 2, 1, 0}},
      {-10, 2, 1, {0, 1}},
      {0, kMax, 2, {0, 2, 4}},
      {kMax, kMin, -2, {4, 2, 0}},
      {1, kMin, -1, {1, 0}},
      {-1, -10, -1, {4, 3, 2, 1, 0}},
      {10, -10, -3, {4, 1}},
      {-100, 100, 1, {0, 1, 2, 3, 4}},
      {0, 5, kMax, {0}},
      {4, kMin, -kMax, {4}},
      {-2, kMax, 1, {3, 4}},
      {0, -2, 1, {0, 1, 2}},
  };
  const std::vector<int> five = Iota(5);
  for (const Case& c : cases) {
    const Slice s = ResolveSlice(c.start, c.stop, c.step, five.size());
    EXPECT_EQ(GetSlice(five, s), c.selected) << c.start << ":" << c.stop << ":" << c.step;
    // The count is checked on its own because SetSlice and DeleteSlice use it, not the vector
    // GetSlice builds.
    EXPECT_EQ(s.count, c.selected.size()) << c.start << ":" << c.stop << ":" << c.step;
  }
  // With size 0, start clamps to n - 1 = -1, which equals the clamped stop, so the count is 0.
  EXPECT_TRUE(GetSlice(std::vector<int>{}, ResolveSlice(kMax, kMin, -1, 0)).empty());
}

TEST(ResolveSlice, StepZeroIsRefused) {
  try {
    ResolveSlice(0, kMax, 0, 3);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "slice step cannot be zero");
  }
}

TEST(SetSlice, StepOneReplacesTheRangeByTheWholeSequence) {
  struct Case {
    int64_t start, stop;
    std::vector<int> seq, result;
  };
  const Case cases[] = {
      {0, 1, {7, 8, 9}, {7, 8, 9, 1, 2}},  // grows
      {0, 3, {7}, {7}},                    // shrinks
      {5, kMax, {7, 8}, {0, 1, 2, 7, 8}},  // past the end appends
      {2, 1, {7}, {0, 1, 7, 2}},           // an empty range inserts at its start
      {1, 2, {}, {0, 2}},                  // an empty sequence deletes
  };
  for (const Case& c : cases) {
    std::vector<int> v = Iota(3);
    // Each row passes a copy, because SetSlice takes the sequence by rvalue and moves its elements
    // out. In row 2:1, the stop is raised to the start, so nothing is replaced and 7 is inserted
    // at index 2.
    SetSlice(v, ResolveSlice(c.start, c.stop, 1, v.size()), std::vector<int>(c.seq));
    EXPECT_EQ(v, c.result) << c.start << ":" << c.stop;
  }
}

TEST(SetSlice, ExtendedSliceNeedsOneElementPerIndex) {
  std::vector<int> v = Iota(5);
  // kMax:kMin:-2 selects 4, 2 and 0 in that order, so 7 lands at 4, 8 at 2 and 9 at 0.
  SetSlice(v, ResolveSlice(kMax, kMin, -2, v.size()), {7, 8, 9});
  EXPECT_EQ(v, (std::vector<int>{9, 1, 8, 3, 7}));

  std::vector<int> three = Iota(3);
  try {
    SetSlice(three, ResolveSlice(0, kMax, 2, three.size()), {7});
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "attempt to assign sequence of size 1 to extended slice of size 2");
  }
  // The size check runs before any element moves, so a refused assignment leaves the vector as it
  // was.
  EXPECT_EQ(three, Iota(3));
  // Step -1 is an extended slice too, as for a Python list.
  EXPECT_THROW(SetSlice(three, ResolveSlice(kMax, kMin, -1, 3), {1}), std::invalid_argument);
}

TEST(DeleteSlice, RemovesExactlyTheSelectedElements) {
  struct Case {
    int64_t start, stop, step;
    std::vector<int> result;
  };
  // For a negative step, deletion starts from the lowest selected index. For 4:kMin:-3 that is 4 +
  // (-3)(2 - 1) = 1, and every third index from there is dropped until the count is reached.
  const Case cases[] = {
      {0, kMax, 2, {1, 3}},        // 0, 2, 4
      {kMax, kMin, -2, {1, 3}},    // 4, 2, 0
      {1, 4, 1, {0, 4}},
      {3, 0, -1, {0, 4}},          // 3, 2, 1
      {4, kMin, -3, {0, 2, 3}},    // 4, 1
      {2, 2, 1, {0, 1, 2, 3, 4}},  // nothing
      {0, kMax, 1, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> v = Iota(5);
    DeleteSlice(v, ResolveSlice(c.start, c.stop, c.step, v.size()));
    EXPECT_EQ(v, c.result) << c.start << ":" << c.stop << ":" << c.step;
  }
}

TEST(CheckGrowth, RefusesCountsBeyondTheVectorsLimit) {
  std::vector<std::string> v(2);
  EXPECT_NO_THROW(CheckGrowth(v, v.size(), 10));
  try {
    // With two elements, max_size() - 1 more fails the second test, because size exceeds
    // max_size() minus extra.
    CheckGrowth(v, v.size(), v.max_size() - 1);
    ADD_FAILURE();
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "vector too long");
  }
  // UINT64_MAX is caught by the first test, before it is cast to size_t.
  EXPECT_THROW(CheckGrowth(v, 0, UINT64_MAX), std::length_error);
}

}  // namespace
}  // namespace kxio::seq
