#include "chem/perception/depiction_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"
#include "test_support.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxAtomStereoTag;
using KxChem::KxBondStereoTag;
using KxChem::KxMolBase;
using KxChem::KxStereo::Cis;
using KxChem::KxStereo::Right;
using KxChem::KxStereo::Trans;
using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::BuildMol;
using kxtest::NbrsOf;
using kxtest::PlaceAtom;

constexpr double kDeg = std::numbers::pi / 180;

std::array<double, 3> At(const KxMolBase& mol, const KxAtomBase* atom) {
  std::array<double, 3> p{};
  mol.GetCoords(atom, p.data());
  return p;
}

// Direction of centre->atom in degrees, [0, 360).
double Direction(const KxMolBase& mol, const KxAtomBase* centre, const KxAtomBase* atom) {
  const auto c = At(mol, centre), p = At(mol, atom);
  double d = std::atan2(p[1] - c[1], p[0] - c[0]) / kDeg;
  return d < 0 ? d + 360 : d;
}

TEST(DepictionChecks, EmptyPassesAndNon2DWarns) {
  auto empty = BuildMol("");
  EXPECT_TRUE(KxChem::KxHasCorrectAtomStereoDepiction(*empty));
  EXPECT_TRUE(KxChem::KxHasCorrectBondStereoDepiction(*empty));
  EXPECT_TRUE(KxChem::KxLayout2DAndCheckStereo(*empty));

  auto mol = BuildMol("CC");
  mol->SetDimension(3);
  kxtest::StderrCapture err;
  EXPECT_FALSE(KxChem::KxHasCorrectAtomStereoDepiction(*mol));
  EXPECT_FALSE(KxChem::KxHasCorrectBondStereoDepiction(*mol));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                             "Warning: KxHasCorrectAtomStereoDepiction : molecule has to have 2D coordinates!",
                             "Warning: KxHasCorrectBondStereoDepiction : molecule has to have 2D coordinates!"}));
  // A layout that fails (as none installed would): the check fails at once.
  mol->SetDimension(2);
  KxChem::KxSetLayout2DHook([](KxChem::KxMolBase&, bool) { return false; });
  EXPECT_FALSE(KxChem::KxLayout2DAndCheckStereo(*mol));
  KxChem::KxSetLayout2DHook(nullptr);
  EXPECT_FALSE(KxChem::KxLayout2DAndCheckStereo(*mol));
}

TEST(DepictionChecks, HydrogenOnItsCentreCannotBeRepaired) {
  auto mol = BuildMol("C([H])(F)(Cl)Br");
  auto a = AtomsOf(*mol);
  PlaceAtom(*mol, a[0], 0, 0);
  PlaceAtom(*mol, a[1], 0, 0);  // the hydrogen on the centre
  PlaceAtom(*mol, a[2], 1, 0);
  PlaceAtom(*mol, a[3], -1, 0.2);
  PlaceAtom(*mol, a[4], 0, -1);
  mol->SetDimension(2);
  ASSERT_TRUE(a[0]->SetStereo(NbrsOf(*a[0]), KxAtomStereoTag, Right));
  EXPECT_FALSE(KxChem::KxCheckAtomStereoDepiction(*a[0]));
  EXPECT_FALSE(KxChem::KxRepairAtomStereoDepiction(*mol));
  EXPECT_EQ(At(*mol, a[1]), (std::array<double, 3>{0, 0, 0}));
  // Without stereo nothing is examined.
  ASSERT_TRUE(a[0]->SetStereo({}, KxAtomStereoTag, 0));
  EXPECT_TRUE(KxChem::KxCheckAtomStereoDepiction(*a[0]));
}

TEST(DepictionChecks, OverlappingRingBondsTurnTheHigherRingNeighbourAlone) {
  // Centre C2; its neighbours in list order are C1, C0 (ring closure), F, Cl.
  auto mol = BuildMol("C1CC1(F)Cl");
  KxChem::KxFindRingAtomsAndBonds(*mol);
  auto a = AtomsOf(*mol);
  PlaceAtom(*mol, a[2], 0, 0);
  PlaceAtom(*mol, a[0], 1, 0);
  PlaceAtom(*mol, a[1], 2, 0);  // along the bond to C0
  PlaceAtom(*mol, a[3], -1, 0.5);
  PlaceAtom(*mol, a[4], -1, -0.5);
  mol->SetDimension(2);
  ASSERT_TRUE(a[2]->SetStereo(NbrsOf(*a[2]), KxAtomStereoTag, Right));
  ASSERT_FALSE(KxChem::KxHasCorrectAtomStereoDepiction(*mol));
  EXPECT_TRUE(KxChem::KxRepairAtomStereoDepiction(*mol));
  EXPECT_EQ(At(*mol, a[0]), (std::array<double, 3>{1, 0, 0}));
  EXPECT_NEAR(Direction(*mol, a[2], a[1]), 20, 1e-4);  // first lower-index pair: 20 degrees
  EXPECT_NEAR(std::hypot(At(*mol, a[1])[0], At(*mol, a[1])[1]), 2, 1e-6);
}

