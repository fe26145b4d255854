#include "chem/perception/listed_hydrogens.h"

#include <gtest/gtest.h>

#include "chem/perception/hydrogens.h"
#include "chem/perception/mol_builder_test_util.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BuildMol;

TEST(ListedHydrogens, PartWithEveryCarbonHydrogenListedGetsNoneAdded) {
  // A tertiary amine with all its hydrogens as atoms, and a water without
  // any beside it.
  const auto mol = BuildMol("CN(C)C.[O]");
  KxAddPolarHydrogens(*mol, false, false);
  KxAssignImplicitHydrogens(*mol);
  KxAtomBase* n = AtomsOf(*mol)[1];
  KxAtomBase* water = AtomsOf(*mol)[4];
  ASSERT_EQ(n->GetImplicitHCount(), 1u);  // the element rule protonates it
  ASSERT_EQ(water->GetImplicitHCount(), 2u);
  EXPECT_TRUE(KxClearHydrogensOfListedParts(*mol));
  EXPECT_EQ(n->GetImplicitHCount(), 0u);
  EXPECT_EQ(water->GetImplicitHCount(), 2u);  // lists none: computed
  EXPECT_FALSE(KxClearHydrogensOfListedParts(*mol));
}

TEST(ListedHydrogens, PartialListsKeepTheComputedCounts) {
  const auto mol = BuildMol("CN(C)C");
  KxAddAtomHydrogens(*mol, *AtomsOf(*mol)[0]);  // one methyl's, as for a stereo centre
  KxAssignImplicitHydrogens(*mol);
  EXPECT_FALSE(KxClearHydrogensOfListedParts(*mol));
  EXPECT_EQ(AtomsOf(*mol)[1]->GetImplicitHCount(), 1u);
  EXPECT_EQ(AtomsOf(*mol)[2]->GetImplicitHCount(), 3u);

  const auto bare = BuildMol("CN(C)C");
  KxAssignImplicitHydrogens(*bare);
  EXPECT_FALSE(KxClearHydrogensOfListedParts(*bare));
  EXPECT_EQ(AtomsOf(*bare)[1]->GetImplicitHCount(), 1u);
}

}  // namespace
}  // namespace KxChem
