#pragma once
// Atoms whose valence no neutral atom of their element can have, read from a
// file that states no charge for them (a MOL2 record without charges, a PDB
// read that leaves its charge columns unread): an arsenic of four bonds, a
// selenium of three. Each is what its bonds say with the charge that lets it
// exist, which no valence rule of its element gives.
//
//   KxMergeAdjacentCarbanions(mol);        // the charges valences give
//   KxChargeAtomsThatCannotExist(atoms);   // last
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// A neutral atom of `atoms` whose valence its element allows at no charge
// of 0 gets the charge of one that makes it possible: +1 (an onium, as
// phosphorus and sulfur read), or -1 where only that fits, where the rest
// of its fragment is already positive or where it is a halogen bonded to
// halogens only (a triiodide). Hydrogen and carbon, which no charge makes
// possible with too many bonds, and atoms that fit neither charge are left
// as they are.
void KxChargeAtomsThatCannotExist(const std::vector<KxAtomBase*>& atoms);

}  // namespace KxChem
