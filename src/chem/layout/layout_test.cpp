#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/layout/layout.h"
#include "chem/layout/layout_internal.h"
#include "chem/layout/layout_test_util.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"

namespace {

using namespace KxChem;

const auto Smiles = kxtest::LayoutMol;
const auto Atoms = kxtest::LayoutAtoms;

struct P {
  double x, y, z;
};

P At(const KxMolBase& mol, const KxAtomBase* a) {
  double xyz[3] = {0, 0, 0};
  mol.GetCoords(a, xyz);
  return {xyz[0], xyz[1], xyz[2]};
}

double Dist(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b) {
  const P p = At(mol, a), q = At(mol, b);
  return std::hypot(p.x - q.x, p.y - q.y);
}

TEST(Layout2D, EmptyAndSingleAtom) {
  std::unique_ptr<KxMolBase> empty(KxNewMolBase(KxMolBaseType::Graph));
  const unsigned dim = empty->GetDimension();
  EXPECT_TRUE(KxGenerate2DCoordinates(*empty, false));
  EXPECT_EQ(empty->GetDimension(), dim);

  auto one = Smiles("C");
  EXPECT_TRUE(KxGenerate2DCoordinates(*one, false));
  const P p = At(*one, Atoms(*one)[0]);
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_EQ(p.z, 0.0);
  EXPECT_EQ(one->GetDimension(), 2u);
}

TEST(Layout2D, ComponentsInARowWithMapsKept) {
  auto mol = Smiles("[CH4:7].[CH4:9]");
  ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false));
  const auto a = Atoms(*mol);
  EXPECT_NEAR(At(*mol, a[0]).x, 0.0, 1e-6);
  EXPECT_NEAR(At(*mol, a[1]).x, 2.0, 1e-6);
  EXPECT_NEAR(At(*mol, a[1]).y, 0.0, 1e-6);
  EXPECT_EQ(a[0]->GetMapIdx(), 7u);
  EXPECT_EQ(a[1]->GetMapIdx(), 9u);
}

TEST(Layout2D, ReactionRolesGroupTheRowAndAreRestored) {
  auto mol = Smiles("C.C.C");
  const auto a = Atoms(*mol);
  // Two reactants and a product, marked only by the atoms' roles.
  a[0]->SetRxnRole(1);
  a[1]->SetRxnRole(1);
  a[2]->SetRxnRole(3);
  mol->SetRxn(false);
  ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false));
  EXPECT_NEAR(At(*mol, a[1]).x - At(*mol, a[0]).x, 2.0, 1e-6);
  EXPECT_NEAR(At(*mol, a[2]).x - At(*mol, a[1]).x, 4.0, 1e-6);
  EXPECT_EQ(a[0]->GetRxnRole(), 1u);
  EXPECT_EQ(a[2]->GetRxnRole(), 3u);
  EXPECT_TRUE(mol->IsRxn());
}

TEST(Layout2D, BondLengths) {
  struct Case {
    const char* smiles;
    unsigned a, b;
    double length;
  } cases[] = {
      {"[H]CC", 0, 1, 0.75},                // hydrogen on a plain carbon
      {"[H][C@](F)(Cl)Br", 0, 1, 1.0},      // hydrogen on a stereocentre
      {"CC(C)(C)CC(C)(C)C", 1, 4, 1.2},     // methylene between two crowded carbons
      {"CC(C)(C)CC(C)(C)C", 4, 5, 1.2},
  };
  for (const Case& c : cases) {
    auto mol = Smiles(c.smiles);
    ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false));
    const auto a = Atoms(*mol);
    EXPECT_NEAR(Dist(*mol, a[c.a], a[c.b]), c.length, 1e-4) << c.smiles;
  }
}

TEST(Layout2D, RingAtomKeepsUnitBonds) {
  // The methylene between two crowded ring carbons is not stretched.
  auto mol = Smiles("CC1(C)CC(C)(C)CCC1");
  ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false));
  const auto a = Atoms(*mol);
  EXPECT_NEAR(Dist(*mol, a[1], a[3]), 1.0, 0.01);
  EXPECT_NEAR(Dist(*mol, a[3], a[4]), 1.0, 0.01);
}

TEST(Layout2D, ButaneZigZag) {
  auto mol = Smiles("CCCC");
  ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false));
  const auto a = Atoms(*mol);
  const P p0 = At(*mol, a[0]), p1 = At(*mol, a[1]), p2 = At(*mol, a[2]), p3 = At(*mol, a[3]);
  auto side = [&](const P& q) { return (p2.x - p1.x) * (q.y - p1.y) - (p2.y - p1.y) * (q.x - p1.x); };
  EXPECT_LT(side(p0) * side(p3), 0.0);
  EXPECT_NEAR(Dist(*mol, a[0], a[2]), std::sqrt(3.0), 1e-4);  // 120 degrees
}

