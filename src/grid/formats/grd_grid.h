#pragma once
// GRD: the toolkit's own binary grid file, holding a whole Zarb grid (title,
// mid-point, spacing, dimensions with periodic flags, every float and int
// value grid, cell matrix, unit cell with intervals, space group, grid type).
// Typed record fields keep grid values as GRD bytes, so a grid written and
// read back comes out the same.
//
// Little-endian 32-bit words; optional items are preceded by a state word
// (0 absent, 1 present, 2 present with every later value byte-reversed, as
// told by the state of the mid-point x). The unit cell, intervals, space
// group and grid type at the end may be missing altogether.
#include <cstdint>

#include "grid/zarb_grid.h"
#include "system/byte_stream.h"

namespace KxSystem {

// x * y * z when x * y and x * y * z fit in a signed 32-bit integer (a zero
// factor always fits); otherwise warns "Grid dimensions too large for memory
// size: %lu x %lu" with the two factors that overflowed and gives 0.
int64_t KxGridCountFits(int64_t x, int64_t y, int64_t z);

// Writes the grid. Value grids are written even for a grid of one point, so
// its value survives the round trip. True; write failures are not detected.
bool KxWriteGRDGrid(KxPlatform::kxostream& out, const KxZarbGrid& grid);

// Clears the grid and reads one GRD file into it. False when the input ends
// early, for a state word above 2 ("Corrupt state read from GRD file: %i"),
// for point counts below 1 ("Attempting to read a grid with bad dimensions:
// %i x %i x %i"), for grid counts of 0 and for geometry the grid refuses.
// Counts are never trusted for allocation: values are taken as they arrive.
bool KxReadGRDGrid(KxPlatform::kxistream& in, KxZarbGrid& grid);

}  // namespace KxSystem
