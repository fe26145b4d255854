#pragma once
// 2D coordinates for a molecule: every component laid out by itself and the
// components packed in a row from left to right, reaction roles grouped.
// Coordinates are in units of one bond length, z = 0.
//
//   if (!KxGenerate2DCoordinates(mol, false)) { /* a component failed */ }
//
// Loading the library installs this layout as the MDL writer's 2D hook.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Gives every atom new 2D coordinates and sets the dimension to 2. True for
// a molecule without atoms (nothing changes). `macrocycle` lets ring systems
// with a ring of 9 to 64 atoms take the macrocycle route; false when such a
// layout failed, in which case no atom of the molecule has moved and the
// dimension is unchanged. Atom map indices and reaction roles are the same
// after the call as before; a molecule whose atoms carry roles comes back
// flagged as a reaction.
bool KxGenerate2DCoordinates(KxMolBase& mol, bool macrocycle);

// Lays out one connected molecule and writes its coordinates (the dimension
// is left alone). Atoms not reachable from the first atom stay at (0, 0).
bool KxLayout2DComponent(KxMolBase& mol, bool macrocycle);

}  // namespace KxChem
