/*
 * Maps residue names and four-character PDB atom names to the fixed small numbers declared in the
 * header, and maps numbers back to names. Names sit in tables indexed by number. At compile time
 * each name and each residue alias is packed into an integer, and the pairs are insertion-sorted,
 * so a name lookup is one binary search that gives 0 when nothing matches. The atom-name lookup
 * applies the ion, hydrogen and deuterium rules first, then the exact match with
 * asterisk-for-prime handling. All data is constant, so no call depends on an earlier one.
 */
#include "chem/biopolymer/residue_names.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace KxChem {

namespace {

// An alias spelling and the residue number it stands for.
struct NameEntry {
  const char* name;
  uint16_t index;
};

// Residue names by KxResidueIndex; null for unused numbers.
constexpr std::array<const char*, 159> kResidueNames = {
    nullptr, "ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU",
    "GLY", "HIS", "ILE", "LEU", "LYS", "MET", "PHE", "PRO",
    "SER", "THR", "TRP", "TYR", "VAL", "UNK", "ASX", "GLX",
    "ASH", "CYX", "CYH", "CYM", "GLH", "HID", "HIE", "HIP",
    "LYN", "TYM", nullptr, "  A", "  C", "  G", "  I", "  T",
    "  U", " DA", " DC", " DG", " DI", " DT", " DU", nullptr,
    nullptr, nullptr, "1MA", "2MG", "5MC", "5MU", "7MG", "H2U",
    "M2G", "OMC", "OMG", "PSU", "YG ", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "ABA", "ACE",
    "CGU", "CME", "CSD", "FOR", "HSE", "HYP", "HYL", "LYZ",
    "MEN", "MLE", "MLY", "MSE", "ORN", "PCA", "PTR", "SAR",
    "SEP", "TAU", "TPO", nullptr, nullptr, nullptr, nullptr, "LIG",
    "MOL", "UNL", nullptr, nullptr, " BR", " CL", "ADP", "AF3",
    "ALF", "ATP", "BME", "DMS", "EDO", "EOH", "FAD", "GOL",
    "HEM", "HOH", "IOD", "MOH", "NAD", "NAG", "PEO", "PER",
    "PO2", "PO4", "SO2", "SO4", " SX", "NME", "NHE", "CIP",
    "CIM", " RU", " SB", "  V", " MN", "MN3", " FE", "FE2",
    " CO", "CO3", " NI", "3NI", "CU1", " CU", " Y1", "YT3",
    "4MO", "6MO", " EU", "EU3", " AU", "AU3", "PT4", " PT",
    "IR3", " IR", " OS", "OS4", " YB", "YB2", "4TI",
};
// Further spellings accepted by the name lookup.
constexpr NameEntry kResidueAliases[] = {
    {"CSS", 5}, {"TRY", 18}, {"CSX", 25}, {"CSH", 26}, {"ADE", 35}, {"CYT", 36}, {"GUA", 37}, {"THY", 39}, {"URA", 40}, {" YG", 60}, {"D2O", 113}, {"DIS", 113}, {"DOD", 113}, {"H2O", 113}, {"OD2", 113}, {"OH2", 113}, {"SOL", 113}, {"TIP", 113}, {"WAT", 113}, {"SUL", 123},
};
// PDB atom names by KxPDBAtomIndex; null for unused numbers.
constexpr std::array<const char*, 159> kPDBAtomNames = {
    nullptr, " N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " OG ",
    " SG ", " CG1", " OG1", " CG2", " CD ", " OD ", " SD ", " CD1",
    " ND1", " OD1", " CD2", " ND2", " OD2", "SE  ", " CE ", " NE ",
    " OE ", " CE1", " NE1", " OE1", " CE2", " NE2", " OE2", " CE3",
    " OE3", " OE4", " CZ ", " NZ ", " CZ2", " CZ3", " OH ", " CH1",
    " NH1", " CH2", " NH2", " CH3", " OXT", " H  ", " H1 ", " H2 ",
    " H3 ", nullptr, " P  ", " O1P", " O2P", " O5'", " C5'", " C4'",
    " O4'", " C3'", " O3'", " C2'", " O2'", " C2A", " C1'", " N9 ",
    " C8 ", " N7 ", " C5 ", " C6 ", " O6 ", " N6 ", " N1 ", " C2 ",
    " O2 ", " N2 ", " CM5", " N3 ", " C3 ", " C4 ", " O4 ", " N4 ",
    " CM7", " C5M", " O3P", " CM1", " CM2", " C10", " C11", " C12",
    " C13", " C14", " C15", " C16", " O17", " O18", " C19", " N20",
    " C21", " O22", " O23", " C24", nullptr, nullptr, nullptr, " HA ",
    " HA2", " HA3", " HB ", " HB1", " HB2", " HB3", " HG ", " HG1",
    " HG2", " HG3", "HG11", "HG12", "HG13", "HG21", "HG22", "HG23",
    " HD ", " HD1", " HD2", " HD3", "HD11", "HD12", "HD13", "HD21",
    "HD22", "HD23", " HE ", " HE1", " HE2", " HE3", "HE11", "HE12",
    "HE21", "HE22", " HZ ", " HZ1", " HZ2", " HZ3", " HH ", " HH2",
    "HH11", "HH12", "HH21", "HH22", "HH31", "HH32", "HH33", " HN1",
    " HN2", " H' ", " H1P", " H2P", " H3P", "NA  ", "CL  ",
};

// Names packed into one integer, first character in the high byte, so that a
// lookup is one binary search over integers.
constexpr uint32_t Byte(char c) { return static_cast<unsigned char>(c); }
// Byte goes through unsigned char, so a byte such as 0xC8 stays in its own eight bits instead of
// sign-extending over the others; "ALA" packs to 0x414C41.
constexpr uint32_t Pack3(char c1, char c2, char c3) { return Byte(c1) << 16 | Byte(c2) << 8 | Byte(c3); }
// All four characters count, blanks included, so " CA " and "CA  " are different keys.
constexpr uint32_t Pack4(char c1, char c2, char c3, char c4) {
  return Byte(c1) << 24 | Byte(c2) << 16 | Byte(c3) << 8 | Byte(c4);
}

// A packed name and its number; the binary searches run over arrays of these.
struct KeyEntry {
  uint32_t key;
  uint16_t index;
};

// Insertion sort that runs at compile time; it swaps only on a strictly smaller key, so equal keys
// keep their input order.
template <size_t N>
constexpr std::array<KeyEntry, N> SortedByKey(std::array<KeyEntry, N> a) {
  for (size_t i = 1; i < N; ++i)
    for (size_t j = i; j > 0 && a[j].key < a[j - 1].key; --j) std::swap(a[j], a[j - 1]);
  return a;
}

constexpr size_t CountNames(const std::array<const char*, 159>& names) {
  size_t n = 0;
  for (const char* s : names) n += s != nullptr;
  return n;
}

// The 109 names among 1-128, the 30 ions 129-158 and the 20 aliases make 159 keys.
constexpr size_t kResidueKeyCount = CountNames(kResidueNames) + std::size(kResidueAliases);

constexpr std::array<KeyEntry, kResidueKeyCount> BuildResidueKeys() {
  std::array<KeyEntry, kResidueKeyCount> out{};
  size_t n = 0;
  // Every non-null entry goes in, ions included, so " FE" finds 134 even though
  // KxGetResidueName(134) is null.
  for (uint16_t i = 0; i < kResidueNames.size(); ++i)
    if (const char* s = kResidueNames[i]) out[n++] = {Pack3(s[0], s[1], s[2]), i};
  // Each alias goes in with the number of the name it stands for, e.g. "WAT" with 113.
  for (const NameEntry& e : kResidueAliases) out[n++] = {Pack3(e.name[0], e.name[1], e.name[2]), e.index};
  return SortedByKey(out);
}

// Same for the 154 non-null atom names, compared on all four characters.
constexpr std::array<KeyEntry, CountNames(kPDBAtomNames)> BuildAtomKeys() {
  std::array<KeyEntry, CountNames(kPDBAtomNames)> out{};
  size_t n = 0;
  for (uint16_t i = 0; i < kPDBAtomNames.size(); ++i)
    if (const char* s = kPDBAtomNames[i]) out[n++] = {Pack4(s[0], s[1], s[2], s[3]), i};
  return SortedByKey(out);
}

constexpr auto kResidueKeys = BuildResidueKeys();
constexpr auto kAtomKeys = BuildAtomKeys();

constexpr std::array<uint32_t, 5> BuildBackboneKeys() {
  std::array<uint32_t, 5> out{};
  for (size_t i = 0; i < out.size(); ++i) {
    // Entries 1-5 are " N  ", " CA ", " C  ", " O  " and " CB "; out[i] holds the key of number i
    // + 1.
    const char* s = kPDBAtomNames[i + 1];
    out[i] = Pack4(s[0], s[1], s[2], s[3]);
  }
  return out;
}
constexpr auto kBackboneKeys = BuildBackboneKeys();

template <size_t N>
unsigned int Find(const std::array<KeyEntry, N>& keys, uint32_t key) {
  // Finds the first key not below the packed name and returns its number only on an exact hit;
  // otherwise 0, the "not known" number.
  const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                   [](const KeyEntry& e, uint32_t k) { return e.key < k; });
  return it != keys.end() && it->key == key ? it->index : 0;
}

