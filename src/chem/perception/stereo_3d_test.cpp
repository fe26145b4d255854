#include "chem/perception/stereo_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "chem/molecule/geometry.h"
#include "chem/perception/chirality.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"
#include "test_support.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxMolBase;
using KxChem::KxStereo::Cis;
using KxChem::KxStereo::Left;
using KxChem::KxStereo::Right;
using KxChem::KxStereo::Trans;
using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::BuildMol;

void Place(KxMolBase& mol, KxAtomBase* atom, double x, double y, double z) {
  const float p[3] = {float(x), float(y), float(z)};
  mol.SetCoords(atom, p);
}

// Neighbour `i` of a centre at the origin below the xy-plane at `deg`
// degrees around z.
void Below(KxMolBase& mol, KxAtomBase* atom, double deg) {
  const double r = deg * std::numbers::pi / 180;
  Place(mol, atom, std::cos(r), std::sin(r), -0.33);
}

// C([H])(F)(Cl)Br: F above the centre, Cl at 0 degrees, Br and H at the two
// other places below.
std::unique_ptr<KxMolBase> Chfclbr(double brDeg, double hDeg) {
  auto mol = BuildMol("C([H])(F)(Cl)Br");
  auto a = AtomsOf(*mol);
  Place(*mol, a[0], 0, 0, 0);
  Place(*mol, a[2], 0, 0, 1);
  Below(*mol, a[3], 0);
  Below(*mol, a[4], brDeg);
  Below(*mol, a[1], hDeg);
  mol->SetDimension(3);
  return mol;
}

TEST(Stereo3D, TetrahedralCentreWithTheHydrogenListedLast) {
  // Seen from F, Cl -> Br -> H clockwise when Br stands at -120 degrees.
  auto right = Chfclbr(-120, 120);
  EXPECT_TRUE(KxChem::Kx3DToAtomStereo(*right));
  auto a = AtomsOf(*right);
  ASSERT_TRUE(a[0]->IsChiral());
  EXPECT_EQ(a[0]->GetStereo({a[2], a[3], a[4], a[1]}, KxChem::KxAtomStereoTag), Right);
  auto left = Chfclbr(120, -120);
  KxChem::Kx3DToAtomStereo(*left);
  auto b = AtomsOf(*left);
  EXPECT_EQ(b[0]->GetStereo({b[2], b[3], b[4], b[1]}, KxChem::KxAtomStereoTag), Left);
  // Not 3D: false, nothing changed.
  right->SetDimension(2);
  EXPECT_FALSE(KxChem::Kx3DToAtomStereo(*right));
  EXPECT_EQ(a[0]->GetStereo({a[2], a[3], a[4], a[1]}, KxChem::KxAtomStereoTag), Right);
}

TEST(Stereo3D, NearlyFlatFirstTorsionFallsBackOnTheFourthNeighbour) {
  // C(F)(Cl)(Br)I: Br almost in the F-C-Cl plane opposite Cl, I at 120.
  auto mol = BuildMol("C(F)(Cl)(Br)I");
  auto a = AtomsOf(*mol);
  Place(*mol, a[0], 0, 0, 0);
  Place(*mol, a[1], 0, 0, 1);
  Below(*mol, a[2], 0);
  Below(*mol, a[3], -175);
  Below(*mol, a[4], 120);
  mol->SetDimension(3);
  ASSERT_GE(std::fabs(KxChem::KxGetTorsion(*mol, a[1], a[0], a[2], a[3])), 165 * std::numbers::pi / 180);
  ASSERT_TRUE(KxChem::Kx3DToAtomStereo(*mol));
  // Br still turns clockwise after Cl seen from F: Right, as with Br at -120.
  EXPECT_EQ(a[0]->GetStereo({a[1], a[2], a[3], a[4]}, KxChem::KxAtomStereoTag), Right);
}

