// The real-world SMARTS table (tests/data/smarts/patterns.txt) over the
// 50,000 ZINC molecules (../shared/bench-data/znp.50k.smi.gz, or
// $KX_BENCH_DATA), read with the SMILES reader's default perception and
// hybridisation before timing; the searches are built before timing too.
//
// BM_SmartsSingleMatch: every pattern against every molecule with
// SingleMatch; items_per_second is pattern-molecule tests per second on one
// thread; counter hits = pairs that match.
// BM_SmartsParse: parsing and setting up every pattern; items are patterns.
// The molecules each pattern hits are checked against the committed
// reference (tests/data/smarts/zinc50k_hits.txt; counter mismatches);
// KX_WRITE_SMARTS_COUNTS=<path> writes them afresh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_smiles_data.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/hybridization.h"
#include "chem/query/sub_search.h"
#include "system/error_handler.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"

namespace {

using namespace KxChem;

const std::vector<std::unique_ptr<KxMolBase>>& Molecules() {
  static const std::vector<std::unique_ptr<KxMolBase>> kMols =
      kxbench::ReadSmilesMolecules("znp.50k.smi.gz", [](KxMolBase& mol) { KxAssignHybridization(mol); });
  return kMols;
}

const std::vector<std::string>& Patterns() {
  static const std::vector<std::string> kPatterns = [] {
    std::ifstream in(KX_SMARTS_PATTERNS);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') out.push_back(line.substr(0, line.find('\t')));
    return out;
  }();
  return kPatterns;
}

void BM_SmartsSingleMatch(benchmark::State& state) {
  // Per-target readiness warnings would time the terminal, not the search.
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const auto& mols = Molecules();
  std::vector<std::unique_ptr<KxSubSearch>> searches;
  for (const std::string& p : Patterns()) searches.push_back(std::make_unique<KxSubSearch>(p.c_str()));
  std::vector<size_t> perPattern(searches.size(), 0);
  size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (size_t k = 0; k < searches.size(); ++k) {
      size_t n = 0;
      for (const auto& m : mols) n += searches[k]->SingleMatch(*m);
      perPattern[k] = n;
      hits += n;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * searches.size() * mols.size()));
  state.counters["patterns"] = static_cast<double>(searches.size());
  state.counters["molecules"] = static_cast<double>(mols.size());
  state.counters["hits"] = static_cast<double>(hits);
  std::string table;
  for (size_t k = 0; k < searches.size(); ++k)
    table += std::to_string(perPattern[k]) + '\t' + Patterns()[k] + '\n';
  if (const char* out = std::getenv("KX_WRITE_SMARTS_COUNTS")) std::ofstream(out) << table;
  std::ifstream refFile(KX_SMARTS_REFERENCE);
  std::istringstream got(table);
  size_t mismatches = 0;
  std::string want;
  std::string line;
  while (std::getline(refFile, want)) mismatches += !std::getline(got, line) || line != want;
  mismatches += static_cast<bool>(std::getline(got, line));
  state.counters["mismatches"] = static_cast<double>(mismatches);
}
BENCHMARK(BM_SmartsSingleMatch)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SmartsParse(benchmark::State& state) {
  const auto& patterns = Patterns();
  for (auto _ : state)
    for (const std::string& p : patterns) {
      KxSubSearch s(p.c_str());
      benchmark::DoNotOptimize(s.IsFailed());
    }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * patterns.size()));
}
BENCHMARK(BM_SmartsParse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
