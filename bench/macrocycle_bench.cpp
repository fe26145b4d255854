// The macrocycle layout over the ligands of
// ../shared/bench-data/rcsb_ligands_14k.sdf.gz (or the file given as the
// first argument), single thread.
//
// Every ring system whose smallest ring of 9 atoms or more has at least 12
// atoms is copied out and drawn by the macrocycle layout. A drawing is clean
// when it succeeds, all bonds of the macrocycle are 1.0 long (one of about 1.732 across
// the left-out vertex of an odd ring), no two atoms are closer than half a
// bond and no two ring bonds cross. Printed: the clean rate, the reasons
// for the others, the worst cases, the time per ring system, and for the
// whole molecules the rate at which the layout entry with the macrocycle
// flag succeeds without close atoms.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/layout/layout.h"
#include "chem/layout/macrocycle.h"
#include "chem/molecule/mol_copy.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/mol_stream.h"

using namespace KxChem;

namespace {

struct Drawing {
  double minDist = 1e9;     // closest pair of atoms
  double worstBond = 0;     // largest deviation of a macrocycle bond from 1.0 (long bonds aside)
  double worstOther = 0;    // the same over the other ring bonds (fused rings)
  int longBonds = 0;
  int crossings = 0;
};

// With `ringSize` 0 all bonds are checked for crossings; otherwise ring
// bonds only, and their lengths measured.
Drawing Measure(const KxMolBase& mol, unsigned ringSize) {
  const bool ringBondsOnly = ringSize != 0;
  Drawing d;
  std::vector<int> place(mol.GetMaxAtomIdx(), -1);
  std::vector<double> xy;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    double p[3];
    mol.GetCoords(&it->Current(), p);
    place[it->Current().GetIdx()] = int(xy.size() / 2);
    xy.push_back(p[0]);
    xy.push_back(p[1]);
  }
  const size_t n = xy.size() / 2;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      d.minDist = std::min(d.minDist, std::hypot(xy[2 * i] - xy[2 * j], xy[2 * i + 1] - xy[2 * j + 1]));
  std::vector<std::pair<int, int>> bonds;
  std::unique_ptr<KxIterBase<KxBondBase>> bt(mol.GetBonds());
  for (; bt->IsValid(); bt->Next()) {
    const KxBondBase& b = bt->Current();
    if (ringBondsOnly && !b.IsInRing()) continue;
    const int a = place[b.GetBgnIdx()], c = place[b.GetEndIdx()];
    bonds.emplace_back(a, c);
    if (!ringBondsOnly || !b.IsInRing()) continue;
    const double len = std::hypot(xy[2 * a] - xy[2 * c], xy[2 * a + 1] - xy[2 * c + 1]);
    if (!KxBondIsInRingSize(b, ringSize))
      d.worstOther = std::max(d.worstOther, std::fabs(len - 1.0));
    else if (std::fabs(len - 1.7320508) < 0.05)
      ++d.longBonds;
    else
      d.worstBond = std::max(d.worstBond, std::fabs(len - 1.0));
  }
  auto orient = [&](int a, int b, int c) {
    return (xy[2 * b] - xy[2 * a]) * (xy[2 * c + 1] - xy[2 * a + 1]) -
           (xy[2 * b + 1] - xy[2 * a + 1]) * (xy[2 * c] - xy[2 * a]);
  };
  for (size_t i = 0; i < bonds.size(); ++i)
    for (size_t j = i + 1; j < bonds.size(); ++j) {
      const auto [a, b] = bonds[i];
      const auto [c, e] = bonds[j];
      if (a == c || a == e || b == c || b == e) continue;
      const double o1 = orient(a, b, c), o2 = orient(a, b, e), o3 = orient(c, e, a), o4 = orient(c, e, b);
      const double t = 1e-6;
      if (((o1 > t && o2 < -t) || (o1 < -t && o2 > t)) && ((o3 > t && o4 < -t) || (o3 < -t && o4 > t)))
        ++d.crossings;
    }
  return d;
}

