#include "chem/formats/pdb/pdb_read.h"

#include <fast_float/fast_float.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chem/biopolymer/link_bond.h"
#include "chem/biopolymer/stated_oxide_anions.h"
#include "chem/formats/cif/cif_read.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/molecule/atom_bond.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/generic_data_blocks.h"
#include "system/generic_data_holder.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

// Columns `first` to `last` (from 1) of the line, shortened or empty where
// the line ends first.
[[gnu::always_inline]] inline std::string_view Cols(std::string_view line, size_t first, size_t last) {
  if (first - 1 >= line.size()) return {};
  const size_t n = std::min(last - first + 1, line.size() - (first - 1));
  return {line.data() + first - 1, n};
}

// One column; a blank beyond the end of the line.
[[gnu::always_inline]] inline char Col(std::string_view line, size_t column) { return column - 1 < line.size() ? line[column - 1] : ' '; }

// Record names are compared byte by byte: a library call per comparison
// costs more than the comparison.
template <size_t N>
bool StartsWith(std::string_view line, const char (&prefix)[N]) {
  if (line.size() < N - 1) return false;
  for (size_t i = 0; i < N - 1; ++i)
    if (line[i] != prefix[i]) return false;
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Eight bytes at a time from the end: kept header lines carry up to 70
// blanks of padding, and a byte-wise loop over them was the main cost of
// keeping a line. The last word with text in it gives its trailing blanks
// at once too: a byte loop there mispredicts on most lines.
std::string_view TrimRight(std::string_view s) {
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  size_t n = s.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + n - 8, 8);
    if (word != kBlanks) {
      // Little endian: the word's last bytes are its highest, and a blank
      // is a zero byte of the difference.
      if constexpr (std::endian::native == std::endian::little)
        return s.substr(0, n - static_cast<size_t>(std::countl_zero(word ^ kBlanks)) / 8);
      break;
    }
    n -= 8;
  }
  while (n != 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return TrimRight(s);
}

// The numeric field as the scanf family sees it: at most `width` (and 11)
// characters, leading white space skipped, then an optional sign.
inline std::string_view NumberText(std::string_view text, size_t width, bool& negative) {
  size_t n = text.size() < width ? text.size() : width;
  if (n > 11) n = 11;
  const char* p = text.data();
  const char* end = p + n;
  while (p != end && IsSpace(*p)) ++p;
  negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  return {p, static_cast<size_t>(end - p)};
}

// The usual field, "-12.345": at most 15 digits with an optional point.
// Mantissa and power of ten are exact doubles, so their quotient is the
// correctly rounded value that a full conversion gives. False for anything
// else (exponents, words, trailing text), which takes the full path.
inline bool PlainDecimal(std::string_view t, double& out) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
                                      1e14, 1e15};
  int64_t mantissa = 0;
  int digits = 0, decimals = -1;
  for (const char c : t) {
    if (c == ' ') break;  // the conversion ends here; what follows is not read
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + (c - '0');
      ++digits;
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (digits == 0 || digits > 15) return false;
  out = static_cast<double>(mantissa) / kPow10[decimals < 0 ? 0 : decimals];
  return true;
}

[[gnu::noinline]] double FullDouble(std::string_view t) {
  if (t.empty() || t.front() == '+' || t.front() == '-') return 0.0;
  double value = 0.0;
  const auto r = fast_float::from_chars(t.data(), t.data() + t.size(), value);
  if (r.ec != std::errc() || r.ptr == t.data()) return 0.0;
  return value;
}

double SlowDouble(std::string_view text, size_t width) {
  bool negative;
  const std::string_view t = NumberText(text, width, negative);
  double value;
  if (!PlainDecimal(t, value)) value = FullDouble(t);
  return negative ? -value : value;
}

// The common field in one pass: blanks, a sign, digits, a point, digits,
// then the end of the field or a blank. Anything else takes the general
// path, which gives the same value for these fields.
inline double ParseDouble(std::string_view text, size_t width) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
  const char* p = text.data();
  const char* end = p + std::min<size_t>(std::min<size_t>(text.size(), width), 11);
  while (p != end && *p == ' ') ++p;
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t mantissa = 0;
  const char* digits = p;
  while (p != end && static_cast<unsigned>(*p - '0') < 10) mantissa = mantissa * 10 + (*p++ - '0');
  size_t count = static_cast<size_t>(p - digits);
  size_t decimals = 0;
  if (p != end && *p == '.') {
    const char* fraction = ++p;
    while (p != end && static_cast<unsigned>(*p - '0') < 10) mantissa = mantissa * 10 + (*p++ - '0');
    decimals = static_cast<size_t>(p - fraction);
    count += decimals;
  }
  if (count == 0 || (p != end && *p != ' ')) return SlowDouble(text, width);
  const double value = static_cast<double>(mantissa) / kPow10[decimals];
  return negative ? -value : value;
}

// The fields hold at most 11 characters, so the digits cannot overflow 64
// bits; values beyond 32 bits read as no number.
[[gnu::noinline]] int32_t SlowInt(std::string_view text, size_t width) {
  bool negative;
  const std::string_view t = NumberText(text, width, negative);
  int64_t magnitude = 0;
  size_t i = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) magnitude = magnitude * 10 + (t[i] - '0');
  if (i == 0) return 0;
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

// The usual field in one pass: blanks, an optional minus, digits; what
// follows the digits is not read, as in the general path. A field that
// starts otherwise (another white space, a plus, no digit) takes that path.
inline int32_t ParseInt(std::string_view text, size_t width) {
  const char* p = text.data();
  const char* end = p + std::min<size_t>(std::min<size_t>(text.size(), width), 11);
  while (p != end && *p == ' ') ++p;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* digits = p;
  int64_t magnitude = 0;
  while (p != end && static_cast<unsigned>(*p - '0') < 10) magnitude = magnitude * 10 + (*p++ - '0');
  if (p == digits) return SlowInt(text, width);
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

// Bytes 1-7 of a word (memory order, little-endian) as blanks, an optional
// minus and digits to the end, the first non-blank byte no later than
// `lastFirst`: false for any other word. Byte 0, the blanks and the sign are
// made '0', which leaves the value of the digits; each step then joins
// neighbouring lanes (digit pairs, then four digits, then eight). All in
// registers: bytes stored one by one and read back as a word would stall.
[[gnu::always_inline]] inline bool SignedDigits(uint64_t w, int lastFirst, uint32_t& magnitude, bool& negative) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t x = w ^ (0x20 * kOnes);
  const uint64_t nonBlank = (((x & (0x7F * kOnes)) + 0x7F * kOnes) | x) & (0x80 * kOnes) & ~uint64_t{0xFF};
  const int first = nonBlank == 0 ? 8 : std::countr_zero(nonBlank) / 8;
  if (first > lastFirst) return false;
  negative = ((w >> (8 * first)) & 0xFF) == '-';
  const int prefix = first + (negative ? 1 : 0);
  if (prefix == 8) return false;
  const uint64_t low = (uint64_t{1} << (8 * prefix)) - 1;
  w = (w & ~low) | (0x30 * kOnes & low);
  // A byte below '0' or above '9' sets its top bit in one of the two terms.
  if ((((w + 0x46 * kOnes) | (w - 0x30 * kOnes)) & (0x80 * kOnes)) != 0) return false;
  w -= 0x30 * kOnes;
  w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;
  w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;
  magnitude = static_cast<uint32_t>((w * 10000 + (w >> 32)) & 0xFFFFFFFFull);
  return true;
}

