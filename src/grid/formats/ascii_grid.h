#pragma once
// The ASCII grid: a small line-oriented text file holding one regular grid.
//
//   Title: <title>
//   Mid:   %12.6f %12.6f %12.6f
//   Dim:   %6d %6d %6d
//   Spacing: %12.6f
//   Values:
//   %-12.6e           one line per point, x fastest, then y, then z
//
// (the keywords are followed by one blank; no line after the last value).
// Cell matrix, unit cell, periodic flags, int values and float grids after
// the first are not part of the format.
#include "grid/zarb_grid.h"
#include "system/byte_stream.h"

namespace KxSystem {

// Writes float grid 0 with the grid's title (cut at its first line break so
// that it stays one line), mid-point, dimensions and spacing. True; write
// failures are not detected here.
bool KxWriteAsciiGrid(KxPlatform::kxostream& out, const KxZarbGrid& grid);

// Reads one ASCII grid. The grid is not cleared: it takes the file's
// geometry, title (when the Title line has one) and values as float grid 0,
// and keeps everything else.
//   - A header line that does not match warns "Problem reading <Kw>: line in
//     Ascii grid" (Title, Mid, Dim, Spacing, Values) and fails. Numbers in
//     the Mid, Dim and Spacing lines that do not convert read as 0; a Dim
//     line whose counts the grid refuses (a zero, more than 32 bits of
//     points) fails with the Dim message.
//   - A value line that does not convert warns "Could not read floating
//     point value from the text '%s'" and leaves 0 at that point.
//   - Input ending before the last value warns "Reached early end-of-file."
//     and "Expected grid size: %d, found: %d" and fails; the values read so
//     far are kept (for grids of at most 16777216 points; a larger grid is
//     left as it was).
bool KxReadAsciiGrid(KxPlatform::kxistream& in, KxZarbGrid& grid);

}  // namespace KxSystem
