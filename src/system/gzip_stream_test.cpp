/*
 * Exercises kxogzstream and kxigzstream against each other, against members made by
 * KxCompressBuffer with "gz" and, where installed, against the gzip and pigz command-line tools.
 * The writing tests check the fixed header, when compressed bytes reach the sink, completion on
 * close or destruction, and failure when the inner file refuses bytes. The reading tests push
 * in-memory inputs through ReadAll and compare the decoded data, failed() and the exact stderr
 * lines captured by StderrCapture with the messages the header lists. The read-ahead tests record
 * every Fill with Trace and require the same pieces, messages and message timing whether or not
 * decoding moves to the second thread.
 */
#include "system/gzip_stream.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "system/compress.h"
#include "test_support.h"

namespace {

using KxPlatform::kxifstream;
using KxPlatform::kxigzstream;
using KxPlatform::kxisstream;
using KxPlatform::kxofstream;
using KxPlatform::kxogzstream;
using KxPlatform::kxosstream;

// These must match the header's messages character for character, because the damage tests compare
// whole captured lines or their prefixes.
const std::string kTruncatedLine = "kxigzstream read error: compressed data ends inside a member";
const std::string kCrcLine = "kxigzstream crc error: data does not match its CRC-32";
const std::string kHeaderLine = "kxigzstream header error: unknown method or flags";
const std::string kLengthLine = "kxigzstream length error: data does not match its stored length";
const std::string kTrailingLine = "kxigzstream warning: data after the last member ignored";

// Deterministic, highly compressible text: repeated fixed-width lines that differ only in one
// random number. The result is cut to exactly n bytes, so a size can sit exactly on a buffer
// boundary.
std::string SampleText(size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(n);
  while (s.size() < n) s += "  " + std::to_string(rng() % 100000) + "  0.0000 C   0  0  0  0\n";
  s.resize(n);
  return s;
}

// Each byte is the low byte of an mt19937 draw, so deflate cannot shrink the data much. That keeps
// compressed blocks nearly as large as the input.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Members for the reading tests come from KxCompressBuffer, not from kxogzstream, so the reader is
// not only checked against its own writer.
std::string Gzip(const std::string& data) {
  std::string out;
  KxPlatform::KxCompressBuffer(out, data.data(), data.size(), "gz");
  return out;
}

struct ReadResult {
  std::string data;
  bool failed;
};

// Everything a gzip stream delivers from `input`, and whether it failed.
ReadResult ReadAll(const std::string& input) {
  kxisstream source;
  source.open(input.data(), input.size(), false);
  kxigzstream gz(&source, false);
  ReadResult r;
  gz >> r.data;
  r.failed = gz.failed();
  EXPECT_TRUE(gz.Exhausted());
  return r;
}

bool HaveTool(const char* name) {
  // `command -v` exits with 0 only when the tool is found on PATH. Its output is discarded, so
  // only the exit status matters.
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// ---------------------------------------------------------------------------
// Writing

TEST(GzipOutput, FilesReadBackThroughGzipToolAndOurReader) {
  // The test skips before touching the file system, because every case here needs the gzip tool.
  if (!HaveTool("gzip")) GTEST_SKIP() << "gzip not installed";
  kxtest::TempDir dir;
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"one full buffer", SampleText(65536)},
      {"buffer plus one", SampleText(65537)},
      {"text", SampleText(200000)},
      {"incompressible", RandomBytes(150000, 7)},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path("out.gz");
    {
      // The wrapper owns the kxofstream (owns = true), so close() and the end of the scope also
      // release the file.
      kxogzstream gz(new kxofstream(path.c_str()), true);
      EXPECT_EQ(gz.write(c.data), c.data.size()) << c.name;
      gz.close();
      EXPECT_FALSE(gz.failed()) << c.name;
    }
    const std::string file = kxtest::ReadFileBytes(path);
    // A 10-byte header and an 8-byte trailer leave room for at least two deflate bytes, even for
    // the empty case.
    ASSERT_GE(file.size(), 20u) << c.name;
    EXPECT_EQ(file.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x0b", 10)) << c.name;
    // Decoding with the real gzip tool checks the format. The ReadAll on the next lines checks our
    // reader on the same bytes.
    ASSERT_EQ(Shell("gzip -dc " + path + " > " + dir.Path("plain")), 0) << c.name;
    EXPECT_EQ(kxtest::ReadFileBytes(dir.Path("plain")), c.data) << c.name;
    EXPECT_EQ(ReadAll(file).data, c.data) << c.name;
  }
}

TEST(GzipOutput, FlushHoldsBytesUntilTheMemberIsCompleted) {
  kxosstream sink;
  kxogzstream gz(&sink, false);
  gz.write(std::string("C1CC1\n"));
  gz.flush();
  // Six bytes are far below the 65536-byte threshold, and flush() alone emits nothing, so the sink
  // stays empty.
  EXPECT_EQ(sink.str(), "");
  // Size() reports tell(), the count of uncompressed bytes accepted, not compressed output.
  EXPECT_EQ(gz.Size(), 6u);
  gz.close();
  EXPECT_EQ(ReadAll(sink.str()).data, "C1CC1\n");
}

TEST(GzipOutput, DestructionCompletesTheMember) {
  kxosstream sink;
  const std::string text = SampleText(100000);
  { kxogzstream(&sink, false).write(text); }
  EXPECT_EQ(ReadAll(sink.str()).data, text);

  kxosstream empty_sink;
  { kxogzstream gz(&empty_sink, false); }
  // A stream that never received a byte still writes a full empty member. It must match
  // KxCompressBuffer's bytes for empty input exactly.
  EXPECT_EQ(empty_sink.str(), Gzip(""));
}

TEST(GzipOutput, OneMemberPerStreamLaterWritesFail) {
  kxosstream sink;
  kxogzstream gz(&sink, false);
  gz.write(std::string("abc"));
  gz.Finish();
  EXPECT_EQ(ReadAll(sink.str()).data, "abc");
  // After Finish the member is complete, so a write larger than one buffer is refused completely
  // and returns 0.
  EXPECT_EQ(gz.write(std::string(70000, 'x')), 0u);
}

TEST(GzipOutput, RefusedWriteFailsTheStream) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // /dev/full accepts opening but refuses every write with "no space left on device", so the only
  // failure comes from the inner stream.
  kxogzstream gz(new kxofstream("/dev/full"), true);
  const std::string data = RandomBytes(1 << 20, 3);
  size_t written = 0;
  // 1 MiB of incompressible data in 64 KiB chunks forces many compressed blocks to the file while
  // writing is still going on. At least one write must therefore come back short.
  for (size_t at = 0; at < data.size(); at += 65536) written += gz.write(data.data() + at, size_t{65536});
  EXPECT_LT(written, data.size());
  EXPECT_TRUE(gz.failed());
}