TEST(Layout2D, FragmentsShareRingSystems) {
  auto mol = Smiles("CC1CCC2CCCCC2C1CC");
  KxFindRingAtomsAndBonds(*mol);
  KxLayoutContext c(*mol);
  KxAssignBondLengths(c);
  KxNumberLayoutFragments(c, c.root, kKxNoIdx, 1, 1);
  const auto a = Atoms(*mol);
  const uint32_t ring = c.atoms[a[1]->GetIdx()].fragment;
  for (unsigned i = 1; i <= 10; ++i) EXPECT_EQ(c.atoms[a[i]->GetIdx()].fragment, ring);
  EXPECT_NE(c.atoms[a[0]->GetIdx()].fragment, ring);
  EXPECT_NE(c.atoms[a[11]->GetIdx()].fragment, c.atoms[a[12]->GetIdx()].fragment);
}

TEST(Layout2D, OverlapScorePairs) {
  struct Case {
    const char* smiles;
    double distance;
    unsigned score;
  } cases[] = {
      {"[H].[H]", 0.6, 1},      // two loose hydrogens: delta 0.44
      {"[H]Cl", 0.75, 0},       // a hydrogen on its own atom
      {"C.C", 0.05, 1000},      // two carbons almost on top of each other
      {"C.C", 0.8, 10},         // d2 0.64: between 0.5 and 0.75
      {"C.C", 1.0, 0},
  };
  for (const Case& cs : cases) {
    auto mol = Smiles(cs.smiles);
    KxLayoutContext c(*mol);
    const auto a = Atoms(*mol);
    c.atoms[a[0]->GetIdx()] = {nullptr, 0.0f, 0.0f, -1.0f, 1, 0, 0, 0};
    c.atoms[a[1]->GetIdx()] = {nullptr, float(cs.distance), 0.0f, -1.0f, 2, 0, 0, 0};
    EXPECT_EQ(KxLayoutOverlapScore(c), cs.score) << cs.smiles << " " << cs.distance;
  }
}

// Spatial binning must count exactly the pairs the plain double loop does,
// also across cell borders and at negative coordinates, both on a dense
// layout (a grid of cells) and a sparse one (swept along x).
TEST(Layout2D, BinnedOverlapScoreMatchesAllPairs) {
  std::string smiles = "C";
  for (int i = 1; i < 300; ++i) smiles += ".C";
  auto mol = Smiles(smiles);
  for (const float spread : {20.0f, 400.0f}) {
    KxLayoutContext c(*mol);
    unsigned expected = 0;
    std::vector<std::pair<float, float>> xy;
    uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      return float((seed >> 8) % 20000) / 20000.0f * spread - spread / 2;
    };
    for (uint32_t a : c.g.atomOrder) {
      const float x = next();
      // In the sparse layout every other atom sits on a near neighbour.
      const float y = spread > 100 && (a & 1) ? xy.back().second + 0.3f : next();
      xy.emplace_back(spread > 100 && (a & 1) ? xy.back().first + 0.4f : x, y);
      c.atoms[a] = {nullptr, xy.back().first, xy.back().second, -1.0f, a + 1, 0, 0, 0};
    }
    for (size_t i = 0; i < xy.size(); ++i)
      for (size_t j = i + 1; j < xy.size(); ++j) {
        const double dx = double(xy[i].first) - xy[j].first, dy = double(xy[i].second) - xy[j].second;
        const double d2 = dx * dx + dy * dy;
        expected += d2 >= 0.979 ? 0 : d2 >= 0.75 ? 1 : d2 >= 0.5 ? 10 : d2 >= 0.01 ? 100 : 1000;
      }
    EXPECT_GT(expected, 0u) << spread;
    EXPECT_EQ(KxLayoutOverlapScore(c), expected) << spread;
  }
}

TEST(Layout2D, FourNeighbourCross) {
  const float h = float(kKxPi / 2), p = float(kKxPi), t = float(3 * kKxPi / 2);
  struct Case {
    const char* smiles;
    unsigned centre;
    float angles[4];
  } cases[] = {
      {"CC(C)(C)C", 1, {0, h, t, p}},            // all alike: ties prefer 0 facing 3
      {"O=S(=O)(C)C", 1, {0, p, h, t}},          // the oxygens face each other
  };
  for (const Case& cs : cases) {
    auto mol = Smiles(cs.smiles);
    KxFindRingAtomsAndBonds(*mol);
    KxLayoutContext c(*mol);
    KxAssignBondLengths(c);
    KxAssignNeighbourAngles(c, nullptr);
    const KxLayoutAtomRecord& r = c.atoms[Atoms(*mol)[cs.centre]->GetIdx()];
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(r.angles[k], cs.angles[k]) << cs.smiles << " " << k;
    EXPECT_EQ(r.shape, 2);
  }
}

