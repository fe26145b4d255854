// Bonds and bond orders found again from coordinates alone.
//
//   [KX_BENCH_DATA=DIR] bench_bond_perception [--file=PATH.sdf.gz] [--examples=N] [--atoms=N]
//       reads every record (default: the shared 14,000 PDB ligands), removes
//       its bonds and implicit hydrogen counts (atoms, charges and
//       coordinates kept), then runs connectivity, rings and bond orders as
//       an XYZ read does. Prints the share of records whose bonds come back
//       exactly, the share whose canonical SMILES (without stereo, hydrogen
//       counts zeroed on both sides) comes back, counts of misses with a few
//       examples; then times connectivity of one structure of --atoms atoms
//       (default 100,000, ligands tiled in space) and of twice as many.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chem/biopolymer/bond_orders.h"
#include "chem/biopolymer/connectivity.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace {

using namespace KxChem;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

using PairSet = std::set<std::pair<unsigned, unsigned>>;

std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// Bonds as pairs of places in atom order.
PairSet BondPairs(const KxMolBase& mol) {
  std::map<const KxAtomBase*, unsigned> place;
  for (KxAtomBase* a : Atoms(mol)) place.emplace(a, unsigned(place.size()));
  PairSet out;
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    unsigned a = place[it->CurrentPtr()->GetBgn()], b = place[it->CurrentPtr()->GetEnd()];
    out.insert({std::min(a, b), std::max(a, b)});
  }
  return out;
}

// Implicit hydrogen counts are set to 0 on both sides: the readers of
// coordinate files count hydrogens by their own rule (amines protonated,
// acids deprotonated), which is not what is measured here.
std::string Smiles(KxMolBase& mol) {
  for (KxAtomBase* a : Atoms(mol)) a->SetImplicitHCount(0);
  KxAssignAromaticFlags(mol, KxAroModel::Quorvel, true, 0, false);
  return KxGenerateSmiles(mol, KxSmilesFlavor::Isotopes | KxSmilesFlavor::Canonical);
}

std::string PairName(const std::vector<KxAtomBase*>& atoms, std::pair<unsigned, unsigned> p) {
  auto sym = [](unsigned z) { return std::to_string(z); };
  unsigned za = atoms[p.first]->GetAtomicNum(), zb = atoms[p.second]->GetAtomicNum();
  if (za > zb) std::swap(za, zb);
  return sym(za) + "-" + sym(zb);
}

// Canonical SMILES with every formal charge dropped.
std::string Neutral(KxMolBase& mol) {
  std::unique_ptr<KxMolBase> copy(KxNewMolBase(mol, KxMolBaseType::Graph));
  for (KxAtomBase* a : Atoms(*copy)) a->SetFormalCharge(0);
  return Smiles(*copy);
}

