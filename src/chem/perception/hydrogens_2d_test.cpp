/*
 * Checks KxPlaceMolHydrogens2D on small molecules. Their atoms are first scattered, then the heavy
 * atoms are given exact polar places around a centre. Each expected angle and length is traced
 * from the table or widest-gap rules, with the distance at three quarters of the mean heavy bond.
 * Two further cases must leave coordinates unchanged, and one must see bond data removed.
 */
#include "chem/perception/hydrogens_2d.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "chem/perception/mol_builder_test_util.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxMolBase;
using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::BuildMol;

constexpr double kDegree = std::numbers::pi / 180;

void Place(KxMolBase& mol, KxAtomBase* atom, double x, double y) {
  const double p[3] = {x, y, 0};
  mol.SetCoords(atom, p);
}

// Puts atom at angle deg and distance r from centre, in the plane z = 0.
void PlaceAt(KxMolBase& mol, KxAtomBase* atom, const KxAtomBase* centre, double deg, double r) {
  double c[3];
  mol.GetCoords(centre, c);
  Place(mol, atom, c[0] + r * std::cos(deg * kDegree), c[1] + r * std::sin(deg * kDegree));
}

// Angle (degrees, [0, 360)) and distance of atom seen from centre.
std::pair<double, double> Polar(const KxMolBase& mol, const KxAtomBase* centre, const KxAtomBase* atom) {
  double c[3], p[3];
  mol.GetCoords(centre, c);
  mol.GetCoords(atom, p);
  double d = std::atan2(p[1] - c[1], p[0] - c[0]) / kDegree;
  // Values within 1e-9 below zero are left as they are, so a direction along +x is not reported as
  // 360.
  if (d < -1e-9) d += 360;
  return {d, std::hypot(p[0] - c[0], p[1] - c[1])};
}

void ExpectPolar(const KxMolBase& mol, const KxAtomBase* centre, const KxAtomBase* atom, double deg, double r) {
  const auto [d, len] = Polar(mol, centre, atom);
  // The difference is brought into [-180, 180) modulo 360. For example, d 359.99999 against 0
  // gives -0.00001. Adding 900 keeps fmod's argument positive for angles in [0, 360].
  EXPECT_NEAR(std::fmod(d - deg + 720.0 + 180.0, 360.0) - 180.0, 0, 1e-4) << "angle " << d << " wanted " << deg;
  EXPECT_NEAR(len, r, 1e-6);  // coordinates are kept in single precision
}

// Everything at scattered places first, so nothing passes by chance.
std::unique_ptr<KxMolBase> Drawn(const std::string& text) {
  auto mol = BuildMol(text);
  auto a = AtomsOf(*mol);
  // Each atom gets a distinct place away from the origin: x = 7 + 0.37i, y = -3 + 0.11i².
  for (size_t i = 0; i < a.size(); ++i) Place(*mol, a[i], 7.0 + 0.37 * i, -3.0 + 0.11 * i * i);
  mol->SetDimension(2);
  return mol;
}

TEST(Hydrogens2D, NotTwoDimensionalChangesNothing) {
  auto mol = Drawn("[H]O[H]");
  mol->SetDimension(3);
  double before[3];
  mol->GetCoords(AtomsOf(*mol)[0], before);
  EXPECT_FALSE(KxChem::KxPlaceMolHydrogens2D(*mol));
  double after[3];
  mol->GetCoords(AtomsOf(*mol)[0], after);
  // The molecule is 3D, so the first atom's x must stay as it was.
  EXPECT_EQ(before[0], after[0]);
}

TEST(Hydrogens2D, FreeAtomsSpreadTheirHydrogens) {
  // No bond between heavy atoms: the distance is 0.75.
  auto water = Drawn("[H]O[H]");
  auto w = AtomsOf(*water);
  ASSERT_TRUE(KxChem::KxPlaceMolHydrogens2D(*water));
  ExpectPolar(*water, w[1], w[0], 0, 0.75);
  // Two hydrogens on a free atom take the 120-degree step, not 180. Four on methane step by 360/4
  // = 90 from +x.
  ExpectPolar(*water, w[1], w[2], 120, 0.75);

  auto methane = Drawn("C([H])([H])([H])[H]");
  auto m = AtomsOf(*methane);
  ASSERT_TRUE(KxChem::KxPlaceMolHydrogens2D(*methane));
  for (int k = 0; k < 4; ++k) ExpectPolar(*methane, m[0], m[k + 1], 90.0 * k, 0.75);
}

