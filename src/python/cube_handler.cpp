/*
 * Reads and writes Gaussian cube text for one molecule and one or more scalar grids. parse_cube
 * reads the file's parts in order: two comment lines, the atom count and origin, three axis lines,
 * the atoms, an orbital header when the atom count is negative, and then the value block. Values
 * are collected per grid in file order (third axis fastest) and then transposed into KxScalarGrid
 * order (first axis fastest). On the writing side, check_cube_grids and then check_cube_content
 * must pass before write_cube runs, which is the order CubeMolSink::append_grids uses. Each error
 * goes through Fail as a FormatError, and a source or sink handles only one file record.
 */
#include "python/cube_handler.h"

#include <fast_float/fast_float.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_copy.h"
#include "chem/molecule/mol_factory.h"
#include "grid/scalar_grid.h"
#include "python/gaussian_text.h"
#include "system/iterator.h"

namespace kxio::builtin {
namespace {

using KxChem::KxAtomBase;
using KxChem::KxMolBase;
using KxSystem::KxScalarGrid;

// The largest finite float, as a double. Tests written as !(fabs(v) <= kFloatMax) also reject NaN,
// because every comparison with NaN is false.
constexpr double kFloatMax = 3.4028234663852886e38;
// Allowed deviation of each axis-vector component. A step of 0.2000005 beside 0.2 passes, but
// 0.2001 fails.
constexpr double kLatticeTolerance = 1e-6;

// Every format error in this file is thrown from here, so all messages share one exception type.
[[noreturn, gnu::cold]] void Fail(const std::string& message) { throw FormatError(message); }

// The C locale is created once, on first use, and is never freed. Real parsing goes through it so
// the process locale cannot change the decimal point.
locale_t CubeCLocale() {
  // newlocale may return null. Callers then fall back to plain strtod in the process locale.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Grids of one file may differ this much in spacing and extents.
bool Near(double a, double b) { return std::fabs(a - b) <= 0.0001; }

// Tests only the ASCII digits, whatever the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when the decimal number in [p, end) has no non-zero digit before its
// exponent: a zero as written, not one that underflowed.
bool MantissaIsZero(const char* p, const char* end) {
  // Only the mantissa is checked. "0.000e-5" gives true, while "1e-400" gives false: fast_float
  // returns 0 for it, but that zero is an underflow and must take strtod's path so the range error
  // is reported.
  for (; p < end && *p != 'e' && *p != 'E'; ++p)
    if (*p >= '1' && *p <= '9') return false;
  return true;
}

// Length of the longest decimal real (sign, digits, fraction, exponent) at
// the start of [p, end); 0 when there is none. This is what stream
// extraction of a double takes: no hexadecimal, no inf or nan.
size_t DecimalRealLength(const char* p, const char* end) {
  // Example: for "-4e0+5" this takes the sign, the digit 4 and the exponent e0, giving length 4.
  // The "+5" is left to become the next number.
  const char* q = p;
  if (q < end && (*q == '+' || *q == '-')) ++q;
  size_t digits = 0;
  while (q < end && IsDigit(*q)) ++q, ++digits;
  if (q < end && *q == '.') {
    ++q;
    while (q < end && IsDigit(*q)) ++q, ++digits;
  }
  // A bare sign, a lone "." or "+." has no digits and is not a number.
  if (digits == 0) return 0;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    // The exponent is taken only when a digit follows it, as strtod does. For "1e" the length is 1
    // and the "e" is left.
    if (e < end && IsDigit(*e)) {
      while (e < end && IsDigit(*e)) ++e;
      q = e;
    }
  }
  return static_cast<size_t>(q - p);
}

// Geometry and point count of the lattice, checked.
struct CubeLattice {
  // Points per axis, always taken as the absolute value of the file's count.
  int n[3] = {0, 0, 0};
  // Origin in the file's units (Bohr, or Angstrom when angstrom is set).
  double origin[3] = {0, 0, 0};
  // Row a is the step vector of axis a, in file units.
  double step[3][3] = {};
  // Set when any of the three voxel counts is negative. The whole file then reads as Angstrom.
  bool angstrom = false;
};

// Accepts only a diagonal step matrix with finite entries and three equal positive diagonal
// values, each within kLatticeTolerance. Callers use s[0][0] alone as the spacing, which is sound
// only because of this test.
void CheckLattice(const CubeLattice& lat) {
  const double(&s)[3][3] = lat.step;
  bool ok = true;
  for (const auto& row : s)
    for (double v : row) ok = ok && std::isfinite(v);
  ok = ok && std::fabs(s[0][1]) <= kLatticeTolerance && std::fabs(s[0][2]) <= kLatticeTolerance &&
       std::fabs(s[1][0]) <= kLatticeTolerance && std::fabs(s[1][2]) <= kLatticeTolerance &&
       std::fabs(s[2][0]) <= kLatticeTolerance && std::fabs(s[2][1]) <= kLatticeTolerance;
  // Zero and negative (reflected) steps fail here.
  ok = ok && s[0][0] > kLatticeTolerance && s[1][1] > kLatticeTolerance && s[2][2] > kLatticeTolerance;
  // Both diagonal values are compared with s[0][0], the value later used as the spacing.
  ok = ok && std::fabs(s[0][0] - s[1][1]) <= kLatticeTolerance && std::fabs(s[0][0] - s[2][2]) <= kLatticeTolerance;
  if (!ok)
    Fail(
        "kxio: CUBE: only axis-aligned, positively-oriented, cubic-voxel grids are supported (v1); "
        "rotated/skewed/reflected/anisotropic axes rejected");
}

// Each atom line holds exactly five reals: the atomic number, a charge that is read and dropped,
// and x, y, z. The coordinates are scaled to Angstrom by factor and narrowed to float. If a later
// line fails, the atoms already created stay in mol.
void ReadAtoms(std::istream& in, KxMolBase& mol, int count, double factor) {
  for (int a = 0; a < count; ++a) {
    std::istringstream line = read_cube_line(in, "atom line");
    const std::vector<double> v = read_cube_reals(line, 5, "atom line");
    const double z = v[0];
    // The atomic number is read as a real and must be an integer in range. For example, 6.5, 0 and
    // 119 all fail.
    if (!std::isfinite(z) || z < 1.0 || z > kMaxAtomicNumber || z != std::floor(z))
      Fail("kxio: CUBE: atomic number out of range [1, " + std::to_string(kMaxAtomicNumber) + "]");
    float xyz[3];
    for (int i = 0; i < 3; ++i) xyz[i] = to_finite_float(v[2 + i] * factor, "CUBE atom coordinate");
    // The cast is exact because z was just checked to be an integer in [1, kMaxAtomicNumber].
    KxAtomBase* atom = mol.NewAtom(static_cast<unsigned>(z));
    if (!atom) Fail("kxio: CUBE: failed to create atom");
    mol.SetCoords(atom, xyz);
  }
}

// The orbital header line; its count of grids.
int ReadOrbitalHeader(std::istream& in) {
  // The count and ids are read only from this line's stream. So "2 7" followed by "8" on the next
  // line fails with a missing id; the next line is not read.
  std::istringstream line = read_cube_line(in, "orbital header line");
  const int m = parse_int_token(line, "CUBE orbital count");
  if (m < 1 || m > kCubeMaxOrbitals)
    Fail("kxio: CUBE: orbital count must be in [1, " + std::to_string(kCubeMaxOrbitals) + "]");
  // The ids are checked for form and then discarded.
  for (int i = 0; i < m; ++i) parse_int_token(line, "CUBE orbital id");
  std::string extra;
  if (line >> extra) Fail("kxio: CUBE: unexpected extra data on orbital header line");
  return m;
}

// Bytes left in a seekable input; -1 when the stream cannot tell.
int64_t RemainingBytes(std::istream& in) {
  // tellg answers -1 on a stream that cannot seek.
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) return -1;
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.seekg(here);
  // If seeking to the end failed, the error flags are cleared and the position restored, so the
  // value block can still be read from where it starts.
  if (end == std::istream::pos_type(-1) || !in) {
    in.clear();
    in.seekg(here);
    return -1;
  }
  return static_cast<int64_t>(end - here);
}

// Value block: G values per lattice point, gathered per grid in file order
// as the lines deliver them.
void ReadValues(std::istream& in, int64_t total, int ngrids, std::vector<std::vector<float>>& values) {
  // values ends up with exactly ngrids vectors, filled round-robin.
  values.assign(static_cast<size_t>(ngrids), {});
  // Each value takes at least two bytes (a digit and a separator), so what
  // is left of a seekable input bounds the arrays: they are sized once, and
  // never beyond what the input can deliver.
  if (const int64_t left = RemainingBytes(in); left > 0) {
    // Example: with 1000 bytes left, total 24 and one grid, this reserves min(24, 500) / 1 + 1 =
    // 25. A declared 8192 x 8192 x 2 lattice with 6 bytes left reserves only 4 per grid. The + 1
    // covers the rounding down of the division.
    const int64_t per_grid = std::min(total, left / 2) / ngrids + 1;
    for (auto& v : values) v.reserve(static_cast<size_t>(per_grid));
  }
  std::string line;
  int64_t taken = 0;
  int g = 0;
  // Lines are read until total values have been taken. Blank lines add nothing, and running out of
  // lines first is a failure.
  while (taken < total) {
    if (!std::getline(in, line)) Fail("kxio: CUBE: truncated volumetric block");
    const char* p = line.c_str();
    const char* limit = p + line.size();
    while (true) {
      const char* end;
      bool range_error;
      const double v = scan_c_double(p, limit, &end, &range_error);
      // The rest of a line after a non-number is ignored. In "1.0 2.0 x 3.0" the 3.0 is never
      // read.
      if (end == p) break;  // text that is no number ends the line
      // NaN, infinities and magnitudes beyond the float range such as 1e39 are refused, before the
      // narrowing cast.
      if (!(std::fabs(v) <= kFloatMax)) Fail("kxio: CUBE volumetric value is non-finite or out of range");
      values[static_cast<size_t>(g)].push_back(static_cast<float>(v));
      // An orbital file lists all G values of one point before the next point. Example: with two
      // grids, "10 20 11 21" gives grid 0 the values 10, 11 and grid 1 the values 20, 21.
      if (++g == ngrids) g = 0;
      // Reading stops as soon as the last needed value is taken. Anything after it, on this line
      // or later, is left unread.
      if (++taken == total) break;
      p = end;
    }
  }
}

// Formats a real as printf's %.9g does.
char* AppendReal(char* out, double value) {
  // Precision 9 in general form trims trailing zeros as %g does, so 0.5 x 1.8897261254578281
  // prints as 0.944863063 and zero prints as 0. The buffer passed in must hold 40 bytes.
  return std::to_chars(out, out + 40, value, std::chars_format::general, 9).ptr;
}

// 24 bytes hold any int64 (at most 19 digits and a sign).
char* AppendInt(char* out, int64_t value) { return std::to_chars(out, out + 24, value).ptr; }

}  // namespace

