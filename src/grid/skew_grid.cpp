/*
 * Works with KxZarbGrid lattices: it checks for an identity cell matrix, assigns skew grids,
 * measures the axis-aligned box a lattice covers, turns extents into point counts, and resamples
 * onto a regular lattice. KxRegularizeZarbGrid chooses among three paths. Without a cell matrix at
 * the grid's own spacing, it simply assigns. With an identity cell at its own spacing, it copies
 * the values as they are. Otherwise it measures the box and calls KxRegularizeZarbGridInto, which
 * notes the source lattice, clears and sizes the target, and resamples. The target is cleared
 * before the source's values are read, so both regularise functions first copy a source that is
 * the target itself.
 */
#include "grid/skew_grid.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "grid/grid_interpolate.h"
#include "system/error_handler.h"

namespace KxSystem {

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The lattice of the last float grid in use, noted before the target is
// cleared.
struct SourceLattice {
  unsigned dims[3];
  float mid[3];
  float spacing;
  const float* values;
  float m[9];
};

// The lattice is noted before the target is cleared. values is only a pointer into the source, so
// the source must stay distinct from the target and alive. A grid without a cell matrix is treated
// as having the identity.
SourceLattice NoteSource(const KxZarbGrid& source) {
  SourceLattice s;
  source.GetDimensions(s.dims[0], s.dims[1], s.dims[2]);
  source.GetMid(s.mid[0], s.mid[1], s.mid[2]);
  s.spacing = source.GetSpacing();
  s.values = KxZarbLastFloatValues(source);
  if (!source.GetCellMatrix(s.m))
    for (int i = 0; i < 9; ++i) s.m[i] = kIdentity[i];
  return s;
}

// Spacing, mid-point and dimensions on the float grids, then the int grids.
bool SetUpTarget(KxZarbGrid& target, float spacing, const float* mid, const unsigned dims[3]) {
  if (!KxZarbSetSpacing(target, spacing)) return false;
  for (int a = 0; a < 3; ++a)
    if (!KxZarbSetMid(target, a, mid[a])) return false;
  KxMultiGrid<float>& f = target.GetFloatGrids();
  if (!f.SetDimensions(dims[0], dims[1], dims[2])) return false;
  return target.GetIntGrids().SetDimensions(dims[0], dims[1], dims[2]);
}

}  // namespace

bool KxIsRegularZarbGrid(const KxZarbGrid& grid) {
  float m[9];
  // A grid without a cell matrix counts as regular.
  if (!grid.GetCellMatrix(m)) return true;
  for (int i = 0; i < 9; ++i)
    if (m[i] != kIdentity[i]) return false;
  return true;
}

KxSkewGrid& KxSkewGrid::operator=(const KxSkewGrid& other) {
  if (this == &other) return *this;
  // The base part first, then the lattice through KxMultiGrid-style Assign semantics of zarb_.
  KxBase::operator=(other);
  zarb_.Assign(other.zarb_);
  return *this;
}

KxSkewGrid& KxSkewGrid::operator=(const KxScalarGrid& grid) {
  zarb_ = grid;
  return *this;
}

void KxSkewGrid::Clear() {
  KxBase::Clear();
  zarb_.Clear();
}

uint64_t KxSkewGrid::GetType() const { return KxTypeHashes::SkewGrid; }

bool KxSkewGrid::IsType(uint64_t hash) const {
  return hash == KxTypeHashes::SkewGrid || KxGridAbstractBase::IsType(hash);
}

KxSkewGrid* KxSkewGrid::CreateCopy() const { return new KxSkewGrid(*this); }

// The corners of a lattice centred on its mid-point lie symmetrically about
// it, so the box is centred on the mid-point and spans sum |M_rc| (n_c - 1) s
// along real axis r. (Shifting the corners by one spacing, or measuring
// n * s, would move or grow a regular grid when it is regularised.)
bool KxGetZarbGridBox(const KxZarbGrid& grid, float* mid, float* extent) {
  if (!mid || !extent) return false;
  float m[9];
  if (!grid.GetCellMatrix(m)) {
    grid.GetMid(mid[0], mid[1], mid[2]);
    if (!grid.HasSpacing()) return false;
    const float s = grid.GetSpacing();
    // Without a cell matrix the extent is n x s per axis; for example, 4 points at 0.5 give 2.0.
    // The mid is filled in even when the spacing is missing and false is returned.
    extent[0] = static_cast<float>(grid.GetXDim()) * s;
    extent[1] = static_cast<float>(grid.GetYDim()) * s;
    extent[2] = static_cast<float>(grid.GetZDim()) * s;
    return true;
  }
  unsigned n[3];
  grid.GetDimensions(n[0], n[1], n[2]);
  // Any empty axis makes the box undefined.
  if (n[0] == 0 || n[1] == 0 || n[2] == 0) return false;
  const double s = grid.GetSpacing();
  grid.GetMid(mid[0], mid[1], mid[2]);
  for (int r = 0; r < 3; ++r) {
    double e = 0.0;
    // Example: row r of M is (1, 0.5, 0), n = (3, 3, 3) and s = 0.5, giving 1 x 2 x 0.5 + 0.5 x 2
    // x 0.5 = 1.5.
    for (int c = 0; c < 3; ++c) e += std::fabs(static_cast<double>(m[3 * r + c])) * (n[c] - 1.0) * s;
    extent[r] = static_cast<float>(e);
  }
  return true;
}