TEST(Stereo3D, FlatCentres) {
  // A planar carbon centre (both torsions 180 degrees) warns and fails.
  auto mol = BuildMol("C(F)(Cl)(Br)I");
  mol->SetTitle("flat");
  auto a = AtomsOf(*mol);
  Place(*mol, a[0], 0, 0, 0);
  Place(*mol, a[1], 1, 0, 0);
  Place(*mol, a[2], 0, 1, 0);
  Place(*mol, a[3], -1, 0.2, 0);
  Place(*mol, a[4], -0.3, -1, 0);
  mol->SetDimension(3);
  KxChem::KxPerceiveChirality(*mol, false);
  a[0]->SetStereo({a[1], a[2], a[3], a[4]}, KxChem::KxAtomStereoTag, Right);
  {
    kxtest::StderrCapture err;
    EXPECT_FALSE(KxChem::Kx3DToAtomStereo(*mol));
    EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                               "Warning: Kx3DToAtomStereo is unable to perceive atom stereo from a flat geometry on "
                               "atom 0 of molecule 'flat'"}));
  }
  EXPECT_FALSE(a[0]->HasStereoSpecified(KxChem::KxAtomStereoTag));

  // Flat with the third neighbour on the first one's side of the second
  // (a torsion of 0 degrees): flat all the same.
  Place(*mol, a[3], 0.7, -0.7, 0);
  Place(*mol, a[4], -0.7, -0.7, 0);
  mol->SetPerceived(KxChem::KxPerceived::AtomStereo, false);
  {
    kxtest::StderrCapture err;
    EXPECT_FALSE(KxChem::Kx3DToAtomStereo(*mol));
    EXPECT_EQ(err.Lines().size(), 1u);
  }
  EXPECT_FALSE(a[0]->HasStereoSpecified(KxChem::KxAtomStereoTag));

  // A flat amide nitrogen loses its stereo silently.
  auto amide = BuildMol("CN(CC)C=O");
  auto n = AtomsOf(*amide);
  const double xyz[6][3] = {{-1, 0.5, 0}, {0, 0, 0}, {0, -1, 0}, {1, -1.5, 0}, {1, 0.5, 0}, {2, 0, 0}};
  for (int i = 0; i < 6; ++i) Place(*amide, n[i], xyz[i][0], xyz[i][1], xyz[i][2]);
  amide->SetDimension(3);
  n[1]->SetStereo({n[0], n[2], n[4]}, KxChem::KxAtomStereoTag, Right);
  kxtest::StderrCapture err;
  EXPECT_TRUE(KxChem::Kx3DToAtomStereo(*amide));
  EXPECT_TRUE(err.Lines().empty());
  EXPECT_FALSE(n[1]->HasStereoSpecified(KxChem::KxAtomStereoTag));
}

// CC=CC with the end methyl turned `deg` degrees about the double bond.
std::unique_ptr<KxMolBase> Butene(double deg, unsigned dim) {
  auto mol = BuildMol("CC=CC");
  auto a = AtomsOf(*mol);
  const double r = deg * std::numbers::pi / 180;
  Place(*mol, a[0], -0.7, 1.2, 0);
  Place(*mol, a[1], 0, 0, 0);
  Place(*mol, a[2], 1.34, 0, 0);
  Place(*mol, a[3], 2.04, 1.2 * std::cos(r), 1.2 * std::sin(r));
  mol->SetDimension(dim);
  return mol;
}