// ---- Field readers -----------------------------------------------------------

double scan_c_double(const char* text, const char* limit, const char** end, bool* range_error) {
  // Returns the number at the start of [text, limit) and sets end past it. end equals text when no
  // number is there, which is how ReadValues detects the end of a line.
  const char* p = text;
  while (p < limit && is_c_space(*p)) ++p;
  *range_error = false;
  // A leading '+' or any other character skips the fast path. strtod handles those cases and
  // reports no conversion for words.
  if (p < limit && (*p == '-' || *p == '.' || IsDigit(*p))) {
    double value;
    const auto r = fast_float::from_chars(p, limit, value);
    // The fast path takes finite, normal results and true zeros. Hexadecimal
    // ("0x"), overflow and underflow (which this parser does not report) go
    // the slow way, so the result and its range error are strtod's always.
    if (r.ec == std::errc() && *r.ptr != 'x' && *r.ptr != 'X' && std::isfinite(value) &&
        (value == 0.0 ? MantissaIsZero(p, r.ptr) : std::fabs(value) >= std::numeric_limits<double>::min())) {
      *end = r.ptr;
      // range_error stays false on this path, which is taken only for normal results and zeros
      // written as zero.
      return value;
    }
  }
  // strtod starts again from text and does its own whitespace skipping. Example: "0x10" parses as
  // 16, "1e-400" gives 0 with a range error, and "2,5" under the C locale stops at the comma after
  // 2.
  char* stop = nullptr;
  errno = 0;
  const locale_t loc = CubeCLocale();
  const double value = loc ? strtod_l(text, &stop, loc) : std::strtod(text, &stop);
  *range_error = errno == ERANGE;
  *end = stop;
  return value;
}

