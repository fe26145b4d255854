/*
 * Reads an XPLOR map, text or binary, into a Zarb grid. KxReadXPLORMap picks the form from the
 * first two 4-byte words, rewinding for text, then fills an XplorHeader (nine grid integers, cell,
 * axis order) through the matching header reader. It checks each axis extent, reads every value in
 * file order into a flat vector through the matching value reader, and scatters them into an
 * x-fastest array. Only after all of that succeeds is the grid cleared and rebuilt on its unit
 * cell, so any failure leaves the caller's grid as it was.
 */
#include "grid/formats/xplor_map.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "grid/formats/ccp4_map.h"
#include "grid/formats/grd_grid.h"
#include "grid/formats/grid_formats_internal.h"
#include "system/error_handler.h"
#include "system/number_text.h"
#include "system/string_util.h"

namespace KxSystem {

using KxPlatform::kxistream;
namespace gfi = grid_formats_internal;

namespace {

// The nine grid integers (NA, AMIN, AMAX, NB, BMIN, BMAX, NC, CMIN, CMAX),
// the cell and the three-letter axis order, section axis first.
struct XplorHeader {
  int32_t n[9] = {};
  float cell[6] = {};
  // Both header readers overwrite this before returning true.
  char order[3] = {'Z', 'Y', 'X'};
};

// Lets readers skip lines that carry no number, such as a blank line before the title count or
// before a section number.
bool HasDigit(const char* s) {
  for (; *s; ++s)
    if (*s >= '0' && *s <= '9') return true;
  return false;
}

// Number of blank-separated fields of the line that read as numbers, or -1
// when some field does not.
int CountNumbers(const char* line) {
  std::vector<std::string> fields;
  KxSplitAny(fields, line, " \t", true);
  for (const std::string& f : fields) {
    double d;
    if (!KxStringToDouble(f, d)) return -1;
  }
  return static_cast<int>(fields.size());
}

// Indexed by nothing; only the text of each entry matters. The first letter is the section axis,
// the last the fastest.
constexpr const char* kXplorOrders[6] = {"ZYX", "ZXY", "YXZ", "YZX", "XZY", "XYZ"};

// The last of the six orders, in table order, that occurs in `text`.
const char* FindXplorOrder(const std::string& text) {
  // Every entry is tried, so a line holding "ZYX" and "XYZ" yields "XYZ".
  const char* found = nullptr;
  for (const char* o : kXplorOrders)
    if (text.find(o) != std::string::npos) found = o;
  return found;
}

// Returns false so callers can report and fail in one statement.
[[gnu::cold]] bool XplorAxesProblem(const std::string& mode) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "XPLOR: Axes mode %s is not recognized.", mode.c_str());
  return false;
}

bool ReadXplorTextHeader(kxistream& in, XplorHeader& h) {
  char line[1024];
  for (;;) {
    if (!in.getline(line, sizeof line)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Failed to retrieve number of title lines");
      return false;
    }
    if (HasDigit(line)) break;
  }
  int ntitle = 0;
  // The leading integer is taken, e.g. "       2 !NTITLE" gives 2; zero or a negative count skips
  // no titles.
  if (std::sscanf(line, "%d", &ntitle) != 1) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Failed to retrieve number of title lines");
    return false;
  }
  for (int i = 0; i < ntitle; ++i)
    if (!in.skipline()) return false;

  // Without exactly nine grid numbers and a cell, the header is incomplete.
  if (!in.getline(line, sizeof line) || CountNumbers(line) != 9) return false;
  int* n = h.n;
  if (std::sscanf(line, "%d %d %d %d %d %d %d %d %d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7],
                  &n[8]) != 9)
    return false;

  if (!in.getline(line, sizeof line)) return false;
  // A cell line passes if it holds six numbers or is exactly 72 characters long, which admits six
  // 12-character fields that run together without blanks. Either way the values are then cut at
  // fixed 12-character offsets.
  if (CountNumbers(line) != 6 && std::strlen(line) != 72) return false;
  const size_t len = std::strlen(line);
  for (int i = 0; i < 6; ++i) {
    const size_t at = static_cast<size_t>(i) * 12;
    // A line shorter than 72 characters runs out before field six and fails; the last field read
    // may be shorter than 12.
    if (at >= len) return false;
    const std::string field(line + at, std::min<size_t>(12, len - at));
    if (!KxStringToFloat(field, h.cell[i])) return false;
  }

  std::string text;
  // Lines are scanned until one contains an axis order; end of input instead warns.
  for (;;) {
    if (!in.getline(line, sizeof line)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Could not find the ordering specification");
      return false;
    }
    text = line;
    if (const char* o = FindXplorOrder(text)) {
      std::memcpy(h.order, o, 3);
      return true;
    }
  }
}

