// Element perception of ATOM/HETATM records: the element columns 77-78 when
// they are trustworthy, else the atom name read by the residue's known
// naming habits (indented one-letter elements, het groups that start
// one-letter names in column 13, hydrogens written from column 13). Columns
// that state the element unknown ("X") hold for every residue.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "chem/formats/pdb/pdb_read.h"
#include "chem/perception/element_data.h"

namespace KxChem {

namespace {

// Packs the first three characters into one 24-bit value, the first in the highest byte, so a
// residue name compares as one integer. The argument must have at least three readable characters.
// Being constexpr, it also builds the case labels of the rule switches below.
constexpr uint32_t Key(const char* s) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[2]));
}

// An amino acid's atom names that start in column 13 with H or D read as hydrogen. A two-letter
// reading of 60 here becomes nitrogen.
constexpr const char* kAminoAcids[] = {
    "ACE", "ALA", "ARG", "ASN", "ASP", "ASX", "CSH", "CSS", "CYH", "CYS", "CYX", "DIL", "DLE", "DTH",
    "DVA", "GLN", "GLU", "GLX", "GLY", "HID", "HIE", "HIP", "HIS", "HYP", "ILE", "LEU", "LYS", "MET",
    "NHE", "NME", "PCA", "PHE", "PRO", "PTR", "SER", "THR", "TRP", "TRY", "TYR", "UNK", "VAL"};

// Names are right-justified with blanks to three characters, so their keys match columns 18-20 as
// read.
constexpr const char* kNucleotides[] = {"  A", "  C", "  G", "  T", "  U", " +U", " DA", " DC",
                                        " DG", " DT", " DU", " YG", "1MA", "1MG", "2MG", "5MC",
                                        "5MU", "7MG", "H2U", "M2G", "OMC", "OMG", "PSU"};

// A name starting with H in these residues is hydrogen. Unlike the amino acid and nucleotide
// tables, a leading D gets no such treatment.
constexpr const char* kHydrogenNames[] = {"ACO", "BAP", "BMY", "CBP", "CBR", "CEH", "HDM", "HEH",
                                          "MN6", "NBP", "NGR", "SAD", "SAE", "VAN", "VAX"};

// Het groups that start a one-letter element's name in column 13. Column13Rule handles the
// exceptions. Otherwise the first character, then the second, gives the element.
constexpr const char* kColumn13[] = {"0Z6", "176", "177", "178", "23S", "32S", "32T", "783", "785", "ACO",
                                     "AGF", "AIZ", "BAP", "BPS", "BPY", "CGU", "CNF", "COT", "D05", "EOV",
                                     "FVF", "GLI", "GM2", "HC4", "HEH", "IHN", "LCX", "MAL", "MFC", "MON",
                                     "NCS", "OBP", "P5P", "PII", "ROM", "SAD", "SAE", "TGF", "ZED"};

// Columns 77-78 of these residues decide nothing. The exceptions are an "X" element and a hydrogen
// confirmed for a name starting with H.
constexpr const char* kIgnoreElementColumns[] = {
    "  A", "  C", "  G", "  U", " CA", " CL", " DA", " DC", " DG", " FE", " O ", " ZN", "123", "3AA", "5MU", "669",
    "A3D", "ALA", "APR", "ARG", "ARM", "ASN", "ASP", "ASX", "C8E", "CBP", "CMA", "CMO", "COA", "CRI", "CS8", "CSD",
    "CYS", "FAD", "FTT", "GLN", "GLU", "GLY", "HEM", "HIS", "HOH", "ILE", "IUM", "LEU", "LYS", "MET", "MMT", "MSE",
    "MVA", "NAD", "NAG", "NAH", "NAP", "NDP", "NHM", "NLN", "NMX", "PHE", "PRO", "PTR", "SER", "SNG", "SO4", "SSG",
    "TER", "THR", "TNK", "TRP", "TYR", "UD2", "UMP", "UMQ", "UNK", "UNX", "UQ6", "VAL"};

