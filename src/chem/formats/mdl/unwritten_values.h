#pragma once
// What the writers of formats that state no isotopes, radicals or charges
// (MOL2, mmCIF) leave out of a molecule, and the one warning per molecule
// that names it, worded as the warnings for values that do not fit their
// columns.
//
//   KxUnwrittenValues lost;
//   ... count lost.isotopes, lost.radicals, lost.charges ...
//   KxWarnUnwrittenValues(mol, "MOL2", lost);
#include "chem/molecule/mol_base.h"

namespace KxChem {

// An atom that is no metal with fewer hydrogens than the MDL valence model
// gives its element, charge and bonds: a radical, which a format without
// hydrogen counts or radicals reads back saturated or charged. (A metal's
// missing hydrogens are its charge, and an atom whose valence without its
// bonds to metals is a closed shell holds them as dative bonds.)
bool KxIsRadicalAtom(const KxAtomBase& atom);

struct KxUnwrittenValues {
  unsigned isotopes = 0;
  unsigned radicals = 0;
  unsigned charges = 0;
};

// The atoms of `mol` that carry an isotope, and its radicals.
KxUnwrittenValues KxCountIsotopesAndRadicals(const KxMolBase& mol);

// Warns "%s cannot carry %s of %s: not written" with `format`, what was
// lost ("2 isotopes, 1 radical and 1 formal charge") and the title;
// nothing when every count is 0.
void KxWarnUnwrittenValues(const KxMolBase& mol, const char* format, const KxUnwrittenValues& lost);

}  // namespace KxChem