// Accepts only an optional sign followed by digits, with nothing else in the token. A decimal
// point, a second sign or trailing letters all make it malformed.
int parse_int_view(std::string_view token, const std::string& what) {
  if (token.empty()) Fail("kxio: missing " + what);
  size_t i = 0;
  const bool negative = token[0] == '-';
  if (token[0] == '+' || token[0] == '-') i = 1;
  // A lone "+" or "-" is malformed rather than missing.
  if (i == token.size()) Fail("kxio: malformed " + what);
  int64_t value = 0;
  bool overflow = false;
  for (; i < token.size(); ++i) {
    if (!IsDigit(token[i])) Fail("kxio: malformed " + what);
    if (!overflow) {
      // Accumulation stops once the value passes 2^31, so very long tokens cannot overflow int64.
      // The remaining characters are still checked to be digits.
      value = value * 10 + (token[i] - '0');
      // 2147483648 itself is not counted as overflow, so "-2147483648" negates to INT_MIN and is
      // accepted here. "4294967298" overflows and is out of range.
      overflow = value > 2147483648LL;
    }
  }
  if (negative) value = -value;
  if (overflow || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
    Fail("kxio: " + what + " out of range");
  return static_cast<int>(value);
}

// getline strips the line feed but keeps a carriage return. Reading from a stream over the single
// line keeps token reads from running into the next line.
std::istringstream read_cube_line(std::istream& in, const std::string& what) {
  std::string line;
  if (!std::getline(in, line)) Fail("kxio: CUBE: truncated file, expected " + what);
  return std::istringstream(std::move(line));
}

int parse_int_token(std::istream& in, const std::string& what) {
  std::string token;
  // The token ends only at whitespace, so "2-0.0" is one token and parse_int_view rejects it.
  if (!(in >> token)) Fail("kxio: missing " + what);
  return parse_int_view(token, what);
}

int safe_abs(int value, const std::string& what) {
  // Negating INT_MIN would overflow int, so it is refused here.
  if (value == std::numeric_limits<int>::min()) Fail("kxio: " + what + " out of range");
  return value < 0 ? -value : value;
}

std::vector<double> read_cube_reals(std::istream& in, int count, const std::string& what) {
  // This consumes everything left in in, which is meant to be one line from read_cube_line.
  const std::string rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const char* p = rest.c_str();
  const char* end = p + rest.size();
  std::vector<double> out;
  out.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    while (p < end && is_c_space(*p)) ++p;
    // Numbers are split by DecimalRealLength rather than by whitespace. So "-1.0-2.0-3.0" gives
    // three values, and "inf", "nan" and hexadecimal text give length 0 and are malformed.
    const size_t n = DecimalRealLength(p, end);
    if (n == 0) Fail("kxio: CUBE: malformed " + what);
    // strtod_l is given a copy of exactly n characters, so it cannot read more than
    // DecimalRealLength measured.
    const std::string number(p, n);
    char* stop = nullptr;
    errno = 0;
    const locale_t loc = CubeCLocale();
    const double v = loc ? strtod_l(number.c_str(), &stop, loc) : std::strtod(number.c_str(), &stop);
    // An overflowing number such as 1e999 comes back infinite and fails as malformed.
    if (!std::isfinite(v)) Fail("kxio: CUBE: malformed " + what);
    out.push_back(v);
    p += n;
  }
  while (p < end && is_c_space(*p)) ++p;
  // Any non-blank text after the last expected number fails, including a fourth origin value.
  if (p < end) Fail("kxio: CUBE: unexpected extra data on " + what);
  return out;
}

