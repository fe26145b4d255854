/*
 * Reads and writes GRASP phimap files as a run of records, each framed by a 4-byte length before
 * and after its data. On writing, WriteGraspRecord frames the three text records, and the value
 * and scale records are framed inline. On reading, KxReadGraspTextRecord takes each text length
 * from its marker, while the markers of the value and scale records are read and skipped without
 * being compared. Every marker and value goes through the gfi word helpers with the byte-reversal
 * flag set, so reader and writer agree on byte order.
 */
#include "grid/formats/grasp_phimap.h"

#include <cstring>

#include "grid/formats/grid_formats_internal.h"
#include "system/error_handler.h"

namespace KxSystem {

using KxPlatform::kxistream;
using KxPlatform::kxostream;
namespace gfi = grid_formats_internal;

namespace {

// The same length is written before and after the data, so a record takes length + 8 bytes: "now
// starting phimap " (20) fills bytes 0 to 27.
void WriteGraspRecord(kxostream& out, const void* data, uint32_t length) {
  gfi::WriteWord(out, length, true);
  out.write(data, static_cast<size_t>(length));
  gfi::WriteWord(out, length, true);
}

}  // namespace

std::string KxReadGraspTextRecord(kxistream& in, bool& ok) {
  unsigned char marker[4];
  ok = gfi::ReadExact(in, marker, 4);
  if (!ok) return std::string();
  int length = 0;
  // Taking the first non-zero byte lets a short length read the same from either order: 00 00 00
  // 14 and 14 00 00 00 both give 20. An all-zero marker leaves 0, so no text is read and "" comes
  // back after the trailing marker.
  for (unsigned char b : marker)
    if (b != 0) {
      length = static_cast<signed char>(b);
      break;
    }
  if (length < 0) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid line length in Grasp grid file");
    return std::string();
  }
  // A length from a signed char is at most 127, so 128 bytes always hold the text.
  char text[128];
  // The trailing marker is read into the same buffer only to move past it; it is not compared with
  // the leading one.
  ok = gfi::ReadExact(in, text, static_cast<size_t>(length)) && gfi::ReadExact(in, marker, 4);
  if (!ok) return std::string();
  // The buffer has no terminator of its own, so strnlen is bounded by length; "he\0lo" with length
  // 5 gives "he".
  return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

bool KxReadGraspPhimap(kxistream& in, float* values, float& scale, float mid[3]) {
  bool ok;
  // The first two text records are read only for their success; their text is dropped.
  KxReadGraspTextRecord(in, ok);
  if (!ok) return false;
  KxReadGraspTextRecord(in, ok);
  if (!ok) return false;
  uint32_t marker;
  if (!gfi::ReadWord(in, marker, true)) return false;
  // The value record is read as exactly 274625 floats (1098500 bytes), whatever its leading marker
  // says.
  if (!gfi::ReadExact(in, values, kKxGraspPoints * sizeof(float))) return false;
  gfi::SwapWordsInPlace(values, kKxGraspPoints);
  if (!gfi::ReadWord(in, marker, true)) return false;
  KxReadGraspTextRecord(in, ok);
  if (!ok) return false;
  // The && chain stops at the first short read, leaving later outputs unwritten.
  return gfi::ReadWord(in, marker, true) && gfi::ReadWord(in, scale, true) && gfi::ReadWord(in, mid[0], true) &&
         gfi::ReadWord(in, mid[1], true) && gfi::ReadWord(in, mid[2], true) && gfi::ReadWord(in, marker, true);
}

bool KxWriteGraspPhimap(kxostream& out, const float* values, float scale, const float mid[3]) {
  WriteGraspRecord(out, "now starting phimap ", 20);
  char title[70];
  std::memset(title, ' ', sizeof title);
  static constexpr char kTitle[] = "potential Phimap written from within Grasp";
  // sizeof - 1 leaves out the terminating NUL, so the title is followed only by the space padding.
  std::memcpy(title, kTitle, sizeof kTitle - 1);
  WriteGraspRecord(out, title, sizeof title);
  const uint32_t bytes = kKxGraspPoints * sizeof(float);
  gfi::WriteWord(out, bytes, true);
  gfi::WriteWords(out, values, kKxGraspPoints, true);
  gfi::WriteWord(out, bytes, true);
  WriteGraspRecord(out, " end of phimap  ", 16);
  // The tail record holds four floats, scale and the three mid-point coordinates: 16 bytes.
  gfi::WriteWord(out, uint32_t{16}, true);
  const float tail[4] = {scale, mid[0], mid[1], mid[2]};
  gfi::WriteWords(out, tail, 4, true);
  gfi::WriteWord(out, uint32_t{16}, true);
  out.flush();
  // Total size is 28 + 78 + 1098508 + 24 + 24 = 1098662 bytes, the figure the tests check.
  return true;
}

}  // namespace KxSystem
