/*
 * Reads and writes GRD files, the writer emitting state-prefixed items in a fixed order and the
 * reader walking the same order. The reader takes the byte order from the mid-point x state and
 * passes it as a swap flag to every later value read, while state words are always read raw. Value
 * grids are gathered into temporary vectors as the words arrive, and only then are dimensions and
 * grid counts set on the grid. KxGridCountFits guards the point count taken from file dimensions
 * before any values are read.
 */
#include "grid/formats/grd_grid.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "grid/formats/grid_formats_internal.h"
#include "system/error_handler.h"

namespace KxSystem {

using KxPlatform::kxistream;
using KxPlatform::kxostream;
namespace gfi = grid_formats_internal;

// __builtin_mul_overflow catches 64-bit overflow, and the bounds then keep each product within
// int32. For 2000 x 2000 x 1000, xy = 4000000 fits but xyz = 4e9 does not, so it warns "4000000 x
// 1000" and gives 0. Negative factors can give a negative product that fits; callers treat any
// result below 1 as bad.
int64_t KxGridCountFits(int64_t x, int64_t y, int64_t z) {
  int64_t xy = 0;
  if (__builtin_mul_overflow(x, y, &xy) || xy > INT32_MAX || xy < INT32_MIN) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(x), static_cast<unsigned long>(y));
    return 0;
  }
  int64_t xyz = 0;
  if (__builtin_mul_overflow(xy, z, &xyz) || xyz > INT32_MAX || xyz < INT32_MIN) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(xy), static_cast<unsigned long>(z));
    return 0;
  }
  return xyz;
}

namespace {

// Only 0 or 1 is written, so the writer never marks a file as byte-reversed.
void WriteState(kxostream& out, bool present) { gfi::WriteWord<int32_t>(out, present ? 1 : 0); }

template <class T>
void WriteGridValues(kxostream& out, const KxMultiGrid<T>& grids, unsigned g) {
  gfi::WriteWords(out, grids.GetGrid(g).GetValues(), grids.GetSize());
}

// Reads a state word (raw, never byte-reversed).
bool ReadGrdState(kxistream& in, uint32_t& state) {
  // With the swap flag false, states compare against 0 to 2 the same way in either byte order; any
  // other value, such as 3, is refused.
  if (!gfi::ReadWord(in, state, false)) return false;
  if (state > 2) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Corrupt state read from GRD file: %i", static_cast<int>(state));
    return false;
  }
  return true;
}

// Always returns false so callers can return its result directly.
[[gnu::cold]] bool GrdBadDimensions(int64_t x, int64_t y, int64_t z) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Attempting to read a grid with bad dimensions: %i x %i x %i",
                          static_cast<int>(x), static_cast<int>(y), static_cast<int>(z));
  return false;
}

// One optional float: state, then the value when present.
bool ReadGrdOptionalFloat(kxistream& in, bool swap, bool& present, float& value) {
  uint32_t state;
  if (!ReadGrdState(in, state)) return false;
  present = state != 0;
  // Short-circuit: an absent item reads nothing more and leaves value untouched.
  return !present || gfi::ReadWord(in, value, swap);
}

// Point values of grid 0 of one multi-grid: the count check, then the values
// as they arrive, then the dimensions and the copy.
template <class T>
bool ReadGrdFirstGrid(kxistream& in, KxMultiGrid<T>& grids, int64_t x, int64_t y, int64_t z, bool swap) {
  const int64_t count = KxGridCountFits(x, y, z);
  // A zero or negative product from KxGridCountFits, including its overflow 0, fails here with the
  // dimensions warning.
  if (count < 1) return GrdBadDimensions(x, y, z);
  std::vector<T> values;
  // Values are read before the grid is resized, so a file that ends early fails before the grid is
  // touched.
  if (!gfi::AppendWords(in, values, static_cast<uint64_t>(count), swap)) return false;
  if (!grids.SetDimensions(static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<unsigned>(z)))
    return false;
  return grids.SetValues(0, values.data(), static_cast<int>(count));
}