// One ANISOU value (seven columns, after at least one other) as ParseInt
// reads it, at once for the usual field: blanks, an optional minus, then
// digits to the end of the field (the word starts a byte early). Any other
// field takes ParseInt.
inline int32_t AnisouValue(const char* field) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t w;
    std::memcpy(&w, field - 1, 8);
    uint32_t magnitude;
    bool negative;
    if (SignedDigits(w, 7, magnitude, negative))
      return negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
  }
  return ParseInt({field, 7}, 7);
}

// The low `n` bytes of a word set.
constexpr uint64_t LowBytes(int n) { return n == 0 ? 0 : (uint64_t{1} << (8 * n)) - 1; }

// A decimal field of `Width` columns (ending at least eight bytes into the
// line, nothing read after it) as ParseDouble reads it, at once for the
// usual "%8.3f" coordinate or "%6.2f" occupancy and B-factor: its point
// `Decimals` columns from its end, blanks, an optional minus and digits
// before it, digits after it. The word ending with the field has the bytes
// before the field made blanks and the point taken out; blanks only before
// the point (one after it ends ParseDouble's digits). The quotient is the
// one ParseDouble forms. False for any other field, which takes ParseDouble.
template <size_t Width, int Decimals>
[[gnu::always_inline]] inline bool UsualFixedPoint(const char* field, double& out) {
  static_assert(Width <= 8 && (Decimals == 2 || Decimals == 3));
  if constexpr (std::endian::native == std::endian::little) {
    constexpr int kPoint = 7 - Decimals;  // the point's byte
    constexpr int kBefore = 8 - static_cast<int>(Width);
    constexpr double kScale = Decimals == 2 ? 1e2 : 1e3;
    uint64_t f;
    std::memcpy(&f, field + Width - 8, 8);
    f = (f & ~LowBytes(kBefore)) | (0x2020202020202020ull & LowBytes(kBefore));
    uint32_t magnitude;
    bool negative;
    if (((f >> (8 * kPoint)) & 0xFF) == '.' &&
        SignedDigits(((f & LowBytes(kPoint)) << 8) | (f & ~LowBytes(kPoint + 1)) | '0', kPoint, magnitude,
                     negative)) {
      const double value = static_cast<double>(magnitude) / kScale;
      out = negative ? -value : value;
      return true;
    }
  }
  return false;
}

// A serial or residue-number field as the writer fills it: decimal while
// the number fits, else hybrid-36, whose code of exactly `width` letters and
// digits begins with a letter (upper case from 10^width on, lower case
// after the upper-case codes). A code that breaks those rules reads as no
// number, like any other text that is not one.
inline int32_t ParseHybrid36(std::string_view text, size_t width) {
  const std::string_view t = text.substr(0, std::min(text.size(), width));
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (t.empty() || !(upper(t[0]) || lower(t[0]))) return ParseInt(text, width);
  if (t.size() != width || width > 6) return 0;
  const bool isUpper = upper(t[0]);
  int64_t code = 0;
  for (const char c : t) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (isUpper && upper(c)) digit = c - 'A' + 10;
    else if (!isUpper && lower(c)) digit = c - 'a' + 10;
    else return 0;
    code = code * 36 + digit;
  }
  int64_t decimal = 1, block = 26;  // 10^width; 26 * 36^(width-1), the codes of one letter case
  for (size_t i = 0; i < width; ++i) decimal *= 10;
  for (size_t i = 1; i < width; ++i) block *= 36;
  int64_t value = code - block / 26 * 10 + decimal;
  if (!isUpper) value += block;
  return value > INT32_MAX ? 0 : static_cast<int32_t>(value);
}

// Columns `first` to `first + Width - 1` (from 1, at least eight bytes into
// the line) read as ParseHybrid36 reads them, at once for the usual decimal
// field: blanks, an optional minus, then digits to the end of the field,
// which no hybrid-36 code is (it begins with a letter). The word ending with
// the field has the bytes before the field made blanks. Any other field, or
// one the line ends inside, takes ParseHybrid36.
template <size_t Width>
[[gnu::always_inline]] inline int32_t FieldNumber(std::string_view line, size_t first) {
  static_assert(Width >= 1 && Width <= 7);
  if constexpr (std::endian::native == std::endian::little) {
    const size_t end = first - 1 + Width;
    if (end >= 8 && end <= line.size()) {
      constexpr int kBefore = 8 - static_cast<int>(Width);
      uint64_t w;
      std::memcpy(&w, line.data() + end - 8, 8);
      w = (w & ~LowBytes(kBefore)) | (0x2020202020202020ull & LowBytes(kBefore));
      uint32_t magnitude;
      bool negative;
      if (SignedDigits(w, 7, magnitude, negative))
        return negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
    }
  }
  return ParseHybrid36(Cols(line, first, first + Width - 1), Width);
}

// A field such as "1e99" is a double beyond the float range, whose
// conversion is undefined: it becomes the largest float of its sign.
inline float ToFloat(double v) {
  if (std::isinf(v)) return static_cast<float>(v);
  if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::max();
  if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::max();
  return static_cast<float>(v);
}

// A decimal field of the usual columns (see UsualFixedPoint) as a float:
// the usual field's value lies far inside the float range, so only the
// general path needs ToFloat's checks.
template <size_t Width, int Decimals>
[[gnu::always_inline]] inline float FixedPointFloat(const char* field) {
  double value;
  if (UsualFixedPoint<Width, Decimals>(field, value)) return static_cast<float>(value);
  return ToFloat(ParseDouble({field, Width}, Width));
}

}  // namespace

double KxPDBParseDouble(std::string_view text, size_t width) { return ParseDouble(text, width); }

int32_t KxPDBParseInt(std::string_view text, size_t width) { return ParseInt(text, width); }

int32_t KxPDBParseHybrid36(std::string_view text, size_t width) { return ParseHybrid36(text, width); }

KxAtomBase* const* KxPDBSerialMap::Slot(int32_t serial) const {
  if (!ascending_.empty() && serial <= ascending_.back().first) {
    // Serials ascend by one but for a TER record between chains, so an
    // entry lies at most its distance from the first serial into the list,
    // and a few steps back from there: that guess first, the search after.
    if (serial >= ascending_.front().first) {
      const uint64_t offset = static_cast<uint64_t>(int64_t{serial} - ascending_.front().first);
      size_t i = static_cast<size_t>(std::min<uint64_t>(offset, ascending_.size() - 1));
      for (int step = 0; step < 8 && ascending_[i].first > serial && i != 0; ++step) --i;
      if (ascending_[i].first == serial) return &ascending_[i].second;
    }
    const auto it = std::lower_bound(ascending_.begin(), ascending_.end(), serial,
                                     [](const auto& entry, int32_t s) { return entry.first < s; });
    if (it->first == serial) return &it->second;
  }
  if (others_.empty()) return nullptr;
  const auto it = others_.find(serial);
  return it == others_.end() ? nullptr : &it->second;
}

void KxPDBSerialMap::Insert(int32_t serial, KxAtomBase* atom) {
  // The usual next serial, above every one entered: no entry can hold it.
  if (others_.empty() && (ascending_.empty() || serial > ascending_.back().first)) {
    ascending_.emplace_back(serial, atom);
    return;
  }
  if (KxAtomBase* const* slot = Slot(serial)) {
    if (atom->GetAtomicNum() != 1) *const_cast<KxAtomBase**>(slot) = atom;
    return;
  }
  if (ascending_.empty() || serial > ascending_.back().first) ascending_.emplace_back(serial, atom);
  else others_.emplace(serial, atom);
}

