// Bonds and bond orders found again from coordinates alone.
//
//   [KX_BENCH_DATA=DIR] bench_bond_perception [--file=PATH.sdf.gz] [--pdb=DIR] [--examples=N]
//       [--atoms=N] [--show=TITLE]...
//       reads every record (default: the shared 14,000 PDB ligands), removes
//       its bonds and implicit hydrogen counts (atoms, charges and
//       coordinates kept), then runs connectivity, rings and bond orders as
//       an XYZ read does. Prints the share of records whose bonds come back
//       exactly, the share whose canonical SMILES (without stereo, hydrogen
//       counts zeroed on both sides) comes back, the misses sorted into
//       classes with a few examples each (--show lists the differing bonds
//       of the named records); does the same for the HETATM ligands of the
//       PDB files in --pdb (default: the shared test PDB files), whose CONECT
//       records give the bonds; then times connectivity of one structure of --atoms atoms
//       (default 100,000, ligands tiled in space) and of twice as many.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chem/biopolymer/bond_orders.h"
#include "chem/biopolymer/connectivity.h"
#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/formats/pdb/pdb_read.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/element_data.h"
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

// Bond orders by pair of atom places.
std::map<std::pair<unsigned, unsigned>, unsigned> Orders(const KxMolBase& mol) {
  std::map<const KxAtomBase*, unsigned> place;
  for (KxAtomBase* a : Atoms(mol)) place.emplace(a, unsigned(place.size()));
  std::map<std::pair<unsigned, unsigned>, unsigned> out;
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    unsigned a = place[it->CurrentPtr()->GetBgn()], b = place[it->CurrentPtr()->GetEnd()];
    out[{std::min(a, b), std::max(a, b)}] = it->CurrentPtr()->GetOrder();
  }
  return out;
}

// Classes of order misses on records whose bonds came back, from the file's
// molecule and ours (same atoms in the same order, same bonds; aromatic
// flags as the SMILES writer left them, orders in Kekule form).
enum MissClass {
  kNitro,         // charged nitro group in the file, N(=O)=O here
  kCharge,        // the same once formal charges are dropped
  kMetal,         // a metal atom in the record
  kKekuleShort,   // a carbon of a ring found aromatic here got no double bond
  kTautomer,      // as many multiple bonds as the file, on other atoms
  kTautomerRing,  // the same, with a ring aromatic on one side only
  kRingBent,      // fewer: an aromatic ring of the file saturated here, not flat
  kRingLost,      // fewer: the same in a flat ring
  kMissedCN,      // fewer: a carbon-nitrogen double bond of the file
  kMissedLong,    // fewer: a multiple bond of the file longer than its limit
  kMissedOther,   // fewer: other
  kRingExtra,     // more: a ring double bond between saturated atoms whose angles read trigonal
  kExtraOther,    // more: other
  kClassCount
};
const char* const kClassNames[kClassCount] = {
    "charged nitro group in the file (kept N(=O)=O)",
    "charge or resonance placement (same without charges)",
    "metal in the record",
    "Kekule search without a full structure: an aromatic carbon left without a double bond",
    "tautomer: as many multiple bonds, placed on other atoms, same aromatic atoms",
    "tautomer or ring form: as many multiple bonds, a ring aromatic on one side only",
    "fewer multiple bonds: an aromatic ring of the file left saturated, ring not flat",
    "fewer multiple bonds: an aromatic ring of the file left saturated, flat ring",
    "fewer multiple bonds: a C=N of the file (no length rule makes one)",
    "fewer multiple bonds: a file double/triple bond longer than the length limit",
    "fewer multiple bonds: other",
    "more multiple bonds: a ring double bond between atoms the file keeps saturated, angles above 115 deg",
    "more multiple bonds: other"};

// Longest squared length at which the rules can make the pair double or triple.
double MultipleLimit2(unsigned za, unsigned zb) {
  if (za > zb) std::swap(za, zb);
  if (za == 6 && zb == 6) return 1.9044;
  if (za == 6 && zb == 7) return 1.4884;
  if (za == 6 && zb == 8) return 1.6384;
  if (za == 6 && zb == 16) return 2.89;
  if (za == 7 && zb == 7) return 1.7424;
  if (za == 7 && zb == 8) return 1.7161;
  if (za == 8 && zb == 8) return 1.69;
  return 1e9;
}