float to_finite_float(double value, const std::string& what) {
  // Rejects NaN as well as infinities, since the comparison with NaN is false.
  if (!(std::fabs(value) <= kFloatMax)) Fail("kxio: " + what + " is non-finite or out of range");
  return static_cast<float>(value);
}

// ---- Reading -------------------------------------------------------------------

void parse_cube(std::istream& in, KxMolBase& mol, std::vector<KxScalarGrid>& grids) {
  // mol and grids are emptied first, so a failure never leaves the previous file's content behind.
  mol.Clear();
  grids.clear();
  std::string comment;
  // The two comment lines are read and dropped.
  if (!std::getline(in, comment) || !std::getline(in, comment))
    Fail("kxio: CUBE: truncated header (missing comment lines)");

  CubeLattice lat;
  int atoms = 0;
  int natoms_field = 0;
  {
    std::istringstream line = read_cube_line(in, "atom count line");
    natoms_field = parse_int_token(line, "CUBE atom count");
    // The sign of the field marks an orbital file, and its absolute value is the atom count.
    atoms = safe_abs(natoms_field, "CUBE atom count");
    if (atoms > kCubeMaxAtoms) Fail("kxio: CUBE: atom count exceeds limit (" + std::to_string(kCubeMaxAtoms) + ")");
    // The origin is read from what remains of the same line.
    const std::vector<double> origin = read_cube_reals(line, 3, "origin");
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(origin[i])) Fail("kxio: CUBE: non-finite origin");
      lat.origin[i] = origin[i];
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    std::istringstream line = read_cube_line(in, "voxel count line");
    const int count = parse_int_token(line, "CUBE voxel count");
    const int n = safe_abs(count, "CUBE voxel count");
    // One negative count is enough to put the whole file in Angstrom.
    if (count < 0) lat.angstrom = true;
    if (n < 1 || n > kCubeMaxVoxelsPerAxis)
      Fail("kxio: CUBE: voxel count per dimension must be in [1, " + std::to_string(kCubeMaxVoxelsPerAxis) + "]");
    lat.n[axis] = n;
    const std::vector<double> step = read_cube_reals(line, 3, "axis vector");
    for (int i = 0; i < 3; ++i) lat.step[axis][i] = step[i];
  }
  CheckLattice(lat);
  // factor converts file units to Angstrom. It is 1 for Angstrom files and the Bohr-to-Angstrom
  // factor otherwise.
  const double factor = lat.angstrom ? 1.0 : kBohrToAngstrom;

  ReadAtoms(in, mol, atoms, factor);
  const int ngrids = natoms_field < 0 ? ReadOrbitalHeader(in) : 1;

  // The spacing is taken from the first axis only. CheckLattice has ensured the other two agree
  // within tolerance.
  const double spacing = lat.step[0][0] * factor;
  // The grid keeps its spacing as a float, and the writer derives the origin
  // from that float: deriving the mid-point from the same float makes a
  // written file read back to the mid-point it was written from.
  const double grid_spacing = std::fabs(spacing) <= kFloatMax ? double{static_cast<float>(spacing)} : spacing;
  double mid[3];
  // The midpoint is origin + (n - 1) / 2 x spacing. Example from the Angstrom test: origin 3, n =
  // 4 and spacing 0.5 give 3 + 1.5 x 0.5 = 3.75.
  for (int i = 0; i < 3; ++i) mid[i] = lat.origin[i] * factor + (lat.n[i] - 1) * 0.5 * grid_spacing;

  const int64_t points = int64_t{lat.n[0]} * lat.n[1] * lat.n[2];
  // The limit is divided rather than the product multiplied, so the test cannot overflow. Example:
  // 8192 x 8192 x 3 = 201326592 points with one grid exceeds 134217728.
  if (points > kCubeMaxValues / ngrids)
    Fail("kxio: CUBE: total grid element count (" + std::to_string(points) + " x " + std::to_string(ngrids) +
         ") exceeds limit (" + std::to_string(kCubeMaxValues) + " floats)");

  std::vector<std::vector<float>> values;
  // The values are read before the midpoint and spacing checks, so a truncated block is reported
  // first.
  ReadValues(in, points * ngrids, ngrids, values);

  float fmid[3];
  fmid[0] = to_finite_float(mid[0], "CUBE grid midpoint");
  fmid[1] = to_finite_float(mid[1], "CUBE grid midpoint");
  fmid[2] = to_finite_float(mid[2], "CUBE grid midpoint");
  const float fspacing = to_finite_float(spacing, "CUBE grid spacing");

  const unsigned nx = static_cast<unsigned>(lat.n[0]), ny = static_cast<unsigned>(lat.n[1]),
                 nz = static_cast<unsigned>(lat.n[2]);
  const size_t plane = size_t{nx} * ny;
  std::vector<KxScalarGrid> out;
  out.reserve(static_cast<size_t>(ngrids));
  for (std::vector<float>& file_order : values) {
    // Each grid has an empty title. Its values are then written through GetValues.
    out.emplace_back(nx, ny, nz, fmid[0], fmid[1], fmid[2], fspacing, std::string(), nullptr);
    float* dst = out.back().GetValues();
    // The file runs its third axis fastest; the grid its first.
    const float* src = file_order.data();
    for (unsigned i = 0; i < nx; ++i)
      for (unsigned j = 0; j < ny; ++j) {
        // Grid index i + nx j + nx ny k. For nx = 2 and ny = 3, point (1, 2, 3) lands at 1 + 4 +
        // 18 = 23.
        float* d = dst + i + size_t{nx} * j;
        for (unsigned k = 0; k < nz; ++k) d[k * plane] = *src++;
      }
    // Swapping with an empty vector releases the capacity once a grid is filled. This keeps at
    // most one file-order copy alive beside the finished grids.
    std::vector<float>().swap(file_order);
  }
  // grids is assigned only here, so on any failure above it stays empty.
  grids.swap(out);
}

