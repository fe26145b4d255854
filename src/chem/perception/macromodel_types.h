#pragma once
// Macromodel force-field atom types, kept as each atom's integer type for
// the Macromodel writer. Types follow element, formal charge, degree
// (bonds plus implicit hydrogens) and the implicit hydrogen count; a
// nitrogen is typed planar when it carries one double bond, or none but is
// aromatic or sits beside an aromatic or double-bonded atom.
//
//   KxGetMacromodelAtomType(methylCarbon);   // 6: sp3 carbon with three H
#include "chem/molecule/mol_base.h"

namespace KxChem {

// The atom's type; 0 for elements without one (sodium, iron, ...) and for
// charges a type does not cover (Cl other than 0 and -1).
unsigned int KxGetMacromodelAtomType(const KxAtomBase& atom);

// Stores every atom's type with SetIntType; false when some atom got 0 (all
// atoms are typed all the same).
bool KxAssignMacromodelAtomTypes(KxMolBase& mol);

}  // namespace KxChem