// A small member fits in the file stream's buffer, so the disk refuses it
// only at the final flush of close().
TEST(GzipOutput, FullDiskAtCloseFailsTheStream) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  kxogzstream gz(new kxofstream("/dev/full"), true);
  // 50000 bytes stay under the 65536-byte threshold, so nothing is compressed or written yet and
  // failed() is still false.
  EXPECT_EQ(gz.write(SampleText(50000)), 50000u);
  EXPECT_FALSE(gz.failed());
  gz.close();
  EXPECT_TRUE(gz.failed());
}

// Copies through `<<` stop at the output's end flag, so a full compressed
// block must not raise it.
TEST(GzipOutput, WholeStreamCopyDeliversEverything) {
  // Incompressible data leaves the 16384-byte output block exactly full
  // after most buffers.
  const std::string data = RandomBytes(400000, 1) + SampleText(300000);
  kxisstream source;
  source.open(data.data(), data.size(), false);
  kxosstream sink;
  {
    kxogzstream gz(&sink, false);
    // Copies the whole source through operator<<. This only ends when the source is exhausted,
    // which fails if a full 16384-byte output block raised the end flag early.
    gz << source;
    EXPECT_TRUE(source.Exhausted());
    gz.close();
    EXPECT_FALSE(gz.failed());
  }
  EXPECT_EQ(ReadAll(sink.str()).data, data);
}

// ---------------------------------------------------------------------------
// Reading

