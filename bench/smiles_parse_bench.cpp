// SMILES reading over 50,000 ZINC molecules (../shared/bench-data/znp.50k.smi.gz,
// or $KX_BENCH_DATA), unpacked into memory before timing. Each line goes
// through what the SMILES reader of the molecule streams does by default:
// the parse (Kekule orders included), small-ring bond stereo cleared, rings,
// aromaticity (model 2) and chirality. BM_ParseOnly times the parse alone.
// items_per_second is SMILES per second on one thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/smiles/smiles_parser.h"
#include "system/byte_stream.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"

namespace {

std::string DataFile() {
  const char* dir = std::getenv("KX_BENCH_DATA");
  return std::string(dir ? dir : KX_DEFAULT_BENCH_DATA) + "/znp.50k.smi.gz";
}

const std::vector<std::string>& Lines() {
  static const std::vector<std::string> kLines = [] {
    KxPlatform::kxigzstream in(new KxPlatform::kxifstream(DataFile().c_str()), true);
    std::string text;
    char buf[1 << 16];
    for (size_t n; (n = in.read(buf, sizeof buf)) > 0;) text.append(buf, n);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string::npos) nl = text.size();
      if (nl > pos) lines.emplace_back(text, pos, nl - pos);
      pos = nl + 1;
    }
    return lines;
  }();
  return kLines;
}

void Run(benchmark::State& state, bool perceive) {
  const auto& lines = Lines();
  if (lines.empty()) {
    state.SkipWithError(("no SMILES in " + DataFile()).c_str());
    return;
  }
  std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  KxChem::KxSmilesParseOptions opts;
  opts.quiet = 1;
  int64_t refused = 0;
  for (auto _ : state) {
    refused = 0;
    for (const std::string& line : lines) {
      bool ok;
      if (perceive) {
        ok = KxChem::KxSmilesToMol(*mol, line);
      } else {
        mol->Clear();
        ok = KxChem::KxParseSmiles(*mol, line.c_str(), opts);
      }
      if (!ok) ++refused;
      benchmark::DoNotOptimize(mol->NumAtoms());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.size()));
  state.counters["smiles"] = static_cast<double>(lines.size());
  state.counters["refused"] = static_cast<double>(refused);
}

void BM_SmilesToMol(benchmark::State& state) { Run(state, true); }
void BM_ParseOnly(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_SmilesToMol)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
