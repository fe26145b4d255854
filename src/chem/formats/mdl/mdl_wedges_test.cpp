/*
 * Tests the choosing of wedges and the mark helpers together with the reader KxStereoFromWedges.
 * Molecules are built from text, laid out in 2D by Drawn and given atom stereo or marks. The tests
 * then check the marks written, the stereo read back and the warnings captured from stderr.
 * Mark-pattern codes, pattern assignment and bond scores are also checked directly.
 */
#include "chem/formats/mdl/mdl_wedges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "chem/formats/mdl/stereo_from_wedges.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxAtomStereoTag;
using KxChem::KxBondBase;
using KxChem::KxMolBase;
using KxChem::KxStereo::Left;
using KxChem::KxStereo::Right;
namespace Mark = KxChem::KxBondMark;
using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::BuildMol;
using kxtest::NbrsOf;
using kxtest::PlaceAtom;

constexpr double kDeg = std::numbers::pi / 180;

// Atom i at polar (degrees, radius) around the atom `around[i]` (or the
// origin for -1), in atom order.
struct Spot {
  int around;
  double deg, r;
};

// Atom i goes to its spot around the coordinates atom `around` holds at that moment, in the x-y
// plane with z 0; the molecule is then flagged as 2D.
std::unique_ptr<KxMolBase> Drawn(const std::string& text, const std::vector<Spot>& spots) {
  auto mol = BuildMol(text);
  auto a = AtomsOf(*mol);
  EXPECT_EQ(a.size(), spots.size()) << text;
  for (size_t i = 0; i < a.size() && i < spots.size(); ++i) {
    double c[3] = {0, 0, 0};
    if (spots[i].around >= 0) mol->GetCoords(a[spots[i].around], c);
    const double p[3] = {c[0] + spots[i].r * std::cos(spots[i].deg * kDeg),
                         c[1] + spots[i].r * std::sin(spots[i].deg * kDeg), 0};
    mol->SetCoords(a[i], p);
  }
  mol->SetDimension(2);
  return mol;
}

KxBondBase* BondOf(KxAtomBase* a, KxAtomBase* b) { return a->GetBond(b); }

void SetMark(KxBondBase* bond, KxAtomBase* begin, unsigned mark) {
  // The bond is turned first so that `begin`, the atom the mark belongs to, is its begin atom.
  if (bond->GetBgn() != begin) bond->SwapEnds();
  bond->SetData<unsigned>(KxChem::KxBondMarkTag, mark);
}

TEST(MarkPatterns, CandidateFlagsNeedCompletionForOneOrThreeMarks) {
  for (unsigned bits = 0; bits < 16; ++bits) {
    // The 16 patterns of 0/1 flags read as Hash marks. Bits 10 give {1, 0, 1, 0}, two flags
    // across, which must give a plain sense.
    const unsigned marks[4] = {bits >> 3 & 1, bits >> 2 & 1, bits >> 1 & 1, bits & 1};
    const int count = int(marks[0] + marks[1] + marks[2] + marks[3]);
    const unsigned code = KxChem::KxMarkPatternCode(marks);
    const bool across = marks[0] == marks[2] && marks[1] == marks[3];
    switch (count) {
      case 0: EXPECT_EQ(code, 0u); break;
      case 1:
      case 3: EXPECT_TRUE(code == 3 || code == 4) << bits; break;
      case 2: EXPECT_TRUE(across ? (code == 1 || code == 2) : code == 5) << bits; break;
      default: EXPECT_EQ(code, 5u); break;
    }
  }
  // The mixed pattern {2, 1, 2, 1} is expected to read the same code as wedges alone on places 0
  // and 2.
  const unsigned wedges02[4] = {2, 0, 2, 0}, adjacent[4] = {2, 2, 0, 0}, mixed[4] = {2, 1, 2, 1};
  EXPECT_EQ(KxChem::KxMarkPatternCode(wedges02), 2u);
  EXPECT_EQ(KxChem::KxMarkPatternCode(adjacent), 5u);
  EXPECT_EQ(KxChem::KxMarkPatternCode(mixed), 2u);
}

