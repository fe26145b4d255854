/*
 * Tests for the toolkit's byte streams. The input tests read lines, tokens and numbers from memory
 * streams (kxisstream) and from ChoppedStream, which hands its text over in pieces of a chosen
 * size so that a refill boundary can fall inside a line ending, token or number. The output tests
 * cover memory streams, the plain kxostream byte counter and a subclass whose Flush fails. Other
 * tests cover whole-stream copies and the scratch buffers. Several tests feed the same text
 * through both input kinds and expect the same result, so a buffering change that breaks only one
 * path is caught.
 */
#include "system/byte_stream.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chopped_stream.h"
#include "system/file_stream.h"

namespace {

using namespace KxPlatform;

using kxtest::ChoppedStream;

// Reads lines with the string form of getline until it returns false. The result is the reference
// the other tests compare against: a text with no bytes gives an empty vector, and a last line
// without an ending is still included.
std::vector<std::string> Lines(kxistream& in) {
  std::vector<std::string> out;
  std::string line;
  while (in.getline(line)) out.push_back(line);
  return out;
}

TEST(ByteStreamLines, EndingsAndControlBytes) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // CR, LF, CRLF and CR CR LF each end exactly one line, and the two CRs of "a\r\rb" also end only
  // one. A final ending adds no empty line, but a second LF does. Control bytes such as \x01 and
  // NUL are dropped, so two NULs alone give one empty line, while tab, \x7f and bytes above 127
  // are kept.
  const Case cases[] = {
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"a\r\r\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"a\r\rb", {"a", "b"}},
      {"x\r\r\ny\rz", {"x", "y", "z"}},
      {"a\x01" "b\tc\x7f\n", {"ab\tc\x7f"}},
      {std::string("\0\0", 2), {""}},
      {"last", {"last"}},
      {"\xc3\xa9t\xc3\xa9\n", {"\xc3\xa9t\xc3\xa9"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // Pieces of 1 and 2 bytes split every CR LF pair and every repeated CR across refills; a piece
    // of 1000 takes each text whole.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{1000}}) {
      ChoppedStream in(c.text, piece);
      EXPECT_EQ(Lines(in), c.lines) << "text '" << c.text << "' piece " << piece;
    }
    // The same text from a memory stream, which has all its bytes at open.
    kxisstream mem;
    mem.open(c.text);
    EXPECT_EQ(Lines(mem), c.lines) << "memory, text '" << c.text << "'";
  }
}

TEST(ByteStreamLines, LongLineSpansBuffers) {
  std::string text(200000, 'q');
  text += "\r\nnext";
  // With pieces of kxstream::kBufferSize bytes, the string getline must gather the line over as
  // many refills as it takes and still find the CR LF after it.
  ChoppedStream in(text, kxstream::kBufferSize);
  EXPECT_EQ(Lines(in), (std::vector<std::string>{std::string(200000, 'q'), "next"}));
}

TEST(ByteStreamLines, CallerBufferCutsLongLines) {
  kxisstream in;
  in.open(std::string("abcdef\nxy\nabc\n"));
  // Room for 4 bytes stores at most 3 bytes and a NUL. The rest of a longer line is skipped, not
  // returned as the next line: "abcdef" gives "abc", then the next read gives "xy".
  char buf[4];
  ASSERT_TRUE(in.getline(buf, 4));
  EXPECT_STREQ(buf, "abc");
  ASSERT_TRUE(in.getline(buf, 4));
  EXPECT_STREQ(buf, "xy");
  ASSERT_TRUE(in.getline(buf, 4));  // exactly fits
  EXPECT_STREQ(buf, "abc");
  EXPECT_FALSE(in.getline(buf, 4));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(in.getline(buf, 0));
}

TEST(ByteStreamLines, CallerBufferReportsTheLengthKept) {
  // Pieces of two bytes: lines and their control bytes straddle refills.
  ChoppedStream in("ab\x01" "c\tdefgh\r\n\nxy", 2);
  // sizeof buf is 6, so 5 bytes are kept. "ab\x01c\tdefgh" loses \x01, becomes "abc\tdefgh" and is
  // cut to "abc\td"; the rest up to CR LF is skipped.
  char buf[6];
  // 99 is a value no read should leave behind, so each check sees the length that the call itself
  // wrote.
  size_t length = 99;
  ASSERT_TRUE(in.getline(buf, sizeof buf, length));
  EXPECT_STREQ(buf, "abc\td");  // the control byte is dropped, the rest cut
  EXPECT_EQ(length, std::strlen(buf));
  // The lone LF after CR LF is an empty line of length 0.
  ASSERT_TRUE(in.getline(buf, sizeof buf, length));
  EXPECT_EQ(length, 0u);
  ASSERT_TRUE(in.getline(buf, sizeof buf, length));
  EXPECT_STREQ(buf, "xy");
  EXPECT_EQ(length, 2u);
  // At the end the call fails and still sets length to 0.
  EXPECT_FALSE(in.getline(buf, sizeof buf, length));
  EXPECT_EQ(length, 0u);
}

// Lines of every length around the sixteen-byte pieces and the caller's
// room, ending in LF, CRLF, CR or the stream's end, some with a control
// byte or a tab inside: each read into the caller's buffer keeps the first
// bytes of the line that the string read gives, as many as fit.
TEST(ByteStreamLines, CallerBufferKeepsWhatFitsOfEachLine) {
  // Builds 120 lines with lengths 0 to 119, so every cut point around each room and piece size
  // occurs. The letters depend on both the position and the line length.
  std::string text;
  const char* endings[] = {"\n", "\r\n", "\r", "\n"};
  for (size_t n = 0; n < 120; ++n) {
    std::string line;
    for (size_t i = 0; i < n; ++i) line += static_cast<char>('a' + (i * 7 + n) % 26);
    // Lines with n % 5 == 1 get \x01 in the middle, for example index 3 when n is 6. The reads
    // drop that byte, so such a line is one byte shorter than n.
    if (n % 5 == 1) line[n / 2] = '\x01';
    if (n % 7 == 3) line[n / 3] = '\t';
    // endings[n % 4] cycles LF, CR LF, CR, LF.
    text += line + endings[n % 4];
  }
  text += std::string(90, 'z');  // no line end
  // With piece 0, the buffer reads go to a memory stream and the reference comes from a single
  // ChoppedStream piece holding the whole text.
  for (size_t piece : {size_t{7}, size_t{1000}, size_t{0}}) {
    std::vector<std::string> whole;
    {
      // The reference lines come from the string getline over the same pieces.
      ChoppedStream in(text, piece == 0 ? text.size() : piece);
      whole = Lines(in);
    }
    // Rooms 15, 16 and 17 straddle sixteen bytes. Room 1 keeps one byte of each line, and 200
    // exceeds every line, including the 90-byte last one.
    for (size_t room : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{32}, size_t{80}, size_t{200}}) {
      kxisstream mem;
      ChoppedStream chopped(text, piece == 0 ? text.size() : piece);
      // Both streams are built every round; the piece value picks the one to read.
      kxistream& in = piece == 0 ? static_cast<kxistream&>(mem) : chopped;
      if (piece == 0) mem.open(text);
      // room + 1 bytes: up to room bytes of the line plus the terminating NUL.
      std::vector<char> buf(room + 1);
      size_t length = 0;
      for (const std::string& line : whole) {
        ASSERT_TRUE(in.getline(buf.data(), buf.size(), length)) << line;
        // substr stops at a shorter line's own length, so for room 200 kept is the whole line.
        const std::string kept = line.substr(0, room);
        ASSERT_EQ(length, kept.size()) << "room " << room << " piece " << piece << " line '" << line << "'";
        ASSERT_EQ(std::string(buf.data()), kept) << "room " << room << " piece " << piece;
      }
      EXPECT_FALSE(in.getline(buf.data(), buf.size(), length));
    }
  }
}