// Indexed by residue number: 0 is the zero byte, 1-20 the standard letters, then X, B, Z and the
// parent letters of 24-33 (29, "HID", gives 'H'). The literal's own terminator is not an entry,
// which the static_assert and the bound in KxGetAminoAcidOneLetterCode rely on.
constexpr char kOneLetter[] = "\0ARNDCQEGHILKMFPSTWYVXBZDCCCEHHHKY";
static_assert(sizeof(kOneLetter) - 1 == 34);

bool IsDigit13(char c) { return c >= '1' && c <= '3'; }

// Rule 2 of the atom-name lookup: hydrogen names with one leading character.
// Returns -1 when the canonical match of rule 4 is to decide.
int HydrogenIndex(char c1, char c3, char c4) {
  // The fourth character is ignored here: " H  " is 45, and "1H  " to "3H  " are 46-48 (" H1 " to
  // " H3 "). Any other first character gives 0 instead of going on to rule 4.
  if (c3 == ' ') {
    switch (c1) {
      case ' ': return 45;
      case '1': return 46;
      case '2': return 47;
      case '3': return 48;
      default: return 0;
    }
  }
  // Every spelling with a prime third, whatever c1 and c4 hold, is 153 " H' ".
  if (c3 == '\'') return 153;
  // A leading 1 or 2 wins over the last character, so "1HN " is 151 " HN1" and "XHN2" is 152; " HN
  // " reads as plain " H  " (45).
  if (c3 == 'N') {
    if (c1 == '1') return 151;
    if (c1 == '2') return 152;
    if (c4 == '1') return 151;
    if (c4 == '2') return 152;
    return c1 == ' ' && c4 == ' ' ? 45 : 0;
  }
  // With a blank first character every HZ spelling is settled here; an unlisted last character, as
  // in " HZ9", falls to 139 " HZ1".
  if (c3 == 'Z' && c1 == ' ') {
    switch (c4) {
      case ' ': return 138;
      case '2': return 140;
      case '3': return 141;
      default: return 139;
    }
  }
  // What follows handles the digit-first spellings; other first characters, as in " HA ", go to
  // the exact match.
  if (!IsDigit13(c1)) return -1;
  const int n = c1 - '1';  // 0, 1, 2
  switch (c3) {
    // " HA " has no digit form of its own, so the digit moves up by one: "1HA " is 104 " HA2",
    // "2HA " is 105 " HA3", and "3HA " matches nothing.
    case 'A': return n < 2 ? 104 + n : 0;
    case 'B': return 107 + n;
    case 'Z': return 139 + n;
    case 'G':
    case 'D': {
      // Three names per group: a blank c4 gives " HG1"-" HG3", '1' gives "HG11"-"HG13" and '2'
      // gives "HG21"-"HG23"; D runs the same way from 121, so "3HD2" is 129 "HD23".
      const int base = c3 == 'G' ? 111 : 121;
      if (c4 == ' ') return base + n;
      if (c4 == '1') return base + 3 + n;
      if (c4 == '2') return base + 6 + n;
      return 0;
    }
    // Only "1HE " to "3HE " and the first two members of the HE1 and HE2 groups have numbers.
    case 'E':
      if (c4 == ' ') return 131 + n;
      if (c4 == '1') return n < 2 ? 134 + n : 0;
      if (c4 == '2') return n < 2 ? 136 + n : 0;
      return 0;
    // The only digit form of " HH " is "2HH " (143 " HH2"); the HH1 and HH2 groups have two
    // members and HH3 has three, so "3HH3" is 150.
    case 'H':
      if (c4 == ' ') return n == 1 ? 143 : 0;
      if (c4 == '1') return n < 2 ? 144 + n : 0;
      if (c4 == '2') return n < 2 ? 146 + n : 0;
      if (c4 == '3') return 148 + n;
      return 0;
    default: return -1;
  }
}