TEST(DepictionChecks, OverlappingChainBondMovesItsWholeBranch) {
  // Centre C1: F0, Cl2, Br3 and C4 (with O5). C4 lies along the bond to Br3;
  // pairs of C4 with lower neighbours grow the angle 20, 30, 40 degrees.
  auto mol = BuildMol("FC(Cl)(Br)CO");
  KxChem::KxFindRingAtomsAndBonds(*mol);
  auto a = AtomsOf(*mol);
  PlaceAtom(*mol, a[1], 0, 0);
  PlaceAtom(*mol, a[0], 0, 1);
  PlaceAtom(*mol, a[2], -1, 0);
  PlaceAtom(*mol, a[3], 1, 0);
  PlaceAtom(*mol, a[4], 1.5, 0);
  PlaceAtom(*mol, a[5], 2.5, 0);
  mol->SetDimension(2);
  ASSERT_TRUE(a[1]->SetStereo(NbrsOf(*a[1]), KxAtomStereoTag, Right));
  EXPECT_TRUE(KxChem::KxRepairAtomStereoDepiction(*mol));
  EXPECT_NEAR(Direction(*mol, a[1], a[4]), 40, 1e-4);
  EXPECT_NEAR(Direction(*mol, a[1], a[5]), 40, 1e-4);
  EXPECT_NEAR(Direction(*mol, a[1], a[3]), 0, 1e-4);
}

TEST(DepictionChecks, CisAndTransTolerances) {
  auto mol = BuildMol("CC=CC");
  auto a = AtomsOf(*mol);
  auto bond = BondsOf(*mol)[1];
  PlaceAtom(*mol, a[1], 0, 0);
  PlaceAtom(*mol, a[2], 1, 0);
  PlaceAtom(*mol, a[0], -0.5, 1);
  const std::vector<KxAtomBase*> refs = {a[0], a[3]};
  struct Case {
    unsigned stereo;
    double torsion;
    bool ok;
  };
  for (const Case& t : {Case{Cis, 0.5, true}, Case{Cis, 1.5, false}, Case{Trans, 179.5, true},
                        Case{Trans, 178, false}, Case{0, 90, true}}) {
    PlaceAtom(*mol, a[3], 1.5, std::cos(t.torsion * kDeg), std::sin(t.torsion * kDeg));
    ASSERT_TRUE(bond->SetStereo(refs, KxBondStereoTag, t.stereo));
    EXPECT_EQ(KxChem::KxCheckBondStereoPairDepiction(*bond, refs), t.ok) << t.stereo << " " << t.torsion;
  }
  // A reference on the line of the bond shows no side, whatever the torsion
  // says (a collinear arm reads as 0 degrees, so "cis").
  ASSERT_TRUE(bond->SetStereo(refs, KxBondStereoTag, Cis));
  PlaceAtom(*mol, a[3], 1.5, 1, 0);
  for (const double x : {-1.0, -0.8}) {  // 180 and 177.1 degrees from the bond
    PlaceAtom(*mol, a[0], x, x == -1.0 ? 0.0 : 0.04);
    EXPECT_FALSE(KxChem::KxCheckBondStereoPairDepiction(*bond, refs)) << x;
  }
  // References not bonded to the right ends, or not two of them.
  EXPECT_FALSE(KxChem::KxCheckBondStereoPairDepiction(*bond, {a[3], a[0]}));
  EXPECT_FALSE(KxChem::KxCheckBondStereoPairDepiction(*bond, {a[0]}));
  EXPECT_FALSE(KxChem::KxCheckBondStereoDepiction(nullptr));
}

TEST(DepictionChecks, TransDrawnCisIsRepairedByTurningTheLoneMethyl) {
  auto mol = BuildMol("CC=CC");
  auto a = AtomsOf(*mol);
  auto bond = BondsOf(*mol)[1];
  PlaceAtom(*mol, a[1], 0, 0);
  PlaceAtom(*mol, a[2], 1, 0);
  PlaceAtom(*mol, a[0], std::cos(120 * kDeg), std::sin(120 * kDeg));
  PlaceAtom(*mol, a[3], 1.5, std::sin(120 * kDeg));
  mol->SetDimension(2);
  ASSERT_TRUE(bond->SetStereo({a[0], a[3]}, KxBondStereoTag, Trans));
  ASSERT_FALSE(KxChem::KxHasCorrectBondStereoDepiction(*mol));
  EXPECT_TRUE(KxChem::KxRepairBondStereoDepiction(*mol));
  // +30, -30, +60 and -60 fail; +90 puts the methyl at 210 degrees.
  EXPECT_NEAR(Direction(*mol, a[1], a[0]), 210, 1e-4);
  const std::array<double, 3> end = At(*mol, a[3]);
  EXPECT_EQ(end[0], 1.5);
  EXPECT_NEAR(end[1], std::sin(120 * kDeg), 1e-6);  // the other end stays

  // An end whose only neighbour is the other end has no reference pair.
  auto bare = BuildMol("C=CC");
  auto b = AtomsOf(*bare);
  PlaceAtom(*bare, b[1], 0, 0);
  PlaceAtom(*bare, b[2], 1, 1);
  EXPECT_TRUE(KxChem::KxCheckBondStereoDepiction(BondsOf(*bare)[0]));
}

TEST(DepictionChecks, StereoNeighboursListTerminalAtomsFirstLastMetForemost) {
  // C1's neighbours in order: C0 (terminal), C2 (excluded), F3 (terminal), C4.
  auto mol = BuildMol("CC(=C)(F)CC");
  auto a = AtomsOf(*mol);
  std::vector<KxAtomBase*> out = {a[5]};
  KxChem::KxGetStereoBondNeighbours(out, *a[1], a[2]);
  EXPECT_EQ(out, (std::vector<KxAtomBase*>{a[3], a[0], a[4]}));
}

TEST(DepictionChecks, BondMarksAreCleared) {
  auto mol = BuildMol("CC");
  auto bond = BondsOf(*mol)[0];
  bond->SetData<int>(55u, 1);
  EXPECT_TRUE(KxChem::KxClearTag55Data(*mol));
  EXPECT_FALSE(bond->HasData(55u));
}

}  // namespace
