#pragma once
// Cis/trans stereo of double bonds in small rings: a ring of fewer than 7
// atoms admits only the cis arrangement, so stereo stored there is noise
// from the input (SMILES "C1=C/CCCC/1" and the like) and is removed.
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Removes the bond stereo of every ring bond whose smallest ring has fewer
// than 7 atoms (rings are perceived first when they are not). Bonds of 7-
// and larger rings keep theirs. Always true.
bool KxClearSmallRingBondStereo(KxMolBase& mol);

// Empties `refs`, then appends the begin atom's first neighbour other than
// the end atom and the end atom's first neighbour other than the begin atom
// (each in the atom's neighbour order). True when both were found; false for
// a null bond or when an end has no other neighbour.
bool KxGetBondStereoReferences(std::vector<KxAtomBase*>& refs, const KxBondBase* bond);

}  // namespace KxChem
