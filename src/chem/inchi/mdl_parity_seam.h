#pragma once
// The two MDL-parity operations InChI reading relies on: a parity kept on an
// atom ("MDLAtomParity", with the molecule's "MDLParity" mark) and its
// conversion into tetrahedral atom stereo. The MDL format code owns them;
// until it brings its own, the weak definitions beside this header serve,
// and the MDL code's strong ones replace them at link time.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Stores `value` as unsigned "MDLAtomParity" on the atom and, when that
// worked, the bool "MDLParity" = true on its molecule. False for a null atom.
bool KxSetMDLAtomParity(KxAtomBase* atom, unsigned int value);

// Every atom whose "MDLAtomParity" is 1 or 2 and that has 3 or 4 neighbours
// gets tetrahedral stereo over its neighbours sorted non-hydrogens first,
// each class by ascending index: parity 1 Right, 2 Left. Then the atom-stereo
// perceived flag is set, whatever was found. True.
bool KxMDLParityToStereo(KxMolBase& mol);

}  // namespace KxChem
