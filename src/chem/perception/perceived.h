#pragma once
// Perceived-property flags with their prerequisites. The flag values are
// `KxPerceived` (mol_base.h); the plain test `KxMolBase::HasPerceived`
// answers whether a bit is set and is what a perception routine uses to skip
// work. Results that rest on other results are only valid while those are:
// aromaticity rests on rings, chirality and hybridisation on aromaticity, and
// atom and bond stereo on chirality.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// True when `flag` is set and, for the single flags 2, 4, 8, 16 and 128, so
// is its prerequisite, checked down the chain (4 needs 16, which needs 2,
// which needs 1). Any other value, including a mask of several bits, is the
// plain test.
bool KxHasPerceivedWithPrerequisites(const KxMolBase& mol, unsigned int flag);

}  // namespace KxChem