TEST(GzipInput, ReadsFilesMadeByGzipAndPigz) {
  kxtest::TempDir dir;
  // Text followed by random bytes gives both compressible and incompressible deflate blocks within
  // one member.
  const std::string text = SampleText(300000, 5) + RandomBytes(20000, 5);
  kxtest::WriteFileBytes(dir.Path("in"), text);
  struct Case {
    const char* tool;
    const char* command;
  };
  const Case cases[] = {
      {"gzip", "gzip -1 -c"},  {"gzip", "gzip -9 -c"}, {"gzip", "gzip -N -c"},  // -N stores the name
      {"pigz", "pigz -c"},
  };
  int ran = 0;
  for (const Case& c : cases) {
    // Missing tools are skipped one by one. The test is skipped as a whole only if none of them
    // ran.
    if (!HaveTool(c.tool)) continue;
    ++ran;
    ASSERT_EQ(Shell(std::string(c.command) + " " + dir.Path("in") + " > " + dir.Path("in.gz")), 0) << c.command;
    kxigzstream gz(new kxifstream(dir.Path("in.gz").c_str()), true);
    std::string back;
    gz >> back;
    EXPECT_EQ(back, text) << c.command;
    EXPECT_FALSE(gz.failed()) << c.command;
  }
  if (ran == 0) GTEST_SKIP() << "neither gzip nor pigz installed";
}

TEST(GzipInput, ReadsRealCompressedFixtures) {
  if (!HaveTool("gzip")) GTEST_SKIP() << "gzip not installed";
  // Every .gz file under the test data directory is decoded twice, by gzip and by our reader, and
  // the two outputs must agree byte for byte.
  const std::filesystem::path root = kxtest::DataPath("");
  kxtest::TempDir dir;
  int seen = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".gz") continue;
    ++seen;
    const std::string path = entry.path().string();
    // The path is quoted for the shell because fixture paths can contain spaces.
    ASSERT_EQ(Shell("gzip -dc '" + path + "' > " + dir.Path("plain")), 0) << path;
    kxigzstream gz(new kxifstream(path.c_str()), true);
    std::string back;
    gz >> back;
    EXPECT_EQ(back, kxtest::ReadFileBytes(dir.Path("plain"))) << path;
    EXPECT_FALSE(gz.failed()) << path;
  }
  EXPECT_GT(seen, 0);
}

TEST(GzipInput, ConcatenatedMembersDecodeAsOneStream) {
  const std::string a = SampleText(40000, 1), b = SampleText(50000, 2);
  kxtest::StderrCapture err;
  EXPECT_EQ(ReadAll(Gzip(a) + Gzip(b)).data, a + b);
  // An empty member between two others adds no data and must not end the stream early.
  EXPECT_EQ(ReadAll(Gzip(a) + Gzip("") + Gzip(b)).data, a + b);
  // Clean concatenation is no warning case: stderr must stay completely empty.
  EXPECT_EQ(err.Text(), "");
}

TEST(GzipInput, BytesAfterTheLastMemberAreDroppedWithAWarning) {
  const std::string a = SampleText(40000, 1), b = SampleText(50000, 2);
  // The tails are: plain text, one byte, a run of zero bytes (which starts with no magic) and a
  // long random block that spans several 16384-byte pieces.
  const std::string cases[] = {"plain tail\n", "x", std::string(512, '\0'), RandomBytes(40000, 3)};
  for (const std::string& tail : cases) {
    for (const std::string& members : {Gzip(a), Gzip(b) + Gzip(a)}) {
      kxtest::StderrCapture err;
      const ReadResult r = ReadAll(members + tail);
      // The one-member input is the shorter one, so its compressed size tells which decoded text
      // to expect.
      EXPECT_EQ(r.data, members.size() == Gzip(a).size() ? a : b + a) << tail.size();
      EXPECT_FALSE(r.failed) << "the members are whole";
      EXPECT_EQ(err.Lines(), std::vector<std::string>{kTrailingLine}) << tail.size();
    }
  }
  // A rewind meets the bytes again without a second line.
  const std::string input = Gzip(a) + "tail";
  kxisstream source;
  source.open(input.data(), input.size(), false);
  kxigzstream gz(&source, false);
  kxtest::StderrCapture err;
  // Size() decodes once, reaching the tail and printing the warning. The read that follows needs a
  // rewind and meets the tail again.
  EXPECT_EQ(gz.Size(), a.size());
  std::string back(a.size() + 10, '\0');
  // The buffer is 10 bytes larger than the data, so the read must stop short at the member's end.
  EXPECT_EQ(gz.read(back.data(), back.size()), a.size());
  EXPECT_EQ(err.Lines(), std::vector<std::string>{kTrailingLine});
  EXPECT_FALSE(gz.failed());
}

