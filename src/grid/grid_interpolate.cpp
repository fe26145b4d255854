/*
 * Resamples float lattices by trilinear interpolation and keeps the geometry of a Zarb grid's
 * float and int parts in step. KxInterpolateRegularValues blends a source lattice into the part of
 * an axis-aligned target that lies inside it. KxRegularizeSkewValues fills the last float grid of
 * an output Zarb grid, whose geometry must already be set, by carrying each output point back
 * through the inverse cell matrix and sampling the skewed lattice, either clipped through
 * KxGridValuesAtPoints or wrapped periodically. Values are indexed x fastest, as i + nx*(j +
 * ny*k), and target points that cannot be placed are left untouched or, when regularising, zero.
 */
#include "grid/grid_interpolate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "system/error_handler.h"

namespace KxSystem {

namespace {

// Lower lattice index and fraction of one coordinate along one axis.
struct AxisCell {
  // Lower lattice index of the cell holding the coordinate; a negative value marks a target point
  // to skip.
  int i;
  // Fraction of the way from index i to index i + 1.
  float t;
};

inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Truncation toward zero that stays defined for NaN and huge values.
inline int64_t TruncClamped(float v) {
  // NaN gives 0, and values beyond about ±9e18 give half the int64 range, leaving room for the + 1
  // and dim - x - 1 that callers apply without overflowing.
  if (!(v > -9.0e18f)) return v != v ? 0 : INT64_MIN / 2;
  if (!(v < 9.0e18f)) return INT64_MAX / 2;
  return static_cast<int64_t>(v);
}

// Trilinear blend of the eight values around (x, y, z): along x, then y,
// then z.
inline float Trilinear(const float* v, unsigned nx, unsigned ny, AxisCell x, AxisCell y, AxisCell z, int dx,
                       int dy, int dz) {
  // A stride of 0 collapses that axis so every read stays on the base plane, which
  // KxGridValuesAtPoints uses for one-point axes. Example: nx = 4, ny = 3 with all strides 1 gives
  // sx = 1, sy = 4, sz = 12.
  const size_t sx = static_cast<size_t>(dx);
  const size_t sy = static_cast<size_t>(dy) * nx;
  const size_t sz = static_cast<size_t>(dz) * nx * ny;
  // Base corner of the cell; callers keep x.i + dx below nx, and likewise for y and z, so all
  // eight reads stay inside the values.
  const float* p = v + static_cast<size_t>(x.i) + static_cast<size_t>(nx) * (static_cast<size_t>(y.i) +
                                                                            static_cast<size_t>(ny) * z.i);
  const float c00 = Lerp(p[0], p[sx], x.t);
  const float c10 = Lerp(p[sy], p[sy + sx], x.t);
  const float c01 = Lerp(p[sz], p[sz + sx], x.t);
  const float c11 = Lerp(p[sz + sy], p[sz + sy + sx], x.t);
  return Lerp(Lerp(c00, c10, y.t), Lerp(c01, c11, y.t), z.t);
}

// Rejects a lattice whose nx*ny or nx*ny*nz does not fit in a signed 32-bit
// integer; `output` picks the second message.
bool DimsFitSigned(int64_t nx, int64_t ny, int64_t nz, bool output) {
  // Products are formed in 64 bits so they can be compared with INT_MAX before any 32-bit use; a
  // product of zero or less also ends in false.
  const int64_t p = nx * ny;
  if (p > INT_MAX) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(nx), static_cast<unsigned long>(ny));
  } else if (p * nz > INT_MAX) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(p), static_cast<unsigned long>(nz));
  } else if (p * nz > 0) {
    return true;
  }
  if (output)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Unable to regularize grid due to output grid signed integer overflow: %i x %i x %i",
                            static_cast<int>(nx), static_cast<int>(ny), static_cast<int>(nz));
  else
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Unable to regularize grid due to input grid signed integer overflow: %i x %i x %i",
                            static_cast<int>(nx), static_cast<int>(ny), static_cast<int>(nz));
  return false;
}