// Rule 4: the table's names, and the primed sugar and phosphate names with an
// asterisk for the prime.
KxPDBAtomIndex CanonicalIndex(char c1, char c2, char c3, char c4) {
  // The asterisk form counts only when the primed name is one of 53-60 or 62, the sugar and
  // phosphate names: " C1*" gives 62, and any other asterisk gives 0.
  if (c4 == '*') {
    const KxPDBAtomIndex i = Find(kAtomKeys, Pack4(c1, c2, c3, '\''));
    return (i >= 53 && i <= 60) || i == 62 ? i : 0;
  }
  // The backbone names and the beta carbon, most of the names asked, before
  // the search.
  const uint32_t key = Pack4(c1, c2, c3, c4);
  for (KxPDBAtomIndex i = 1; i <= 5; ++i)
    if (key == kBackboneKeys[i - 1]) return i;
  return Find(kAtomKeys, key);
}

}  // namespace

// Numbers above 128 (the ions) and unused numbers give null; 0 lands on the table's null first
// entry.
const char* KxGetResidueName(KxResidueIndex index) { return index <= 128 ? kResidueNames[index] : nullptr; }

KxResidueIndex KxGetResidueIndexFromName(const char* name) {
  // The three checks stop at the first zero byte, so nothing past the terminator is read; the
  // fourth character must then be the terminator or a blank.
  if (!name || !name[0] || !name[1] || !name[2]) return 0;
  if (name[3] != '\0' && name[3] != ' ') return 0;
  // For example, "HOH XYZ" packs "HOH" and finds 113.
  return Find(kResidueKeys, Pack3(name[0], name[1], name[2]));
}