TEST(GzipInput, PlainInputPassesThroughUnchanged) {
  // A later 16384-byte piece that starts with the gzip magic stays plain.
  std::string tricky = SampleText(16384) + "\x1f\x8b\x08" + SampleText(20000, 9);
  // Inputs shorter than a header, the magic bytes in reverse order, text and random bytes must all
  // come out unchanged, with no stderr output.
  const std::string cases[] = {"", "a", "ab", "\x8b\x1f", SampleText(100000), tricky, RandomBytes(70000, 4)};
  for (const std::string& c : cases) {
    kxtest::StderrCapture err;
    const ReadResult r = ReadAll(c);
    EXPECT_EQ(r.data, c) << "size " << c.size();
    EXPECT_FALSE(r.failed) << "size " << c.size();
    EXPECT_EQ(err.Text(), "");
  }
}

TEST(GzipInput, SkipsOptionalHeaderFields) {
  const std::string text = SampleText(30000);
  // The KxCompressBuffer member has no optional fields. Its first 10 bytes are replaced below by a
  // header that carries all four.
  const std::string member = Gzip(text);
  // FHCRC, FEXTRA, FNAME and FCOMMENT, in the order the format puts them.
  std::string header("\x1f\x8b\x08\x1e\x01\x02\x03\x04\x00\x03", 10);
  // FEXTRA is a two-byte little-endian length (5) followed by that many bytes. FNAME and FCOMMENT
  // each end at a zero byte.
  header += std::string("\x05\x00" "extra", 7);
  header += std::string("name.sdf\0", 9);
  header += std::string("a comment\0", 10);
  // The two FHCRC bytes are arbitrary here, so the reader skips them and does not check them.
  header += "\x12\x34";
  const ReadResult r = ReadAll(header + member.substr(10));
  EXPECT_EQ(r.data, text);
  EXPECT_FALSE(r.failed);
}

TEST(GzipInput, DamageEndsReadingWithWarningAndFailure) {
  const std::string text = SampleText(100000);
  const std::string gz = Gzip(text);
  std::string bad_crc = gz;
  // The trailer is a 4-byte little-endian CRC-32 followed by the 4-byte length. gz.size() - 6
  // falls inside the CRC, and gz.size() - 3 below falls inside the length.
  bad_crc[gz.size() - 6] ^= 0x40;
  std::string bad_length = gz;
  bad_length[gz.size() - 3] ^= 0x01;
  std::string garbled = gz;
  garbled[10] = static_cast<char>(0xff);  // first deflate block of reserved type 3
  std::string method7 = gz;
  // Offset 2 is the method byte and offset 3 the flags. 0x20 is one of the reserved flag bits 5 to
  // 7.
  method7[2] = 7;
  std::string reserved_flag = gz;
  reserved_flag[3] = 0x20;

  struct Case {
    const char* name;
    std::string input;
    std::string line;  // a prefix for zlib's own texts
    bool some_data;    // what was decoded before the damage comes out
  };
  const Case cases[] = {
      {"cut in the deflate data", gz.substr(0, gz.size() / 2), kTruncatedLine, true},
      {"cut in the trailer", gz.substr(0, gz.size() - 5), kTruncatedLine, true},
      {"trailer missing", gz.substr(0, gz.size() - 8), kTruncatedLine, true},
      {"cut in the header", gz.substr(0, 6), kTruncatedLine, false},
      {"only the first magic byte", "\x1f", kTruncatedLine, false},
      {"second member cut", gz + gz.substr(0, 100), kTruncatedLine, true},
      {"crc altered", bad_crc, kCrcLine, true},
      {"stored length altered", bad_length, kLengthLine, true},
      {"first of two members with its length altered", bad_length + gz, kLengthLine, true},
      {"garbled deflate data", garbled, "kxigzstream fill error: ", false},
      {"method 7", method7, kHeaderLine, false},
      {"reserved flag 0x20", reserved_flag, kHeaderLine, false},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    const ReadResult r = ReadAll(c.input);
    EXPECT_TRUE(r.failed) << c.name;
    const std::vector<std::string> lines = err.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << err.Text();
    EXPECT_EQ(lines[0].substr(0, c.line.size()), c.line) << c.name;
    // The output must be a prefix of text + text, which covers both the one-member and the
    // two-member inputs.
    EXPECT_EQ(r.data, (text + text).substr(0, r.data.size())) << c.name;
    // This checks whether the damage was found before or after the first decoded piece came out.
    EXPECT_EQ(!r.data.empty(), c.some_data) << c.name;
  }
  // A CRC or length mismatch is only known at the end: every byte was delivered.
  kxtest::StderrCapture err;
  // The CRC is only checked after the last piece, so every decoded byte has already come out when
  // the error line appears.
  EXPECT_EQ(ReadAll(bad_crc).data, text);
  EXPECT_EQ(ReadAll(bad_length).data, text);
}

