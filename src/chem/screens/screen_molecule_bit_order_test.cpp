// The molecule screen's bit-order table is a permutation of its 768 bits.
#include "chem/screens/screen_molecule_bit_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

TEST(ScreenMoleculeBitOrder, IsAPermutationWithItsFixedEnds) {
  std::array<uint32_t, 768> sorted = KxChem::kKxMoleculeScreenBitOrder;
  std::sort(sorted.begin(), sorted.end());
  for (uint32_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
  EXPECT_EQ(KxChem::kKxMoleculeScreenBitOrder[0], 300u);    // "carbon fragment 8"
  EXPECT_EQ(KxChem::kKxMoleculeScreenBitOrder[1], 233u);    // "carbon fragment 10"
  EXPECT_EQ(KxChem::kKxMoleculeScreenBitOrder[49], 666u);   // "bridge head atom"
  EXPECT_EQ(KxChem::kKxMoleculeScreenBitOrder[767], 727u);  // the last chain pattern
}

}  // namespace