void KxPDBExpandTabs(char* buffer, size_t& length) {
  const void* tab = std::memchr(buffer, '\t', length);
  if (!tab) return;
  char out[81];
  size_t first = static_cast<size_t>(static_cast<const char*>(tab) - buffer);
  std::memcpy(out, buffer, first);
  size_t n = first;
  for (size_t i = first; i < length && n < 80; ++i) {
    if (buffer[i] != '\t') {
      out[n++] = buffer[i];
      continue;
    }
    const size_t next = std::min<size_t>((n / 8 + 1) * 8, 80);
    while (n < next) out[n++] = ' ';
  }
  std::memcpy(buffer, out, n);
  buffer[n] = '\0';
  length = n;
}

namespace {

// The reader's lines: `buffer` is its array of 81 bytes, all of them read
// here (a tab is looked for sixteen bytes at a time, those past the line
// masked off); nearly no line holds a tab, and a library search for one on
// every line cost more than the look.
inline void ExpandLineTabs(char (&buffer)[81], size_t& length) {
#ifdef __SSE2__
  const __m128i tab = _mm_set1_epi8('\t');
  bool found = false;
  for (size_t i = 0; i < length && i + 16 <= 80; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i));
    unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)));
    if (length - i < 16) m &= (1u << (length - i)) - 1;
    if (m != 0) {
      found = true;
      break;
    }
  }
  if (!found) return;
#endif
  KxPDBExpandTabs(buffer, length);
}

}  // namespace

namespace {

struct SecondaryRange;
// The codes of the HELIX and SHEET records that precede the atoms, given to
// each record before it is stored: most atoms of a file lie in a helix or a
// strand, and storing them once saves a second copy of every record.
struct EarlySecondary {
  const std::vector<SecondaryRange>* ranges = nullptr;
  bool marked = false;
  // The last residue looked up and its code (0: no range covers it). The
  // atoms of a residue follow one another, and what the ranges give an
  // atom depends only on the residue fields kept here.
  bool known = false;
  char chain = ' ', insertion = ' ';
  int32_t number = 0, code = 0;
  std::string name;
};
void MarkEarly(KxResidue& r, EarlySecondary& early);

// The last atom record's columns 7-27 (serial to insertion code) and the
// serial and residue number read from them: the ANISOU record after an atom
// repeats those columns and takes the two numbers without reading them
// again.
struct AtomIds {
  static constexpr size_t kFirst = 6, kSize = 21;
  bool valid = false;
  char text[kSize] = {};
  int32_t serial = 0, residueNumber = 0;
  bool Same(std::string_view line) const {
    return valid && line.size() >= kFirst + kSize && std::memcmp(line.data() + kFirst, text, kSize) == 0;
  }
};

// Stores the record as the atom's residue item. A new atom has none, so the
// item is built from the record at once: the general setter takes its value
// by copy and moves it again into the item.
void StoreResidue(KxAtomBase& atom, const KxResidue& r) {
  if (atom.HasData(KxResidueDataTag)) KxAtomSetResidue(atom, r);
  else atom.Store().EmplaceData<KxSystem::KxBaseDataT<KxResidue>>(KxResidueDataTag, r);
}

// Sets a text of one or three bytes, as a chain id and a residue name are,
// in place when it holds as many already: the record's texts keep their
// length from atom to atom, and an assignment calls the general replace.
void SetShortText(std::string& text, std::string_view value) {
  if (text.size() == value.size() && (value.size() == 1 || value.size() == 3)) {
    char* to = text.data();
    to[0] = value[0];
    if (value.size() == 3) {
      to[1] = value[1];
      to[2] = value[2];
    }
  } else {
    text.assign(value);
  }
}

// A line that holds its element columns (77-78) holds its charge columns
// (79-80) too, a zero charge left blank (and the blanks at the line's end
// often cut off), as the writers of those columns have it: read for its
// charges, it states each atom's, zero included.
bool StatesCharge(std::string_view line) {
  const std::string_view element = Cols(line, 77, 78);
  return element.find_first_not_of(' ') != std::string_view::npos;
}

// Read without its charges, an oxygen's "1-" still answers the one
// question its coordinates can only guess: O- or OH beside an N-oxide's
// nitrogen whose double bond the file states (KxAssignStatedNOxides). Out
// of line: a charge column is rare, and the atom loop stays tight.
// The molecule comes from the atom, so that the atom loop need not keep it.
[[gnu::cold, gnu::noinline]] void MarkStatedOxideAnion(std::string_view line, KxAtomBase& atom) {
  if (line[78] != '1' || !atom.IsOxygen() || !StatesCharge(line)) return;
  if (KxMolBase* mol = atom.GetParent()) KxMarkStatedOxideAnion(atom, *mol);
}

// `r` is the caller's record, refilled field by field for each atom (the
// entity id, which a PDB record never sets, stays as the caller made it):
// one record for a whole read saves building and freeing four strings per
// atom.
void ReadAtom(std::string_view line, KxMolBase& mol, int32_t model, int32_t fragment, unsigned int flavor, bool hetero,
              KxPDBSerialMap& serials, EarlySecondary* early, AtomIds* ids, KxResidue& r,
              KxPDBElementCache& elements) {
  const std::string_view atomName = Cols(line, 13, 16);
  const std::string_view residueName = Cols(line, 18, 20);
  const char altLoc = Col(line, 17);
  if (!(flavor & KxIFlavor::PDB::AllAlternates)) {
    if ((altLoc != ' ' && altLoc != 'A' && altLoc != '1') || StartsWith(atomName, " Q") ||
        StartsWith(residueName, "DUM") || StartsWith(Cols(line, 31, 54), "9999.0009999.0009999.000"))
      return;
  }
  KxAtomBase* atom = mol.NewAtom(0u);
  if (!atom) return;
  KxGetPDBAtomElement(line, *atom, elements);
  float xyz[3];
  if (line.size() >= 54) {
    for (size_t k = 0; k < 3; ++k) xyz[k] = FixedPointFloat<8, 3>(line.data() + 30 + 8 * k);
  } else {
    for (size_t k = 0; k < 3; ++k) xyz[k] = ToFloat(ParseDouble(Cols(line, 31 + 8 * k, 38 + 8 * k), 8));
  }
  mol.SetCoords(atom, xyz);
  KxSetAtomName(*atom, atomName);

  const int32_t serial = FieldNumber<5>(line, 7);
  serials.Insert(serial, atom);

  r.hetero = hetero;
  r.occupancy = 1.0f;
  r.bfactor = 20.0f;
  r.secondary_structure = 0;
  if (line.size() >= 60) {
    const float occupancy = FixedPointFloat<6, 2>(line.data() + 54);
    if (flavor & KxIFlavor::PDB::OccupancyToRadius) atom->SetRadius(occupancy);
    else r.occupancy = occupancy;
  }
  if (line.size() >= 66) {
    // Column 67 ends the field when blank, as the line's end does.
    const float bfactor = line.size() == 66 || line[66] == ' ' ? FixedPointFloat<6, 2>(line.data() + 60)
                                                                : ToFloat(ParseDouble(Cols(line, 61, 67), 7));
    if (flavor & KxIFlavor::PDB::BFactorToCharge) atom->SetPartialCharge(bfactor);
    else r.bfactor = bfactor;
    if ((flavor & KxIFlavor::PDB::FormalCharges) && line.size() >= 79) {
      int charge = ParseInt(Cols(line, 79, 79), 1);
      if (line.size() >= 80 && line[79] == '-') charge = -charge;
      atom->SetFormalCharge(charge);
    } else if (line.size() >= 80 && line[79] == '-') [[unlikely]] {
      MarkStatedOxideAnion(line, *atom);
    }
  }
  // Taken for nitrogen and oxygen, whose neutral hydrogens perception
  // then gives (an amine's, an acid's); the charges of other elements stay
  // perception's, as a blank column commonly leaves them: a metal ion's,
  // and a carbon's or a phosphorus's of a bond order missed.
  if (flavor & KxIFlavor::PDB::FormalCharges) {
    if (atom->GetFormalCharge() == 0 && (atom->IsNitrogen() || atom->IsOxygen()) && StatesCharge(line))
      KxMarkStatedNeutral(*atom);
  }
  r.residue_number = FieldNumber<4>(line, 23);
  r.sequence_index = r.residue_number;
  r.serial_number = serial;
  r.model_number = model;
  r.fragment_number = fragment;
  r.alternate_location = altLoc;
  const char chain = Col(line, 22);
  SetShortText(r.chain_id, {&chain, 1});
  SetShortText(r.subchain_id, {&chain, 1});
  r.insertion_code = Col(line, 27);
  SetShortText(r.name, residueName);
  if (ids && line.size() >= AtomIds::kFirst + AtomIds::kSize) {
    std::memcpy(ids->text, line.data() + AtomIds::kFirst, AtomIds::kSize);
    ids->serial = serial;
    ids->residueNumber = r.residue_number;
    ids->valid = true;
  }
  if (early) MarkEarly(r, *early);
  StoreResidue(*atom, r);
}

}  // namespace

