/*
 * Tests for hydrogen placement: each builds a small molecule, sets its coordinates, makes
 * hydrogens explicit and then checks the resulting distances, angles and torsions against the
 * placement rules. Hydrogens are made explicit either with KxAddPolarHydrogens and place3D set,
 * which places them only once the molecule's dimension is 3, or with KxAddAtomHydrogens followed
 * by a direct KxPlaceHydrogens call. The helpers below read and write coordinates through the
 * molecule as doubles and measure geometry on plain P3 values. Some tests call the individual rule
 * functions directly, to predict a position or to pin down a single length, angle or
 * reference-atom decision.
 */
#include "chem/perception/hydrogen_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "chem/molecule/geometry.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/hydrogen_test_util.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BuildMol;
using kxtest::HydrogenNbrs;

// The double-precision test further down checks to 1e-12 instead, because its storage adds no
// rounding.
constexpr double kPlaceTol = 1e-5;  // coordinates pass through float storage

double Deg(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Wraps the array so that a point can be returned by value and stored in arrays.
struct P3 {
  double v[3];
};

P3 XYZ(const KxMolBase& mol, const KxAtomBase* atom) {
  P3 p;
  mol.GetCoords(atom, p.v);
  return p;
}

void Put(KxMolBase& mol, KxAtomBase* atom, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  mol.SetCoords(atom, xyz);
}

double Dist(const P3& a, const P3& b) {
  return std::sqrt((a.v[0] - b.v[0]) * (a.v[0] - b.v[0]) + (a.v[1] - b.v[1]) * (a.v[1] - b.v[1]) +
                   (a.v[2] - b.v[2]) * (a.v[2] - b.v[2]));
}

// Angle a-b-c in radians.
double AngleAt(const P3& a, const P3& b, const P3& c) {
  double u[3], w[3], dot = 0, nu = 0, nw = 0;
  for (int i = 0; i < 3; ++i) {
    u[i] = a.v[i] - b.v[i];
    w[i] = c.v[i] - b.v[i];
    dot += u[i] * w[i];
    nu += u[i] * u[i];
    nw += w[i] * w[i];
  }
  // acos only returns values from 0 to pi, so this cannot tell which side a hydrogen lies on; the
  // tests use Torsion for that.
  return std::acos(dot / std::sqrt(nu * nw));
}

// Signed: the methyl test expects opposite signs for the two gauche hydrogens.
double Torsion(const P3& a, const P3& b, const P3& c, const P3& d) { return KxDihedral(a.v, b.v, c.v, d.v); }

// With a single heavy atom there is no neighbour to orient from, so the first hydrogen goes along
// +x at 0.95, giving (1.95, 2, 3). The second is then placed beside a hydrogen on a two-connected
// oxygen, which selects the water angle of 104.5 degrees.
TEST(HydrogenPlacement, LoneOxygenGetsWaterGeometry) {
  const auto mol = BuildMol("O");
  KxAtomBase* o = AtomsOf(*mol)[0];
  Put(*mol, o, 1.0, 2.0, 3.0);
  mol->SetDimension(3);
  // Passing heteroOnly false would let carbons receive hydrogens too; it makes no difference here,
  // since the only atom is an oxygen.
  EXPECT_TRUE(KxAddPolarHydrogens(*mol, false, true));
  const auto hs = HydrogenNbrs(*o);
  ASSERT_EQ(hs.size(), 2u);
  const P3 po = XYZ(*mol, o), h0 = XYZ(*mol, hs[0]), h1 = XYZ(*mol, hs[1]);
  EXPECT_NEAR(h0.v[0], 1.95, kPlaceTol);
  EXPECT_NEAR(h0.v[1], 2.0, kPlaceTol);
  EXPECT_NEAR(h0.v[2], 3.0, kPlaceTol);
  // The second in the x-z plane (the axis rule for a bond along x).
  EXPECT_NEAR(h1.v[0], 1.0 + 0.95 * std::cos(Deg(104.5)), kPlaceTol);
  EXPECT_NEAR(h1.v[1], 2.0, kPlaceTol);
  EXPECT_NEAR(h1.v[2], 3.0 + 0.95 * std::sin(Deg(104.5)), kPlaceTol);
  EXPECT_NEAR(AngleAt(h0, po, h1), Deg(104.5), 1e-5);
}

// The absolute x checks assume that the carbon, whose coordinates are never set, sits at the
// origin.
TEST(HydrogenPlacement, LoneCarbonGetsFourTetrahedralHydrogens) {
  const auto mol = BuildMol("C");
  KxAtomBase* c = AtomsOf(*mol)[0];
  mol->SetDimension(3);
  EXPECT_TRUE(KxAddPolarHydrogens(*mol, false, true));
  const auto hs = HydrogenNbrs(*c);
  ASSERT_EQ(hs.size(), 4u);
  const P3 pc = XYZ(*mol, c);
  P3 h[4];
  for (int i = 0; i < 4; ++i) {
    h[i] = XYZ(*mol, hs[i]);
    EXPECT_NEAR(Dist(h[i], pc), 1.1, kPlaceTol) << i;
  }
  EXPECT_NEAR(h[0].v[0], 1.1, kPlaceTol);
  EXPECT_NEAR(h[1].v[0], 1.1 * std::cos(Deg(109.5)), kPlaceTol);
  EXPECT_NEAR(h[1].v[2], 1.1 * std::sin(Deg(109.5)), kPlaceTol);
  EXPECT_NEAR(AngleAt(h[0], pc, h[1]), Deg(109.5), 1e-5);
  // The last two mirror each other through the plane of the first two and
  // sit at the same angle from both of them.
  EXPECT_NEAR(h[2].v[1], -h[3].v[1], kPlaceTol);
  // Rules out the last two collapsing into the plane of the first two.
  EXPECT_GT(std::fabs(h[2].v[1]), 0.5);
  // With 109.5 degrees between h0 and h1, cos(54.75°)/√3 ≈ 0.333, so each remaining hydrogen lies
  // about 109.46 degrees from both h0 and h1.
  const double side = std::acos(-std::cos(Deg(109.5) / 2) / std::sqrt(3.0));
  for (int i = 2; i < 4; ++i) {
    EXPECT_NEAR(AngleAt(h[i], pc, h[0]), side, 1e-5) << i;
    EXPECT_NEAR(AngleAt(h[i], pc, h[1]), side, 1e-5) << i;
  }
  // acos(-1/3) ≈ 109.47 degrees, the ideal tetrahedral angle.
  EXPECT_NEAR(AngleAt(h[2], pc, h[3]), std::acos(-1.0 / 3.0), 1e-5);
}

TEST(HydrogenPlacement, AlkyneHydrogenOnTheBondLine) {
  const auto mol = BuildMol("C#C");
  const auto atoms = AtomsOf(*mol);
  Put(*mol, atoms[0], 0.5, 0.5, 0.5);
  // The offset (0.72, 0.96, 0) is 1.2 along the unit vector (0.6, 0.8, 0), which keeps the
  // expected coordinates easy to write down.
  Put(*mol, atoms[1], 0.5 + 0.72, 0.5 + 0.96, 0.5);  // 1.2 away
  mol->SetDimension(3);
  EXPECT_TRUE(KxAddPolarHydrogens(*mol, false, true));
  const P3 h = XYZ(*mol, HydrogenNbrs(*atoms[0])[0]);
  // Straight through the carbon and away from its partner, at the sp carbon length of 1.06: x =
  // 0.5 − 0.636 ≈ −0.136 and y = 0.5 − 0.848 ≈ −0.348.
  EXPECT_NEAR(h.v[0], 0.5 - 0.6 * 1.06, kPlaceTol);
  EXPECT_NEAR(h.v[1], 0.5 - 0.8 * 1.06, kPlaceTol);
  EXPECT_NEAR(h.v[2], 0.5, kPlaceTol);
}

TEST(HydrogenPlacement, HydroxylTurnsTowardsNearbyCarbonylOxygen) {
  const auto mol = BuildMol("CO.O=C");
  const auto atoms = AtomsOf(*mol);
  Put(*mol, atoms[0], 0.0, 0.0, 0.0);
  Put(*mol, atoms[1], 1.43, 0.0, 0.0);
  // The carbonyl oxygen 2.8 from the hydroxyl oxygen, off every axis plane.
  const double dir[3] = {0.3, 0.7, -0.4};
  // The norm is √0.74 ≈ 0.860, so the acceptor offset is about (0.98, 2.28, −1.30). Every
  // component is under 3.0 and the distance is 2.8, so the acceptor is within the partner search's
  // reach.
  const double n = std::sqrt(0.09 + 0.49 + 0.16);
  const double o2[3] = {1.43 + 2.8 * dir[0] / n, 2.8 * dir[1] / n, 2.8 * dir[2] / n};
  Put(*mol, atoms[2], o2[0], o2[1], o2[2]);
  Put(*mol, atoms[3], o2[0] + 1.2, o2[1], o2[2]);
  mol->SetDimension(3);
  // heteroOnly true: only the hydroxyl oxygen has implicit hydrogens to receive, and the carbons
  // stay as built.
  EXPECT_TRUE(KxAddPolarHydrogens(*mol, true, true));
  const auto hs = HydrogenNbrs(*atoms[1]);
  ASSERT_EQ(hs.size(), 1u);
  const P3 h = XYZ(*mol, hs[0]), c = XYZ(*mol, atoms[0]), o = XYZ(*mol, atoms[1]), acc = XYZ(*mol, atoms[2]);
  EXPECT_NEAR(Dist(h, o), 0.95, kPlaceTol);
  // 109.5 and not 104.5, because the placed neighbour B is a carbon rather than a hydrogen.
  EXPECT_NEAR(AngleAt(c, o, h), Deg(109.5), 1e-5);
  // Same half-plane about the C-O axis as the acceptor: equal torsions
  // against any point off that axis.
  const P3 off = {{0.0, 0.0, 1.0}};
  // Looser than the coordinate tolerance, because a torsion amplifies coordinate error when points
  // lie close to the axis.
  EXPECT_NEAR(Torsion(h, o, c, off), Torsion(acc, o, c, off), 1e-4);
}

TEST(HydrogenPlacement, TrigonalNitrogenHydrogenOnTheBisector) {
  const auto mol = BuildMol("CC(=O)NC");
  const auto atoms = AtomsOf(*mol);
  Put(*mol, atoms[0], 2.0, -1.0, 0.7);
  Put(*mol, atoms[1], 1.3, 0.1, 0.2);
  Put(*mol, atoms[2], 1.9, 1.2, 0.4);
  Put(*mol, atoms[3], 0.0, 0.0, 0.0);
  Put(*mol, atoms[4], -0.7, 1.2, -0.3);
  mol->SetDimension(3);
  EXPECT_TRUE(KxAddPolarHydrogens(*mol, true, true));
  const auto hs = HydrogenNbrs(*atoms[3]);
  ASSERT_EQ(hs.size(), 1u);
  const P3 h = XYZ(*mol, hs[0]), nn = XYZ(*mol, atoms[3]), b = XYZ(*mol, atoms[1]), c = XYZ(*mol, atoms[4]);
  // 1.0 is the nitrogen X-H length.
  EXPECT_NEAR(Dist(h, nn), 1.0, kPlaceTol);
  const double ab = AngleAt(h, nn, b), ac = AngleAt(h, nn, c), bc = AngleAt(b, nn, c);
  EXPECT_NEAR(ab, ac, 1e-5);
  // Equal angles to both neighbours and a total of 2π put the hydrogen in their plane, on the
  // outer bisector.
  EXPECT_NEAR(ab + ac + bc, 2 * std::numbers::pi, 1e-5);  // in the plane, outside the angle
}

TEST(HydrogenPlacement, MethylStaggeredAgainstTheFarNeighbour) {
  const auto mol = BuildMol("CCC");
  const auto atoms = AtomsOf(*mol);
  Put(*mol, atoms[0], 0.0, 0.0, 0.0);
  Put(*mol, atoms[1], 1.54, 0.0, 0.0);
  Put(*mol, atoms[2], 2.05, 1.45, 0.0);
  // Only the terminal carbon gets hydrogens, so atoms 1 and 2 remain the placed reference chain.
  KxAddAtomHydrogens(*mol, *atoms[0]);
  EXPECT_TRUE(KxPlaceHydrogens(*mol));
  const auto hs = HydrogenNbrs(*atoms[0]);
  ASSERT_EQ(hs.size(), 3u);
  const P3 c0 = XYZ(*mol, atoms[0]), c1 = XYZ(*mol, atoms[1]), c2 = XYZ(*mol, atoms[2]);
  const double t0 = Torsion(XYZ(*mol, hs[0]), c0, c1, c2);
  const double t1 = Torsion(XYZ(*mol, hs[1]), c0, c1, c2);
  const double t2 = Torsion(XYZ(*mol, hs[2]), c0, c1, c2);
  // The first hydrogen is anti to the far carbon, which is the staggered pattern taken from the
  // reference beyond the neighbour.
  EXPECT_NEAR(std::fabs(t0), std::numbers::pi, 1e-5);  // anti
  EXPECT_NEAR(t1, -t2, 1e-5);
  EXPECT_NEAR(std::fabs(t1), Deg(60), Deg(0.5));
  for (KxAtomBase* hAtom : hs) EXPECT_NEAR(Dist(XYZ(*mol, hAtom), c0), 1.1, kPlaceTol);
}

TEST(HydrogenPlacement, VinylHydrogensInTheDoubleBondPlane) {
  const auto mol = BuildMol("C=CC");
  const auto atoms = AtomsOf(*mol);
  Put(*mol, atoms[0], 0.0, 0.0, 0.0);
  Put(*mol, atoms[1], 1.34, 0.0, 0.0);
  Put(*mol, atoms[2], 2.09, 1.3, 0.0);
  KxAddAtomHydrogens(*mol, *atoms[0]);
  EXPECT_TRUE(KxPlaceHydrogens(*mol));
  const auto hs = HydrogenNbrs(*atoms[0]);
  ASSERT_EQ(hs.size(), 2u);
  const P3 c0 = XYZ(*mol, atoms[0]), c1 = XYZ(*mol, atoms[1]), c2 = XYZ(*mol, atoms[2]);
  // Placement order fixes which hydrogen is cis (torsion 0 to the substituent) and which is trans.
  const P3 cis = XYZ(*mol, hs[0]), trans = XYZ(*mol, hs[1]);
  EXPECT_NEAR(Torsion(cis, c0, c1, c2), 0.0, 1e-5);
  EXPECT_NEAR(std::fabs(Torsion(trans, c0, c1, c2)), std::numbers::pi, 1e-5);
  EXPECT_NEAR(AngleAt(cis, c0, c1), Deg(120), 1e-5);
  EXPECT_NEAR(AngleAt(trans, c0, c1), Deg(120), 1e-5);
  // 1.08 is the sp2 carbon length.
  EXPECT_NEAR(Dist(cis, c0), 1.08, kPlaceTol);
}

// Ring atoms 1-6 on a regular hexagon in the x-y plane, atom 1 on +x, and
// the substituent atom 0 further out along +x.
void PutRingWithSubstituent(KxMolBase& mol, double bondToRing) {
  const auto atoms = AtomsOf(mol);
  for (int k = 0; k < 6; ++k)
    Put(mol, atoms[k + 1], 1.39 * std::cos(Deg(60.0 * k)), 1.39 * std::sin(Deg(60.0 * k)), 0.0);
  Put(mol, atoms[0], 1.39 + bondToRing, 0.0, 0.0);
}

TEST(HydrogenPlacement, TorsionFromRingPlaneOrLonePairNeighbour) {
  // Toluene: the first methyl hydrogen stands perpendicular to the ring.
  const auto toluene = BuildMol("CC1=CC=CC=C1");
  PutRingWithSubstituent(*toluene, 1.5);
  auto atoms = AtomsOf(*toluene);
  // Aromatic flags are set by hand because the toluene check relies on the aromatic-carbon
  // ring-normal rule, which gives a torsion of 90 degrees against the ring.
  for (int k = 1; k <= 6; ++k) atoms[k]->SetAromatic(true);
  KxAddAtomHydrogens(*toluene, *atoms[0]);
  EXPECT_TRUE(KxPlaceHydrogens(*toluene));
  const P3 h = XYZ(*toluene, HydrogenNbrs(*atoms[0])[0]);
  EXPECT_NEAR(std::fabs(Torsion(h, XYZ(*toluene, atoms[0]), XYZ(*toluene, atoms[1]), XYZ(*toluene, atoms[2]))),
              Deg(90), 1e-5);

  // 2-Hydroxypyridine: the hydroxyl hydrogen turns to the ring nitrogen.
  const auto pyridinol = BuildMol("OC1=NC=CC=C1");
  PutRingWithSubstituent(*pyridinol, 1.36);
  // Ring flags are needed because a degree-2 nitrogen counts as a reference atom only when it is
  // in a ring.
  KxFindRingAtomsAndBonds(*pyridinol);
  pyridinol->SetDimension(3);
  atoms = AtomsOf(*pyridinol);
  EXPECT_TRUE(KxAddPolarHydrogens(*pyridinol, true, true));
  const P3 ho = XYZ(*pyridinol, HydrogenNbrs(*atoms[0])[0]);
  EXPECT_NEAR(Dist(ho, XYZ(*pyridinol, atoms[0])), 0.95, kPlaceTol);
  // A torsion of 0 puts the hydrogen syn to the ring nitrogen (atom 2), on the same side as its
  // lone pair.
  EXPECT_NEAR(Torsion(ho, XYZ(*pyridinol, atoms[0]), XYZ(*pyridinol, atoms[1]), XYZ(*pyridinol, atoms[2])), 0.0,
              1e-5);
}

TEST(HydrogenPlacement, ManyAcceptorsGiveTheNearestPartnerAsAScanWould) {
  // Enough terminal oxygens for the partner search to bucket them; every
  // hydroxyl hydrogen must be where the plain scan over all of them puts it.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> box(0.0, 12.0), unit(-1.0, 1.0);
  auto randomDir = [&](double len, double* out) {
    double v[3], n2 = 0;
    do {
      n2 = 0;
      for (double& c : v) {
        c = unit(rng);
        n2 += c * c;
      }
    } while (n2 < 0.01 || n2 > 1.0);
    for (int i = 0; i < 3; ++i) out[i] = v[i] * len / std::sqrt(n2);
  };
  const std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> hydroxyls, carbons;
  auto addPair = [&](unsigned z, unsigned order, unsigned hCount, double len) {
    KxAtomBase* c = mol->NewAtom(6u);
    KxAtomBase* o = mol->NewAtom(z);
    mol->NewBond(c, o, order);
    o->SetImplicitHCount(hCount);
    // The carbon's count only fills its valence. With heteroOnly true below, carbons get no
    // explicit hydrogens and stay at degree 1.
    c->SetImplicitHCount(order == 1 ? 3 : 2);
    double at[3] = {box(rng), box(rng), box(rng)}, d[3];
    randomDir(len, d);
    Put(*mol, o, at[0], at[1], at[2]);
    Put(*mol, c, at[0] + d[0], at[1] + d[1], at[2] + d[2]);
    if (hCount) {
      hydroxyls.push_back(o);
      carbons.push_back(c);
    }
  };
  for (int k = 0; k < 120; ++k) addPair(8, 2, 0, 1.2);   // carbonyl oxygens
  for (int k = 0; k < 10; ++k) addPair(16, 2, 0, 1.6);   // thiones
  for (int k = 0; k < 60; ++k) addPair(8, 1, 1, 1.43);   // hydroxyls
  mol->SetDimension(3);
  EXPECT_TRUE(KxAddPolarHydrogens(*mol, true, true));

  std::vector<const KxAtomBase*> acceptors;
  for (KxAtomBase* atom : AtomsOf(*mol))
    if ((atom->IsOxygen() || atom->IsSulfur()) && atom->GetDegree() == 1) acceptors.push_back(atom);
  // 120 carbonyl oxygens plus 10 thione sulfurs. Each hydroxyl oxygen has degree 2 once its
  // hydrogen is added, so it is excluded.
  ASSERT_EQ(acceptors.size(), 130u);
  unsigned withPartner = 0;
  for (size_t k = 0; k < hydroxyls.size(); ++k) {
    const P3 o = XYZ(*mol, hydroxyls[k]), c = XYZ(*mol, carbons[k]);
    double r[3], expected[3];
    // hyb 3 with a carbon as B selects 109.5 degrees.
    const double theta = KxGetHydrogenBondAngle(*hydroxyls[k], *carbons[k], 3);
    // The branches follow the placement order: a hydrogen-bond partner first, then the sp3
    // reference vector, then the axis rule. The expected position is therefore what a plain scan
    // over every acceptor gives.
    if (KxFindHydrogenBondPartner(*mol, r, *carbons[k], c.v, *hydroxyls[k], o.v, acceptors)) {
      ++withPartner;
      KxPlaceHydrogenInPlane(expected, o.v, c.v, r, theta, 0.95);
    } else if (KxGetSp3ReferenceVector(*mol, r, *carbons[k], c.v, *hydroxyls[k])) {
      KxPlaceHydrogenInPlane(expected, o.v, c.v, r, theta, 0.95);
    } else {
      KxPlaceHydrogenAtAngle(expected, o.v, c.v, theta, 0.95);
    }
    const P3 h = XYZ(*mol, HydrogenNbrs(*hydroxyls[k])[0]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(h.v[i], expected[i], kPlaceTol) << "hydroxyl " << k;
  }
  // Requiring some but not all hydroxyls to find a partner makes sure both the partner branch and
  // the fallbacks are exercised.
  EXPECT_GT(withPartner, 10u);
  EXPECT_LT(withPartner, hydroxyls.size());
}

TEST(HydrogenPlacement, OvercrowdedAtomsFailAndStay) {
  // Five hydrogens and no other neighbour.
  const auto five = BuildMol("[C]");
  KxAtomBase* c = AtomsOf(*five)[0];
  Put(*five, c, 1.0, 1.0, 1.0);
  // Set by hand, since the element rules never give carbon more than four.
  c->SetImplicitHCount(5);
  KxAddAtomHydrogens(*five, *c);
  EXPECT_FALSE(KxPlaceHydrogens(*five));
  // An exact zero: a hydrogen that failed is left untouched on its atom.
  for (KxAtomBase* h : HydrogenNbrs(*c)) EXPECT_EQ(Dist(XYZ(*five, h), XYZ(*five, c)), 0.0);

  // Four placed neighbours and one hydrogen; the other atom is still placed.
  const auto crowded = BuildMol("CC(C)(C)C.O");
  const auto atoms = AtomsOf(*crowded);
  const double pos[6][3] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {5, 5, 5}};
  for (int i = 0; i < 6; ++i) Put(*crowded, atoms[i], pos[i][0], pos[i][1], pos[i][2]);
  atoms[1]->SetImplicitHCount(1);
  KxAddAtomHydrogens(*crowded, *atoms[1]);
  KxAddAtomHydrogens(*crowded, *atoms[5]);
  // The central carbon has four placed neighbours plus a hydrogen, five in all, so the result is
  // false. The water oxygen at (5, 5, 5) is still handled.
  EXPECT_FALSE(KxPlaceHydrogens(*crowded));
  EXPECT_EQ(Dist(XYZ(*crowded, HydrogenNbrs(*atoms[1])[0]), XYZ(*crowded, atoms[1])), 0.0);
  EXPECT_NEAR(Dist(XYZ(*crowded, HydrogenNbrs(*atoms[5])[0]), XYZ(*crowded, atoms[5])), 0.95, kPlaceTol);
}

TEST(HydrogenPlacement, NothingToPlaceChangesNothing) {
  // The explicit hydrogen does not share the carbon's coordinates, so it is not treated as
  // unplaced and keeps its position.
  const auto mol = BuildMol("[H]C");
  const auto atoms = AtomsOf(*mol);
  Put(*mol, atoms[0], 0.3, 0.2, 0.1);
  Put(*mol, atoms[1], 1.0, 1.0, 1.0);
  EXPECT_TRUE(KxPlaceHydrogens(*mol));
  const P3 h = XYZ(*mol, atoms[0]);
  EXPECT_NEAR(h.v[0], 0.3, 1e-6);
  EXPECT_NEAR(h.v[2], 0.1, 1e-6);
}

TEST(HydrogenPlacement, DoublePrecisionCoordinatesAreRecognised) {
  // 0.1 has no exact float: hydrogens copied through float would no longer
  // sit on their atom and would never be placed.
  const std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(KxMCMolBaseType::Double));
  KxAtomBase* c = mol->NewAtom(6u);
  KxAtomBase* o = mol->NewAtom(8u);
  mol->NewBond(c, o, 1);
  Put(*mol, c, 0.1, 0.2, 0.3);
  Put(*mol, o, 1.53, 0.2, 0.3);
  o->SetImplicitHCount(1);
  mol->SetDimension(3);
  EXPECT_TRUE(KxAddPolarHydrogens(*mol, true, true));
  const auto hs = HydrogenNbrs(*o);
  ASSERT_EQ(hs.size(), 1u);
  // A tolerance of 1e-12 rather than kPlaceTol, because double storage adds no rounding.
  EXPECT_NEAR(Dist(XYZ(*mol, hs[0]), XYZ(*mol, o)), 0.95, 1e-12);
}

