/*
 * Implements the skew grid out of two multi-grids (the floats carry title and geometry, the ints
 * are kept to the same geometry) plus a cell matrix and the crystallographic fields. Construction
 * and assignment from a scalar grid first adopt its geometry on the floats and copy its values
 * into float grid 0. They then copy that geometry to the ints and lay an orthogonal cell last,
 * because SetOrthogonalCell reads the dimensions. The geometry setters forward to both
 * multi-grids, and SetUnitCell derives the matrix and the spacing from cell edges, angles and
 * intervals. GetPointXYZ splits a linear index into a regular point and maps it through the matrix
 * about the mid-point.
 */
#include "grid/zarb_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KxSystem {

// The base copy brings the scalar grid's generic data. The float geometry is adopted before the
// values are written, so the size matches, and the ints take the geometry from the floats.
KxZarbGrid::KxZarbGrid(const KxScalarGrid& grid) : KxGridAbstractBase(grid), grid_type_(grid.GetGridType()) {
  KxAdoptGridGeometry(floats_, grid);
  floats_.SetValues(0, grid.GetValues(), static_cast<int>(grid.GetSize()));
  KxAdoptGridGeometry(ints_, floats_);
  floats_.SetTitle(grid.GetTitle());
  // Runs last because it reads the dimensions just adopted; a 4 x 5 x 6 grid at 0.5 gets edges 2,
  // 2.5, 3 and intervals 4, 5, 6.
  SetOrthogonalCell(grid.GetSpacing());
}

bool KxZarbGrid::Assign(const KxZarbGrid& other) {
  if (this == &other) return true;
  // Generic data goes first and replaces the target's, so an item only the target had disappears.
  KxBase::operator=(other);
  // Both multi-grid copies run even when the first fails, and the combined result is returned only
  // after every other field is copied.
  const bool floats_ok = floats_.Assign(other.floats_);
  const bool ints_ok = ints_.Assign(other.ints_);
  // The matrix is copied whether or not its flag is set.
  std::memcpy(cell_matrix_, other.cell_matrix_, sizeof cell_matrix_);
  has_cell_matrix_ = other.has_cell_matrix_;
  float_count_ = other.float_count_;
  int_count_ = other.int_count_;
  periodic_ = other.periodic_;
  a_ = other.a_;
  b_ = other.b_;
  c_ = other.c_;
  alpha_ = other.alpha_;
  beta_ = other.beta_;
  gamma_ = other.gamma_;
  na_ = other.na_;
  nb_ = other.nb_;
  nc_ = other.nc_;
  space_group_ = other.space_group_;
  grid_type_ = other.grid_type_;
  SetTitle(other.GetTitle());
  return floats_ok && ints_ok;
}

KxZarbGrid& KxZarbGrid::operator=(const KxScalarGrid& grid) {
  KxBase::operator=(grid);
  KxAdoptGridGeometry(floats_, grid);
  // Only float grid 0 is written; the float multi-grid keeps its number of grids.
  floats_.SetValues(0, grid.GetValues(), static_cast<int>(grid.GetSize()));
  KxAdoptGridGeometry(ints_, floats_);
  // Leaves one int grid of zeros in the geometry just adopted.
  ints_.Clear();
  SetOrthogonalCell(grid.GetSpacing());
  // The counts drop to 1 even when the float multi-grid still holds more grids.
  float_count_ = 1;
  int_count_ = 1;
  periodic_ = 0;
  space_group_ = 0;
  grid_type_ = grid.GetGridType();
  SetTitle(grid.GetTitle());
  return *this;
}

// Assigning a default grid resets every field, including the generic data and the matrix flag.
void KxZarbGrid::Clear() { Assign(KxZarbGrid()); }

uint64_t KxZarbGrid::GetType() const { return KxTypeHashes::ZarbGrid; }

// Skips KxGridAbstractBase::IsType, so this grid does not answer to that base's hash.
bool KxZarbGrid::IsType(uint64_t hash) const { return hash == KxTypeHashes::ZarbGrid || KxBase::IsType(hash); }

KxZarbGrid* KxZarbGrid::CreateCopy() const { return new KxZarbGrid(*this); }

bool KxZarbGrid::GetDimensions(unsigned& x, unsigned& y, unsigned& z) const {
  floats_.GetDimensions(x, y, z);
  return true;
}