// Mean of the angles at the atom between its bonds, in degrees.
double MeanAngle(const KxMolBase& mol, const KxAtomBase* a) {
  std::vector<KxAtomBase*> n;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(a->GetAtoms());
  for (; it->IsValid(); it->Next()) n.push_back(it->CurrentPtr());
  double sum = 0;
  unsigned pairs = 0;
  for (size_t i = 0; i < n.size(); ++i)
    for (size_t j = i + 1; j < n.size(); ++j, ++pairs) sum += KxGetAngle(mol, n[i], a, n[j]) * 57.29577951308232;
  return pairs ? sum / pairs : 0.0;
}

// The atom's five- or six-ring passes the planarity limit of the
// hybridisation step (sum of absolute ring torsions).
bool RingIsFlat(const KxMolBase& mol, KxAtomBase* atom) {
  std::vector<KxAtomBase*> ring;
  for (const unsigned size : {6u, 5u}) {
    if (!KxGetAtomRingOfSize(atom, size, ring)) continue;
    double sum = 0;
    for (size_t i = 0; i < size; ++i)
      sum += KxGetAbsTorsion(mol, ring[i], ring[(i + 1) % size], ring[(i + 2) % size], ring[(i + 3) % size]);
    return sum < (size == 6 ? 1.25663706 : 0.6544984687);
  }
  return true;
}

// A carbon that the perception marked aromatic and left without a double
// bond: the alternating search had an odd set of atoms to pair.
bool AromaticCarbonWithoutDouble(const KxMolBase& mol) {
  for (const KxAtomBase* a : Atoms(mol)) {
    if (!a->IsAromatic() || a->GetAtomicNum() != 6 || a->GetFormalCharge() != 0) continue;
    bool isDouble = false;
    std::unique_ptr<KxIterBase<KxBondBase>> it(a->GetBonds());
    for (; it->IsValid(); it->Next()) isDouble |= it->CurrentPtr()->GetOrder() == 2;
    if (!isDouble) return true;
  }
  return false;
}

MissClass Classify(KxMolBase& file, KxMolBase& work, const std::string& fileSmi, bool kekuleShort) {
  if (fileSmi.find("[N+](=O)[O-]") != std::string::npos) return kNitro;
  const std::vector<KxAtomBase*> fa = Atoms(file), wa = Atoms(work);
  for (const KxAtomBase* a : fa)
    if (a->IsMetal()) return kMetal;
  if (Neutral(file) == Neutral(work)) return kCharge;
  if (kekuleShort) return kKekuleShort;
  const auto fo = Orders(file), wo = Orders(work);
  unsigned fsum = 0, wsum = 0;
  std::vector<unsigned> fmax(fa.size(), 1), wmax(wa.size(), 1);
  for (const auto& [p, o] : fo) {
    fsum += o;
    fmax[p.first] = std::max(fmax[p.first], o);
    fmax[p.second] = std::max(fmax[p.second], o);
  }
  for (const auto& [p, o] : wo) {
    wsum += o;
    wmax[p.first] = std::max(wmax[p.first], o);
    wmax[p.second] = std::max(wmax[p.second], o);
  }
  if (fsum == wsum) {
    for (size_t i = 0; i < fa.size(); ++i)
      if (fa[i]->IsAromatic() != wa[i]->IsAromatic()) return kTautomerRing;
    return kTautomer;
  }
  if (wsum < fsum) {
    for (size_t i = 0; i < fa.size(); ++i)
      if (fa[i]->IsAromatic() && fa[i]->IsInRing() && !wa[i]->IsAromatic() && wmax[i] == 1 && fmax[i] > 1)
        return RingIsFlat(work, wa[i]) ? kRingLost : kRingBent;
    for (const auto& [p, o] : fo) {
      if (o != 2 || wmax[p.first] > 1 || wmax[p.second] > 1) continue;
      const unsigned za = wa[p.first]->GetAtomicNum(), zb = wa[p.second]->GetAtomicNum();
      if ((za == 6 && zb == 7) || (za == 7 && zb == 6)) return kMissedCN;
    }
    for (const auto& [p, o] : fo) {
      if (o < 2 || wmax[p.first] > 1 || wmax[p.second] > 1) continue;
      if (KxGetDistance2(work, wa[p.first], wa[p.second]) >=
          MultipleLimit2(wa[p.first]->GetAtomicNum(), wa[p.second]->GetAtomicNum()))
        return kMissedLong;
    }
    return kMissedOther;
  }
  std::unique_ptr<KxIterBase<KxBondBase>> it(work.GetBonds());
  std::map<const KxAtomBase*, unsigned> place;
  for (KxAtomBase* a : wa) place.emplace(a, unsigned(place.size()));
  for (; it->IsValid(); it->Next()) {
    const KxBondBase* b = it->CurrentPtr();
    if (b->GetOrder() < 2 || !b->IsInRing()) continue;
    if (fmax[place[b->GetBgn()]] == 1 && fmax[place[b->GetEnd()]] == 1 && MeanAngle(work, b->GetBgn()) > 115 &&
        MeanAngle(work, b->GetEnd()) > 115)
      return kRingExtra;
  }
  return kExtraOther;
}

