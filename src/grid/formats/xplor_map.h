#pragma once
// XPLOR electron-density maps, read only, in the formatted text form and in
// the unformatted binary form (sequential records framed by 4-byte markers).
// The map is built on its unit cell like a CCP4 map (KxZarbGridFromCellMap):
// axes that cover exactly one cell period gain a copy of their first plane.
#include "grid/zarb_grid.h"
#include "system/byte_stream.h"

namespace KxSystem {

// Reads one map; binary when the second 4-byte word is a title count of 1 to
// 100, else text from the start. On success the grid has the title "xplor".
// Failures give false with these warnings where the data says why:
//   "Failed to retrieve number of title lines"
//   "Could not find the ordering specification"
//   "XPLOR: Axes mode %s is not recognized."
//   "Invalid X dimensions for XPLOR file reading: %i < %i" (Y, Z alike)
//   "Unable to convert string to number while reading XPLOR file: %s"
//   "Grid dimensions too large for memory size: %lu x %lu"
// A text grid line without exactly nine numbers, a missing or malformed cell
// line, and (binary) input ending early fail without a message of their own.
// The grid is cleared only when the whole map has been read.
bool KxReadXPLORMap(KxPlatform::kxistream& in, KxZarbGrid& grid);

}  // namespace KxSystem