// The ints go first and the float grids' result is returned.
bool KxZarbGrid::SetDimensions(unsigned x, unsigned y, unsigned z) {
  ints_.SetDimensions(x, y, z);
  return floats_.SetDimensions(x, y, z);
}

bool KxZarbGrid::SetMid(float x, float y, float z) {
  ints_.SetMid(x, y, z);
  return floats_.SetMid(x, y, z);
}

bool KxZarbGrid::SetSpacing(float spacing) {
  ints_.SetSpacing(spacing);
  return floats_.SetSpacing(spacing);
}

// Mixed float and double steps as stored maps expect them: the derived
// matrix and spacing must come out bit for bit the same for the same cell.
bool KxZarbGrid::SetUnitCell(float a, float b, float c, float alpha, float beta, float gamma, unsigned na,
                             unsigned nb, unsigned nc) {
  a_ = a;
  b_ = b;
  c_ = c;
  alpha_ = alpha;
  beta_ = beta;
  gamma_ = gamma;
  na_ = na;
  nb_ = nb;
  nc_ = nc;
  constexpr double k = 0.0174532925199433;
  const float sin_g = static_cast<float>(std::sin(gamma * k));
  const float cos_g = static_cast<float>(std::cos(gamma * k));
  const float cos_b = static_cast<float>(std::cos(beta * k));
  const double cos_a = std::cos(alpha * k);
  const float cgcb = cos_g * cos_b;
  // t is the y-row factor of the c column, (cos alpha - cos gamma cos beta) / sin gamma. The
  // products are formed in float and the subtraction and division in double, which is the mix the
  // stored maps expect. With alpha and beta 90, t is about 0.
  const float t = static_cast<float>((cos_a - static_cast<double>(cgcb)) / static_cast<double>(sin_g));
  const float sa = a / static_cast<float>(na);
  const float sb = b / static_cast<float>(nb);
  const float sc = c / static_cast<float>(nc);
  // s is the smallest step and r = 1 / s scales each step to a multiple of it. For edges 20, 10,
  // 10 over 10 intervals each, s = 1 and m[0] = 2.
  const float s = std::min(sa, std::min(sb, sc));
  const float r = 1.0f / s;
  // u is the z share of the c column; with beta 90 and t about 0 it is 1.
  const float radicand = 1.0f - cos_b * cos_b - t * t;
  const float u = static_cast<float>(std::sqrt(static_cast<double>(radicand)));
  // Rows are x, y, z and columns a, b, c. For edges 8 over 16 intervals with gamma 120, r = 2, so
  // m[1] = 2 * 0.5 * cos gamma = -0.5 and m[4] = 2 * 0.5 * sin gamma.
  const float m[9] = {r * sa, r * sb * cos_g, r * sc * cos_b, 0.0f, r * sb * sin_g, r * sc * t,
                      0.0f,   0.0f,           r * sc * u};
  std::memcpy(cell_matrix_, m, sizeof m);
  has_cell_matrix_ = true;
  // Both multi-grids take s; the dimensions and values are not touched.
  ints_.SetSpacing(s);
  floats_.SetSpacing(s);
  return true;
}

bool KxZarbGrid::SetOrthogonalCell(float spacing) {
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(cell_matrix_, identity, sizeof identity);
  has_cell_matrix_ = true;
  ints_.SetSpacing(spacing);
  floats_.SetSpacing(spacing);
  unsigned nx, ny, nz;
  // GetDimensions returns true here in every case, so this early return is not taken.
  if (!GetDimensions(nx, ny, nz)) return false;
  alpha_ = beta_ = gamma_ = 90.0f;
  na_ = nx;
  nb_ = ny;
  nc_ = nz;
  a_ = static_cast<float>(nx) * spacing;
  b_ = static_cast<float>(ny) * spacing;
  c_ = static_cast<float>(nz) * spacing;
  return true;
}

bool KxZarbGrid::GetUnitCell(float& a, float& b, float& c, float& alpha, float& beta, float& gamma) const {
  a = a_;
  b = b_;
  c = c_;
  alpha = alpha_;
  beta = beta_;
  gamma = gamma_;
  return true;
}

bool KxZarbGrid::GetIntervals(unsigned& na, unsigned& nb, unsigned& nc) const {
  na = na_;
  nb = nb_;
  nc = nc_;
  // A default grid, with all intervals 0, gives false.
  return na_ != 0 || nb_ != 0 || nc_ != 0;
}