TEST(ByteStreamLines, SkipLine) {
  // "one\r\r\n" is skipped as a single line even though 2-byte pieces split it. A last line
  // without an ending is skipped with success; only a call at the end fails.
  ChoppedStream in("one\r\r\ntwo\nthree", 2);
  EXPECT_TRUE(in.skipline());
  EXPECT_EQ(in.get(), 't');
  EXPECT_TRUE(in.skipline());
  EXPECT_TRUE(in.skipline());  // end without a line ending
  EXPECT_FALSE(in.skipline());
}

TEST(ByteStreamTokens, WhiteSpaceControlAndCut) {
  kxisstream in;
  in.open(std::string("ab\x01" "c  d\te\xff\nlongtoken rest\nnext"));
  // Room for 5 keeps at most 4 bytes of a token. Tokens end at blanks, tabs and line ends; the
  // \x01 inside the first token is dropped, and \xff is kept.
  char buf[5];
  std::vector<std::string> got;
  while (in.gettoken(buf, sizeof buf)) got.push_back(buf);
  // "  " gives an empty token; "longtoken" keeps 4 bytes and skips its line.
  EXPECT_EQ(got, (std::vector<std::string>{"abc", "", "d", "e\xff", "long", "next"}));
  // After the last token the call fails and leaves an empty string.
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(in.gettoken(buf, 0));
}

