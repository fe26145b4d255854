#pragma once
// The ring step's pairing test keeps its matching from one question to the
// next and mends it only where the walk wrote. With `afresh` on (per
// thread), every answer is also worked out from a matching made anew, and
// the counts say how the kept answers fared: a write the kept matching did
// not hear of shows as a wrong one. For tests; off by default.
#include <cstddef>

namespace KxChem::bond_orders_internal {

struct KxRingPairingCheck {
  bool afresh = false;
  size_t asked = 0;   // questions answered by a kept matching
  size_t mended = 0;  // of those, questions after a write it heard of
  size_t wrong = 0;   // answers the fresh matching gave otherwise
};

KxRingPairingCheck& KxRingPairingChecks();

}  // namespace KxChem::bond_orders_internal
