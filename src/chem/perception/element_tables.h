#pragma once
// The constant tables behind element_data.h, for the element code of this
// folder only. The masses and the isotope list are generated
// (element_mass_tables.cpp, by element_mass_tables_gen.py).
#include <cstdint>

namespace KxChem::element_tables {

inline constexpr unsigned int kNumElements = 119;  // atomic numbers 0 to 118
inline constexpr unsigned int kNumIsotopes = 2931;

// IUPAC symbols; "" for the dummy atom.
inline constexpr const char* kSymbols[kNumElements] = {
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",
    "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",
    "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",
    "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In",
    "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm",
    "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au",
    "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es",
    "Fm", "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt",
    "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og",
};

struct KxIsotopeEntry {
  uint32_t atomicNum;
  uint32_t massNumber;
  double mass;  // exact isotopic mass, atomic mass units
};

// Sorted by mass number, then atomic number.
extern const KxIsotopeEntry kIsotopes[kNumIsotopes];
extern const double kAverageMasses[kNumElements];
extern const unsigned int kDefaultMassNumbers[kNumElements];

}  // namespace KxChem::element_tables
