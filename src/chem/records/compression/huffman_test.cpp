/*
 * Checks the bit streams and the Huffman coder against exact bytes and round trips. The bit-stream
 * tests pin the field order, the cursor position after a partial byte, and the 57-bit field limit.
 * The Huffman tests pin a full dictionary for a four-value table, the one-bit cases, exact round
 * trips of every value type, the byte-order flag, and each refused table or dictionary together
 * with its warning text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/records/compression/bit_stream.h"
#include "chem/records/compression/huffman.h"
#include "chem/records/records_test_util.h"
#include "system/byte_stream.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxPlatform::KxHalfFloat;

using kxtest_records::Hex;

// Builds a byte string from ints so test inputs can hold any byte value, zero included.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

std::string Collected(KxPlatform::kxosstream& out) { return std::string(out.str()); }

TEST(BitStreams, FieldsPackMostSignificantFirstAndReadBack) {
  KxPlatform::kxosstream out;
  {
    KxBitOStream bits(out);
    EXPECT_TRUE(bits.WriteBits(1, 1));
    EXPECT_TRUE(bits.WriteBits(0, 1));
    EXPECT_TRUE(bits.WriteBits(5, 3));
    EXPECT_TRUE(bits.WriteBits(0, 0));
  }  // the destructor flushes the partial byte
  // The fields fill five bits, and the destructor padded the rest of the single byte.
  const std::string bytes = Collected(out);
  EXPECT_EQ(Hex(bytes), "A8");

  KxPlatform::kxisstream in;
  in.open(bytes.data(), bytes.size(), false);
  KxBitIStream bits(in);
  uint64_t v = 9;
  EXPECT_EQ(bits.ReadBits(v, 1), 1u);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(bits.ReadBits(v, 1), 1u);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(bits.ReadBits(v, 3), 3u);
  EXPECT_EQ(v, 5u);
  // Three padding bits remain; asking for more delivers only those.
  EXPECT_EQ(bits.ReadBits(v, 8), 3u);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(bits.ReadBits(v, 1), 0u);
}

TEST(BitStreams, WideFieldsSpanBytesAndTheCursorStaysBehindTheLastBitUsed) {
  KxPlatform::kxosstream out;
  // Every bit from 0 to 56 is set except bit 1, so a wrong shift or a lost byte changes the value
  // read back.
  const uint64_t wide = (uint64_t{1} << 57) - 3;
  {
    KxBitOStream bits(out);
    EXPECT_TRUE(bits.WriteBits(3, 3));
    EXPECT_TRUE(bits.WriteBits(wide, 57));
    EXPECT_TRUE(bits.Flush());
    out.put('Z');  // whole bytes after the bit field
  }
  const std::string bytes = Collected(out);
  // 3 + 57 = 60 bits round up to 8 bytes, plus the 'Z'.
  ASSERT_EQ(bytes.size(), 9u);
  KxPlatform::kxisstream in;
  in.open(bytes.data(), bytes.size(), false);
  {
    KxBitIStream bits(in);
    uint64_t v = 0;
    EXPECT_EQ(bits.ReadBits(v, 3), 3u);
    EXPECT_EQ(v, 3u);
    // Reading 3 bits takes exactly one byte from the stream.
    EXPECT_EQ(in.tell(), 1u);
    EXPECT_EQ(bits.ReadBits(v, 57), 57u);
    EXPECT_EQ(v, wide);
    // After 60 bits the reader has taken exactly 8 bytes, so the next whole-byte read sees 'Z'.
    EXPECT_EQ(in.tell(), 8u);
  }
  EXPECT_EQ(in.get(), 'Z');
}

TEST(BitStreams, FieldsWiderThan57BitsAreRefusedWithoutChange) {
  KxPlatform::kxosstream out;
  kxtest::StderrCapture err;
  {
    KxBitOStream bits(out);
    EXPECT_FALSE(bits.WriteBits(0, 58));
  }
  // A refused write leaves nothing behind, not even a flushed byte.
  EXPECT_TRUE(Collected(out).empty());
  const std::string one = "\xFF";
  KxPlatform::kxisstream in;
  in.open(one.data(), one.size(), false);
  KxBitIStream bits(in);
  uint64_t v = 42;
  EXPECT_EQ(bits.ReadBits(v, 58), 0u);
  // A refused read leaves its output variable untouched.
  EXPECT_EQ(v, 42u);
  const std::string text = err.Text();
  EXPECT_NE(text.find("Unable to write more than 57 bits at once to KxBitOStream::WriteBits"), std::string::npos);
  EXPECT_NE(text.find("Unable to read more than 57 bits at once from KxBitIStream::ReadBits"), std::string::npos);
}

template <class V>
std::string EncodeAll(const KxHuffmanFrequencies<V>& freq, const std::vector<V>& values, uint64_t* estimate = nullptr) {
  KxPlatform::kxosstream out;
  {
    // The encoder lives in its own scope so its bit stream flushes the last partial byte before
    // the bytes are collected; the estimate is taken before that flush.
    KxHuffmanEncoder<V> enc(out, freq);
    for (const V& v : values) EXPECT_TRUE(enc.Encode(v));
    if (estimate) *estimate = enc.GetCompressedSize(freq);
  }
  return Collected(out);
}

template <class V>
std::vector<V> DecodeN(const std::string& bytes, size_t n) {
  KxPlatform::kxisstream in;
  in.open(bytes.data(), bytes.size(), false);
  KxHuffmanDecoder<V> dec(in);
  std::vector<V> values;
  // Decoding stops at n values because the padding bits after the last code would still decode as
  // values; Decode only fails once no bit at all is left.
  V v{};
  while (values.size() < n && dec.Decode(v)) values.push_back(v);
  return values;
}

TEST(Huffman, FourValueExampleGivesItsDictionaryCodesAndEstimate) {
  // Counts 5, 3, 1, 1 give code lengths 1, 2, 3, 3, so 10 is coded 1, 20 is 01, 30 is 000 and 40
  // is 001.
  const KxHuffmanFrequencies<float> freq{{10.0f, 5}, {20.0f, 3}, {30.0f, 1}, {40.0f, 1}};
  uint64_t estimate = 0;
  // Only three of the values are encoded, but the estimate counts all ten occurrences in the
  // frequencies.
  const std::string bytes = EncodeAll<float>(freq, {10.0f, 20.0f, 30.0f}, &estimate);
  EXPECT_EQ(Hex(bytes), "83 5A 00 00 F0 41 00 00 20 42 00 00 A0 41 00 00 20 41 A0");
  EXPECT_EQ(estimate, 21u);  // 18 dictionary bytes + ceil(17 bits / 8)
  EXPECT_EQ(DecodeN<float>(bytes, 3), (std::vector<float>{10.0f, 20.0f, 30.0f}));
}

TEST(Huffman, OneValueAndTwoEqualCountsGetOneBitCodes) {
  // A lone value still gets a 1-bit code, so four copies take four bits of the last byte.
  const std::string one = EncodeAll<float>({{7.0f, 4}}, {7.0f, 7.0f, 7.0f, 7.0f});
  EXPECT_EQ(Hex(one), "81 60 00 00 E0 40 00");
  EXPECT_EQ(DecodeN<float>(one, 4), std::vector<float>(4, 7.0f));

  // The smaller value is the left child: code 0.
  const std::string two = EncodeAll<float>({{2.0f, 1}, {1.0f, 1}}, {2.0f, 1.0f, 2.0f});
  // Equal counts tie on weight and fall back to node age, so 1.0, first in value order, gets code
  // 0 and 2.0 gets code 1; the codes 1, 0, 1 fill the top of the last byte.
  EXPECT_EQ(Hex(two.substr(two.size() - 1)), "A0");
  EXPECT_EQ(DecodeN<float>(two, 3), (std::vector<float>{2.0f, 1.0f, 2.0f}));
}

TEST(Huffman, DoubleAndHalfFloatValuesRoundTripExactly) {
  std::vector<double> ds;
  KxHuffmanFrequencies<double> dfreq;
  for (int i = 0; i < 200; ++i) {
    // The expression yields at most 37 distinct values, so values repeat and the table stays
    // small.
    const double v = (i * 7919 % 37) * 0.1234567890123;
    ds.push_back(v);
    ++dfreq[v];
  }
  EXPECT_EQ(DecodeN<double>(EncodeAll<double>(dfreq, ds), ds.size()), ds);

  std::vector<KxHalfFloat> hs;
  KxHuffmanFrequencies<KxHalfFloat> hfreq;
  for (int i = 0; i < 50; ++i) {
    const KxHalfFloat v(static_cast<float>(i % 9) * 0.7f - 2.0f);
    hs.push_back(v);
    ++hfreq[v];
  }
  const std::vector<KxHalfFloat> back = DecodeN<KxHalfFloat>(EncodeAll<KxHalfFloat>(hfreq, hs), hs.size());
  ASSERT_EQ(back.size(), hs.size());
  // Half floats are compared by bit pattern, which is the form the dictionary carries.
  for (size_t i = 0; i < hs.size(); ++i) EXPECT_EQ(back[i].Bits(), hs[i].Bits());
}

TEST(Huffman, BigEndianFlagReversesEveryValue) {
  // The one-value dictionary of 7.0 with flag 0 and the value big-endian.
  const std::string bytes = Bytes({0x81, 0x40, 0x40, 0xE0, 0x00, 0x00, 0x00});
  // Decoding succeeds only if the flag switches LoadBytes to big-endian reading.
  EXPECT_EQ(DecodeN<float>(bytes, 1), std::vector<float>{7.0f});
}

TEST(Huffman, RefusedTablesAndDictionaries) {
  kxtest::StderrCapture err;
  KxPlatform::kxosstream out;
  {
    // An empty table and a zero count both leave the encoder without codes, so Encode fails and
    // nothing reaches the stream.
    KxHuffmanEncoder<float> empty(out, {});
    EXPECT_FALSE(empty.Encode(1.0f));
    KxHuffmanEncoder<float> zero(out, {{1.0f, 0}});
    EXPECT_FALSE(zero.Encode(1.0f));
    // The value has no code, so the size is 0, and the warning prints the value with float's six
    // decimals.
    EXPECT_EQ(zero.GetCompressedSize({{1.0f, 1}}), 0u);
  }
  EXPECT_TRUE(Collected(out).empty());

  const struct {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"L of 0", Bytes({0x80, 0x60, 0, 0, 0xE0, 0x40})},
      {"more codes of length 1 than free", Bytes({0x81, 0xF0, 0, 0, 0xE0, 0x40})},
      {"value cut short", Bytes({0x81, 0x60, 0, 0})},
      {"input ends in the counts", Bytes({0x83})},
      {"longest code wider than a field", Bytes({0xC0})},
      {"counts with no values behind them", Bytes({0x82, 0x24})},
  };
  // Each broken dictionary leaves the decoder with an empty table, so the first Decode already
  // fails.
  for (const auto& c : bad) {
    EXPECT_TRUE(DecodeN<float>(c.bytes, 1).empty()) << c.what;
  }
  const std::string text = err.Text();
  EXPECT_NE(text.find("No frequencies given to KxHuffmanEncoder, no way to generate an encoding"), std::string::npos);
  EXPECT_NE(text.find("Frequency of zero given to KxHuffmanEncoder, a zero frequency doesn't make sense"),
            std::string::npos);
  EXPECT_NE(text.find("Failed to generate a Huffman tree, unable to initialize a Huffman encoder"), std::string::npos);
  EXPECT_NE(text.find("Unable to calculate compressed size since '1.000000' is not in the dictionary"),
            std::string::npos);
  EXPECT_NE(text.find("Unable to read the compression dictionary"), std::string::npos);
}

}  // namespace
