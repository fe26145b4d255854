// Ring, aromaticity (model 1) and Kekule perception over 50,000 drug-like
// molecules. With no molecule reader in the tree yet, the molecules are
// built here, deterministically: two to four ring fragments (benzene,
// pyridine, pyrrole, thiophene, furan, cyclohexane, piperidine,
// naphthalene, indole) joined by short linkers (chain, ether, amine,
// amide), with a few substituents; about 25 heavy atoms each, aromatic
// bonds given as integer type 5, hydrogens implicit.
//
// Each benchmark reports molecules per second (items_per_second) for one
// step over the whole set; BM_AllThree runs the steps in the order a reader
// does: Kekule orders, rings, aromaticity.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/kekule.h"
#include "chem/perception/rings.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxMolBase;

constexpr unsigned kMolecules = 50000;

// xorshift: the same molecules on every run and machine.
struct Rng {
  uint64_t s = 0x9e3779b97f4a7c15ull;
  unsigned Below(unsigned n) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<unsigned>(s % n);
  }
};

struct Fragment {
  const char* elements;  // one letter per atom: C N O S c n o s (lowercase aromatic)
  std::vector<std::pair<int, int>> bonds;
  const char* hydrogenOnN;  // per atom: '1' for an [nH]
};

const std::vector<Fragment>& Fragments() {
  static const std::vector<Fragment> kFragments = {
      {"cccccc", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}, "000000"},
      {"ccnccc", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}, "000000"},
      {"ccccn", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}, "00001"},
      {"ccccs", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}, "00000"},
      {"cccco", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}, "00000"},
      {"CCCCCC", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}, "000000"},
      {"CCNCCC", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}, "000000"},
      {"cccccccccc", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 3}},
       "0000000000"},
      {"ccccccnccc", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 3}}, "000000100"},
  };
  return kFragments;
}

unsigned ZOf(char c) {
  switch (c | 0x20) {
    case 'n': return 7;
    case 'o': return 8;
    case 's': return 16;
    case 'f': return 9;
    default: return 6;
  }
}

unsigned NormalValence(unsigned z) {
  switch (z) {
    case 7: return 3;
    case 8: case 16: return 2;
    case 9: return 1;
    default: return 4;
  }
}

// The atoms of the molecule under construction with their valence so far.
struct Draft {
  KxMolBase& mol;
  std::vector<KxAtomBase*> atoms;
  std::vector<unsigned> valence;
  std::vector<unsigned> limit;    // normal valence, one less for aromatic atoms
  std::vector<uint8_t> fixedH;    // [nH]: hydrogen count set, never substituted

  int Add(unsigned z, bool aromatic) {
    atoms.push_back(mol.NewAtom(z));
    valence.push_back(0);
    limit.push_back(NormalValence(z) - (aromatic ? 1 : 0));
    fixedH.push_back(0);
    return static_cast<int>(atoms.size()) - 1;
  }
  void Bond(int a, int b, unsigned order, bool aromatic) {
    mol.NewBond(atoms[a], atoms[b], order)->SetIntType(aromatic ? 5 : order);
    valence[a] += order;
    valence[b] += order;
  }
  bool Free(int a, unsigned order) const { return !fixedH[a] && valence[a] + order <= limit[a]; }
  // An atom of [from, end) that can take another bond of `order`.
  int Pick(Rng& rng, int from, int end, unsigned order) const {
    const int n = end - from;
    const int start = static_cast<int>(rng.Below(static_cast<unsigned>(n)));
    for (int k = 0; k < n; ++k) {
      const int a = from + (start + k) % n;
      if (Free(a, order)) return a;
    }
    return -1;
  }
};

int AddFragment(Draft& d, const Fragment& f) {
  const int first = static_cast<int>(d.atoms.size());
  for (const char* e = f.elements; *e; ++e) d.Add(ZOf(*e), *e >= 'a');
  for (const auto& [a, b] : f.bonds) {
    const bool aromatic = f.elements[a] >= 'a' && f.elements[b] >= 'a';
    d.Bond(first + a, first + b, 1, aromatic);
  }
  for (int k = 0; f.hydrogenOnN[k]; ++k)
    if (f.hydrogenOnN[k] == '1') {
      d.atoms[first + k]->SetImplicitHCount(1);
      d.fixedH[first + k] = 1;
    }
  return first;
}

