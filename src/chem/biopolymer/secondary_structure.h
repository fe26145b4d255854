#pragma once
// Secondary structure from 3D coordinates by backbone hydrogen bonds (the
// electrostatic C=O...H-N energy of Kabsch and Sander): 3-, 4- and 5-turns,
// helices built from consecutive turns, bridges, strands and sheets. The
// result goes into the secondary-structure code of the residue records:
// bits 0-7 the kind (0x08 helix with 0x01/0x02/0x04 for 3-10, alpha and pi,
// 0x80 left-handed; 0x10 turn with the same kinds; 0x20 strand, 0x40 its
// direction flag), bits 8-23 the helix, turn or sheet number, bits 24-31 the
// strand number in its sheet.
//
//   if (KxPerceiveSecondaryStructure(mol, true)) { /* codes set, flag 512 */ }
//
// Residues are found through atoms with residue records named " CA ",
// " N  " and " C  "; hydrogens are added to a working copy only.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// True when some residue got a code (perceived flag 512 is then set), or at
// once when not `force`d and the flag is set already. False, flag left clear,
// for a molecule without alpha carbons, coordinates or backbone hydrogen
// bonds. Every residue without structure has its code reset to 0.
bool KxPerceiveSecondaryStructure(KxMolBase& mol, bool force);

}  // namespace KxChem
