// Ring fragments between branch atoms of ring systems of one ring size.
#include "chem/screens/screen_ring_fragments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/screens/screen_rings.h"
#include "chem/screens/screens_test_util.h"

namespace {

using namespace KxChem;
using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

struct Parts {
  uint32_t count = 0;
  std::vector<uint32_t> atoms, bonds;
};

Parts SystemsOf(const KxMolBase& mol, uint32_t size) {
  Parts p;
  p.count = KxScreenLabelRingSystemsOfSize(mol, size, p.atoms, p.bonds);
  return p;
}

uint32_t Walk(const std::string& smiles, uint32_t n, uint32_t size = 6) {
  auto mol = Smiles(smiles);
  const Parts p = SystemsOf(*mol, size);
  return KxScreenRingFragmentWalk(*mol, n, size, p.count, p.atoms, p.bonds);
}

TEST(ScreenRingFragments, WalkCountsBranchPairsAtTheirDistance) {
  struct Case {
    const char* smiles;
    uint32_t n, size, fragments;
  } cases[] = {
      {"c1ccc2ccccc2c1", 1, 6, 1},  {"c1ccc2ccccc2c1", 2, 6, 0}, {"c1ccc2ccccc2c1", 3, 6, 0},
      {"c1ccc2ccccc2c1", 5, 6, 1},  // the way round either ring
      {"Cc1ccccc1", 1, 6, 0},       {"Cc1ccccc1", 3, 6, 0},
      {"Cc1cccc(C)c1", 2, 6, 1},    {"Cc1cccc(C)c1", 3, 6, 0},   {"Cc1cccc(C)c1", 4, 6, 1},
      {"Cc1ccc(C)cc1", 3, 6, 1},    {"Cc1ccc(C)cc1", 2, 6, 0},   {"Cc1ccc(C)cc1", 4, 6, 0},
      // Five-membered rings never take the second, bond-disjoint path.
      {"CC1CC(C)CC1", 2, 5, 1},     {"CC1CC(C)CC1", 3, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.smiles, c.n, c.size), c.fragments) << c.smiles << " n=" << c.n;
}

TEST(ScreenRingFragments, NoPartsNothingFound) {
  auto mol = Smiles("Cc1ccncc1C");
  const std::vector<uint32_t> none(mol->GetMaxAtomIdx(), 0), noBonds(mol->GetMaxBondIdx(), 0);
  EXPECT_EQ(KxScreenRingFragmentWalk(*mol, 1, 6, 0, none, noBonds), 0u);
  EXPECT_FALSE(KxScreenRingFragmentWalkEntry(*mol, 1, 6, 0, none, noBonds));
  EXPECT_FALSE(KxScreenRingFragmentElementTest(*mol, 1, 6, 7, 6, 0, none, noBonds));
  EXPECT_FALSE(KxScreenRingFragmentHeteroTest(*mol, 1, 6, 0, none, noBonds));
  EXPECT_FALSE(KxScreenRingFragmentElementPairTest(*mol, 1, 6, 6, 6, 0, none, noBonds));
}

TEST(ScreenRingFragments, ElementConditions) {
  auto picoline = Smiles("Cc1ccccn1");
  Parts p = SystemsOf(*picoline, 6);
  EXPECT_TRUE(KxScreenRingFragmentElementTest(*picoline, 1, 6, 7, 6, p.count, p.atoms, p.bonds));
  EXPECT_FALSE(KxScreenRingFragmentElementTest(*picoline, 2, 6, 7, 6, p.count, p.atoms, p.bonds));
  auto pyridine = Smiles("c1ccncc1");
  p = SystemsOf(*pyridine, 6);
  EXPECT_FALSE(KxScreenRingFragmentElementTest(*pyridine, 1, 6, 7, 6, p.count, p.atoms, p.bonds));

  // meta nitro and hydroxy: the pair (7, 8) either way round, (7, 7) not.
  auto mol = Smiles("Oc1cccc(N(=O)=O)c1");
  p = SystemsOf(*mol, 6);
  EXPECT_TRUE(KxScreenRingFragmentElementPairTest(*mol, 2, 6, 7, 8, p.count, p.atoms, p.bonds));
  EXPECT_TRUE(KxScreenRingFragmentElementPairTest(*mol, 2, 6, 8, 7, p.count, p.atoms, p.bonds));
  EXPECT_FALSE(KxScreenRingFragmentElementPairTest(*mol, 2, 6, 7, 7, p.count, p.atoms, p.bonds));
  EXPECT_FALSE(KxScreenRingFragmentElementPairTest(*mol, 3, 6, 7, 8, p.count, p.atoms, p.bonds));
  EXPECT_TRUE(KxScreenRingFragmentHeteroTest(*mol, 2, 6, p.count, p.atoms, p.bonds));
  auto xylene = Smiles("Cc1cccc(C)c1");
  p = SystemsOf(*xylene, 6);
  EXPECT_FALSE(KxScreenRingFragmentHeteroTest(*xylene, 2, 6, p.count, p.atoms, p.bonds));
  EXPECT_TRUE(KxScreenRingFragmentElementPairTest(*xylene, 2, 6, 6, 6, p.count, p.atoms, p.bonds));
}

// In a fused part (size 10, ring size 6) ring neighbours inside the part
// count as end substituents: the fusion atoms of naphthalene carry carbons.
TEST(ScreenRingFragments, FusedPartCountsRingNeighbours) {
  auto naph = Smiles("c1ccc2ccccc2c1");
  Parts p = SystemsOf(*naph, 6);
  EXPECT_TRUE(KxScreenRingFragmentElementPairTest(*naph, 1, 6, 6, 6, p.count, p.atoms, p.bonds));
  auto benzene = Smiles("c1ccccc1");
  p = SystemsOf(*benzene, 6);
  EXPECT_FALSE(KxScreenRingFragmentElementPairTest(*benzene, 1, 6, 6, 6, p.count, p.atoms, p.bonds));
}

TEST(ScreenRingFragments, QueryTwinsNeedRequiredElements) {
  struct Case {
    const char* smarts;
    bool element, hetero;
  } cases[] = {
      {"Cc1ccccn1", true, false},
      {"*c1cccc[#7]1", false, false},  // the substituent's element is open
      {"Cc1cccc[#6,#7]1", false, false},
  };
  for (const Case& c : cases) {
    auto q = Smarts(c.smarts);
    const Parts p = SystemsOf(*q, 6);
    EXPECT_EQ(KxScreenQueryRingFragmentElementTest(*q, 1, 6, 7, 6, p.count, p.atoms, p.bonds), c.element) << c.smarts;
  }
  auto q = Smarts("[O,N]c1cccc(O)c1");
  const Parts p = SystemsOf(*q, 6);
  EXPECT_TRUE(KxScreenQueryRingFragmentHeteroTest(*q, 2, 6, p.count, p.atoms, p.bonds));
  EXPECT_FALSE(KxScreenQueryRingFragmentElementPairTest(*q, 2, 6, 8, 8, p.count, p.atoms, p.bonds));
  auto q2 = Smarts("[#6,O]c1cccc(O)c1");
  const Parts p2 = SystemsOf(*q2, 6);
  EXPECT_FALSE(KxScreenQueryRingFragmentHeteroTest(*q2, 2, 6, p2.count, p2.atoms, p2.bonds));
}

}  // namespace
