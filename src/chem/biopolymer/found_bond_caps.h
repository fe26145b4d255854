#pragma once
// Bonds the distances found that leave an atom of bonds the file gave (index
// below `firstNew`, CONECT records) with more bonds than any of its charges
// -1, 0 or +1 allows (a methane's carbon, its four hydrogens listed, 1.6 A
// from a sugar's oxygen): the atom loses them, longest first, until its
// bonds can exist. The file's bonds always stay; boron, metals and their
// neighbours have no bound. Where the file gives an atom no bond, the
// distances are all there is to go by and stand as found.
//
//   KxDropFoundBondsPastValence(mol, firstNew);
#include <cstdint>

#include "chem/molecule/mol_base.h"

namespace KxChem::connectivity_internal {

void KxDropFoundBondsPastValence(KxMolBase& mol, uint32_t firstNew);

}  // namespace KxChem::connectivity_internal
