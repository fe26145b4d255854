#pragma once
// Geometry shared by every grid: a box of regularly spaced points.
//
// `KxGridBase` holds a title, the number of points along x, y and z, a
// mid-point and one spacing for all three axes, plus flags telling which of
// the mid coordinates and the spacing were given explicitly. Point (i, j, k)
// has the linear index i + xdim * (j + ydim * k) (x fastest) and lies at
//
//   x = xmid + (float(i) - float(xdim - 1) * 0.5) * spacing
//
// so the points are centred on the mid-point; the box extents reach half a
// spacing beyond the outermost points. Setters either apply completely or
// leave the grid as it was; value-carrying grids react to a change of the
// point count through `ResizeValues`.
//
// The geometry constructor checks nothing. Values taken from files or records
// go through the checked setters (or `KxSetGridGeometry`), which refuse zero
// dimensions, a point count beyond 32 bits and NaN or infinite coordinates.
#include <cstdint>
#include <string>

#include "system/generic_data.h"

namespace KxSystem {

// Type hashes of the grid classes (the scalar, skew and Zarb grids and the
// grid vectors are in system/type_hash.h).
namespace KxTypeHashes {
inline constexpr uint64_t GridAbstractBase = 0xd716684d891c9ecfull;
inline constexpr uint64_t GridBase = 0x66c64e4ee7c23e09ull;
inline constexpr uint64_t FixedIntGrid = 0xddb95fa5abbcc6ebull;
inline constexpr uint64_t FixedFloatGrid = 0xa8131a93ecbf1586ull;
inline constexpr uint64_t IntGrid = 0xdeb37568b32d2b7dull;
inline constexpr uint64_t FloatGrid = 0x6d7703988301480cull;
inline constexpr uint64_t FixedIntMultiGrid = 0x4a21342a050944c8ull;
inline constexpr uint64_t FixedFloatMultiGrid = 0x37d4aa01089d33c9ull;
inline constexpr uint64_t IntMultiGrid = 0x263a6e46a73da27eull;
inline constexpr uint64_t FloatMultiGrid = 0xaa1e3e0fc8e42923ull;
}  // namespace KxTypeHashes

// Root of all grid classes: the operations every grid answers.
class KxGridAbstractBase : public KxBase {
 public:
  KxGridAbstractBase() = default;
  KxGridAbstractBase(const KxGridAbstractBase&) = default;
  KxGridAbstractBase& operator=(const KxGridAbstractBase&) = default;
  ~KxGridAbstractBase() override = default;

  // 0xd716684d891c9ecf and the KxBase check.
  bool IsType(uint64_t hash) const override;

  virtual std::string GetTitle() const = 0;
  virtual bool SetTitle(const std::string& title) = 0;
  virtual float GetSpacing() const = 0;
  virtual bool HasSpacing() const = 0;
  // Number of points.
  virtual uint32_t GetSize() const = 0;
  virtual bool GetDimensions(unsigned& x, unsigned& y, unsigned& z) const = 0;
  virtual unsigned GetXDim() const = 0;
  virtual unsigned GetYDim() const = 0;
  virtual unsigned GetZDim() const = 0;
  // Writes the three mids whether set or not; true when all three are set.
  virtual bool GetMid(float& x, float& y, float& z) const = 0;
  virtual float GetXMid() const = 0;
  virtual float GetYMid() const = 0;
  virtual float GetZMid() const = 0;
};

// Regular, axis-aligned grid geometry without values.
class KxGridBase : public KxGridAbstractBase {
 public:
  // 1 x 1 x 1 point at the origin, spacing 0.5, nothing flagged as set.
  KxGridBase();
  // Takes the values as they are and flags mids and spacing as set; no checks.
  KxGridBase(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid, float spacing,
             std::string title);
  // Generic data, title, dimensions, mids, spacing and set flags.
  KxGridBase(const KxGridBase& other);
  KxGridBase& operator=(const KxGridBase&) = delete;
  ~KxGridBase() override = default;

  // Empties the title and the generic data, then `ResizeValues`; the geometry
  // and the set flags stay.
  void Clear() override;
  uint64_t GetType() const override;
  bool IsType(uint64_t hash) const override;
  KxGridBase* CreateCopy() const override;

  std::string GetTitle() const override { return title_; }
  bool SetTitle(const std::string& title) override;
  float GetSpacing() const override { return spacing_; }
  bool HasSpacing() const override { return spacing_set_; }
  uint32_t GetSize() const override { return count_; }
  bool GetDimensions(unsigned& x, unsigned& y, unsigned& z) const override;
  unsigned GetXDim() const override { return xdim_; }
  unsigned GetYDim() const override { return ydim_; }
  unsigned GetZDim() const override { return zdim_; }
  bool GetMid(float& x, float& y, float& z) const override;
  float GetXMid() const override { return xmid_; }
  float GetYMid() const override { return ymid_; }
  float GetZMid() const override { return zmid_; }