TEST(WedgePattern, AssignsBySenseAndPlace) {
  unsigned three[3] = {0, 1, 0};
  ASSERT_TRUE(KxChem::KxAssignWedgePattern(three, 3, false));
  EXPECT_EQ(three[1], Mark::Wedge);
  unsigned four[4] = {1, 1, 1, 1};
  // With four neighbours and Left, even places get Hash and odd places get Wedge.
  ASSERT_TRUE(KxChem::KxAssignWedgePattern(four, 4, true));
  EXPECT_EQ(std::vector<unsigned>(four, four + 4), (std::vector<unsigned>{Mark::Hash, Mark::Wedge, Mark::Hash,
                                                                          Mark::Wedge}));
  unsigned none[4] = {0, 0, 0, 0};
  EXPECT_FALSE(KxChem::KxAssignWedgePattern(none, 4, false));
  EXPECT_FALSE(KxChem::KxAssignWedgePattern(four, 5, false));
}

TEST(WedgeScore, PrefersHydrogensAndFreeTerminalAtoms) {
  auto mol = BuildMol("C([H])(F)(N(=O)=O)C1CCCC1");
  KxChem::KxFindRingAtomsAndBonds(*mol);
  auto a = AtomsOf(*mol);
  auto score = [&](int nbr) { return KxChem::KxWedgeBondScore(*BondOf(a[0], a[nbr]), *a[nbr]); };
  // The atom order is C, H, F, N, O, O, then the ring carbons from index 6. The centre has no
  // stereo, so each score starts at 192, and a chain bond to a chain atom adds 48.
  EXPECT_EQ(score(1), 192u + 48 + 13);  // terminal hydrogen
  EXPECT_EQ(score(2), 192u + 48 + 11);  // terminal fluorine
  // The nitro nitrogen is non-terminal and has a double-bonded oxygen, so it gains nothing.
  EXPECT_EQ(score(3), 192u + 48 + 0);   // nitro nitrogen
  // A chain bond to a ring atom adds 32, and a non-terminal carbon adds 5.
  EXPECT_EQ(score(6), 192u + 32 + 5);   // ring carbon through a chain bond
  // The N=O bond is not single, so it scores 0.
  EXPECT_EQ(KxChem::KxWedgeBondScore(*BondOf(a[3], a[4]), *a[4]), 0u);  // a double bond
}

// Every combination of senses survives: marks chosen for the stereo read
// back as the same stereo.
TEST(Wedges, MarksReadBackAsTheStereoTheyWereMadeFrom) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Spot> spots;
    std::vector<int> centres;
  };
  const std::vector<Case> cases = {
      {"CHFClBr with the H drawn", "C([H])(F)(Cl)Br", {{-1, 0, 0}, {0, 200, 1}, {0, 90, 1}, {0, 340, 1}, {0, 270, 1}},
       {0}},
      {"three neighbours", "C(F)(Cl)Br", {{-1, 0, 0}, {0, 90, 1}, {0, 210, 1}, {0, 330, 1}}, {0}},
      {"three neighbours, acute", "C(F)(Cl)Br", {{-1, 0, 0}, {0, 90, 1}, {0, 60, 1}, {0, 120, 1}}, {0}},
      {"adjacent centres", "FC(Cl)(Br)C(F)(Cl)Br",
       {{1, 180, 1}, {-1, 0, 0}, {1, 90, 1}, {1, 270, 1}, {1, 0, 1}, {4, 0, 1}, {4, 90, 1}, {4, 270, 1}},
       {1, 4}},
      {"ring centre", "CC1(O)CCCC1",
       {{1, 150, 1}, {-1, 0, 0}, {1, 210, 1}, {1, 54, 1}, {3, 0, 1}, {5, 54, 1}, {1, -54, 1}}, {1}},
  };
  for (const Case& t : cases) {
    // Each bit of `senses` picks Left or Right for one centre, so two centres run four times.
    for (int senses = 0; senses < (1 << t.centres.size()); ++senses) {
      auto mol = Drawn(t.text, t.spots);
      auto a = AtomsOf(*mol);
      std::vector<unsigned> want;
      for (size_t k = 0; k < t.centres.size(); ++k) {
        want.push_back(senses >> k & 1 ? Left : Right);
        ASSERT_TRUE(a[t.centres[k]]->SetStereo(NbrsOf(*a[t.centres[k]]), KxAtomStereoTag, want.back()));
      }
      EXPECT_TRUE(KxChem::KxMDLPerceiveBondStereo(*mol)) << t.name;
      // Stereo is cleared so the reader has to rebuild it from the marks alone.
      for (int c : t.centres) ASSERT_TRUE(a[c]->SetStereo({}, KxAtomStereoTag, 0));
      kxtest::StderrCapture err;
      KxChem::KxStereoFromWedges(*mol, false);
      // A round trip must produce no correction or any other warning.
      EXPECT_TRUE(err.Lines().empty()) << t.name;
      for (size_t k = 0; k < t.centres.size(); ++k)
        EXPECT_EQ(a[t.centres[k]]->GetStereo(NbrsOf(*a[t.centres[k]]), KxAtomStereoTag), want[k])
            << t.name << " senses " << senses << " centre " << k;
    }
  }
}

