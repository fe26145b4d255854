// Database molecules against ordinary ones over the first 10,000 records of
// zinc50k_2d.sdf.gz: the heap bytes in use (glibc mallinfo2) after reading
// the records into graph molecules, and after holding the same molecules as
// compressed database molecules; then the time of Compress (writing the
// image) and UnCompress (reading it back) per molecule, single-threaded.
// Before timing, every database molecule is checked against its graph
// molecule (canonical SMILES, title, SD data); a mismatch fails the run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/records/database_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/mol_stream.h"

namespace {

using namespace KxChem;

constexpr size_t kRecords = 10000;

size_t HeapInUse() { return mallinfo2().uordblks; }

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

std::string SDText(const KxMolBase& mol) {
  std::string out;
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(mol));
  for (; it->IsValid(); it->Next()) out += it->Current().tag + "=" + it->Current().value + ";";
  return out;
}

struct Held {
  std::vector<std::unique_ptr<KxMolBase>> graphs;
  std::vector<std::unique_ptr<KxMolBase>> dbs;
  size_t graphBytes = 0, dbBytes = 0, imageBytes = 0;
};

Held& Data() {
  static Held held = [] {
    Held h;
    const char* dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir ? dir : "/tmp") + "/kx_dbmol_bench.sdf";
    {
      const std::string text = kxbench::ReadBenchDataGz("zinc50k_2d.sdf.gz");
      FILE* out = std::fopen(path.c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
    h.graphs.reserve(kRecords);
    h.dbs.reserve(kRecords);
    {
      kxmolistream in;
      if (!in.open(path.c_str())) Fail("cannot open the records");
      // Warm the caches and registries the reading fills once per process.
      std::unique_ptr<KxMolBase> warm(KxNewMolBase(KxMolBaseType::Graph));
      KxReadMolecule(in, *warm);
      const size_t before = HeapInUse();
      while (h.graphs.size() < kRecords) {
        std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
        if (!KxReadMolecule(in, *mol)) break;
        h.graphs.push_back(std::move(mol));
      }
      h.graphBytes = HeapInUse() - before;
    }
    std::remove(path.c_str());
    if (h.graphs.size() != kRecords) {
      std::fprintf(stderr, "%zu records\n", h.graphs.size());
      Fail("fewer records than asked for");
    }
    const size_t before = HeapInUse();
    for (const auto& g : h.graphs) {
      h.dbs.emplace_back(KxNewMolBase(*g, KxMolBaseType::Database));
      if (!h.dbs.back()->Compress()) Fail("Compress failed");
    }
    h.dbBytes = HeapInUse() - before;
    for (size_t i = 0; i < kRecords; ++i) {
      const auto& db = dynamic_cast<const KxDBMolecule&>(*h.dbs[i]);
      h.imageBytes += db.GetImage().size();
      const KxMolBase& g = *h.graphs[i];
      if (KxGenerateSmiles(db, 125) != KxGenerateSmiles(g, 125) || std::string(db.GetTitle()) != g.GetTitle() ||
          SDText(db) != SDText(g)) {
        std::fprintf(stderr, "record %zu differs after Compress\n", i);
        std::abort();
      }
      h.dbs[i]->Compress();
    }
    return h;
  }();
  return held;
}

void BM_Memory(benchmark::State& state) {
  Held& h = Data();
  for (auto _ : state) benchmark::DoNotOptimize(h.dbs.data());
  state.counters["graph_bytes_per_mol"] = static_cast<double>(h.graphBytes) / kRecords;
  state.counters["db_bytes_per_mol"] = static_cast<double>(h.dbBytes) / kRecords;
  state.counters["image_bytes_per_mol"] = static_cast<double>(h.imageBytes) / kRecords;
  state.counters["db_over_graph_pct"] = 100.0 * static_cast<double>(h.dbBytes) / static_cast<double>(h.graphBytes);
}
BENCHMARK(BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Compress of modified molecules: the image written each time.
void BM_Compress(benchmark::State& state) {
  Held& h = Data();
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& m : h.dbs) m->SetPerceived(0, false);  // expands and marks modified
    state.ResumeTiming();
    for (auto& m : h.dbs)
      if (!m->Compress()) std::abort();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);

void BM_UnCompress(benchmark::State& state) {
  Held& h = Data();
  for (auto _ : state) {
    for (auto& m : h.dbs)
      if (!m->UnCompress()) std::abort();
    state.PauseTiming();
    for (auto& m : h.dbs) m->Compress();  // unchanged: only the graph goes
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_UnCompress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
