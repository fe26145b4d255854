/*
 * Tests the flag, then each prerequisite in turn with HasPerceived; any unset link down the chain
 * gives false.
 */
#include "chem/perception/perceived.h"

namespace KxChem {

bool KxHasPerceivedWithPrerequisites(const KxMolBase& mol, unsigned int flag) {
  for (;;) {
    if (!mol.HasPerceived(flag)) return false;
    switch (flag) {
      case KxPerceived::Aromaticity:
        flag = KxPerceived::Rings;
        break;
      case KxPerceived::AtomStereo:
      case KxPerceived::BondStereo:
        flag = KxPerceived::Chirality;
        break;
      case KxPerceived::Chirality:
      case KxPerceived::Hybridization:
        flag = KxPerceived::Aromaticity;
        break;
      // Rings and any other value, a mask included, end the walk once their own bit is set.
      default:
        return true;
    }
  }
}

}  // namespace KxChem
