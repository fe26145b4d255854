// The binary molecule format against SD text over the 50,000 ZINC records:
// the records are read once from the gzip-compressed SD file and written to
// an unpacked SD file, a .kxb and a .kxz file in the temporary directory;
// each benchmark then reads every record of one file through a molecule
// stream and the read dispatch into a new molecule per record,
// single-threaded, the file in the page cache.
// Counters give the file sizes and the share of the SD size.
//
// Both sides end with the same perceived state as far as the records need
// it: the SD read perceives rings, aromaticity and stereo from the text; the
// binary read takes aromatic and ring flags, hydrogen counts and stereo as
// the connection table stored them when the molecule was written, which was
// after that perception.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "bench_data.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/mol_stream.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "system/file_stream.h"

namespace {

using namespace KxChem;

struct BenchFiles {
  std::string sd, kxb, kxz;
  int records = 0;
};

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/kx_kxb_bench_" + name;
}

double FileSize(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

const BenchFiles& Files() {
  static const BenchFiles files = [] {
    BenchFiles f{TempPath("zinc.sdf"), TempPath("zinc.kxb"), TempPath("zinc.kxz"), 0};
    {
      const std::string text = kxbench::ReadBenchDataGz("zinc50k_2d.sdf.gz");
      FILE* out = std::fopen(f.sd.c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
    kxmolistream in;
    kxmolostream kxb, kxz;
    if (!in.open(f.sd.c_str()) || !kxb.open(f.kxb.c_str()) || !kxz.open(f.kxz.c_str())) std::abort();
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    while (KxReadMolecule(in, *mol)) {
      KxWriteMolecule(kxb, *mol);
      KxWriteMolecule(kxz, *mol);
      ++f.records;
    }
    kxb.close();
    kxz.close();
    return f;
  }();
  return files;
}

void ReadAll(benchmark::State& state, const std::string& path) {
  const BenchFiles& files = Files();
  int64_t records = 0;
  for (auto _ : state) {
    kxmolistream in;
    if (!in.open(path.c_str())) {
      state.SkipWithError("cannot open the input");
      return;
    }
    // A new molecule per record, as the Python reader hands them out.
    records = 0;
    for (;;) {
      KxGraphMol mol;
      if (!KxReadMolecule(in, *mol)) break;
      benchmark::DoNotOptimize(mol->NumAtoms());
      ++records;
    }
  }
  const double sd = FileSize(files.sd);
  state.counters["records"] = static_cast<double>(records);
  state.counters["file_MB"] = FileSize(path) / 1e6;
  state.counters["share_of_sd_pct"] = 100.0 * FileSize(path) / sd;
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_ReadUnpackedSD(benchmark::State& state) { ReadAll(state, Files().sd); }
void BM_ReadKXB(benchmark::State& state) { ReadAll(state, Files().kxb); }
void BM_ReadKXZ(benchmark::State& state) { ReadAll(state, Files().kxz); }
BENCHMARK(BM_ReadUnpackedSD)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadKXB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadKXZ)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