// Inverse as the adjugate over the determinant, expanded along the first row; fails only on an
// exactly zero determinant. For the shear {1, 0.5, 0, 0, 1, 0, 0, 0, 1}, det = 1 and inv[1] =
// -0.5.
bool Invert(const float m[9], float inv[9]) {
  const float c0 = m[4] * m[8] - m[5] * m[7];
  const float c1 = m[5] * m[6] - m[3] * m[8];
  const float c2 = m[3] * m[7] - m[4] * m[6];
  const float det = m[0] * c0 + m[1] * c1 + m[2] * c2;
  if (det == 0.0f) return false;
  const float r = 1.0f / det;
  inv[0] = c0 * r;
  inv[1] = (m[2] * m[7] - m[1] * m[8]) * r;
  inv[2] = (m[1] * m[5] - m[2] * m[4]) * r;
  inv[3] = c1 * r;
  inv[4] = (m[0] * m[8] - m[2] * m[6]) * r;
  inv[5] = (m[2] * m[3] - m[0] * m[5]) * r;
  inv[6] = c2 * r;
  inv[7] = (m[1] * m[6] - m[0] * m[7]) * r;
  inv[8] = (m[0] * m[4] - m[1] * m[3]) * r;
  return true;
}

}  // namespace

// Only mode 2 does anything; other modes, null values or a non-positive spacing return with the
// target untouched. Each box is mid ± (dims - 1) * spacing / 2, so 5 points at spacing 1 around 1
// span -1..3.
void KxInterpolateRegularValues(const KxGridValueDesc& source, KxGridValueDesc& target, int mode) {
  if (mode != 2 || !source.values || !target.values) return;
  const float ss = source.spacing;
  if (!(ss > 0.0f) || !(target.spacing > 0.0f)) return;
  float smin[3], smax[3], tmin[3], tmax[3];
  for (int a = 0; a < 3; ++a) {
    const float sh = static_cast<float>(source.dims[a] - 1) * ss * 0.5f;
    smin[a] = source.mid[a] - sh;
    smax[a] = source.mid[a] + sh;
  }
  auto target_box = [&](float step) {
    for (int a = 0; a < 3; ++a) {
      const float th = static_cast<float>(target.dims[a] - 1) * step * 0.5f;
      tmin[a] = target.mid[a] - th;
      tmax[a] = target.mid[a] + th;
    }
  };
  float step = target.spacing;
  target_box(step);
  // A target face that coincides with a source face would put its points exactly on the source's
  // last index, which the f >= dims - 1 test below drops. Shrinking the step by 0.99999 pulls
  // every face slightly inward so those points are kept, moving all target points a little on
  // every axis, not only the matching one.
  bool on_face = false;
  for (int a = 0; a < 3; ++a)
    on_face = on_face || std::fabs(tmin[a] - smin[a]) < 1e-20f || std::fabs(tmax[a] - smax[a]) < 1e-20f;
  if (on_face) {
    step = target.spacing * 0.99999f;
    target_box(step);
  }
  // No overlap on any axis leaves every target value as it was.
  for (int a = 0; a < 3; ++a)
    if (tmax[a] < smin[a] || tmin[a] > smax[a]) return;

  // Per axis: the range of target indices inside the source, and each one's
  // source cell (i < 0 marks a point to skip).
  std::vector<AxisCell> cells[3];
  for (int a = 0; a < 3; ++a) {
    const int64_t dim = target.dims[a];
    // trunc(d / step) + 1 is the first index whose point lies strictly above smin: tmin = -2, smin
    // = -1, step 0.25 give 5, at -0.75. The end bound mirrors this at the top, and the clamps
    // absorb the huge results TruncClamped can return.
    int64_t first = tmin[a] < smin[a] ? TruncClamped((smin[a] - tmin[a]) / step) + 1 : 0;
    int64_t end = tmax[a] > smax[a] ? dim - TruncClamped((tmax[a] - smax[a]) / step) - 1 : dim;
    if (first < 0) first = 0;
    if (end > dim) end = dim;
    cells[a].assign(static_cast<size_t>(dim), AxisCell{-1, 0.0f});
    for (int64_t idx = first; idx < end; ++idx) {
      const float f = (tmin[a] + static_cast<float>(idx) * step - smin[a]) / ss;
      // NaN fails the first test. A source axis of one point has dims - 1 = 0, so every target
      // point is skipped there and the whole target keeps its values.
      if (!(f >= 0.0f) || f >= static_cast<float>(source.dims[a] - 1)) continue;
      const int i = static_cast<int>(f);
      if (i >= static_cast<int>(source.dims[a]) - 1) continue;
      cells[a][static_cast<size_t>(idx)] = AxisCell{i, f - static_cast<float>(i)};
    }
  }
  const unsigned tx = target.dims[0], ty = target.dims[1], tz = target.dims[2];
  for (unsigned k = 0; k < tz; ++k) {
    if (cells[2][k].i < 0) continue;
    for (unsigned j = 0; j < ty; ++j) {
      if (cells[1][j].i < 0) continue;
      // Start of row (j, k) in the target; i is the x offset within it.
      float* row = target.values + static_cast<size_t>(tx) * (j + static_cast<size_t>(ty) * k);
      for (unsigned i = 0; i < tx; ++i) {
        if (cells[0][i].i < 0) continue;
        row[i] = Trilinear(source.values, source.dims[0], source.dims[1], cells[0][i], cells[1][j], cells[2][k], 1,
                           1, 1);
      }
    }
  }
}

