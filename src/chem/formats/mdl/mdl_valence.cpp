/*
 * Provides MDL query tag lookups, conversion of a V3000 atom list into fixed-column atom list
 * text, and the default valence rules used to derive implicit hydrogen counts. The valence rules
 * come from a compile-time table indexed by atomic number and formal charge. Each entry either
 * fixes a valence or points into a ladder of allowed valences. KxMDLDefaultValence resolves an
 * entry into a valence, and KxMDLImplicitHCount subtracts the explicit valence from it.
 */
#include "chem/formats/mdl/mdl_valence.h"

#include <cctype>
#include <cstdio>

#include "system/tag_registry.h"

namespace KxChem {

// Each expansion defines two functions. One looks up the tag id on its first call and caches it in
// a function-local static. The other returns the tag text.
#define KX_MDL_QUERY_TAG(Id, Text)                          \
  uint32_t KxGet##Id##Tag() {                               \
    static const uint32_t tag = KxSystem::KxGetTagId(Text); \
    return tag;                                             \
  }                                                         \
  const char* Kx##Id##Name() { return Text; }

KX_MDL_QUERY_TAG(MDLQueryAtomType, "MDLQueryAtomType")
KX_MDL_QUERY_TAG(MDLQueryAtomSet, "MDLQueryAtomSet")
KX_MDL_QUERY_TAG(MDLQueryAtomHCount, "MDLQueryAtomHCount")
KX_MDL_QUERY_TAG(MDLQueryAtomStereoCare, "MDLQueryAtomStereoCare")
KX_MDL_QUERY_TAG(MDLQueryAtomCharge, "MDLQueryAtomCharge")
KX_MDL_QUERY_TAG(MDLQueryAtomIsotope, "MDLQueryAtomIsotope")
KX_MDL_QUERY_TAG(MDLQueryAtomNrRingBonds, "MDLQueryAtomNrRingBonds")
KX_MDL_QUERY_TAG(MDLQueryAtomNrSubstitutions, "MDLQueryAtomNrSubstitutions")
KX_MDL_QUERY_TAG(MDLQueryAtomUnsaturated, "MDLQueryAtomUnsaturated")
KX_MDL_QUERY_TAG(MDLQueryBondType, "MDLQueryBondType")
KX_MDL_QUERY_TAG(MDLQueryBondTopology, "MDLQueryBondTopology")
KX_MDL_QUERY_TAG(MDLQueryBondStereoCare, "MDLQueryBondStereoCare")
KX_MDL_QUERY_TAG(MDLQuery, "MDLQuery")

#undef KX_MDL_QUERY_TAG

std::string KxMDLAtomSetFromV3000List(const std::string& list) {
  size_t pos = 0;
  bool exclude = false;
  // "NOT" is matched case-insensitively but must be followed directly by '['; any other text
  // yields an empty string.
  if (list.size() >= 4 && std::toupper(static_cast<unsigned char>(list[0])) == 'N' &&
      std::toupper(static_cast<unsigned char>(list[1])) == 'O' &&
      std::toupper(static_cast<unsigned char>(list[2])) == 'T' && list[3] == '[') {
    exclude = true;
    pos = 4;
  } else if (!list.empty() && list[0] == '[') {
    pos = 1;
  } else {
    return "";
  }
  const size_t close = list.find(']', pos);
  // Without a closing ']' the rest of the string is taken as the body.
  const std::string body = list.substr(pos, close == std::string::npos ? std::string::npos : close - pos);
  std::string symbols;
  unsigned count = 0;
  size_t start = 0;
  // The <= bound lets the field after the last comma be read; empty fields are skipped and not
  // counted.
  while (start <= body.size()) {
    size_t comma = body.find(',', start);
    if (comma == std::string::npos) comma = body.size();
    std::string sym = body.substr(start, comma - start);
    if (!sym.empty()) {
      // Pads or truncates each symbol to a 4-character column.
      sym.resize(4, ' ');
      symbols += sym;
      ++count;
    }
    start = comma + 1;
  }
  if (!symbols.empty()) symbols.pop_back();  // the last field is a column shorter
  char head[16];
  // Example: "[C,N]" gives count 2 and symbols "C   N  ", so the result is "  2 F C   N  ".
  std::snprintf(head, sizeof head, "%3u %c ", count, exclude ? 'T' : 'F');
  return head + symbols;
}

