#pragma once
// Chirality perception: which atoms can be tetrahedral stereocentres and
// which double bonds can carry cis/trans stereo (the chiral flags of atoms
// and bonds), and the symmetry class of every atom, equal for
// topologically equivalent atoms. No stereo value is assigned here; readers,
// 3D perception and R/S labels consult the flags to decide where stereo may
// stand.
//
//   KxPerceiveChirality(mol, false);
//   if (atom.IsChiral()) ...
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Sets the chiral flags of atoms and bonds and the symmetry classes, then
// KxPerceived::Chirality. Does nothing while that flag is set; perceives
// aromaticity (default model) first when it is not. With `carbonOnly` only
// carbons can be centres. A secondary amine nitrogen (degree 3, one
// hydrogen) keeps whatever flag it had. Always true.
bool KxPerceiveChirality(KxMolBase& mol, bool carbonOnly);

// Symmetry classes from the canonical ranking: 1 plus the list index of the
// first atom of the atom's tie class, so classes start at 1 and are not
// consecutive; 0 for a plain hydrogen folded into its neighbour (charged
// and isotopic hydrogens rank as atoms). False, nothing changed, for a
// molecule without atoms.
bool KxAssignSymmetryClasses(KxMolBase& mol);

// Whether the atom can stand at one end of a stereo double bond: two or
// three connections in all (bonds plus implicit hydrogens), at most one
// plain hydrogen, at most one bond that is not single.
bool KxIsStereoBondEnd(const KxAtomBase& atom);

}  // namespace KxChem
