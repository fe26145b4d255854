#pragma once
// How many atoms, bonds or groups of a molecule satisfy a predicate, and how
// many dimensions its coordinates really use, so that readers and writers can
// choose between 2D and 3D from the coordinates themselves.
//
// Coordinates are read one live atom at a time as floats; a value counts as
// nonzero when it is less or greater than 0 (a NaN counts as zero).
#include <cstdint>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// The number of items the molecule's GetAtoms(pred) (GetBonds, GetGroups)
// yields; deleted items are never counted.
uint32_t KxCountAtoms(const KxMolBase& mol, const KxUnaryPredicate<KxAtomBase>& pred);
uint32_t KxCountBonds(const KxMolBase& mol, const KxUnaryPredicate<KxBondBase>& pred);
uint32_t KxCountGroups(const KxMolBase& mol, const KxUnaryPredicate<KxGroupBase>& pred);

// How many of the axes x, y and z carry a nonzero value on some atom (0-3).
uint32_t KxCountNonZeroAxes(const KxMolBase& mol);

// 3 when some z is nonzero; else 2 when some x or y is; else the stored
// dimension of a one-atom molecule; else 0 (no atoms, or all at the origin).
uint32_t KxGetDimensionFromCoords(const KxMolBase& mol);

// Stores KxGetDimensionFromCoords with SetDimension.
void KxSetDimensionFromCoords(KxMolBase& mol);

}  // namespace KxChem
