#include "system/merge_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <vector>

namespace {

using KxSystem::KxMergeSort;

// 12-byte record: a small key with many repeats, and its input position.
struct Record {
  int32_t key;
  int32_t seq;
  int32_t pad;
};

int CompareRecords(const void* a, const void* b) {
  Record x, y;  // the byte-wise path may hand over unaligned elements
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return (x.key > y.key) - (x.key < y.key);
}

// 4-byte element: the key is the high half, the input position the low half.
int CompareHighHalf(const void* a, const void* b) {
  uint32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return static_cast<int>(x >> 16) - static_cast<int>(y >> 16);
}

TEST(MergeSort, EqualKeysKeepInputOrderForRecordsOf12Bytes) {
  std::mt19937 rng(7);
  // 100 records fit the stack scratch, 1000 do not.
  for (size_t n : {0u, 1u, 2u, 3u, 5u, 100u, 1000u}) {
    std::vector<Record> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = {static_cast<int32_t>(rng() % 7), static_cast<int32_t>(i), 0};
    std::vector<Record> expected = v;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Record& a, const Record& b) { return a.key < b.key; });
    KxMergeSort(v.data(), v.size(), sizeof(Record), CompareRecords);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(v[i].key, expected[i].key) << "n " << n << " at " << i;
      ASSERT_EQ(v[i].seq, expected[i].seq) << "n " << n << " at " << i;
    }
  }
}

TEST(MergeSort, EqualKeysKeepInputOrderForWordsAlignedOrNot) {
  std::mt19937 rng(11);
  for (size_t n : {2u, 17u, 1000u, 5000u}) {
    std::vector<uint32_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = (rng() % 5) << 16 | static_cast<uint32_t>(i);
    std::vector<uint32_t> expected = v;
    std::stable_sort(expected.begin(), expected.end(),
                     [](uint32_t a, uint32_t b) { return (a >> 16) < (b >> 16); });

    std::vector<uint32_t> aligned = v;
    KxMergeSort(aligned.data(), n, 4, CompareHighHalf);
    EXPECT_EQ(aligned, expected) << "aligned, n " << n;

    // One byte off a word boundary the elements move byte-wise.
    std::vector<unsigned char> raw(n * 4 + 1);
    std::memcpy(raw.data() + 1, v.data(), n * 4);
    KxMergeSort(raw.data() + 1, n, 4, CompareHighHalf);
    std::vector<uint32_t> unaligned(n);
    std::memcpy(unaligned.data(), raw.data() + 1, n * 4);
    EXPECT_EQ(unaligned, expected) << "unaligned, n " << n;
  }
}

TEST(MergeSort, OverflowingByteCountThrowsBeforeTouchingTheArray) {
  uint32_t one = 1;
  EXPECT_THROW(KxMergeSort(&one, SIZE_MAX / 2, 4, CompareHighHalf), std::bad_alloc);
  EXPECT_THROW(KxMergeSort(&one, SIZE_MAX / 4 - 1, 4, CompareHighHalf), std::bad_alloc);
  EXPECT_EQ(one, 1u);
}

// A coordinate-like record sorted on a float that may be NaN: NaN compares
// equal to everything, so the order is the algorithm's own, and the typed
// sort must take the same steps as the byte-wise one to give the same order.
struct FloatRecord {
  void* p;
  float z;
  int32_t seq;
  char pad[32];
};

int CompareFloatRecords(const void* a, const void* b) {
  FloatRecord x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x.z > y.z ? 1 : (y.z > x.z ? -1 : 0);
}

TEST(MergeSort, TypedSortGivesTheByteWiseOrderWithTiesAndNaNKeys) {
  std::mt19937 rng(5);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (size_t n : {0u, 1u, 2u, 3u, 7u, 47u, 100u, 1000u}) {
    for (int nanEvery : {0, 3, 11}) {
      std::vector<FloatRecord> v(n);
      for (size_t i = 0; i < n; ++i) {
        v[i] = {nullptr, static_cast<float>(rng() % 9) * 0.5f - 1.0f, static_cast<int32_t>(i), {}};
        if (nanEvery && i % nanEvery == 0) v[i].z = nan;
        if (i % 5 == 0) v[i].z = -0.0f;  // equal to 0 but not the same bits
      }
      std::vector<FloatRecord> expected = v;
      KxMergeSort(expected.data(), n, sizeof(FloatRecord), CompareFloatRecords);
      KxSystem::KxMergeSortTyped(v.data(), n, [](const FloatRecord& a, const FloatRecord& b) {
        return CompareFloatRecords(&a, &b) < 0;
      });
      for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(v[i].seq, expected[i].seq) << "n " << n << " NaN every " << nanEvery << " at " << i;
    }
  }
}

}  // namespace