namespace {

// Table entries: a positive number is a fixed valence, a negative one a
// ladder (-1 a .. -5 e), 0 no entry.  Columns are the charges -3 .. +5.
constexpr int8_t kA = -1, kB = -2, kC = -3, kD = -4, kE = -5;

struct ValenceRow {
  uint8_t z;
  int8_t byCharge[9];
};

constexpr ValenceRow kValenceRows[] = {
    {1, {0, 0, 0, 1, 0, 0, 0, 0, 0}},      {3, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
    {11, {0, 0, 0, 1, 0, 0, 0, 0, 0}},     {19, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
    {37, {0, 0, 0, 1, 0, 0, 0, 0, 0}},     {55, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
    {87, {0, 0, 0, 1, 0, 0, 0, 0, 0}},     {4, {0, 0, 0, 2, 1, 0, 0, 0, 0}},
    {12, {0, 0, 0, 2, 1, 0, 0, 0, 0}},     {20, {0, 0, 0, 2, 1, 0, 0, 0, 0}},
    {38, {0, 0, 0, 2, 1, 0, 0, 0, 0}},     {56, {0, 0, 0, 2, 1, 0, 0, 0, 0}},
    {88, {0, 0, 0, 2, 1, 0, 0, 0, 0}},     {5, {2, kC, 4, 3, 2, 1, 0, 0, 0}},
    {6, {1, 2, kC, 4, 3, 2, 1, 0, 0}},     {7, {0, 1, 2, kC, 4, 3, 2, 1, 0}},
    {8, {0, 0, 1, 2, kC, 4, 3, 2, 1}},     {9, {0, 0, 0, 1, 2, kC, 4, 3, 2}},
    {13, {kB, kC, 4, 3, 2, 1, 0, 0, 0}},   {14, {kA, kB, kC, 4, 3, 2, 1, 0, 0}},
    {15, {0, kA, kB, kC, 4, 3, 2, 1, 0}},  {16, {0, 0, kA, kB, kC, 4, 3, 2, 1}},
    {17, {0, 0, 0, kA, kB, kC, 4, 3, 2}},  {31, {kB, kC, 4, 3, 0, 1, 0, 0, 0}},
    {32, {kA, kB, kC, 4, 3, 0, 1, 0, 0}},  {33, {0, kA, kB, kC, 4, 3, 0, 1, 0}},
    {34, {0, 0, kA, kB, kC, 4, 3, 0, 1}},  {35, {0, 0, 0, kA, kB, kC, 4, 3, 0}},
    {49, {kB, kC, kD, 3, 0, 1, 0, 0, 0}},  {50, {kA, kB, kC, kD, 3, 0, 1, 0, 0}},
    {82, {kA, kB, kC, kD, 3, 0, 1, 0, 0}}, {51, {0, kA, kB, kC, kD, 3, 0, 1, 0}},
    {83, {0, kA, kB, kC, kD, 3, 0, 1, 0}}, {52, {0, 0, kA, kB, kC, kD, 3, 0, 1}},
    {84, {0, 0, kA, kB, kC, kD, 3, 0, 1}}, {53, {0, 0, 0, kA, kB, kC, kD, 3, 0}},
    {85, {0, 0, 0, kA, kB, kC, kD, 3, 0}}, {81, {kB, kC, kD, kE, 0, 0, 0, 0, 0}},
};

struct ValenceTable {
  // Rows cover atomic numbers 0 to 103 and start zeroed, so elements without a listed row have no
  // entry for any charge.
  int8_t entry[104][9] = {};
  constexpr ValenceTable() {
    for (const ValenceRow& row : kValenceRows)
      for (int c = 0; c < 9; ++c) entry[row.z][c] = row.byCharge[c];
  }
};
constexpr ValenceTable kValenceTable;

constexpr int kLadders[5][4] = {{1, 3, 5, 7}, {2, 4, 6, 0}, {3, 5, 0, 0}, {2, 4, 0, 0}, {1, 3, 0, 0}};

}  // namespace

// Out-of-range atomic numbers or charges, and empty entries, return the given valence unchanged. A
// ladder returns its smallest rung not below valence, or its top rung if valence exceeds them all.
// Example: neutral sulfur (16) has entry kB, the ladder {2, 4, 6}; valence 3 gives 4 and valence 7
// gives 6.
int KxMDLDefaultValence(unsigned int atomicNumber, int charge, int valence) {
  if (atomicNumber > 103 || charge < -3 || charge > 5) return valence;
  const int entry = kValenceTable.entry[atomicNumber][charge + 3];
  if (entry > 0) return entry;
  if (entry == 0) return valence;
  const int* rungs = kLadders[-entry - 1];
  int top = rungs[0];
  for (int i = 0; i < 4 && rungs[i] != 0; ++i) {
    if (rungs[i] >= valence) return rungs[i];
    top = rungs[i];
  }
  return top;
}

int KxMDLImplicitHCount(const KxAtomBase& atom) {
  const int valence = static_cast<int>(atom.GetExplicitValence());
  const int d = KxMDLDefaultValence(atom.GetAtomicNum(), atom.GetFormalCharge(), valence);
  // Never negative: an atom already above its default valence gets 0. Example: neutral nitrogen
  // uses ladder {3, 5}; explicit valence 2 gives 3, so 1 hydrogen.
  return d > valence ? d - valence : 0;
}

}  // namespace KxChem
