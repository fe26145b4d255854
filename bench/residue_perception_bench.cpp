// Residue perception on real PDB files: each file is read (bonds and bond
// orders from coordinates), its residue records and atom names are removed,
// and perception has to find them again. Prints, per file, the share of
// heavy atoms of standard residues and water whose residue name, residue
// number and chain come back, the agreement of perceived secondary structure
// with the file's HELIX and SHEET records, and the time of reading next to the
// time of perception (single thread, best of a few runs).
//
//   kx_residue_rates /work/shared/testdata/pdb/*.pdb*
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_perception.h"
#include "chem/biopolymer/secondary_structure.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"

using namespace KxChem;

namespace {

using Clock = std::chrono::steady_clock;

struct Original {
  std::string residue;
  int32_t number;
  std::string chain;
  int32_t secondary;
  bool water;
};

std::vector<KxAtomBase*> AtomsOf(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    out.push_back(it->CurrentPtr());
  return out;
}

bool Counted(const KxResidue& r, bool& water) {
  const KxResidueIndex i = KxGetResidueIndex(r);
  water = i == 113;
  return water || KxIsStandardAminoAcidIndex(i) || (i >= 35 && i <= 46);
}

bool Read(const char* path, KxMolBase& mol, double& seconds) {
  kxmolistream in;
  if (!in.open(path)) return false;
  const auto t0 = Clock::now();
  const bool ok = KxReadMolecule(in, mol);
  seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return ok;
}

// The most frequent value per key.
template <class K, class V>
std::map<K, V> Majority(const std::map<K, std::map<V, int>>& votes) {
  std::map<K, V> out;
  for (const auto& [k, counts] : votes)
    out[k] = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })
                 ->first;
  return out;
}

