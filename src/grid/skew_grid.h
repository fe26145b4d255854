#pragma once
// `KxSkewGrid`: the public class for grids whose axes need not be orthogonal,
// such as maps read from crystallographic files. A handle that owns one
// `KxZarbGrid` for its whole life (references from GetZarbGrid stay valid)
// and answers the common grid operations through it. The skew grid's own
// generic data and the Zarb grid's are two separate collections.
//
// Regularising turns a skew grid back into an axis-aligned grid over the box
// its points occupy, by trilinear interpolation (grid_interpolate.h). A grid
// whose cell is orthogonal and axis-aligned (identity cell matrix) comes back
// with the same mid-point, spacing, dimensions and values.
#include <cstdint>
#include <string>
#include <vector>

#include "grid/scalar_grid.h"
#include "grid/zarb_grid.h"

namespace KxSystem {

// True without a cell matrix, or when the cell matrix is the identity
// (diagonal exactly 1, everything else exactly 0).
bool KxIsRegularZarbGrid(const KxZarbGrid& grid);

class KxSkewGrid : public KxGridAbstractBase {
 public:
  // No generic data, a default Zarb grid.
  KxSkewGrid() = default;
  // The scalar grid's generic data; a Zarb grid made from it (geometry,
  // values as float grid 0, title, identity cell, grid type; it too gets a
  // copy of the generic data).
  explicit KxSkewGrid(const KxScalarGrid& grid) : KxGridAbstractBase(grid), zarb_(grid) {}
  KxSkewGrid(const KxSkewGrid& other) = default;
  // Self-assignment does nothing; otherwise the generic data, then the Zarb
  // grid (KxZarbGrid::Assign).
  KxSkewGrid& operator=(const KxSkewGrid& other);
  // The Zarb grid from the scalar grid (grid type included); the skew grid's
  // own generic data stays.
  KxSkewGrid& operator=(const KxScalarGrid& grid);
  ~KxSkewGrid() override = default;

  // The generic data, then the Zarb grid (a default one).
  void Clear() override;
  uint64_t GetType() const override;
  // 0x3b9ee1b908dd0d5e, then as KxGridAbstractBase.
  bool IsType(uint64_t hash) const override;
  KxSkewGrid* CreateCopy() const override;

  std::string GetTitle() const override { return zarb_.GetTitle(); }
  bool SetTitle(const std::string& title) override { return zarb_.SetTitle(title); }
  float GetSpacing() const override { return zarb_.GetSpacing(); }
  bool HasSpacing() const override { return zarb_.HasSpacing(); }
  uint32_t GetSize() const override { return zarb_.GetSize(); }
  bool GetDimensions(unsigned& x, unsigned& y, unsigned& z) const override { return zarb_.GetDimensions(x, y, z); }
  unsigned GetXDim() const override { return zarb_.GetXDim(); }
  unsigned GetYDim() const override { return zarb_.GetYDim(); }
  unsigned GetZDim() const override { return zarb_.GetZDim(); }
  bool GetMid(float& x, float& y, float& z) const override { return zarb_.GetMid(x, y, z); }
  float GetXMid() const override { return zarb_.GetXMid(); }
  float GetYMid() const override { return zarb_.GetYMid(); }
  float GetZMid() const override { return zarb_.GetZMid(); }

  KxZarbGrid& GetZarbGrid() { return zarb_; }
  const KxZarbGrid& GetZarbGrid() const { return zarb_; }
  // View 0 of the float grids; invalidated by any geometry change.
  const KxFixedGrid<float>& GetFloatGrid() const { return zarb_.GetFloatGrids().GetGrid(0); }
  // The float values, or null for a grid of one point.
  float* GetValues() { return zarb_.GetFloatValues(); }
  const float* GetValues() const { return zarb_.GetFloatValues(); }
  bool HasTitle() const { return zarb_.HasTitle(); }
  unsigned GetGridType() const { return zarb_.GetGridType(); }
  void SetGridType(unsigned type) { zarb_.SetGridType(type); }
  bool GetUnitCell(float& a, float& b, float& c, float& alpha, float& beta, float& gamma) const {
    return zarb_.GetUnitCell(a, b, c, alpha, beta, gamma);
  }
  bool SetUnitCell(float a, float b, float c, float alpha, float beta, float gamma, unsigned na, unsigned nb,
                   unsigned nc) {
    return zarb_.SetUnitCell(a, b, c, alpha, beta, gamma, na, nb, nc);
  }
  bool SetDimensions(unsigned x, unsigned y, unsigned z) { return zarb_.SetDimensions(x, y, z); }
  bool SetMid(float x, float y, float z) { return zarb_.SetMid(x, y, z); }
  bool SetSpacing(float spacing) { return zarb_.SetSpacing(spacing); }
  bool SetValues(const float* values, unsigned count) { return zarb_.SetValues(values, count); }
  // True without a cell matrix, or when the cell matrix is the identity
  // (diagonal exactly 1, everything else exactly 0). A sheared cell is never
  // regular.
  bool IsRegular() const { return KxIsRegularZarbGrid(zarb_); }

 private:
  KxZarbGrid zarb_;
};

// The box that the grid's points occupy, into two three-float arrays:
//   - without a cell matrix: extent dim x spacing per axis (only when the
//     spacing is set) and the mid-point (always);
//   - with one: the extent from the first to the last point along each real
//     axis over all eight corners, and the mid-point of those corners.
// True when both arrays were written; false (nothing written where no value
// can be had) for null arrays, zero dimensions, or no cell matrix and an
// unset spacing.
bool KxGetZarbGridBox(const KxZarbGrid& grid, float* mid, float* extent);

// Number of points that span `extent` at `spacing`:
// trunc((extent + 0.00001) / spacing + 1), in float. Beyond 16777216 or
// below 0 warns "Unable to make dimension from extent because of %s" and
// returns false with `dim` unchanged.
bool KxDimensionFromExtent(unsigned& dim, float extent, float spacing);

// Clears `target`, gives it the box (mid, extent) at `spacing` (0: the
// source's), and fills its float grid from the last float grid in use of
// `source` (periodic: the source repeats). False when mid or extent is null,
// the spacing is 0, a setter refuses, or the fill fails; the target is then
// cleared or partly built. The target ends with no cell matrix, space group
// 0, grid type 0 and the source's title. `target` may be `source`.
bool KxRegularizeZarbGridInto(KxZarbGrid& target, const KxZarbGrid& source, const float* mid, const float* extent,
                              float spacing, bool periodic);

// A regular copy of `source` at `spacing` (0: its own). Without a cell matrix
// at its own spacing it is a plain copy (periodic flags and space group
// included); an identity cell at its own spacing is copied value for value
// onto a cleared target; anything else is interpolated over the box of
// KxGetZarbGridBox. False when no box can be had (target cleared).
bool KxRegularizeZarbGrid(KxZarbGrid& target, const KxZarbGrid& source, float spacing);

// Fills the float values of `target`, keeping its geometry, with trilinear
// values from `source`'s, then takes over the source's generic data
// (UpdateData). False when either grid has no float data (1 x 1 x 1).
bool KxInterpolateZarbGrid(KxZarbGrid& target, const KxZarbGrid& source);

template <> struct KxTypeHashOf<KxSkewGrid> : KxTypeHashIs<KxTypeHashes::SkewGrid> {};
template <> struct KxTypeHashOf<std::vector<KxSkewGrid>> : KxTypeHashIs<KxTypeHashes::SkewGridVector> {};

}  // namespace KxSystem