void KxReadPDBAtom(std::string_view line, KxMolBase& mol, int32_t model, int32_t fragment, unsigned int flavor,
                   bool hetero, KxPDBSerialMap& serials) {
  KxResidue r;
  KxPDBElementCache elements;
  ReadAtom(line, mol, model, fragment, flavor, hetero, serials, nullptr, nullptr, r, elements);
}

namespace {

void ReadAnisou(std::string_view line, int32_t model, int32_t fragment, KxPDBAnisouList& anisou,
                const AtomIds* ids) {
  if (line.size() < 70) return;
  KxPDBAnisouEntry& e = anisou.emplace_back();
  if (ids && ids->Same(line)) {
    e.serial = ids->serial;
    e.residue_number = ids->residueNumber;
  } else {
    e.serial = FieldNumber<5>(line, 7);
    e.residue_number = FieldNumber<4>(line, 23);
  }
  e.model = model;
  e.fragment = fragment;
  e.chain_id = Col(line, 22);
  e.insertion_code = Col(line, 27);
  std::memcpy(e.residue_name, line.data() + 17, 3);  // columns 18-20, within the 70
  // Columns 29-70 are all there: six whole fields of seven.
  for (size_t k = 0; k < 6; ++k) e.u[k] = AnisouValue(line.data() + 28 + 7 * k);
}

}  // namespace

void KxReadPDBAnisou(std::string_view line, int32_t model, int32_t fragment, KxPDBAnisouList& anisou) {
  ReadAnisou(line, model, fragment, anisou, nullptr);
}

void KxReadPDBConect(std::string_view line, KxMolBase& mol, const KxPDBSerialMap& serials) {
  if (line.size() < 16) return;
  const int32_t origin = FieldNumber<5>(line, 7);
  if (origin == 0) return;
  KxAtomBase* a = serials.Find(origin);
  if (!a) return;
  int32_t lastPartner = 0;
  KxBondBase* lastBond = nullptr;
  int mentions = 0;
  for (size_t k = 0; k < 6 && line.size() >= 16 + 5 * k; ++k) {
    const int32_t partner = FieldNumber<5>(line, 12 + 5 * k);
    if (partner == 0) break;
    if (partner == origin) continue;
    if (lastBond && partner == lastPartner) {
      if (mentions < 4) {
        lastBond->SetOrder(lastBond->GetOrder() + 1);
        ++mentions;
      }
      continue;
    }
    KxAtomBase* b = serials.Find(partner);
    if (!b) continue;
    KxBondBase* bond = mol.GetBond(a, b);
    if (!bond) {
      // A metal is bonded only inside its own residue: CONECT records often
      // list coordination to other residues, which are no covalent bonds.
      if ((a->IsMetal() || b->IsMetal()) && !KxInSameResidue(*a, *b)) continue;
      bond = mol.NewBond(a, b, 0);
      if (!bond) continue;
    }
    bond->SetOrder(1);
    lastBond = bond;
    lastPartner = partner;
    mentions = 1;
  }
}

namespace {

// What a read keeps between its header lines: the molecule's last PDB data
// holder once found (nothing else adds or removes the molecule's data while
// the read runs), the tag id of the last key (runs of one record type, as
// REMARK, ask for the same one line after line; ids never change) and the
// blocks its items are made in (a structure keeps hundreds of lines).
struct HeaderKeeper {
  explicit HeaderKeeper(bool blocks) : inBlocks(blocks) {}

  // The tag id of a key (KeyBits) not the last one: a header moves between
  // a score of record types, and a look-up in the registry costs more than
  // one in a few recent keys.
  uint32_t TagOf(uint64_t bits, std::string_view key) {
    for (const Recent& r : recent)
      if (r.bits == bits) return r.tag;
    const uint32_t tag = KxSystem::KxGetTagId(std::string(key));
    recent[nextRecent++ % std::size(recent)] = {bits, tag};
    return tag;
  }

  KxTagData* holder = nullptr;
  KxSystem::KxBaseImpl* store = nullptr;  // the holder's
  uint64_t lastKey = 0;  // KeyBits of the last key; 0 for none
  uint32_t lastTag = 0;
  struct Recent {
    uint64_t bits = 0;  // 0: empty
    uint32_t tag = 0;
  };
  Recent recent[8];
  uint32_t nextRecent = 0;
  bool inBlocks;  // else the items come from the heap one by one
  KxSystem::KxItemBlocks blocks;
};

// Columns 1-6 of a line (of at least one character) and their number, in
// one word that no other key shares.
uint64_t KeyBits(std::string_view key) {
  uint64_t bits = 0;
  if (key.size() == 6)
    std::memcpy(&bits, key.data(), 6);
  else
    std::memcpy(&bits, key.data(), key.size());
  return bits | uint64_t{key.size()} << 56;
}

// The kept text of the line, or null when the line is not kept.
const std::string* KeepHeaderRecord(std::string_view line, KxMolBase& mol, unsigned int flavor,
                                    HeaderKeeper& keeper) {
  if (!(flavor & KxIFlavor::PDB::KeepHeaders) && !StartsWith(line, "CRYST1")) return nullptr;
  line = line.substr(0, 80);
  if (line.empty()) return nullptr;  // a blank line names no record
  const std::string_view key = line.substr(0, 6);
  if (const uint64_t bits = KeyBits(key); bits != keeper.lastKey) {
    keeper.lastTag = keeper.TagOf(bits, key);
    keeper.lastKey = bits;
  }
  if (!keeper.holder) {
    keeper.holder = KxGetLastTagData(mol, KxGetPDBDataTag());
    // An item of another type under the holder tag warns, line after line,
    // and nothing is kept.
    if (!keeper.holder && !KxStoreTagData(mol, KxGetPDBDataTag(), KxTagData())) return nullptr;
    if (!keeper.holder) keeper.holder = KxGetLastTagData(mol, KxGetPDBDataTag());
    if (!keeper.holder) return nullptr;
    keeper.store = &keeper.holder->Store();
  }
  const std::string_view text = TrimRight(line.size() > 6 ? line.substr(6) : std::string_view{});
  KxSystem::KxBaseImpl& store = *keeper.store;
  if (keeper.inBlocks)
    store.AdoptData(KxSystem::KxMakeBlockItem<std::string>(keeper.blocks, keeper.lastTag, text));
  else
    store.AdoptData(std::make_unique<KxSystem::KxBaseDataT<std::string>>(keeper.lastTag, std::string(text)));
  return &static_cast<const KxSystem::KxBaseDataT<std::string>*>(store.Items().back())->GetValue();
}

}  // namespace

