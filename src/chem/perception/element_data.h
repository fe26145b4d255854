#pragma once
// Element data: symbols, atomic numbers, average and exact isotopic masses,
// default mass numbers and covalent radii. Everything is constant data
// compiled into the program; the functions take plain numbers, never fail,
// never report, and answer an unknown input with 0, 0.0 or "". Thread-safe.
//
//   KxGetAtomicNum("Cl")          // 17
//   KxGetIsotopicMass(6, 13)      // 13.003354838
//   KxGetIsotopicMass(6, 0)       // 12.0107, the average mass
namespace KxChem {

// Atomic number of an element symbol; 0 when unknown or null. Leading blanks
// (0x20 only) are skipped; the symbol ends at NUL or a blank. Case does not
// matter ("CL", "cl", "Cl" give 17). D and T are hydrogen. Three letters are
// only the systematic placeholders U + tens (n u b) + units (n u b t q p h s
// o e): "Uuo" gives 118, "Ube" 129, which may lie beyond the symbol table.
unsigned int KxGetAtomicNum(const char* symbol);

// The IUPAC symbol ("Cl", "Og"); "" for 0 (dummy atom) and for 119 and above.
// The text is static.
const char* KxGetAtomicSymbol(unsigned int atomicNum);

// Standard atomic weight in atomic mass units; for elements without a stable
// isotope the mass number of a long-lived one. 0.0 for 0, 117 and for 119
// and above.
double KxGetAverageMass(unsigned int atomicNum);

// Mass number of the most abundant (or a long-lived) isotope; 0 for 0, for
// 112 and above.
unsigned int KxGetDefaultMassNumber(unsigned int atomicNum);

// Covalent radius in angstrom; 0.0 for elements without one (the noble
// gases, 85 to 87, 96 and above) and for any number outside 1 to 95.
double KxGetCovalentRadius(int atomicNum);

// Exact mass of the isotope; the average mass for mass number 0; 0.0 for a
// pair not in the isotope table (atomic numbers 0 to 111, mass numbers 1 to
// 273; the free neutron is 0/1).
double KxGetIsotopicMass(unsigned int atomicNum, unsigned int massNumber);

// Whether the pair is in the isotope table; false for mass number 0.
bool KxIsKnownIsotope(unsigned int atomicNum, unsigned int massNumber);

}  // namespace KxChem