// Samples `values`, laid out as `grid` describes, at n xyz triples; out[p] is written only for
// points on or within the lattice, so the caller's own values remain for all others.
void KxGridValuesAtPoints(const float* points, int n, float* out, const KxGridValueDesc& grid,
                          const float* values) {
  const float s = grid.spacing;
  if (!values || !(s > 0.0f)) return;
  float origin[3], top[3], eps[3];
  for (int a = 0; a < 3; ++a) {
    // origin is the first lattice point and top the last index on each axis; eps, in index units,
    // comes to 1e-3 + 4e-6 for mid 0, 5 points and s = 1.
    origin[a] = grid.mid[a] - static_cast<float>(grid.dims[a] - 1) * s * 0.5f;
    top[a] = static_cast<float>(grid.dims[a] - 1);
    // Points computed to lie on a face may land a few rounding steps
    // outside it; they still belong to the lattice.
    eps[a] = 1e-3f + 1e-6f * (std::fabs(grid.mid[a]) + top[a] * s) / s;
  }
  for (int p = 0; p < n; ++p) {
    AxisCell c[3];
    int d[3];
    bool inside = true;
    for (int a = 0; a < 3 && inside; ++a) {
      float f = (points[3 * p + a] - origin[a]) / s;
      if (!(f >= -eps[a] && f <= top[a] + eps[a])) {
        inside = false;
        break;
      }
      // Clamping puts a point that lies within eps outside a face exactly on that face.
      f = std::fmin(std::fmax(f, 0.0f), top[a]);
      int i = static_cast<int>(f);
      // An axis of one point has no cell: index 0 with stride 0 reads that single plane.
      if (grid.dims[a] < 2) {
        c[a] = AxisCell{0, 0.0f};
        d[a] = 0;
        continue;
      }
      // The last point uses the last cell with t = 1: dims 5 and f = 4 give i = 3, t = 1.
      if (i > static_cast<int>(grid.dims[a]) - 2) i = static_cast<int>(grid.dims[a]) - 2;
      c[a] = AxisCell{i, f - static_cast<float>(i)};
      d[a] = 1;
    }
    if (inside) out[p] = Trilinear(values, grid.dims[0], grid.dims[1], c[0], c[1], c[2], d[0], d[1], d[2]);
  }
}

// A singular M returns false before any point is touched; otherwise the result is that of
// KxTransformPoints with the inverse.
bool KxInverseTransformPoints(float* points, int n, const float M[9], const float* centre) {
  float inv[9];
  if (!Invert(M, inv)) return false;
  return KxTransformPoints(points, n, inv, centre);
}

