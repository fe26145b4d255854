// 2D layout over the 50,000 SMILES of ../shared/bench-data/znp.50k.smi.gz
// (or $KX_BENCH_DATA), single thread, molecules parsed once up front.
//
// Speed: molecules laid out per second (KxGenerate2DCoordinates on a fresh
// copy of each molecule, the copy included).
// Quality, printed once: molecules with a coordinate that is not finite;
// with two atoms closer than half a bond length; with two bonds that cross;
// the most frequent ring-system skeletons among the clashing molecules; and
// the SD round trip: each molecule written as an SD record (the writer lays
// it out and draws the wedges), read back, and compared by canonical stereo
// SMILES with the molecule read from the SMILES; then, for the molecules
// with stereo on a ring double bond (of this set and, through their SMILES,
// of rcsb_ligands_2d.sdf.gz), the drawing of a layout call of its own
// written and read back the same way (exit status 1 when one differs).
// `--ring-ez` runs only that last part.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_smiles_data.h"
#include "chem/dispatch/buffer_conversion.h"
#include "chem/layout/layout.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/mol_stream.h"
#include "chem/perception/depiction_checks.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "system/error_handler.h"

using namespace KxChem;

namespace {

struct Quality {
  bool finite = true;
  bool close = false;
  bool crossing = false;
};

Quality Measure(const KxMolBase& mol) {
  Quality q;
  std::vector<const KxAtomBase*> atoms;
  std::vector<double> xy;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  std::vector<int> place(mol.GetMaxAtomIdx(), -1);
  for (; it->IsValid(); it->Next()) {
    double p[3];
    mol.GetCoords(&it->Current(), p);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) q.finite = false;
    place[it->Current().GetIdx()] = int(atoms.size());
    atoms.push_back(&it->Current());
    xy.push_back(p[0]);
    xy.push_back(p[1]);
  }
  const size_t n = atoms.size();
  for (size_t i = 0; i < n && !q.close; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (std::hypot(xy[2 * i] - xy[2 * j], xy[2 * i + 1] - xy[2 * j + 1]) < 0.5) {
        q.close = true;
        break;
      }
  std::vector<std::pair<int, int>> bonds;
  std::unique_ptr<KxIterBase<KxBondBase>> bt(mol.GetBonds());
  for (; bt->IsValid(); bt->Next()) bonds.emplace_back(place[bt->Current().GetBgnIdx()], place[bt->Current().GetEndIdx()]);
  auto orient = [&](int a, int b, int c) {
    return (xy[2 * b] - xy[2 * a]) * (xy[2 * c + 1] - xy[2 * a + 1]) - (xy[2 * b + 1] - xy[2 * a + 1]) * (xy[2 * c] - xy[2 * a]);
  };
  for (size_t i = 0; i < bonds.size() && !q.crossing; ++i)
    for (size_t j = i + 1; j < bonds.size(); ++j) {
      const auto [a, b] = bonds[i];
      const auto [c, d] = bonds[j];
      if (a == c || a == d || b == c || b == d) continue;
      const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
      const double e = 1e-6;
      if (((o1 > e && o2 < -e) || (o1 < -e && o2 > e)) && ((o3 > e && o4 < -e) || (o3 < -e && o4 > e))) {
        q.crossing = true;
        break;
      }
    }
  return q;
}

// The largest ring system's skeleton (all atoms carbon, single bonds), as a
// class name for the report.
std::string RingClass(const KxMolBase& mol) {
  std::unique_ptr<KxMolBase> copy(KxNewMolBase(mol, KxMolBaseType::Graph));
  KxFindRingAtomsAndBonds(*copy);
  std::vector<unsigned> sys(copy->GetMaxAtomIdx() + 1, 0);
  const unsigned count = KxDetermineRingSystems(*copy, sys.data());
  std::vector<unsigned> size(count + 1, 0);
  for (unsigned v : sys)
    if (v) ++size[v];
  if (count == 0) return "(no rings)";
  const unsigned best = unsigned(std::max_element(size.begin() + 1, size.end()) - size.begin());
  std::vector<KxAtomBase*> drop;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(copy->GetAtoms());
  for (; it->IsValid(); it->Next())
    if (sys[it->Current().GetIdx()] != best) drop.push_back(&it->Current());
  for (KxAtomBase* a : drop) copy->DeleteAtom(a);
  std::unique_ptr<KxIterBase<KxBondBase>> bt(copy->GetBonds());
  for (; bt->IsValid(); bt->Next()) bt->Current().SetAromatic(false), bt->Current().SetOrder(1);
  std::unique_ptr<KxIterBase<KxAtomBase>> at(copy->GetAtoms());
  for (; at->IsValid(); at->Next()) {
    KxAtomBase& a = at->Current();
    a.SetAromatic(false), a.SetFormalCharge(0), a.SetAtomicNum(6), a.SetImplicitHCount(0);
  }
  return KxGenerateSmiles(*copy, 64);
}

bool HasRingBondStereo(KxMolBase& mol) {
  KxFindRingAtomsAndBonds(mol);
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next())
    if (it->Current().IsInRing() && it->Current().HasStereoSpecified(KxBondStereoTag)) return true;
  return false;
}

// The molecule written as an SD record (as it is: the writer lays it out
// only when it has no usable drawing) and read back, as canonical stereo
// SMILES.
std::string SdRoundTrip(const KxMolBase& mol) {
  const std::string sdf = KxWriteMolToBuffer(KxFormat::SDF, KxDefaultOFlavor(KxFormat::SDF), false, mol);
  std::unique_ptr<KxMolBase> back(KxNewMolBase(KxMolBaseType::Graph));
  const bool ok = KxReadMolFromBuffer(*back, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false, sdf);
  return ok ? KxGenerateSmiles(*back, 125) : std::string("(unreadable)");
}