TEST(Hydrogens2D, OneHeavyNeighbour) {
  // Methyl: hydrogens at 120, 180 and 240 degrees from the bond; the bond is
  // 2.0 long, so they sit at 1.5.
  auto mol = Drawn("CC([H])([H])[H]");
  auto a = AtomsOf(*mol);
  Place(*mol, a[1], 0, 0);
  PlaceAt(*mol, a[0], a[1], 30, 2.0);
  ASSERT_TRUE(KxChem::KxPlaceMolHydrogens2D(*mol));
  // The bond lies at 30 degrees, so the hydrogens go at 30+120, 30+180 and 30-120 (= 270), in
  // hydrogen order.
  ExpectPolar(*mol, a[1], a[2], 150, 1.5);
  ExpectPolar(*mol, a[1], a[3], 210, 1.5);
  ExpectPolar(*mol, a[1], a[4], 270, 1.5);

  // One hydrogen points away; two fork at +-120 degrees.
  auto oh = Drawn("CO[H]");
  auto b = AtomsOf(*oh);
  Place(*oh, b[1], 0, 0);
  PlaceAt(*oh, b[0], b[1], 90, 1.0);
  ASSERT_TRUE(KxChem::KxPlaceMolHydrogens2D(*oh));
  // A bond of 1.0 at 90 degrees puts the hydrogen opposite, at 270, at 0.75.
  ExpectPolar(*oh, b[1], b[2], 270, 0.75);
}

TEST(Hydrogens2D, TwoHeavyNeighboursSpreadThePairByAQuarterOfTheirAngle) {
  struct Case {
    double angle, spread;
  };
  // The spread is angle/4 with a floor of 30: 120 gives 30, 160 gives 40, and 90 gives 22.5,
  // raised to 30. The first hydrogen turns counterclockwise from 270.
  for (const Case& t : {Case{120, 30}, Case{160, 40}, Case{90, 30}}) {
    auto mol = Drawn("CC([H])([H])C");
    auto a = AtomsOf(*mol);
    Place(*mol, a[1], 0, 0);
    PlaceAt(*mol, a[0], a[1], 90 - t.angle / 2, 1.0);
    PlaceAt(*mol, a[4], a[1], 90 + t.angle / 2, 1.0);
    ASSERT_TRUE(KxChem::KxPlaceMolHydrogens2D(*mol));
    ExpectPolar(*mol, a[1], a[2], 270 + t.spread, 0.75);
    ExpectPolar(*mol, a[1], a[3], 270 - t.spread, 0.75);
  }
  // One hydrogen: on the bisector, away from both.
  auto one = Drawn("CN([H])C");
  auto b = AtomsOf(*one);
  Place(*one, b[1], 0, 0);
  PlaceAt(*one, b[0], b[1], 30, 1.0);
  PlaceAt(*one, b[3], b[1], 150, 1.0);
  ASSERT_TRUE(KxChem::KxPlaceMolHydrogens2D(*one));
  // Neighbours at 30 and 150 degrees bisect at 90, so the hydrogen sits opposite at 270.
  ExpectPolar(*one, b[1], b[2], 270, 0.75);
}

TEST(Hydrogens2D, WidestGapTakesTheHydrogenOfABranchPoint) {
  auto mol = Drawn("CC([H])(C)C");
  auto a = AtomsOf(*mol);
  Place(*mol, a[1], 0, 0);
  PlaceAt(*mol, a[0], a[1], 0, 1.0);
  PlaceAt(*mol, a[3], a[1], 90, 1.0);
  PlaceAt(*mol, a[4], a[1], 200, 1.0);
  // A centre with three heavy neighbours has no table rule, so the widest gap decides.
  ASSERT_TRUE(KxChem::KxPlaceMolHydrogens2D(*mol));
  ExpectPolar(*mol, a[1], a[2], 280, 0.75);  // middle of the 160-degree gap from 200 to 360
}

TEST(Hydrogens2D, NoRuleForOneHeavyNeighbourAndFourHydrogens) {
  auto mol = Drawn("C[N+]([H])([H])([H])[H]");
  auto a = AtomsOf(*mol);
  double before[3];
  mol->GetCoords(a[2], before);
  // One heavy neighbour with four hydrogens matches no rule, so the first hydrogen keeps its x.
  EXPECT_FALSE(KxChem::KxPlaceMolHydrogens2D(*mol));
  double after[3];
  mol->GetCoords(a[2], after);
  EXPECT_EQ(before[0], after[0]);
}

TEST(Hydrogens2D, BondMarksAreCleared) {
  auto mol = Drawn("CC[H]");
  auto bond = BondsOf(*mol)[0];
  // The bond's tag-55 data must be gone after placement.
  bond->SetData<int>(55u, 1);
  EXPECT_TRUE(KxChem::KxPlaceMolHydrogens2D(*mol));
  EXPECT_FALSE(bond->HasData(55u));
}

}  // namespace