bool KxZarbGrid::SetCellMatrix(const float* matrix) {
  if (!matrix) return false;
  // Reads nine floats, so the caller's array must hold at least that many.
  std::memcpy(cell_matrix_, matrix, sizeof cell_matrix_);
  has_cell_matrix_ = true;
  return true;
}

bool KxZarbGrid::GetCellMatrix(float* matrix) const {
  if (!has_cell_matrix_ || !matrix) return false;
  std::memcpy(matrix, cell_matrix_, sizeof cell_matrix_);
  return true;
}

bool KxZarbGrid::SetNumFloatGrids(unsigned n) {
  // Only ever grows the multi-grid: lowering n just lowers the count in use, so a multi-grid of 3
  // keeps 3 after SetNumFloatGrids(1).
  if (n > floats_.GetNumGrids() && !floats_.SetNumGrids(n)) return false;
  float_count_ = n;
  return true;
}

bool KxZarbGrid::SetNumIntGrids(unsigned n) {
  if (n > ints_.GetNumGrids() && !ints_.SetNumGrids(n)) return false;
  int_count_ = n;
  return true;
}

bool KxZarbGrid::SetValues(const float* values, unsigned count) {
  return floats_.SetValues(0, values, static_cast<int>(count));
}

namespace {

template <class T>
bool AnyViewLargerThanOnePoint(const KxMultiGrid<T>& m) {
  for (unsigned g = 0; g < m.GetNumGrids(); ++g) {
    const KxFixedRefGrid<T>& v = m.GetGrid(g);
    if (v.GetXDim() > 1 || v.GetYDim() > 1 || v.GetZDim() > 1) return true;
  }
  return false;
}

}  // namespace

bool KxZarbGrid::HasFloatData() const { return AnyViewLargerThanOnePoint(floats_); }
bool KxZarbGrid::HasIntData() const { return AnyViewLargerThanOnePoint(ints_); }

// A default 1 x 1 x 1 grid gives null here.
float* KxZarbGrid::GetFloatValues() { return HasFloatData() ? floats_.GetValues() : nullptr; }
const float* KxZarbGrid::GetFloatValues() const { return HasFloatData() ? floats_.GetValues() : nullptr; }

bool KxZarbGrid::GetPointXYZ(unsigned index, float& x, float& y, float& z) const {
  unsigned nx, ny, nz;
  if (!GetDimensions(nx, ny, nz)) return false;
  // The index splits as i + nx * (j + ny * k); on 5 x 5 x 3, 37 gives (2, 2, 1). The zero guards
  // give index 0 along an empty axis.
  const unsigned plane = nx * ny;
  // k is not wrapped, so an index past the end lands beyond the top plane and GetPointCoordinates
  // reports false.
  const unsigned k = plane ? index / plane : 0;
  const unsigned j = nx ? (index / nx) % (ny ? ny : 1) : 0;
  const unsigned i = nx ? index % nx : 0;
  float p[3];
  const bool inside = floats_.GetPointCoordinates(i, j, k, p[0], p[1], p[2]);
  const float centre[3] = {floats_.GetXMid(), floats_.GetYMid(), floats_.GetZMid()};
  static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Without a matrix the identity leaves the regular point as it is.
  KxTransformPoints(p, 1, has_cell_matrix_ ? cell_matrix_ : kIdentity, centre);
  x = p[0];
  y = p[1];
  z = p[2];
  // The coordinates are written even when the point is outside.
  return inside;
}

bool KxTransformPoints(float* xyz, int n, const float* m, const float* centre) {
  const float cx = centre ? centre[0] : 0.0f, cy = centre ? centre[1] : 0.0f, cz = centre ? centre[2] : 0.0f;
  // Each point is moved to the centre, multiplied by the row-major matrix and moved back; n of 0
  // or less leaves the points untouched.
  for (int p = 0; p < n; ++p, xyz += 3) {
    const float dx = xyz[0] - cx, dy = xyz[1] - cy, dz = xyz[2] - cz;
    xyz[0] = m[0] * dx + m[1] * dy + m[2] * dz + cx;
    xyz[1] = m[3] * dx + m[4] * dy + m[5] * dz + cy;
    xyz[2] = m[6] * dx + m[7] * dy + m[8] * dz + cz;
  }
  return true;
}

}  // namespace KxSystem