// Input dims are checked first, then the output dims read from out's float grids, which need at
// least two points in total.
bool KxRegularizeSkewValues(KxZarbGrid& out, bool periodic, const float* values, const float mid[3],
                            const int dims[3], float spacing, const float M[9]) {
  if (!DimsFitSigned(dims[0], dims[1], dims[2], false)) return false;
  const KxMultiGrid<float>& fg = out.GetFloatGrids();
  const unsigned ox = fg.GetXDim(), oy = fg.GetYDim(), oz = fg.GetZDim();
  if (ox * oy * oz < 2) return false;
  if (!DimsFitSigned(ox, oy, oz, true)) return false;
  const float so = fg.GetSpacing();
  const float omid[3] = {fg.GetXMid(), fg.GetYMid(), fg.GetZMid()};
  const unsigned odims[3] = {ox, oy, oz};
  float oorg[3];
  for (int a = 0; a < 3; ++a) oorg[a] = omid[a] - static_cast<float>(odims[a] - 1) * so * 0.5f;

  // The target is the last float grid in use. It is zeroed before the remaining checks, so a later
  // false still leaves zeros, and points outside a non-periodic lattice stay 0.
  float* outv = KxZarbLastFloatValues(out);
  if (!outv || !values) return false;
  const size_t total = static_cast<size_t>(ox) * oy * oz;
  std::fill(outv, outv + total, 0.0f);

  float org[3], len[3];
  for (int a = 0; a < 3; ++a) {
    org[a] = mid[a] - static_cast<float>(dims[a] - 1) * spacing * 0.5f;
    len[a] = static_cast<float>(dims[a] - 1) * spacing;
    // Each input axis needs two or more points and a positive extent.
    if (!(len[a] > 0.0f) || len[a] / spacing == 0.0f) return false;
  }
  float inv[9];
  // The clipped path needs only this singularity test; the periodic path also uses inv for its
  // step.
  if (!Invert(M, inv)) return false;

  if (!periodic) {
    KxGridValueDesc lattice;
    for (int a = 0; a < 3; ++a) {
      lattice.mid[a] = mid[a];
      lattice.dims[a] = static_cast<unsigned>(dims[a]);
    }
    lattice.spacing = spacing;
    lattice.inv_spacing = 1.0f / spacing;
    // One output row of xyz triples at a time is carried into the lattice frame about mid and
    // sampled; the transform's result goes unchecked since M is already known to invert.
    std::vector<float> row(static_cast<size_t>(ox) * 3);
    for (unsigned k = 0; k < oz; ++k) {
      for (unsigned j = 0; j < oy; ++j) {
        const float y = oorg[1] + static_cast<float>(j) * so;
        const float z = oorg[2] + static_cast<float>(k) * so;
        for (unsigned i = 0; i < ox; ++i) {
          row[3 * i] = oorg[0] + static_cast<float>(i) * so;
          row[3 * i + 1] = y;
          row[3 * i + 2] = z;
        }
        KxInverseTransformPoints(row.data(), static_cast<int>(ox), M, mid);
        KxGridValuesAtPoints(row.data(), static_cast<int>(ox), outv + static_cast<size_t>(ox) * (j + oy * k),
                             lattice, values);
      }
    }
    return true;
  }

  // Periodic lattice: walk each output row in lattice index units, wrapping
  // with period n - 1 (the last plane repeats the first).
  double step[3];
  // Moving one output point along x moves the lattice position by column 0 of inv times so;
  // dividing by spacing turns that into lattice index units per step.
  for (int a = 0; a < 3; ++a) step[a] = static_cast<double>(inv[3 * a] * so) / spacing;
  const double period[3] = {static_cast<double>(dims[0] - 1), static_cast<double>(dims[1] - 1),
                            static_cast<double>(dims[2] - 1)};
  for (unsigned k = 0; k < oz; ++k) {
    for (unsigned j = 0; j < oy; ++j) {
      float q[3] = {oorg[0], oorg[1] + static_cast<float>(j) * so, oorg[2] + static_cast<float>(k) * so};
      KxInverseTransformPoints(q, 1, M, mid);
      double f0[3];
      for (int a = 0; a < 3; ++a) {
        float u = q[a] - org[a];
        // A coordinate so large that one period no longer changes it cannot
        // be placed in the lattice.
        if (!std::isfinite(u) || u - len[a] == u) return false;
        // Wraps u into [0, len); f0 is then the row's starting lattice index.
        u = std::fmod(u, len[a]);
        if (u < 0.0f) u += len[a];
        f0[a] = static_cast<double>(u) / spacing;
      }
      float* outrow = outv + static_cast<size_t>(ox) * (j + static_cast<size_t>(oy) * k);
      for (unsigned i = 0; i < ox; ++i) {
        AxisCell c[3];
        for (int a = 0; a < 3; ++a) {
          // Example: dims 5 give period 4; f0 = 3.5 and step 0.5 give g = 3.5 (cell 3, t 0.5) at i
          // = 0 and g = 0 at i = 1, where the last plane repeats the first.
          double g = std::fmod(f0[a] + step[a] * i, period[a]);
          if (g < 0.0) g += period[a];
          if (!std::isfinite(g)) g = 0.0;
          int ii = static_cast<int>(std::floor(g));
          // When rounding leaves g at the period, the clamp keeps the cell inside and t reaches 1.
          if (ii > dims[a] - 2) ii = dims[a] - 2;
          c[a] = AxisCell{ii, static_cast<float>(g - ii)};
        }
        outrow[i] = Trilinear(values, static_cast<unsigned>(dims[0]), static_cast<unsigned>(dims[1]), c[0], c[1],
                              c[2], 1, 1, 1);
      }
    }
  }
  return true;
}

