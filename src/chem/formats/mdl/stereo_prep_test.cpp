/*
 * Tests the writers' stereo steps on small molecules placed by hand. TwoCentres builds two
 * stereocentres, both set Right, and can stack one or both Br atoms onto Cl so that the drawing
 * shows their stereo wrongly. The tests check which stereo survives, which warnings are printed,
 * and whether the drawing is kept or dropped.
 */
#include "chem/formats/mdl/stereo_prep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/molecule/mol_counts.h"
#include "chem/perception/mol_builder_test_util.h"
#include "test_support.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxAtomStereoTag;
using KxChem::KxBondStereoTag;
using KxChem::KxMolBase;
using KxChem::KxStereo::Right;
using KxChem::KxStereo::Trans;
using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::BuildMol;
using kxtest::NbrsOf;
using kxtest::PlaceAtom;

// Converts degrees to radians for the angles below.
constexpr double kDegree = std::numbers::pi / 180;

// Two CFClBr centres joined by a bond; `overlapped` of them drawn with two
// bonds on top of each other (not repairable without a layout).
std::unique_ptr<KxMolBase> TwoCentres(int overlapped) {
  // Atom indices follow the SMILES: 0 F, 1 C, 2 Cl, 3 Br, 4 C, 5 F, 6 Cl, 7 Br.
  auto mol = BuildMol("FC(Cl)(Br)C(F)(Cl)Br");
  auto a = AtomsOf(*mol);
  PlaceAtom(*mol, a[1], 0, 0);
  PlaceAtom(*mol, a[0], -1, 0);
  PlaceAtom(*mol, a[2], 0, 1);
  // With overlapped 1 or more, the first centre's Br goes to (0, 1), on its Cl; otherwise it goes
  // to (0, -1), opposite the Cl.
  PlaceAtom(*mol, a[3], 0, overlapped >= 1 ? 1 : -1);  // on top of Cl when overlapped
  PlaceAtom(*mol, a[4], 1, 0);
  PlaceAtom(*mol, a[5], 2, 0);
  PlaceAtom(*mol, a[6], 1, 1);
  // With overlapped 2, the second centre, at x = 1, is drawn the same way.
  PlaceAtom(*mol, a[7], 1, overlapped >= 2 ? 1 : -1);
  mol->SetDimension(2);
  // Both centres are Right for their neighbours in NbrsOf order.
  for (int c : {1, 4}) EXPECT_TRUE(a[c]->SetStereo(NbrsOf(*a[c]), KxAtomStereoTag, Right));
  return mol;
}

TEST(StereoFrom3D, OnlyThreeDimensionalMoleculesAreTouched) {
  // Dimensions 0 and 2 are left alone, so the stereo set by TwoCentres stays Right.
  for (unsigned dim : {0u, 2u}) {
    auto mol = TwoCentres(0);
    mol->SetDimension(dim);
    auto a = AtomsOf(*mol);
    KxChem::KxPerceiveStereoFrom3D(*mol, true, "KxWriteMolecule");
    EXPECT_EQ(a[1]->GetStereo(NbrsOf(*a[1]), KxAtomStereoTag), Right) << dim;
  }
  // A 3D tetrahedral centre gets its stereo from the coordinates.
  auto mol = BuildMol("C([H])(F)(Cl)Br");
  auto a = AtomsOf(*mol);
  // C sits at the origin and F straight above it on z; Cl, Br and H sit below at 0, -120 and 120
  // degrees, so i = 4 gives about (-0.5, -0.87, -0.33).
  PlaceAtom(*mol, a[0], 0, 0, 0);
  PlaceAtom(*mol, a[2], 0, 0, 1);
  for (int i : {3, 4, 1}) {
    const double t = (i == 3 ? 0 : i == 4 ? -120 : 120) * kDegree;
    PlaceAtom(*mol, a[i], std::cos(t), std::sin(t), -0.33);
  }
  mol->SetDimension(3);
  KxChem::KxPerceiveStereoFrom3D(*mol, true, "KxWriteMolecule");
  // The stereo is checked as Right for the neighbour order F, Cl, Br, H.
  EXPECT_EQ(a[0]->GetStereo({a[2], a[3], a[4], a[1]}, KxAtomStereoTag), Right);
}

