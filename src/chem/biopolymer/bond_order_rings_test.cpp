#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "chem/biopolymer/bond_orders.h"
#include "chem/biopolymer/connectivity.h"
#include "chem/biopolymer/ring_pairing_check.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/rings.h"
#include "system/error_handler.h"

namespace KxChem::bond_orders_internal {
namespace {

// A flat honeycomb of heavy atoms, C-C 1.42 A, with ring nitrogens (and,
// with `others`, oxygens and sulfurs) in place of carbons at random: one
// ring system in which the ring step asks its pairing test again and again
// while it clears atoms and flags rings between the questions.
// The bonds are found from the distances, as a coordinate file's read finds
// them, and the orders perceived.
void PerceiveSheet(unsigned int side, bool others, unsigned int seed) {
  std::mt19937 random(seed);
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  mol->SetDimension(3);
  for (unsigned int r = 0; r < side; ++r) {
    for (unsigned int c = 0; c < side; ++c) {
      const unsigned int u = random() % 20;
      const unsigned int z = u < 2 ? 7 : !others ? 6 : u == 2 ? 8 : u == 3 ? 16 : 6;
      // Rounded as a file's four decimals would hold them.
      const double xyz[3] = {std::round(c * 1.42 * std::sqrt(3.0) / 2 * 1e4) / 1e4,
                             r * 2.13 + ((r + c) % 2 != 0 ? 0.71 : 0.0), 0.0};
      mol->SetCoords(mol->NewAtom(z), xyz);
    }
  }
  KxDetermineConnectivity(*mol, true);
  KxFindRingAtomsAndBonds(*mol);
  KxPerceiveBondOrders(*mol);
}

// The kept matching is mended only where the walk wrote; a write it did
// not hear of leaves an answer that a matching made anew contradicts.
TEST(RingPairingTest, KeptAnswersAgreeWithFreshOnes) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  KxRingPairingCheck& check = KxRingPairingChecks();
  check = KxRingPairingCheck();
  check.afresh = true;
  for (unsigned int seed = 1; seed <= 4; ++seed)
    for (const bool others : {true, false}) PerceiveSheet(24, others, seed);
  const KxRingPairingCheck seen = check;
  check = KxRingPairingCheck();
  EXPECT_EQ(seen.wrong, 0u);
  // Not vacuous: kept matchings answered, after writes they had to hear of.
  EXPECT_GT(seen.asked, 10u);
  EXPECT_GT(seen.mended, 10u);
}

}  // namespace
}  // namespace KxChem::bond_orders_internal
