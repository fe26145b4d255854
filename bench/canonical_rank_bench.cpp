// Canonical atom ranking over 50,000 drug-like molecules read from
// ../shared/bench-data/zinc50k_2d.sdf.gz (or $KX_BENCH_DATA), with a small
// V2000 reader of the test helpers, since no molecule reader exists yet.
//
// BM_CanonicalRanking: hydrogen counts, invariant and neighbour refinement,
// ring signatures and tie breaking, per molecule; molecules per second.
// BM_SymmetryClasses: the same without tie breaking (what chirality
// perception asks for).
// BM_PerceiveChirality: chirality perception as a reader runs it.
// BM_OrderInvariance: over the first 2,000 records, 20 shuffled atom and
// bond orders each; counts molecules whose class ranks change (must be 0)
// and those whose tie-broken order is not canonical.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/chirality.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/perception/rings.h"
#include "bench_data.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxMolBase;

const std::vector<std::unique_ptr<KxMolBase>>& Molecules() {
  static const std::vector<std::unique_ptr<KxMolBase>> kMols = [] {
    auto mols = kxtest::ReadV2000Records(kxbench::ReadBenchDataGz("zinc50k_2d.sdf.gz"));
    for (auto& m : mols) KxChem::KxFindRingAtomsAndBonds(*m);
    return mols;
  }();
  return kMols;
}

void Rank(KxMolBase& mol, bool breakTies) {
  const auto state = kxtest::RankAllAtoms(mol, breakTies);
  benchmark::DoNotOptimize(state->list.data());
}

void Report(benchmark::State& state, size_t n) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  uint64_t atoms = 0;
  for (const auto& m : Molecules()) atoms += m->NumAtoms();
  state.counters["molecules"] = static_cast<double>(n);
  state.counters["heavy_atoms_per_mol"] = static_cast<double>(atoms) / static_cast<double>(n ? n : 1);
}

void BM_CanonicalRanking(benchmark::State& state) {
  const auto& mols = Molecules();
  for (auto _ : state)
    for (const auto& m : mols) Rank(*m, true);
  Report(state, mols.size());
}
BENCHMARK(BM_CanonicalRanking)->Unit(benchmark::kMillisecond);

void BM_SymmetryClasses(benchmark::State& state) {
  const auto& mols = Molecules();
  for (auto _ : state)
    for (const auto& m : mols) Rank(*m, false);
  Report(state, mols.size());
}
BENCHMARK(BM_SymmetryClasses)->Unit(benchmark::kMillisecond);

// The whole chirality perception (symmetry classes, centres, stereo double
// bonds) per molecule, its flag cleared before each call; aromaticity and a
// first perception (which creates the flags' data items) run before timing.
void BM_PerceiveChirality(benchmark::State& state) {
  const auto& mols = Molecules();
  for (const auto& m : mols) {
    KxChem::KxAssignAromaticFlags(*m, KxChem::KxAroModel::Quorvel, true, 0, false);
    KxChem::KxPerceiveChirality(*m, false);
  }
  for (auto _ : state)
    for (const auto& m : mols) {
      m->SetPerceived(KxChem::KxPerceived::Chirality, false);
      KxChem::KxPerceiveChirality(*m, false);
    }
  Report(state, mols.size());
}
BENCHMARK(BM_PerceiveChirality)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OrderInvariance(benchmark::State& state) {
  const auto& mols = Molecules();
  const size_t n = std::min<size_t>(mols.size(), 2000);
  double rankChanged = 0, notCanonical = 0;
  for (auto _ : state) {
    rankChanged = notCanonical = 0;
    for (size_t i = 0; i < n; ++i) {
      KxMolBase& mol = *mols[i];
      const auto ranks = kxtest::ClassRanks(mol);
      const auto form = kxtest::CanonicalForm(mol);
      bool rankBad = false, formBad = false;
      for (uint64_t seed = 1; seed <= 20; ++seed) {
        std::vector<KxAtomBase*> image;
        auto copy = kxtest::ShuffledCopy(mol, seed, image);
        const auto r = kxtest::ClassRanks(*copy);
        const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
        for (; it->IsValid(); it->Next())
          if (r[image[it->Current().GetIdx()]->GetIdx()] != ranks[it->Current().GetIdx()]) rankBad = true;
        if (kxtest::CanonicalForm(*copy) != form) formBad = true;
      }
      rankChanged += rankBad;
      notCanonical += formBad;
    }
  }
  state.counters["molecules"] = static_cast<double>(n);
  state.counters["rank_changed"] = rankChanged;
  state.counters["order_not_canonical"] = notCanonical;
}
BENCHMARK(BM_OrderInvariance)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
