/*
 * Tests for CIP ranking and R/S assignment. Each test builds a small molecule with the test
 * builder and asks KxGetCIPNeighbourOrder for the priority order, or KxSetStereoFromCIP to set
 * stereo. Stored stereo is read back through GetStereo over that same neighbour order. The cases
 * cover the label mapping, the flip for an implicit hydrogen ranked above an explicit neighbour,
 * centres that cannot be ranked or stored, isotope tie-breaks, and the two size caps that end a
 * build with a single warning.
 */
#include "chem/perception/cip.h"

#include <gtest/gtest.h>

#include "chem/molecule/mol_base.h"
#include "chem/perception/mol_builder_test_util.h"
#include "test_support.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxMolBase;
using KxChem::KxStereo::Left;
using KxChem::KxStereo::Right;
using kxtest::AtomsOf;
using kxtest::BuildMol;

// The stored Left or Right is relative to the order of `nbrs`, so every expectation passes the
// neighbours in priority order.
unsigned StereoFor(const KxAtomBase* atom, const std::vector<KxAtomBase*>& nbrs) {
  return atom->GetStereo(nbrs, KxChem::KxAtomStereoTag);
}

TEST(CIP, LabelsGiveRightAndLeftOverThePriorityOrder) {
  auto mol = BuildMol("C(F)(Cl)Br");  // CHFClBr, the hydrogen implicit
  auto a = AtomsOf(*mol);
  std::vector<KxAtomBase*> ordered;
  bool flip = false;
  ASSERT_TRUE(KxChem::KxGetCIPNeighbourOrder(*mol, *a[0], ordered, flip));
  // Br, Cl, F by atomic number; the implicit hydrogen ranks last (place 3), is not listed and
  // leaves flip unset.
  EXPECT_EQ(ordered, (std::vector<KxAtomBase*>{a[3], a[2], a[1]}));
  EXPECT_FALSE(flip);
  ASSERT_TRUE(KxChem::KxSetStereoFromCIP(*mol, *a[0], 2));
  EXPECT_EQ(StereoFor(a[0], {a[3], a[2], a[1]}), Right);
  ASSERT_TRUE(KxChem::KxSetStereoFromCIP(*mol, *a[0], 1));
  EXPECT_EQ(StereoFor(a[0], {a[3], a[2], a[1]}), Left);
  // Labels other than 1 and 2 fail and must leave the Left set by label 1 in place.
  for (unsigned label : {0u, 3u}) {
    EXPECT_FALSE(KxChem::KxSetStereoFromCIP(*mol, *a[0], label)) << label;
    EXPECT_EQ(StereoFor(a[0], {a[3], a[2], a[1]}), Left);
  }
}

TEST(CIP, ImplicitHydrogenAboveAnExplicitNeighbourFlips) {
  auto mol = BuildMol("C(F)Cl");
  auto a = AtomsOf(*mol);
  // Atomic number 0 ranks below the implicit hydrogen (1), so the order is Cl, F, H, dummy and the
  // hydrogen stands at place 2.
  KxAtomBase* dummy = mol->NewAtom(0u);
  mol->NewBond(a[0], dummy, 1);
  a[0]->SetImplicitHCount(1);
  std::vector<KxAtomBase*> ordered;
  bool flip = false;
  ASSERT_TRUE(KxChem::KxGetCIPNeighbourOrder(*mol, *a[0], ordered, flip));
  EXPECT_EQ(ordered, (std::vector<KxAtomBase*>{a[2], a[1], dummy}));
  EXPECT_TRUE(flip);
  ASSERT_TRUE(KxChem::KxSetStereoFromCIP(*mol, *a[0], 2));
  // R over Cl, F, H, dummy is stored as Left over the three explicit neighbours because the
  // hydrogen at place 2 toggled flip.
  EXPECT_EQ(StereoFor(a[0], {a[2], a[1], dummy}), Left);
}

