// Fragment sizes and neighbourhood counts.
#include "chem/screens/screen_fragments.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "chem/screens/screens_test_util.h"

namespace {

using namespace KxChem;
using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

// Returns the first atom in iteration order with the given atomic number, or nullptr. The
// unique_ptr frees the iterator the molecule hands out.
const KxAtomBase* First(const KxMolBase& mol, unsigned element) {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().GetAtomicNum() == element) return &it->Current();
  return nullptr;
}

// In Kekule toluene the single bonds join only the methyl carbon and the two ring carbons bonded
// to the substituted one, so the saturated sizes are 3. In explicit-H hexane the 14 hydrogens join
// the 6 carbons through single bonds, giving 20.
TEST(ScreenFragments, MoleculeSizes) {
  struct Case {
    const char* smiles;
    uint32_t carbon, carbonRing, saturatedCarbon, saturated, ringSystem;
  } cases[] = {
      {"CCCCCC", 6, 0, 6, 6, 0},
      {"[H]C([H])([H])C([H])([H])C([H])([H])C([H])([H])C([H])([H])C([H])([H])[H]", 6, 0, 6, 20, 0},
      {"CC1=CC=CC=C1", 7, 6, 3, 3, 6},  // Kekule toluene
      {"C1CCC2CCCCC2C1", 10, 10, 10, 10, 10},
      {"O=[N+]([O-])O", 0, 0, 0, 3, 0},
  };
  for (const Case& c : cases) {
    auto mol = Smiles(c.smiles);
    EXPECT_EQ(KxScreenCarbonFragmentSize(*mol), c.carbon) << c.smiles;
    EXPECT_EQ(KxScreenCarbonRingFragmentSize(*mol), c.carbonRing) << c.smiles;
    EXPECT_EQ(KxScreenSaturatedCarbonFragmentSize(*mol), c.saturatedCarbon) << c.smiles;
    EXPECT_EQ(KxScreenSaturatedFragmentSize(*mol), c.saturated) << c.smiles;
    EXPECT_EQ(KxScreenRingSystemSize(*mol), c.ringSystem) << c.smiles;
  }
}

TEST(ScreenFragments, FusedRingSystem) {
  auto naphthalene = Smiles("c1ccc2ccccc2c1");
  EXPECT_EQ(KxScreenRingSystemSize(*naphthalene), 10u);
  EXPECT_EQ(KxScreenCarbonRingFragmentSize(*naphthalene), 10u);
  // The two rings are joined only by a chain, so they form separate systems of 3 and 5 atoms.
  EXPECT_EQ(KxScreenRingSystemSize(*Smiles("C1CC1CCC1CCCC1")), 5u);
}

// A long chain is walked without recursion.
TEST(ScreenFragments, LongChainDoesNotExhaustTheStack) {
  auto mol = Smiles(std::string(200000, 'C'));
  // A recursive walk would need a call stack 200000 frames deep here.
  EXPECT_EQ(KxScreenCarbonFragmentSize(*mol), 200000u);
}

TEST(ScreenFragments, QuerySizesCountOnlyWhatIsRequired) {
  struct Case {
    const char* smarts;
    uint32_t carbon, carbonRing, saturatedCarbon, saturated;
  } cases[] = {
      {"CCCC", 4, 0, 4, 4},          // default bonds between aliphatic atoms are single
      {"C-C=C-C", 4, 0, 2, 2},
      {"[#6][#6][#6]", 3, 0, 0, 0},  // may be aromatic
      {"C1CCCCC1*", 6, 6, 6, 6},
      {"*~*~*", 0, 0, 0, 0},
      {"[N,O]-[N,O]", 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    auto q = Smarts(c.smarts);
    EXPECT_EQ(KxScreenQueryCarbonFragmentSize(*q), c.carbon) << c.smarts;
    EXPECT_EQ(KxScreenQueryCarbonRingFragmentSize(*q), c.carbonRing) << c.smarts;
    EXPECT_EQ(KxScreenQuerySaturatedCarbonFragmentSize(*q), c.saturatedCarbon) << c.smarts;
    EXPECT_EQ(KxScreenQuerySaturatedFragmentSize(*q), c.saturated) << c.smarts;
  }
}

TEST(ScreenFragments, Neighbourhoods) {
  auto explicitH = Smiles("[H]C([H])([H])C([H])([H])O[H]");
  const KxAtomBase* methyl = First(*explicitH, 6);
  ASSERT_NE(methyl, nullptr);
  // At radius 1 the methyl carbon sees its 3 hydrogens. At radius 2 it also sees the 2 hydrogens
  // on CH2 and the O, giving 6.
  EXPECT_EQ(KxScreenCountHeteroWithinRadius(methyl, 1), 3u);
  EXPECT_EQ(KxScreenCountHeteroWithinRadius(methyl, 2), 6u);
  auto ethanol = Smiles("CCO");
  EXPECT_EQ(KxScreenCountHeteroWithinRadius(First(*ethanol, 6), 1), 0u);
  EXPECT_EQ(KxScreenCountHeteroWithinRadius(First(*ethanol, 6), 2), 1u);

  std::map<uint32_t, uint32_t> counts;
  // At radius 0 every atom counts 0, so there is one key, holding all 3 atoms.
  EXPECT_EQ(KxScreenNeighbourhoodCounts(counts, *ethanol, 0, KxSystem::KxIsTrue<KxAtomBase>()), 1u);
  EXPECT_EQ(counts[0], 3u);
  EXPECT_EQ(KxScreenNeighbourhoodCounts(counts, *ethanol, 1, KxSystem::KxIsTrue<KxAtomBase>()), 2u);
  EXPECT_EQ(counts[1], 2u);
  EXPECT_EQ(counts[2], 1u);

  auto urea = Smiles("NC(=O)N");
  // In urea at radius 2, each N, the C and the O all see at least two non-carbon atoms, so all 4
  // atoms pass.
  EXPECT_EQ(KxScreenCountAtomsWithHeteroNeighbours(*urea, 3, 1), 1u);
  EXPECT_EQ(KxScreenCountAtomsWithHeteroNeighbours(*urea, 2, 2), 4u);
  auto aminopyridine = Smiles("Nc1ccccn1");
  EXPECT_EQ(KxScreenCountRingElementNeighbours(*aminopyridine, 7, 1, 1), 2u);
  EXPECT_EQ(KxScreenCountRingElementNeighbours(*aminopyridine, 7, 3, 1), 0u);

  auto q = Smarts("[Cl,Br]C(*)O");
  EXPECT_EQ(KxScreenQueryCountAtomsWithHeteroNeighbours(*q, 2, 1), 1u);  // the carbon: halogen and O, not *
  EXPECT_EQ(KxScreenQueryCountAtomsWithHeteroNeighbours(*q, 3, 1), 0u);
  auto qr = Smarts("Nc1ccccc1");
  // Within 2 bonds the amine N reaches the substituted ring carbon and both carbons beside it: 3
  // ring atoms.
  EXPECT_EQ(KxScreenQueryCountRingElementNeighbours(*qr, 7, 3, 2), 1u);
}

}  // namespace