// The bonds whose orders differ, with lengths, and the mean bond angle of
// their atoms: what a reader needs to tell a rule's miss from a fault.
void Show(KxMolBase& file, KxMolBase& work) {
  const std::vector<KxAtomBase*> wa = Atoms(work);
  const auto fo = Orders(file), wo = Orders(work);
  auto meanAngle = [&](const KxAtomBase* a) { return MeanAngle(work, a); };
  for (const auto& [p, o] : fo) {
    const auto w = wo.find(p);
    const unsigned got = w == wo.end() ? 0 : w->second;
    if (got == o) continue;
    const KxAtomBase* a = wa[p.first];
    const KxAtomBase* b = wa[p.second];
    std::printf("    %u(%u,deg %u,ring %d,%.0f deg)-%u(%u,deg %u,ring %d,%.0f deg): file %u found %u, %.3f A\n",
                p.first, a->GetAtomicNum(), a->GetExplicitDegree(), a->IsInRing(), meanAngle(a), p.second,
                b->GetAtomicNum(), b->GetExplicitDegree(), b->IsInRing(), meanAngle(b), o, got,
                std::sqrt(KxGetDistance2(work, a, b)));
  }
  for (const auto& [p, o] : wo) {
    if (fo.count(p)) continue;
    std::printf("    %u(%u)-%u(%u): not in the file, found %u, %.3f A\n", p.first, wa[p.first]->GetAtomicNum(), p.second,
                wa[p.second]->GetAtomicNum(), o, std::sqrt(KxGetDistance2(work, wa[p.first], wa[p.second])));
  }
}

// Counts of one set of records.
struct Tally {
  size_t records = 0, bondsSame = 0, smilesSame = 0, smilesSameOfBondsSame = 0, ordered = 0;
  size_t missFar = 0, missRule = 0, extraMetal = 0, extraClose = 0;
  size_t classCount[kClassCount] = {};
  std::vector<std::string> classExamples[kClassCount];
  std::map<std::string, size_t> missing, extra;
  std::vector<std::string> bondExamples;
  double seconds = 0;
};

struct Options {
  size_t examples = 8;
  std::set<std::string> show;  // records whose differing bonds are listed
};