TEST(HydrogenPlacement, BondLengthsAndAngles) {
  struct LenCase {
    const char* text;
    unsigned hyb;
    double len;
  };
  const LenCase lens[] = {{"C", 1, 1.06}, {"C", 2, 1.08}, {"C", 3, 1.1}, {"C", 0, 1.1}, {"[Na]", 0, 1.89},
                          {"[Te]", 0, 1.7}, {"[Fe]", 0, 1.61}, {"[Si]", 0, 1.48}, {"[B]", 0, 1.2}};
  for (const LenCase& c : lens)
    EXPECT_EQ(KxGetHydrogenBondLength(*AtomsOf(*BuildMol(c.text))[0], c.hyb), c.len) << c.text << " " << c.hyb;
  const std::unique_ptr<KxMolBase> other(KxNewMolBase(KxMolBaseType::Graph));
  // Element 29 has no listed length and falls back to 1.5.
  EXPECT_EQ(KxGetHydrogenBondLength(*other->NewAtom(29u), 0), 1.5);

  struct AngleCase {
    const char* text;  // A is atom 0, B atom 1
    unsigned hyb;
    double degrees;
  };
  // The connection count includes implicit hydrogens: [SH]C (two connections) gives 102, but
  // [SH2]C (three) and a hydrogen-free [N]=C (one) fall back to the hyb rule.
  const AngleCase angles[] = {
      {"[NH]=C", 2, 112},  {"[N]=C", 3, 109.5},  // degree 2 only
      {"[OH][H]", 3, 104.5}, {"[OH]C", 3, 109.5}, {"[PH]=C", 2, 103}, {"[SH]C", 3, 102},
      {"[SH2]C", 3, 109.5}, {"[CH2]C", 2, 120},
  };
  for (const AngleCase& c : angles) {
    const auto mol = BuildMol(c.text);
    const auto atoms = AtomsOf(*mol);
    EXPECT_NEAR(KxGetHydrogenBondAngle(*atoms[0], *atoms[1], c.hyb), Deg(c.degrees), 1e-12) << c.text;
  }
}

TEST(HydrogenPlacement, ReferenceAtoms) {
  struct Case {
    const char* text;
    unsigned atom;
    bool ref;
  };
  const Case cases[] = {
      {"C1=CN=CC=C1", 2, true},    // ring N of degree 2
      {"C1=CNC=C1", 2, false},     // pyrrole NH: degree 3
      {"C=O", 1, true},            // terminal oxygen
      {"CO", 1, false},            // hydroxyl: degree 2
      {"C1CCOC1", 3, true},        // ring ether
      {"C1CC[O+]C1", 3, false},    // charged ring oxygen
      {"CC", 1, false},
  };
  for (const Case& c : cases) {
    const auto mol = BuildMol(c.text);
    // Ring flags must be set first, because the ring N and ring ether cases depend on ring
    // membership.
    KxFindRingAtomsAndBonds(*mol);
    EXPECT_EQ(KxIsHydrogenReferenceAtom(*AtomsOf(*mol)[c.atom]), c.ref) << c.text;
  }
}

}  // namespace
}  // namespace KxChem
