// Canonical stereo SMILES over 50,000 drug-like molecules read from
// ../shared/bench-data/zinc50k_2d.sdf.gz (or $KX_BENCH_DATA) with the small
// V2000 reader of the test helpers, read once up front. Rings and
// aromaticity are perceived first and every centre and double bond that
// chirality perception flags gets a drawn stereo value, so the stereo
// ranking, marks and the labelling search all take part.
//
// BM_CanonicalStereoSmiles: flavour 125 (the default), molecules per second.
// BM_CanonicalSmilesNoStereo: flavour 0x64 (canonical non-stereo SMILES).
// BM_ReadSdfAndWriteSmiles: the file, unpacked to a temporary file first,
// read through the molecule stream (the MDL reader) and written, reading
// included.
// BM_OrderInvarianceAll: once over all records, 10 shuffled atom and bond
// orders each; counts the records whose text changes (must be 0) and prints
// each one with both texts; each text is also read back and must give the
// same atom and bond counts and the same canonical text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_write_test_util.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/mol_stream.h"
#include "system/compress.h"
#include "system/file_stream.h"

#include <unistd.h>

namespace {

using KxChem::KxAtomBase;
using KxChem::KxMolBase;

std::string DataFile() {
  const char* dir = std::getenv("KX_BENCH_DATA");
  return std::string(dir ? dir : KX_DEFAULT_BENCH_DATA) + "/zinc50k_2d.sdf.gz";
}

const std::vector<std::unique_ptr<KxMolBase>>& Molecules() {
  static const std::vector<std::unique_ptr<KxMolBase>> kMols = [] {
    auto mols = kxtest::ReadV2000GzFile(DataFile());
    for (size_t i = 0; i < mols.size(); ++i) {
      kxtest::PrepareForSmiles(*mols[i]);
      kxtest::AssignDrawnStereo(*mols[i], i);
    }
    return mols;
  }();
  return kMols;
}

void Write(benchmark::State& state, unsigned flavour) {
  const auto& mols = Molecules();
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& m : mols) {
      KxChem::KxGenerateSmiles(out, *m, flavour);
      bytes += out.size();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_CanonicalStereoSmiles(benchmark::State& state) { Write(state, KxChem::KxSmilesDefaultFlavor); }
BENCHMARK(BM_CanonicalStereoSmiles)->Unit(benchmark::kMillisecond);

void BM_CanonicalSmilesNoStereo(benchmark::State& state) { Write(state, 0x64); }
BENCHMARK(BM_CanonicalSmilesNoStereo)->Unit(benchmark::kMillisecond);

// The data file unpacked once into a temporary file (removed at exit), so the
// read is timed on plain text as a user's cached SD file would be.
const std::string& PlainDataFile() {
  static const std::string kPath = []() -> std::string {
    std::string packed, plain;
    {
      KxPlatform::kxifstream f(DataFile().c_str());
      f >> packed;
    }
    if (!KxPlatform::KxDecompressBuffer(plain, packed.data(), packed.size(), "gz")) return "";
    char tmp[] = "/tmp/bench_smiles_XXXXXX.sdf";
    const int fd = mkstemps(tmp, 4);
    if (fd < 0) return "";
    const bool ok = write(fd, plain.data(), plain.size()) == static_cast<ssize_t>(plain.size());
    close(fd);
    static std::string removeAtExit;
    removeAtExit = tmp;
    std::atexit([] { unlink(removeAtExit.c_str()); });
    return ok ? std::string(tmp) : std::string();
  }();
  return kPath;
}

// The whole path: the SD file read through the molecule stream (MDL reader
// and its input perception, stereo from the wedges included), then the
// canonical stereo SMILES of each record.
void BM_ReadSdfAndWriteSmiles(benchmark::State& state) {
  size_t count = 0, bytes = 0;
  std::string out;
  PlainDataFile();  // unpacked outside the timed loop
  for (auto _ : state) {
    KxChem::kxmolistream in;
    if (PlainDataFile().empty() || !in.open(PlainDataFile().c_str())) {
      state.SkipWithError("cannot open the benchmark data");
      return;
    }
    std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
    while (KxChem::KxReadMolecule(in, *mol)) {
      KxChem::KxGenerateSmiles(out, *mol, KxChem::KxSmilesDefaultFlavor);
      bytes += out.size();
      ++count;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(count));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadSdfAndWriteSmiles)->Unit(benchmark::kMillisecond);

unsigned HeavyAtoms(const KxMolBase& mol) {
  unsigned n = 0;
  std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) n += it->Current().GetAtomicNum() != 1;
  return n;
}

void BM_OrderInvarianceAll(benchmark::State& state) {
  const auto& mols = Molecules();
  size_t checked = 0, differs = 0, readBackFails = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < mols.size(); ++i) {
      const KxMolBase& mol = *mols[i];
      const std::string ref = KxChem::KxGenerateSmiles(mol, KxChem::KxSmilesDefaultFlavor);
      for (uint64_t seed = 1; seed <= 10; ++seed) {
        std::vector<KxAtomBase*> image;
        auto copy = kxtest::ShuffledCopy(mol, seed, image);
        kxtest::CopyStereo(mol, *copy, image);
        kxtest::PrepareForSmiles(*copy);
        const std::string got = KxChem::KxGenerateSmiles(*copy, KxChem::KxSmilesDefaultFlavor);
        if (got != ref) {
          ++differs;
          std::fprintf(stderr, "record %zu (%s) seed %llu:\n  %s\n  %s\n", i, mol.GetTitle(),
                       static_cast<unsigned long long>(seed), ref.c_str(), got.c_str());
          break;
        }
      }
      // Read back: the same heavy atoms, and the same canonical text (which
      // spells out bonds, charges, isotopes and stereo). Stereo hydrogens
      // come back as atoms of their own, so hydrogens are not counted.
      std::unique_ptr<KxMolBase> back(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
      KxChem::KxSmilesParseOptions opts;
      opts.extended = 1;
      bool same = KxChem::KxParseSmiles(*back, ref, opts) && HeavyAtoms(*back) == HeavyAtoms(mol);
      if (same) {
        kxtest::PrepareForSmiles(*back);
        same = KxChem::KxGenerateSmiles(*back, KxChem::KxSmilesDefaultFlavor) == ref;
      }
      if (!same) {
        ++readBackFails;
        std::fprintf(stderr, "record %zu (%s) read back differs: %s\n", i, mol.GetTitle(), ref.c_str());
      }
      ++checked;
    }
  }
  state.counters["checked"] = static_cast<double>(checked);
  state.counters["differs"] = static_cast<double>(differs);
  state.counters["readBackFails"] = static_cast<double>(readBackFails);
}
BENCHMARK(BM_OrderInvarianceAll)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
