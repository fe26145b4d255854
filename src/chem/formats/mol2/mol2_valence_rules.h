#pragma once
// Valences a MOL2 record leaves unexplained, where it states no charges:
// atoms its types call sp2 but its bonds leave without their double bond,
// and atoms whose valence no neutral atom of their element can have.
//
//   mol2_internal::PairAtomsShortOfADoubleBond(atoms);  // before the charges from types
//   ...
//   mol2_internal::ChargeAtomsThatCannotExist(atoms);  // last
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem::mol2_internal {

// In a record with hydrogen atoms, an atom typed sp2 (C.2, C.ar, N.2, N.ar,
// O.2, S.2) on non-aromatic bonds whose file bond types sum to one below
// its neutral valence lacks a double bond (a writer that lost bond orders,
// or drew an aromatic ring as radicals): such atoms joined by a single bond
// get a double bond, as many as can be paired, each atom once. Those left
// keep what the types give them (a carbanion). Works on the bonds' integer
// types, before they become orders.
void PairAtomsShortOfADoubleBond(KxMolBase& mol, const std::vector<KxAtomBase*>& atoms);

// A neutral atom whose valence its element allows at no charge of 0 (an
// arsenic of four bonds, a selenium of three) gets the charge of one that
// makes it possible: +1 (an onium, as phosphorus and sulfur read), or -1
// where only that fits, where the rest of its fragment is already positive
// or where it is a halogen bonded to halogens only (a triiodide).
void ChargeAtomsThatCannotExist(const std::vector<KxAtomBase*>& atoms);

}  // namespace KxChem::mol2_internal