// Clearing comes before the exhausted test, so every call after the first leaves mol and grids
// empty.
bool CubeMolSource::read_cube(KxMolBase& mol, std::vector<KxScalarGrid>& grids) {
  mol.Clear();
  grids.clear();
  if (exhausted_) return false;
  // The flag is set before the file is opened or parsed, so a throw from either also ends the
  // source.
  exhausted_ = true;
  // Binary mode keeps carriage returns in lines, and the field readers treat them as white space.
  std::ifstream in(path_, std::ios::binary);
  if (!in) throw FileError("kxio: unable to open '" + path_ + "' for reading");
  parse_cube(in, mol, grids);
  return true;
}

bool CubeMolSource::next_with_grids(KxMolBase& mol, std::vector<KxScalarGrid>& grids) { return read_cube(mol, grids); }

// Copies into each non-null target up to the shorter of the two lists. count gets the number of
// grids read, even when there are more grids than targets.
bool CubeMolSource::next_grids(KxMolBase& mol, std::vector<KxScalarGrid*>& grids, uint32_t* count) {
  std::vector<KxScalarGrid> read;
  if (!read_cube(mol, read)) return false;
  if (count) *count = static_cast<uint32_t>(read.size());
  for (size_t i = 0; i < read.size() && i < grids.size(); ++i)
    if (grids[i]) *grids[i] = read[i];
  return true;
}

