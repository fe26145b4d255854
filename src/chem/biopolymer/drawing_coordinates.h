#pragma once
// Coordinates that place a drawing rather than a structure. A 2D drawing
// written to a coordinate format keeps every atom at one z: its bond lengths
// are a drawing's (often about 1 angstrom), its angles say nothing of
// hybridisation, so distances and angles must not decide its bonds.
//
//   if (KxHasDrawingCoordinates(mol)) ...   // keep the bonds the file lists
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Every atom has coordinates and the same z (to 0.0001 angstrom, below
// what any coordinate format writes), and there are at least two atoms.
bool KxHasDrawingCoordinates(const KxMolBase& mol);

}  // namespace KxChem
