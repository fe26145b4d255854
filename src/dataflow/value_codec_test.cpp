/*
 * Checks the byte codec against exact byte forms: integer encodings in both directions, longer and
 * invalid integer forms, truncated input, doubles, strings, byte vectors, sections, and
 * byte-vector lengths measured against the bytes left.
 */
#include "dataflow/value_codec.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace KxData {
namespace {

// Encodes one integer into a fresh writer, so each case can compare whole byte vectors.
KxBytes Int(int64_t v) {
  KxByteWriter w;
  KxWriteVarInt(w, v);
  return w.bytes;
}

TEST(ValueCodec, IntegerFormsAndTheirValues) {
  struct Case {
    int64_t value;
    KxBytes bytes;
  };
  // Each case is checked in both directions. INT64_MIN is the only value that needs nine data
  // bytes, and the last of them is 0x00.
  const Case cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x82, 0x80, 0x00}},
      {255, {0x82, 0xFF, 0x00}},
      {256, {0x82, 0x00, 0x01}},
      {300, {0x82, 0x2C, 0x01}},
      {32768, {0x83, 0x00, 0x80, 0x00}},
      {-1, {0x81, 0xFF}},
      {-127, {0x81, 0x81}},
      {-128, {0x82, 0x80, 0xFF}},
      {-129, {0x82, 0x7F, 0xFF}},
      {INT64_MAX, {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {INT64_MIN, {0x89, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Int(c.value), c.bytes) << c.value;
    KxByteReader r(c.bytes);
    bool flag = true;
    EXPECT_EQ(KxReadVarIntChecked(r, flag), c.value) << c.value;
    EXPECT_FALSE(flag);
    EXPECT_TRUE(r.AtEnd()) << c.value;
  }
  // The uint32_t overload writes 2^32 - 1 as a positive five-byte form, while int32_t -1 stays the
  // two-byte 0x81 0xFF.
  KxByteWriter w;
  KxWriteVarInt(w, uint32_t{4294967295u});
  KxWriteVarInt(w, int32_t{-1});
  EXPECT_EQ(w.bytes, (KxBytes{0x85, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x81, 0xFF}));
}

TEST(ValueCodec, ReaderAcceptsLongerFormsAndRefusesBadLengths) {
  // Both 0x81 0x05 and 0x82 0x05 0x00 read as 5, and 0x81 0x80 reads as -128, so the reader
  // accepts forms longer than the writer's.
  const KxBytes longer = {0x81, 0x05, 0x82, 0x05, 0x00, 0x81, 0x80};
  KxByteReader r(longer);
  EXPECT_EQ(KxReadVarInt(r), 5);
  EXPECT_EQ(KxReadVarInt(r), 5);
  EXPECT_EQ(KxReadVarInt(r), -128);
  EXPECT_TRUE(r.AtEnd());

  // Null marker and invalid lengths read 0 with the flag, one byte consumed,
  // and the next form is read in step.
  const KxBytes bad = {0x80, 0x8A, 0x07, 0x89, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x05};
  // 0x8A has count 10 with 12 bytes following, so it passes the bound check and is then refused
  // for being over nine. 0x89 then meets nine bytes that are not the minimum form and also fails.
  KxByteReader b(bad);
  bool flag = false;
  EXPECT_EQ(KxReadVarIntChecked(b, flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(KxReadVarIntChecked(b, flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(KxReadVarIntChecked(b, flag), 7);
  EXPECT_FALSE(flag);
  EXPECT_EQ(KxReadVarIntChecked(b, flag), 0);  // a nine-byte form that is not -2^63
  EXPECT_TRUE(flag);
}

TEST(ValueCodec, MinimumIntegerKeepsLaterReadsInStep) {
  KxByteWriter w;
  KxWriteVarInt(w, INT64_MIN);
  KxWriteString(w, "ok");
  KxByteReader r(w.bytes);
  EXPECT_EQ(KxReadVarInt(r), INT64_MIN);
  bool isNull = true;
  EXPECT_EQ(KxReadBytes(r, isNull), (KxBytes{'o', 'k'}));
  EXPECT_TRUE(r.AtEnd());
}

// {0x82, 0x01} and {0x88, 1, 2, 3} promise more bytes than remain. {0x89, 0, 0} takes the
// nine-or-more path, so the test asserts only that the cursor stays within bounds.
TEST(ValueCodec, TruncatedFormsNeverReadPastTheEnd) {
  for (const KxBytes& cut : {KxBytes{0x82, 0x01}, KxBytes{0x88, 1, 2, 3}, KxBytes{0x89, 0, 0}}) {
    KxByteReader r(cut);
    bool flag = false;
    EXPECT_EQ(KxReadVarIntChecked(r, flag), 0);
    EXPECT_TRUE(flag);
    EXPECT_LE(r.cursor, r.end);
  }
  // A default reader has a null cursor equal to its null end, so it is already exhausted.
  KxByteReader empty;
  bool flag = false;
  EXPECT_EQ(KxReadVarIntChecked(empty, flag), 0);
  EXPECT_TRUE(flag);
}

TEST(ValueCodec, DoublesStringsBytesAndSections) {
  KxByteWriter w;
  KxWriteDouble(w, 1.0);
  // 1.0 is written low byte first, so its exponent bytes come last.
  EXPECT_EQ(w.bytes, (KxBytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));

  KxByteWriter s;
  KxWriteString(s, "");
  KxWriteBytes(s, {});
  KxWriteNullMarker(s);
  // An empty string and an empty byte vector both encode as a single 0x00 length, which is
  // distinct from the 0x80 null marker.
  EXPECT_EQ(s.bytes, (KxBytes{0x00, 0x00, 0x80}));
  KxByteReader r(s.bytes);
  bool isNull = true;
  EXPECT_TRUE(KxReadBytes(r, isNull).empty());
  EXPECT_FALSE(isNull);
  KxReadBytes(r, isNull);
  EXPECT_FALSE(isNull);
  EXPECT_TRUE(KxReadBytes(r, isNull).empty());
  EXPECT_TRUE(isNull);

  KxByteWriter data("data");
  KxBytes target;
  // An empty section that is not forced writes nothing. When forced, it writes the length-prefixed
  // name "data" followed by a 0x00 content length.
  KxWriteSection(data, target, false);
  EXPECT_TRUE(target.empty());
  KxWriteSection(data, target, true);
  EXPECT_EQ(target, (KxBytes{0x04, 'd', 'a', 't', 'a', 0x00}));
}

TEST(ValueCodec, ByteVectorLengthAgainstTheBytesLeft) {
  const KxBytes exact = {0x03, 'a', 'b', 'c'};
  KxByteReader r(exact);
  bool isNull = false;
  EXPECT_EQ(KxReadBytes(r, isNull).size(), 3u);
  EXPECT_TRUE(r.AtEnd());

  // 0x04 promises four bytes with only three left, 0x81 0xFF is a length of -1, and INT64_MAX is
  // far above the 2^43 cap.
  for (const KxBytes& bad : {KxBytes{0x04, 'a', 'b', 'c'}, KxBytes{0x81, 0xFF, 'a'}, Int(INT64_MAX)}) {
    KxByteReader b(bad);
    EXPECT_THROW(KxReadBytes(b, isNull), std::length_error);
  }
}

}  // namespace
}  // namespace KxData
