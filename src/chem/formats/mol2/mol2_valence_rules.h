#pragma once
// Valences a MOL2 record leaves unexplained, where it states no charges:
// atoms its types call sp2 but its bonds leave without their double bond,
// and imine nitrogens that another program types as amide or planar ones.
// (Atoms whose valence no neutral atom of their element can have take their
// charge last, from KxChargeAtomsThatCannotExist.)
//
//   mol2_internal::PairAtomsShortOfADoubleBond(atoms);  // before the charges from types
//   mol2_internal::IsTypedNeutralImine(atom);           // no implied hydrogen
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

// A neutral nitrogen typed N.3, N.am or N.pl3 with two connections, one a
// stated double bond to carbon and the other a single bond: an imine. The
// types imply a hydrogen on it (an iminium, as our own writer types an acyl
// iminium's or an amidinium's N-H), while another program types a neutral
// imine so by what stands beside it (N.am beside an acyl carbon: an acyl
// imine or guanidine; N.pl3 in an amidine or guanidine). Looks at the
// bonds' integer types and orders.
bool IsTypedNeutralImine(const KxAtomBase& atom);

}  // namespace KxChem::mol2_internal