// Two substituents on a ring atom share its free sector in thirds.
TEST(Layout2D, RingAtomWithTwoSubstituents) {
  auto mol = Smiles("CC1(C)CCCCC1");
  KxLayoutContext c(*mol);
  KxAssignBondLengths(c);
  KxNumberLayoutFragments(c, c.root, kKxNoIdx, 1, 1);
  KxPlaceRingSystems(c, c.root, 1.0f, 0.0f, nullptr, false);
  KxAssignRingAnglesFromRings(c);
  KxAssignNeighbourAngles(c, nullptr);
  const auto a = Atoms(*mol);
  const uint32_t centre = a[1]->GetIdx();
  const KxLayoutAtomRecord& r = c.atoms[centre];
  EXPECT_EQ(r.shape, 3);
  const float m1 = r.angles[c.g.NbrIndex(centre, a[0]->GetIdx())];
  const float m2 = r.angles[c.g.NbrIndex(centre, a[2]->GetIdx())];
  // The ring bonds are 120 degrees apart; 240 free, so 80 between the methyls.
  EXPECT_NEAR(std::fabs(m1 - m2), kKxTwoPi * 80 / 360, 0.01);  // the given hexagon is rounded
}

TEST(Layout2D, LinearAtomsAndFiveNeighbours) {
  auto mol = Smiles("CC#CC");
  ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false));
  const auto a = Atoms(*mol);
  EXPECT_NEAR(Dist(*mol, a[0], a[2]), 2.0, 1e-4);  // straight through the triple bond
  auto allene = Smiles("CC=C=CC");
  ASSERT_TRUE(KxGenerate2DCoordinates(*allene, false));
  const auto b = Atoms(*allene);
  EXPECT_NEAR(Dist(*allene, b[1], b[3]), 2.0, 1e-4);
  auto five = Smiles("FP(F)(F)(F)F");
  KxFindRingAtomsAndBonds(*five);
  KxLayoutContext c(*five);
  KxAssignBondLengths(c);
  KxAssignNeighbourAngles(c, nullptr);
  const float* A = c.atoms[Atoms(*five)[1]->GetIdx()].angles;
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(A[k], k * kKxTwoPi / 5, 1e-5);
}

TEST(Layout2D, DoubleBondStereoIsDrawn) {
  for (const char* smiles : {"C/C=C/C", "C/C=C\\C", "CC/C=C/CC", "F/C=C(/Cl)CC/C=C\\C"}) {
    auto mol = Smiles(smiles);
    ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false));
    std::unique_ptr<KxIterBase<KxBondBase>> it(mol->GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase& b = it->Current();
      if (!b.HasStereoSpecified(KxBondStereoTag)) continue;
      KxAtomBase* x = nullptr;
      KxAtomBase* y = nullptr;
      for (KxAtomBase* n : Atoms(*mol)) {
        if (!x && n != b.GetEnd() && n->IsConnected(b.GetBgn())) x = n;
        if (!y && n != b.GetBgn() && n->IsConnected(b.GetEnd())) y = n;
      }
      const P px = At(*mol, x), pb = At(*mol, b.GetBgn()), pe = At(*mol, b.GetEnd()), py = At(*mol, y);
      auto side = [&](const P& q) { return (pe.x - pb.x) * (q.y - pb.y) - (pe.y - pb.y) * (q.x - pb.x); };
      const bool cis = side(px) * side(py) > 0;
      EXPECT_EQ(cis ? 3u : 4u, b.GetStereo({x, y}, KxBondStereoTag)) << smiles;
    }
  }
}

// Rings: no template for a boron square pair, so the fallback draws it.
TEST(Layout2D, RingFallbackShapes) {
  struct Case {
    const char* smiles;
    unsigned a, b;
    double distance;
  } cases[] = {
      {"C1CC1", 0, 2, 1.0},                         // equilateral triangle
      {"B1BB2BBB12", 0, 4, 2.0},                    // two squares folded apart
      {"B1BB2BBB12", 0, 3, std::sqrt(5.0)},
  };
  for (const Case& cs : cases) {
    auto mol = Smiles(cs.smiles);
    ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false)) << cs.smiles;
    const auto a = Atoms(*mol);
    EXPECT_NEAR(Dist(*mol, a[cs.a], a[cs.b]), cs.distance, 1e-3) << cs.smiles;
  }
}

