// Byte stream throughput.
//
//   bench_streams --file=PATH [--repeat=N]
//       reads PATH through kxifstream with getline(std::string&),
//       getline(char*, n) and gettoken, N times each (default 3), and prints
//       the best rate of each in MB/s; bench/stream_bench.sh compares them
//       with wc -l on the same file.
//   bench_streams [benchmark flags]
//       Google Benchmark cases on generated text held in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/byte_stream.h"
#include "system/file_stream.h"
#include "sample_text.h"

namespace {

using KxPlatform::kxifstream;
using KxPlatform::kxisstream;
using KxPlatform::kxistream;
using KxPlatform::kxostream;


const std::string& Text() {
  static const std::string text = KxBenchSampleText(32 << 20, 7, true);
  return text;
}

// Counts every successful getline into a std::string; TimeFile also uses it for the "getline" rate
// over a file.
uint64_t CountLines(kxistream& in) {
  std::string line;
  uint64_t n = 0;
  while (in.getline(line)) ++n;
  return n;
}

uint64_t CountLinesBuf(kxistream& in) {
  char line[4096];
  uint64_t n = 0;
  while (in.getline(line, sizeof line)) ++n;
  return n;
}

uint64_t CountTokens(kxistream& in) {
  char token[4096];
  uint64_t n = 0;
  while (in.gettoken(token, sizeof token)) n += token[0] != '\0';
  return n;
}

// Text() is built once on first call and shared by the memory cases; calling it before the loop
// keeps the generation out of the timed part.
void BM_GetlineMemory(benchmark::State& state) {
  Text();  // generated outside the timed loop
  for (auto _ : state) {
    // A new stream is opened each iteration, so every pass starts again at the beginning of the
    // text.
    kxisstream in;
    in.open(Text().data(), Text().size(), false);
    benchmark::DoNotOptimize(CountLines(in));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_GetlineMemory);

void BM_GettokenMemory(benchmark::State& state) {
  Text();
  for (auto _ : state) {
    kxisstream in;
    in.open(Text().data(), Text().size(), false);
    benchmark::DoNotOptimize(CountTokens(in));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_GettokenMemory);

void BM_ReadDoubles(benchmark::State& state) {
  Text();
  for (auto _ : state) {
    kxisstream in;
    // Only the first 4 << 20 (4,194,304) bytes are read here; SetBytesProcessed below uses the
    // same figure, so the two must change together.
    in.open(Text().data(), 4 << 20, false);
    double sum = 0, v = 0;
    while (!in.Exhausted()) {
      in >> v;
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (4 << 20)));
}
BENCHMARK(BM_ReadDoubles);

void BM_WriteNumbers(benchmark::State& state) {
  for (auto _ : state) {
    kxostream counter;  // counts, discards
    for (int i = 0; i < 100000; ++i) counter << i * 0.37 << ' ' << i << '\n';
    // Passing the stream's tell() to DoNotOptimize keeps the formatted writes observable, so they
    // are not dropped.
    benchmark::DoNotOptimize(counter.tell());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_WriteNumbers);

// --file mode: best-of-N wall-clock rate over a file on disk.
template <class Count>
void TimeFile(const char* label, const char* path, int repeat, Count count) {
  // best keeps the highest rate over the repeats, while items and bytes hold the last run's
  // values.
  double best = 0;
  uint64_t items = 0, bytes = 0;
  for (int r = 0; r < repeat; ++r) {
    kxifstream in;
    if (!in.open(path)) {
      std::fprintf(stderr, "cannot open %s\n", path);
      // An open failure ends the whole program with status 1, even if earlier modes have already
      // printed.
      std::exit(1);
    }
    bytes = in.Size();
    const auto t0 = std::chrono::steady_clock::now();
    items = count(in);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The rate is bytes / 1e6 / seconds; for example, 50,000,000 bytes read in 0.25 s gives 200
    // MB/s.
    const double rate = static_cast<double>(bytes) / 1e6 / s;
    if (rate > best) best = rate;
  }
  std::printf("%-8s %10.1f MB/s  (%llu items, %llu bytes)\n", label, best, static_cast<unsigned long long>(items),
              static_cast<unsigned long long>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  const char* file = nullptr;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--file=", 7) == 0) file = argv[i] + 7;
    // A value below 1 becomes 1; atoi gives 0 for non-numeric text, so --repeat=abc still runs
    // once.
    if (std::strncmp(argv[i], "--repeat=", 9) == 0) repeat = std::max(1, std::atoi(argv[i] + 9));
  }
  // --file mode returns before benchmark::Initialize, so in that mode no Google Benchmark case
  // runs.
  if (file != nullptr) {
    TimeFile("getline", file, repeat, CountLines);
    TimeFile("getbuf", file, repeat, CountLinesBuf);
    TimeFile("gettoken", file, repeat, CountTokens);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