// SMILES molecules with a stereo ring double bond laid out by a call of
// their own, then written and read back: the layout must draw the stored
// E/Z and the writer keep (and wedge) that drawing. True when every one
// keeps its canonical stereo SMILES.
bool RingEZRoundTrip(const char* label, const std::vector<std::unique_ptr<KxMolBase>>& mols) {
  size_t ringEZ = 0, misdrawn = 0, same = 0, differ = 0;
  for (const auto& m : mols) {
    if (!HasRingBondStereo(*m)) continue;
    ++ringEZ;
    std::unique_ptr<KxMolBase> copy(KxNewMolBase(*m, KxMolBaseType::Graph));
    const std::string want = KxGenerateSmiles(*copy, 125);
    KxGenerate2DCoordinates(*copy, false);
    if (!KxHasCorrectBondStereoDepiction(*copy)) ++misdrawn;
    const std::string got = SdRoundTrip(*copy);
    if (got == want) {
      ++same;
    } else if (differ++ < 5) {
      std::printf("  differs: %s -> %s\n", want.c_str(), got.c_str());
    }
  }
  std::printf("%s, stereo ring double bonds: %zu molecules, the layout misdraws %zu; laid out, then SD round "
              "trip: %zu same, %zu differ\n",
              label, ringEZ, misdrawn, same, differ);
  return differ == 0;
}

}  // namespace

int main(int argc, char** argv) {
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
  auto mols = kxbench::ReadSmilesMolecules("znp.50k.smi.gz");
  std::printf("%zu molecules\n", mols.size());
  // --ring-ez: only the ring E/Z round trip at the end.
  const bool ringEZOnly = argc > 1 && std::string(argv[1]) == "--ring-ez";
  size_t same = 0, differ = 0, shown = 0;
  if (!ringEZOnly) {
  // Speed.
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& m : mols) {
      std::unique_ptr<KxMolBase> copy(KxNewMolBase(*m, KxMolBaseType::Graph));
      KxGenerate2DCoordinates(*copy, false);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("layout: %.0f molecules/s (best of 3 passes, %.2f s per pass)\n", double(mols.size()) / best, best);
  // Quality.
  size_t nonFinite = 0, close = 0, crossing = 0, failed = 0, shownCross = 0;
  const bool examples = std::getenv("KX_LAYOUT_EXAMPLES") != nullptr;
  std::map<std::string, size_t> closeClasses, crossClasses;
  for (const auto& m : mols) {
    std::unique_ptr<KxMolBase> copy(KxNewMolBase(*m, KxMolBaseType::Graph));
    if (!KxGenerate2DCoordinates(*copy, false)) ++failed;
    const Quality q = Measure(*copy);
    nonFinite += !q.finite;
    if (q.close) ++close, ++closeClasses[RingClass(*copy)];
    if (q.crossing) ++crossing, ++crossClasses[RingClass(*copy)];
    if (q.crossing && examples && shownCross++ < 40) std::printf("  crossing: %s\n", KxGenerateSmiles(*m, 125).c_str());
  }
  const double n = double(mols.size());
  std::printf("failed %zu, not finite %zu, atoms closer than 0.5: %zu (%.2f%%), crossing bonds: %zu (%.2f%%)\n",
              failed, nonFinite, close, 100.0 * double(close) / n, crossing, 100.0 * double(crossing) / n);
  for (auto* classes : {&closeClasses, &crossClasses}) {
    std::vector<std::pair<size_t, std::string>> top;
    for (const auto& [k, v] : *classes) top.emplace_back(v, k);
    std::sort(top.rbegin(), top.rend());
    std::printf(classes == &closeClasses ? "worst classes, close atoms:\n" : "worst classes, crossing bonds:\n");
    for (size_t i = 0; i < top.size() && i < 8; ++i) std::printf("  %6zu  %s\n", top[i].first, top[i].second.c_str());
  }
  // SD round trip of the stereo.
  for (const auto& m : mols) {
    const std::string want = KxGenerateSmiles(*m, 125);
    const std::string got = SdRoundTrip(*m);
    if (got == want) {
      ++same;
    } else {
      ++differ;
      if (shown++ < 5) std::printf("  differs: %s -> %s\n", want.c_str(), got.c_str());
    }
  }
  std::printf("SD round trip: %zu same canonical stereo SMILES, %zu differ\n", same, differ);
  }
  // The same with the drawing made by a layout call of its own, over the
  // molecules with stereo on a ring double bond (those of the SMILES set and
  // those of the 2D PDB ligands, taken through their SMILES).
  bool allSame = RingEZRoundTrip("znp.50k", mols);
  std::vector<std::unique_ptr<KxMolBase>> ligands;
  {
    const char* dir = std::getenv("KX_BENCH_DATA");
    const std::string path = std::string(dir ? dir : KX_DEFAULT_BENCH_DATA) + "/rcsb_ligands_2d.sdf.gz";
    kxmolistream in;
    KxMol holder(1);
    if (in.open(path.c_str()))
      while (KxReadMolecule(in, *holder)) {
        std::unique_ptr<KxMolBase> m(KxNewMolBase(KxMolBaseType::Graph));
        if (KxSmilesToMol(*m, KxGenerateSmiles(*holder, 125))) ligands.push_back(std::move(m));
      }
  }
  allSame = RingEZRoundTrip("rcsb_ligands_2d", ligands) && allSame;
  return allSame ? 0 : 1;
}