TEST(Stereo3D, CisTransThresholds) {
  struct Case {
    double deg;
    unsigned value;
  } cases[] = {{0, Cis}, {29, Cis}, {30.01, 0}, {90, 0}, {149.99, 0}, {151, Trans}, {180, Trans}, {-29, Cis}};
  for (const Case& c : cases) {
    auto mol = Butene(c.deg, 3);
    EXPECT_TRUE(KxChem::Kx3DToBondStereo(*mol, nullptr));
    auto a = AtomsOf(*mol);
    EXPECT_EQ(BondsOf(*mol)[1]->GetStereo({a[0], a[3]}, KxChem::KxBondStereoTag), c.value) << c.deg;
  }
  // Exactly 30 degrees, from coordinates whose torsion is 30 to the last bit.
  auto mol = Butene(30, 3);
  auto a = AtomsOf(*mol);
  const double t = std::fabs(KxChem::KxGetTorsion(*mol, a[0], a[1], a[2], a[3]));
  KxChem::Kx3DToBondStereo(*mol, nullptr);
  EXPECT_EQ(BondsOf(*mol)[1]->HasStereoSpecified(KxChem::KxBondStereoTag), t < std::numbers::pi / 6) << t;
  // 2D coordinates are used; none at all fail.
  auto flat = Butene(180, 2);
  EXPECT_TRUE(KxChem::Kx3DToBondStereo(*flat, nullptr));
  auto f = AtomsOf(*flat);
  EXPECT_EQ(BondsOf(*flat)[1]->GetStereo({f[0], f[3]}, KxChem::KxBondStereoTag), Trans);
  auto none = BuildMol("CC=CC");
  EXPECT_FALSE(KxChem::Kx3DToBondStereo(*none, nullptr));
  // A mask byte of 0 leaves the bond alone.
  auto masked = Butene(0, 3);
  const unsigned char mask[3] = {1, 0, 1};
  KxChem::Kx3DToBondStereo(*masked, mask);
  EXPECT_FALSE(BondsOf(*masked)[1]->HasStereoSpecified(KxChem::KxBondStereoTag));
}

TEST(Stereo3D, ReferenceOnTheBondAxisIsPassedOver) {
  auto mol = BuildMol("FC(Cl)=CC");
  auto a = AtomsOf(*mol);
  Place(*mol, a[0], -1.3, 0, 0);  // F on the axis: 180 degrees
  Place(*mol, a[1], 0, 0, 0);
  Place(*mol, a[2], -0.7, 1.2, 0);
  Place(*mol, a[3], 1.34, 0, 0);
  Place(*mol, a[4], 2.04, 1.2, 0);
  mol->SetDimension(3);
  KxChem::Kx3DToBondStereo(*mol, nullptr);
  KxChem::KxBondBase* dbl = BondsOf(*mol)[2];
  ASSERT_TRUE(dbl->IsChiral());
  EXPECT_EQ(dbl->GetStereo({a[2], a[4]}, KxChem::KxBondStereoTag), Cis);
}

// Ring atoms of a 1,4-disubstituted ring on scattered, non-planar points.
void Scatter(KxMolBase& mol) {
  unsigned k = 1;
  for (KxAtomBase* a : AtomsOf(mol)) {
    Place(mol, a, std::sin(1.7 * k), std::cos(2.3 * k), std::sin(0.9 * k * k));
    ++k;
  }
  mol.SetDimension(3);
}

void MirrorZ(KxMolBase& mol) {
  for (KxAtomBase* x : AtomsOf(mol)) {
    float p[3];
    mol.GetCoords(x, p);
    p[2] = -p[2];
    mol.SetCoords(x, p);
  }
}

