#include "chem/perception/perceived.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/molecule/mol_factory.h"

namespace KxChem {
namespace {

TEST(PerceivedWithPrerequisites, FollowsTheChainDownToRings) {
  struct Case {
    unsigned word;
    unsigned flag;
    bool expected;
  };
  const Case cases[] = {
      {2, 2, false},            // aromaticity without rings
      {3, 2, true},
      {4 | 16 | 2, 4, false},   // rings missing at the bottom of the chain
      {1 | 2 | 16 | 4, 4, true},
      {1 | 2 | 16 | 8, 8, true},
      {1 | 16 | 8, 8, false},   // aromaticity missing in the middle
      {1 | 2 | 16, 16, true},
      {16, 16, false},
      {1 | 2 | 128, 128, true},
      {128, 128, false},
      {2, 3, true},             // a mask of several bits: plain test only
      {16, 16 | 4, true},
      {0x100, 0x100, true},     // no prerequisites
      {512, 512, true},
      {1, 1, true},
      {32, 32, true},           // bits without a meaning
      {0, 1, false},
  };
  const std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  for (const Case& c : cases) {
    mol->ResetPerceived();
    mol->SetPerceived(c.word, true);
    EXPECT_EQ(KxHasPerceivedWithPrerequisites(*mol, c.flag), c.expected) << "word " << c.word << " flag " << c.flag;
  }
}

TEST(PerceivedWithPrerequisites, ClearingRingsInvalidatesStereo) {
  const std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  mol->SetPerceived(1 | 2 | 16 | 4, true);
  ASSERT_TRUE(KxHasPerceivedWithPrerequisites(*mol, 4));
  mol->SetPerceived(1, false);
  EXPECT_FALSE(KxHasPerceivedWithPrerequisites(*mol, 4));
  mol->Clear();
  for (unsigned flag : {1u, 2u, 4u, 8u, 16u, 128u, 0x100u, 512u}) EXPECT_FALSE(KxHasPerceivedWithPrerequisites(*mol, flag));
}

}  // namespace
}  // namespace KxChem
