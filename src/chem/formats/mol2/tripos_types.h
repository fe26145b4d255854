#pragma once
// The Tripos vocabulary of MOL2 files: atom types ("C.3", "N.ar"), bond type
// texts ("ar", "am"), the hydrogens a type implies, MOL2 atom names and the
// residue order of MOL2 output.
//
//   KxAssignTriposAtomTypeNames(mol);    // false when some atom is "Du"
//   KxGetTriposAtomTypeFromName("c.AR")  // 6, case does not matter
//
// The typing reads the aromatic flags and bond orders the molecule carries;
// it perceives nothing. Everything here is stateless and thread-safe.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// 0 ("Du") to 43 ("Zn"), in the order of the Tripos name table.
using KxTriposAtomType = unsigned int;

inline constexpr KxTriposAtomType KxTriposDummy = 0;
inline constexpr KxTriposAtomType KxTriposLonePair = 15;
inline constexpr KxTriposAtomType KxTriposNumTypes = 44;

// The name of a code; "Du" for 0 and for every code from 44 on. Static text.
const char* KxGetTriposAtomTypeName(KxTriposAtomType type);

// The type of an atom from its element, degree (implicit hydrogens
// included), valence, charge, aromatic flag and neighbours; 0 when no rule
// applies (a cobalt of degree 4, any element the table lacks).
KxTriposAtomType KxGetTriposAtomType(const KxAtomBase& atom);

// The code whose name the whole text is, letters compared without regard to
// case; 0 for "Du", null and every other text ("C.ar " with its blank too).
KxTriposAtomType KxGetTriposAtomTypeFromName(const char* name);

// A carbon with a positive charge, or the centre of an amidinium or
// guanidinium: exactly one double bond, to a nitrogen of charge +1, and at
// least one single bond to a neutral nitrogen.
bool KxIsTriposCationicCarbon(const KxAtomBase& atom);

// The hydrogens the atom's text type implies beside its explicit bonds; may
// be 0 or negative when the bonds already fill the type.
int KxGetTriposImplicitHCount(const KxAtomBase& atom);

// Sets every atom's text type to its Tripos type name. False when some atom
// got "Du" (every atom is typed all the same).
bool KxAssignTriposAtomTypeNames(KxMolBase& mol);

// Sets every bond's text type: "ar" for aromatic bonds, "am" for the C-N bond
// of an amide whose nitrogen has three connections, "du" for order 0, else
// the order as a digit.
void KxAssignTriposBondTypeNames(KxMolBase& mol);

// Names every atom by its element symbol and a per-element counter from 1
// ("C1", "C2", "H1"); lone pairs "Lp<n>" and other atoms without an element
// "Du<n>". Earlier names are replaced.
void KxAssignMOL2AtomNames(KxMolBase& mol);

// Atoms with residue records first, by model, chain (a blank chain last),
// residue number and insertion code; the others last. Stable: equal atoms
// keep their order.
bool KxMOL2AtomResidueLess(const KxAtomBase& a, const KxAtomBase& b);
void KxOrderMOL2AtomsByResidue(KxMolBase& mol);

}  // namespace KxChem