TEST(Stereo3D, RingPairedCentresKeepTheirStereo) {
  auto pair = BuildMol("CC1CCC(C)CC1");
  auto a = AtomsOf(*pair);
  Scatter(*pair);
  KxChem::KxPerceiveChirality(*pair, false);
  EXPECT_FALSE(a[1]->IsChiral());
  std::vector<KxAtomBase*> paired;
  {
    std::unique_ptr<KxChem::KxIterBase<KxAtomBase>> it(KxChem::KxGetRingPairedStereoCentres(*pair));
    for (; it->IsValid(); it->Next()) paired.push_back(it->CurrentPtr());
  }
  EXPECT_EQ(paired, (std::vector<KxAtomBase*>{a[1], a[4]}));
  a[1]->SetStereo({a[0], a[2], a[7]}, KxChem::KxAtomStereoTag, Right);
  a[4]->SetStereo({a[3], a[5], a[6]}, KxChem::KxAtomStereoTag, Right);
  EXPECT_TRUE(KxChem::Kx3DToAtomStereo(*pair));
  EXPECT_TRUE(a[1]->HasStereoSpecified(KxChem::KxAtomStereoTag));
  EXPECT_TRUE(a[4]->HasStereoSpecified(KxChem::KxAtomStereoTag));
  // The value comes from the coordinates: mirroring them flips it.
  const unsigned before = a[1]->GetStereo({a[0], a[2], a[7]}, KxChem::KxAtomStereoTag);
  MirrorZ(*pair);
  KxChem::Kx3DToAtomStereo(*pair);
  EXPECT_EQ(a[1]->GetStereo({a[0], a[2], a[7]}, KxChem::KxAtomStereoTag), before == Right ? Left : Right);

  auto single = BuildMol("CC1CCCCC1");
  auto s = AtomsOf(*single);
  Scatter(*single);
  s[1]->SetStereo({s[0], s[2], s[6]}, KxChem::KxAtomStereoTag, Right);
  KxChem::Kx3DToAtomStereo(*single);
  EXPECT_FALSE(s[1]->HasStereoSpecified(KxChem::KxAtomStereoTag));
}

TEST(Stereo3D, RingPairedCentresTakeStereoFromCoordinatesAlone) {
  // No stereo stored (a 3D record without parity): the pair is read as
  // wedges would give it, and mirrored coordinates give the other pair.
  auto pair = BuildMol("CC1CCC(C)CC1");
  auto a = AtomsOf(*pair);
  Scatter(*pair);
  ASSERT_TRUE(KxChem::Kx3DToAtomStereo(*pair));
  ASSERT_TRUE(a[1]->HasStereoSpecified(KxChem::KxAtomStereoTag));
  ASSERT_TRUE(a[4]->HasStereoSpecified(KxChem::KxAtomStereoTag));
  const unsigned first = a[1]->GetStereo({a[0], a[2], a[7]}, KxChem::KxAtomStereoTag);
  MirrorZ(*pair);
  KxChem::Kx3DToAtomStereo(*pair);
  EXPECT_EQ(a[1]->GetStereo({a[0], a[2], a[7]}, KxChem::KxAtomStereoTag), first == Right ? Left : Right);

  // A lone such atom between chiral ring atoms (2,6-dimethylcyclohexanol's
  // carbinol carbon) is read too: its alike branches differ by configuration.
  auto lone = BuildMol("OC1C(C)CCCC1C");
  auto b = AtomsOf(*lone);
  Scatter(*lone);
  ASSERT_TRUE(KxChem::Kx3DToAtomStereo(*lone));
  EXPECT_FALSE(b[1]->IsChiral());
  EXPECT_TRUE(b[2]->IsChiral());
  EXPECT_TRUE(b[1]->HasStereoSpecified(KxChem::KxAtomStereoTag));
  std::unique_ptr<KxChem::KxIterBase<KxAtomBase>> it(KxChem::KxGetRingPairedStereoCentres(*lone));
  EXPECT_FALSE(it->IsValid()) << "no pair: the iterator keeps to pairs";
}