bool KxZarbSetSpacing(KxZarbGrid& grid, float spacing) {
  // Float and int grids get the same spacing; only the float grid's result is returned.
  const bool ok = grid.GetFloatGrids().SetSpacing(spacing);
  grid.GetIntGrids().SetSpacing(spacing);
  return ok;
}

// Axis 0 is x, 1 is y and any other value z; both parts are set, and only the float grid's result
// is returned.
bool KxZarbSetDim(KxZarbGrid& grid, int axis, unsigned n) {
  auto set = [axis, n](KxGridBase& g) {
    return axis == 0 ? g.SetXDim(n) : axis == 1 ? g.SetYDim(n) : g.SetZDim(n);
  };
  const bool ok = set(grid.GetFloatGrids());
  set(grid.GetIntGrids());
  return ok;
}

// Same axis choice and return rule as KxZarbSetDim.
bool KxZarbSetMid(KxZarbGrid& grid, int axis, float mid) {
  auto set = [axis, mid](KxGridBase& g) {
    return axis == 0 ? g.SetXMid(mid) : axis == 1 ? g.SetYMid(mid) : g.SetZMid(mid);
  };
  const bool ok = set(grid.GetFloatGrids());
  set(grid.GetIntGrids());
  return ok;
}

// Reads the float grids only, with the axis chosen as in KxZarbSetDim.
unsigned KxZarbGetDim(const KxZarbGrid& grid, int axis) {
  const KxGridBase& g = grid.GetFloatGrids();
  return axis == 0 ? g.GetXDim() : axis == 1 ? g.GetYDim() : g.GetZDim();
}

float KxZarbGetMid(const KxZarbGrid& grid, int axis) {
  const KxGridBase& g = grid.GetFloatGrids();
  return axis == 0 ? g.GetXMid() : axis == 1 ? g.GetYMid() : g.GetZMid();
}

// Values of the last float grid in use, which may be fewer than the grids held; nullptr when none
// is in use or the count exceeds the grids held.
float* KxZarbLastFloatValues(KxZarbGrid& grid) {
  const unsigned used = grid.GetNumFloatGrids();
  KxMultiGrid<float>& m = grid.GetFloatGrids();
  if (used == 0 || used > m.GetNumGrids()) return nullptr;
  return m.GetGrid(used - 1).GetValues();
}

// Shares the non-const lookup; the grid is only read.
const float* KxZarbLastFloatValues(const KxZarbGrid& grid) {
  return KxZarbLastFloatValues(const_cast<KxZarbGrid&>(grid));
}

}  // namespace KxSystem
