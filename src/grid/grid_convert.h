#pragma once
// Conversions between skew grids (what grid files read and write) and the
// regular scalar grids the rest of the toolkit exchanges. Both carry the
// grid type and the generic data of their source along.
#include "grid/scalar_grid.h"
#include "grid/skew_grid.h"

namespace KxSystem {

// A regular skew grid (no cell matrix, or the identity) is copied as it is:
// geometry, title and values of its first float grid. Any other is
// regularised at `spacing` (0: its own) through a temporary Zarb grid; a
// failed regularisation leaves its partial output in `out` and returns false.
// Either way `out` then takes the skew grid's title, its generic data items
// (KxBase::UpdateData) and its grid type.
bool KxSkewGridToScalarGrid(KxScalarGrid& out, const KxSkewGrid& in, float spacing);

// Gives `target` values interpolated from `source` at target's own points;
// points outside the source (and every point, for a source of one point)
// keep their values. Target keeps its geometry and title and takes the
// source's grid type and generic data. Always true.
bool KxInterpolateScalarGrid(KxScalarGrid& target, const KxScalarGrid& source);

}  // namespace KxSystem
