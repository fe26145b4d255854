/*
 * Implements the grid geometry, a spaced, axis-aligned box of points, together with helpers that
 * check, copy and compare it. Each checked setter validates its input, stores the new values, and
 * recomputes the derived data: inverse spacing, box extents and point count. Dimension changes go
 * through ApplyDimensions. It calls the virtual ResizeValues hook so value-carrying subclasses can
 * reallocate, and it restores the old geometry if that hook throws. The free helpers apply
 * spacing, dimensions and mid-point in that order through the virtual setters, so subclasses see
 * the same calls they would from direct use.
 */
#include "grid/grid_base.h"

#include <utility>

#include "system/error_handler.h"
#include "system/half_float.h"

namespace KxSystem {

namespace {

// Extents in float, in this order of operations: stored files and the
// regularisation derive box sizes from them bit for bit.
inline void AxisExtents(unsigned n, float mid, float spacing, float& lo, float& hi) {
  // Example: n=4, mid=0, spacing 0.5 gives half = 2 * 0.5 = 1, so lo=-1 and hi=1. The outermost
  // points sit at ±0.75, half a spacing inside. The defaults n=1, spacing 0.5 give ±0.25.
  const float half = (static_cast<float>(n) * 0.5f) * spacing;
  hi = mid + half;
  lo = mid - half;
}

}  // namespace

bool KxGridAbstractBase::IsType(uint64_t hash) const {
  return hash == KxTypeHashes::GridAbstractBase || KxBase::IsType(hash);
}

KxGridBase::KxGridBase() = default;

// Nothing is validated here: a zero spacing gives an infinite inverse, and the product of the
// dimensions is not checked against 32 bits.
KxGridBase::KxGridBase(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid,
                       float spacing, std::string title)
    : title_(std::move(title)),
      xdim_(xdim),
      ydim_(ydim),
      zdim_(zdim),
      xmid_(xmid),
      ymid_(ymid),
      zmid_(zmid),
      spacing_(spacing),
      inv_spacing_(1.0f / spacing),
      xmid_set_(true),
      ymid_set_(true),
      zmid_set_(true),
      spacing_set_(true) {
  // The derived extents and count are computed from the stored members, so they are always
  // consistent with what the constructor received.
  UpdateX();
  UpdateY();
  UpdateZ();
  UpdateCount();
}

KxGridBase::KxGridBase(const KxGridBase& other)
    : KxGridAbstractBase(other),
      title_(other.title_),
      xdim_(other.xdim_),
      ydim_(other.ydim_),
      zdim_(other.zdim_),
      xmid_(other.xmid_),
      ymid_(other.ymid_),
      zmid_(other.zmid_),
      spacing_(other.spacing_),
      inv_spacing_(other.inv_spacing_),
      xmid_set_(other.xmid_set_),
      ymid_set_(other.ymid_set_),
      zmid_set_(other.zmid_set_),
      spacing_set_(other.spacing_set_) {
  // Extents and count are recomputed from the copied members rather than copied, which yields the
  // same values.
  UpdateX();
  UpdateY();
  UpdateZ();
  UpdateCount();
}

void KxGridBase::Clear() {
  title_.clear();
  KxBase::Clear();
  // The hook runs with the geometry unchanged, so the point count is the same as before Clear.
  ResizeValues();
}

uint64_t KxGridBase::GetType() const { return KxTypeHashes::GridBase; }

bool KxGridBase::IsType(uint64_t hash) const {
  return hash == KxTypeHashes::GridBase || KxGridAbstractBase::IsType(hash);
}

KxGridBase* KxGridBase::CreateCopy() const { return new KxGridBase(*this); }

bool KxGridBase::SetTitle(const std::string& title) {
  title_ = title;
  return true;
}

bool KxGridBase::GetDimensions(unsigned& x, unsigned& y, unsigned& z) const {
  x = xdim_;
  y = ydim_;
  z = zdim_;
  return true;
}

bool KxGridBase::GetMid(float& x, float& y, float& z) const {
  x = xmid_;
  y = ymid_;
  z = zmid_;
  return xmid_set_ && ymid_set_ && zmid_set_;
}

void KxGridBase::UpdateX() { AxisExtents(xdim_, xmid_, spacing_, xmin_, xmax_); }
void KxGridBase::UpdateY() { AxisExtents(ydim_, ymid_, spacing_, ymin_, ymax_); }
void KxGridBase::UpdateZ() { AxisExtents(zdim_, zmid_, spacing_, zmin_, zmax_); }

bool KxGridBase::SetSpacing(float spacing) {
  if (KxPlatform::KxIsNaNOrInf(spacing)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "SetSpacing unable to handle NaN: %f", spacing);
    return false;
  }
  // `!(spacing > 0)` refuses zero and negative spacings; a NaN is already refused by the check
  // above.
  if (!(spacing > 0.0f)) return false;
  spacing_ = spacing;
  inv_spacing_ = 1.0f / spacing;
  spacing_set_ = true;
  // Changing the spacing moves the box extents but not the point count, so ResizeValues is not
  // called.
  UpdateX();
  UpdateY();
  UpdateZ();
  UpdateCount();
  return true;
}

