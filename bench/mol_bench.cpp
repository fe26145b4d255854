// Graph molecule at scale: a 1,000,000-atom carbon chain built, walked,
// copied, thinned (every other atom deleted) and swept. Every benchmark
// reports its time per item (time_per_item: per atom, bond or deletion); the
// build and the copy also report the heap they take (mallinfo2: small blocks
// plus mmapped ones) per atom and per bond.
//
// Building and copying touch some 200 MB of fresh heap. On a virtual machine
// the first-touch page faults of those pages can cost more than the work
// itself; GLIBC_TUNABLES=glibc.malloc.hugetlb=1 (transparent huge pages for
// the heap) shows the code's own cost.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mol_factory.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxBondBase;
using KxChem::KxMolBase;
using KxSystem::KxIterBase;

constexpr unsigned kAtoms = 1'000'000;

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Items per second and its inverse, the time per item.
void CountItems(benchmark::State& state, double perIteration) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * perIteration));
  state.counters["time_per_item"] = benchmark::Counter(
      perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void AddAtoms(KxMolBase& mol, std::vector<KxAtomBase*>& atoms) {
  atoms.clear();
  atoms.reserve(kAtoms);
  for (unsigned i = 0; i < kAtoms; ++i) atoms.push_back(mol.NewAtom(6));
}

void AddBonds(KxMolBase& mol, const std::vector<KxAtomBase*>& atoms) {
  for (unsigned i = 1; i < kAtoms; ++i) mol.NewBond(atoms[i - 1], atoms[i], 1);
}

// The chain the walking, copying and thinning benchmarks start from.
const KxMolBase& Chain() {
  static const std::unique_ptr<KxMolBase> chain = [] {
    std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
    std::vector<KxAtomBase*> atoms;
    AddAtoms(*mol, atoms);
    AddBonds(*mol, atoms);
    std::vector<float> xyz(std::size_t{kAtoms} * 3);
    for (unsigned i = 0; i < kAtoms; ++i) xyz[std::size_t{i} * 3] = 1.5f * static_cast<float>(i);
    mol->SetCoords(xyz.data());
    return mol;
  }();
  return *chain;
}

void BM_BuildChain(benchmark::State& state) {
  std::vector<KxAtomBase*> atoms;
  double perAtom = 0, perBond = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    auto mol = std::make_unique<KxChem::KxGraphMolecule>();
    AddAtoms(*mol, atoms);
    state.PauseTiming();
    // The caller's own pointer vector is not the molecule's.
    const std::size_t afterAtoms = HeapInUse() - atoms.capacity() * sizeof(KxAtomBase*);
    state.ResumeTiming();
    AddBonds(*mol, atoms);
    state.PauseTiming();
    const std::size_t afterBonds = HeapInUse() - atoms.capacity() * sizeof(KxAtomBase*);
    perAtom = static_cast<double>(afterAtoms - before) / kAtoms;
    perBond = static_cast<double>(afterBonds - afterAtoms) / (kAtoms - 1);
    mol.reset();
    state.ResumeTiming();
  }
  state.counters["heap_B_per_atom"] = perAtom;
  state.counters["heap_B_per_bond"] = perBond;
  state.counters["object_B_atom"] = sizeof(KxChem::KxAtomTmplt<KxChem::KxAtomBaseImpl>);
  state.counters["object_B_bond"] = sizeof(KxChem::KxBondTmplt<KxChem::KxBondBaseImpl>);
  CountItems(state, 2.0 * kAtoms - 1);
}
BENCHMARK(BM_BuildChain)->Unit(benchmark::kMillisecond);

void BM_IterateAtoms(benchmark::State& state) {
  const KxMolBase& mol = Chain();
  for (auto _ : state) {
    unsigned sum = 0;
    KxIterBase<KxAtomBase>* it = mol.GetAtoms();
    for (; it->IsValid(); it->Next()) sum += it->Current().GetAtomicNum();
    delete it;
    benchmark::DoNotOptimize(sum);
  }
  CountItems(state, kAtoms);
}
BENCHMARK(BM_IterateAtoms)->Unit(benchmark::kMillisecond);