bool KxKeepPDBHeaderRecord(std::string_view line, KxMolBase& mol, unsigned int flavor) {
  HeaderKeeper keeper(false);  // one line: a block would outweigh its item
  return KeepHeaderRecord(line, mol, flavor, keeper) != nullptr;
}

namespace {

// A residue bound of a HELIX or SHEET range.
KxResidue RangeResidue(std::string_view record, size_t nameColumn, size_t chainColumn, size_t numberColumn,
                       size_t insertionColumn) {
  KxResidue r;
  r.name.assign(Cols(record, nameColumn, nameColumn + 2));
  r.chain_id.assign(1, Col(record, chainColumn));
  r.residue_number = ParseHybrid36(Cols(record, numberColumn, numberColumn + 3), 4);
  r.insertion_code = Col(record, insertionColumn);
  r.model_number = 0;
  r.fragment_number = 0;
  return r;
}

// The atoms that a HELIX or SHEET range can reach. The bounds of a range
// have model 0, one chain id and the blank entity id, so only model-0 atoms
// of that chain can lie inside, and for those whose entity id is blank too
// the residue number decides before anything else: they are kept sorted by
// it, and a range visits only the atoms between its numbers.
class RangeIndex {
 public:
  struct Entry {
    int32_t number;
    KxAtomBase* atom;
    bool operator<(const Entry& o) const { return number < o.number; }
  };
  struct Chain {
    std::vector<Entry> byNumber;  // blank entity id
    std::vector<KxAtomBase*> others;
  };

  explicit RangeIndex(const KxMolBase& mol) {
    for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
      KxAtomBase* atom = it->CurrentPtr();
      const KxResidue& r = KxAtomGetResidue(*atom);
      if (r.model_number != 0) continue;
      Chain& chain = chains_[r.chain_id];
      if (r.entity_id == " ") chain.byNumber.push_back({r.residue_number, atom});
      else chain.others.push_back(atom);
    }
    for (auto& [id, chain] : chains_) std::stable_sort(chain.byNumber.begin(), chain.byNumber.end());
  }

  const Chain* Find(const std::string& id) const {
    const auto found = chains_.find(id);
    return found == chains_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, Chain> chains_;
};

// One HELIX or SHEET record: the residues from `start` to `end` (same chain)
// get `code`.
struct SecondaryRange {
  KxResidue start, end;
  int32_t code = 0;

  // The record's bounds cover `r`. The bounds have model 0, fragment 0 and
  // the blank entity id, so for a record with the blank entity id the
  // residue number settles most atoms before the full comparison.
  bool Covers(const KxResidue& r) const {
    if (r.model_number != 0 || r.chain_id != start.chain_id) return false;
    if (r.entity_id == " " && (r.residue_number < start.residue_number || r.residue_number > end.residue_number))
      return false;
    return !(r < start) && !(end < r);
  }
};

int32_t HelixKind(int32_t helixClass) {
  switch (helixClass) {
    case 1: return 10;
    case 3: return 12;
    case 5: return 9;
    case 6: return 138;
    case 7:
    case 8: return 136;
    default: return 8;
  }
}

int32_t Code(uint32_t kind, int32_t number, int32_t strand) {
  const uint32_t bits = kind | ((static_cast<uint32_t>(number) & 0xFFFFu) << 8) |
                        ((static_cast<uint32_t>(strand) & 0xFFu) << 24);
  return static_cast<int32_t>(bits);
}

// False for a record too short, or whose bounds lie in different chains.
bool ParseHelix(std::string_view record, SecondaryRange& out) {
  if (record.size() < 41) return false;
  const int32_t serial = ParseInt(Cols(record, 8, 10), 3);
  out.start = RangeResidue(record, 16, 20, 22, 26);
  out.end = RangeResidue(record, 28, 32, 34, 38);
  out.code = Code(static_cast<uint32_t>(HelixKind(ParseInt(Cols(record, 39, 40), 2))), serial, 0);
  return out.start.chain_id == out.end.chain_id;
}

bool ParseSheet(std::string_view record, int32_t sheet, SecondaryRange& out) {
  if (record.size() < 41) return false;
  const int32_t strand = ParseInt(Cols(record, 8, 10), 3);
  out.start = RangeResidue(record, 18, 22, 23, 27);
  out.end = RangeResidue(record, 29, 33, 34, 38);
  const int32_t sense = ParseInt(Cols(record, 39, 40), 2);
  out.code = Code(sense < 0 ? 32u : 96u, sheet, strand);
  return out.start.chain_id == out.end.chain_id;
}

// The records in file order as ranges; sheet identifiers are numbered in
// order of first appearance over all calls that share `sheetIds`.
std::vector<SecondaryRange> ParseSecondary(const std::vector<std::string>& records,
                                           std::vector<std::string>& sheetIds) {
  std::vector<SecondaryRange> out;
  for (const std::string& record : records) {
    if (record.size() < 14) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Skipping invalid secondary structure record: %s", record.c_str());
      continue;
    }
    SecondaryRange range;
    if (StartsWith(record, "SHEET ")) {
      const std::string id(Cols(record, 12, 14));
      auto found = std::find(sheetIds.begin(), sheetIds.end(), id);
      if (found == sheetIds.end()) found = sheetIds.insert(sheetIds.end(), id);
      if (ParseSheet(record, static_cast<int32_t>(found - sheetIds.begin()) + 1, range)) out.push_back(range);
    } else if (StartsWith(record, "HELIX ")) {
      if (ParseHelix(record, range)) out.push_back(range);
    }
  }
  return out;
}

void MarkEarly(KxResidue& r, EarlySecondary& early) {
  // Records read from a file have model 0 (or the MODEL number), a chain id
  // of one character and the blank entity id: the per-range test then comes
  // down to the chain character and the residue number.
  if (r.model_number != 0 || r.chain_id.size() != 1 || r.entity_id.size() != 1 || r.entity_id[0] != ' ') return;
  const char chain = r.chain_id[0];
  if (!early.known || chain != early.chain || r.residue_number != early.number ||
      r.insertion_code != early.insertion || r.name != early.name) {
    early.code = 0;
    for (const SecondaryRange& g : *early.ranges) {
      if (g.start.chain_id[0] != chain || r.residue_number < g.start.residue_number ||
          r.residue_number > g.end.residue_number || !g.Covers(r))
        continue;
      early.code = g.code;
    }
    early.known = true;
    early.chain = chain;
    early.number = r.residue_number;
    early.insertion = r.insertion_code;
    early.name = r.name;
  }
  if (early.code == 0) return;
  r.secondary_structure = early.code;
  early.marked = true;
}

