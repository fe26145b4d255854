#pragma once
// The constant tables behind element_data.h, for the element code of this
// folder only. The masses and the isotope list are generated
// (element_mass_tables.cpp, by element_mass_tables_gen.py).
#include <cstdint>

namespace KxChem::element_tables {

inline constexpr unsigned int kNumElements = 119;  // atomic numbers 0 to 118
inline constexpr unsigned int kNumIsotopes = 2931;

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
