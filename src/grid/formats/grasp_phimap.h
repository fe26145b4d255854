#pragma once
// GRASP phimap files: a sequential unformatted file of five records, each
// framed by 4-byte big-endian length markers, holding a fixed 65 x 65 x 65
// grid of float values (x fastest), its scale (grid points per Angstrom) and
// its mid-point. Only values, scale and mid-point pass through here; sizing,
// spacing and resampling belong to the dispatch (grid_file.h).
#include <cstdint>
#include <string>

#include "system/byte_stream.h"

namespace KxSystem {

inline constexpr uint32_t kKxGraspPoints = 65u * 65u * 65u;  // 274625

// Reads one phimap into `values` (274625 floats), `scale` and `mid`. The
// text records' lengths are taken from their markers; the value record and
// the scale record are read as laid out. False when the input ends early.
bool KxReadGraspPhimap(KxPlatform::kxistream& in, float* values, float& scale, float mid[3]);

// Writes the five records: "now starting phimap ", "potential Phimap written
// from within Grasp" padded to 70 bytes, the values, " end of phimap  ", and
// scale with mid-point. 1098662 bytes. True; write failures are not detected.
bool KxWriteGraspPhimap(KxPlatform::kxostream& out, const float* values, float scale, const float mid[3]);

// One text record: the length is the first non-zero byte of the leading
// marker as a signed 8-bit number (so either byte order reads a length below
// 128). A negative length warns "Invalid line length in Grasp grid file" and
// gives "" with nothing more read; otherwise the text up to its first NUL.
// `ok` is false when the input ends inside the record.
std::string KxReadGraspTextRecord(KxPlatform::kxistream& in, bool& ok);
inline std::string KxReadGraspTextRecord(KxPlatform::kxistream& in) {
  bool ok;
  return KxReadGraspTextRecord(in, ok);
}

}  // namespace KxSystem