// Each range in turn over the atoms it covers (a later record overwrites an
// earlier one's code); the perceived flag when an atom was changed.
void ApplyRanges(KxMolBase& mol, const std::vector<SecondaryRange>& ranges) {
  if (ranges.empty()) return;
  const RangeIndex index(mol);
  bool changed = false;
  for (const SecondaryRange& g : ranges) {
    const RangeIndex::Chain* chain = index.Find(g.start.chain_id);
    if (!chain) continue;
    auto mark = [&](KxAtomBase& atom) {
      const KxResidue& r = KxAtomGetResidue(atom);
      if (!g.Covers(r)) return;
      KxResidue copy = r;
      copy.secondary_structure = g.code;
      KxAtomSetResidue(atom, copy);
      changed = true;
    };
    const auto first = std::lower_bound(chain->byNumber.begin(), chain->byNumber.end(),
                                        RangeIndex::Entry{g.start.residue_number, nullptr});
    for (auto e = first; e != chain->byNumber.end() && e->number <= g.end.residue_number; ++e) mark(*e->atom);
    for (KxAtomBase* atom : chain->others) mark(*atom);
  }
  if (changed) mol.SetPerceived(512, true);
}

}  // namespace

void KxApplyPDBHelix(KxMolBase& mol, std::string_view record) {
  SecondaryRange range;
  if (ParseHelix(record, range)) ApplyRanges(mol, {range});
}

void KxApplyPDBSheet(KxMolBase& mol, std::string_view record, int32_t sheet) {
  SecondaryRange range;
  if (ParseSheet(record, sheet, range)) ApplyRanges(mol, {range});
}

void KxApplyPDBSecondaryStructure(KxMolBase& mol, const std::vector<std::string>& records) {
  std::vector<std::string> sheetIds;
  ApplyRanges(mol, ParseSecondary(records, sheetIds));
}

namespace {

// A LINK residue number as a strict decimal conversion would give it; false
// with the conversion's error text.
bool LinkResidueNumber(std::string_view text, int32_t& out, const char*& error) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  const size_t signAt = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') {
    error = "invalid stoi argument";
    return false;
  }
  int64_t magnitude = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) break;
    ++i;
  }
  const int64_t value = text[signAt] == '-' ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) {
    error = "stoi argument out of range";
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

// An atom as a LINK side sees it: its name's sort key and copies of the
// residue fields the side names. Copies: forming a link bond adds data to
// the atoms, which may move their residue items.
struct LinkCandidate {
  uint64_t key;
  uint32_t order;
  // The name is at most eight bytes long: for a name without NUL bytes of
  // at most eight, equal keys are then equal names.
  bool shortName;
  // The residue item holds another type: it is looked up at the test, with
  // the mismatch warning, as for any atom.
  bool otherItem;
  bool oneCharChain, threeCharName;
  char chain, altLoc, insertion;
  char residueName[3];
  int32_t number;
  KxAtomBase* atom;
};

struct LinkSide {
  std::string_view atomName, residueName;
  char altLoc, chain, insertion;
  int32_t number;
  // The name's key, and whether it alone tells the name (no NUL byte).
  uint64_t key;
  bool keyIsName;
  // The atom's own name first: it rules out nearly every atom without the
  // residue fields.
  bool Matches(const LinkCandidate& c) const {
    if (keyIsName && c.shortName) {
      if (c.key != key) return false;
    } else if (atomName != c.atom->GetName()) {
      return false;
    }
    if (c.otherItem) {
      const KxResidue& r = KxAtomGetResidue(*c.atom);
      return r.chain_id.size() == 1 && r.chain_id[0] == chain && r.residue_number == number &&
             r.alternate_location == altLoc && r.insertion_code == insertion && r.name == residueName;
    }
    return c.oneCharChain && c.chain == chain && c.number == number && c.altLoc == altLoc &&
           c.insertion == insertion && c.threeCharName && std::memcmp(c.residueName, residueName.data(), 3) == 0;
  }
};

// The molecule's atoms sorted by name, each with its place in atom order:
// a LINK side names its atom, so only the atoms of its two names need the
// residue test, met in atom order as a walk over all atoms meets them. The
// sort key is the name's first eight bytes packed into a number (PDB names
// have four): longer names that share them fall into one range, which only
// adds candidates that the name test turns down.
class AtomsByName {
 public:
  explicit AtomsByName(const KxMolBase& mol) {
    uint32_t order = 0;
    for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
      KxAtomBase* atom = it->CurrentPtr();
      const char* name = atom->GetName();
      const size_t length = name ? strnlen(name, 9) : 0;
      const KxResidue* found = KxSystem::KxFindDataValue<KxResidue>(*atom, KxResidueDataTag);
      const KxResidue& r = found ? *found : KxGetDefaultResidue();
      LinkCandidate c{Key(std::string_view(name ? name : "", std::min<size_t>(length, 8))),
                      order++,
                      length <= 8,
                      !found && atom->HasData(KxResidueDataTag),
                      r.chain_id.size() == 1,
                      r.name.size() == 3,
                      r.chain_id.empty() ? ' ' : r.chain_id[0],
                      r.alternate_location,
                      r.insertion_code,
                      {' ', ' ', ' '},
                      r.residue_number,
                      atom};
      if (c.threeCharName) std::memcpy(c.residueName, r.name.data(), 3);
      atoms_.push_back(c);
    }
    std::sort(atoms_.begin(), atoms_.end(), [](const LinkCandidate& x, const LinkCandidate& y) {
      return x.key != y.key ? x.key < y.key : x.order < y.order;
    });
  }

  // The atoms of the keys of `first` or `second` (which hold every atom of
  // those names), in atom order.
  const std::vector<const LinkCandidate*>& NamedEither(uint64_t k1, uint64_t k2) {
    out_.clear();
    const auto [b1, e1] = Range(k1);
    if (k1 == k2) {
      for (auto it = b1; it != e1; ++it) out_.push_back(&*it);
      return out_;
    }
    const auto [b2, e2] = Range(k2);
    auto i = b1;
    auto j = b2;
    while (i != e1 || j != e2) {
      if (j == e2 || (i != e1 && i->order < j->order)) out_.push_back(&*i++);
      else out_.push_back(&*j++);
    }
    return out_;
  }

  // Names hold no NUL byte, so padding with zeros keeps names of up to
  // eight bytes apart.
  static uint64_t Key(std::string_view name) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return key;
  }

 private:
  using Iter = std::vector<LinkCandidate>::const_iterator;
  std::pair<Iter, Iter> Range(uint64_t key) const {
    const auto lo = std::lower_bound(atoms_.begin(), atoms_.end(), key,
                                     [](const LinkCandidate& x, uint64_t k) { return x.key < k; });
    auto hi = lo;
    while (hi != atoms_.end() && hi->key == key) ++hi;
    return {lo, hi};
  }

  std::vector<LinkCandidate> atoms_;
  std::vector<const LinkCandidate*> out_;
};

}  // namespace

namespace {

// Forms the bond of each LINK record text (the line after its first six
// columns) handed to it, in turn.
class LinkApplier {
 public:
  explicit LinkApplier(KxMolBase& mol) : mol_(mol) {}