bool ReadXplorBinaryHeader(kxistream& in, int32_t ntitle, XplorHeader& h) {
  // The two words already read are the title record's opening marker and count; this skips its
  // 80-byte titles and closing marker.
  if (!in.skip(static_cast<int64_t>(ntitle) * 80 + 4)) return false;
  uint32_t marker;
  if (!gfi::ReadWord(in, marker, false)) return false;
  for (int32_t& v : h.n)
    if (!gfi::ReadWord(in, v, false)) return false;
  // Closing marker of the grid record and opening marker of the cell record.
  if (!gfi::ReadWord(in, marker, false) || !gfi::ReadWord(in, marker, false)) return false;
  for (float& c : h.cell) {
    double d;
    if (!gfi::ReadDouble(in, d, false)) return false;
    c = static_cast<float>(d);
  }
  char mode[3];
  // Closing cell marker, opening marker of the three-byte mode record, the mode, and its closing
  // marker.
  if (!gfi::ReadWord(in, marker, false) || !gfi::ReadWord(in, marker, false) || !gfi::ReadExact(in, mode, 3) ||
      !gfi::ReadWord(in, marker, false))
    return false;
  const std::string text(mode, 3);
  const char* o = FindXplorOrder(text);
  if (!o) return XplorAxesProblem(text);
  std::memcpy(h.order, o, 3);
  return true;
}

// Text values: each section's number line, then 12-character fields running
// on from line to line. Appends to `out` in file order.
bool ReadXplorTextValues(kxistream& in, const int64_t count[3], std::vector<float>& out) {
  char line[1024];
  std::string field;
  for (int64_t p = 0; p < count[0]; ++p) {
    char number[86];
    bool have_line = false;
    // Consumes the section's number line, skipping any digitless lines before it; the number
    // itself is not used.
    while (in.getline(number, sizeof number))
      if (HasDigit(number)) {
        have_line = true;
        break;
      }
    (void)have_line;  // at the end of input the first value reports the empty field
    line[0] = '\0';
    size_t len = 0, pos = 0;
    // Fields continue from line to line, but none crosses a line end: a 72-character line yields
    // six fields, and a 73-character line's thirteenth character would become a one-character
    // field. Empty lines are skipped by the inner loop.
    for (int64_t k = 0; k < count[1] * count[2]; ++k) {
      while (pos >= len) {
        if (!in.getline(line, sizeof line)) {
          line[0] = '\0';
          // End of input leaves an empty field, which fails conversion.
          len = pos = 0;
          break;
        }
        len = std::strlen(line);
        pos = 0;
      }
      const size_t take = std::min<size_t>(12, len - pos);
      field.assign(line + pos, take);
      pos += take;
      float v;
      if (!KxStringToFloat(field, v)) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to convert string to number while reading XPLOR file: %s",
                                field.c_str());
        return false;
      }
      out.push_back(v);
    }
  }
  return true;
}

bool ReadXplorBinaryValues(kxistream& in, const int64_t count[3], std::vector<float>& out) {
  for (int64_t p = 0; p < count[0]; ++p) {
    unsigned char words[16];
    // Four words per section: opening marker, section number and closing marker of the number
    // record, then the opening marker of the value record.
    if (!gfi::ReadExact(in, words, sizeof words)) return false;
    if (!gfi::AppendDoublesAsFloats(in, out, static_cast<uint64_t>(count[1] * count[2]), false)) return false;
    uint32_t marker;
    // Closing marker of the section's value record.
    if (!gfi::ReadWord(in, marker, false)) return false;
  }
  return true;
}

}  // namespace

