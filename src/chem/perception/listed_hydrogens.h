#pragma once
// Coordinate files (PDB, mmCIF, CIF) either list the hydrogens of a molecule
// or leave them all to be computed. Where a connected part of the molecule
// holds hydrogen atoms on carbon and no carbon short of its closed shell
// (but by one beside a short hetero atom: a C=N bond the geometry did not
// show), the file has listed every hydrogen of that part: none may be
// added, and a tertiary amine or a phenolate the file gives without a
// hydrogen stays so. A part with hydrogens on some atoms only (polar
// hydrogens, or those of stereo centres) keeps the computed counts; one
// whose hydrogens are all on hetero atoms, with carbons that all close
// their shells without any, has none on carbon to list: where its orders
// come from the geometry, it lists them all.
//
//   KxAssignImplicitHydrogens(mol);
//   KxClearHydrogensOfListedParts(mol);
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Sets the implicit hydrogen count of every atom of such a part to 0; true
// when some count changed. A molecule without hydrogen atoms is left alone
// at the cost of one walk over its atoms.
bool KxClearHydrogensOfListedParts(KxMolBase& mol);

// Whether a carbon lacks hydrogens its file did not list: short of its
// closed shell, but by one beside a short hetero atom only where the orders
// came from the geometry (`ordersStated` false), as that is a C=N bond the
// geometry did not show.
bool KxCarbonLacksHydrogens(const KxAtomBase& carbon, bool ordersStated = false);

// Whether a connected part whose hydrogen atoms sit on hetero atoms only
// lists them all, from what KxClearHydrogensOfListedParts' walk found in
// it: where orders come from the geometry and it has carbons that all hold
// their closed shells, there is no hydrogen on carbon to list, and a file
// of polar hydrogens lists every one.
inline bool KxListsEveryPolarHydrogen(bool hydrogen, bool carbon, bool carbonLacking, bool ordersStated) {
  return hydrogen && carbon && !carbonLacking && !ordersStated;
}

// The connected parts of a molecule as KxDetermineComponents numbers them,
// kept from one step of a read to the next while no bond comes or goes.
struct KxMolParts {
  std::vector<unsigned int> of;  // by atom index
  unsigned int count = 0;
};

// The parts of `found` where they cover the molecule, else `scratch` with
// the parts found now.
const KxMolParts& KxMolPartsOf(const KxMolBase& mol, const KxMolParts& found, KxMolParts& scratch);

// The same with the parts already found (an empty `parts.of` finds them).
// Where the file states every bond's order (a drawing), a carbon short by
// one beside a short hetero atom is short: no double bond is hidden.
bool KxClearHydrogensOfListedParts(KxMolBase& mol, const KxMolParts& parts, bool ordersStated = false);

}  // namespace KxChem