  void operator()(const std::string& v) {
    if (v.size() < 50) return;
    LinkSide first{std::string_view(v).substr(6, 4), std::string_view(v).substr(11, 3), v[10], v[15], v[20], 0, 0,
                   false};
    LinkSide second{std::string_view(v).substr(36, 4), std::string_view(v).substr(41, 3), v[40], v[45],
                    v.size() > 50 ? v[50] : ' ', 0, 0, false};
    const char* error = nullptr;
    if (!LinkResidueNumber(std::string_view(v).substr(16, 5), first.number, error) ||
        !LinkResidueNumber(std::string_view(v).substr(46, 5), second.number, error)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid residue number read from LINK record: %s", error);
      KxErrorHandler::Warning(KxGlobalErrorHandler, "  Skipping invalid LINK record: %s", v.c_str());
      return;
    }
    if (!byName_) byName_.emplace(mol_);
    for (LinkSide* side : {&first, &second}) {
      side->key = AtomsByName::Key(side->atomName);
      side->keyIsName = side->atomName.find('\0') == std::string_view::npos;
    }
    KxAtomBase* a = nullptr;
    KxAtomBase* b = nullptr;
    for (const LinkCandidate* c : byName_->NamedEither(first.key, second.key)) {
      if (a && b) break;
      if (first.Matches(*c)) a = c->atom;
      else if (second.Matches(*c)) b = c->atom;
    }
    if (a && b) result_ = KxFormLinkBond(a, b, mol_) && result_;
    else KxErrorHandler::Debug(KxGlobalErrorHandler, "Failed to find atoms matching LINK %s", v.c_str());
  }

  bool Result() const { return result_; }

 private:
  KxMolBase& mol_;
  std::optional<AtomsByName> byName_;
  bool result_ = true;
};

}  // namespace

bool KxApplyPDBLinks(KxMolBase& mol) {
  const uint32_t linkTag = KxSystem::KxGetTagId("LINK  ");
  LinkApplier apply(mol);
  // The header records are walked in place, holder by holder and item by
  // item in their own lists (a list of them all, built as text, cost more
  // than the links themselves, and an iterator a few virtual calls per
  // record); an item that is no text reports the mismatch, as it does in
  // the list. The holders are listed first: forming a bond may add data to
  // the molecule, though never to a holder's own list.
  std::vector<const KxSystem::KxBaseImpl*> holders;
  KxSystem::KxForEachHolder(mol, KxGetPDBDataTag(), [&holders](const KxBase& held) {
    if (held.GetImpl()) holders.push_back(held.GetImpl());
  });
  for (const KxSystem::KxBaseImpl* held : holders)
    for (const KxBaseData* item : held->Items()) {
      if (item->GetType() != KxSystem::KxTypeHashes::String) {
        KxSystem::KxReportDataTypeMismatch();
        continue;
      }
      if (item->GetTag() == linkTag) apply(static_cast<const KxSystem::KxBaseDataT<std::string>&>(*item).GetValue());
    }
  return apply.Result();
}

namespace {

// The title rule of COMPND lines, applied to a copy: the line itself is
// kept whole as header data.
void CompoundTitle(std::string_view line, KxMolBase& mol, bool& titleSet) {
  const std::string_view text = line.substr(0, 72);
  if (Cols(line, 7, 10) == "    " && Cols(line, 11, 17) != "MOL_ID:") {
    const std::string_view title = Trim(Cols(text, 11, 72));
    if (!title.empty()) mol.SetTitle(std::string(title));
    titleSet = true;
  } else if (!titleSet && Cols(line, 11, 20) == " MOLECULE:") {
    std::string_view title = Trim(Cols(text, 21, 72));
    if (!title.empty() && title.back() == ';') title.remove_suffix(1);
    if (!title.empty()) mol.SetTitle(std::string(title));
    titleSet = true;
  }
}

// The ANISOU list a read hands to the next on its thread: a structure's
// thousands of entries then reuse one array instead of growing a new one.
KxPDBAnisouList& RecycledAnisou() {
  thread_local KxPDBAnisouList list;
  return list;
}

// The serial map likewise: a list grown afresh for each small molecule of a
// file cost a few allocations per record.
KxPDBSerialMap& RecycledSerials() {
  thread_local KxPDBSerialMap serials;
  return serials;
}

struct ReadState {
  ReadState() {
    anisou.swap(RecycledAnisou());
    serials.swap(RecycledSerials());
  }
  ~ReadState() {
    if (serials.Capacity() <= kKeptSerials) {
      serials.Clear();
      serials.swap(RecycledSerials());
    }
    if (anisou.capacity() > kKeptAnisou) return;
    anisou.clear();
    anisou.swap(RecycledAnisou());
  }
  ReadState(const ReadState&) = delete;
  ReadState& operator=(const ReadState&) = delete;

  static constexpr size_t kKeptAnisou = size_t{1} << 15;
  static constexpr size_t kKeptSerials = size_t{1} << 16;
  int32_t model = 0;
  int32_t fragment = 1;
  bool atomsRead = false;
  // A MODEL record was read and no ENDMDL since; atoms were read after it.
  bool modelOpen = false;
  bool modelAtoms = false;
  bool mayHaveLinks = false;  // a LINK record is among the molecule's header data
  // The molecule held no header data before the read: its LINK records are
  // then the ones in `links`, and their bonds need no walk over every record.
  bool linksFromLines = false;
  std::vector<std::string> links;
  HeaderKeeper header{true};  // where its header lines go, their items made in blocks
  bool titleSet = false;
  KxPDBSerialMap serials;
  KxPDBAnisouList anisou;
  std::vector<std::string> secondary;  // HELIX and SHEET records not yet applied
  std::vector<std::string> sheetIds;
  std::vector<SecondaryRange> earlyRanges;
  EarlySecondary early;
  AtomIds lastAtom;  // of the last atom read; its numbers depend on the text alone
  KxResidue record;  // refilled for each atom
  KxPDBElementCache elements;
};

void AtomRecord(char (&buffer)[81], size_t& length, KxMolBase& mol, unsigned int flavor, bool hetero, ReadState& s) {
  if (!s.atomsRead && !(flavor & KxIFlavor::PDB::StopAtTER)) {
    // A stop at TER returns without the codes, so they wait for the end.
    s.earlyRanges = ParseSecondary(s.secondary, s.sheetIds);
    s.secondary.clear();
    s.early.ranges = &s.earlyRanges;
  }
  ExpandLineTabs(buffer, length);
  ReadAtom({buffer, length}, mol, s.model, s.fragment, flavor, hetero, s.serials,
           s.early.ranges && !s.earlyRanges.empty() ? &s.early : nullptr, &s.lastAtom, s.record,
           s.elements);
  s.atomsRead = true;
  s.modelAtoms = true;
}

// The record the ANISOU line names equals the atom's under the residue
// order: the same test as comparing with a residue record built from the
// line (chain and entity ids of one character, entity blank), without
// building one.
bool AnisouMatches(const KxResidue& r, const KxPDBAnisouEntry& e) {
  if (r.model_number != e.model) return false;
  if (r.chain_id.size() != 1 || r.chain_id[0] != e.chain_id) return false;
  if (r.fragment_number != e.fragment && r.fragment_number >= 1 && e.fragment >= 1) return false;
  if (r.entity_id.size() != 1 || r.entity_id[0] != ' ') return false;
  if (r.residue_number != e.residue_number || r.insertion_code != e.insertion_code) return false;
  return r.name.size() == 3 && std::memcmp(r.name.data(), e.residue_name, 3) == 0;
}

void AttachAnisou(ReadState& s) {
  std::vector<KxPDBAnisouEntry>& list = s.anisou;
  // Serials ascend in nearly every file; otherwise the later of two records
  // of one serial counts, as it would overwrite the earlier.
  const bool ascending = std::adjacent_find(list.begin(), list.end(), [](const auto& a, const auto& b) {
                           return a.serial >= b.serial;
                         }) == list.end();
  if (!ascending)
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.serial < b.serial; });
  for (size_t k = 0; k < list.size(); ++k) {
    const KxPDBAnisouEntry& entry = list[k];
    if (k + 1 < list.size() && list[k + 1].serial == entry.serial) continue;
    KxAtomBase* found = s.serials.Find(entry.serial);
    if (!found) continue;
    KxAtomBase& atom = *found;
    if (!AnisouMatches(KxAtomGetResidue(atom), entry)) continue;
    const int32_t* u = entry.u;
    KxSetAnisou(atom, static_cast<uint32_t>(u[0]), static_cast<uint32_t>(u[1]), static_cast<uint32_t>(u[2]),
                static_cast<uint32_t>(u[3]), static_cast<uint32_t>(u[4]), static_cast<uint32_t>(u[5]));
  }
}

