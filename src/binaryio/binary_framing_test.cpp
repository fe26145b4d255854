/*
 * Google Test checks of the framing functions against exact bytes. They cover length encoding from
 * both writers and its round trip, the warnings and zero value for corrupt or cut lengths, the
 * short and long tag forms with their size limits, and how unassigned ids and peeking behave.
 * Writers are checked to report output that a refusing stream never takes. Payload tests check
 * that a read stays within its record and that a huge announced length allocates only what
 * arrives.
 */
#include "binaryio/binary_framing.h"

#include <gtest/gtest.h>

#include <string>

#include "system/file_stream.h"
#include "binaryio/binary_test_util.h"
#include "test_support.h"

namespace {

using namespace KxSystem;
using KxPlatform::kxisstream;
using KxPlatform::kxosstream;

using kxtest::Bytes;

// An output that refuses every flush, so writes beyond its buffer fail.
class RefusingOut : public KxPlatform::kxostream {
 public:
  // Refusing every flush makes any write that overflows the stream's buffer fail.
  bool Flush() override { return false; }
};

TEST(DataLength, EncodingsOfBothWritersAndReadBack) {
  struct Case {
    uint64_t value;
    std::string bytes;
  };
  // 4294967295 has 32 bits: four full groups of 0x7F, then 0x0F | 0x80 = 0x8F.
  const Case cases[] = {
      {0, Bytes({0x80})},
      {127, Bytes({0xFF})},
      {128, Bytes({0x00, 0x81})},
      {300, Bytes({0x2C, 0x82})},
      {4294967295u, Bytes({0x7F, 0x7F, 0x7F, 0x7F, 0x8F})},
      {UINT64_MAX, Bytes({0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x81})},
  };
  // Each case goes through the 64-bit writer, the 32-bit writer and size function when the value
  // fits, and a read that must consume exactly these bytes.
  for (const Case& c : cases) {
    kxosstream wide;
    ASSERT_TRUE(KxBWriteDataLength64(wide, c.value));
    EXPECT_EQ(wide.str(), c.bytes) << c.value;
    if (c.value <= 4294967295u) {
      kxosstream narrow;
      ASSERT_TRUE(KxBWriteDataLength(narrow, static_cast<uint32_t>(c.value)));
      EXPECT_EQ(narrow.str(), c.bytes) << c.value;
      EXPECT_EQ(KxBDataLengthSize(static_cast<uint32_t>(c.value)), c.bytes.size()) << c.value;
    }
    kxisstream in;
    in.open(c.bytes);
    EXPECT_EQ(KxBReadDataLength(in, UINT64_MAX), c.value);
    EXPECT_TRUE(in.Exhausted());
  }
}

TEST(DataLength, CorruptOrCutLengthsWarnAndGiveZero) {
  struct Case {
    std::string bytes;
    uint64_t maximum;
    const char* warning;
  };
  // Ten bytes without a stop bit; 0x01 0x82 = 1 + 2 << 7 = 257, above 256; two bytes with no stop
  // bit before the input ends.
  const Case cases[] = {
      {std::string(10, '\x01'), UINT64_MAX, "data size corrupt in KxBinary file"},
      {Bytes({0x01, 0x82}), 256, "data size corrupt in KxBinary file"},  // 257 > 256
      {Bytes({0x01, 0x02}), UINT64_MAX, "end of file reached in KxBReadDataLength(KxPlatform::kxistream &)"},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    kxisstream in;
    in.open(c.bytes);
    // Set to 7 so the test proves that a failure resets it to 0.
    uint64_t value = 7;
    EXPECT_FALSE(KxBReadDataLengthChecked(in, c.maximum, value));
    EXPECT_EQ(value, 0u);
    EXPECT_NE(err.Text().find(c.warning), std::string::npos) << err.Text();
  }
  kxisstream in;
  in.open(Bytes({0x01, 0x82}));
  EXPECT_EQ(KxBReadDataLength(in, 257), 257u);  // the maximum itself is allowed
}

TEST(Tag, PredefinedNamesTakeOneByteOthersTheLongForm) {
  kxosstream out;
  ASSERT_TRUE(KxBWriteTag(out, "KxMolTitle"));
  EXPECT_EQ(out.str(), Bytes({25}));

  const std::string longest(1023, 'x');
  kxosstream out2;
  ASSERT_TRUE(KxBWriteTag(out2, longest.c_str()));
  // 1023 = 0x7F + 7 << 7, so the length bytes are 0x7F 0x87.
  EXPECT_EQ(out2.str(), Bytes({0, 0x7F, 0x87}) + longest);

  kxosstream out3;
  EXPECT_FALSE(KxBWriteTag(out3, std::string(1024, 'x').c_str()));
  EXPECT_FALSE(KxBWriteTag(out3, ""));
  EXPECT_TRUE(out3.str().empty());

  // Read back, with a length byte after each tag.
  kxisstream in;
  // Each appended \x80 is a zero length, giving KxBReadTag the following byte it requires.
  const std::string text = out.str() + "\x80" + out2.str() + "\x80";
  in.open(text);
  char name[1024];
  uint8_t id = 0;
  ASSERT_TRUE(KxBReadTag(in, name, id));
  EXPECT_STREQ(name, "KxMolTitle");
  EXPECT_EQ(id, 25);
  // Skips the length byte before the second tag.
  in.get();
  ASSERT_TRUE(KxBReadTag(in, name, id));
  EXPECT_EQ(std::string(name), longest);
  EXPECT_EQ(id, 0);
}

TEST(Tag, ReaderRefusesBadLengthsAndTagsThatEndTheInput) {
  struct Case {
    std::string bytes;
    bool warns;
  };
  // 0x00 0x88 is 8 << 7 = 1024, one past the limit. Only the two bad name lengths should warn; the
  // other cases fail silently.
  const Case cases[] = {
      {Bytes({0, 0x80, 0x80}), true},                               // name length 0
      {Bytes({0, 0x00, 0x88}) + std::string(1025, 'x'), true},     // 1024 bytes
      {Bytes({25}), false},                                          // nothing after the tag
      {Bytes({0, 0x83}) + "abc", false},                            // nothing after the name
      {std::string(), false},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    kxisstream in;
    in.open(c.bytes.data(), c.bytes.size(), true);
    char name[1024];
    uint8_t id = 0;
    EXPECT_FALSE(KxBReadTag(in, name, id)) << c.bytes.size();
    EXPECT_EQ(err.Text().find("error occurred while reading tag in KxBinary file (len =") != std::string::npos,
              c.warns);
  }
}

TEST(Tag, UnassignedIdsReadWithEmptyNameAndWriteBackWithTheirId) {
  kxisstream in;
  in.open(Bytes({7, 0x80}));
  char name[1024];
  uint8_t id = 0;
  ASSERT_TRUE(KxBReadTag(in, name, id));
  EXPECT_STREQ(name, "");
  EXPECT_EQ(id, 7);

  kxosstream out;
  EXPECT_TRUE(KxBWriteTagWithId(out, "", 7));
  // Id 0 keeps the long form even for a predefined name; 0x8A is length 10.
  EXPECT_TRUE(KxBWriteTagWithId(out, "KxMolTitle", 0));  // long form kept as read
  EXPECT_EQ(out.str(), Bytes({7, 0, 0x8A}) + "KxMolTitle");
}

TEST(Tag, PeekLooksWithoutConsuming) {
  kxisstream in;
  in.open(Bytes({25, 0x80}));
  char name[1024];
  ASSERT_TRUE(KxBPeekTag(in, name));
  EXPECT_STREQ(name, "KxMolTitle");
  EXPECT_EQ(in.peek(), 25);
  kxisstream empty;
  EXPECT_FALSE(KxBPeekTag(empty, name));
}

TEST(ReturnString, TextsOfTheCodes) {
  EXPECT_STREQ(KxBReturnString(0), "Success");
  EXPECT_STREQ(KxBReturnString(4), "Incorrect Size");
  EXPECT_STREQ(KxBReturnString(11), "Incorrect Handler Type");
  EXPECT_STREQ(KxBReturnString(12), "Unknown KxBReturn Error");
}

TEST(Writers, ReportBytesThatNeverReachTheStream) {
  RefusingOut out;
  const std::string payload(70000, 'p');
  // The 70000-byte payload overflows the buffer, and the refused flush turns into a false result.
  EXPECT_FALSE(KxBWriteRecord(out, "Big", payload));
  RefusingOut out2;
  out2.write(std::string(65536, 'f'));  // buffer full
  EXPECT_FALSE(KxBWriteTag(out2, "KxMolTitle"));
  EXPECT_FALSE(KxBWriteDataLength(out2, 5));
}

TEST(Payload, IsBoundedAndLeavesTheInputAfterIt) {
  kxisstream in;
  in.open(std::string("abcdef"));
  {
    // The memory stream buffers all six bytes, so the payload is borrowed; reading one byte of it
    // still leaves the input at 'e'.
    KxBPayload p(in, 4);
    ASSERT_TRUE(p.Complete());
    auto& s = p.Stream();
    EXPECT_EQ(s.get(), 'a');  // reads one byte of four
  }
  EXPECT_EQ(in.get(), 'e');
  // Only "ef" remains, fewer than the 5 bytes asked for.
  KxBPayload cut(in, 5);
  EXPECT_FALSE(cut.Complete());
}

TEST(Payload, LongLengthFromASmallInputAllocatesOnlyWhatArrives) {
  // A file stream of three bytes announcing 4 GiB: the block grows only with
  // the bytes that arrive.
  kxtest::TempDir dir;
  kxtest::WriteFileBytes(dir.Path("f"), "abc");
  KxPlatform::kxifstream in;
  ASSERT_TRUE(in.open(dir.Path("f").c_str()));
  in.get();
  // The length is beyond what the file stream buffers, so ReadBounded runs. Its first block is at
  // most 64 KiB and is released on the short read, so Size ends at 0.
  KxBPayload p(in, 4294967295u);
  EXPECT_FALSE(p.Complete());
  EXPECT_LE(p.Size(), 65536u);
}

}  // namespace