// mol is touched only on success; it is overwritten with a copy of the molecule just read.
bool CubeMolSource::next(KxMolBase& mol) {
  KxChem::KxGraphMol temp(KxChem::KxMolBaseType::Graph);
  const bool ok = next_graph_mol(temp);
  if (ok) KxChem::KxCopyMolWithMaps(mol, *temp);
  return ok;
}

bool CubeMolSource::next_graph_mol(KxChem::KxGraphMol& graph) {
  std::vector<KxScalarGrid> dropped;
  // The grids are read and thrown away.
  return read_cube(*graph, dropped);
}

// ---- Writing -------------------------------------------------------------------

void check_cube_grids(const std::vector<KxScalarGrid*>& grids) {
  // Null grids are refused before any is dereferenced; the first grid is also checked inside the
  // loop.
  if (grids.empty()) Fail("kxio: CUBE requires at least one grid");
  const KxScalarGrid* first = grids.front();
  for (const KxScalarGrid* g : grids) {
    if (!g) Fail("kxio: CUBE: null grid");
    // The first grid is not compared with itself: a NaN mid-point would
    // differ from itself and hide the clearer mid-point message.
    if (g == first) continue;
    // Dimensions must match exactly, while spacing and minimum extents may differ by up to 0.0001.
    const bool same = g->GetXDim() == first->GetXDim() && g->GetYDim() == first->GetYDim() &&
                      g->GetZDim() == first->GetZDim() && Near(g->GetSpacing(), first->GetSpacing()) &&
                      Near(g->GetXMin(), first->GetXMin()) && Near(g->GetYMin(), first->GetYMin()) &&
                      Near(g->GetZMin(), first->GetZMin());
    if (!same) Fail("kxio: CUBE: all grids must share geometry (dimensions, origin, and spacing)");
  }
}

