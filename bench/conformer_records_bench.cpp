// Multi-conformer records over the 3D PDB ligands: every 3D record of
// rcsb_ligands_14k.sdf.gz becomes a multi-conformer molecule of ten
// conformers (the record's coordinates, each copy moved by a fixed
// pseudo-random offset of up to 0.2 A per value), held as float, double or
// half-float conformers. Each benchmark writes every molecule in the plain,
// gzip or zstd compound form and reads it back into a fresh molecule,
// single-threaded. The read-back coordinates are compared with the written
// ones: bit for bit for float and double records, within the half-float
// precision (relative 2^-11) for half-float records; a mismatch fails the
// run. Counters give the bytes per conformer of the written records.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "binaryio/functor_templates.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/records/chem_registration.h"
#include "chem/streams/mol_stream.h"
#include "chem/dispatch/read_dispatch.h"
#include "system/byte_stream.h"

namespace {

using namespace KxChem;

constexpr unsigned kCopies = 10;

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/kx_conf_bench_" + name;
}

// The 3D records as graphs with their coordinates, read once.
const std::vector<std::unique_ptr<KxMolBase>>& Ligands() {
  static const std::vector<std::unique_ptr<KxMolBase>> ligands = [] {
    const std::string path = TempPath("ligands.sdf");
    {
      const std::string text = kxbench::ReadBenchDataGz("rcsb_ligands_14k.sdf.gz");
      FILE* out = std::fopen(path.c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
    std::vector<std::unique_ptr<KxMolBase>> mols;
    kxmolistream in;
    if (!in.open(path.c_str())) std::abort();
    for (;;) {
      std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
      if (!KxReadMolecule(in, *mol)) break;
      if (mol->GetDimension() == 3 && mol->NumAtoms() > 0) mols.push_back(std::move(mol));
    }
    std::remove(path.c_str());
    return mols;
  }();
  return ligands;
}

// Ten perturbed copies of each ligand's coordinates in storage `type`.
std::vector<std::unique_ptr<KxMCMolBase>> Gathered(unsigned type) {
  std::vector<std::unique_ptr<KxMCMolBase>> out;
  uint64_t seed = 0x9E3779B97F4A7C15u;
  for (const auto& lig : Ligands()) {
    std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*lig, type));
    std::vector<double> base(3 * size_t{lig->GetMaxAtomIdx()});
    lig->GetCoords(base.data());
    mc->ClearConfs();
    std::vector<double> xyz(base.size());
    for (unsigned c = 0; c < kCopies; ++c) {
      for (size_t i = 0; i < base.size(); ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        xyz[i] = base[i] + (static_cast<double>(seed >> 40) / static_cast<double>(1u << 24) - 0.5) * 0.4;
      }
      mc->NewConf(xyz.data());
    }
    out.push_back(std::move(mc));
  }
  return out;
}

std::vector<double> AllCoords(const KxMCMolBase& mol) {
  std::vector<double> all;
  std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
  std::vector<double> xyz(3 * size_t{mol.GetMaxAtomIdx()});
  for (; it->IsValid(); it->Next()) {
    it->Current().GetCoords(xyz.data());
    all.insert(all.end(), xyz.begin(), xyz.end());
  }
  return all;
}

bool SameCoords(const std::vector<double>& a, const std::vector<double>& b, bool half) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!half ? a[i] != b[i] : std::fabs(a[i] - b[i]) > std::ldexp(std::fabs(a[i]), -11) + 1e-7) return false;
  }
  return true;
}

void RoundTrip(benchmark::State& state, unsigned type, bool gzip, bool zstd) {
  const auto mols = Gathered(type);
  KxSystem::KxBinaryIOHandler handler;
  KxSystem::KxBRegisterChemFunctors(handler, false, false);
  std::unique_ptr<KxSystem::KxCollectWriteFxn<KxMCMolBase>> writer(KxSystem::KxBMakeMCMolWriter(gzip, zstd, false));
  // Coordinates to compare against: the molecules' own, in their precision.
  std::vector<std::vector<double>> want;
  want.reserve(mols.size());
  for (const auto& m : mols) want.push_back(AllCoords(*m));
  uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (size_t i = 0; i < mols.size(); ++i) {
      KxPlatform::kxosstream out;
      if (!writer->Write(out, *mols[i], handler)) {
        state.SkipWithError("write failed");
        return;
      }
      const std::string record = out.str();
      bytes += record.size();
      KxPlatform::kxisstream in;
      in.open(record.data(), record.size(), false);
      std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(type));
      if (KxSystem::KxBReadObject<KxMCMolBase>(in, *back, handler) != KxSystem::KxBSuccess ||
          !SameCoords(want[i], AllCoords(*back), type == KxMCMolBaseType::Half)) {
        state.SkipWithError("coordinates differ after the round trip");
        return;
      }
    }
  }
  state.counters["molecules"] = static_cast<double>(mols.size());
  state.counters["bytes_per_conformer"] = static_cast<double>(bytes) / (static_cast<double>(mols.size()) * kCopies);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mols.size()));
}

#define KX_CONF_BENCH(name, type, gzip, zstd)                                         \
  void name(benchmark::State& state) { RoundTrip(state, type, gzip, zstd); }       \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)

KX_CONF_BENCH(BM_FloatPlain, KxMCMolBaseType::Float, false, false);
KX_CONF_BENCH(BM_FloatGzip, KxMCMolBaseType::Float, true, false);
KX_CONF_BENCH(BM_FloatZstd, KxMCMolBaseType::Float, false, true);
KX_CONF_BENCH(BM_DoublePlain, KxMCMolBaseType::Double, false, false);
KX_CONF_BENCH(BM_DoubleZstd, KxMCMolBaseType::Double, false, true);
KX_CONF_BENCH(BM_HalfPlain, KxMCMolBaseType::Half, false, false);
KX_CONF_BENCH(BM_HalfZstd, KxMCMolBaseType::Half, false, true);

}  // namespace

BENCHMARK_MAIN();
