// gzip stream and buffer compression throughput.
//
//   bench_gzip --file=PATH [--repeat=N]
//       reads PATH through kxigzstream over kxifstream N times (default 1) and
//       prints the best decoded rate; bench/gzip_bench.sh compares it with zcat.
//   bench_gzip [benchmark flags]
//       Google Benchmark cases on generated data held in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/compress.h"
#include "system/file_stream.h"
#include "sample_text.h"
#include "system/gzip_stream.h"

namespace {

using KxPlatform::kxifstream;
using KxPlatform::kxigzstream;
using KxPlatform::kxisstream;


const std::string& Text() {
  // Built on the first call and kept for the process. 32 << 20 is 33,554,432 bytes, which is the
  // byte count every benchmark reports per iteration.
  static const std::string text = KxBenchSampleText(32 << 20, 42, false);
  return text;
}

const std::string& Packed(const char* method) {
  static std::string gz, zstd;
  // Compresses lazily, once per method, into one of two cached strings. Any method name other than
  // "gz" uses the zstd slot.
  std::string& p = std::strcmp(method, "gz") == 0 ? gz : zstd;
  if (p.empty()) KxPlatform::KxCompressBuffer(p, Text().data(), Text().size(), method);
  return p;
}

// Reads everything a stream delivers, buffer by buffer, touching each byte
// once so the decode cannot be skipped.
uint64_t Drain(kxigzstream& gz) {
  // The buffer is static, so every call shares it. Reading stops on the first read that returns 0,
  // and DoNotOptimize on sink[0] keeps the writes observable.
  static char sink[65536];
  uint64_t total = 0;
  size_t got;
  while ((got = gz.read(sink, sizeof sink)) > 0) total += got;
  benchmark::DoNotOptimize(sink[0]);
  return total;
}

void BM_GzipStreamRead(benchmark::State& state) {
  const std::string& packed = Packed("gz");
  for (auto _ : state) {
    // A fresh in-memory source and decoder on each iteration, so every pass decodes from the first
    // byte. Here the decoder gets false; ReadFile passes true with a source made by new.
    kxisstream source;
    source.open(packed.data(), packed.size(), false);
    kxigzstream gz(&source, false);
    benchmark::DoNotOptimize(Drain(gz));
  }
  // Counts uncompressed bytes, so the rate is decoded output per second, not compressed input.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_GzipStreamRead)->Unit(benchmark::kMillisecond);

void BM_DecompressBuffer(benchmark::State& state, const char* method) {
  const std::string& packed = Packed(method);
  for (auto _ : state) {
    std::string out;
    KxPlatform::KxDecompressBuffer(out, packed.data(), packed.size(), method);
    // `out` is created inside the loop, so its allocation and growth are part of the timed work.
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK_CAPTURE(BM_DecompressBuffer, gz, "gz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecompressBuffer, zstd, "zstd")->Unit(benchmark::kMillisecond);

void BM_CompressBuffer(benchmark::State& state, const char* method) {
  const std::string& text = Text();
  for (auto _ : state) {
    std::string out;
    KxPlatform::KxCompressBuffer(out, text.data(), text.size(), method);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_CompressBuffer, gz, "gz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressBuffer, zstd, "zstd")->Unit(benchmark::kMillisecond);

// One timed pass over a file; prints "<bytes> <seconds> <MB/s>".
int ReadFile(const char* path, int repeat) {
  // A best of 0 means no pass has been timed yet. `bytes` keeps the count of the last pass.
  double best = 0;
  uint64_t bytes = 0;
  for (int i = 0; i < repeat; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    // The file is opened anew on each pass, so the time includes opening the file as well as
    // decoding it.
    kxigzstream gz(new kxifstream(path), true);
    bytes = Drain(gz);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Checked after timing. Any failed pass returns 1 before anything is printed.
    if (gz.failed()) {
      std::fprintf(stderr, "bench_gzip: %s is damaged\n", path);
      return 1;
    }
    if (best == 0 || secs < best) best = secs;
  }
  if (bytes == 0) {
    std::fprintf(stderr, "bench_gzip: nothing read from %s\n", path);
    return 1;
  }
  // Rates are decimal megabytes: 100,000,000 bytes in a best time of 0.5 s prints 200.0.
  std::printf("%llu %.3f %.1f\n", static_cast<unsigned long long>(bytes), best, bytes / best / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* file = nullptr;
  int repeat = 1;
  // The flags are scanned before Google Benchmark sees argv. A non-numeric or non-positive
  // --repeat becomes 1 through atoi and max.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--file=", 7) == 0) file = argv[i] + 7;
    if (std::strncmp(argv[i], "--repeat=", 9) == 0) repeat = std::max(1, std::atoi(argv[i] + 9));
  }
  // With --file, no benchmark runs. Without it, any leftover argument that Google Benchmark does
  // not know, --repeat included, makes the program return 1.
  if (file) return ReadFile(file, repeat);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
