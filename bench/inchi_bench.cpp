// InChI over the first 5,000 records of ../shared/bench-data/zinc50k_2d.sdf.gz
// (or $KX_BENCH_DATA), read with the small V2000 reader of the InChI tests.
//
// BM_InChIGeneration: KxCreateInChI (stereo from 2D wedges and coordinates)
// per molecule; molecules per second.
// BM_InChIKeyGeneration: the same with the key.
// BM_InChIReading: KxParseInChI of each molecule's InChI.
// BM_InChIRoundTrip: once over all records, InChI -> molecule -> InChI;
// counts InChIs made, read back and equal, and lists each record whose
// second InChI differs on standard error.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chem/inchi/inchi.h"
#include "chem/inchi/inchi_test_util.h"
#include "chem/molecule/mol_base.h"
#include "bench_data.h"

namespace {

using KxChem::KxMolBase;

constexpr size_t kRecords = 5000;

const std::vector<std::unique_ptr<KxMolBase>>& Molecules() {
  static const std::vector<std::unique_ptr<KxMolBase>> kMols = [] {
    return kxtest::ReadInChITestRecords(kxbench::ReadBenchDataGz("zinc50k_2d.sdf.gz"), kRecords);
  }();
  return kMols;
}

const std::vector<std::string>& InChIs() {
  static const std::vector<std::string> kInChIs = [] {
    std::vector<std::string> all;
    for (const auto& m : Molecules()) all.push_back(kxtest::InChIOf(*m));
    return all;
  }();
  return kInChIs;
}

void BM_InChIGeneration(benchmark::State& state) {
  const auto& mols = Molecules();
  for (auto _ : state)
    for (const auto& m : mols) benchmark::DoNotOptimize(kxtest::InChIOf(*m));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}
BENCHMARK(BM_InChIGeneration)->Unit(benchmark::kMillisecond);

void BM_InChIKeyGeneration(benchmark::State& state) {
  const auto& mols = Molecules();
  for (auto _ : state)
    for (const auto& m : mols) benchmark::DoNotOptimize(kxtest::InChIKeyOf(*m));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}
BENCHMARK(BM_InChIKeyGeneration)->Unit(benchmark::kMillisecond);

void BM_InChIReading(benchmark::State& state) {
  const auto& inchis = InChIs();
  for (auto _ : state)
    for (const auto& s : inchis) benchmark::DoNotOptimize(kxtest::MolFromInChI(s));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inchis.size()));
}
BENCHMARK(BM_InChIReading)->Unit(benchmark::kMillisecond);

void BM_InChIRoundTrip(benchmark::State& state) {
  size_t made = 0, readBack = 0, same = 0;
  for (auto _ : state) {
    made = readBack = same = 0;
    const auto& mols = Molecules();
    const auto& inchis = InChIs();
    for (size_t i = 0; i < mols.size(); ++i) {
      if (inchis[i].empty()) continue;
      ++made;
      auto back = kxtest::MolFromInChI(inchis[i]);
      if (!back) continue;
      ++readBack;
      const std::string again = kxtest::InChIOf(*back);
      if (again == inchis[i]) {
        ++same;
      } else {
        std::fprintf(stderr, "differs: %s\n  %s\n  %s\n", mols[i]->GetTitle(), inchis[i].c_str(), again.c_str());
      }
    }
  }
  state.counters["records"] = static_cast<double>(Molecules().size());
  state.counters["inchi_made"] = static_cast<double>(made);
  state.counters["read_back"] = static_cast<double>(readBack);
  state.counters["same_inchi"] = static_cast<double>(same);
}
BENCHMARK(BM_InChIRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