void Report(const char* path) {
  KxGraphMol mol;
  double readSeconds = 0;
  if (!Read(path, *mol, readSeconds) || mol->NumAtoms() == 0) return;
  std::map<const KxAtomBase*, Original> original;
  bool anySecondary = false;
  for (KxAtomBase* a : AtomsOf(*mol)) {
    if (a->IsHydrogen()) continue;
    const KxResidue& r = KxAtomGetResidue(*a);
    bool water = false;
    if (!Counted(r, water)) continue;
    original[a] = {r.name, r.residue_number, r.chain_id, r.secondary_structure & 0xFF, water};
    anySecondary |= (r.secondary_structure & 0xFF) != 0;
  }
  // Secondary structure as the file's HELIX/SHEET records give it: read again
  // without perceiving it.
  std::map<std::pair<std::string, int32_t>, int> fileSecondary;
  {
    kxmolistream in;
    in.open(path);
    in.SetFlavor(KxFormat::PDB, in.GetFlavor(KxFormat::PDB) & ~0x2000u);
    KxGraphMol plain;
    if (KxReadMolecule(in, *plain))
      for (KxAtomBase* a : AtomsOf(*plain)) {
        const KxResidue& r = KxAtomGetResidue(*a);
        if (KxGetPDBAtomIndex(*a) == 2) fileSecondary[{r.chain_id, r.residue_number}] = r.secondary_structure & 0xFF;
      }
  }
  KxClearResidues(*mol);
  for (KxAtomBase* a : AtomsOf(*mol)) a->SetName("");

  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    KxGraphMol copy;
    copy->CopyFrom(*mol);
    const auto t0 = Clock::now();
    KxPerceiveResidues(*copy, 0);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  KxPerceiveResidues(*mol, 0);

  // Chains are lettered and residues numbered afresh, and a gap in a chain
  // (missing residues) starts a new perceived chain. So each perceived chain
  // is compared through the file chain and number offset most of its atoms
  // agree on; each water must come back as a water of its own.
  std::map<std::string, std::map<std::string, int>> chainVotes;
  std::map<std::string, std::map<int32_t, int>> offsetVotes;
  std::map<std::pair<std::string, int32_t>, std::map<int32_t, int>> waterOf;  // file water -> perceived
  std::map<int32_t, int> perceivedWaterUse;
  for (const auto& [atom, o] : original) {
    const KxResidue& r = KxAtomGetResidue(*atom);
    if (o.water) {
      waterOf[{o.chain, o.number}][r.residue_number]++;
      continue;
    }
    chainVotes[r.chain_id][o.chain]++;
    offsetVotes[r.chain_id][r.residue_number - o.number]++;
  }
  for (const auto& [w, perceived] : waterOf)
    for (const auto& [n, count] : perceived) perceivedWaterUse[n]++;
  const auto chainOf = Majority(chainVotes);
  const auto offsetOf = Majority(offsetVotes);
  // Old files name deoxynucleotides like ribonucleotides ("  C"); perception
  // tells them apart, so nucleotides are compared by their base.
  auto sameName = [](const KxResidue& r, const std::string& file) {
    const KxResidueIndex a = KxGetResidueIndex(r), b = KxGetResidueIndexFromName(file.c_str());
    if (a >= 35 && a <= 46 && b >= 35 && b <= 46) return r.name.back() == file.back();
    return a == b;
  };
  size_t total = 0, names = 0, numbers = 0, chains = 0, all = 0;
  for (const auto& [atom, o] : original) {
    const KxResidue& r = KxAtomGetResidue(*atom);
    const bool nameOk = sameName(r, o.residue);
    bool numberOk, chainOk;
    if (o.water) {
      const auto& perceived = waterOf.at({o.chain, o.number});
      numberOk = perceived.size() == 1 && perceivedWaterUse.at(r.residue_number) == 1;
      chainOk = numberOk;
    } else {
      numberOk = r.residue_number - o.number == offsetOf.at(r.chain_id);
      chainOk = o.chain == chainOf.at(r.chain_id);
    }
    if (std::getenv("KX_RESIDUE_MISMATCHES") && !(nameOk && numberOk && chainOk))
      std::printf("  %s %d %s -> %s %s %d %s\n", o.residue.c_str(), o.number, o.chain.c_str(), atom->GetName(),
                  r.name.c_str(), r.residue_number, r.chain_id.c_str());
    ++total;
    names += nameOk;
    numbers += numberOk;
    chains += chainOk;
    all += nameOk && numberOk && chainOk;
  }
  std::printf("%-28s atoms %6zu  name %6.2f%%  number %6.2f%%  chain %6.2f%%  all %6.2f%%  read %7.2f ms  perceive %7.2f ms",
              std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path, total, 100.0 * names / std::max<size_t>(total, 1),
              100.0 * numbers / std::max<size_t>(total, 1), 100.0 * chains / std::max<size_t>(total, 1),
              100.0 * all / std::max<size_t>(total, 1), readSeconds * 1e3, best * 1e3);
  // Helix (0x08), strand (0x20) or neither, residue by residue.
  bool fileHas = false;
  for (const auto& [k, v] : fileSecondary) fileHas |= v != 0;
  if (fileHas) {
    KxGraphMol again;
    double ignored = 0;
    Read(path, *again, ignored);
    size_t agree = 0, residues = 0;
    for (KxAtomBase* a : AtomsOf(*again)) {
      if (KxGetPDBAtomIndex(*a) != 2 || !a->IsCarbon()) continue;
      const KxResidue& r = KxAtomGetResidue(*a);
      const auto it = fileSecondary.find({r.chain_id, r.residue_number});
      if (it == fileSecondary.end()) continue;
      auto kind = [](int c) { return c & 0x08 ? 1 : c & 0x20 ? 2 : 0; };
      ++residues;
      agree += kind(it->second) == kind(r.secondary_structure & 0xFF);
    }
    const auto t0 = Clock::now();
    KxPerceiveSecondaryStructure(*again, true);
    const double ssSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("  secondary %6.2f%% of %zu (%.2f ms)", 100.0 * agree / std::max<size_t>(residues, 1), residues,
                ssSeconds * 1e3);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) Report(argv[i]);
  return 0;
}