// Grids 1 .. count - 1 of one multi-grid, no state words.
template <class T>
bool ReadGrdFurtherGrids(kxistream& in, KxZarbGrid& grid, KxMultiGrid<T>& grids, int32_t count, bool swap,
                         bool (KxZarbGrid::*set_count)(unsigned)) {
  // count includes grid 0, so anything below 1 cannot be valid.
  if (count < 1) return false;
  const uint64_t size = grids.GetSize();
  // GetSize comes from dimensions set while reading grid 0; with no points there is nothing to
  // size further grids by.
  if (size < 1) {
    unsigned x, y, z;
    grids.GetDimensions(x, y, z);
    return GrdBadDimensions(x, y, z);
  }
  // All grids of this kind together must stay within 32 bits of points.
  if (static_cast<uint64_t>(count) * size > UINT32_MAX) return false;
  std::vector<T> values;
  // Grids 1 to count - 1 arrive back to back and are read in one batch.
  if (!gfi::AppendWords(in, values, (static_cast<uint64_t>(count) - 1) * size, swap)) return false;
  // The member pointer picks float or int grid count, so one template serves both.
  if (!(grid.*set_count)(static_cast<unsigned>(count))) return false;
  // Grid g starts at (g - 1) * size within the batch.
  for (int32_t g = 1; g < count; ++g)
    if (!grids.SetValues(static_cast<unsigned>(g), values.data() + (g - 1) * size, static_cast<int>(size)))
      return false;
  return true;
}

}  // namespace

bool KxWriteGRDGrid(kxostream& out, const KxZarbGrid& grid) {
  const KxMultiGrid<float>& floats = grid.GetFloatGrids();
  const KxMultiGrid<int>& ints = grid.GetIntGrids();
  const std::string title = grid.GetTitle();
  WriteState(out, !title.empty());
  if (!title.empty()) {
    char field[80] = {};
    // snprintf pads short titles to 78 with spaces and cuts long ones to 79 characters before its
    // NUL. The reader keeps only 78, so a 100-character title reads back as 78.
    std::snprintf(field, sizeof field, "%-78s", title.c_str());
    out.write(field, sizeof field);
  }
  // Mid-point and spacing presence come from the float grids only.
  const bool has_mid[3] = {floats.HasXMid(), floats.HasYMid(), floats.HasZMid()};
  const float mid[3] = {floats.GetXMid(), floats.GetYMid(), floats.GetZMid()};
  for (int i = 0; i < 3; ++i) {
    WriteState(out, has_mid[i]);
    if (has_mid[i]) gfi::WriteWord(out, mid[i]);
  }
  WriteState(out, floats.HasSpacing());
  if (floats.HasSpacing()) gfi::WriteWord(out, floats.GetSpacing());
  const unsigned dims[3] = {floats.GetXDim(), floats.GetYDim(), floats.GetZDim()};
  for (int i = 0; i < 3; ++i) {
    const int32_t d = static_cast<int32_t>(dims[i]);
    WriteState(out, true);
    // Periodic bit i negates dimension i: flags 4 with z = 4 writes -4 for z.
    gfi::WriteWord<int32_t>(out, (grid.GetPeriodicFlags() >> i) & 1u ? -d : d);
  }
  // Value grids are written for every size: leaving them out for a single
  // point would lose its value.
  WriteState(out, true);
  WriteGridValues(out, floats, 0);
  WriteState(out, true);
  WriteGridValues(out, ints, 0);
  float matrix[9];
  // The nine matrix floats follow only when GetCellMatrix reports one.
  const bool has_matrix = grid.GetCellMatrix(matrix);
  WriteState(out, has_matrix);
  if (has_matrix) gfi::WriteWords(out, matrix, 9);
  const unsigned nf = grid.GetNumFloatGrids(), ni = grid.GetNumIntGrids();
  // A presence flag and a count for floats, then for ints; the reader uses only the two counts.
  gfi::WriteWord<int32_t>(out, nf >= 1 ? 1 : 0);
  gfi::WriteWord<int32_t>(out, static_cast<int32_t>(nf));
  gfi::WriteWord<int32_t>(out, ni >= 1 ? 1 : 0);
  gfi::WriteWord<int32_t>(out, static_cast<int32_t>(ni));
  for (unsigned g = 1; g < nf; ++g) WriteGridValues(out, floats, g);
  for (unsigned g = 1; g < ni; ++g) WriteGridValues(out, ints, g);
  float cell[6];
  // Unit cell (6), intervals (3), space group and grid type make 11 words, 44 bytes, that the
  // reader treats as optional.
  grid.GetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
  gfi::WriteWords(out, cell, 6);
  unsigned iv[3];
  grid.GetIntervals(iv[0], iv[1], iv[2]);
  gfi::WriteWords(out, iv, 3);
  gfi::WriteWord<uint32_t>(out, grid.GetSpaceGroup());
  gfi::WriteWord<uint32_t>(out, grid.GetGridType());
  out.flush();
  return true;
}

