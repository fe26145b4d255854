/*
 * Reads Gaussian formatted-checkpoint text into a molecule and serves it through the reader
 * interface. parse_fchk takes the title line, then the method and basis from fixed columns of the
 * second line, then loops over record headers. Single-value records are applied to the molecule or
 * to an FchkContent. Array records have their payload lines either skipped or, for atomic numbers
 * and coordinates, collected into that FchkContent. BuildAtoms then checks the collected arrays
 * against the atom count and creates the atoms. FchkMolSource yields that single molecule once,
 * and the handler describes the format and refuses writing.
 */
#include "python/fchk_handler.h"

#include <cmath>
#include <fstream>
#include <string_view>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "grid/scalar_grid.h"
#include "python/cube_handler.h"
#include "python/gaussian_text.h"
#include "system/generic_data.h"

namespace kxio::builtin {
namespace {

using KxChem::KxMolBase;

// Parse failures in this file are raised as FormatError; only a file that cannot be opened raises
// FileError instead.
[[noreturn, gnu::cold]] void FchkFail(const std::string& message) { throw FormatError(message); }

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsTypeCode(char c) { return c == 'I' || c == 'R' || c == 'C' || c == 'L' || c == 'H'; }

// Only used to work out how many payload lines an array occupies. For example, 'I' with N=13 takes
// (13+5)/6 = 3 lines.
int ValuesPerLine(char type) {
  switch (type) {
    case 'I':
      return 6;
    case 'H':
      return 9;
    case 'L':
      return 72;
    default:  // 'R', 'C'
      return 5;
  }
}

// The next line without its line feed and one carriage return before it.
bool NextLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The next token of `text` from `pos` (C-locale white space between
// tokens); empty when none is left.
std::string_view NextToken(std::string_view text, size_t& pos) {
  while (pos < text.size() && is_c_space(text[pos])) ++pos;
  const size_t start = pos;
  while (pos < text.size() && !is_c_space(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

// Checks the line after an array payload: a non-blank label in columns 1-40 and a type code in
// column 44 (index 43). The count is not examined here.
bool LooksLikeHeader(const std::string& line) {
  return line.size() >= 44 && !rtrim(line.substr(0, 40)).empty() && IsTypeCode(line[43]);
}

// Values of one stored array, parsed as the payload lines arrive. A value
// that does not parse is remembered and reported only after the count
// test, so a short array reports "too few values" whatever it holds.
template <class T, class Parse>
void ReadStoredArray(std::istream& in, const FchkRecordHeader& h, int64_t lines, std::vector<T>& out, Parse parse) {
  std::string line;
  int64_t taken = 0;
  std::string first_error;
  // Exactly `lines` lines are consumed. Tokens past h.count are ignored, whether they sit on a
  // later line or the same one.
  for (int64_t l = 0; l < lines; ++l) {
    if (!NextLine(in, line)) FchkFail("kxio: FCHK: truncated payload for '" + h.label + "'");
    size_t pos = 0;
    for (std::string_view token = NextToken(line, pos); !token.empty() && taken < h.count;
         token = NextToken(line, pos)) {
      ++taken;
      // Once one value fails, later tokens are only counted, so `out` holds just the values before
      // the bad one.
      if (!first_error.empty()) continue;
      try {
        out.push_back(parse(std::string(token)));
      } catch (const FormatError& e) {
        first_error = e.what();
      }
    }
  }
  if (taken < h.count) FchkFail("kxio: FCHK: too few values for '" + h.label + "'");
  if (!first_error.empty()) FchkFail(first_error);
}

// Consumes the computed number of lines unread, so arrays that are not stored cost no memory
// however long they are.
void SkipPayload(std::istream& in, const FchkRecordHeader& h, int64_t lines) {
  std::string line;
  for (int64_t l = 0; l < lines; ++l)
    if (!NextLine(in, line)) FchkFail("kxio: FCHK: truncated payload for '" + h.label + "'");
}

// have_atom_count separates a missing "Number of atoms" record from an explicit zero, which
// BuildAtoms reports differently.
struct FchkContent {
  bool have_atom_count = false;
  int atom_count = 0;
  std::vector<int> numbers;
  std::vector<double> coords;
};

void ReadArray(std::istream& in, const FchkRecordHeader& h, FchkContent& c) {
  const int per_line = ValuesPerLine(h.type);
  // Ceiling division done in int64 to avoid overflow near the count limit. For example, 'R' with
  // N=12 gives (12+4)/5 = 3 lines, and N=0 gives no lines.
  const int64_t lines = h.count > 0 ? (int64_t{h.count} + per_line - 1) / per_line : 0;
  const bool numbers = h.type == 'I' && h.label == "Atomic numbers";
  const bool coords = h.type == 'R' && h.label == "Current cartesian coordinates";
  if (!numbers && !coords) return SkipPayload(in, h, lines);
  // A repeated record appends to the values already stored, so the limit covers both. The doubled
  // array then fails BuildAtoms' count match.
  const int64_t stored = static_cast<int64_t>(numbers ? c.numbers.size() : c.coords.size());
  // Checked before any payload is read, so the vector cannot grow past kFchkMaxStoredValues.
  if (stored + h.count > kFchkMaxStoredValues)
    FchkFail("kxio: FCHK: array count exceeds limit (" + std::to_string(kFchkMaxStoredValues) + ") for '" + h.label +
             "'");
  if (numbers)
    ReadStoredArray(in, h, lines, c.numbers,
                    [](const std::string& t) { return parse_int_text(t, "FCHK atomic number"); });
  else
    ReadStoredArray(in, h, lines, c.coords,
                    [](const std::string& t) { return parse_double_text(t, "FCHK coordinate"); });
}

void ReadSingle(const std::string& line, const FchkRecordHeader& h, KxMolBase& mol, FchkContent& c) {
  // The value is whatever follows column 44, right-trimmed; a header-length line passes an empty
  // string to the parser.
  const std::string value = line.size() > 44 ? rtrim(line.substr(44)) : std::string();
  // Unrecognised labels are ignored, and a repeated recognised label overwrites its earlier value.
  if (h.label == "Number of atoms") {
    c.atom_count = parse_int_text(value, "FCHK atom count");
    c.have_atom_count = true;
  } else if (h.label == "Charge") {
    mol.SetData<int>("Charge", parse_int_text(value, "FCHK charge"));
  } else if (h.label == "Multiplicity") {
    mol.SetData<int>("Multiplicity", parse_int_text(value, "FCHK multiplicity"));
  } else if (h.label == "Number of electrons") {
    mol.SetData<int>("Number of electrons", parse_int_text(value, "FCHK electron count"));
  } else if (h.label == "Total Energy") {
    mol.SetData<double>("Total Energy", parse_double_text(value, "FCHK total energy"));
  }
}

void BuildAtoms(const FchkContent& c, KxMolBase& mol) {
  // Checks run in a fixed order: the count first, then the presence of each array, then each
  // array's size. This makes the first missing piece the one reported.
  if (!c.have_atom_count) FchkFail("kxio: FCHK: missing 'Number of atoms'");
  if (c.atom_count < 1 || c.atom_count > kCubeMaxAtoms)
    FchkFail("kxio: FCHK: atom count out of range [1, " + std::to_string(kCubeMaxAtoms) + "]");
  const size_t n = static_cast<size_t>(c.atom_count);
  if (c.numbers.empty()) FchkFail("kxio: FCHK: missing 'Atomic numbers'");
  if (c.numbers.size() != n) FchkFail("kxio: FCHK: atomic-number count does not match atom count");
  if (c.coords.empty()) FchkFail("kxio: FCHK: missing 'Current cartesian coordinates'");
  // Coordinates are stored as x, y, z for each atom in turn, so atom i uses entries 3i to 3i+2.
  if (c.coords.size() != 3 * n) FchkFail("kxio: FCHK: coordinate count does not match 3 * atom count");
  for (size_t i = 0; i < n; ++i) {
    const int z = c.numbers[i];
    if (z < 1 || z > kMaxAtomicNumber)
      FchkFail("kxio: FCHK: atomic number out of range [1, " + std::to_string(kMaxAtomicNumber) + "]");
    float xyz[3];
    for (size_t k = 0; k < 3; ++k)
      xyz[k] = to_finite_float(c.coords[3 * i + k] * kBohrToAngstrom, "FCHK atom coordinate");
    KxChem::KxAtomBase* atom = mol.NewAtom(static_cast<unsigned>(z));
    if (!atom) FchkFail("kxio: FCHK: failed to create atom");
    mol.SetCoords(atom, xyz);
  }
}

}  // namespace

// ---- Text routines -------------------------------------------------------------

bool is_blank(const std::string& text) {
  // An empty string counts as blank.
  for (char c : text)
    if (!IsBlankChar(c)) return false;
  return true;
}

std::string rtrim(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsBlankChar(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string trim(const std::string& text) {
  size_t start = 0;
  while (start < text.size() && IsBlankChar(text[start])) ++start;
  size_t end = text.size();
  while (end > start && IsBlankChar(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// A start at or past the end gives an empty field, and substr clamps a length that runs past the
// end.
std::string trimmed_field(const std::string& line, size_t start, size_t length) {
  if (start >= line.size()) return std::string();
  return trim(line.substr(start, length));
}

// The text must hold exactly one token: " 12 " parses, while "12 3" is malformed.
int parse_int_text(const std::string& text, const std::string& what) {
  size_t pos = 0;
  const int value = parse_int_view(NextToken(text, pos), what);
  if (!NextToken(text, pos).empty()) FchkFail("kxio: malformed " + what);
  return value;
}

double parse_double_text(const std::string& text, const std::string& what) {
  const char* begin = text.c_str();
  const char* end = begin;
  bool range_error = false;
  const double value = scan_c_double(begin, begin + text.size(), &end, &range_error);
  if (end == begin) FchkFail("kxio: malformed " + what);
  if (range_error) FchkFail("kxio: " + what + " out of range");
  // The whole text must be consumed and finite, so "1.0x" or a trailing space is malformed.
  // Overflow is reported separately as out of range.
  if (end != begin + text.size() || !std::isfinite(value)) FchkFail("kxio: malformed " + what);
  return value;
}

// Takes tokens from the lines in order, keeping at most `count` of them; surplus tokens are
// dropped.
std::vector<std::string> collect_array_tokens(const std::vector<std::string>& lines, int count,
                                              const std::string& label) {
  std::vector<std::string> tokens;
  for (const std::string& line : lines) {
    size_t pos = 0;
    for (std::string_view t = NextToken(line, pos); !t.empty() && static_cast<int64_t>(tokens.size()) < count;
         t = NextToken(line, pos))
      tokens.emplace_back(t);
  }
  if (static_cast<int64_t>(tokens.size()) < count) FchkFail("kxio: FCHK: too few values for '" + label + "'");
  return tokens;
}

// A header has its label in columns 1-40, its type code in column 44, and optionally "N=" and a
// count after column 44, which marks an array.
FchkRecordHeader parse_fchk_record_header(const std::string& line) {
  if (line.size() < 44) FchkFail("kxio: FCHK: malformed record header (line too short)");
  FchkRecordHeader h;
  h.label = rtrim(line.substr(0, 40));
  if (h.label.empty()) FchkFail("kxio: FCHK: missing record label");
  h.type = line[43];
  if (!IsTypeCode(h.type)) FchkFail("kxio: FCHK: unrecognized type code in record '" + h.label + "'");
  // A line shorter than 46 characters cannot hold "N=" after column 44, so it is a single-value
  // record.
  if (line.size() < 46) return h;
  const size_t at = line.find("N=", 44);
  if (at == std::string::npos) return h;
  h.is_array = true;
  size_t pos = at + 2;
  h.count = parse_int_view(NextToken(line, pos), "FCHK array count for '" + h.label + "'");
  // The count is bounded here so ReadArray's line arithmetic and the stored-value limit work on a
  // known range.
  if (h.count < 0 || h.count > kFchkMaxArrayCount)
    FchkFail("kxio: FCHK: array count out of range [0, " + std::to_string(kFchkMaxArrayCount) + "] for '" + h.label +
             "'");
  return h;
}

// ---- Reading -------------------------------------------------------------------

void parse_fchk(std::istream& in, KxMolBase& mol) {
  // The molecule is cleared first, so data from an earlier read never mixes with this file's.
  mol.Clear();
  std::string line;
  if (!NextLine(in, line)) FchkFail("kxio: FCHK: empty file (missing title line)");
  mol.SetTitle(rtrim(line).c_str());
  if (!NextLine(in, line)) FchkFail("kxio: FCHK: truncated header (missing calc line)");
  // The method comes from columns 11-40 and the basis from columns 41-70.
  const std::string method = trimmed_field(line, 10, 30);
  std::string basis = trimmed_field(line, 40, 30);
  // Gaussian's own files leave columns 41-70 blank and put the basis set
  // from column 71 on; without this every file it writes would lose it.
  if (basis.empty()) basis = trimmed_field(line, 70, 30);
  if (!method.empty()) KxSystem::KxSetStringDataByName(mol, "Method", method);
  if (!basis.empty()) KxSystem::KxSetStringDataByName(mol, "Basis", basis);
  // The third line must be the first record header; a file that ends here is reported as lacking
  // the atom count.
  if (!NextLine(in, line)) FchkFail("kxio: FCHK: missing 'Number of atoms'");

  FchkContent content;
  while (true) {
    // A blank line ends the record list; anything after it other than further blank lines is
    // rejected.
    if (is_blank(line)) {
      // Blank lines may only close the file.
      while (NextLine(in, line))
        if (!is_blank(line)) FchkFail("kxio: FCHK: unexpected blank line where a record header was expected");
      break;
    }
    const FchkRecordHeader h = parse_fchk_record_header(line);
    if (h.is_array) {
      ReadArray(in, h, content);
      // End of input right after an array is a normal end; BuildAtoms still runs.
      if (!NextLine(in, line)) break;
      // A line that is neither blank nor header-like means the payload held more lines than its
      // count implied.
      if (!is_blank(line) && !LooksLikeHeader(line)) FchkFail("kxio: FCHK: lost record sync after '" + h.label + "'");
      continue;
    }
    ReadSingle(line, h, mol, content);
    if (!NextLine(in, line)) break;
  }
  // Runs however the loop ended, so a file missing any required record fails here rather than in
  // the loop.
  BuildAtoms(content, mol);
}

bool FchkMolSource::read_fchk(KxMolBase& mol) {
  mol.Clear();
  // The source holds one molecule: the second call returns false with the molecule left cleared.
  if (exhausted_) return false;
  exhausted_ = true;
  // Opened in binary so line endings reach NextLine unchanged, where one trailing '\r' is dropped.
  std::ifstream in(path_, std::ios::binary);
  if (!in) throw FileError("kxio: unable to open '" + path_ + "' for reading");
  parse_fchk(in, mol);
  return true;
}

bool FchkMolSource::next_with_grids(KxMolBase& mol, std::vector<KxSystem::KxScalarGrid>& grids) {
  grids.clear();
  return next(mol);
}

// FCHK carries no grids: the count is set to zero and the grid vector is left as given.
bool FchkMolSource::next_grids(KxMolBase& mol, std::vector<KxSystem::KxScalarGrid*>&, uint32_t* count) {
  const bool ok = next(mol);
  if (ok && count) *count = 0;
  return ok;
}

bool FchkMolSource::next(KxMolBase& mol) { return read_fchk(mol); }

bool FchkMolSource::next_graph_mol(KxChem::KxGraphMol& graph) { return read_fchk(*graph); }

// ---- Handler -------------------------------------------------------------------

FormatInfo FchkHandler::info() const {
  FormatInfo info;
  info.name = "FCHK";
  info.extensions = {".fchk", ".fch"};
  info.description = "Gaussian formatted checkpoint (molecule + QM scalars; read-only)";
  info.supports_read = true;
  info.supports_write = false;
  return info;
}

std::unique_ptr<MolSource> FchkHandler::open_reader(const std::string& path, const std::any&) {
  return std::make_unique<FchkMolSource>(path);
}

// Always throws, matching supports_write = false in info().
std::unique_ptr<MolSink> FchkHandler::open_writer(const std::string&, const std::any&) {
  throw FormatError("kxio: FCHK is read-only; writing is not supported");
}

}  // namespace kxio::builtin