TEST(GzipInput, CutCompressedFileNeverReadsAsComplete) {
  const std::string path = kxtest::DataPath("sdf/obabel_ziptest.sdf.gz");
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const std::string whole = kxtest::ReadFileBytes(path);
  kxtest::TempDir dir;
  // Cutting at two thirds of the size leaves whole decodable pieces before the cut point.
  kxtest::WriteFileBytes(dir.Path("cut.sdf.gz"), whole.substr(0, whole.size() * 2 / 3));
  kxtest::StderrCapture err;
  kxigzstream gz(new kxifstream(dir.Path("cut.sdf.gz").c_str()), true);
  std::string line;
  int lines = 0;
  while (gz.getline(line)) ++lines;
  EXPECT_GT(lines, 0);
  EXPECT_TRUE(gz.failed());
  EXPECT_EQ(err.Lines(), std::vector<std::string>{kTruncatedLine});
}

TEST(GzipInput, SeekAndSizeDecodeAgain) {
  const std::string text = SampleText(300000, 3);
  const std::string packed = Gzip(text);
  kxisstream source;
  source.open(packed.data(), packed.size(), false);
  kxigzstream gz(&source, false);

  std::string first;
  ASSERT_EQ(gz.readstring(first, 100000), 100000u);
  EXPECT_EQ(gz.tell(), 100000u);
  // The earlier read went 100000 bytes into the data, so this seek lands behind the current buffer
  // and decodes again from the start of the inner stream.
  ASSERT_TRUE(gz.Seek(0));
  std::string again;
  ASSERT_EQ(gz.readstring(again, 100000), 100000u);
  EXPECT_EQ(again, first);

  // These three seeks take the three paths of Seek in turn: decoding forward, rewinding, and
  // moving only the cursor. The third works because the get after Seek(5) leaves the buffer
  // holding offset 6.
  ASSERT_TRUE(gz.Seek(250000));  // ahead
  EXPECT_EQ(gz.get(), static_cast<unsigned char>(text[250000]));
  ASSERT_TRUE(gz.Seek(5));  // behind the buffer
  EXPECT_EQ(gz.get(), static_cast<unsigned char>(text[5]));
  ASSERT_TRUE(gz.Seek(6));  // inside the buffer
  EXPECT_EQ(gz.get(), static_cast<unsigned char>(text[6]));

  ASSERT_TRUE(gz.Seek(123456));
  // Size() decodes the whole stream and comes back, so tell() and the next byte must still be
  // those at 123456.
  EXPECT_EQ(gz.Size(), text.size());
  EXPECT_EQ(gz.tell(), 123456u);
  EXPECT_EQ(gz.get(), static_cast<unsigned char>(text[123456]));

  // A seek to exactly the length fails, as does a negative one, while the last valid offset is
  // length - 1.
  EXPECT_FALSE(gz.Seek(static_cast<int64_t>(text.size())));
  EXPECT_FALSE(gz.Seek(-1));
  ASSERT_TRUE(gz.Seek(static_cast<int64_t>(text.size()) - 1));
  EXPECT_EQ(gz.get(), static_cast<unsigned char>(text.back()));
  EXPECT_EQ(gz.get(), -1);
  EXPECT_FALSE(gz.failed());
}

