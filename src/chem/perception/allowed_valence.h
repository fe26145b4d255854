#pragma once
// Which valences an atom can hold, from its element and formal charge: the
// test that a molecule made by a reader or by perception holds only atoms
// that can exist, and the valence that hydrogens complete a charged atom to.
//
//   KxIsAllowedValence(8, -1, 2)    // false: =[O-], [OH-] with a bond
//   KxIsAllowedValence(7, 1, 4)     // true: ammonium, pyridinium with its H
//   KxIsAllowedValence(16, 0, 6)    // true: a sulfone
//   KxNextAllowedValence(7, 1, 3)   // 4: an [NH+] from three bonds
//
// The valence is the sum of the atom's bond orders and hydrogens (implicit
// and explicit). Non-metals follow their valence electrons less the charge
// (an O- counts as an F, an N+ as a C): hydrogen and helium fill two
// electrons, boron to neon eight, so neither ever exceeds the closed shell;
// from silicon on, the shell may take more pairs (S 2, 4, 6; Cl 1, 3, 5, 7;
// P 3, 5). A valence below the lowest closed shell (a radical, a carbene) is
// allowed. Metals (as KxAtomBase::IsMetal), dummy atoms and atomic numbers
// past the table have no bound. Pure functions of their arguments.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Whether an atom of element `atomicNum` and formal charge `charge` can
// have valence `valence`.
bool KxIsAllowedValence(unsigned int atomicNum, int charge, unsigned int valence);

// The smallest valence at least `valence` at which such an atom has a closed
// shell; -1 where the element has no bound, and where `valence` already
// exceeds every closed shell.
int KxNextAllowedValence(unsigned int atomicNum, int charge, unsigned int valence);

// The sum of the orders of the atom's bonds to metals (KxAtomBase::IsMetal):
// the bonds that may be dative.
unsigned int KxBondOrdersToMetals(const KxAtomBase& atom);

// KxIsAllowedValence of the atom's element, charge and GetValence (its bond
// orders and implicit hydrogens). A bond to a metal may be a dative one,
// which takes none of the atom's own valence: an amine or a pyrrole N bound
// to a metal is allowed neutral as well as charged.
bool KxHasAllowedValence(const KxAtomBase& atom);

}  // namespace KxChem