struct Case {
  double badness;
  std::string text;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1] : std::string(KX_DEFAULT_BENCH_DATA) + "/rcsb_ligands_14k.sdf.gz";
  kxmolistream in;
  if (!in.open(path.c_str())) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  long records = 0, systems = 0, notCase = 0, refused = 0, clean = 0, close = 0, crossing = 0, stretched = 0;
  long fusedOff = 0, molecules = 0, molOk = 0, molClean = 0;
  double seconds = 0;
  std::map<unsigned, long> sizes;
  std::vector<Case> worst;
  while (KxReadMolecule(in, *mol)) {
    ++records;
    KxFindRingAtomsAndBonds(*mol);
    std::vector<unsigned> part(mol->GetMaxAtomIdx() + 1, 0);
    const unsigned count = KxDetermineRingSystems(*mol, part.data());
    bool any = false;
    for (unsigned s = 1; s <= count; ++s) {
      KxGraphMol holder(KxMolBaseType::Graph);
      KxMolBase& copy = holder.Get();
      KxSubsetMol(copy, *mol, KxPartPredT<KxAtomBase>(part.data(), uint32_t(part.size()), s), false, false);
      KxFindRingAtomsAndBonds(copy);
      if (copy.NumAtoms() < 12) continue;
      const unsigned l = KxGetMacrocycleSize(copy);
      if (l < 12) continue;
      any = true;
      ++systems;
      ++sizes[l];
      const std::string smiles = KxGenerateSmiles(copy, 125);
      const auto t0 = std::chrono::steady_clock::now();
      const bool isCase = KxIsMacrocycleLayoutCase(copy, 9);
      const bool ok = isCase && KxLayoutMacrocycle(copy);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (!isCase) {
        ++notCase;
        worst.push_back({1e6, "not a macrocycle case: " + smiles});
        continue;
      }
      if (!ok) {
        ++refused;
        worst.push_back({1e5, "layout refused (L=" + std::to_string(l) + "): " + smiles});
        continue;
      }
      const Drawing d = Measure(copy, l);
      const bool isClose = d.minDist < 0.5, crosses = d.crossings > 0;
      const bool bent = d.worstBond > 0.02 || d.longBonds > int(l % 2);
      close += isClose, crossing += crosses, stretched += bent;
      fusedOff += d.worstOther > 0.02;
      if (!isClose && !crosses && !bent) {
        ++clean;
        continue;
      }
      char buf[160];
      std::snprintf(buf, sizeof buf, "L=%u min distance %.3f, %d crossings, macrocycle bond deviation %.3f, %d long: ", l,
                    d.minDist, d.crossings, d.worstBond, d.longBonds);
      worst.push_back({(1.0 - d.minDist) * 100 + d.crossings * 10 + d.worstBond, buf + smiles});
    }
    if (!any) continue;
    ++molecules;
    if (KxGenerate2DCoordinates(*mol, true)) {
      ++molOk;
      molClean += Measure(*mol, 0).minDist >= 0.5;
    }
  }
  std::printf("%ld records; %ld ring systems with a macrocycle of 12 atoms or more\n", records, systems);
  std::printf("sizes:");
  for (const auto& [l, n] : sizes) std::printf(" %u:%ld", l, n);
  std::printf("\nclean lattice drawings: %ld of %ld (%.1f%%)\n", clean, systems,
              systems ? 100.0 * double(clean) / double(systems) : 0.0);
  std::printf("not a macrocycle case %ld, layout refused %ld, atoms closer than 0.5: %ld, crossing ring bonds: %ld, "
              "macrocycle bonds off 1.0: %ld\n",
              notCase, refused, close, crossing, stretched);
  std::printf("drawings whose fused rings have bonds off 1.0 (five-rings and bridges on the lattice): %ld\n", fusedOff);
  std::printf("time in the macrocycle test and layout: %.3f s, %.2f ms per ring system\n", seconds,
              systems ? 1000.0 * seconds / double(systems) : 0.0);
  std::printf("whole molecules with the flag: %ld, laid out %ld, of those without atoms closer than 0.5: %ld\n",
              molecules, molOk, molClean);
  std::stable_sort(worst.begin(), worst.end(), [](const Case& a, const Case& b) { return a.badness > b.badness; });
  std::printf("worst cases:\n");
  for (size_t i = 0; i < worst.size() && i < 80; ++i) std::printf("  %s\n", worst[i].text.c_str());
  return 0;
}
