#pragma once
// Grid files: the format numbers, the read and write dispatch, and the entry
// points for regular (`KxScalarGrid`) and skew (`KxSkewGrid`) grids.
//
// The format is always named by the caller; nothing is guessed from a file
// name or sniffed from the content. Every reader fills, and every writer
// reads, the `KxZarbGrid` inside a skew grid; regular grids pass through a
// temporary skew grid (grid_convert.h).
//
// All functions return true on success and report problems as warnings on the
// process-wide error handler. A failed read reports the format reader's own
// message, then the dispatch's ("Problem reading CCP4 grid file", ...); the
// grid may then hold partial data.
#include <cstdint>

#include "grid/scalar_grid.h"
#include "grid/skew_grid.h"
#include "grid/zarb_grid.h"
#include "system/byte_stream.h"

namespace KxSystem {

using KxPlatform::kxistream;
using KxPlatform::kxostream;

// Grid file format codes. Any 32-bit value may be passed; codes not listed
// are undefined.
enum class KxGridFileType : uint32_t {
  Undefined = 0,
  GRASP = 1,  // GRASP phimap, read and written
  GRD = 2,    // the toolkit's own binary grid file, read and written
  CCP4 = 3,   // CCP4 map, read and written
  XPLOR = 4,  // XPLOR map, read only
  ASCII = 5,  // ASCII grid, read and written
};

// "UNDEFINED", "GRASP Grid", "Quorvel Grid", "CCP4 Map", "XPLOR Map",
// "Ascii Grid"; any other code is "UNDEFINED". The text is static.
const char* KxGridFileTypeName(KxGridFileType type);

// Read dispatch. GRASP clears the grid and sizes it 65 x 65 x 65 first; the
// other readers clear (or not) as their format says. An unknown type warns
// "File does not contain a readable grid file" and gives false.
bool KxReadGridFile(kxistream& in, KxZarbGrid& grid, KxGridFileType type);

// Write dispatch. GRASP interpolates the grid onto 65 x 65 x 65 points
// (spacing widened when the largest dimension exceeds 65); XPLOR and unknown
// types warn "Error: %s is not a writeable grid file format" with the type's
// name and give false.
bool KxWriteGridFile(kxostream& out, const KxZarbGrid& grid, KxGridFileType type);

// KxReadGridFile on the skew grid's Zarb grid. Running out of memory warns
// "Unable to allocate enough memory to read KxSkewGrid." and gives false.
bool KxReadSkewGridFile(kxistream& in, KxSkewGrid& grid, KxGridFileType type);

// Reads into a temporary skew grid and converts it (KxSkewGridToScalarGrid,
// spacing 0: values taken as they are for an orthogonal, axis-aligned cell,
// else regularised). The generic data the reader left on the Zarb grid (the
// CCP4 map statistics) come along. False at once when the read fails; then
// the conversion's result. Running out of memory warns "Unable to allocate
// enough memory to read KxScalarGrid." and gives false.
bool KxReadScalarGridFile(kxistream& in, KxScalarGrid& grid, KxGridFileType type);

// KxWriteGridFile on the skew grid's Zarb grid.
bool KxWriteSkewGridFile(kxostream& out, const KxSkewGrid& grid, KxGridFileType type);

// CCP4 goes straight to the CCP4 writer's regular-grid path; every other type
// writes a temporary skew grid made from the scalar grid (identity cell,
// orthogonal unit cell of dimension x spacing).
bool KxWriteScalarGridFile(kxostream& out, const KxScalarGrid& grid, KxGridFileType type);

// The names under which callers of the typed record fields know the same
// entry points.
inline bool KxReadSkewGridFile(kxistream& in, KxScalarGrid& grid, KxGridFileType type) {
  return KxReadScalarGridFile(in, grid, type);
}
inline bool KxReadGridFileInto(kxistream& in, KxSkewGrid& grid, KxGridFileType type) {
  return KxReadSkewGridFile(in, grid, type);
}
inline bool KxWriteSkewGridFile(kxostream& out, const KxScalarGrid& grid, KxGridFileType type) {
  return KxWriteScalarGridFile(out, grid, type);
}
inline bool KxWriteGridFileFrom(kxostream& out, const KxSkewGrid& grid, KxGridFileType type) {
  return KxWriteSkewGridFile(out, grid, type);
}

}  // namespace KxSystem