TEST(Wedges, HydrogenBondTakesTheMarkAndSharedBondsAreNotReused) {
  auto mol = Drawn("C([H])(F)(Cl)Br", {{-1, 0, 0}, {0, 200, 1}, {0, 90, 1}, {0, 340, 1}, {0, 270, 1}});
  auto a = AtomsOf(*mol);
  ASSERT_TRUE(a[0]->SetStereo(NbrsOf(*a[0]), KxAtomStereoTag, Right));
  ASSERT_TRUE(KxChem::KxMDLPerceiveBondStereo(*mol));
  const KxBondBase* toH = BondOf(a[0], a[1]);
  // Only the bond to the hydrogen, the top scorer, carries a mark, and that bond begins at the
  // centre.
  EXPECT_NE(KxChem::KxGetBondMark(*toH), 0u);
  EXPECT_EQ(toH->GetBgn(), a[0]);
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(KxChem::KxGetBondMark(*BondOf(a[0], a[i])), 0u) << i;

  // Two adjacent centres: the bond between them belongs to the first only.
  auto pair = Drawn("FC(Cl)(Br)C(F)(Cl)Br", {{1, 180, 1}, {-1, 0, 0}, {1, 90, 1}, {1, 270, 1}, {1, 0, 1},
                                               {4, 0, 1}, {4, 90, 1}, {4, 270, 1}});
  auto b = AtomsOf(*pair);
  for (int c : {1, 4}) ASSERT_TRUE(b[c]->SetStereo(NbrsOf(*b[c]), KxAtomStereoTag, Right));
  ASSERT_TRUE(KxChem::KxMDLPerceiveBondStereo(*pair));
  // Every mark begins at one of the two centres, never at a halogen.
  for (const KxBondBase* bond : BondsOf(*pair)) {
    if (KxChem::KxGetBondMark(*bond)) {
      EXPECT_TRUE(bond->GetBgn() == b[1] || bond->GetBgn() == b[4]);
    }
  }
  const KxBondBase* middle = BondOf(b[1], b[4]);
  // If the shared bond is marked, it begins at the first centre. The second centre scores it 0,
  // because it is already marked from a stereocentre.
  if (KxChem::KxGetBondMark(*middle)) {
    EXPECT_EQ(middle->GetBgn(), b[1]);
  }
}

TEST(Wedges, MarkIsTurnedToBeginAtItsCentreAndWavyMarksStay) {
  // The bond to the hydrogen was made from the hydrogen's side.
  auto mol = Drawn("[H]C(F)(Cl)Br", {{1, 200, 1}, {-1, 0, 0}, {1, 90, 1}, {1, 340, 1}, {1, 270, 1}});
  auto a = AtomsOf(*mol);
  // The bond to the hydrogen starts out begun at the hydrogen, atom 0.
  ASSERT_EQ(BondOf(a[1], a[0])->GetBgn(), a[0]);
  // The Wavy mark on C–F must survive, and it keeps that bond out of the choice.
  BondOf(a[1], a[2])->SetData<unsigned>(KxChem::KxBondMarkTag, Mark::Wavy);
  ASSERT_TRUE(a[1]->SetStereo(NbrsOf(*a[1]), KxAtomStereoTag, Left));
  ASSERT_TRUE(KxChem::KxMDLPerceiveBondStereo(*mol));
  EXPECT_EQ(BondOf(a[1], a[0])->GetBgn(), a[1]);
  EXPECT_NE(KxChem::KxGetBondMark(*BondOf(a[1], a[0])), 0u);
  EXPECT_EQ(KxChem::KxGetBondMark(*BondOf(a[1], a[2])), Mark::Wavy);
}