// Strips the record's bonds, finds them and their orders again and counts
// what differs. Orders are compared only when `compareOrders` (a PDB file
// that wrote no double bonds says nothing about them).
void Measure(KxMolBase& mol, const std::string& title, bool compareOrders, const Options& opt, Tally& t,
             std::unique_ptr<KxMolBase>* keep) {
  ++t.records;
  const PairSet want = BondPairs(mol);
  const std::string wantSmi = Smiles(mol);
  std::unique_ptr<KxMolBase> work = Stripped(mol);
  if (keep) keep->reset(KxNewMolBase(*work, KxMolBaseType::Graph));
  const double t0 = CpuSeconds();
  KxDetermineConnectivity(*work, true);
  const PairSet got = BondPairs(*work);
  KxFindRingAtomsAndBonds(*work);
  KxPerceiveBondOrders(*work);
  t.seconds += CpuSeconds() - t0;
  const std::vector<KxAtomBase*> atoms = Atoms(*work);
  if (got == want) {
    ++t.bondsSame;
  } else {
    auto limit2 = [&](const std::pair<unsigned, unsigned>& p) {
      const double r = KxGetCovalentRadius(int(atoms[p.first]->GetAtomicNum())) +
                       KxGetCovalentRadius(int(atoms[p.second]->GetAtomicNum())) + 0.45;
      return r * r;
    };
    for (const auto& p : want) {
      if (got.count(p)) continue;
      ++t.missing[PairName(atoms, p)];
      ++(KxGetDistance2(*work, atoms[p.first], atoms[p.second]) > limit2(p) ? t.missFar : t.missRule);
    }
    for (const auto& p : got) {
      if (want.count(p)) continue;
      ++t.extra[PairName(atoms, p)];
      ++(atoms[p.first]->IsMetal() || atoms[p.second]->IsMetal() ? t.extraMetal : t.extraClose);
    }
    if (t.bondExamples.size() < opt.examples) t.bondExamples.push_back(title);
  }
  if (!compareOrders) return;
  ++t.ordered;
  const bool kekuleShort = AromaticCarbonWithoutDouble(*work);
  const std::string gotSmi = Smiles(*work);
  if (gotSmi == wantSmi) {
    ++t.smilesSame;
    if (got == want) ++t.smilesSameOfBondsSame;
  } else if (got == want) {
    const MissClass c = Classify(mol, *work, wantSmi, kekuleShort);
    ++t.classCount[c];
    if (t.classExamples[c].size() < opt.examples)
      t.classExamples[c].push_back(title + "  file " + wantSmi + "  found " + gotSmi);
  }
  if (opt.show.count(title)) {
    std::printf("%s\n  file  %s\n  found %s\n", title.c_str(), wantSmi.c_str(), gotSmi.c_str());
    Show(mol, *work);
  }
}

void Report(const char* what, const Tally& t) {
  std::printf("%s: %zu records, %.2f s for connectivity, rings and orders\n", what, t.records, t.seconds);
  std::printf("bonds found again exactly: %zu (%.2f %%)\n", t.bondsSame,
              100.0 * t.bondsSame / std::max<size_t>(t.records, 1));
  std::printf("canonical SMILES found again: %zu of %zu (%.2f %%); of records with the right bonds: %.2f %%\n",
              t.smilesSame, t.ordered, 100.0 * t.smilesSame / std::max<size_t>(t.ordered, 1),
              100.0 * t.smilesSameOfBondsSame / std::max<size_t>(t.bondsSame, 1));
  std::printf("missing bonds: %zu longer than the radii sum + 0.45, %zu refused by a rule; by atomic numbers:",
              t.missFar, t.missRule);
  for (const auto& [k, v] : t.missing) std::printf(" %s:%zu", k.c_str(), v);
  std::printf("\nextra bonds: %zu to a metal, %zu other atoms within the radii sum + 0.45; by atomic numbers:",
              t.extraMetal, t.extraClose);
  for (const auto& [k, v] : t.extra) std::printf(" %s:%zu", k.c_str(), v);
  std::printf("\nbond misses, first records:");
  for (const auto& s : t.bondExamples) std::printf(" %s", s.c_str());
  std::printf("\norder misses with the right bonds, by class:\n");
  for (int c = 0; c < kClassCount; ++c) std::printf("  %6zu  %s\n", t.classCount[c], kClassNames[c]);
  for (int c = 0; c < kClassCount; ++c) {
    if (t.classExamples[c].empty()) continue;
    std::printf("first records: %s\n", kClassNames[c]);
    for (const auto& s : t.classExamples[c]) std::printf("  %s\n", s.c_str());
  }
}

