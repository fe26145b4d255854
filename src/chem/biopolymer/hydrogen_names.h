#pragma once
// PDB names for explicit hydrogens, after the heavy atom that carries them
// (" HA " on " CA ", " HB2" and " HB3" on a methylene " CB ", "HD21" on
// " ND2"), and the element-and-number names of atoms that no residue
// template names. Each named hydrogen also takes its heavy atom's residue
// record.
//
//   KxAssignMolHydrogenPDBNames(mol, 2);   // every hydrogen, digits last
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Scheme 1 puts the hydrogen's number first ("1HD2"); any other value last
// ("HD21"), as everywhere else in the toolkit.
inline constexpr unsigned int KxHydrogenNamesDigitFirst = 1;
inline constexpr unsigned int KxHydrogenNamesDigitLast = 2;

// Names the hydrogen neighbours of a heavy atom whose total hydrogen count
// (explicit plus implicit) is not 0; nothing for a hydrogen.
void KxAssignHydrogenPDBNames(KxAtomBase& atom, unsigned int scheme);

// Names the hydrogens of every heavy atom, counting for each the hydrogens
// whose first neighbour it is.
void KxAssignMolHydrogenPDBNames(KxMolBase& mol, unsigned int scheme);

// The names for `count` hydrogens on `heavy`; the count decides whether they
// are numbered. More than nine numbered hydrogens on one atom warn "Can't
// create PDB name when there are more than 9 hydrogens on an atom." (a
// warning: the count comes from data) and the rest keep the names they had;
// all of them still take the heavy atom's residue record.
void KxNameHydrogensDigitLast(KxAtomBase& heavy, unsigned int count);
void KxNameHydrogensDigitFirst(KxAtomBase& heavy, unsigned int count);

// Element symbol and number in four PDB columns ("FE7 ", " C12", "C123");
// number 0 means the atom's index + 1; " UNK" for an atom without a symbol.
void KxMakeElementAtomName(const KxAtomBase& atom, char name[5], unsigned int number);

}  // namespace KxChem
