#include "chem/layout/macrocycle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chem/layout/layout.h"
#include "chem/layout/layout_test_util.h"
#include "chem/molecule/mol_copy.h"
#include "chem/perception/rings.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using kxtest::LayoutAtoms;
using kxtest::LayoutMol;

struct Pt {
  double x, y;
};

Pt At(const KxMolBase& mol, const KxAtomBase* a) {
  double xyz[3];
  mol.GetCoords(a, xyz);
  return {xyz[0], xyz[1]};
}

double Dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool Cross(Pt a, Pt b, Pt c, Pt d) {
  auto side = [](Pt p, Pt q, Pt r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
  return ((d1 > 1e-6 && d2 < -1e-6) || (d1 < -1e-6 && d2 > 1e-6)) &&
         ((d3 > 1e-6 && d4 < -1e-6) || (d3 < -1e-6 && d4 > 1e-6));
}

// What a drawn macrocycle must show: ring bonds of 1.0 (but for
// `longBonds` of about 1.732 across a left-out vertex), no two atoms
// closer than half a bond, no two ring bonds crossing. With `ringSize`,
// only the bonds of rings of that size are measured.
void ExpectCleanDrawing(const KxMolBase& mol, int longBonds = 0, unsigned ringSize = 0) {
  const std::vector<KxAtomBase*> atoms = LayoutAtoms(mol);
  for (size_t i = 0; i < atoms.size(); ++i)
    for (size_t j = i + 1; j < atoms.size(); ++j)
      EXPECT_GE(Dist(At(mol, atoms[i]), At(mol, atoms[j])), 0.5) << i << " " << j;
  std::vector<KxBondBase*> ring;
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next())
    if (it->Current().IsInRing()) ring.push_back(&it->Current());
  int stretched = 0;
  for (const KxBondBase* b : ring) {
    if (ringSize && !KxBondIsInRingSize(*b, ringSize)) continue;
    const double d = Dist(At(mol, b->GetBgn()), At(mol, b->GetEnd()));
    if (std::fabs(d - 1.7320508) < 0.05) {
      ++stretched;
      continue;
    }
    EXPECT_NEAR(d, 1.0, 0.02);
  }
  EXPECT_EQ(stretched, longBonds);
  for (size_t i = 0; i < ring.size(); ++i)
    for (size_t j = i + 1; j < ring.size(); ++j)
      EXPECT_FALSE(Cross(At(mol, ring[i]->GetBgn()), At(mol, ring[i]->GetEnd()), At(mol, ring[j]->GetBgn()),
                         At(mol, ring[j]->GetEnd())));
}

TEST(MacrocycleRings, PathsSizesAndFusedRings) {
  auto naph = LayoutMol("c1ccc2ccccc2c1");
  std::vector<KxAtomBase*> a = LayoutAtoms(*naph);
  KxRingPath path;
  ASSERT_TRUE(KxFindRingPath(a[3], 6, path));
  ASSERT_EQ(path.size(), 6u);
  EXPECT_EQ(path[0], a[3]);
  for (size_t i = 0; i < 6; ++i) EXPECT_NE(path[i]->GetBond(path[(i + 1) % 6]), nullptr);
  EXPECT_FALSE(KxFindRingPath(a[3], 5, path));
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(KxFindRingPath(nullptr, 6, path));
  // Naphthalene's rim is a ring of 10; biphenyl has no ring beyond 6.
  EXPECT_EQ(KxGetMacrocycleSize(*naph), 10u);
  EXPECT_EQ(KxGetMacrocycleSize(*LayoutMol("c1ccccc1-c1ccccc1")), 0u);
  EXPECT_EQ(KxGetMacrocycleSize(*LayoutMol("O=C1CCCCCCCCCCO1")), 12u);

  // A benzene fused on one bond of a 14-membered ring: listed once, two
  // records whose ring departs from the macrocycle.
  auto benzo = LayoutMol("c1ccc2c(c1)CCCCCCCCCCCC2");
  ASSERT_EQ(KxGetMacrocycleSize(*benzo), 14u);
  std::vector<KxAtomBase*> b = LayoutAtoms(*benzo);
  ASSERT_TRUE(KxFindRingPath(b[6], 14, path));
  std::vector<KxRingPath> fused;
  std::vector<KxFusionRecord> records;
  KxCollectFusedRings(*benzo, path, 14, fused, records);
  ASSERT_EQ(fused.size(), 1u);
  EXPECT_EQ(fused[0].size(), 6u);
  ASSERT_EQ(records.size(), 2u);
  for (const KxFusionRecord& r : records) {
    EXPECT_EQ(r.fusedRing, 0u);
    EXPECT_TRUE(r.leaves);
  }
  // Inner atoms of a longer shared path do not leave: a five-ring sharing
  // three atoms with the macrocycle (bicyclic bridge of two atoms).
  auto bridged = LayoutMol("C1CCCCCCCCC2CCC(C1)C2");
  std::vector<KxAtomBase*> c = LayoutAtoms(*bridged);
  const unsigned l = KxGetMacrocycleSize(*bridged);
  ASSERT_GE(l, 9u);
  ASSERT_TRUE(KxFindRingPath(c[0], l, path));
  KxCollectFusedRings(*bridged, path, l, fused, records);
  ASSERT_EQ(fused.size(), 1u);
  int leaving = 0;
  for (const KxFusionRecord& r : records) leaving += r.leaves;
  EXPECT_EQ(leaving, 2);
  EXPECT_EQ(records.size(), 3u);
}