TEST(ByteStreamNumbers, TokensConvertAsDocumented) {
  struct Case {
    const char* text;
    int i;
    unsigned u;
    short s;
    unsigned short us;
    long l;
    unsigned long ul;
  };
  // A token converts from its leading digits, so "12abc" gives 12, and it gives 0 when it has no
  // digits or is out of range. long and unsigned long follow the 32-bit rows: 2147483648 is 0 as
  // long, and 4294967296 is 0 even as unsigned long. Negative text wraps for unsigned types: -1
  // gives 4294967295. short and unsigned short keep the low 16 bits of the int value: 70000 -
  // 65536 = 4464, and 2147483647 gives 0xffff, that is -1 and 65535.
  const Case cases[] = {
      {"12abc", 12, 12, 12, 12, 12, 12},
      {"abc", 0, 0, 0, 0, 0, 0},
      {"+7", 7, 7, 7, 7, 7, 7},
      {"2147483647", INT_MAX, 2147483647u, -1, 65535, 2147483647L, 2147483647UL},
      {"2147483648", 0, 2147483648u, 0, 0, 0, 2147483648UL},
      {"4294967295", 0, 4294967295u, 0, 0, 0, 4294967295UL},
      {"4294967296", 0, 0, 0, 0, 0, 0},
      {"-1", -1, 4294967295u, -1, 65535, -1, 4294967295UL},
      {"-2147483648", INT_MIN, 2147483648u, 0, 0, INT_MIN, 2147483648UL},
      {"-2147483649", 0, 0, 0, 0, 0, 0},
      {"70000", 70000, 70000, 4464, 4464, 70000, 70000},
      {"99999999999999999999999", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    kxisstream in;
    // Six copies of the token, one per target, read in the order int, unsigned, short, unsigned
    // short, long, unsigned long.
    const std::string text = std::string(c.text) + " " + c.text + " " + c.text + " " + c.text + " " + c.text + " " +
                             c.text;
    in.open(text);
    // The start values match no expected result, so a target the extraction leaves alone fails its
    // check.
    int i = -99;
    unsigned u = 99;
    short s = -99;
    unsigned short us = 99;
    long l = -99;
    unsigned long ul = 99;
    in >> i >> u >> s >> us >> l >> ul;
    EXPECT_EQ(i, c.i) << c.text;
    EXPECT_EQ(u, c.u) << c.text;
    EXPECT_EQ(s, c.s) << c.text;
    EXPECT_EQ(us, c.us) << c.text;
    EXPECT_EQ(l, c.l) << c.text;
    EXPECT_EQ(ul, c.ul) << c.text;
  }
}

TEST(ByteStreamNumbers, Reals) {
  struct Case {
    const char* text;
    double d;
  };
  // Reals take the leading part of a token ("-0.25xyz"), accept hexadecimal ("0x10" gives 16) and
  // a plus sign. They give 0 for a token with no number or for a value beyond double range such as
  // 1e400.
  const Case cases[] = {
      {"1.5e3", 1500.0}, {"-0.25xyz", -0.25}, {"abc", 0.0}, {"1e400", 0.0}, {"0x10", 16.0}, {"+3", 3.0},
  };
  for (const Case& c : cases) {
    kxisstream in;
    in.open(std::string(c.text));
    double d = -1;
    in >> d;
    EXPECT_EQ(d, c.d) << c.text;
  }
  kxisstream in;
  in.open(std::string("1e39 2.5"));
  float f = 0;
  in >> f;
  EXPECT_TRUE(std::isinf(f));  // the double is narrowed, not refused
  in >> f;
  EXPECT_EQ(f, 2.5f);
}

TEST(ByteStreamNumbers, SpacingEmptyTokensAndEnd) {
  kxisstream in;
  in.open(std::string("12 34"));
  int a = -1, b = -1, c = -1;
  in >> a >> b >> c;
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
  EXPECT_EQ(c, 0);  // input exhausted

  // Opening again replaces the text and reading starts over at its first byte.
  in.open(std::string("12  34"));
  in >> a >> b >> c;
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 0);  // empty token, one blank consumed
  EXPECT_EQ(c, 34);
}