bool Finish(KxMolBase& mol, ReadState& s) {
  if (!s.atomsRead) return false;
  AttachAnisou(s);
  if (s.early.marked) mol.SetPerceived(512, true);
  ApplyRanges(mol, ParseSecondary(s.secondary, s.sheetIds));
  // Walking the header data costs a copy of every record: only when there
  // is a LINK record to find.
  if (s.linksFromLines) {
    LinkApplier apply(mol);
    for (const std::string& link : s.links) apply(link);
  } else if (s.mayHaveLinks) {
    KxApplyPDBLinks(mol);
  }
  return true;
}

enum class Stop { None, Molecule, AtTER };

// END, ENDMDL or TER: a stop when its flavour bit is set and atoms were
// read, passed over when set before any atom, a new fragment otherwise.
Stop EndRecord(ReadState& s, unsigned int flavor, unsigned int bit) {
  if (flavor & bit) {
    if (!s.atomsRead) return Stop::None;
    return bit == KxIFlavor::PDB::StopAtTER ? Stop::AtTER : Stop::Molecule;
  }
  ++s.fragment;
  return Stop::None;
}

// Where the next line of `in` starts, as a stream offset.
int64_t LinePosition(const KxPlatform::kxistream& in) {
  return in.BufferOffset() + (in.BufferCursor() - in.BufferBegin());
}

// Puts `in` back to `position`, the start of a line read already, so that
// the next read begins with that line: in the buffer while the line is in
// it, else by seeking. False when the stream cannot go back.
bool Rewind(KxPlatform::kxistream& in, int64_t position) {
  const int64_t begin = in.BufferOffset();
  if (position >= begin && position <= begin + (in.BufferEnd() - in.BufferBegin())) {
    in.SetBufferCursor(in.BufferBegin() + (position - begin));
    return true;
  }
  return in.Seek(position);
}

}  // namespace

bool KxReadPDBRecords(KxPlatform::kxistream& in, KxMolBase& mol, unsigned int flavor) {
  char buffer[81] = {};
  size_t length = 0;
  int64_t lineStart = LinePosition(in);
  if (!in.getline(buffer, sizeof buffer, length)) return false;
  ReadState s;
  s.mayHaveLinks = KxHasPDBData(mol);
  s.linksFromLines = !s.mayHaveLinks;
  do {
    std::string_view line(buffer, length);
    Stop stop = Stop::None;
    bool keep = true;
    switch (buffer[0]) {
      case 'A':
        if (StartsWith(line, "ATOM")) {
          AtomRecord(buffer, length, mol, flavor, false, s);
          keep = false;
        } else if (StartsWith(line, "ANISOU")) {
          ExpandLineTabs(buffer, length);
          if (flavor & KxIFlavor::PDB::KeepHeaders)
            ReadAnisou({buffer, length}, s.model, s.fragment, s.anisou, &s.lastAtom);
          keep = false;
        }
        break;
      case 'C':
        if (StartsWith(line, "CONE")) {
          ExpandLineTabs(buffer, length);
          KxReadPDBConect({buffer, length}, mol, s.serials);
          keep = false;
        } else if (StartsWith(line, "COMPND")) {
          ExpandLineTabs(buffer, length);
          line = {buffer, length};
          CompoundTitle(line, mol, s.titleSet);
        }
        break;
      case 'E':
        if (StartsWith(line, "END")) {
          ExpandLineTabs(buffer, length);
          keep = false;
          const char c = length > 3 ? buffer[3] : ' ';
          if (c == ' ') {
            stop = EndRecord(s, flavor, KxIFlavor::PDB::StopAtEND);
          } else if (c == 'M') {
            stop = EndRecord(s, flavor, KxIFlavor::PDB::StopAtENDMDL);
            s.modelOpen = false;
          }
        }
        break;
      case 'H':
        if (StartsWith(line, "HETA")) {
          AtomRecord(buffer, length, mol, flavor, true, s);
          keep = false;
        } else if (StartsWith(line, "HELIX ")) {
          s.secondary.emplace_back(line);
        }
        break;
      case 'M':
        if (StartsWith(line, "MODE")) {
          keep = false;
          if (s.modelOpen && s.modelAtoms) {
            // An ENDMDL left out: this record ends the open model as one
            // would, and begins the next model.
            KxErrorHandler::Warning(KxGlobalErrorHandler,
                                    "MODEL %d has no ENDMDL record; the next MODEL record ends it", s.model);
            s.modelOpen = false;
            stop = EndRecord(s, flavor, KxIFlavor::PDB::StopAtENDMDL);
            // The next read starts with this record again; a stream that
            // cannot go back leaves that model without its number.
            if (stop == Stop::Molecule) {
              Rewind(in, lineStart);
              break;
            }
          }
          ExpandLineTabs(buffer, length);
          s.model = length >= 14 ? ParseInt(Cols({buffer, length}, 11, 14), 4) : 0;
          s.modelOpen = true;
          s.modelAtoms = false;
        }
        break;
      case 'S':
        if (StartsWith(line, "SHEET ")) s.secondary.emplace_back(line);
        break;
      case 'T':
        if (StartsWith(line, "TER")) {
          ExpandLineTabs(buffer, length);
          keep = false;
          if (length <= 3 || buffer[3] == ' ') stop = EndRecord(s, flavor, KxIFlavor::PDB::StopAtTER);
        }
        break;
      default:
        break;
    }
    if (keep) {
      const std::string* kept = KeepHeaderRecord(line, mol, flavor, s.header);
      if (kept && StartsWith(line, "LINK  ")) {
        s.mayHaveLinks = true;
        if (s.linksFromLines) s.links.push_back(*kept);
      }
    }
    if (stop == Stop::Molecule) return Finish(mol, s);
    if (stop == Stop::AtTER) {
      AttachAnisou(s);
      return true;
    }
    lineStart = LinePosition(in);
  } while (in.getline(buffer, sizeof buffer, length));
  return Finish(mol, s);
}

bool KxReadPDBFile(kxmolistream& in, KxMolBase& mol, unsigned int options) {
  mol.SetDimension(3);
  return KxReadPDBRecords(in.GetStream(), mol, options);
}

}  // namespace KxChem
