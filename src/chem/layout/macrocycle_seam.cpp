// The macrocycle route of the ring-system placement. Until the lattice
// layout is linked in, no ring system qualifies for it; the layout build
// replaces these weak definitions.
#include "chem/layout/layout_internal.h"

namespace KxChem {

[[gnu::weak]] bool KxIsMacrocycleLayoutCase(const KxMolBase&, unsigned) { return false; }
[[gnu::weak]] bool KxLayoutMacrocycle(KxMolBase&) { return false; }

}  // namespace KxChem