TEST(GzipInput, SeekOnAFileRewindsTheFile) {
  kxtest::TempDir dir;
  const std::string text = SampleText(400000, 8);
  // 400000 bytes cover many 16384-byte pieces. The later Seek(10) therefore has to rewind the
  // kxifstream itself.
  kxtest::WriteFileBytes(dir.Path("a.gz"), Gzip(text));
  kxigzstream gz(new kxifstream(dir.Path("a.gz").c_str()), true);
  std::string all;
  gz >> all;
  EXPECT_EQ(all, text);
  ASSERT_TRUE(gz.Seek(10));
  std::string rest;
  gz >> rest;
  EXPECT_EQ(rest, text.substr(10));
  EXPECT_EQ(gz.Size(), text.size());
}

TEST(GzipInput, EmptyInputsDeliverNothingWithoutFailure) {
  kxisstream nothing;
  kxigzstream gz(&nothing, false);
  // An inner stream with no bytes reads as empty plain input: end of data without failure.
  EXPECT_EQ(gz.get(), -1);
  EXPECT_FALSE(gz.failed());
  EXPECT_EQ(gz.Size(), 0u);

  const ReadResult empty_member = ReadAll(Gzip(""));
  EXPECT_EQ(empty_member.data, "");
  EXPECT_FALSE(empty_member.failed);
}

// ---------------------------------------------------------------------------
// Decoding ahead on a second thread

struct PieceTrace {
  std::vector<std::string> pieces;  // each Fill's bytes
  // Each entry is the number of pieces delivered when a stderr line was first seen. This pins when
  // each message appears relative to the data, not just its text.
  std::vector<size_t> message_at;   // pieces delivered when each stderr line appeared
  std::vector<std::string> lines;
  bool failed = false;
};

// Every Fill of a stream over `input` with read-ahead after `after` bytes.
PieceTrace Trace(const std::string& input, uint64_t after) {
  kxtest::StderrCapture err;
  kxisstream source;
  source.open(input.data(), input.size(), false);
  kxigzstream gz(&source, false);
  // UINT64_MAX keeps all decoding in place. Smaller values hand it to the second thread after that
  // many decoded bytes.
  gz.SetReadAhead(after);
  PieceTrace t;
  size_t seen = 0;
  for (;;) {
    const bool more = gz.Fill();
    // The piece is copied from the buffer right away, because the next Fill replaces it.
    if (more) t.pieces.emplace_back(reinterpret_cast<const char*>(gz.BufferBegin()), gz.BufferEnd() - gz.BufferBegin());
    // Lines are counted after every Fill, so a message printed during a Fill is tied to the number
    // of pieces that existed then.
    for (; seen < err.Lines().size(); ++seen) t.message_at.push_back(t.pieces.size());
    if (!more) break;
  }
  t.lines = err.Lines();
  t.failed = gz.failed();
  return t;
}

TEST(GzipReadAhead, SamePiecesAndMessagesAsDecodingInPlace) {
  // 1.5 MB of decoded text is larger than the 512 KiB the second thread may decode ahead, so the
  // reader has to catch up with it repeatedly.
  const std::string text = SampleText(1500000, 5);
  const std::string gz = Gzip(text);
  std::string bad_crc = gz;
  bad_crc[gz.size() - 6] ^= 0x40;
  std::string bad_length = gz;
  // This flips a bit in the top byte of the stored length. The damage case earlier flipped one in
  // its second byte.
  bad_length[gz.size() - 1] ^= 0x10;
  std::string broken = gz;
  broken[gz.size() / 2] ^= 0x55;  // damage in the middle of the deflate data
  const std::string cases[] = {
      gz,
      Gzip(text) + Gzip("") + Gzip(SampleText(300000, 6)),
      gz + "plain tail\n",
      gz.substr(0, gz.size() / 2),
      gz.substr(0, gz.size() - 5),
      gz + gz.substr(0, 100),
      bad_crc,
      bad_length,
      gz + std::string(70000, '\0'),
      broken,
      SampleText(700000, 7),  // plain input never goes to the second thread
  };
  int i = 0;
  for (const std::string& input : cases) {
    SCOPED_TRACE(i++);
    const PieceTrace in_place = Trace(input, UINT64_MAX);
    // A threshold of 0 starts reading ahead before the first piece, 1 right after it, and 100000
    // partway through. Each must match the in-place trace exactly.
    for (uint64_t after : {uint64_t{0}, uint64_t{1}, uint64_t{100000}}) {
      const PieceTrace ahead = Trace(input, after);
      EXPECT_EQ(ahead.pieces, in_place.pieces) << "after " << after;
      EXPECT_EQ(ahead.lines, in_place.lines) << "after " << after;
      EXPECT_EQ(ahead.message_at, in_place.message_at) << "after " << after;
      EXPECT_EQ(ahead.failed, in_place.failed) << "after " << after;
    }
  }
}

