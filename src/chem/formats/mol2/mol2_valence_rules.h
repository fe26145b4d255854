#pragma once
// Valences a MOL2 record leaves unexplained, where it states no charges:
// atoms its types call sp2 but its bonds leave without their double bond.
// (Atoms whose valence no neutral atom of their element can have take their
// charge last, from KxChargeAtomsThatCannotExist.)
//
//   mol2_internal::PairAtomsShortOfADoubleBond(atoms);  // before the charges from types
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

}  // namespace KxChem::mol2_internal
