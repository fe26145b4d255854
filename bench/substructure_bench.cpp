// Substructure search over the 50,000 ZINC molecules
// (../shared/bench-data/znp.50k.smi.gz, or $KX_BENCH_DATA), read with the
// SMILES reader's default perception before timing. The queries come from
// the first 100 of them: each ring system, and each heteroatom with its heavy
// neighbours (a functional group), made into query molecules with
// BuildExpressions (element, charge and aromaticity; bond order and
// aromaticity) and kept once per distinct shape.
//
// BM_SingleMatch: every query against every molecule; items_per_second is
// query-target pairs per second on one thread. Counters: queries, hits (pairs
// that match), prescreen_rejected (fraction of non-matching pairs the element
// pre-screen turned away without a search step), and the same fraction over
// the queries_counted queries that have element counts.
// BM_UniqueMatches: Match(unique) over the pairs that match; items are
// matches produced.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/molecule/mol_factory.h"
#include "chem/molecule/query_mol.h"
#include "chem/perception/rings.h"
#include "chem/query/build_exprs.h"
#include "chem/query/sub_search.h"
#include "chem/query/sub_search_internal.h"
#include "bench_fragment_queries.h"
#include "bench_smiles_data.h"
#include "chem/dispatch/read_dispatch.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"

namespace {

using namespace KxChem;

std::string DataFile() {
  const char* dir = std::getenv("KX_BENCH_DATA");
  return std::string(dir ? dir : KX_DEFAULT_BENCH_DATA) + "/znp.50k.smi.gz";
}

const std::vector<std::unique_ptr<KxMolBase>>& Molecules() {
  static const std::vector<std::unique_ptr<KxMolBase>> kMols = kxbench::ReadSmilesMolecules("znp.50k.smi.gz");
  return kMols;
}

const std::vector<std::unique_ptr<KxSubSearch>>& Searches() {
  static const std::vector<std::unique_ptr<KxSubSearch>> kSearches = [] {
    std::vector<std::unique_ptr<KxSubSearch>> out;
    for (const auto& [what, q] : kxbench::FragmentQueries(Molecules(), 100)) out.push_back(std::make_unique<KxSubSearch>(*q));
    return out;
  }();
  return kSearches;
}

void BM_SingleMatch(benchmark::State& state) {
  const auto& mols = Molecules();
  const auto& searches = Searches();
  if (mols.empty()) {
    state.SkipWithError(("no SMILES in " + DataFile()).c_str());
    return;
  }
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const auto& s : searches)
      for (const auto& m : mols) hits += s->SingleMatch(*m);
  }
  // The pre-screen's share, counted outside the timing: over all queries,
  // and over the queries that have element counts (by the counting rules,
  // patterns of at most 18 carbons and two nitrogens or oxygens have none).
  int64_t misses = 0, rejected = 0, countedMisses = 0, counted = 0;
  for (const auto& s : searches) {
    const bool hasCounts = KxSubSearchAccess::Impl(*s).elementTotal != 0;
    counted += hasCounts;
    for (const auto& m : mols) {
      if (s->SingleMatch(*m)) continue;
      ++misses;
      countedMisses += hasCounts;
      rejected += !KxSubSearchAccess::PassesElementPreScreen(*s, *m);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(searches.size() * mols.size()));
  state.counters["queries"] = static_cast<double>(searches.size());
  state.counters["targets"] = static_cast<double>(mols.size());
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["prescreen_rejected"] = misses ? static_cast<double>(rejected) / static_cast<double>(misses) : 0;
  state.counters["queries_counted"] = static_cast<double>(counted);
  state.counters["prescreen_rejected_counted"] =
      countedMisses ? static_cast<double>(rejected) / static_cast<double>(countedMisses) : 0;
}
BENCHMARK(BM_SingleMatch)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UniqueMatches(benchmark::State& state) {
  const auto& mols = Molecules();
  const auto& searches = Searches();
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const auto& s : searches)
      for (const auto& m : mols) {
        std::unique_ptr<KxIterBase<KxMatchBase>> it(s->Match(*m, true));
        for (; it->IsValid(); it->Next()) ++matches;
      }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * matches);
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_UniqueMatches)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
