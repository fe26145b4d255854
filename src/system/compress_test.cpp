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
