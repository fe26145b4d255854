/*
 * Checks the MDL valence model and the query-tag helpers: the default valence for rows of element,
 * charge and explicit valence, tag ids against the system registry under their names, and V3000
 * atom lists against the V2000 layout.
 */
#include "chem/formats/mdl/mdl_valence.h"

#include <gtest/gtest.h>

#include "system/tag_registry.h"

namespace KxChem {
namespace {

TEST(MDLDefaultValence, LadderByChargeAndValence) {
  struct Case {
    unsigned z;
    int charge, valence, expected;
  };
  // Each row is atomic number, formal charge, explicit valence, expected default; {7, 0, 4, 5} is
  // neutral nitrogen with four bonds rising to the next rung, 5.
  const Case cases[] = {
      {7, 0, 3, 3},  {7, 0, 4, 5},  {7, 0, 6, 5},    // ladder c, top rung beyond
      {16, 0, 1, 2}, {16, 0, 3, 4}, {16, 0, 5, 6},   // ladder b
      {31, 1, 2, 2}, {7, 5, 1, 1},  {200, 0, 3, 3},  // no entry: the valence itself
      {6, 0, 0, 4},  {6, -1, 1, 3}, {8, 1, 3, 3},    {8, 5, 0, 1},
      {17, 0, 2, 3}, {81, 0, 2, 3}, {53, 3, 1, 2},   {50, 0, 3, 4},
      {1, 0, 0, 1},  {12, 1, 0, 1}, {5, -3, 0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KxMDLDefaultValence(c.z, c.charge, c.valence), c.expected)
        << "Z " << c.z << " charge " << c.charge << " valence " << c.valence;
}

TEST(MDLQueryTags, RegisteredUnderTheirNames) {
  EXPECT_EQ(KxGetMDLQueryBondStereoCareTag(), KxSystem::KxGetTagId("MDLQueryBondStereoCare"));
  EXPECT_STREQ(KxMDLQueryBondStereoCareName(), "MDLQueryBondStereoCare");
  EXPECT_EQ(KxGetMDLQueryAtomSetTag(), KxSystem::KxGetTagId(KxMDLQueryAtomSetName()));
  EXPECT_EQ(KxQuerySourceTag(), KxSystem::KxGetTagId("__query_source"));
  EXPECT_NE(KxGetMDLQueryAtomTypeTag(), KxGetMDLQueryBondTypeTag());
}

TEST(MDLQueryTags, V3000ListInV2000Layout) {
  EXPECT_EQ(KxMDLAtomSetFromV3000List("[C,N,O]"), "  3 F C   N   O  ");
  // NOT makes the flag T, and the last symbol is a column short, so "Br" ends with a single blank.
  EXPECT_EQ(KxMDLAtomSetFromV3000List("NOT[Cl,Br]"), "  2 T Cl  Br ");
  EXPECT_EQ(KxMDLAtomSetFromV3000List("C"), "");
}

}  // namespace
}  // namespace KxChem
