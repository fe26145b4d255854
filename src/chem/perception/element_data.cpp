/*
 * Answers the lookups declared in element_data.h from the shared tables. Symbols map to numbers
 * through a 26 by 27 index built at compile time from kSymbols. Symbols, average masses and
 * default mass numbers are read by number through bounds-checked indexing. Covalent radii come
 * from a local array whose own length sets the bound. Exact masses come from a binary search over
 * kIsotopes, which depends on that table's ordering by mass number and then atomic number.
 */
#include "chem/perception/element_data.h"

#include <array>
#include <cstdint>

#include "chem/perception/element_tables.h"

namespace KxChem {
namespace {

using element_tables::kNumElements;
using element_tables::kSymbols;

// Angstrom, by atomic number; 0.0 where no radius is known.
constexpr double kCovalentRadii[] = {
    0.0,  0.23, 0.0,  0.68, 0.35, 0.83, 0.68, 0.68, 0.68, 0.64,  // 0-9
    0.0,  0.97, 1.1,  1.35, 1.2,  1.05, 1.02, 0.99, 0.0,  1.33,  // 10-19
    0.99, 1.44, 1.47, 1.33, 1.35, 1.35, 1.34, 1.33, 1.5,  1.52,  // 20-29
    1.45, 1.22, 1.17, 1.21, 1.22, 1.21, 0.0,  1.47, 1.12, 1.78,  // 30-39
    1.56, 1.48, 1.47, 1.35, 1.4,  1.45, 1.5,  1.59, 1.69, 1.63,  // 40-49
    1.46, 1.46, 1.47, 1.4,  0.0,  1.67, 1.34, 1.87, 1.83, 1.82,  // 50-59
    1.81, 1.8,  1.8,  1.99, 1.79, 1.76, 1.75, 1.74, 1.73, 1.72,  // 60-69
    1.94, 1.72, 1.57, 1.43, 1.37, 1.35, 1.37, 1.32, 1.5,  1.5,   // 70-79
    1.7,  1.55, 1.54, 1.54, 1.68, 0.0,  0.0,  0.0,  1.9,  1.88,  // 80-89
    1.79, 1.61, 1.58, 1.55, 1.53, 1.51,                          // 90-95
};
// The array length sets the bound, so any number from kNumRadii up gives 0.0.
constexpr int kNumRadii = static_cast<int>(sizeof(kCovalentRadii) / sizeof(kCovalentRadii[0]));

// Symbols of one or two letters, keyed by letter: row = first letter A-Z,
// column = second letter a-z, or 26 for a symbol of one letter.
constexpr unsigned kRowWidth = 27;

// A zero slot means no symbol; z starts at 1 to skip the empty dummy symbol. "Cl" sits at row 2,
// column 11, index 2*27+11=65, holding 17.
constexpr std::array<uint8_t, 26 * kRowWidth> BuildSymbolIndex() {
  std::array<uint8_t, 26 * kRowWidth> index{};
  for (unsigned z = 1; z < kNumElements; ++z) {
    const char* s = kSymbols[z];
    const unsigned col = s[1] ? static_cast<unsigned>(s[1] - 'a') : 26;
    index[static_cast<unsigned>(s[0] - 'A') * kRowWidth + col] = static_cast<uint8_t>(z);
  }
  // Deuterium and tritium are hydrogen.
  index[('D' - 'A') * kRowWidth + 26] = 1;
  index[('T' - 'A') * kRowWidth + 26] = 1;
  return index;
}
constexpr std::array<uint8_t, 26 * kRowWidth> kSymbolIndex = BuildSymbolIndex();

// 0-25 for a letter of either case, -1 for anything else.
constexpr int LetterIndex(char c) {
  // Case is folded here, so lookups ignore it, while the index is keyed on a capital and then a
  // small letter.
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

// A tab or a digit does not end a symbol, so "Fe2" fails when the third character is checked.
constexpr bool EndsSymbol(char c) { return c == '\0' || c == ' '; }

// Digit of a systematic placeholder name ("Uuo" = 1, 1, 8): the tens take
// n, u or b, the units the whole set.
constexpr int PlaceholderDigit(char c) {
  // OR with 0x20 lowercases an ASCII letter; tens come from a character already checked to be a
  // letter, and units are checked at the call.
  switch (c | 0x20) {
    case 'n': return 0;
    case 'u': return 1;
    case 'b': return 2;
    case 't': return 3;
    case 'q': return 4;
    case 'p': return 5;
    case 'h': return 6;
    case 's': return 7;
    case 'o': return 8;
    case 'e': return 9;
    default: return -1;
  }
}

// Binary search in (massNumber, atomicNum) order, matching the table's sort; mid is taken without
// overflowing low+high.
const element_tables::KxIsotopeEntry* FindIsotope(unsigned int atomicNum, unsigned int massNumber) {
  using element_tables::kIsotopes;
  int low = 0;
  int high = static_cast<int>(element_tables::kNumIsotopes) - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const auto& e = kIsotopes[mid];
    if (e.massNumber == massNumber && e.atomicNum == atomicNum) return &e;
    if (e.massNumber < massNumber || (e.massNumber == massNumber && e.atomicNum < atomicNum))
      low = mid + 1;
    else
      high = mid - 1;
  }
  return nullptr;
}

}  // namespace

unsigned int KxGetAtomicNum(const char* symbol) {
  if (!symbol) return 0;
  while (*symbol == ' ') ++symbol;
  if (EndsSymbol(symbol[0])) return 0;
  const int first = LetterIndex(symbol[0]);
  if (first < 0) return 0;
  // One letter: column 26.
  if (EndsSymbol(symbol[1])) return kSymbolIndex[static_cast<unsigned>(first) * kRowWidth + 26];
  const int second = LetterIndex(symbol[1]);
  if (second < 0) return 0;
  if (EndsSymbol(symbol[2]))
    return kSymbolIndex[static_cast<unsigned>(first) * kRowWidth + static_cast<unsigned>(second)];
  // Three letters only for U with the fourth character ending the symbol, so "Uuuu" gives 0.
  if (first != 'U' - 'A' || !EndsSymbol(symbol[3])) return 0;
  const int tens = PlaceholderDigit(symbol[1]);
  const int units = LetterIndex(symbol[2]) < 0 ? -1 : PlaceholderDigit(symbol[2]);
  // Tens 0 to 2 keep results within 100 to 129: "Uuo" is 1 and 8, giving 118, while "Utn" has tens
  // 3 and gives 0.
  if (tens < 0 || tens > 2 || units < 0) return 0;
  return 100u + 10u * static_cast<unsigned>(tens) + static_cast<unsigned>(units);
}

const char* KxGetAtomicSymbol(unsigned int atomicNum) {
  // kSymbols[0] is "", so 0 and out-of-range numbers answer alike.
  return atomicNum < kNumElements ? kSymbols[atomicNum] : "";
}

double KxGetAverageMass(unsigned int atomicNum) {
  return atomicNum < kNumElements ? element_tables::kAverageMasses[atomicNum] : 0.0;
}

unsigned int KxGetDefaultMassNumber(unsigned int atomicNum) {
  return atomicNum < kNumElements ? element_tables::kDefaultMassNumbers[atomicNum] : 0u;
}

double KxGetCovalentRadius(int atomicNum) {
  // The parameter is signed, so negatives are rejected before indexing.
  return atomicNum >= 0 && atomicNum < kNumRadii ? kCovalentRadii[atomicNum] : 0.0;
}

double KxGetIsotopicMass(unsigned int atomicNum, unsigned int massNumber) {
  if (massNumber == 0) return KxGetAverageMass(atomicNum);
  const element_tables::KxIsotopeEntry* e = FindIsotope(atomicNum, massNumber);
  return e ? e->mass : 0.0;
}

bool KxIsKnownIsotope(unsigned int atomicNum, unsigned int massNumber) {
  // Mass number 0 asks for the average mass, not for an isotope.
  return massNumber != 0 && FindIsotope(atomicNum, massNumber) != nullptr;
}

}  // namespace KxChem