// The fallback alone (no templates): the second ring of a spiro system is
// centred in the widest sector the first one leaves at the spiro atom.
TEST(Layout2D, SpiroRingFillsTheWidestSector) {
  auto mol = Smiles("C1CCC12CCCC2");
  KxLayoutContext c(*mol);
  KxAssignBondLengths(c);
  KxAssignRingAnglesFromRings(c);
  const auto a = Atoms(*mol);
  const uint32_t spiro = a[3]->GetIdx();
  const float* A = c.atoms[spiro].angles;
  float ring1[2], ring2[2];
  int n1 = 0, n2 = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t n = c.g.Nbr(spiro, k);
    ASSERT_GE(A[k], 0.0f);
    (n == a[0]->GetIdx() || n == a[2]->GetIdx() ? ring1[n1++] : ring2[n2++]) = A[k];
  }
  ASSERT_EQ(n1, 2);
  auto gap = [](float x, float y) { return std::fmod(std::fabs(x - y) + 0.0, kKxTwoPi); };
  EXPECT_NEAR(gap(ring1[0], ring1[1]), kKxPi / 2, 1e-4);  // a square's corner
  EXPECT_NEAR(std::min(gap(ring2[0], ring2[1]), kKxTwoPi - gap(ring2[0], ring2[1])), kKxPi * 3 / 5, 1e-4);
  // The two bisectors point away from each other.
  auto bisector = [&](const float* r) {
    const double x = std::cos(r[0]) + std::cos(r[1]), y = std::sin(r[0]) + std::sin(r[1]);
    return std::atan2(y, x);
  };
  const double turn = std::fabs(std::remainder(bisector(ring1) - bisector(ring2), kKxTwoPi));
  EXPECT_NEAR(turn, kKxPi, 1e-4);
}

TEST(Layout2D, LongChainsAndBigMoleculesFinish) {
  // Deep enough to overflow a recursive walk.
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* last = nullptr;
  for (int i = 0; i < 200000; ++i) {
    KxAtomBase* a = mol->NewAtom(6);
    if (last) mol->NewBond(last, a, 1);
    last = a;
  }
  ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false));
  for (KxAtomBase* a : Atoms(*mol)) {
    const P p = At(*mol, a);
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
  std::string branched;
  for (int i = 0; i < 400; ++i) branched += "C(C)(C)";
  branched += "C";
  auto crowded = Smiles(branched);
  ASSERT_TRUE(KxGenerate2DCoordinates(*crowded, false));
}

TEST(Layout2D, SubtreeTrialsMatchWholeWalks) {
  // Crowded molecules of more than 96 atoms, whose overlap search tries
  // mirrors, angles and stretches: scoring each trial by the pieces it moves
  // gives the very coordinates of whole walks and whole scores. The peptide
  // carries its hydrogens, as a protein drawn from a PDB file does.
  std::string crowded, peptide;
  for (int i = 0; i < 12; ++i) crowded += "C(C(C)(C)C)(c1ccccc1)";
  crowded += "C1CCCCC1";
  for (int i = 0; i < 6; ++i) peptide += "NC(CC(C)C)C(=O)NC(Cc1ccc(O)cc1)C(=O)NC(CCCNC(=N)N)C(=O)";
  peptide += "O";
  for (const std::string& text : {crowded, peptide}) {
    auto mol = Smiles(text);
    if (text == peptide) KxAddExplicitHydrogens(*mol, false, false, false);
    KxFindRingAtomsAndBonds(*mol);
    std::vector<std::vector<float>> xy;
    for (const bool whole : {false, true}) {
      KxLayoutContext c(*mol);
      ASSERT_GT(c.g.atomOrder.size(), 96u);
      c.wholeTrials = whole;
      KxAssignBondLengths(c);
      KxNumberLayoutFragments(c, c.root, kKxNoIdx, 1, 1);
      const KxRingPlacementResult placed = KxPlaceRingSystems(c, c.root, 1.0f, 0.0f, nullptr, false);
      KxAssignRingAnglesFromRings(c);
      KxAssignNeighbourAngles(c, nullptr);
      KxFixChainDoubleBondStereo(c);
      c.atoms[placed.root].x = c.atoms[placed.root].y = 0.0f;
      KxPlaceAllAtoms(c, placed.root, placed.dirX, placed.dirY);
      const unsigned first = KxLayoutOverlapScore(c);
      KxResolveLayoutOverlaps(c, placed.root, placed.dirX, placed.dirY);
      if (!whole) {
        EXPECT_LT(KxLayoutOverlapScore(c), first) << "the search had something to do";
      }
      xy.emplace_back();
      for (uint32_t a : c.g.atomOrder) xy.back().insert(xy.back().end(), {c.atoms[a].x, c.atoms[a].y});
    }
    EXPECT_EQ(xy[0], xy[1]) << text;
  }
}

}  // namespace