// The element is read from the name's second character first, then from its first.
constexpr const char* kShifted[] = {
    " BC", "101", "12A", "13P", "1AR", "2AS", "2GL", "2MC", "3AA", "3AT", "3DR", "3HC", "3PO", "4CA", "4CO", "6FA",
    "6HA", "6HC", "6HG", "6HT", "A26", "A3D", "AA6", "ABD", "AC1", "ACR", "ADJ", "ADR", "AFC", "AFP", "AHG", "AHM",
    "AIR", "ALC", "ALO", "AMP", "AMU", "AMX", "ANP", "AP0", "AP5", "APC", "APG", "APH", "APU", "AXP", "B1P", "B2V",
    "B3X", "B4P", "B9A", "BBA", "BCA", "BDA", "BLB", "BLM", "BNA", "BNR", "BU1", "C90", "CAA", "CAO", "CBS", "CCG",
    "CCI", "CCQ", "CGP", "CGS", "CH4", "CHD", "CHF", "CIC", "CMC", "CMX", "CNA", "CND", "CO6", "CO8", "COA", "COF",
    "COK", "COS", "COZ", "CPA", "CPC", "CRO", "CS8", "CSP", "D1P", "DBI", "DBP", "DCA", "DCZ", "DGD", "DGN", "DIV",
    "DMP", "EPE", "EQP", "FA9", "FAA", "FAB", "FAD", "FAE", "FAG", "FAM", "FAS", "FBP", "FCG", "FCX", "FDA", "FMN",
    "FRE", "FSM", "G0B", "G25", "G5P", "G6D", "GAC", "GAP", "GCP", "GDP", "GNP", "GP3", "GPC", "GPG", "GTP", "GTT",
    "HAV", "HAX", "HDC", "IB2", "IGL", "IIL", "LOV", "MDE", "MRR", "MRS", "MVA", "NA7", "NAC", "NAD", "NAH", "NAI",
    "NAJ", "NAL", "NAP", "NAX", "NBD", "NCG", "NDA", "NDE", "NDO", "NDP", "NHD", "NIX", "NMX", "NMY", "NZQ", "ODP",
    "P12", "P14", "PAD", "PAR", "PDI", "PMZ", "PTR", "RBF", "RFC", "RIM", "S2A", "SEP", "SFC", "SND", "SPF", "T5A",
    "TAD", "TAP", "THO", "TPO", "TRE", "TUX", "UP5", "UR2", "XR2", "YE1", "ZAF", "ZID"};

// Catches a dropped comma between entries: adjacent string literals would join into one, and the
// count would shrink.
static_assert(std::size(kAminoAcids) == 41 && std::size(kNucleotides) == 23 && std::size(kHydrogenNames) == 15 &&
              std::size(kColumn13) == 39 && std::size(kIgnoreElementColumns) == 76 && std::size(kShifted) == 188);

// Which of the tables hold a residue name: one lookup per atom.
enum Table : uint8_t {
  // Each table has its own bit, so a name found in several tables gets one OR'd mask.
  kAminoAcid = 1,
  kNucleotide = 2,
  kHydrogenName = 4,
  kColumn13Name = 8,
  kIgnoreColumns = 16,
  kShiftedName = 32,
};

// Maps every residue key to the mask of tables that hold it. The map is a vector sorted by key and
// searched by binary search.
class Tables {
 public:
  // Example: "ALA" is in the amino acid and ignore-columns tables. It enters as two pairs, which
  // the merge below joins into one entry with mask 1|16 = 17.
  Tables() {
    Add(kAminoAcids, kAminoAcid);
    Add(kNucleotides, kNucleotide);
    Add(kHydrogenNames, kHydrogenName);
    Add(kColumn13, kColumn13Name);
    Add(kIgnoreElementColumns, kIgnoreColumns);
    Add(kShifted, kShiftedName);
    // Pairs sort by key first, which puts all entries of one name next to each other. The merge
    // needs that.
    std::sort(entries_.begin(), entries_.end());
    // Merge the entries of one name into one mask.
    size_t out = 0;
    // Compacts the vector in place. Since out never passes i, a write never lands on an entry
    // still to be read.
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (out > 0 && entries_[out - 1].first == entries_[i].first) entries_[out - 1].second |= entries_[i].second;
      else entries_[out++] = entries_[i];
    }
    entries_.resize(out);
  }

  // Every stored mask is at least 1, so {key, 0} sorts just before any entry of that key, and
  // lower_bound lands on it. A name in no table gives 0.
  uint8_t Of(uint32_t key) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), std::pair<uint32_t, uint8_t>{key, 0});
    return it != entries_.end() && it->first == key ? it->second : 0;
  }

 private:
  // Taking the array by reference keeps its length N, so one template serves each of the six table
  // sizes.
  template <size_t N>
  void Add(const char* const (&names)[N], uint8_t bit) {
    for (const char* name : names) entries_.emplace_back(Key(name), bit);
  }
  std::vector<std::pair<uint32_t, uint8_t>> entries_;
};