bool KxReadXPLORMap(kxistream& in, KxZarbGrid& grid) {
  // Form detection reads two words and steps back to the start for text.
  in.peek();
  const unsigned char* start = in.BufferCursor();
  const int64_t start_block = in.BufferOffset();
  const uint64_t start_pos = in.tell();
  uint32_t head[2] = {0, 0};
  const bool got = gfi::ReadExact(in, head, sizeof head);
  // In binary the first word is the title record's length marker and the second its title count.
  // Text rarely matches: four blanks read as 0x20202020.
  const int32_t ntitle = static_cast<int32_t>(head[1]);
  const bool binary = got && ntitle >= 1 && ntitle <= 100;
  if (!binary) {
    // Within the same buffer block the cursor is moved back; otherwise a seek to the saved
    // position is needed, and failing it gives false with no message.
    if (in.BufferOffset() == start_block) in.SetBufferCursor(start);
    else if (!in.Seek(static_cast<int64_t>(start_pos))) return false;
  }

  XplorHeader h;
  if (!(binary ? ReadXplorBinaryHeader(in, ntitle, h) : ReadXplorTextHeader(in, h))) return false;

  const int32_t* n = h.n;
  const int first[3] = {n[1], n[4], n[7]};
  int last[3];
  int64_t dim[3];
  unsigned periodic = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t lo = n[3 * i + 1], hi = n[3 * i + 2];
    // A bit is set when N equals the point count, e.g. NA 10 with AMIN 0 and AMAX 9: the axis
    // spans exactly one period.
    if (n[3 * i] == hi - lo + 1) periodic |= 1u << i;
    // Zero points (AMAX = AMIN - 1) passes here; AMIN 5 with AMAX 3 warns "4 < 5".
    if (hi + 1 - lo < 0) {
      static constexpr const char* kMessages[3] = {"Invalid X dimensions for XPLOR file reading: %i < %i",
                                                   "Invalid Y dimensions for XPLOR file reading: %i < %i",
                                                   "Invalid Z dimensions for XPLOR file reading: %i < %i"};
      KxErrorHandler::Warning(KxGlobalErrorHandler, kMessages[i], static_cast<int>(hi + 1), static_cast<int>(lo));
      return false;
    }
    // The bounds are widened to 64 bits so hi + 1 cannot overflow; a value above the int range is
    // refused.
    if (hi + 1 > INT32_MAX) return false;
    last[i] = static_cast<int>(hi + 1);
    dim[i] = hi + 1 - lo;
  }
  const std::string order(h.order, 3);
  // With a zero extent on an axis ahead of the fastest one, these orders are reported as
  // unrecognised modes.
  if ((order == "ZXY" || order == "XZY") && dim[0] == 0) return XplorAxesProblem(order);
  if ((order == "YXZ" || order == "XYZ") && (dim[0] == 0 || dim[1] == 0)) return XplorAxesProblem(order);
  const int64_t total = KxGridCountFits(dim[0], dim[1], dim[2]);
  // Any zero extent that reaches here, or a count KxGridCountFits rejects, fails.
  if (total < 1) return false;

  // File order: sections along order[0], rows along order[1], order[2] fastest.
  const int axis[3] = {h.order[0] - 'X', h.order[1] - 'X', h.order[2] - 'X'};
  const int64_t count[3] = {dim[axis[0]], dim[axis[1]], dim[axis[2]]};
  std::vector<float> raw;
  // On success raw holds exactly count[0] * count[1] * count[2], which is total, values.
  if (!(binary ? ReadXplorBinaryValues(in, count, raw) : ReadXplorTextValues(in, count, raw))) return false;

  // Strides of the x-fastest destination; for "ZYX" sr is 1, so each file row lands contiguously,
  // while for "XYZ" sp is 1 and sr is dim[0] * dim[1].
  const int64_t stride[3] = {1, dim[0], dim[0] * dim[1]};
  const int64_t sp = stride[axis[0]], sq = stride[axis[1]], sr = stride[axis[2]];
  std::vector<float> values(static_cast<size_t>(total));
  size_t k = 0;
  for (int64_t p = 0; p < count[0]; ++p)
    for (int64_t q = 0; q < count[1]; ++q) {
      float* row = values.data() + p * sp + q * sq;
      for (int64_t r = 0; r < count[2]; ++r) row[r * sr] = raw[k++];
    }
  // Releases raw's memory before the grid is built.
  std::vector<float>().swap(raw);

  // Cleared only now, so every earlier failure leaves the caller's grid unchanged.
  grid.Clear();
  // last holds one past each AMAX, first each AMIN; periodic marks the axes that gain a copy of
  // their first plane.
  if (!KxZarbGridFromCellMap(grid, values, h.cell, n[0], n[3], n[6], last, first, periodic)) return false;
  grid.SetTitle("xplor");
  return true;
}

}  // namespace KxSystem