// The order of the tests decides which message a case gets. For example, zero grids with zero
// atoms reports the missing grid, not the empty molecule.
void check_cube_write(unsigned atoms, int grids, int xdim, int ydim, int zdim) {
  if (grids < 1) Fail("kxio: CUBE requires at least one grid");
  if (grids > kCubeMaxOrbitals)
    Fail("kxio: CUBE: grid count exceeds MO orbital limit (" + std::to_string(kCubeMaxOrbitals) + ")");
  if (atoms > static_cast<unsigned>(kCubeMaxAtoms))
    Fail("kxio: CUBE: atom count exceeds limit (" + std::to_string(kCubeMaxAtoms) + ")");
  if (grids > 1 && atoms == 0) Fail("kxio: CUBE: cannot write a multi-grid (MO) cube for a molecule with no atoms");
  if (xdim < 1 || ydim < 1 || zdim < 1) Fail("kxio: CUBE: grid dimensions must be positive");
  if (xdim > kCubeMaxVoxelsPerAxis || ydim > kCubeMaxVoxelsPerAxis || zdim > kCubeMaxVoxelsPerAxis)
    Fail("kxio: CUBE: voxel count per dimension must be <= " + std::to_string(kCubeMaxVoxelsPerAxis));
  // 8192 x 8192 x 2 with one grid equals the limit and passes. 8192 x 8192 x 1 with three grids
  // exceeds limit / 3 and fails.
  if (int64_t{xdim} * ydim * zdim > kCubeMaxValues / grids)
    Fail("kxio: CUBE: total grid element count exceeds limit (" + std::to_string(kCubeMaxValues) + " floats)");
}

// Expects check_cube_grids to have passed, so front() is a valid non-null grid.
void check_cube_content(const KxMolBase& mol, const std::vector<KxScalarGrid*>& grids) {
  const KxScalarGrid& first = *grids.front();
  check_cube_write(mol.NumAtoms(), static_cast<int>(grids.size()), static_cast<int>(first.GetXDim()),
                   static_cast<int>(first.GetYDim()), static_cast<int>(first.GetZDim()));
  const double spacing = first.GetSpacing();
  // The test is on the spacing in Bohr, which is the step written to the file. 1e-7 Angstrom is
  // about 1.9e-7 Bohr and fails.
  if (!std::isfinite(spacing) || !(spacing / kBohrToAngstrom > 1e-6))
    Fail("kxio: CUBE: grid spacing must be finite and positive");
  float mid[3];
  first.GetMid(mid[0], mid[1], mid[2]);
  for (float m : mid)
    if (!std::isfinite(m)) Fail("kxio: CUBE: non-finite grid midpoint");
  std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it && it->IsValid(); it->Next()) {
    const KxAtomBase* atom = it->CurrentPtr();
    const unsigned z = atom->GetAtomicNum();
    // z is unsigned, so a zero atomic number is caught by the first comparison.
    if (z < 1 || z > static_cast<unsigned>(kMaxAtomicNumber))
      Fail("kxio: CUBE: atomic number out of range [1, " + std::to_string(kMaxAtomicNumber) + "]");
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    mol.GetCoords(atom, xyz);
    for (float c : xyz)
      if (!std::isfinite(c)) Fail("kxio: CUBE: non-finite atom coordinate");
  }
  for (const KxScalarGrid* g : grids) {
    const float* v = g->GetValues();
    if (!v) Fail("kxio: CUBE: grid has no values");
    const size_t n = size_t{g->GetXDim()} * g->GetYDim() * g->GetZDim();
    for (size_t i = 0; i < n; ++i)
      if (!std::isfinite(v[i])) Fail("kxio: CUBE: non-finite volumetric value");
  }
}