// The static local is built once, on first use; the language makes that initialisation
// thread-safe. Each later call shares the same sorted entries.
const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// The element of a one- or two-character symbol; 0 when unknown.
unsigned Element(char a, char b = ' ') {
  const char symbol[3] = {a, b, '\0'};
  return KxGetAtomicNum(symbol);
}

// All four name characters are compared, so `text` must be exactly four characters long to match.
bool Is(const char* n, const char* text) { return std::string_view(n, 4) == text; }
bool Pair(char a, char b, const char* two) { return a == two[0] && b == two[1]; }

// Names whose column 13 is blank.
unsigned IndentedRule(uint32_t r, const char* n) {
  // Gives 0 when no residue-specific rule applies. The caller then tries column 14 alone, then
  // column 15.
  switch (r) {
    case Key("T1A"): return Is(n, " AS ") ? 33 : 0;
    case Key("UNL"): return Is(n, " 01 ") ? 8 : 0;
    case Key("ZD6"): return Is(n, " BR ") ? 35 : 0;
    case Key("SNG"): return Is(n, " SE ") ? 34 : 0;
    // Only columns 14-15 are checked here, so any name beginning " FE" is iron.
    case Key("FS4"): return Pair(n[1], n[2], "FE") ? 26 : 0;
    case Key("HEM"):
    case Key("FES"):
    case Key("DDH"): return Is(n, " FE ") ? 26 : 0;
    case Key("NAD"):
      // For NAD the leading N is only a prefix. " NC.", " NO." and " NP." give carbon, oxygen and
      // phosphorus, and any other name gets no rule.
      if (n[1] != 'N') return 0;
      return n[2] == 'C' ? 6 : n[2] == 'O' ? 8 : n[2] == 'P' ? 15 : 0;
    case Key("SN2"):
    case Key("6CP"):
    case Key("679"): return Pair(n[1], n[2], "CL") ? 17 : 0;
    case Key("CDY"):
    case Key("EFZ"):
    // " CL" is the right-justified residue name, as it stands in columns 18-20.
    case Key(" CL"): return Is(n, " CL ") ? 17 : 0;
    case Key(" MG"): return Is(n, " MG ") ? 12 : 0;
    case Key(" NI"): return Is(n, " NI ") ? 28 : 0;
    case Key("3AA"): return Is(n, " NP ") ? 15 : 0;
    default: return 0;
  }
}

// Het groups of the column-13 table.
unsigned Column13Rule(uint32_t r, const char* n) {
  // Chlorine written from column 13. Several het groups below accept it in addition to their own
  // names.
  const bool cl12 = Pair(n[0], n[1], "CL");
  switch (r) {
    case Key("23S"):
      // The first letter is tested before "SE", so a name starting with C, N or O never reaches
      // the selenium check.
      if (n[0] == 'C') return 6;
      if (n[0] == 'N') return 7;
      if (n[0] == 'O') return 8;
      return Pair(n[0], n[1], "SE") ? 34 : 0;
    case Key("32S"): return Pair(n[0], n[1], "SE") ? 34 : 0;
    case Key("CNF"):
      if (Pair(n[0], n[1], "FE")) return 26;
      return n[0] == 'O' ? 8 : 0;
    case Key("176"):
    case Key("177"):
    case Key("ROM"): return cl12 ? 17 : 0;
    case Key("ACO"):
      // "CO" in columns 13-14 means cobalt. It is tested before the P-prefixed names, whose second
      // letter gives the element.
      if (Pair(n[0], n[1], "CO")) return 27;
      if (n[0] != 'P') return 0;
      return n[1] == 'C' ? 6 : n[1] == 'N' ? 7 : n[1] == 'O' ? 8 : n[1] == 'S' ? 16 : 0;
    case Key("AIZ"): return cl12 || Is(n, "8CL2") ? 17 : 0;
    case Key("D05"): return cl12 || Pair(n[1], n[2], "CL") ? 17 : 0;
    case Key("MON"): return cl12 || Is(n, "3CL3") ? 17 : 0;
    case Key("SAD"):
    case Key("SAE"):
      // The three spellings of the selenium name come first. Only then do N-prefixed names give C,
      // O or P from their second character.
      if (Is(n, "NSE1") || Is(n, "SEN1") || Is(n, "SE1N")) return 34;
      if (n[0] != 'N') return 0;
      return n[1] == 'C' ? 6 : n[1] == 'O' ? 8 : n[1] == 'P' ? 15 : 0;
    default: return 0;
  }
}