bool KxReadGRDGrid(kxistream& in, KxZarbGrid& grid) {
  // Clearing first means items absent from the file do not keep earlier values.
  grid.Clear();
  KxMultiGrid<float>& floats = grid.GetFloatGrids();
  KxMultiGrid<int>& ints = grid.GetIntGrids();

  uint32_t state;
  if (!ReadGrdState(in, state)) return false;
  if (state != 0) {
    char field[80];
    if (!gfi::ReadExact(in, field, sizeof field)) return false;
    // Only the first 78 bytes are title. std::strchr finds the terminator when asked for '\0', so
    // without the second test NULs would be trimmed as whitespace. They are cut at the first NUL
    // instead, after trimming.
    size_t n = 78;
    while (n > 0 && std::strchr(" \t\f\v\n\r", field[n - 1]) && field[n - 1] != '\0') --n;
    std::string title(field, n);
    const size_t nul = title.find('\0');
    if (nul != std::string::npos) title.resize(nul);
    grid.SetTitle(title);
  }

  // The mid-point x state tells the byte order of everything after it.
  if (!ReadGrdState(in, state)) return false;
  // Only this state decides the byte order; a later state of 2 is accepted but does not change
  // swap.
  const bool swap = state == 2;
  float v;
  if (state != 0) {
    if (!gfi::ReadWord(in, v, swap)) return false;
    // The int grids take the same mid-point, but only the float grids' refusal fails the read.
    ints.SetXMid(v);
    if (!floats.SetXMid(v)) return false;
  }
  bool present;
  if (!ReadGrdOptionalFloat(in, swap, present, v)) return false;
  if (present) {
    ints.SetYMid(v);
    if (!floats.SetYMid(v)) return false;
  }
  if (!ReadGrdOptionalFloat(in, swap, present, v)) return false;
  if (present) {
    ints.SetZMid(v);
    if (!floats.SetZMid(v)) return false;
  }
  if (!ReadGrdOptionalFloat(in, swap, present, v)) return false;
  if (present) {
    ints.SetSpacing(v);
    if (!floats.SetSpacing(v)) return false;
  }

  int64_t dims[3] = {0, 0, 0};
  for (int64_t& d : dims) {
    if (!ReadGrdState(in, state)) return false;
    int32_t w = 0;
    if (state != 0 && !gfi::ReadWord(in, w, swap)) return false;
    // The int32 is sign-extended, so a negative (periodic) dimension stays negative.
    d = w;
  }

  if (!ReadGrdState(in, state)) return false;
  // Negative dimensions become periodic flags only when a float value grid follows.
  if (state != 0) {
    for (int i = 0; i < 3; ++i)
      if (dims[i] < 0) {
        dims[i] = -dims[i];
        grid.SetPeriodicFlags(grid.GetPeriodicFlags() | (1u << i));
      }
    if (!ReadGrdFirstGrid(in, floats, dims[0], dims[1], dims[2], swap)) return false;
  }
  if (!ReadGrdState(in, state)) return false;
  // The int grid is read with the same dimensions as the float grid.
  if (state != 0 && !ReadGrdFirstGrid(in, ints, dims[0], dims[1], dims[2], swap)) return false;

  if (!ReadGrdState(in, state)) return false;
  if (state != 0) {
    float matrix[9];
    for (float& m : matrix)
      if (!gfi::ReadWord(in, m, swap)) return false;
    grid.SetCellMatrix(matrix);
  }

  // Only counts[1] and counts[3] are used; the presence words at 0 and 2 are read and skipped.
  int32_t counts[4];
  for (int32_t& c : counts)
    if (!gfi::ReadWord(in, c, swap)) return false;
  if (!ReadGrdFurtherGrids(in, grid, floats, counts[1], swap, &KxZarbGrid::SetNumFloatGrids)) return false;
  if (!ReadGrdFurtherGrids(in, grid, ints, counts[3], swap, &KxZarbGrid::SetNumIntGrids)) return false;

  // A stream ending right here is a complete file; once any trailing word is present, the whole
  // block of 11 words must be.
  if (in.peek() < 0) return true;
  float cell[6];
  for (float& c : cell)
    if (!gfi::ReadWord(in, c, swap)) return false;
  int32_t iv[3];
  for (int32_t& n : iv)
    if (!gfi::ReadWord(in, n, swap)) return false;
  // The unit cell is set only when all six values and all three intervals are non-zero; any zero
  // leaves it unset.
  bool all_set = iv[0] != 0 && iv[1] != 0 && iv[2] != 0;
  for (float c : cell) all_set = all_set && c != 0.0f;
  if (all_set)
    grid.SetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], static_cast<unsigned>(iv[0]),
                     static_cast<unsigned>(iv[1]), static_cast<unsigned>(iv[2]));
  uint32_t word;
  if (!gfi::ReadWord(in, word, swap)) return false;
  // Zero means unset for both space group and grid type.
  if (word != 0) grid.SetSpaceGroup(word);
  if (!gfi::ReadWord(in, word, swap)) return false;
  if (word != 0) grid.SetGridType(word);
  return true;
}

}  // namespace KxSystem
