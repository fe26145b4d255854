#pragma once
// CCP4 electron-density maps: a 1024-byte header of 256 four-byte words,
// optional 80-byte symmetry records, then the values section by section
// (columns fastest). A map read becomes a Zarb grid with unit cell, cell
// matrix and space group; writing fills the header from the grid's own cell
// (skew grids with a cell and a space group) or lays a regular grid on a cell
// of twice its size (space group 1, P 1).
//
// The grid keeps the header statistics as float generic data "AMIN", "AMAX",
// "AMEAN" and "ARMS". On writing, "SIGMA" together with "kx_no_norm" scales
// the values back by sigma; AMEAN and ARMS in the header are always the mean
// and root-mean-square deviation of the values written (viewers pick contour
// levels from them), AMIN and AMAX come from the grid's items when it has all
// four, else from the values.
#include <cstdint>
#include <string>
#include <vector>

#include "grid/scalar_grid.h"
#include "grid/zarb_grid.h"
#include "system/byte_stream.h"

namespace KxSystem {

// One map in memory. Values are kept with the cell's X index fastest, then Y,
// then Z; MAPC/MAPR/MAPS tell which cell axis the file's columns, rows and
// sections run along.
struct KxCCP4Map {
  int32_t nc = 0, nr = 0, ns = 0;
  int32_t mode = 2;
  int32_t ncstart = 0, nrstart = 0, nsstart = 0;
  int32_t nx = 0, ny = 0, nz = 0;
  float cell[6] = {0, 0, 0, 0, 0, 0};
  int32_t mapc = 1, mapr = 2, maps = 3;
  float amin = 0, amax = 0, amean = 0;
  int32_t ispg = 0;
  int32_t nsymbt = 0;
  int32_t lskflg = 0;
  float skwmat[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  float skwtrn[3] = {0, 0, 0};
  unsigned char reserved[15] = {};
  char stamp[4] = {'M', 'A', 'P', ' '};
  unsigned char machst[4] = {0x44, 0x41, 0x00, 0x00};
  float arms = 0;
  int32_t nlabl = 0;
  char labels[10][80];
  std::vector<std::string> symmetry;
  std::vector<float> values;

  KxCCP4Map() { Reset(); }
  // Frees the symmetry records and values; zeroes NSYMBT, NLABL, LSKFLG, the
  // skew fields and the reserved bytes; blanks the labels.
  void Reset();
};

// Memory index of column c, row r, section s for the map's MAPC and MAPR, or
// -1 when they form none of the six axis orders.
int64_t KxCCP4MemoryIndex(const KxCCP4Map& map, int64_t c, int64_t r, int64_t s);

// Reads one map into `grid` (little- or big-endian, told by the size of the
// first word). Header values out of range (MODE other than 0 and 2, axis
// numbers, non-positive sizes or intervals) and input ending early give
// false; sizes warn "Invalid CCP4 grid dimensions: %i %i %i" or "Grid
// dimensions too large for memory size: %lu x %lu". On success the grid has
// the title "ccp4 map", the space group, all three periodic flags and the
// statistics items.
bool KxReadCCP4Map(KxPlatform::kxistream& in, KxZarbGrid& grid);

// Fills a map with KxCCP4MapFromZarbGrid and writes it.
bool KxWriteCCP4FromZarbGrid(KxPlatform::kxostream& out, const KxZarbGrid& grid);
// Fills a map with KxCCP4MapFromScalarGrid and writes it.
bool KxWriteCCP4FromScalarGrid(KxPlatform::kxostream& out, const KxScalarGrid& grid);

// From a skew grid with a cell matrix and a space group: its own cell,
// intervals and values, start indices from the location of its first point.
// Other grids are regularised and go through KxCCP4MapFromScalarGrid. False
// for a grid without values.
bool KxCCP4MapFromZarbGrid(KxCCP4Map& map, const KxZarbGrid& grid);
// Odd dimensions (dim | 1), mid-point snapped to the spacing, values
// interpolated onto that lattice, a cell of twice the dimensions at 90
// degrees, space group 1 (a regular grid carries no symmetry).
bool KxCCP4MapFromScalarGrid(KxCCP4Map& map, const KxScalarGrid& grid);

// The statistics step: `holder`'s "kx_no_norm"/"SIGMA" scaling, then the
// header's AMIN, AMAX, AMEAN and ARMS. A sigma of 0 warns "KxWriteCCP4:
// cached SIGMA value is 0.0, grid values will be zero, failing..." and fails.
bool KxCCP4MapTakeValues(KxCCP4Map& map, const KxBase& holder, const float* values, uint32_t count);

// Writes the map little-endian: 1024 bytes of header, the symmetry records,
// 4 x NC x NR x NS bytes of values; the map is reset afterwards. False with
// nothing written for a map without values, and for a MODE other than 2 or
// axis numbers that form no order (with their warnings).
bool KxWriteCCP4Map(KxPlatform::kxostream& out, KxCCP4Map& map);

// Builds `grid` from values on a unit cell: `values` in X-fastest order from
// index `first` up to `last` - 1 on each axis. Periodic axes (bits 1 X, 2 Y,
// 4 Z) gain a copy of their first plane after the last and `last` grows by
// one there. Sets dimensions, float grid 0, unit cell (so cell matrix and
// spacing) and the mid-point of the index box, and all periodic flags. False
// for a negative extent, too few values, intervals below 1, or a cell that
// gives no usable spacing or matrix.
bool KxZarbGridFromCellMap(KxZarbGrid& grid, std::vector<float>& values, const float cell[6], int nx, int ny,
                           int nz, int last[3], const int first[3], unsigned periodic);

// Replaces an nx x ny x nz array (X fastest) by an nx2 x ny2 x nz2 one whose
// entry (x, y, z) is the old (x mod nx, y mod ny, z mod nz). False for an
// empty result, a size beyond 32 bits (with the size warning) or an input
// array smaller than nx x ny x nz.
bool KxExtendPeriodicValues(int nx, int ny, int nz, int nx2, int ny2, int nz2, std::vector<float>& values);

}  // namespace KxSystem