// Assumes both checks passed. Sizes, midpoint and spacing come from the first grid only.
bool write_cube(std::ostream& out, const KxMolBase& mol, const std::vector<KxScalarGrid*>& grids) {
  const KxScalarGrid& first = *grids.front();
  const unsigned n[3] = {first.GetXDim(), first.GetYDim(), first.GetZDim()};
  const float mid[3] = {first.GetXMid(), first.GetYMid(), first.GetZMid()};
  const double spacing = first.GetSpacing();
  const size_t ngrids = grids.size();

  std::string buf;
  // Text is built in a 64 KiB buffer and written in chunks by flush.
  buf.reserve(1 << 16);
  char tmp[64];
  auto real = [&](double v) { buf.append(tmp, AppendReal(tmp, v)); };
  auto integer = [&](int64_t v) { buf.append(tmp, AppendInt(tmp, v)); };
  auto flush = [&] {
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    buf.clear();
    return static_cast<bool>(out);
  };

  buf += "CUBE file written by kxio\nKxScalarGrid volumetric data\n";
  const int64_t atoms = mol.NumAtoms();
  // A negative atom count marks a file with several grids, as the reader expects.
  integer(ngrids > 1 ? -atoms : atoms);
  for (int i = 0; i < 3; ++i) {
    buf += ' ';
    // This is the inverse of the reader's midpoint formula, in Bohr. Example: midpoint 1.0, n = 2
    // and spacing 0.5 give 0.75 Angstrom, written as 1.41729459.
    real((mid[i] - (n[i] - 1.0) * 0.5 * spacing) * kAngstromToBohr);
  }
  buf += '\n';
  const double step = spacing * kAngstromToBohr;
  // The axis lines are written as the diagonal lattice the reader accepts. The zeros are literal
  // "0.0", where real(0) would print "0".
  static constexpr const char* kBefore[3] = {" ", " 0.0 ", " 0.0 0.0 "};
  static constexpr const char* kAfter[3] = {" 0.0 0.0\n", " 0.0\n", "\n"};
  for (int i = 0; i < 3; ++i) {
    integer(n[i]);
    buf += kBefore[i];
    real(step);
    buf += kAfter[i];
  }
  std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it && it->IsValid(); it->Next()) {
    const KxAtomBase* atom = it->CurrentPtr();
    const unsigned z = atom->GetAtomicNum();
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    mol.GetCoords(atom, xyz);
    integer(z);
    buf += ' ';
    // The charge field is written as the atomic number.
    real(z);
    for (float c : xyz) {
      buf += ' ';
      real(c * kAngstromToBohr);
    }
    buf += '\n';
  }
  if (ngrids > 1) {
    // The orbital header lists ids 1 to G after the count.
    integer(static_cast<int64_t>(ngrids));
    for (size_t g = 1; g <= ngrids; ++g) {
      buf += ' ';
      integer(static_cast<int64_t>(g));
    }
    buf += '\n';
  }
  std::vector<const float*> values(ngrids);
  for (size_t g = 0; g < ngrids; ++g) values[g] = grids[g]->GetValues();
  const size_t plane = size_t{n[0]} * n[1];
  for (unsigned i = 0; i < n[0]; ++i)
    for (unsigned j = 0; j < n[1]; ++j)
      for (unsigned k = 0; k < n[2]; ++k) {
        // Points are visited with the third axis fastest, the file's order. The G values of a
        // point share one line.
        const size_t q = i + size_t{n[0]} * j + k * plane;  // the grid's index of lattice point (i, j, k)
        for (size_t g = 0; g < ngrids; ++g) {
          buf += ' ';
          real(values[g][q]);
        }
        buf += '\n';
        // Writing stops with false on the first failed chunk.
        if (buf.size() >= (1 << 16) && !flush()) return false;
      }
  return flush();
}

// The grid list is checked before the one-record flag. So a second call with bad grids reports the
// grid problem.
bool CubeMolSink::append_grids(const KxMolBase& mol, const std::vector<KxScalarGrid*>& grids) {
  check_cube_grids(grids);
  if (written_) Fail("kxio: CUBE holds a single record; cannot append again");
  check_cube_content(mol, grids);
  // The file is created only after every check has passed, so a refused write leaves any existing
  // file untouched.
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  if (!out) throw FileError("kxio: unable to open '" + path_ + "' for writing");
  const bool ok = write_cube(out, mol, grids);
  // The file is closed before its state is tested, so errors from flushing the last buffered data
  // count.
  out.close();
  if (!ok || !out) return false;
  // The flag is set only on success, so a failed write can be tried again.
  written_ = true;
  return true;
}

bool CubeMolSink::append(const KxMolBase&) {
  // Fail never returns, so no return statement is needed.
  Fail("kxio: CUBE requires at least one grid; use append(mol, grid) / writer.append(mol, *grids)");
}

// ---- Handler -------------------------------------------------------------------

FormatInfo CubeHandler::info() const {
  FormatInfo info;
  info.name = "CUBE";
  info.extensions = {".cube", ".cub"};
  info.description = "Gaussian CUBE volumetric format (molecule + scalar grids)";
  info.supports_read = true;
  info.supports_write = true;
  return info;
}

std::unique_ptr<MolSource> CubeHandler::open_reader(const std::string& path, const std::any&) {
  // The file is opened only on the first read call.
  return std::make_unique<CubeMolSource>(path);
}

std::unique_ptr<MolSink> CubeHandler::open_writer(const std::string& path, const std::any&) {
  // The file is created only when append_grids has passed its checks.
  return std::make_unique<CubeMolSink>(path);
}

}  // namespace kxio::builtin
