#pragma once
// Helpers shared by the molfile readers and writers of this folder.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chem/formats/mdl/mdl_read.h"
#include "chem/molecule/mol_base.h"
#include "system/byte_stream.h"
#include "system/tag_registry.h"

namespace KxChem::mdl_internal {

// Bond depiction marks under generic-data tag 55 ("KxBondStereo").
inline constexpr uint32_t kBondStereoTag = 55;
inline constexpr unsigned kMarkHash = 1;
inline constexpr unsigned kMarkWedge = 2;
inline constexpr unsigned kMarkWavy = 5;
inline constexpr unsigned kMarkDoubleEither = 6;

// The fixed line buffer of the connection table readers: 80 characters and
// the NUL.
inline constexpr size_t kLineSize = 81;

inline uint32_t AtomParityTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("MDLAtomParity");
  return tag;
}

inline uint32_t AtomCommentTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("KxAtomComment");
  return tag;
}

// The molfile atom alias, kept where the atom comment lives.
void SetAtomAlias(KxAtomBase& atom, const std::string& text);
std::string GetAtomAlias(const KxAtomBase& atom);

// TABs become blanks up to the next multiple of 8 columns; a line that held
// one is cut to 80 characters.  `line` has room for 81 bytes.
void ExpandTabs(char* line);

inline constexpr unsigned kFormatSDF = 8;
inline constexpr unsigned kFormatRDF = 17;

// In SD files a line that begins with "$$$$" ends the record wherever it
// stands; notes it in the input's record state.
inline bool EndsRecord(const KxMDLInput& input, const char* line) {
  if (line[0] != '$' || input.format != kFormatSDF || std::strncmp(line, "$$$$", 4) != 0) return false;
  input.state.recordEnd = true;
  return true;
}

// One line of the current record: false at the end of input, and in SD files
// at the record's "$$$$" line (consumed, noted in the record state).
inline bool RecordLine(const KxMDLInput& input, std::string& line) {
  return input.in.getline(line) && !EndsRecord(input, line.c_str());
}

// One line into the 81-byte buffer, TABs expanded; its length, or -1 at the
// end of input and, in SD files, at the record's "$$$$" line.
int ReadFixedLine(const KxMDLInput& input, char* line);

// The number rule over [begin, end): digits accumulate, a '-' anywhere makes
// the value negative, everything else is skipped.
int NumberText(const char* begin, const char* end);

// A three-column field of blanks then digits to its end ("  7", " 12",
// "123"), the usual form; -1 for any other.
inline int PlainField3(const char* f) {
  const unsigned c0 = static_cast<unsigned char>(f[0]) - unsigned{'0'};
  const unsigned c1 = static_cast<unsigned char>(f[1]) - unsigned{'0'};
  const unsigned c2 = static_cast<unsigned char>(f[2]) - unsigned{'0'};
  if (c2 > 9) return -1;
  if (f[0] == ' ') {
    if (f[1] == ' ') return static_cast<int>(c2);
    return c1 <= 9 ? static_cast<int>(c1 * 10 + c2) : -1;
  }
  return c0 <= 9 && c1 <= 9 ? static_cast<int>(c0 * 100 + c1 * 10 + c2) : -1;
}

// The number field of 1-based columns [col, col + width) by the rule above.
// A field that starts beyond the line keeps `def`. Inline everywhere: called
// per field of every atom and bond line, nearly always with a constant width.
[[gnu::always_inline]] inline int NumberField(const char* line, size_t len, size_t col, size_t width, int def) {
  const size_t begin = col - 1;
  if (begin >= len) return def;
  const char* f = line + begin;
  if (width == 3 && begin + 3 <= len) {
    const int v = PlainField3(f);
    if (v >= 0) return v;
  } else if (begin + width <= len && width <= 9) {
    // Blanks, then digits to the field's end: read here. Nine digits cannot
    // pass INT_MAX.
    size_t i = 0;
    while (i < width && f[i] == ' ') ++i;
    int v = 0;
    for (; i < width; ++i) {
      const unsigned digit = static_cast<unsigned char>(f[i]) - unsigned{'0'};
      if (digit > 9) break;
      v = v * 10 + static_cast<int>(digit);
    }
    if (i == width) return v;
  }
  return NumberText(f, line + std::min(len, begin + width));
}

// "R" or "r" followed only by digits (or one digit and a blank) with a
// nonzero value that fits 32 bits.
bool IsRLabel(const char* text, size_t len, uint32_t& number);

// The completion shared by both tables: R-group atoms, Kekule orders,
// hydrogens, dimension, rings, atom stereo, MDL aromaticity, bond stereo and
// stereo groups.
struct TableFlags {
  bool aromatic = false;
  bool wedge = false;
  bool parity = false;
};
void FinishTable(const KxMDLInput& input, KxMolBase& mol, std::vector<KxMDLAtomRecord>& records,
                 const std::vector<unsigned char>& doubleMarks, const TableFlags& flags, bool v3000);

// Sizes the double-bond mark array for the bonds to come.
void ResetDoubleMarks(std::vector<unsigned char>& marks, const KxMolBase& mol, size_t bondCount);

// Writer helpers.
// Right-aligned decimal in at least `width` columns, as "%*d" gives it.
void AppendInt(std::string& out, int64_t v, int width);
// The text before the first line break.
std::string FirstLine(const char* text);
// The symbol both tables write; `rgroup` receives an "R#" atom's number.
std::string AtomSymbol(const KxAtomBase& atom, unsigned& rgroup);
// The bond's KxBondStereo mark, 0 when none.
unsigned BondMark(const KxBondBase& bond);
// A stereogenic double bond without stereo, drawn as either.
bool IsEitherDouble(const KxBondBase& bond);
// "MDLAtomParity", 0 when absent.
unsigned AtomParity(const KxAtomBase& atom);
// Group types 1 abs, 2 or, 3 and.
bool IsMDLStereoGroup(const KxGroupBase& g);

inline bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}
inline bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

}  // namespace KxChem::mdl_internal
