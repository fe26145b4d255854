#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "chem/biopolymer/ring_pairing_check.h"
#include "chem/dispatch/buffer_conversion.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "system/error_handler.h"

namespace KxChem::bond_orders_internal {
namespace {

// A flat honeycomb of heavy atoms, C-C 1.42 A, with ring nitrogens (and,
// with `others`, oxygens and sulfurs) in place of carbons at random: one
// ring system in which the ring step asks its pairing test again and again
// while it clears atoms and flags rings between the questions.
std::string Sheet(unsigned int side, bool others, unsigned int seed) {
  std::mt19937 random(seed);
  std::string text = std::to_string(side * side) + "\nsheet\n";
  char line[80];
  for (unsigned int r = 0; r < side; ++r) {
    for (unsigned int c = 0; c < side; ++c) {
      const unsigned int u = random() % 20;
      const char* element = u < 2 ? "N" : !others ? "C" : u == 2 ? "O" : u == 3 ? "S" : "C";
      std::snprintf(line, sizeof line, "%s %.4f %.4f 0\n", element, c * 1.42 * std::sqrt(3.0) / 2,
                    r * 2.13 + ((r + c) % 2 != 0 ? 0.71 : 0.0));
      text += line;
    }
  }
  return text;
}

// The kept matching is mended only where the walk wrote; a write it did
// not hear of leaves an answer that a matching made anew contradicts.
TEST(RingPairingTest, KeptAnswersAgreeWithFreshOnes) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  KxRingPairingCheck& check = KxRingPairingChecks();
  check = KxRingPairingCheck();
  check.afresh = true;
  KxGraphMol mol;
  for (unsigned int seed = 1; seed <= 4; ++seed) {
    for (const bool others : {true, false}) {
      ASSERT_TRUE(KxReadMolFromBuffer(*mol, KxFormat::XYZ, KxDefaultIFlavor(KxFormat::XYZ), false,
                                      Sheet(24, others, seed)));
    }
  }
  const KxRingPairingCheck seen = check;
  check = KxRingPairingCheck();
  EXPECT_EQ(seen.wrong, 0u);
  // Not vacuous: kept matchings answered, after writes they had to hear of.
  EXPECT_GT(seen.asked, 10u);
  EXPECT_GT(seen.mended, 10u);
}

}  // namespace
}  // namespace KxChem::bond_orders_internal
