/*
 * Tests KxWriteSwapped and KxReadSwapped through the in-memory kxosstream and kxisstream. It
 * covers the byte order of 2-, 4- and 8-byte elements, writes larger than the 4096-byte scratch
 * block, inputs that move nothing, short reads, writes the stream refuses, and element sizes with
 * no swap, whose error lines kxtest::StderrCapture checks.
 */
#include "system/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "system/byte_stream.h"
#include "test_support.h"

namespace {

using KxPlatform::kxisstream;
using KxPlatform::kxosstream;
using KxPlatform::kxostream;
using KxPlatform::KxReadSwapped;
using KxPlatform::KxWriteSwapped;

// Builds a byte string from values, so 0 and bytes above 127 can be listed.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

TEST(ByteOrder, ElementsGoMostSignificantByteFirstAndBack) {
  const uint16_t shorts[2] = {0x0102, 0xA0B0};
  const uint32_t ints[2] = {0x01020304, 0xFFFFFFFE};
  const uint64_t longs[1] = {0x0102030405060708ull};
  const double reals[1] = {1.0};
  kxosstream out;
  EXPECT_EQ(KxWriteSwapped(out, shorts, 2, 2), 4u);
  EXPECT_EQ(KxWriteSwapped(out, ints, 4, 2), 8u);
  EXPECT_EQ(KxWriteSwapped(out, longs, 8, 1), 8u);
  EXPECT_EQ(KxWriteSwapped(out, reals, 8, 1), 8u);
  EXPECT_EQ(KxWriteSwapped(out, "ab", 1, 2), 2u);
  const std::string text = out.str();
  // Each number appears most significant byte first; the double 1.0 is the IEEE 754 pattern 3F F0
  // followed by zeros, and the 1-byte text goes through unchanged.
  EXPECT_EQ(text, Bytes({1, 2, 0xA0, 0xB0, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8,
                         0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 'a', 'b'}));
  EXPECT_EQ(ints[0], 0x01020304u);  // the caller's array is not changed

  kxisstream in;
  ASSERT_TRUE(in.open(text));
  uint16_t s[2];
  uint32_t i[2];
  uint64_t l[1];
  double d[1];
  char c[2];
  // A full read returns the element size, not the byte total: 2 here, 4 and 8 below, and the byte
  // count for size 1.
  EXPECT_EQ(KxReadSwapped(in, s, 2, 2), 2u);  // the last element's byte count
  EXPECT_EQ(KxReadSwapped(in, i, 4, 2), 4u);
  EXPECT_EQ(KxReadSwapped(in, l, 8, 1), 8u);
  EXPECT_EQ(KxReadSwapped(in, d, 8, 1), 8u);
  EXPECT_EQ(KxReadSwapped(in, c, 1, 2), 2u);
  EXPECT_EQ(s[0], 0x0102);
  EXPECT_EQ(s[1], 0xA0B0);
  EXPECT_EQ(i[0], 0x01020304u);
  EXPECT_EQ(i[1], 0xFFFFFFFEu);
  EXPECT_EQ(l[0], 0x0102030405060708ull);
  EXPECT_EQ(d[0], 1.0);
  EXPECT_EQ(std::string(c, 2), "ab");
}

TEST(ByteOrder, LargeArraysCrossTheScratchBlock) {
  std::vector<uint32_t> values(5000);
  for (uint32_t k = 0; k < values.size(); ++k) values[k] = k * 2654435761u;
  kxosstream out;
  // 20000 bytes go out in several scratch blocks; the byte checked is the top byte of the last
  // element.
  ASSERT_EQ(KxWriteSwapped(out, values.data(), 4, 5000), 20000u);
  const std::string text = out.str();
  ASSERT_EQ(text.size(), 20000u);
  EXPECT_EQ(static_cast<unsigned char>(text[4 * 4999]), values[4999] >> 24);
  kxisstream in;
  ASSERT_TRUE(in.open(text));
  std::vector<uint32_t> back(5000);
  // One bulk read of all 20000 bytes returns the element size, 4.
  EXPECT_EQ(KxReadSwapped(in, back.data(), 4, 5000), 4u);
  EXPECT_EQ(back, values);
}

TEST(ByteOrder, NullArrayZeroSizeAndZeroCountMoveNothing) {
  kxosstream out;
  uint32_t v = 7;
  EXPECT_EQ(KxWriteSwapped(out, nullptr, 4, 3), 0u);
  EXPECT_EQ(KxWriteSwapped(out, &v, 0, 3), 0u);
  EXPECT_EQ(KxWriteSwapped(out, &v, 4, 0), 0u);
  EXPECT_EQ(out.str(), "");
  kxisstream in;
  ASSERT_TRUE(in.open(std::string("abcd")));
  EXPECT_EQ(KxReadSwapped(in, nullptr, 4, 1), 0u);
  EXPECT_EQ(KxReadSwapped(in, &v, 0, 1), 0u);
  EXPECT_EQ(KxReadSwapped(in, &v, 4, 0), 0u);
  // Nothing was consumed from the input.
  EXPECT_EQ(in.tell(), 0u);
}

TEST(ByteOrder, ShortReadStopsAtTheCutElement) {
  kxisstream in;
  ASSERT_TRUE(in.open(Bytes({0, 0, 0, 1, 0, 2})));
  uint32_t v[3] = {0, 0, 0x11223344};
  // Trace: 6 bytes for three elements. The first gets 0 0 0 1 and becomes 1; the second gets 0 2,
  // is reversed over 4 bytes to 0x00020000, and 2 is returned.
  EXPECT_EQ(KxReadSwapped(in, v, 4, 3), 2u);
  EXPECT_EQ(v[0], 1u);
  EXPECT_EQ(v[1], 0x00020000u);  // the bytes that came, most significant first
  EXPECT_EQ(v[2], 0x11223344u);  // untouched: reading stopped

  kxisstream exact;
  ASSERT_TRUE(exact.open(Bytes({0, 5})));
  uint16_t s[2] = {0, 0x1234};
  // 2 bytes for two shorts: the first is whole and the remainder is 0, so 0 is returned and the
  // second keeps its value.
  EXPECT_EQ(KxReadSwapped(exact, s, 2, 2), 0u);  // input ended at an element boundary
  EXPECT_EQ(s[0], 5);
  EXPECT_EQ(s[1], 0x1234);

  kxisstream bytes;
  ASSERT_TRUE(bytes.open(std::string("xy")));
  char c[4] = {};
  EXPECT_EQ(KxReadSwapped(bytes, c, 1, 4), 2u);
}

TEST(ByteOrder, FailedWritesReportTheBytesTaken) {
  kxostream closed;
  closed.close();
  const uint32_t v[2] = {1, 2};
  EXPECT_EQ(KxWriteSwapped(closed, v, 4, 2), 0u);
  EXPECT_EQ(KxWriteSwapped(closed, v, 1, 8), 0u);

  // Takes one buffer's worth of bytes, then refuses everything.
  class OneBufferSink : public kxostream {
   public:
    // The first flush accepts the buffer and counts it in offset_; later ones drop the bytes, set
    // the end flag and fail, so kxostream::write returns 0 and KxWriteSwapped stops.
    bool Flush() override {
      if (flushed_) {
        cur_ = beg_;
        end_flag_ = true;
        return false;
      }
      flushed_ = true;
      offset_ += cur_ - beg_;
      cur_ = beg_;
      return true;
    }

   private:
    bool flushed_ = false;
  };
  OneBufferSink sink;
  const std::vector<uint64_t> big(20000, 0x0102030405060708ull);  // 160000 bytes
  const size_t taken = KxWriteSwapped(sink, big.data(), 8, 20000);
  // At least the first buffer went in, far less than all 160000 bytes.
  EXPECT_GE(taken, kxostream::kBufferSize);
  EXPECT_LT(taken, 160000u);
}

TEST(ByteOrder, UndefinedBlockSizeMovesBytesUnswappedAndReports) {
  const unsigned char triple[6] = {1, 2, 3, 4, 5, 6};
  kxosstream out;
  kxtest::StderrCapture err;
  EXPECT_EQ(KxWriteSwapped(out, triple, 3, 2), 6u);
  EXPECT_EQ(out.str(), Bytes({1, 2, 3, 4, 5, 6}));

  kxisstream in;
  ASSERT_TRUE(in.open(Bytes({9, 8, 7, 6, 5})));
  unsigned char back[6] = {};
  // Size 3 is read without swapping: 5 of 6 bytes are there, 5 is returned and the error line is
  // printed.
  EXPECT_EQ(KxReadSwapped(in, back, 3, 2), 5u);
  EXPECT_EQ(std::memcmp(back, "\x09\x08\x07\x06\x05", 5), 0);
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Error: undefined block size - 3",
                                                   "Error: undefined block size - 3"}));
}

}  // namespace