TEST(MacrocycleRings, AtomInfoAndBranchSizes) {
  // 12-membered lactone: the ring O is hetero, the carbonyl C carries a
  // branch of one atom, every CH2 a branch pair of size 0.
  auto m = LayoutMol("O=C1CCCCCCCCCCO1");
  std::vector<KxAtomBase*> a = LayoutAtoms(*m);
  KxRingPath path;
  ASSERT_TRUE(KxFindRingPath(a[1], 12, path));
  KxMacrocycleAtomInfo info;
  KxCollectMacrocycleAtomInfo(path, info);
  ASSERT_EQ(info.hetero.size(), 1u);
  EXPECT_EQ(path[info.hetero[0]]->GetAtomicNum(), 8u);
  ASSERT_EQ(info.branches.size(), 11u);
  EXPECT_EQ(info.branches[0], (std::pair<uint32_t, uint32_t>{0, 1}));
  for (size_t i = 1; i < info.branches.size(); ++i) EXPECT_EQ(info.branches[i].second, 0u);
  EXPECT_EQ(KxCountBranchAtoms(a[0], a[1]), 1);
  EXPECT_EQ(KxCountBranchAtoms(nullptr, a[1]), 0);
  // Through the rest of the molecule everything is counted.
  EXPECT_EQ(KxCountBranchAtoms(a[2], a[1]), 11);
}

TEST(MacrocycleLayout, WhichRingSystemsQualify) {
  struct Case {
    const char* smiles;
    bool expected;
  } const cases[] = {
      {"C1CCCCCCC1", false},                   // 8 atoms
      {"C1CCCCCCCC1", true},                   // nine single bonds
      {"C1=CC=CC=CC=CC=CC=C1", true},          // six single bonds in the ring of 12
      {"C1CCC2CCCCC2C1", false},               // a rim of 10, but every bond in a ring of 6
      {"c1ccc2ccccc2c1", false},               // rings of 6 only
      {"C1CC2CCC1CC2.C1CCCCCCCCCCC1", true},   // the second system decides
  };
  for (const Case& c : cases) {
    auto m = LayoutMol(c.smiles);
    EXPECT_EQ(KxIsMacrocycleLayoutCase(*m, 9), c.expected) << c.smiles;
  }
}