  virtual bool HasTitle() const { return !title_.empty(); }
  virtual bool HasXMid() const { return xmid_set_; }
  virtual bool HasYMid() const { return ymid_set_; }
  virtual bool HasZMid() const { return zmid_set_; }
  // NaN or infinity: warns "SetSpacing unable to handle NaN: %f", false.
  // Not above 0: false without a message. Never resizes values.
  virtual bool SetSpacing(float spacing);
  // Calls the three axis setters (always all three); true when all succeeded.
  virtual bool SetMid(float x, float y, float z);
  // NaN or infinity: warns "SetXMid unable to handle NaN: %f" (Y, Z alike).
  virtual bool SetXMid(float x);
  virtual bool SetYMid(float y);
  virtual bool SetZMid(float z);
  // A zero dimension: false, silently. The current dimensions: true, values
  // kept. A product beyond 32 bits: the `KxGridSizeFits` warning, false.
  // Otherwise the dimensions change and `ResizeValues` runs; when it throws,
  // the old geometry is restored before the exception leaves.
  virtual bool SetDimensions(unsigned x, unsigned y, unsigned z);
  virtual bool SetXDim(unsigned n);
  virtual bool SetYDim(unsigned n);
  virtual bool SetZDim(unsigned n);
  // Called after the point count may have changed; value grids reallocate.
  virtual void ResizeValues() {}

  float GetInverseSpacing() const { return inv_spacing_; }
  // Box extents: half a spacing beyond the outermost points.
  float GetXMin() const { return xmin_; }
  float GetYMin() const { return ymin_; }
  float GetZMin() const { return zmin_; }
  float GetXMax() const { return xmax_; }
  float GetYMax() const { return ymax_; }
  float GetZMax() const { return zmax_; }

  // Location of point (i, j, k), written even for indices outside the grid;
  // true only when i < xdim, j < ydim and k < zdim.
  bool GetPointCoordinates(unsigned i, unsigned j, unsigned k, float& x, float& y, float& z) const;

 private:
  void UpdateX();
  void UpdateY();
  void UpdateZ();
  void UpdateCount() { count_ = xdim_ * ydim_ * zdim_; }
  bool ApplyDimensions(unsigned x, unsigned y, unsigned z);
  bool SetAxisMid(int axis, float m);

  std::string title_;
  unsigned xdim_ = 1, ydim_ = 1, zdim_ = 1;
  float xmid_ = 0.0f, ymid_ = 0.0f, zmid_ = 0.0f;
  float spacing_ = 0.5f;
  float inv_spacing_ = 2.0f;
  bool xmid_set_ = false, ymid_set_ = false, zmid_set_ = false, spacing_set_ = false;
  float xmax_ = 0.25f, ymax_ = 0.25f, zmax_ = 0.25f;
  float xmin_ = -0.25f, ymin_ = -0.25f, zmin_ = -0.25f;
  uint32_t count_ = 1;
};

// x * y * z, or 0 after the warning "Grid dimensions too large for memory
// size: %lu x %lu" (the two factors whose product overflowed) when it does
// not fit in 32 bits. A zero factor gives 0 without a message.
uint32_t KxGridSizeFits(unsigned x, unsigned y, unsigned z);

// Gives `target` the source's spacing, dimensions and mid-point through the
// virtual setters (values are reallocated, views rebuilt). Nothing happens and
// the result is true when all seven numbers already match (float equality).
// Title, generic data and the source's set flags are not copied.
bool KxAdoptGridGeometry(KxGridBase& target, const KxGridBase& source);

// The checked counterpart of the geometry constructor, for numbers that come
// from data: spacing, dimensions, then mid-point through the setters. False
// (with the setter's warning) on the first refusal.
bool KxSetGridGeometry(KxGridBase& grid, unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid,
                       float zmid, float spacing);

// Box edge lengths (dim * spacing) when the spacing is set, and the mid-point
// when all three mids are set, into three-float arrays; arrays not written
// keep their contents. Nothing when either pointer is null.
void KxGetGridMidAndLengths(const KxGridBase& grid, float* mid, float* lengths);

// True when the dimensions, mids and spacing of both grids are equal (float
// equality, so NaN never matches).
bool KxSameGridGeometry(const KxGridBase& a, const KxGridBase& b);

}  // namespace KxSystem