// The record's atoms at their coordinates, with charges, without bonds.
std::unique_ptr<KxMolBase> Stripped(const KxMolBase& mol) {
  std::unique_ptr<KxMolBase> work(KxNewMolBase(mol, KxMolBaseType::Graph));
  std::vector<KxBondBase*> bonds;
  std::unique_ptr<KxIterBase<KxBondBase>> it(work->GetBonds());
  for (; it->IsValid(); it->Next()) bonds.push_back(it->CurrentPtr());
  for (KxBondBase* b : bonds) work->DeleteBond(b);
  for (KxAtomBase* a : Atoms(*work)) {
    a->SetImplicitHCount(0);
    a->SetAromatic(false);
  }
  work->SetDimension(3);
  return work;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dataDir = std::getenv("KX_BENCH_DATA");
  std::string path = std::string(dataDir ? dataDir : KX_DEFAULT_BENCH_DATA) + "/rcsb_ligands_14k.sdf.gz";
  size_t examples = 8;
  size_t bigAtoms = 100000;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--file=", 7)) path = argv[i] + 7;
    if (!std::strncmp(argv[i], "--examples=", 11)) examples = std::strtoul(argv[i] + 11, nullptr, 10);
    if (!std::strncmp(argv[i], "--atoms=", 8)) bigAtoms = std::strtoul(argv[i] + 8, nullptr, 10);
  }
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
  kxmolistream in;
  if (!in.open(path.c_str())) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  KxMol holder(1);
  size_t records = 0, bondsSame = 0, smilesSame = 0, smilesSameOfBondsSame = 0;
  size_t missNitro = 0, missCharge = 0, missGeometry = 0;
  std::map<std::string, size_t> missing, extra;
  std::vector<std::string> bondExamples, orderExamples;
  std::vector<std::unique_ptr<KxMolBase>> keep;  // for the timing structure
  size_t keptAtoms = 0;
  double seconds = 0;
  while (KxReadMolecule(in, *holder)) {
    KxMolBase& mol = *holder;
    if (mol.NumAtoms() == 0) continue;
    ++records;
    const PairSet want = BondPairs(mol);
    const std::string wantSmi = Smiles(mol);
    std::unique_ptr<KxMolBase> work = Stripped(mol);
    if (keptAtoms < 2 * bigAtoms) {
      keep.emplace_back(KxNewMolBase(*work, KxMolBaseType::Graph));
      keptAtoms += work->NumAtoms();
    }
    const double t0 = CpuSeconds();
    KxDetermineConnectivity(*work, true);
    const PairSet got = BondPairs(*work);
    KxFindRingAtomsAndBonds(*work);
    KxPerceiveBondOrders(*work);
    seconds += CpuSeconds() - t0;
    const std::vector<KxAtomBase*> atoms = Atoms(*work);
    if (got == want) {
      ++bondsSame;
    } else {
      for (const auto& p : want)
        if (!got.count(p)) ++missing[PairName(atoms, p)];
      for (const auto& p : got)
        if (!want.count(p)) ++extra[PairName(atoms, p)];
      if (bondExamples.size() < examples) bondExamples.push_back(mol.GetTitle());
    }
    const std::string gotSmi = Smiles(*work);
    if (gotSmi == wantSmi) {
      ++smilesSame;
      if (got == want) ++smilesSameOfBondsSame;
    } else if (got == want) {
      // Classes of misses: charged nitro groups in the file (kept as
      // N(=O)=O here), the same molecule once all charges are dropped (a
      // charge or resonance form placed elsewhere), and the rest (orders
      // that the geometry does not support).
      if (wantSmi.find("[N+](=O)[O-]") != std::string::npos) {
        ++missNitro;
      } else if (Neutral(mol) == Neutral(*work)) {
        ++missCharge;
      } else {
        ++missGeometry;
        if (orderExamples.size() < examples)
          orderExamples.push_back(std::string(mol.GetTitle()) + "  file " + wantSmi + "  found " + gotSmi);
      }
    }
  }
  std::printf("%s: %zu records, %.1f s for connectivity, rings and orders\n", path.c_str(), records,
              seconds);
  std::printf("bonds found again exactly: %zu (%.2f %%)\n", bondsSame, 100.0 * bondsSame / std::max<size_t>(records, 1));
  std::printf("canonical SMILES found again: %zu (%.2f %%); of records with the right bonds: %.2f %%\n", smilesSame,
              100.0 * smilesSame / std::max<size_t>(records, 1),
              100.0 * smilesSameOfBondsSame / std::max<size_t>(bondsSame, 1));
  std::printf("missing bonds by atomic numbers:");
  for (const auto& [k, v] : missing) std::printf(" %s:%zu", k.c_str(), v);
  std::printf("\nextra bonds by atomic numbers:");
  for (const auto& [k, v] : extra) std::printf(" %s:%zu", k.c_str(), v);
  std::printf("\nbond misses, first records:");
  for (const auto& s : bondExamples) std::printf(" %s", s.c_str());
  std::printf("\norder misses with the right bonds: %zu charged nitro groups, %zu charge or resonance placement, "
              "%zu other; first records of the other kind:\n",
              missNitro, missCharge, missGeometry);
  for (const auto& s : orderExamples) std::printf("  %s\n", s.c_str());

  // One structure of many atoms: the records tiled on a grid 40 angstrom
  // apart, so that every record keeps its own bonds.
  for (const size_t target : {bigAtoms, 2 * bigAtoms}) {
    std::unique_ptr<KxMolBase> big(KxNewMolBase(KxMolBaseType::Graph));
    big->SetDimension(3);
    size_t placed = 0, k = 0;
    while (placed < target && !keep.empty()) {
      const KxMolBase& part = *keep[k % keep.size()];
      const double shift[3] = {40.0 * (k % 25), 40.0 * ((k / 25) % 25), 40.0 * (k / 625)};
      for (KxAtomBase* a : Atoms(part)) {
        if (placed == target) break;
        KxAtomBase* b = big->NewAtom(a->GetAtomicNum());
        double xyz[3];
        part.GetCoords(a, xyz);
        for (int d = 0; d < 3; ++d) xyz[d] += shift[d];
        big->SetCoords(b, xyz);
        ++placed;
      }
      ++k;
    }
    const double t0 = CpuSeconds();
    KxDetermineConnectivity(*big, true);
    const double dt = CpuSeconds() - t0;
    std::printf("connectivity of %u atoms: %.3f s (%u bonds)\n", big->NumAtoms(), dt, big->NumBonds());
  }
  return 0;
}