KxResidueIndex KxGetResidueIndex(const KxResidue& residue) {
  return KxGetResidueIndexFromName(residue.name.c_str());
}

KxResidueIndex KxGetAtomResidueIndex(const KxAtomBase& atom) { return KxGetResidueIndex(KxAtomGetResidue(atom)); }

char KxGetAminoAcidOneLetterCode(KxResidueIndex index) {
  // The bound leaves out the literal's terminator: 0-33 are valid, and 34 and above give the zero
  // character.
  return index < sizeof(kOneLetter) - 1 ? kOneLetter[index] : '\0';
}

// 21 is "UNK".
bool KxIsStandardAminoAcidIndex(KxResidueIndex index) { return index >= 1 && index <= 31 && index != 21; }

bool KxIsStandardAminoAcid(const KxResidue& residue) { return KxIsStandardAminoAcidIndex(KxGetResidueIndex(residue)); }

const char* KxGetPDBAtomName(KxPDBAtomIndex index) {
  return index < kPDBAtomNames.size() ? kPDBAtomNames[index] : nullptr;
}

KxPDBAtomIndex KxGetPDBAtomIndexFromName(const char* name) {
  if (!name) return 0;
  char c[4] = {0, 0, 0, 0};
  // At most four characters are copied, stopping at the terminator, and zeros fill the rest: "CA"
  // becomes 'C','A',0,0, which matches no name.
  for (int i = 0; i < 4 && name[i]; ++i) c[i] = name[i];
  // The ion test runs first and looks at only two characters, so "NAXY" and "NA" are both 157.
  if (c[0] == 'N' && c[1] == 'A') return 157;
  if (c[0] == 'C' && c[1] == 'L') return 158;
  // With H second, the first characters B, D, H, R and T skip the hydrogen rule; any other first
  // character tries it and falls back to the exact match when it returns -1.
  if (c[1] == 'H') {
    switch (c[0]) {
      case 'B':
      case 'D':
      case 'H':
      case 'R':
      case 'T':
        break;
      default: {
        const int h = HydrogenIndex(c[0], c[2], c[3]);
        if (h >= 0) return static_cast<KxPDBAtomIndex>(h);
        return CanonicalIndex(c[0], c[1], c[2], c[3]);
      }
    }
    // Deuterium: "DH22" reads as "HH22" (147), while "DH23" has no "HH23" to match and gives 0.
    if (c[0] == 'D' && IsDigit13(c[2]) && IsDigit13(c[3])) return CanonicalIndex('H', 'H', c[2], c[3]);
  }
  // Other first characters with H second, and every name without H second, go straight to the
  // exact match.
  return CanonicalIndex(c[0], c[1], c[2], c[3]);
}

// The name must already be in four-column form; "N" gives 0.
KxPDBAtomIndex KxGetPDBAtomIndex(const KxAtomBase& atom) { return KxGetPDBAtomIndexFromName(atom.GetName()); }

}  // namespace KxChem
