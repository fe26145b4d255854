#pragma once
// Molecular formula in Hill order and molecular weight.
//
//   std::string f;
//   KxMolecularFormula(f, acetate, false);   // "C2H3O2-"
//   KxCalculateMolecularWeight(methane, false);  // 12.0107 + 4 x 1.00794
#include <string>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Replaces `formula` by the Hill formula of `mol`: with carbon, C then H then
// the rest alphabetically; without carbon, every element alphabetically.
// Implicit hydrogens count. Dummy atoms (atomic number 0, and 119 and above)
// are written "X" at their alphabetical place; atomic numbers 112 to 118 are
// counted but never written. The net formal charge follows as "+", "+2",
// "-", "-2". With `isotopes`, hydrogens of mass number 2 and 3 are written
// as D and T after the plain hydrogens. An empty molecule gives "".
void KxMolecularFormula(std::string& formula, const KxMolBase& mol, bool isotopes);

// Sum of the atoms' average masses, in atomic mass units; with `isotopic`,
// an atom whose (atomic number, mass number) is a known isotope adds that
// isotope's exact mass instead. Implicit hydrogens always add the average
// mass of hydrogen. 0.0 for an empty molecule.
double KxCalculateMolecularWeight(const KxMolBase& mol, bool isotopic);

}  // namespace KxChem
