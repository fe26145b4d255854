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

// A query molecule of the given atoms of `mol` and the bonds among them
// (ring bonds only when `ringBondsOnly`), with expressions.
std::unique_ptr<KxQMolBase> Fragment(const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms, bool ringBondsOnly) {
  auto q = std::make_unique<KxQueryMolecule>();
  std::map<const KxAtomBase*, KxAtomBase*> copy;
  for (KxAtomBase* a : atoms) copy[a] = q->NewAtom(*a);
  std::unique_ptr<KxIterBase<KxBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    KxBondBase& b = bonds->Current();
    auto x = copy.find(b.GetBgn());
    auto y = copy.find(b.GetEnd());
    if (x == copy.end() || y == copy.end() || (ringBondsOnly && !b.IsInRing())) continue;
    KxBondBase* nb = q->NewBond(x->second, y->second, b.GetOrder());
    nb->SetAromatic(b.IsAromatic());
    nb->SetInRing(b.IsInRing());
  }
  q->BuildExpressions(KxExprOpts::DefaultAtoms, KxExprOpts::DefaultBonds);
  return q;
}

// A key telling fragments apart well enough to drop repeats.
std::string Key(const KxQMolBase& q) {
  std::multiset<std::string> atoms;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(q.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& a = it->Current();
    atoms.insert(std::to_string(a.GetAtomicNum()) + (a.IsAromatic() ? "a" : "") + std::to_string(a.GetFormalCharge()) +
                 "/" + std::to_string(a.GetExplicitDegree()));
  }
  std::string key = std::to_string(q.NumBonds()) + ":";
  for (const std::string& s : atoms) key += s + ",";
  return key;
}

const std::vector<std::unique_ptr<KxSubSearch>>& Searches() {
  static const std::vector<std::unique_ptr<KxSubSearch>> kSearches = [] {
    std::vector<std::unique_ptr<KxSubSearch>> out;
    std::set<std::string> seen;
    const auto& mols = Molecules();
    auto add = [&](std::unique_ptr<KxQMolBase> q) {
      if (q->NumAtoms() < 2 || !seen.insert(Key(*q)).second) return;
      out.push_back(std::make_unique<KxSubSearch>(*q));
    };
    for (size_t k = 0; k < 100 && k < mols.size(); ++k) {
      const KxMolBase& mol = *mols[k];
      std::vector<unsigned int> systems(mol.GetMaxAtomIdx() + 1, 0);
      const unsigned n = KxDetermineRingSystems(mol, systems.data());
      std::vector<std::vector<KxAtomBase*>> ringAtoms(n + 1);
      std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
      for (; it->IsValid(); it->Next()) {
        KxAtomBase* a = it->CurrentPtr();
        if (systems[a->GetIdx()]) ringAtoms[systems[a->GetIdx()]].push_back(a);
        if (a->GetAtomicNum() == 6 || a->GetAtomicNum() == 1) continue;
        std::vector<KxAtomBase*> group{a};
        std::unique_ptr<KxIterBase<KxAtomBase>> nbrs(a->GetAtoms());
        for (; nbrs->IsValid(); nbrs->Next())
          if (nbrs->Current().GetAtomicNum() != 1) group.push_back(nbrs->CurrentPtr());
        add(Fragment(mol, group, false));
      }
      for (unsigned s = 1; s <= n; ++s) add(Fragment(mol, ringAtoms[s], true));
    }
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
