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

TEST(ListedHydrogens, PolarHydrogensAreAllWhereNoCarbonHoldsAny) {
  // Only the hydroxyl hydrogen is an atom. Where no carbon lacks hydrogens
  // there is none on carbon to list, and the amine the element rule
  // protonates gets none; not where a methyl lacks its hydrogens, nor in a
  // drawing, whose shown hydrogens are a choice.
  struct Case {
    const char* smiles;
    bool ordersStated;
    unsigned int nitrogenH;
  };
  for (const Case& c : {Case{"OC(F)(F)N(C(F)(F)F)C(F)(F)F", false, 0}, Case{"OC(F)(F)N(C(F)(F)F)C", false, 1},
                        Case{"OC(F)(F)N(C(F)(F)F)C(F)(F)F", true, 1}}) {
    const auto mol = BuildMol(c.smiles);
    KxAddAtomHydrogens(*mol, *AtomsOf(*mol)[0]);
    KxAssignImplicitHydrogens(*mol);
    KxAtomBase* n = AtomsOf(*mol)[4];
    ASSERT_EQ(n->GetImplicitHCount(), 1u) << c.smiles;
    KxClearHydrogensOfListedParts(*mol, KxMolParts{}, c.ordersStated);
    EXPECT_EQ(n->GetImplicitHCount(), c.nitrogenH) << c.smiles << (c.ordersStated ? " drawn" : "");
  }
}

}  // namespace
}  // namespace KxChem