bool KxGridBase::SetMid(float x, float y, float z) {
  // All three setters run even if one fails, so a NaN in y alone still updates x and z before
  // false is returned.
  const bool okx = SetXMid(x);
  const bool oky = SetYMid(y);
  const bool okz = SetZMid(z);
  return okx && oky && okz;
}

bool KxGridBase::SetXMid(float x) { return SetAxisMid(0, x); }
bool KxGridBase::SetYMid(float y) { return SetAxisMid(1, y); }
bool KxGridBase::SetZMid(float z) { return SetAxisMid(2, z); }

bool KxGridBase::SetAxisMid(int axis, float m) {
  if (KxPlatform::KxIsNaNOrInf(m)) {
    // `"XYZ"[axis]` puts the axis letter into the message, so axis 1 reports "SetYMid".
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Set%cMid unable to handle NaN: %f", "XYZ"[axis], m);
    return false;
  }
  UpdateCount();
  if (axis == 0) {
    xmid_ = m;
    xmid_set_ = true;
    UpdateX();
  } else if (axis == 1) {
    ymid_ = m;
    ymid_set_ = true;
    UpdateY();
  } else {
    zmid_ = m;
    zmid_set_ = true;
    UpdateZ();
  }
  return true;
}

// Stores new dimensions and lets the value grid reallocate. A failed
// reallocation (std::bad_alloc) must not leave a point count that the value
// array does not have, so the old geometry comes back before it propagates.
bool KxGridBase::ApplyDimensions(unsigned x, unsigned y, unsigned z) {
  const unsigned ox = xdim_, oy = ydim_, oz = zdim_;
  xdim_ = x;
  ydim_ = y;
  zdim_ = z;
  // Count and extents are updated before ResizeValues, so the hook already sees the new geometry.
  UpdateCount();
  UpdateX();
  UpdateY();
  UpdateZ();
  try {
    ResizeValues();
  } catch (...) {
    // Rolling back the dimensions and recomputing the derived values keeps the count matching the
    // value array that failed to grow.
    xdim_ = ox;
    ydim_ = oy;
    zdim_ = oz;
    UpdateCount();
    UpdateX();
    UpdateY();
    UpdateZ();
    // After the rollback the exception still propagates; no false return is used for a failed
    // allocation.
    throw;
  }
  return true;
}

bool KxGridBase::SetDimensions(unsigned x, unsigned y, unsigned z) {
  if (x == 0 || y == 0 || z == 0) return false;
  // Identical dimensions return early without calling ResizeValues, so existing values are kept.
  if (x == xdim_ && y == ydim_ && z == zdim_) return true;
  // Zero dimensions were refused above, so a result of 0 here can only mean overflow.
  if (KxGridSizeFits(x, y, z) == 0) return false;
  return ApplyDimensions(x, y, z);
}

bool KxGridBase::SetXDim(unsigned n) {
  if (n == 0) return false;
  if (n == xdim_) return true;
  if (KxGridSizeFits(n, ydim_, zdim_) == 0) return false;
  return ApplyDimensions(n, ydim_, zdim_);
}

bool KxGridBase::SetYDim(unsigned n) {
  if (n == 0) return false;
  if (n == ydim_) return true;
  if (KxGridSizeFits(xdim_, n, zdim_) == 0) return false;
  return ApplyDimensions(xdim_, n, zdim_);
}