TEST(ByteStreamNumbers, TokenAcrossRefillsOrWithControlBytes) {
  for (size_t piece : {size_t{1}, size_t{3}}) {
    // Pieces of 1 and 3 split 123456 and -7.25 across refills. The \x01 inside "8\x019" is
    // dropped, so the third number is 89.
    ChoppedStream in("123456 -7.25\n8\x01" "9 ", piece);
    int a = 0, c = 0;
    double b = 0;
    in >> a >> b >> c;
    EXPECT_EQ(a, 123456) << piece;
    EXPECT_EQ(b, -7.25) << piece;
    EXPECT_EQ(c, 89) << piece;
  }
}

// A memory stream parses number tokens in place; a stream refilled one byte
// at a time gathers them first. Over garbage both must give the same values
// and stop at the same place.
TEST(ByteStreamNumbers, InPlaceAndGatheredTokensAgreeOnGarbage) {
  // The bytes that can start, continue or end numbers (digits, signs, point, exponent and hex
  // letters, a few other letters, blanks), plus control and high bytes. Random texts drawn from
  // them hit partial numbers and dropped bytes.
  static const char kBytes[] = "0123456789 \t\n\r\v-+.eExXinfa\x01\x7f\xa0\xff";
  uint32_t seed = 12345;
  // A fixed-seed linear congruential generator, so every run draws the same texts; the shift keeps
  // the higher bits of each step.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Texts of 0 to 23 bytes; sizeof kBytes - 1 leaves out the terminating NUL.
    for (uint32_t n = next() % 24; n > 0; --n) text.push_back(kBytes[next() % (sizeof kBytes - 1)]);
    kxisstream mem;
    mem.open(text);
    ChoppedStream chopped(text, 1);
    // Five reads of randomly chosen types per text, so each later read starts wherever the earlier
    // ones stopped. The start values differ (1 and 2), so both sides must store a result for the
    // values to agree.
    for (int k = 0; k < 5; ++k) {
      const uint32_t kind = next() % 3;
      if (kind == 0) {
        int a = 1, b = 2;
        mem >> a;
        chopped >> b;
        ASSERT_EQ(a, b) << "text '" << text << "'";
      } else if (kind == 1) {
        unsigned a = 1, b = 2;
        mem >> a;
        chopped >> b;
        ASSERT_EQ(a, b) << "text '" << text << "'";
      } else {
        double a = 1, b = 2;
        mem >> a;
        chopped >> b;
        // NaN never equals itself, so two NaN results count as agreement.
        ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "text '" << text << "'";
      }
      // tell() must match as well: both paths must consume the same bytes.
      ASSERT_EQ(mem.tell(), chopped.tell()) << "text '" << text << "'";
    }
  }
}

TEST(ByteStreamInput, BulkReadsAndRawBytes) {
  kxisstream in;
  in.open(std::string("hello world"));
  EXPECT_EQ(in.peek(), 'h');
  char buf[8];
  // read returns the number of bytes taken, and LastCount records the same number.
  EXPECT_EQ(in.read(buf, 5), 5u);
  EXPECT_EQ(in.LastCount(), 5u);
  std::string s;
  EXPECT_EQ(in.readstring(s, 3), 3u);
  EXPECT_EQ(s, " wo");
  EXPECT_EQ(in.read(buf, 0), 0u);
  in >> s;
  EXPECT_EQ(s, "rld");
  EXPECT_EQ(in.LastCount(), 3u);
  // At the end, peek and get return -1, and char extraction stores that as byte 255.
  EXPECT_EQ(in.peek(), -1);
  EXPECT_EQ(in.get(), -1);
  char c = 0;
  in >> c;
  EXPECT_EQ(static_cast<unsigned char>(c), 255);
  // At the end readstring returns 0 and empties s.
  EXPECT_EQ(in.readstring(s, 10), 0u);
  EXPECT_EQ(s, "");
}

TEST(ByteStreamInput, BoolConsumesAnyByte) {
  kxisstream in;
  // Any byte read, even '0', gives true; extraction at the end gives false.
  in.open(std::string("0", 1));
  bool b = false;
  in >> b;
  EXPECT_TRUE(b);
  in >> b;
  EXPECT_FALSE(b);
}

TEST(ByteStreamInput, Skip) {
  ChoppedStream in("0123456789", 3);
  EXPECT_TRUE(in.skip(0));
  // A negative count is refused.
  EXPECT_FALSE(in.skip(-1));
  EXPECT_TRUE(in.skip(4));
  EXPECT_EQ(in.get(), '4');
  // After '4' only 5 bytes remain ('5' to '9'), so skipping 6 fails and leaves the stream
  // exhausted.
  EXPECT_FALSE(in.skip(6));
  EXPECT_TRUE(in.Exhausted());
}