TEST(CIP, CentresThatCannotBeRanked) {
  auto twoH = BuildMol("FCCl");  // two explicit bonds, two implicit hydrogens
  EXPECT_FALSE(KxChem::KxSetStereoFromCIP(*twoH, *AtomsOf(*twoH)[1], 2));

  // Nitrogen may count its implicit hydrogen for ranking, but with only two explicit neighbours
  // the stereo cannot be stored.
  auto amine = BuildMol("CNCC");  // accepted for ranking, but two neighbours cannot hold stereo
  KxAtomBase* n = AtomsOf(*amine)[1];
  std::vector<KxAtomBase*> ordered;
  bool flip = false;
  EXPECT_TRUE(KxChem::KxGetCIPNeighbourOrder(*amine, *n, ordered, flip));
  EXPECT_EQ(ordered.size(), 2u);
  EXPECT_FALSE(KxChem::KxSetStereoFromCIP(*amine, *n, 2));
  EXPECT_FALSE(n->HasStereoSpecified(KxChem::KxAtomStereoTag));

  // The two methyls tie to the end, so the ranking stays unresolved.
  auto twoMethyls = BuildMol("CC(C)(F)Cl");
  EXPECT_FALSE(KxChem::KxSetStereoFromCIP(*twoMethyls, *AtomsOf(*twoMethyls)[1], 2));
}

TEST(CIP, IsotopesDecideOnceTheAtomsRunOut) {
  auto mol = BuildMol("CC(CC)(F)CC");  // two ethyls
  auto a = AtomsOf(*mol);
  // Atoms are C0, C1, C2, C3, F4, C5, C6; the ethyls C2-C3 and C5-C6 tie on atomic numbers, so 13C
  // on C6 puts C5 above C2.
  a[6]->SetIsotope(13);  // the second ethyl's terminal carbon
  std::vector<KxAtomBase*> ordered;
  bool flip = false;
  ASSERT_TRUE(KxChem::KxGetCIPNeighbourOrder(*mol, *a[1], ordered, flip));
  EXPECT_EQ(ordered, (std::vector<KxAtomBase*>{a[4], a[5], a[2], a[0]}));
}

TEST(CIP, NodeLimitGivesUpCleanly) {
  // Two identical 6x6 carbon grids on one centre: the paths through the
  // grids outgrow the node limit long before they end.
  auto mol = BuildMol("FC(Cl)");
  KxAtomBase* centre = AtomsOf(*mol)[1];
  for (int g = 0; g < 2; ++g) {
    std::vector<KxAtomBase*> grid;
    for (int i = 0; i < 36; ++i) grid.push_back(mol->NewAtom(6u));
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 6; ++c) {
        if (c + 1 < 6) mol->NewBond(grid[r * 6 + c], grid[r * 6 + c + 1], 1);
        if (r + 1 < 6) mol->NewBond(grid[r * 6 + c], grid[(r + 1) * 6 + c], 1);
      }
    mol->NewBond(centre, grid[0], 1);
  }
  // Drops the implicit hydrogens so the centre has exactly its four explicit bonds.
  centre->SetImplicitHCount(0);
  kxtest::StderrCapture err;
  EXPECT_FALSE(KxChem::KxSetStereoFromCIP(*mol, *centre, 2));
  const auto lines = err.Lines();
  // One line only: the warning is given once, not for every sphere.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Warning: Internal CIP error: node limit reached for atom IDX: 1, NODES: ", 0), 0u)
      << lines[0];
  EXPECT_FALSE(centre->HasStereoSpecified(KxChem::KxAtomStereoTag));
}

TEST(CIP, TieAlongTwoLongChainsGivesUpWithoutTakingMinutes) {
  // Each sphere adds a few nodes and the tie lasts to the chain ends: the
  // summed tree sizes reach their cap long before the node limit.
  auto mol = BuildMol("FC(Cl)");
  KxAtomBase* centre = AtomsOf(*mol)[1];
  for (int chain = 0; chain < 2; ++chain) {
    KxAtomBase* prev = centre;
    // The tree gains about six nodes per sphere (one carbon and two hydrogens per chain), so the
    // summed sizes reach 128 × 131072 near sphere 2400, while a single tree stays under 20000
    // nodes.
    for (int i = 0; i < 3000; ++i) {
      KxAtomBase* c = mol->NewAtom(6u);
      c->SetImplicitHCount(2);
      mol->NewBond(prev, c, 1);
      prev = c;
    }
  }
  centre->SetImplicitHCount(0);
  kxtest::StderrCapture err;
  EXPECT_FALSE(KxChem::KxSetStereoFromCIP(*mol, *centre, 1));
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Warning: Internal CIP error: node limit reached for atom IDX: 1, NODES: ", 0), 0u);
}

}  // namespace
