// mmCIF reading: the reader alone (block cut, parsed, converted, bonded from
// connections, component records and peptide links; no perception steps) on
// a 5i55 entry against gemmi's read_structure on the same file, and the
// whole read dispatch for reference. The file is $KX_MMCIF_BENCH_FILE, else
// the one the build was configured with.
#include <benchmark/benchmark.h>

#include <gemmi/mmread.hpp>

#include <string>

#include "bench_file.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/cif/cif_read.h"
#include "chem/molecule/graph_mol.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"

namespace {

using kxbench::ThreadSeconds;

const char* Path() { return kxbench::BenchFilePath("KX_MMCIF_BENCH_FILE", KX_DEFAULT_MMCIF_FILE); }

const std::string& Text() {
  static const std::string text = kxbench::ReadFileText(Path());
  return text;
}

void BM_ReadMMCIF(benchmark::State& state) {
  for (auto _ : state) {
    KxChem::kxmolistream in;
    in.SetFormat(KxChem::KxFormat::MMCIF);
    in.openstring(Text());
    KxChem::KxGraphMolecule mol;
    if (!KxChem::KxReadCIFFile(in, mol, in.GetFlavor(KxChem::KxFormat::MMCIF)) || mol.NumAtoms() == 0)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(mol.NumBonds());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_ReadMMCIF)->Unit(benchmark::kMicrosecond);

void BM_GemmiReadMMCIF(benchmark::State& state) {
  for (auto _ : state) {
    gemmi::Structure st = gemmi::make_structure_from_block(
        gemmi::cif::read_memory(Text().data(), Text().size(), "bench").blocks.at(0));
    benchmark::DoNotOptimize(st.models.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_GemmiReadMMCIF)->Unit(benchmark::kMicrosecond);

// From the file, as gemmi.read_structure does it.
void BM_ReadMMCIFFile(benchmark::State& state) {
  for (auto _ : state) {
    KxChem::kxmolistream in;
    in.open(Path());
    KxChem::KxGraphMolecule mol;
    if (!KxChem::KxReadCIFFile(in, mol, in.GetFlavor(KxChem::KxFormat::MMCIF)) || mol.NumAtoms() == 0)
      state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ReadMMCIFFile)->Unit(benchmark::kMicrosecond);

void BM_GemmiReadStructureFile(benchmark::State& state) {
  for (auto _ : state) {
    gemmi::Structure st = gemmi::read_structure_file(Path());
    benchmark::DoNotOptimize(st.models.size());
  }
}
BENCHMARK(BM_GemmiReadStructureFile)->Unit(benchmark::kMicrosecond);

// The whole read with the default perception steps (connectivity, rings,
// bond orders, hydrogens), for reference.
void BM_ReadMMCIFDispatch(benchmark::State& state) {
  for (auto _ : state) {
    KxChem::kxmolistream in;
    in.SetFormat(KxChem::KxFormat::MMCIF);
    in.openstring(Text());
    KxChem::KxGraphMolecule mol;
    if (!KxChem::KxReadMolecule(in, mol)) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ReadMMCIFDispatch)->Unit(benchmark::kMicrosecond);

// The ratio asked for, robust to a busy machine: the reader and gemmi's
// read_structure take turns within every iteration, each timed in thread CPU
// time, so load that comes and goes weighs on both alike.
void BM_RatioToGemmi(benchmark::State& state) {
  double ours = 0, gemmiFile = 0, gemmiMemory = 0;
  for (auto _ : state) {
    double t = ThreadSeconds();
    {
      KxChem::kxmolistream in;
      in.open(Path());
      KxChem::KxGraphMolecule mol;
      if (!KxChem::KxReadCIFFile(in, mol, in.GetFlavor(KxChem::KxFormat::MMCIF))) state.SkipWithError("read failed");
    }
    double u = ThreadSeconds();
    ours += u - t;
    {
      gemmi::Structure st = gemmi::read_structure_file(Path());
      benchmark::DoNotOptimize(st.models.size());
    }
    t = ThreadSeconds();
    gemmiFile += t - u;
    {
      gemmi::Structure st = gemmi::make_structure_from_block(
          gemmi::cif::read_memory(Text().data(), Text().size(), "bench").blocks.at(0));
      benchmark::DoNotOptimize(st.models.size());
    }
    gemmiMemory += ThreadSeconds() - t;
  }
  state.counters["ours_ms"] = 1e3 * ours / static_cast<double>(state.iterations());
  state.counters["gemmi_read_structure_ms"] = 1e3 * gemmiFile / static_cast<double>(state.iterations());
  state.counters["ratio_to_read_structure"] = ours / gemmiFile;
  state.counters["ratio_to_gemmi_in_memory"] = ours / gemmiMemory;
}
BENCHMARK(BM_RatioToGemmi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
