#pragma once
// Numerical cores that move grid values between lattices:
//
//   KxInterpolateRegularValues  one regular grid onto another (trilinear)
//   KxRegularizeSkewValues      a skew lattice onto a regular grid whose
//                               geometry is already set
//
// A skew lattice is a regular lattice (mid c, dimensions n, spacing s) whose
// offsets from c are mapped by the cell matrix M: lattice location p stands at
// M (p - c) + c, and a location q in space is lattice location
// M^-1 (q - c) + c. The entry points that set up the target grid are in
// skew_grid.h.
#include <cstdint>

#include "grid/zarb_grid.h"

namespace KxSystem {

// View of one regular grid of float values (x fastest).
struct KxGridValueDesc {
  float* values = nullptr;
  float mid[3] = {0.0f, 0.0f, 0.0f};
  unsigned dims[3] = {0, 0, 0};
  float spacing = 0.0f;
  float inv_spacing = 0.0f;  // left 0 when the spacing is 0
};

// Trilinear interpolation of `source` onto the points of `target` (mode 2,
// the only mode; other modes do nothing). Target points outside the source's
// box (first to last point) keep their values; when a target face lies on
// the matching source face, target points are located with a step of
// spacing * 0.99999 so that the far points stay just inside the source.
void KxInterpolateRegularValues(const KxGridValueDesc& source, KxGridValueDesc& target, int mode);

// Fills the last float grid in use of `out`, whose geometry is set, from the
// skew lattice (values, mid, dims, spacing, M). Output points outside the
// lattice get 0, unless `periodic`, when the lattice repeats every n - 1
// points along each axis (its last plane equals its first). False, with a
// partly filled output, when:
//   - nx*ny or nx*ny*nz of the input does not fit in a signed 32-bit integer
//     ("Grid dimensions too large for memory size: %lu x %lu", then "Unable
//     to regularize grid due to input grid signed integer overflow: %i x %i
//     x %i"; a product of 0 gives the second message alone); the output is
//     checked alike ("... output grid signed integer overflow ...");
//   - the output has fewer than 2 points, or the input a dimension of 1;
//   - M is singular.
bool KxRegularizeSkewValues(KxZarbGrid& out, bool periodic, const float* values, const float mid[3],
                            const int dims[3], float spacing, const float M[9]);

// Trilinear value of `grid` (values from `values`) at n points given as
// x, y, z triples. A point outside the box from the first to the last grid
// point leaves its output untouched; points on the box's faces are inside.
void KxGridValuesAtPoints(const float* points, int n, float* out, const KxGridValueDesc& grid,
                          const float* values);

// Replaces each of n points p by M^-1 (p - centre) + centre (null centre: the
// origin). M^-1 by cofactors in single precision; a determinant of exactly 0
// returns false with the points unchanged.
bool KxInverseTransformPoints(float* points, int n, const float M[9], const float* centre);

// Geometry of both multi-grids of a Zarb grid, float grids first: each
// returns the float grids' result.
bool KxZarbSetSpacing(KxZarbGrid& grid, float spacing);
bool KxZarbSetDim(KxZarbGrid& grid, int axis, unsigned n);
bool KxZarbSetMid(KxZarbGrid& grid, int axis, float mid);
// One dimension or mid coordinate (axis 0, 1, 2) of the float grids.
unsigned KxZarbGetDim(const KxZarbGrid& grid, int axis);
float KxZarbGetMid(const KxZarbGrid& grid, int axis);
// Values of the last float grid in use, or null when the count in use is 0
// or beyond the grids held.
float* KxZarbLastFloatValues(KxZarbGrid& grid);
const float* KxZarbLastFloatValues(const KxZarbGrid& grid);

}  // namespace KxSystem