void BM_IterateBonds(benchmark::State& state) {
  const KxMolBase& mol = Chain();
  for (auto _ : state) {
    unsigned sum = 0;
    KxIterBase<KxBondBase>* it = mol.GetBonds();
    for (; it->IsValid(); it->Next()) sum += it->Current().GetOrder();
    delete it;
    benchmark::DoNotOptimize(sum);
  }
  CountItems(state, kAtoms - 1);
}
BENCHMARK(BM_IterateBonds)->Unit(benchmark::kMillisecond);

void BM_IterateNeighbours(benchmark::State& state) {
  const KxMolBase& mol = Chain();
  for (auto _ : state) {
    unsigned sum = 0;
    KxIterBase<KxAtomBase>* it = mol.GetAtoms();
    for (; it->IsValid(); it->Next()) {
      KxIterBase<KxAtomBase>* nbr = it->Current().GetAtoms();
      for (; nbr->IsValid(); nbr->Next()) sum += nbr->Current().GetIdx();
      delete nbr;
    }
    delete it;
    benchmark::DoNotOptimize(sum);
  }
  CountItems(state, kAtoms);
}
BENCHMARK(BM_IterateNeighbours)->Unit(benchmark::kMillisecond);

// One item is an atom with the bond to its predecessor.
void BM_CopyChain(benchmark::State& state) {
  const KxMolBase& mol = Chain();
  double perAtom = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = HeapInUse();
    state.ResumeTiming();
    std::unique_ptr<KxMolBase> copy(mol.CreateMolCopy());
    benchmark::DoNotOptimize(copy->NumAtoms());
    state.PauseTiming();
    perAtom = static_cast<double>(HeapInUse() - before) / kAtoms;
    copy.reset();
    state.ResumeTiming();
  }
  state.counters["heap_B_per_atom_and_bond"] = perAtom;
  CountItems(state, kAtoms);
}
BENCHMARK(BM_CopyChain)->Unit(benchmark::kMillisecond);

void BM_DeleteEveryOtherAtom(benchmark::State& state) {
  std::vector<KxAtomBase*> atoms;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<KxMolBase> mol(Chain().CreateMolCopy());
    atoms.clear();
    KxIterBase<KxAtomBase>* it = mol->GetAtoms();
    for (; it->IsValid(); it->Next()) atoms.push_back(it->CurrentPtr());
    delete it;
    state.ResumeTiming();
    for (std::size_t i = 0; i < atoms.size(); i += 2) mol->DeleteAtom(atoms[i]);
    benchmark::DoNotOptimize(mol->NumAtoms());
    state.PauseTiming();
    mol.reset();
    state.ResumeTiming();
  }
  CountItems(state, kAtoms / 2);
}
BENCHMARK(BM_DeleteEveryOtherAtom)->Unit(benchmark::kMillisecond);

void BM_SweepAfterDeletingEveryOtherAtom(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<KxMolBase> mol(Chain().CreateMolCopy());
    std::vector<KxAtomBase*> atoms;
    KxIterBase<KxAtomBase>* it = mol->GetAtoms();
    for (; it->IsValid(); it->Next()) atoms.push_back(it->CurrentPtr());
    delete it;
    for (std::size_t i = 0; i < atoms.size(); i += 2) mol->DeleteAtom(atoms[i]);
    state.ResumeTiming();
    mol->Sweep();
    benchmark::DoNotOptimize(mol->GetMaxAtomIdx());
    state.PauseTiming();
    mol.reset();
    state.ResumeTiming();
  }
  CountItems(state, kAtoms);
}
BENCHMARK(BM_SweepAfterDeletingEveryOtherAtom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
