#pragma once
// Residue perception: gives every atom of a molecule built from a bare
// connection table a residue record (backbones and chain walks, side-chain
// and base patterns, ligands, ions and water, hydrogen names), then orders
// the atoms by residue.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// All perception steps.
inline constexpr unsigned int KxPerceiveResiduesAll = 4095;

// True when the atoms now carry perceived residue records. Until the
// perception passes are part of the toolkit this answers false and leaves
// the molecule as it is: callers go on with the records the atoms already
// carry (atoms without one all read the default "UNL" record).
bool KxPerceiveResidues(KxMolBase& mol, unsigned int flags);

}  // namespace KxChem
