#include "system/compress.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using KxPlatform::KxCompressBuffer;
using KxPlatform::KxDecompressBuffer;
using KxPlatform::KxDecompressBufferLimited;

// Text that compresses like a molecule file, with some randomness in it.
std::string CompressSampleText(size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(n);
  while (s.size() < n) {
    s += "    " + std::to_string(rng() % 10000) + ".1234    0.5000 C   0  0  0\n";
  }
  s.resize(n);
  return s;
}

TEST(CompressBuffer, EmptyGzipIsTheTwentyByteMember) {
  std::string out = "stale";
  ASSERT_TRUE(KxCompressBuffer(out, nullptr, 0, "gz"));
  const std::string expected("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x0b\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                             20);
  EXPECT_EQ(out, expected);

  std::string back = "";
  EXPECT_TRUE(KxDecompressBuffer(back, out.data(), out.size(), "gz"));
  EXPECT_EQ(back, "");
}

TEST(CompressBuffer, RoundTripsBothMethods) {
  const std::string text = CompressSampleText(200000);
  for (const char* method : {"gz", "zstd"}) {
    std::string packed;
    ASSERT_TRUE(KxCompressBuffer(packed, text.data(), text.size(), method)) << method;
    EXPECT_LT(packed.size(), text.size() / 2) << method;
    std::string back;
    ASSERT_TRUE(KxDecompressBuffer(back, packed.data(), packed.size(), method)) << method;
    EXPECT_EQ(back, text) << method;
  }
  std::string gz;
  ASSERT_TRUE(KxCompressBuffer(gz, text.data(), text.size(), "gz"));
  EXPECT_EQ(gz.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x0b", 10));
}

TEST(CompressBuffer, EmptyZstdIsOneFrameAndZeroInputDecodesToNothing) {
  std::string frame;
  ASSERT_TRUE(KxCompressBuffer(frame, "", 0, "zstd"));
  ASSERT_FALSE(frame.empty());
  std::string back;
  EXPECT_TRUE(KxDecompressBuffer(back, frame.data(), frame.size(), "zstd"));
  EXPECT_EQ(back, "");
  EXPECT_TRUE(KxDecompressBuffer(back, nullptr, 0, "zstd"));
  EXPECT_EQ(back, "");
}

TEST(CompressBuffer, UnknownOrNullMethodClearsAndFails) {
  for (const char* method : {static_cast<const char*>(nullptr), "", "gzip", "GZ", "zst", "lz4"}) {
    const char* shown = method ? method : "(null)";
    std::string out = "old";
    EXPECT_FALSE(KxCompressBuffer(out, "abc", 3, method)) << shown;
    EXPECT_EQ(out, "") << shown;
    out = "old";
    EXPECT_FALSE(KxDecompressBuffer(out, "abc", 3, method)) << shown;
    EXPECT_EQ(out, "") << shown;
  }
}

TEST(DecompressBuffer, PlainInputPassesThroughAsGzip) {
  const std::string plain = "CCO\nc1ccccc1\n";
  std::string out;
  EXPECT_TRUE(KxDecompressBuffer(out, plain.data(), plain.size(), "gz"));
  EXPECT_EQ(out, plain);
}

TEST(DecompressBuffer, DamagedGzipFailsWithWarningKeepingWhatDecoded) {
  const std::string text = CompressSampleText(100000);
  std::string gz;
  ASSERT_TRUE(KxCompressBuffer(gz, text.data(), text.size(), "gz"));

  struct Case {
    const char* name;
    std::string input;
    const char* line;
  };
  std::string bad_crc = gz;
  bad_crc[gz.size() - 8] ^= 0x01;
  const Case cases[] = {
      {"cut in the data", gz.substr(0, gz.size() / 2), "kxigzstream read error: compressed data ends inside a member"},
      {"cut in the trailer", gz.substr(0, gz.size() - 3),
       "kxigzstream read error: compressed data ends inside a member"},
      {"crc altered", bad_crc, "kxigzstream crc error: data does not match its CRC-32"},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    std::string out;
    EXPECT_FALSE(KxDecompressBuffer(out, c.input.data(), c.input.size(), "gz")) << c.name;
    EXPECT_EQ(err.Lines(), std::vector<std::string>{c.line}) << c.name;
    EXPECT_LE(out.size(), text.size()) << c.name;
    EXPECT_EQ(out, text.substr(0, out.size())) << c.name;
  }
}

TEST(DecompressBuffer, DamagedZstdFails) {
  const std::string text = CompressSampleText(200000);
  std::string frame;
  ASSERT_TRUE(KxCompressBuffer(frame, text.data(), text.size(), "zstd"));

  std::string out;
  const std::string cut = frame.substr(0, frame.size() - 10);
  EXPECT_FALSE(KxDecompressBuffer(out, cut.data(), cut.size(), "zstd")) << "frame cut short";
  EXPECT_EQ(out, text.substr(0, out.size()));

  out.clear();
  EXPECT_FALSE(KxDecompressBuffer(out, "not a zstd frame", 16, "zstd"));

  // Two frames back to back decode as one.
  std::string two = frame + frame;
  out.clear();
  EXPECT_TRUE(KxDecompressBuffer(out, two.data(), two.size(), "zstd"));
  EXPECT_EQ(out, text + text);
}

TEST(DecompressBuffer, OutputStopsAtTheLimitWithWarning) {
  const std::string zeros(300000, '\0');
  for (const char* method : {"gz", "zstd"}) {
    std::string packed;
    ASSERT_TRUE(KxCompressBuffer(packed, zeros.data(), zeros.size(), method));
    kxtest::StderrCapture err;
    std::string out;
    EXPECT_FALSE(KxDecompressBufferLimited(out, packed.data(), packed.size(), method, 100000)) << method;
    EXPECT_EQ(out.size(), 100000u) << method;
    EXPECT_EQ(err.Lines(),
              std::vector<std::string>{"KxDecompressBuffer: decompressed data exceeds 100000 bytes"})
        << method;
    out.clear();
    EXPECT_TRUE(KxDecompressBufferLimited(out, packed.data(), packed.size(), method, 300000)) << method;
    EXPECT_EQ(out.size(), 300000u) << method;
  }
}

// A zstd frame without its content size whose header asks for a window of
// 2^log bytes, holding "x" in one raw block.
std::string WindowFrame(int log) {
  std::string frame("\x28\xb5\x2f\xfd\x00", 5);
  frame += static_cast<char>((log - 10) << 3);
  return frame + std::string("\x09\x00\x00x", 4);
}

// The same header followed by `blocks` RLE blocks of 128 KiB of "z" each
// (of the letters in turn, from "a", when `letters`).
std::string RleWindowFrame(int log, int blocks, bool letters = false) {
  std::string frame("\x28\xb5\x2f\xfd\x00", 5);
  frame += static_cast<char>((log - 10) << 3);
  for (int i = 0; i < blocks; ++i) {
    const uint32_t head = (uint32_t{128} << 13) | (1u << 1) | (i + 1 == blocks ? 1u : 0u);
    frame += static_cast<char>(head & 0xFF);
    frame += static_cast<char>((head >> 8) & 0xFF);
    frame += static_cast<char>((head >> 16) & 0xFF);
    frame += letters ? static_cast<char>('a' + i % 26) : 'z';
  }
  return frame;
}

// A frame's header may ask for any window, whatever it holds (the zstd
// command writes 128 MiB ones in long mode from a pipe). The streaming
// decoder gets no larger window than the bytes the caller takes need; a
// frame asking for more is decoded in one call into an output no larger
// than what the caller takes and its packed size justifies, which zstd
// takes as its window. So a few bytes of header cannot make the decoder
// allocate what they ask, valid frames read, and only what really holds
// more than the bound is refused. The thread's context is reused, so each
// call sets its own cap whatever the one before it set.
TEST(DecompressBuffer, ZstdFramesOfAnyWindowReadWithinTheLimit) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  for (const int log : {21, 22, 24, 25, 27, 28, 31}) {
    for (const uint64_t limit : {uint64_t{1}, 16 * kMiB, KxPlatform::kKxDecompressLimit}) {
      const std::string frame = WindowFrame(log);
      kxtest::StderrCapture err;
      std::string out;
      EXPECT_TRUE(KxDecompressBufferLimited(out, frame.data(), frame.size(), "zstd", limit)) << log << " " << limit;
      EXPECT_EQ(out, "x") << log << " " << limit;
      EXPECT_EQ(err.Text(), "") << log << " " << limit;
    }
  }
  struct Case {
    int log;
    int blocks;  // of 128 KiB
    uint64_t limit;
    bool ok;
    const char* says;
  };
  const char* const over16 = "KxDecompressBuffer: decompressed data exceeds 16777216 bytes\n";
  const Case cases[] = {
      {31, 100, KxPlatform::kKxDecompressLimit, true, ""},
      {31, 128, 16 * kMiB, true, ""},
      {31, 129, 16 * kMiB, false, over16},
      // a small frame holds no more than its packed size justifies
      {31, 129, KxPlatform::kKxDecompressLimit, false, over16},
      {24, 129, 16 * kMiB, false, over16},  // streamed, its window within the cap
      {24, 20, 2 * kMiB, false, "KxDecompressBuffer: decompressed data exceeds 2097152 bytes\n"},
  };
  for (const Case& c : cases) {
    const std::string frame = RleWindowFrame(c.log, c.blocks);
    kxtest::StderrCapture err;
    std::string out;
    EXPECT_EQ(KxDecompressBufferLimited(out, frame.data(), frame.size(), "zstd", c.limit), c.ok) << c.log << " " << c.blocks;
    if (c.ok) {
      EXPECT_EQ(out, std::string(size_t{128} * 1024 * c.blocks, 'z')) << c.log << " " << c.blocks;
    }
    EXPECT_EQ(err.Text(), c.says) << c.log << " " << c.blocks;
  }
  EXPECT_EQ(KxPlatform::KxZstdWindowLog(0), 21);
  EXPECT_EQ(KxPlatform::KxZstdWindowLog(2 * kMiB), 21);
  EXPECT_EQ(KxPlatform::KxZstdWindowLog(2 * kMiB + 1), 22);
  EXPECT_EQ(KxPlatform::KxZstdWindowLog(KxPlatform::KxInflateBound(1)), 24);
  EXPECT_EQ(KxPlatform::KxZstdWindowLog(UINT64_MAX), 27);

  // An inflater made while the thread's context is lent has its own, which
  // decodes such frames the same way.
  const std::string big = WindowFrame(31);
  KxPlatform::KxInflater outer(big.data(), big.size(), "zstd");
  KxPlatform::KxInflater inner(big.data(), big.size(), "zstd", 16 * kMiB);
  std::string a, b;
  while (outer.Next(a)) {
  }
  while (inner.Next(b)) {
  }
  EXPECT_FALSE(outer.Failed());
  EXPECT_EQ(a, "x");
  EXPECT_FALSE(inner.Failed());
  EXPECT_EQ(b, "x");
}

// A frame decoded into an output of its own holds what its caller allows
// later (once counts it has read justify more): when the room it had at
// first is full, decoding starts afresh into twice as much, and only what
// was not given yet is given; without the allowance it stops there.
TEST(DecompressBuffer, ZstdFramesOfLargeWindowsGrowToWhatTheCallerAllows) {
  constexpr size_t kBlock = size_t{128} << 10;
  constexpr int kBlocks = 300;  // 37.5 MiB
  const std::string frame = RleWindowFrame(27, kBlocks, true);
  std::string want;
  for (int i = 0; i < kBlocks; ++i) want.append(kBlock, static_cast<char>('a' + i % 26));
  for (const bool allow : {false, true}) {
    KxPlatform::KxInflater inflater(frame.data(), frame.size(), "zstd", uint64_t{16} << 20);
    std::string out;
    while (inflater.Next(out)) {
      if (allow && out.size() >= kBlock) inflater.Allow(uint64_t{64} << 20);
    }
    if (allow) {
      EXPECT_FALSE(inflater.Failed());
      EXPECT_EQ(inflater.OverLimit(), 0u);
      EXPECT_TRUE(out == want);
    } else {
      EXPECT_TRUE(inflater.Failed());
      EXPECT_EQ(inflater.OverLimit(), uint64_t{16} << 20);
      EXPECT_TRUE(out == want.substr(0, size_t{16} << 20));
    }
  }
}

// Our own frames, at every size, read under the smallest limit that holds
// them, and under what a record of their packed size may inflate to; those
// that end on a whole output block (128 KiB) as well.
TEST(DecompressBuffer, OwnZstdFramesReadUnderTheirOwnSize) {
  for (const size_t n : {size_t{1}, size_t{1000}, size_t{131072}, size_t{300000}, size_t{3} << 20,
                         size_t{20} << 20}) {
    const std::string text = CompressSampleText(n, 7);
    std::string packed;
    ASSERT_TRUE(KxCompressBuffer(packed, text.data(), text.size(), "zstd"));
    for (const uint64_t limit : {uint64_t{n}, KxPlatform::KxInflateBound(packed.size())}) {
      std::string out;
      EXPECT_TRUE(KxDecompressBufferLimited(out, packed.data(), packed.size(), "zstd", limit)) << n;
      EXPECT_TRUE(out == text) << n;
    }
  }
}

TEST(CompressBuffer, ThreadsCompressAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &ok] {
      const std::string text = CompressSampleText(50000, static_cast<unsigned>(t + 10));
      int good = 1;
      for (int i = 0; i < 10; ++i) {
        for (const char* method : {"gz", "zstd"}) {
          std::string packed, back;
          good &= KxCompressBuffer(packed, text.data(), text.size(), method) &&
                  KxDecompressBuffer(back, packed.data(), packed.size(), method) && back == text;
        }
      }
      ok[t] = good;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1));
}

}  // namespace
