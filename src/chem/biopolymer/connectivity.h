#pragma once
// Bonds from 3D coordinates: a single bond between every two atoms no
// farther apart than their covalent radii plus 0.45 angstrom, unless residue
// information rules it out; then atoms over their element's bond count lose
// bonds to other residues, hydrogen and fluorine keep one bond (the one the
// file gave, else the shortest to an atom that can take another bond: see
// monovalent_partners.h), heavier halogens lose unusually long ones and
// iron-sulfur cluster bonds go; an atom of bonds the file gave loses found
// bonds that take it past every valence (found_bond_caps.h). No
// atom keeps bonds to two atoms that stand at one place (two copies of a
// molecule written at the same coordinates): the bond the distance found
// goes before one the file gave.
//
//   KxDetermineConnectivity(mol, true);   // orders stay 1
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Adds and removes bonds. Molecules without atoms are left alone; one whose
// dimension is not 3 gets the warning "KxDetermineConnectivity() requires 3D
// coordinates!" and no change. Atoms with non-finite coordinates and elements
// without a covalent radius get no new bonds. With `altLocAware`, two atoms
// of one residue with different non-blank alternate locations stay apart.
void KxDetermineConnectivity(KxMolBase& mol, bool altLocAware);

// Deletes "__MMCIF_SPEC_BOND_FLAG__" from every bond.
void KxClearMMCIFSpecialBondFlags(KxMolBase& mol);

}  // namespace KxChem