std::unique_ptr<KxMolBase> DrugLike(Rng& rng) {
  std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  Draft d{*mol, {}, {}, {}, {}};
  const auto& frags = Fragments();
  int prevFirst = AddFragment(d, frags[rng.Below(static_cast<unsigned>(frags.size()))]);
  int prevEnd = static_cast<int>(d.atoms.size());
  const unsigned rings = 2 + rng.Below(3);
  for (unsigned r = 1; r < rings; ++r) {
    int from = d.Pick(rng, prevFirst, prevEnd, 1);
    if (from < 0) break;
    switch (rng.Below(4)) {  // linker
      case 0: break;
      case 1: {
        const int c = d.Add(6, false);
        d.Bond(from, c, 1, false);
        from = c;
        break;
      }
      case 2: {
        const int x = d.Add(rng.Below(2) ? 7 : 8, false);
        d.Bond(from, x, 1, false);
        from = x;
        break;
      }
      default: {
        const int c = d.Add(6, false), o = d.Add(8, false), n = d.Add(7, false);
        d.Bond(from, c, 1, false);
        d.Bond(c, o, 2, false);
        d.Bond(c, n, 1, false);
        from = n;
      }
    }
    const int first = AddFragment(d, frags[rng.Below(static_cast<unsigned>(frags.size()))]);
    const int end = static_cast<int>(d.atoms.size());
    const int to = d.Pick(rng, first, end, 1);
    if (to >= 0) d.Bond(from, to, 1, false);
    prevFirst = first;
    prevEnd = end;
  }
  const unsigned subs = rng.Below(4);
  const int ringEnd = static_cast<int>(d.atoms.size());
  for (unsigned k = 0; k < subs; ++k) {
    const int at = d.Pick(rng, 0, ringEnd, 1);
    if (at < 0) break;
    switch (rng.Below(5)) {
      case 0: d.Bond(at, d.Add(9, false), 1, false); break;
      case 1: d.Bond(at, d.Add(8, false), 1, false); break;
      case 2: d.Bond(at, d.Add(7, false), 1, false); break;
      case 3: {
        const int c = d.Add(6, false), o1 = d.Add(8, false), o2 = d.Add(8, false);
        d.Bond(at, c, 1, false);
        d.Bond(c, o1, 2, false);
        d.Bond(c, o2, 1, false);
        break;
      }
      default: {
        const int c = d.Add(6, false), n = d.Add(7, false);
        d.Bond(at, c, 1, false);
        d.Bond(c, n, 3, false);
      }
    }
  }
  for (size_t a = 0; a < d.atoms.size(); ++a)
    if (!d.fixedH[a]) d.atoms[a]->SetImplicitHCount(d.limit[a] > d.valence[a] ? d.limit[a] - d.valence[a] : 0);
  return mol;
}

const std::vector<std::unique_ptr<KxMolBase>>& Molecules() {
  static const std::vector<std::unique_ptr<KxMolBase>> kMols = [] {
    std::vector<std::unique_ptr<KxMolBase>> mols;
    mols.reserve(kMolecules);
    Rng rng;
    for (unsigned i = 0; i < kMolecules; ++i) mols.push_back(DrugLike(rng));
    return mols;
  }();
  return kMols;
}

void Report(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMolecules);
  uint64_t atoms = 0;
  for (const auto& m : Molecules()) atoms += m->NumAtoms();
  state.counters["heavy_atoms_per_mol"] = static_cast<double>(atoms) / kMolecules;
}

void BM_Kekulize(benchmark::State& state) {
  const auto& mols = Molecules();
  unsigned failed = 0;
  for (auto _ : state)
    for (const auto& m : mols) failed += KxChem::KxKekulize(*m) ? 0 : 1;
  state.counters["failed"] = failed / static_cast<double>(state.iterations());
  Report(state);
}
BENCHMARK(BM_Kekulize)->Unit(benchmark::kMillisecond);

void BM_Rings(benchmark::State& state) {
  const auto& mols = Molecules();
  for (auto _ : state)
    for (const auto& m : mols) {
      m->ResetPerceived();
      KxChem::KxFindRingAtomsAndBonds(*m);
    }
  Report(state);
}
BENCHMARK(BM_Rings)->Unit(benchmark::kMillisecond);

// Rings come first in each call, as they do for a freshly read molecule.
void BM_AromaticityModel1(benchmark::State& state) {
  const auto& mols = Molecules();
  for (const auto& m : mols) KxChem::KxKekulize(*m);
  for (auto _ : state)
    for (const auto& m : mols) {
      m->ResetPerceived();
      KxChem::KxAssignAromaticFlags(*m, KxChem::KxAroModel::Daylight, true, 0, false);
    }
  Report(state);
}
BENCHMARK(BM_AromaticityModel1)->Unit(benchmark::kMillisecond);

void BM_AllThree(benchmark::State& state) {
  const auto& mols = Molecules();
  for (auto _ : state)
    for (const auto& m : mols) {
      m->ResetPerceived();
      KxChem::KxKekulize(*m);
      KxChem::KxAssignAromaticFlags(*m, KxChem::KxAroModel::Daylight, true, 0, false);
    }
  Report(state);
}
BENCHMARK(BM_AllThree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
