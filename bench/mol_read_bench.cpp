// Reading 1,000,000 molecule records through a molecule stream and the read
// dispatch, with the peak resident memory after the first 100,000 and after
// all records: reading streams, so the two must stay close.
//
// By default a binary (KXB) file of 1,000,000 records of 20 atoms is made in
// the temporary directory; records are written and read by the molecule
// record functors when the library has them, else by the stand-in functors
// of the stream tests. KX_STREAMS_BENCH_FILE=<path> reads another file
// instead, its format taken from its name (an SD file once the molfile
// reader is in the library, for example).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "binaryio/binary_framing.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/streams_test_functors.h"
#include "system/file_stream.h"

namespace {

using namespace KxChem;

constexpr int kRecords = 1000000;

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

bool HasMoleculeRecordReader(kxmolistream& in) {
  return in.GetBinaryIOHandler()->FindReader("KxMolBase", KxMolTypeHashes::MolBase) != nullptr;
}

std::string MakeBinaryFile() {
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/kx_mol_read_bench_" + std::to_string(kRecords) + ".kxb";
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
  KxPlatform::kxofstream out(path.c_str());
  KxSystem::KxBinaryIOHandler handler;
  KxSystem::KxBRegisterChemFunctors(handler, false, false);
  KxSystem::KxBRunDefaultInitializers(handler);
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  for (int i = 0; i < 20; ++i) mol->NewAtom(6);
  const bool realWriter = handler.FindWriter(KxMolTypeHashes::MolBase) != nullptr;
  for (int r = 0; r < kRecords; ++r) {
    const std::string title = "mol" + std::to_string(r);
    if (realWriter) {
      mol->SetTitle(title);
      KxSystem::KxBWriteObject(out, *mol, handler);
    } else {
      KxSystem::KxBWriteRecord(out, "KxMolBase", title + "\n20\n");
    }
  }
  out.close();
  return path;
}

void BM_ReadMillionRecords(benchmark::State& state) {
  const char* given = std::getenv("KX_STREAMS_BENCH_FILE");
  const std::string path = given ? given : MakeBinaryFile();
  double rssAfterFirst = 0, rssAfterAll = 0;
  int64_t records = 0;
  for (auto _ : state) {
    kxmolistream in;
    if (!in.open(path.c_str())) {
      state.SkipWithError("cannot open the input");
      return;
    }
    if (!given && !HasMoleculeRecordReader(in)) kxtest_streams::InstallTestFunctors(in);
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    records = 0;
    while (KxReadMolecule(in, *mol)) {
      if (++records == kRecords / 10) rssAfterFirst = PeakRssMiB();
    }
    rssAfterAll = PeakRssMiB();
    benchmark::DoNotOptimize(mol->NumAtoms());
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["peak_rss_MiB_after_10pct"] = rssAfterFirst;
  state.counters["peak_rss_MiB_after_all"] = rssAfterAll;
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_ReadMillionRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