bool KxDimensionFromExtent(unsigned& dim, float extent, float spacing) {
  // Point count = extent / spacing + 1, truncated. The 0.00001 keeps an extent just under a
  // multiple from losing a point. For example, extent 1.0 at spacing 0.5 gives 3.00002, which
  // yields 3 points.
  const float v = (extent + 0.00001f) / spacing + 1.0f;
  const float t = std::trunc(v);
  // Written as !(t <= 16777216), so a NaN is refused as too high. 16777216 is 2^24.
  if (!(t <= 16777216.0f) || t < 0.0f) {
    const bool high = !(t < 0.0f);
    char what[256];
    std::snprintf(what, sizeof what, "(float)%f is %s the %s allowed(unsigned int)%s when performing conversions "
                  "between integers and floating point types",
                  static_cast<double>(v), high ? "greater than" : "less than", high ? "maximum" : "minimum",
                  high ? "16777216" : "0");
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to make dimension from extent because of %s", what);
    return false;
  }
  dim = static_cast<unsigned>(t);
  return true;
}

bool KxRegularizeZarbGridInto(KxZarbGrid& target, const KxZarbGrid& source, const float* mid, const float* extent,
                              float spacing, bool periodic) {
  if (&target == &source) {
    const KxZarbGrid copy(source);
    return KxRegularizeZarbGridInto(target, copy, mid, extent, spacing, periodic);
  }
  // A spacing of 0 means the source's own spacing.
  if (spacing == 0.0f) spacing = source.GetSpacing();
  const SourceLattice src = NoteSource(source);
  // The target is cleared even when the checks below then fail, so a refused call leaves it
  // cleared.
  target.Clear();
  if (!mid || !extent || spacing == 0.0f) return false;
  unsigned dims[3];
  for (int a = 0; a < 3; ++a)
    if (!KxDimensionFromExtent(dims[a], extent[a], spacing)) return false;
  if (!SetUpTarget(target, spacing, mid, dims)) return false;
  const int idims[3] = {static_cast<int>(src.dims[0]), static_cast<int>(src.dims[1]), static_cast<int>(src.dims[2])};
  const bool ok = KxRegularizeSkewValues(target, periodic, src.values, src.mid, idims, src.spacing, src.m);
  // The title is copied even when resampling failed; the result still reports that failure.
  target.SetTitle(source.GetTitle());
  return ok;
}

bool KxRegularizeZarbGrid(KxZarbGrid& target, const KxZarbGrid& source, float spacing) {
  // 0 or the source's own spacing means no change of spacing.
  const bool own_spacing = spacing == 0.0f || spacing == source.GetSpacing();
  if (!source.HasCellMatrix() && own_spacing) {
    target = source;
    return true;
  }
  if (KxIsRegularZarbGrid(source) && own_spacing) {
    // Already axis-aligned at its own spacing: every output point is a
    // lattice point, so the values are taken as they are.
    if (&target == &source) {
      const KxZarbGrid copy(source);
      return KxRegularizeZarbGrid(target, copy, spacing);
    }
    const SourceLattice src = NoteSource(source);
    target.Clear();
    // The target gets the source's dimensions, mid and spacing unchanged, so its size equals the
    // source's.
    if (!SetUpTarget(target, src.spacing, src.mid, src.dims) || !src.values) return false;
    const bool ok = target.SetValues(src.values, source.GetSize());
    target.SetTitle(source.GetTitle());
    return ok;
  }
  float mid[3] = {0.0f, 0.0f, 0.0f}, extent[3] = {0.0f, 0.0f, 0.0f};
  // A box that cannot be measured calls through with null inputs, which clears the target and
  // returns false.
  if (!KxGetZarbGridBox(source, mid, extent)) return KxRegularizeZarbGridInto(target, source, nullptr, nullptr, 0, false);
  // The resampling is periodic when any periodic flag is set.
  return KxRegularizeZarbGridInto(target, source, mid, extent, spacing, source.GetPeriodicFlags() != 0);
}

bool KxInterpolateZarbGrid(KxZarbGrid& target, const KxZarbGrid& source) {
  if (!source.HasFloatData()) return false;
  auto describe = [](const KxZarbGrid& g, float* values) {
    KxGridValueDesc d;
    d.values = values;
    g.GetMid(d.mid[0], d.mid[1], d.mid[2]);
    g.GetDimensions(d.dims[0], d.dims[1], d.dims[2]);
    d.spacing = g.GetSpacing();
    // With a zero spacing, inv_spacing keeps its default.
    if (d.spacing != 0.0f) d.inv_spacing = 1.0f / d.spacing;
    return d;
  };
  // The source is only read through the descriptor.
  const KxGridValueDesc src = describe(source, const_cast<float*>(source.GetFloatValues()));
  KxGridValueDesc dst = describe(target, target.GetFloatValues());
  // Both lattices must hold float values; the target is left unchanged otherwise.
  if (!src.values || !dst.values) return false;
  KxInterpolateRegularValues(src, dst, 2);
  target.UpdateData(source);
  return true;
}

}  // namespace KxSystem