TEST(MemoryInput, OpenBorrowCopyAndRefusals) {
  kxisstream in;
  EXPECT_TRUE(in.Exhausted());
  // Refused opens: null data, a zero size, an empty string. The stream stays exhausted at position
  // 0.
  EXPECT_FALSE(in.open(nullptr, 5, false));
  EXPECT_FALSE(in.open("abc", 0, true));
  EXPECT_FALSE(in.open(std::string()));
  EXPECT_TRUE(in.Exhausted());
  EXPECT_EQ(in.tell(), 0u);

  char block[] = "xyz";
  ASSERT_TRUE(in.open(block, 3, false));
  EXPECT_TRUE(in.EndFlag());  // all data already buffered
  EXPECT_FALSE(in.Exhausted());
  EXPECT_EQ(in.KnownSize(), 3u);
  block[0] = 'B';  // borrowed: the stream sees the caller's bytes
  EXPECT_EQ(in.get(), 'B');
  EXPECT_EQ(in.tell(), 1u);

  // True as the last argument copies the block, so the later change to 'C' is not seen and the
  // earlier 'B' is read.
  ASSERT_TRUE(in.open(block, 3, true));
  block[0] = 'C';
  EXPECT_EQ(in.get(), 'B');
  EXPECT_FALSE(in.open("name"));  // memory streams open no names
  // reset returns the stream to the state of a new one.
  in.reset();
  EXPECT_TRUE(in.Exhausted());
  EXPECT_EQ(in.tell(), 0u);
}

TEST(MemoryOutput, CollectsAndCountsBytes) {
  kxosstream out;
  const std::string big(70000, 'z');
  EXPECT_EQ(out.write(big), 70000u);
  EXPECT_EQ(out.tell(), 70000u);
  EXPECT_EQ(out.str(), big);
  EXPECT_EQ(out.str(), big);  // str() keeps the bytes
  // clear drops the bytes and the position; the stream stays usable, as the next insertion shows.
  out.clear();
  EXPECT_EQ(out.tell(), 0u);
  EXPECT_EQ(out.str(), "");
  out << "after";
  EXPECT_EQ(out.str(), "after");
}

TEST(ByteStreamOutput, NumberAndTextFormats) {
  auto fmt = [](auto v) {
    kxosstream o;
    o << v;
    return o.str();
  };
  // Floating values are written with six decimals: 1e-7 becomes 0.000000 and -2.0000005 becomes
  // -2.000001.
  EXPECT_EQ(fmt(1e-7), "0.000000");
  EXPECT_EQ(fmt(1.5), "1.500000");
  EXPECT_EQ(fmt(-2.0000005), "-2.000001");
  EXPECT_EQ(fmt(0.5f), "0.500000");
  // DBL_MAX has 309 integer digits; with the point and six decimals that makes 316 characters.
  EXPECT_EQ(fmt(DBL_MAX).size(), 316u);
  EXPECT_EQ(fmt(-42), "-42");
  EXPECT_EQ(fmt(42u), "42");
  EXPECT_EQ(fmt(short{-5}), "-5");
  EXPECT_EQ(fmt(static_cast<unsigned short>(65535)), "65535");
  EXPECT_EQ(fmt(-5000000000L), "-5000000000");
  EXPECT_EQ(fmt(4294967295UL), "4294967295");
  EXPECT_EQ(fmt(ULLONG_MAX), "18446744073709551615");
  EXPECT_EQ(fmt(LLONG_MIN), "-9223372036854775808");
  EXPECT_EQ(fmt(true), "1");
  EXPECT_EQ(fmt(false), "0");
  EXPECT_EQ(fmt('c'), "c");
  EXPECT_EQ(fmt(static_cast<const char*>(nullptr)), "");

  kxosstream o;
  const std::string with_nul("a\0b", 3);
  // Insertion of a std::string stops at its first NUL, while write takes all 3 bytes.
  o << with_nul;
  EXPECT_EQ(o.str(), "a");
  o.write(with_nul);
  EXPECT_EQ(o.str(), std::string("aa\0b", 4));
  o.clear();
  // kxends writes a NUL byte and kxendl writes a LF.
  o << "x" << kxends << "y" << kxendl;
  EXPECT_EQ(o.str(), std::string("x\0y\n", 4));
}