TEST(ClearMisleading2DStereo, ClearsWhatTheKeptDrawingShowsWrongly) {
  struct Case {
    int overlapped;
    std::vector<std::string> warnings;
  };
  const std::string head = "Warning: Structure has misleading tetrahedral stereochemistry inferred from 2D layout, ";
  // One overlapped centre loses its stereo and two lose both; the plural in the warning follows
  // the count.
  for (const Case& t : {Case{1, {head + "clearing 1 stereo"}}, Case{2, {head + "clearing 2 stereos"}}}) {
    auto mol = TwoCentres(t.overlapped);
    auto a = AtomsOf(*mol);
    kxtest::StderrCapture err;
    // With clearStereo and keepLayout on an x-y drawing, the overlapping drawing is kept, so the
    // overlapped centres are the ones cleared.
    KxChem::KxClearMisleading2DStereo(*mol, true, true);
    EXPECT_EQ(err.Lines(), t.warnings);
    EXPECT_FALSE(a[1]->HasStereoSpecified(KxAtomStereoTag));
    EXPECT_EQ(a[4]->HasStereoSpecified(KxAtomStereoTag), t.overlapped < 2);
    EXPECT_EQ(mol->GetDimension(), 2u);  // the drawing is kept
  }
}

TEST(ClearMisleading2DStereo, DoubleBondDrawnWronglyIsCleared) {
  auto mol = BuildMol("CC=CC");
  auto a = AtomsOf(*mol);
  PlaceAtom(*mol, a[1], 0, 0);
  PlaceAtom(*mol, a[2], 1, 0);
  PlaceAtom(*mol, a[0], -0.5, 0.8);
  PlaceAtom(*mol, a[3], 1.5, 0.8);  // drawn cis
  mol->SetDimension(2);
  // Bond 1 is the double bond. It is declared Trans for the two methyls, but both methyls sit at y
  // = 0.8, on the same side.
  ASSERT_TRUE(BondsOf(*mol)[1]->SetStereo({a[0], a[3]}, KxBondStereoTag, Trans));
  kxtest::StderrCapture err;
  KxChem::KxClearMisleading2DStereo(*mol, true, true);
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: Structure has misleading E/Z stereochemistry inferred "
                                                  "from 2D layout, clearing 1 bond stereo"});
  EXPECT_FALSE(BondsOf(*mol)[1]->HasStereoSpecified(KxBondStereoTag));
}

TEST(ClearMisleading2DStereo, WithoutClearingAWrongDrawingIsDropped) {
  auto mol = TwoCentres(1);
  // The mark placed on bond 0 must be gone afterwards together with the drawing.
  BondsOf(*mol)[0]->SetData<unsigned>(KxChem::KxBondMarkTag, 1);
  // Without clearStereo, a drawing that shows stereo wrongly is dropped: dimension 0 and every
  // coordinate 0.
  KxChem::KxClearMisleading2DStereo(*mol, false, true);
  EXPECT_EQ(mol->GetDimension(), 0u);
  EXPECT_EQ(KxChem::KxCountNonZeroAxes(*mol), 0u);
  EXPECT_FALSE(BondsOf(*mol)[0]->HasData(KxChem::KxBondMarkTag));
  EXPECT_TRUE(AtomsOf(*mol)[1]->HasStereoSpecified(KxAtomStereoTag));  // stereo kept, drawing dropped

  // A right drawing is kept and gets its marks.
  auto good = TwoCentres(0);
  // With no overlap the drawing passes both checks, so it stays 2D and at least two bonds get
  // marks.
  KxChem::KxClearMisleading2DStereo(*good, false, true);
  EXPECT_EQ(good->GetDimension(), 2u);
  unsigned marks = 0;
  for (auto* bond : BondsOf(*good)) marks += KxChem::KxGetBondMark(*bond) != 0;
  EXPECT_GE(marks, 2u);
}

}  // namespace
