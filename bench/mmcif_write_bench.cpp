// mmCIF writing: the writer (molecule to gemmi structure, merge with the
// stored block, text) on the 5i55 entry read by our mmCIF reader and on the
// 1DRF protein read by our PDB reader, against gemmi's own write of the
// structure that gemmi reads from the same file. The files are
// $KX_MMCIF_BENCH_FILE and $KX_PDB_BENCH_FILE, else those the build was
// configured with.
#define GEMMI_WRITE_IMPLEMENTATION
#define USE_STD_SNPRINTF  // the packaged gemmi comes without its formatting library
#include <benchmark/benchmark.h>

#include <gemmi/mmread.hpp>
#include <gemmi/polyheur.hpp>
#include <gemmi/to_cif.hpp>
#include <gemmi/to_mmcif.hpp>

#include <sstream>
#include <string>

#include "bench_file.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/cif/cif_options.h"
#include "chem/formats/cif/mmcif_write.h"
#include "chem/molecule/graph_mol.h"
#include "chem/streams/mol_stream.h"

namespace {

using kxbench::ThreadSeconds;

struct Input {
  const char* path;
  KxChem::KxGraphMolecule mol;  // as our reader gives it, default perception
  gemmi::Structure st;          // as gemmi's read_structure gives it, entities set up
};

Input& Load(Input& in) {
  if (in.mol.NumAtoms() != 0) return in;
  KxChem::kxmolistream stream;
  if (stream.open(in.path)) KxChem::KxReadMolecule(stream, in.mol);
  in.st = gemmi::read_structure_file(in.path);
  gemmi::setup_entities(in.st);
  return in;
}

Input& MMCIF() {
  static Input in{kxbench::BenchFilePath("KX_MMCIF_BENCH_FILE", KX_DEFAULT_MMCIF_FILE), {}, {}};
  return Load(in);
}

Input& PDB() {
  static Input in{kxbench::BenchFilePath("KX_PDB_BENCH_FILE", KX_DEFAULT_PDB_FILE), {}, {}};
  return Load(in);
}

size_t OurWrite(const Input& in) {
  std::string text;
  if (!KxChem::KxMolToMMCIFText(in.mol, text, KxChem::KxCIFOptions())) return 0;
  return text.size();
}

size_t GemmiWrite(const Input& in) {
  const gemmi::cif::Document doc = gemmi::make_mmcif_document(in.st);
  std::ostringstream os;
  gemmi::cif::write_cif_to_stream(os, doc, gemmi::cif::Style::Pdbx);
  return os.str().size();
}

void Ours(benchmark::State& state, Input& (*input)()) {
  const Input& in = input();
  size_t bytes = 0;
  for (auto _ : state)
    if ((bytes = OurWrite(in)) == 0) state.SkipWithError("write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void Gemmi(benchmark::State& state, Input& (*input)()) {
  const Input& in = input();
  size_t bytes = 0;
  for (auto _ : state) bytes = GemmiWrite(in);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The two writes take turns within every iteration, each timed in thread
// CPU time, so load that comes and goes weighs on both alike.
void Ratio(benchmark::State& state, Input& (*input)()) {
  const Input& in = input();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    if (OurWrite(in) == 0) state.SkipWithError("write failed");
    const double t1 = ThreadSeconds();
    benchmark::DoNotOptimize(GemmiWrite(in));
    const double t2 = ThreadSeconds();
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / n;
  state.counters["gemmi_ms"] = 1e3 * theirs / n;
  state.counters["ratio_to_gemmi"] = ours / theirs;
}

BENCHMARK_CAPTURE(Ours, WriteMMCIF_5i55, MMCIF)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Gemmi, GemmiWriteMMCIF_5i55, MMCIF)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ratio, RatioToGemmi_5i55, MMCIF)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, WriteMMCIF_1DRF, PDB)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Gemmi, GemmiWriteMMCIF_1DRF, PDB)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ratio, RatioToGemmi_1DRF, PDB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