// C(F)(Cl)(Br)I with F up and Cl right: clockwise places F, Cl, Br, I.
std::unique_ptr<KxMolBase> Cross(double brDeg = 270, double iDeg = 180) {
  return Drawn("C(F)(Cl)(Br)I", {{-1, 0, 0}, {0, 90, 1}, {0, 0, 1}, {0, brDeg, 1}, {0, iDeg, 1}});
}

TEST(StereoFromWedges, FourNeighbours) {
  struct Case {
    const char* name;
    double brDeg, iDeg;
    std::vector<std::pair<int, unsigned>> marks;  // neighbour, mark
    unsigned stereo;
    const char* warning;
  };
  const Case cases[] = {
      {"lone hash, 180 degree sector", 270, 180, {{4, Mark::Hash}}, Right, nullptr},
      {"lone hash, 210 degree sector", 300, 160, {{4, Mark::Hash}}, Right,
       "Stereochemistry corrected on atom number 1 of m"},
      {"wedges on places 0 and 2", 270, 180, {{1, Mark::Wedge}, {3, Mark::Wedge}}, Right, nullptr},
      {"adjacent wedges", 270, 180, {{1, Mark::Wedge}, {2, Mark::Wedge}}, 0,
       "Invalid stereochemistry specified for atom number 1 of m"},
  };
  for (const Case& t : cases) {
    auto mol = Cross(t.brDeg, t.iDeg);
    mol->SetTitle("m");
    auto a = AtomsOf(*mol);
    for (const auto& [nbr, mark] : t.marks) SetMark(BondOf(a[0], a[nbr]), a[0], mark);
    kxtest::StderrCapture err;
    KxChem::KxStereoFromWedges(*mol, false);
    EXPECT_EQ(a[0]->GetStereo({a[1], a[2], a[3], a[4]}, KxAtomStereoTag), t.stereo) << t.name;
    EXPECT_EQ(err.Lines(), t.warning ? std::vector<std::string>{std::string("Warning: ") + t.warning}
                                     : std::vector<std::string>{})
        << t.name;
  }
}

TEST(StereoFromWedges, MarksOfTheOtherEndAndExistingStereo) {
  // A wedge that begins at fluorine says nothing about the carbon.
  auto mol = Cross();
  auto a = AtomsOf(*mol);
  // The wedge begins at F, so for the carbon it is foreign and states no stereo.
  SetMark(BondOf(a[0], a[1]), a[1], Mark::Wedge);
  KxChem::KxStereoFromWedges(*mol, false);
  EXPECT_FALSE(a[0]->HasStereoSpecified(KxAtomStereoTag));
  // The molecule is still flagged as having its atom stereo perceived.
  EXPECT_TRUE(mol->HasPerceived(KxChem::KxPerceived::AtomStereo));

  // Without correcting, a centre that has stereo keeps it.
  auto kept = Cross();
  auto b = AtomsOf(*kept);
  ASSERT_TRUE(b[0]->SetStereo({b[1], b[2], b[3], b[4]}, KxAtomStereoTag, Left));
  SetMark(BondOf(b[0], b[1]), b[0], Mark::Wedge);
  SetMark(BondOf(b[0], b[3]), b[0], Mark::Wedge);
  // The stored sense is Left, with wedges across on places 0 and 2. Without correcting, the stored
  // sense stays; with correcting, the marks win and give Right.
  KxChem::KxStereoFromWedges(*kept, false);
  EXPECT_EQ(b[0]->GetStereo({b[1], b[2], b[3], b[4]}, KxAtomStereoTag), Left);
  KxChem::KxStereoFromWedges(*kept, true);
  EXPECT_EQ(b[0]->GetStereo({b[1], b[2], b[3], b[4]}, KxAtomStereoTag), Right);
}