TEST(Stereo3D, FusionBondAtomsArePairedCentres) {
  // The two atoms of a fusion bond, each with two alike ring neighbours
  // besides the other, are stereogenic only as a pair (cis- or trans-fused).
  // Not paired: bridgeheads that are not bonded (one arrangement only), a
  // fusion carbon whose partner is an invertible nitrogen, fusion atoms that
  // are chiral in their own right (hydrindane), a spiro atom.
  struct Case {
    const char* text;
    std::vector<int> paired;  // atom places
  };
  const Case cases[] = {
      {"C12CCCCC1CCCC2", {0, 5}},          // decalin
      {"C12CCCC1CCC2", {0, 4}},            // bicyclo[3.3.0]octane
      {"CC12CCCCC1CCCC2", {1, 6}},         // 9-methyldecalin
      {"C12CCCCC1CCCC2.CC1CCC(C)CC1", {0, 5, 11, 14}},  // with a ring pair of the other kind beside it
      {"C1CC2CCC1C2", {}},                 // norbornane
      {"C1CC2CCC1CC2", {}},                // bicyclo[2.2.2]octane
      {"C1CCN2CCCCC2C1", {}},              // quinolizidine
      {"C12CCCCC1CCC2", {}},               // hydrindane
      {"C1CCC2(C1)CCCC2", {}},             // spiro[4.4]nonane
  };
  for (const Case& cs : cases) {
    auto mol = BuildMol(cs.text);
    auto a = AtomsOf(*mol);
    std::vector<KxAtomBase*> expected, paired;
    for (int i : cs.paired) expected.push_back(a[size_t(i)]);
    std::unique_ptr<KxChem::KxIterBase<KxAtomBase>> it(KxChem::KxGetRingPairedStereoCentres(*mol));
    for (; it->IsValid(); it->Next()) paired.push_back(it->CurrentPtr());
    EXPECT_EQ(paired, expected) << cs.text;
  }
}

TEST(Stereo3D, CoincidentOrCollinearAtomsDefineNoConfiguration) {
  // Coordinates all zero (a 3D format written without coordinates), or
  // three of the centre's atoms on one line: the torsion has no sign, so
  // the centre reads as flat, with the warning, never as Left or Right.
  struct Case {
    const char* what;
    double xyz[5][3];  // centre, F, Cl, Br, I
  };
  const Case cases[] = {
      {"all zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"neighbours on the centre", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 1}}},
      {"on one line", {{0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
  };
  for (const Case& t : cases) {
    auto mol = BuildMol("C(F)(Cl)(Br)I");
    mol->SetTitle("c");
    auto a = AtomsOf(*mol);
    for (int i = 0; i < 5; ++i) Place(*mol, a[i], t.xyz[i][0], t.xyz[i][1], t.xyz[i][2]);
    mol->SetDimension(3);
    kxtest::StderrCapture err;
    EXPECT_FALSE(KxChem::Kx3DToAtomStereo(*mol)) << t.what;
    EXPECT_FALSE(a[0]->HasStereoSpecified(KxChem::KxAtomStereoTag)) << t.what;
    EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                               "Warning: Kx3DToAtomStereo is unable to perceive atom stereo from a flat geometry on "
                               "atom 0 of molecule 'c'"}))
        << t.what;
  }
}

TEST(Stereo3D, InSamePartCopiesItsArray) {
  auto mol = BuildMol("C1CC1CC1CC1");
  auto a = AtomsOf(*mol);
  std::vector<unsigned> systems(mol->GetMaxAtomIdx());
  KxChem::KxFindRingAtomsAndBonds(*mol);
  KxChem::KxDetermineRingSystems(*mol, systems.data());
  std::unique_ptr<KxChem::KxInSamePart> copy;
  {
    KxChem::KxInSamePart same(systems.data(), static_cast<uint32_t>(systems.size()), true);
    copy.reset(same.CreateCopy());
  }
  systems.assign(systems.size(), 0);
  EXPECT_TRUE((*copy)(*a[0], *a[1]));
  EXPECT_FALSE((*copy)(*a[0], *a[5]));
  EXPECT_FALSE((*copy)(*a[3], *a[3]));  // chain atom: part 0
  const unsigned parts[7] = {1, 1, 1, 0, 2, 2, 2};
  const KxChem::KxInSamePart differ(parts, 7, false);
  EXPECT_TRUE(differ(*a[0], *a[5]));
  EXPECT_FALSE(differ(*a[0], *a[2]));
}

}  // namespace