bool KxGridBase::SetZDim(unsigned n) {
  if (n == 0) return false;
  if (n == zdim_) return true;
  if (KxGridSizeFits(xdim_, ydim_, n) == 0) return false;
  return ApplyDimensions(xdim_, ydim_, n);
}

bool KxGridBase::GetPointCoordinates(unsigned i, unsigned j, unsigned k, float& x, float& y, float& z) const {
  // Example: xdim=4, i=0 gives xmid + (0 - 1.5) * spacing; i=3 gives +1.5 * spacing, which is
  // symmetric about the mid-point.
  x = xmid_ + (static_cast<float>(i) - static_cast<float>(xdim_ - 1) * 0.5f) * spacing_;
  y = ymid_ + (static_cast<float>(j) - static_cast<float>(ydim_ - 1) * 0.5f) * spacing_;
  z = zmid_ + (static_cast<float>(k) - static_cast<float>(zdim_ - 1) * 0.5f) * spacing_;
  // The coordinates are computed even when an index is out of range; only the return value reports
  // that.
  return i < xdim_ && j < ydim_ && k < zdim_;
}

uint32_t KxGridSizeFits(unsigned x, unsigned y, unsigned z) {
  constexpr unsigned kMax = 4294967295u;
  // `x > kMax / y` detects `x * y` overflow without computing it. For example, 65536 × 65536 fails
  // because 65536 > 65535.
  if (x != 0 && y != 0 && x > kMax / y) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(x), static_cast<unsigned long>(y));
    return 0;
  }
  const unsigned p = x * y;
  if (p != 0 && z != 0 && p > kMax / z) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(p), static_cast<unsigned long>(z));
    return 0;
  }
  // Both partial products are known to fit here, and a zero factor makes the result 0.
  return p * z;
}

bool KxSameGridGeometry(const KxGridBase& a, const KxGridBase& b) {
  // Uses plain float equality, so the set flags and the title play no part in the comparison.
  return a.GetXDim() == b.GetXDim() && a.GetYDim() == b.GetYDim() && a.GetZDim() == b.GetZDim() &&
         a.GetXMid() == b.GetXMid() && a.GetYMid() == b.GetYMid() && a.GetZMid() == b.GetZMid() &&
         a.GetSpacing() == b.GetSpacing();
}

bool KxAdoptGridGeometry(KxGridBase& target, const KxGridBase& source) {
  // Skipping matching geometry avoids any setter calls and leaves values and set flags untouched.
  if (KxSameGridGeometry(target, source)) return true;
  // Spacing comes first, then dimensions, then mid; a failure returns at once and leaves the
  // earlier steps applied.
  if (!target.SetSpacing(source.GetSpacing())) return false;
  if (!target.SetDimensions(source.GetXDim(), source.GetYDim(), source.GetZDim())) return false;
  return target.SetMid(source.GetXMid(), source.GetYMid(), source.GetZMid());
}

bool KxSetGridGeometry(KxGridBase& grid, unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid,
                       float zmid, float spacing) {
  // The `&&` chain stops at the first refusal, so the setters that already succeeded stay in
  // effect.
  return grid.SetSpacing(spacing) && grid.SetDimensions(xdim, ydim, zdim) && grid.SetMid(xmid, ymid, zmid);
}

void KxGetGridMidAndLengths(const KxGridBase& grid, float* mid, float* lengths) {
  if (!mid || !lengths) return;
  if (grid.HasSpacing()) {
    const float s = grid.GetSpacing();
    // Each length is dim × spacing, the full box width. For example, 4 points at spacing 0.5 give
    // 2, which equals xmax − xmin.
    lengths[0] = static_cast<float>(grid.GetXDim()) * s;
    lengths[1] = static_cast<float>(grid.GetYDim()) * s;
    lengths[2] = static_cast<float>(grid.GetZDim()) * s;
  }
  // The mid-point is written only when all three mids are flagged as set, so a default grid leaves
  // `mid` untouched.
  if (grid.HasXMid() && grid.HasYMid() && grid.HasZMid()) {
    mid[0] = grid.GetXMid();
    mid[1] = grid.GetYMid();
    mid[2] = grid.GetZMid();
  }
}

}  // namespace KxSystem