// A plain ASCII range test, with no locale lookup.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

// Builds a fresh cache on each call, so every atom pays for a table search. Callers reading many
// lines pass their own cache instead.
void KxGetPDBAtomElement(std::string_view line, KxAtomBase& atom) {
  KxPDBElementCache cache;
  KxGetPDBAtomElement(line, atom, cache);
}

// The argument order matters: the fourth character of the name is read before its second and third
// only when columns 13-15 are blank.
void KxGetPDBAtomElement(std::string_view line, KxAtomBase& atom, KxPDBElementCache& cache) {
  // Columns beyond the end of the line read as blanks.
  auto at = [&line](size_t column) { return column - 1 < line.size() ? line[column - 1] : ' '; };
  // The atom name, columns 13-16. Short lines are padded with blanks.
  const char n[4] = {at(13), at(14), at(15), at(16)};
  // The residue name, columns 18-20.
  const char residue[3] = {at(18), at(19), at(20)};
  const uint32_t r = Key(residue);  // 24 bits: never the cache's "no name"
  // Atoms of one residue usually come in a row. Keeping the last key and mask skips the binary
  // search for all but the first atom.
  if (r != cache.key) {
    cache.key = r;
    cache.tables = GetTables().Of(r);
  }
  const uint8_t tables = cache.tables;

  // The element columns count unless the residue is one whose columns are
  // ignored; the name then decides, and reads the columns only for a name
  // starting with H. Each side is read only where it can decide.
  const bool columnsCount = !(tables & kIgnoreColumns);
  // True once the element columns have yielded an element, or have stated it unknown.
  bool columnValid = false;
  unsigned columnZ = 0;
  // Column 79 is read only to spot a two-letter symbol shifted one column to the right.
  const char e1 = at(77), e2 = at(78), e3 = at(79);
  // An element the columns state as unknown ("X", a lone pair or dummy
  // atom) stays unknown whatever the residue: no name guess (a lone pair
  // named "LP1" as phosphorus) overrides it.
  const bool statedUnknown = line.size() >= 78 && e1 == ' ' && e2 == 'X';
  if (line.size() >= 78 && (columnsCount || n[0] == 'H' || statedUnknown)) {
    // When column 77 is blank and columns 78-79 spell CL, CA, SE or FE, the columns are left
    // invalid. Reading them would otherwise yield the lone C, S or F.
    if (e1 == ' ') {
      if (e2 == 'X') {
        // Valid with columnZ 0, so the atom ends with no element.
        columnValid = true;
      } else if (!((e2 == 'C' && (e3 == 'L' || e3 == 'A')) || ((e2 == 'S' || e2 == 'F') && e3 == 'E'))) {
        columnZ = Element(e2);
        columnValid = columnZ != 0;
      }
    } else if (e2 != ' ') {
      // A two-letter symbol in columns 77-78. A nonblank 77 with a blank 78 is never accepted.
      columnZ = Element(e1, e2);
      columnValid = columnZ != 0;
    }
  }

  unsigned z = 0;
  char c = ' ';
  // Example: water is in the ignore-columns table, but " X" in columns 77-78 still gives element 0
  // through statedUnknown.
  if (columnValid && (columnsCount || statedUnknown)) {
    z = columnZ;
    c = e2;
  } else if (n[0] == ' ') {
    // Column 13 is blank. " UNK" and " UNX" stay unknown.
    if ((n[1] == 'U' && n[2] == 'N' && (n[3] == 'K' || n[3] == 'X'))) {
      z = 0;
    } else if (n[1] == ' ' && n[2] == ' ') {
      // Only column 16 holds text ("   X"), so that one letter is the element.
      z = Element(n[3]);
      c = n[3];
    } else if (IsLower(n[2])) {
      // A lowercase column 15 marks a two-letter symbol in columns 14-15, as in " Fe ".
      z = Element(n[1], n[2]);
    } else {
      // A residue rule first, then column 14 as a one-letter symbol.
      z = IndentedRule(r, n);
      if (z == 0) {
        z = Element(n[1]);
        c = n[1];
      }
      // Last resort is a fixed set of letters in column 15. Example: " 1HB" fails on '1', then 'H'
      // gives hydrogen with c = 'H'.
      if (z == 0) {
        switch (n[2]) {
          case 'C': z = 6; break;
          case 'H': z = 1; break;
          case 'N': z = 7; break;
          case 'O': z = 8; break;
          case 'P': z = 15; break;
          case 'S': z = 16; break;
          default: z = 0;
        }
        c = n[2];
      }
    }
  } else if (Is(n, "UNK ")) {
    // "UNK " starting in column 13 stays unknown.
    z = 0;
  } else if (n[0] == 'H') {
    // Any z of 1 from this branch keeps c = 'H', so no isotope is set.
    c = 'H';
    // The columns may have been read here even for an ignore-columns residue, because the name
    // starts with H.
    if ((columnValid && columnZ == 1) || (tables & kAminoAcid) || (tables & kNucleotide) || (tables & kHydrogenName) ||
        (tables & kShiftedName)) {
      z = 1;
    } else {
      // In other residues the first two characters are tried as a two-letter symbol. Hydrogen is
      // the fallback.
      z = Element('H', n[1]);
      if (z == 0) z = 1;
    }
  } else if (n[0] == 'D') {
    // With c = 'D', a result of 1 gets isotope 2 at the end.
    c = 'D';
    if ((tables & kAminoAcid) || (tables & kNucleotide)) {
      z = 1;
    } else if (r == Key("DGD") && n[1] == 'C') {
      // In DGD, names starting "DC" and "DO" are carbon and oxygen, not deuterium.
      z = 6;
    } else if (r == Key("DGD") && n[1] == 'O') {
      z = 8;
    } else {
      z = Element('D', n[1]);
      if (z == 0) z = 1;
    }
  } else {
    // Each branch below tries the symbol it trusts most first. c follows the character that gave
    // the element.
    c = n[0];
    if ((tables & kShiftedName)) {
      z = Element(n[1]);
      c = n[1];
      if (z == 0) {
        z = Element(n[0]);
        c = n[0];
      }
    } else if ((tables & kColumn13Name)) {
      // The residue rule first, then column 13 alone, then column 14. When the rule or column 13
      // gives the element, c stays n[0].
      z = Column13Rule(r, n);
      if (z == 0) z = Element(n[0]);
      if (z == 0) {
        z = Element(n[1]);
        c = n[1];
      }
    } else if (IsDigit(n[0])) {
      // A leading digit, as in "1CB ", puts the element in column 14.
      z = Element(n[1]);
      c = n[1];
    } else if (IsDigit(n[1])) {
      // A digit in column 14, as in "C1  ", makes column 13 a one-letter element, so this is
      // carbon and not a two-letter symbol.
      z = Element(n[0]);
    } else {
      // Two letters first, then the second letter alone.
      z = Element(n[0], n[1]);
      if (z == 0) {
        z = Element(n[1]);
        c = n[1];
      }
      // Example: a left-shifted "ND1 " in an amino acid reads as element 60 through the symbol Nd,
      // and is set to nitrogen.
      if (z == 60 && (tables & kAminoAcid)) z = 7;
    }
  }

  // z may be 0: the atom is then given no element.
  atom.SetAtomicNum(z);
  // Isotopes are set only for hydrogen. c holds the character it came from, so D means deuterium
  // and T tritium.
  if (z == 1) {
    if (c == 'D' || c == 'd') atom.SetIsotope(2);
    else if (c == 'T' || c == 't') atom.SetIsotope(3);
  }
}

}  // namespace KxChem
