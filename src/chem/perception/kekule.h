#pragma once
// Kekule assignment: bonds marked aromatic without an order (integer bond
// type 5) get orders 1 or 2 so that every atom that needs a double bond
// gets exactly one.
//
// The result is the first Kekule structure in bond index order, double
// before single, as an exhaustive backtracking search would give it; but
// every choice is checked against a perfect matching of the atoms still
// needing a double bond, so where a structure exists nothing backtracks.
// Where none exists, the orders are those the backtracking search itself
// leaves behind, so that search runs then, on explicit stacks and within
// a work budget (past it, as many double bonds as fit, one per atom).
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Turns every integer bond type into an order: 1-4 become orders 1-4, and
// the type-5 bonds orders 1 or 2. An atom on a type-5 bond needs a double
// bond when its valence (type-5 bonds counted single) is below the target
// of its element and charge. True when every such atom joined by type-5
// bonds to other such atoms got one; false when no structure exists: the
// candidates keep the orders the search's last attempt left (the joint
// search below 256 atom indices, then the search set by set over what it
// left; from 256 on, the set-by-set search alone), where an atom may end
// with two double bonds or none. Another integer type warns "KxKekulize
// invalid integer bond type!" and returns false, bonds before it converted
// and those after it untouched. Aromatic flags, types, charges and
// hydrogen counts are never changed.
bool KxKekulize(KxMolBase& mol);

// The valence at which an atom of element `z` and formal charge `charge`
// on a type-5 bond needs no double bond, given its valence `valence` with
// type-5 bonds counted single; -1 when it never needs one.
int KxKekuleTargetValence(unsigned int z, int charge, unsigned int valence);

// The search over caller-owned arrays: `cand` (by bond index, numBonds
// entries) holds the bonds that may become double, open while their
// `fixed` entry is 0; `need` (by atom index, numAtoms entries) is 0 for an
// atom still needing a double bond; `order` receives 1 or 2 for every open
// candidate. Candidates touching an atom that needs nothing, joining an
// atom to itself or out of the arrays' range stay single. Each connected
// set of open candidates is solved on its own; decided bonds and satisfied
// atoms get nonzero stamps. True when every set could be assigned; where
// one could not, the arrays hold what the search's last attempt left.
bool KxKekuleSearch(KxBondBase** cand, unsigned int* need, unsigned int numAtoms, unsigned int* fixed,
                    unsigned int numBonds, unsigned char* order);

}  // namespace KxChem