// The ligands of PDB files: every group of HETATM atoms of one residue
// (water left out) that the file's CONECT records bond, measured on its
// own. Orders are compared for the ligands that the file gives a multiple
// bond (duplicated CONECT partners).
void MeasurePDBLigands(const std::string& dir, const Options& opt, Tally& t) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().string();
    if (name.ends_with(".pdb") || name.ends_with(".pdb.gz")) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  const KxResidueIndex water = KxGetResidueIndexFromName("HOH");
  for (const std::string& file : files) {
    kxmolistream in;
    if (!in.open(file.c_str())) continue;
    in.SetFlavor(KxFormat::PDB, KxIFlavor::PDB::StopAtEND | KxIFlavor::PDB::StopAtENDMDL);
    KxMol holder(1);
    if (!KxReadMolecule(in, *holder)) continue;
    const std::vector<KxAtomBase*> all = Atoms(*holder);
    std::map<KxResidue, std::vector<unsigned>> groups;
    for (unsigned i = 0; i < all.size(); ++i) {
      const KxResidue& r = KxAtomGetResidue(*all[i]);
      if (r.hetero && KxGetResidueIndex(r) != water) groups[r].push_back(i);
    }
    for (const auto& [res, places] : groups) {
      if (places.size() < 2) continue;
      std::unique_ptr<KxMolBase> lig(KxNewMolBase(*holder, KxMolBaseType::Graph));
      std::vector<KxAtomBase*> copy = Atoms(*lig);
      std::vector<bool> inGroup(copy.size(), false);
      for (unsigned p : places) inGroup[p] = true;
      for (unsigned i = 0; i < copy.size(); ++i)
        if (!inGroup[i]) lig->DeleteAtom(copy[i]);
      if (lig->NumBonds() == 0) continue;  // the file says nothing about its bonds
      bool multiple = false;
      std::unique_ptr<KxIterBase<KxBondBase>> it(lig->GetBonds());
      for (; it->IsValid(); it->Next()) multiple |= it->CurrentPtr()->GetOrder() > 1;
      lig->SetDimension(3);
      const std::string title = std::filesystem::path(file).filename().string() + ":" + KxGetResidueLabel(res, "_");
      Measure(*lig, title, multiple, opt, t, nullptr);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* dataDir = std::getenv("KX_BENCH_DATA");
  std::string path = std::string(dataDir ? dataDir : KX_DEFAULT_BENCH_DATA) + "/rcsb_ligands_14k.sdf.gz";
  std::string pdbDir = std::string(dataDir ? dataDir : KX_DEFAULT_BENCH_DATA) + "/../testdata/pdb";
  Options opt;
  size_t bigAtoms = 100000;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--file=", 7)) path = argv[i] + 7;
    if (!std::strncmp(argv[i], "--pdb=", 6)) pdbDir = argv[i] + 6;
    if (!std::strncmp(argv[i], "--examples=", 11)) opt.examples = std::strtoul(argv[i] + 11, nullptr, 10);
    if (!std::strncmp(argv[i], "--atoms=", 8)) bigAtoms = std::strtoul(argv[i] + 8, nullptr, 10);
    if (!std::strncmp(argv[i], "--show=", 7)) opt.show.insert(argv[i] + 7);
  }
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
  kxmolistream in;
  if (!in.open(path.c_str())) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  KxMol holder(1);
  Tally sdf;
  std::vector<std::unique_ptr<KxMolBase>> keep;  // for the timing structure
  size_t keptAtoms = 0;
  while (KxReadMolecule(in, *holder)) {
    KxMolBase& mol = *holder;
    if (mol.NumAtoms() == 0) continue;
    std::unique_ptr<KxMolBase> kept;
    Measure(mol, mol.GetTitle(), true, opt, sdf, keptAtoms < 2 * bigAtoms ? &kept : nullptr);
    if (kept) {
      keptAtoms += kept->NumAtoms();
      keep.push_back(std::move(kept));
    }
  }
  Report(path.c_str(), sdf);
  Tally pdb;
  MeasurePDBLigands(pdbDir, opt, pdb);
  std::printf("\n");
  Report((pdbDir + " (HETATM ligands with CONECT bonds)").c_str(), pdb);
  std::printf("\n");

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