TEST(StereoFromWedges, ThreeNeighboursAcuteAngleReadsTheSameCentreTheSameWay) {
  // The same wedge on F, drawn inside the acute angle of Cl and Br and drawn
  // opposite it, states the same configuration.
  auto inside = Drawn("C(F)(Cl)Br", {{-1, 0, 0}, {0, 30, 1}, {0, 0, 1}, {0, 60, 1}});
  // The same wedge on F is drawn inside the acute Cl–Br angle (30 degrees, between 0 and 60) and
  // opposite it at 210.
  auto outside = Drawn("C(F)(Cl)Br", {{-1, 0, 0}, {0, 210, 1}, {0, 0, 1}, {0, 60, 1}});
  unsigned read[2];
  int k = 0;
  for (auto* mol : {inside.get(), outside.get()}) {
    auto a = AtomsOf(*mol);
    SetMark(BondOf(a[0], a[1]), a[0], Mark::Wedge);
    KxChem::KxStereoFromWedges(*mol, false);
    read[k++] = a[0]->GetStereo({a[1], a[2], a[3]}, KxAtomStereoTag);
  }
  EXPECT_NE(read[0], 0u);
  // Both drawings must give a sense, and the same one.
  EXPECT_EQ(read[0], read[1]);

  // Mixed marks on three neighbours are refused.
  auto mixed = Drawn("C(F)(Cl)Br", {{-1, 0, 0}, {0, 90, 1}, {0, 210, 1}, {0, 330, 1}});
  auto m = AtomsOf(*mixed);
  // A Wedge and a Hash among three neighbours give no stereo and one warning line.
  SetMark(BondOf(m[0], m[1]), m[0], Mark::Wedge);
  SetMark(BondOf(m[0], m[2]), m[0], Mark::Hash);
  kxtest::StderrCapture err;
  KxChem::KxStereoFromWedges(*mixed, false);
  EXPECT_FALSE(m[0]->HasStereoSpecified(KxAtomStereoTag));
  EXPECT_EQ(err.Lines().size(), 1u);
}

TEST(StereoFromWedges, CorrectingRedrawsMarksThatMissTheHydrogen) {
  // Clockwise from the hydrogen: H, F, Cl, Br. Wedges on F and Br (across)
  // are read, reported as investigated, and redrawn; a lone wedge on F needs
  // a correction. Either way the redrawn marks read back the same.
  struct Case {
    std::vector<int> wedged;
    const char* warning;
  };
  // Wedges across on F and Br read with an "Investigating" warning; a lone wedge on F reads with a
  // correction warning.
  for (const Case& t : {Case{{2, 4}, "Investigating stereomark changes on atom number 1 of h"},
                        Case{{2}, "Stereochemistry corrected on atom number 1 of h"}}) {
    auto mol = Drawn("C([H])(F)(Cl)Br", {{-1, 0, 0}, {0, 200, 1}, {0, 90, 1}, {0, 340, 1}, {0, 270, 1}});
    mol->SetTitle("h");
    auto a = AtomsOf(*mol);
    for (int i : t.wedged) SetMark(BondOf(a[0], a[i]), a[0], Mark::Wedge);
    kxtest::StderrCapture err;
    KxChem::KxStereoFromWedges(*mol, true);
    EXPECT_EQ(err.Lines(), std::vector<std::string>{std::string("Warning: ") + t.warning});
    const unsigned stereo = a[0]->GetStereo(NbrsOf(*a[0]), KxAtomStereoTag);
    EXPECT_NE(stereo, 0u);
    // With correcting on, the marks are redrawn: the bond to the hydrogen now carries one and the
    // bond to F none.
    EXPECT_NE(KxChem::KxGetBondMark(*BondOf(a[0], a[1])), 0u);  // now on the hydrogen
    EXPECT_EQ(KxChem::KxGetBondMark(*BondOf(a[0], a[2])), 0u);
    ASSERT_TRUE(a[0]->SetStereo({}, KxAtomStereoTag, 0));
    // Reading the redrawn marks without correcting must give the stereo found the first time.
    KxChem::KxStereoFromWedges(*mol, false);
    EXPECT_EQ(a[0]->GetStereo(NbrsOf(*a[0]), KxAtomStereoTag), stereo);
  }
}

}  // namespace