// Output whose destination accepts `room` bytes in all, then refuses.
class RefusingStream : public kxostream {
 public:
  explicit RefusingStream(size_t room) : room_(room) {}
  // cur_ - beg_ is the number of bytes waiting in the buffer. When it exceeds the remaining room,
  // end_flag_ is set and later flushes report failure. room_ then drops to 0, otherwise it drops
  // by n: room 10 with 4 pending leaves 6.
  bool Flush() override {
    const size_t n = static_cast<size_t>(cur_ - beg_);
    if (n > room_) end_flag_ = true;
    room_ = n > room_ ? 0 : room_ - n;
    return kxostream::Flush();
  }

 private:
  // The bytes still accepted; the guarded subtraction keeps it from wrapping below 0.
  size_t room_;
};

TEST(ByteStreamOutput, FailedFlushDropsAndReportsZero) {
  // Room 0: the first flush that has any pending bytes fails.
  RefusingStream out(0);
  const std::string big(70000, 'z');
  EXPECT_EQ(out.write(big), 0u);
  EXPECT_EQ(out.LastCount(), 65536u);  // taken into the buffer before the failure
  EXPECT_EQ(out.write("a", 1), 1u);    // room again in the buffer ...
  EXPECT_FALSE(out.Flush());           // ... but the failure stays
}

TEST(ByteStreamOutput, ClosedStreamTakesNothing) {
  kxostream counter;  // open byte counter
  counter << "abc" << 12;
  // "abc" and 12 are 3 + 2 bytes; the counter keeps no bytes, only their count.
  EXPECT_EQ(counter.tell(), 5u);
  // After close, every write, put and insertion is dropped, and tell() reads 0.
  counter.close();
  EXPECT_EQ(counter.write("abc", 3), 0u);
  counter.put('x') << "more" << 1.0 << kxendl;
  EXPECT_EQ(counter.tell(), 0u);
  EXPECT_FALSE(counter.open("anything"));
  EXPECT_EQ(counter.write(nullptr, size_t{3}), 0u);

  kxosstream mem;
  mem.close();  // a closed memory stream flushes "successfully" but has no room
  EXPECT_EQ(mem.write("abc", 3), 0u);
  mem.put('x');
  EXPECT_EQ(mem.str(), "");
  // A negative length writes nothing.
  EXPECT_EQ(mem.write("abc", int64_t{-1}), 0u);
}

TEST(ByteStreamCopy, WholeStreamInPieces) {
  std::string data(10000, '\0');
  // i * 7 runs through byte values including NUL, so the copy must be byte exact.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  kxisstream in;
  in.open(data);
  kxosstream out;
  in >> out;
  EXPECT_EQ(out.str(), data);
  // LastCount is expected to hold 1808 = 10000 - 2 * 4096, the remainder after two 4096-byte
  // chunks.
  EXPECT_EQ(in.LastCount(), 10000u - 2 * 4096u);
  EXPECT_TRUE(in.Exhausted());
  in >> out;  // exhausted input copies nothing
  EXPECT_EQ(out.str().size(), 10000u);

  ChoppedStream chopped(data, 333);
  kxosstream out2;
  // Insertion with an input stream on the right copies it into the output, here from 333-byte
  // pieces.
  out2 << chopped;
  EXPECT_EQ(out2.str(), data);
}

TEST(Scratch, InlineUpToTheLimitThenHeap) {
  EXPECT_EQ(KxStackAllocLimit(), 4096u);
  // 4096 - 16 = 4080 bytes stay inline, but 4081 go to the heap, so a request may use at most 16
  // bytes less than KxStackAllocLimit() inline.
  KxScratchBuffer fits(4096 - 16);
  EXPECT_TRUE(fits.OnStack());
  KxScratchBuffer big(4096 - 15);
  EXPECT_FALSE(big.OnStack());
  // Index 4080 is the last byte of the 4081-byte heap block.
  static_cast<char*>(big.data())[4080] = 1;
  // 600 doubles take 4800 bytes, above the limit.
  KxScratchArray<double> arr(600);
  EXPECT_FALSE(arr.OnStack());
  arr[599] = 1.0;
  // Sizes whose byte count would overflow (SIZE_MAX - 3 bytes, or SIZE_MAX / 4 doubles) must throw
  // std::bad_alloc rather than wrap around to a small block.
  EXPECT_THROW(KxScratchBuffer(SIZE_MAX - 3), std::bad_alloc);
  EXPECT_THROW(KxScratchArray<double>(SIZE_MAX / 4), std::bad_alloc);
}

}  // namespace