TEST(GzipReadAhead, SeekSizeCloseAndDestructionWhileDecodingAhead) {
  const std::string text = SampleText(3000000, 11);
  const std::string packed = Gzip(text);
  kxisstream source;
  source.open(packed.data(), packed.size(), false);
  {
    kxisstream second;  // outlives the stream attached to it below
    kxigzstream gz(&source, false);
    gz.SetReadAhead(0);
    std::string head;
    // With SetReadAhead(0) the second thread is decoding while this first million bytes are read.
    ASSERT_EQ(gz.readstring(head, 1000000), 1000000u);
    EXPECT_EQ(head, text.substr(0, 1000000));
    ASSERT_TRUE(gz.Seek(17));  // behind: the decoding thread is stopped and decoding starts again
    EXPECT_EQ(gz.get(), static_cast<unsigned char>(text[17]));
    ASSERT_TRUE(gz.Seek(2500000));
    EXPECT_EQ(gz.get(), static_cast<unsigned char>(text[2500000]));
    // Size() decodes the whole stream and comes back to the position after the byte at 2500000, so
    // the next get returns text[2500001].
    EXPECT_EQ(gz.Size(), text.size());
    EXPECT_EQ(gz.get(), static_cast<unsigned char>(text[2500001]));
    std::string rest;
    gz >> rest;
    EXPECT_EQ(rest, text.substr(2500002));
    EXPECT_FALSE(gz.failed());
    // Ending the inflater mid-piece keeps the rest of the piece readable.
    ASSERT_TRUE(gz.Seek(1200003));
    // Finish ends the inflater, but the buffer already filled stays. The bytes from the cursor to
    // the buffer end must match the text at the seek position.
    gz.Finish();
    const std::string held(reinterpret_cast<const char*>(gz.BufferCursor()), gz.BufferEnd() - gz.BufferCursor());
    EXPECT_FALSE(held.empty());
    EXPECT_EQ(held, text.substr(1200003, held.size()));
    // Another source attached after a close starts a new decode.
    gz.Close();
    second.open(packed.data(), packed.size(), false);
    // After Close the same wrapper can be opened over a new source. Its decoding starts with a
    // fresh header and reads 600000 bytes from offset 0.
    ASSERT_TRUE(gz.open(&second, false));
    std::string again;
    ASSERT_EQ(gz.readstring(again, 600000), 600000u);
    EXPECT_EQ(again, text.substr(0, 600000));
  }  // destroyed with the decoding thread waiting on a full ring
  kxisstream third;
  third.open(packed.data(), packed.size(), false);
  kxigzstream file_like(&third, false);
  std::string all;
  file_like >> all;  // the default: a second thread after 256 KiB
  EXPECT_EQ(all, text);
}

TEST(GzipReadAhead, ForkedChildEndsCleanlyInsteadOfWaiting) {
  const std::string text = SampleText(3000000, 12);
  const std::string packed = Gzip(text);
  kxisstream source;
  source.open(packed.data(), packed.size(), false);
  kxigzstream gz(&source, false);
  gz.SetReadAhead(0);
  std::string head;
  ASSERT_EQ(gz.readstring(head, 100000), 100000u);
  // The child process has only the thread that called fork, so the second decoding thread it
  // relies on does not exist there.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child reads on: the data ends early, damaged, and nothing hangs.
    kxtest::StderrCapture err;
    std::string rest;
    gz >> rest;
    // The child passes only if reading ended with failure, fell short of the full text, and
    // printed the forked-process message.
    const bool ok = gz.failed() && rest.size() < text.size() &&
                    err.Text().find("kxigzstream fill error: decoding thread lost in a forked process") !=
                        std::string::npos;
    // _exit skips atexit handlers and the flushing of stdio buffers, so the child leaves no gtest
    // output behind.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string rest;
  gz >> rest;
  // The parent's decoding thread is not affected by the child: its read goes on from byte 100000
  // and together with the head gives the whole text.
  EXPECT_EQ(head + rest, text);
  EXPECT_FALSE(gz.failed());
}

}  // namespace