TEST(MacrocycleLayout, DrawsSimpleRingsOnTheLattice) {
  struct Case {
    const char* smiles;
    int longBonds;
  } const cases[] = {
      {"C1CCCCCCCCCCC1", 0},          // cyclododecane
      {"O=C1CCCCCCCCCCO1", 0},        // 12-membered lactone
      {"C1CCCCCCCCCCCC1", 1},         // 13 atoms: one bond across a left-out vertex
      {"C1CCCCCCCCC1", 0},            // 10 atoms
      {"c1ccc2c(c1)CCCCCCCCCCCC2", 0},  // benzo-fused
      {"CC1CCCCC(C)CCCCCCCCC(O)CCCCCCCCCCCCCCCCCCC1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    auto m = LayoutMol(c.smiles);
    ASSERT_TRUE(KxLayoutMacrocycle(*m));
    ExpectCleanDrawing(*m, c.longBonds);
  }
}

TEST(MacrocycleLayout, BenzeneTakesTheFreeCellOutside) {
  auto m = LayoutMol("c1ccc2c(c1)CCCCCCCCCCCC2");
  ASSERT_TRUE(KxLayoutMacrocycle(*m));
  const std::vector<KxAtomBase*> a = LayoutAtoms(*m);
  // The benzene is a regular hexagon: every atom 1.0 from the ring centre.
  Pt c{0, 0};
  for (size_t i = 0; i < 6; ++i) c.x += At(*m, a[i]).x / 6, c.y += At(*m, a[i]).y / 6;
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(Dist(c, At(*m, a[i])), 1.0, 1e-3);
  // ... and lies outside the macrocycle: its centre is farther from the
  // macrocycle's centroid than the fusion bond.
  Pt mc{0, 0};
  for (size_t i = 4; i < a.size(); ++i) mc.x += At(*m, a[i]).x / 14, mc.y += At(*m, a[i]).y / 14;
  const Pt f{(At(*m, a[3]).x + At(*m, a[4]).x) / 2, (At(*m, a[3]).y + At(*m, a[4]).y) / 2};
  EXPECT_GT(Dist(c, mc), Dist(f, mc));
}

TEST(MacrocycleLayout, RefusedCases) {
  const char* cases[] = {
      "C1CCCCCCC1",              // too small
      "C1CCCCCCCCCC2(C1)CCCC2",  // spiro ring: only one of its atoms can be placed
  };
  for (const char* s : cases) {
    auto m = LayoutMol(s);
    EXPECT_FALSE(KxLayoutMacrocycle(*m)) << s;
  }
  // A ring of 65 atoms is beyond the lattice layout.
  std::string big = "C1";
  for (int i = 0; i < 64; ++i) big += "C";
  big += "1";
  EXPECT_FALSE(KxLayoutMacrocycle(*LayoutMol(big)));
}

TEST(MacrocycleLayout, DoubleBondConfigurationDoesNotChangeTheDrawing) {
  auto e = LayoutMol("C1CCCC/C=C/CCCCCC1");
  auto z = LayoutMol("C1CCCC/C=C\\CCCCCC1");
  ASSERT_TRUE(KxLayoutMacrocycle(*e));
  ASSERT_TRUE(KxLayoutMacrocycle(*z));
  const std::vector<KxAtomBase*> ae = LayoutAtoms(*e), az = LayoutAtoms(*z);
  for (size_t i = 0; i < ae.size(); ++i) {
    EXPECT_EQ(At(*e, ae[i]).x, At(*z, az[i]).x);
    EXPECT_EQ(At(*e, ae[i]).y, At(*z, az[i]).y);
  }
}

TEST(MacrocycleChoice, PeriodOfTheTwoCellShapeLimitsOffsets) {
  KxHexShape s;
  KxGrowCompactHexShape(s, 10);
  const std::vector<KxHexVertex> p = KxHexShapePerimeter(s);
  const std::vector<uint32_t> counts = KxHexShapeVertexCellCounts(s, p);
  EXPECT_EQ(counts, (std::vector<uint32_t>{1, 1, 2, 1, 1, 1, 1, 2, 1, 1}));
  // A branch that fits only on a convex corner at ring index 7: the best
  // offset moves it off the concave corners 2 and 7 and stays below 5.
  KxMacrocycleAtomInfo info;
  for (uint32_t i = 0; i < 10; ++i) info.branches.emplace_back(i, i == 0 ? 5 : 0);
  size_t index = 9;
  int score = 0, examined = 0;
  uint32_t offset = 99;
  ASSERT_TRUE(KxChooseMacrocycleShape({s}, {}, info, index, score, offset, examined));
  EXPECT_EQ(index, 0u);
  EXPECT_LT(offset, 5u);
  EXPECT_NE(counts[offset % 10], 2u);
}

TEST(MacrocycleChoice, PerfectRingStopsAtOnceAndOthersAreCapped) {
  const std::vector<KxHexShape> candidates = KxMacrocycleCandidates(30);
  ASSERT_FALSE(candidates.empty());
  KxHexShape best;
  uint32_t offset = 7;
  int score = -1, examined = -1;
  ASSERT_TRUE(KxSearchMacrocycleShape(candidates, 30, {}, {}, best, offset, score, examined));
  EXPECT_EQ(score, 0);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(examined, 0);
  EXPECT_EQ(best.cells, candidates[0].cells);
  // Heavy branches everywhere can never score 0: the search examines 41
  // candidates across its generations and stops.
  KxMacrocycleAtomInfo info;
  for (uint32_t i = 0; i < 30; ++i) info.branches.emplace_back(i, 3);
  ASSERT_TRUE(KxSearchMacrocycleShape(candidates, 30, {}, info, best, offset, score, examined));
  EXPECT_LT(score, 0);
  EXPECT_EQ(examined, kKxMacrocycleMaxExamined);
}

TEST(MacrocycleChoice, FusedRingsNeedAConvexCornerAndACommonCell) {
  KxHexShape s;
  KxGrowCompactHexShape(s, 10);
  const std::vector<KxHexVertex> p = KxHexShapePerimeter(s);
  const std::vector<uint32_t> counts = KxHexShapeVertexCellCounts(s, p);
  // Departing at the concave corner 2 is refused.
  EXPECT_FALSE(KxCheckFusedRingCells({{2, 0, true}}, s, p, counts, 0));
  // Two neighbouring convex corners share a free cell; corners far apart
  // do not.
  EXPECT_TRUE(KxCheckFusedRingCells({{0, 0, true}, {1, 0, true}}, s, p, counts, 0));
  EXPECT_FALSE(KxCheckFusedRingCells({{0, 0, true}, {5, 0, true}}, s, p, counts, 0));
  // Two fused rings keep their own cells.
  EXPECT_TRUE(KxCheckFusedRingCells({{0, 0, true}, {1, 0, true}, {5, 1, true}, {6, 1, true}}, s, p, counts, 0));
}

TEST(MacrocycleLayout, WholeMoleculeThroughTheLayoutEntry) {
  for (const char* s : {"C1CCCCCCCCCCC1", "O=C1CCCCCCCCCCO1", "CCOC(=O)C1CCCCCCCCCCCCCC(N)C1"}) {
    SCOPED_TRACE(s);
    auto m = LayoutMol(s);
    ASSERT_TRUE(KxGenerate2DCoordinates(*m, true));
    const std::vector<KxAtomBase*> a = LayoutAtoms(*m);
    for (size_t i = 0; i < a.size(); ++i)
      for (size_t j = i + 1; j < a.size(); ++j) EXPECT_GE(Dist(At(*m, a[i]), At(*m, a[j])), 0.5);
  }
}

// Rings the lattice cannot draw are refused before any ring size is
// searched for: trying every size up to the atom count, each with a copy of
// the molecule, took 25 s for a ring of 999 atoms. The refusal keeps the
// layout's answer (a failed macrocycle layout gives no coordinates).
TEST(MacrocycleLayout, LargeRingsAreRefusedBeforeTheSearch) {
  for (const int n : {65, 200, 400, 999, 2000}) {
    SCOPED_TRACE(n);
    const std::string smiles = "C1" + std::string(n - 2, 'C') + "C1";
    auto m = LayoutMol(smiles);
    KxFindRingAtomsAndBonds(*m);
    KxRingSizeView rings(*m);
    EXPECT_EQ(KxGetMacrocycleSize(rings, 64), 0u);
    if (n == 65) {
      EXPECT_EQ(KxGetMacrocycleSize(rings, 100), 65u);
    }
    EXPECT_FALSE(KxLayoutMacrocycle(*m));
    EXPECT_FALSE(KxGenerate2DCoordinates(*m, true));
    EXPECT_EQ(m->GetDimension(), 0u);
    EXPECT_TRUE(KxGenerate2DCoordinates(*m, false));
  }
  // The largest ring the lattice takes is still drawn.
  auto m = LayoutMol("C1" + std::string(62, 'C') + "C1");
  KxFindRingAtomsAndBonds(*m);
  KxRingSizeView rings(*m);
  EXPECT_EQ(KxGetMacrocycleSize(rings, 64), 64u);
  EXPECT_EQ(KxGetMacrocycleSize(*m), 64u);
}

TEST(MacrocycleLayout, RingSystemsOfRealLigands) {
  // PDB ligands drawn elsewhere: the ring systems with a macrocycle of 12
  // atoms or more are a 15-, a 16-, a 21- and a 35-membered ring; the two
  // laid out come out clean, the other two are refused without harm.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("mdl/rcsb_ligands_2d_300.sdf.gz").c_str()));
  KxGraphMol holder(KxMolBaseType::Graph);
  int systems = 0, drawn = 0;
  while (KxReadMolecule(in, holder.Get())) {
    KxMolBase& mol = holder.Get();
    KxFindRingAtomsAndBonds(mol);
    std::vector<unsigned> part(mol.GetMaxAtomIdx() + 1, 0);
    const unsigned count = KxDetermineRingSystems(mol, part.data());
    for (unsigned s = 1; s <= count; ++s) {
      KxGraphMol copyHolder(KxMolBaseType::Graph);
      KxMolBase& copy = copyHolder.Get();
      KxSubsetMol(copy, mol, KxPartPredT<KxAtomBase>(part.data(), uint32_t(part.size()), s), false, false);
      KxFindRingAtomsAndBonds(copy);
      const unsigned l = KxGetMacrocycleSize(copy);
      if (l < 12) continue;
      ++systems;
      ASSERT_TRUE(KxIsMacrocycleLayoutCase(copy, 9));
      if (!KxLayoutMacrocycle(copy)) continue;
      ++drawn;
      SCOPED_TRACE(l);
      ExpectCleanDrawing(copy, int(l % 2), l);
    }
  }
  EXPECT_EQ(systems, 4);
  EXPECT_EQ(drawn, 2);
}

}  // namespace
