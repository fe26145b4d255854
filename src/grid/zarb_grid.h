#pragma once
// `KxZarbGrid`: the grid object behind every skew grid, filled by the grid
// file readers and read by the writers. A regular grid (dimensions, mid-point,
// one spacing) and a 3 x 3 cell matrix that maps each point's offset from the
// mid-point onto the real, possibly skewed axes:
//
//   real = M * (regular - mid) + mid      (M row-major: rows x, y, z)
//
// It also keeps the crystallographic description it came from (unit cell,
// intervals along the cell edges, space group), per-axis periodic flags, a
// grid type code, and two multi-grids of one geometry: float value grids
// (which carry the geometry and the title) and int value grids. The grid
// counts may be below the number of grids the multi-grids hold.
#include <cstdint>
#include <string>

#include "grid/multi_grid.h"
#include "grid/scalar_grid.h"

namespace KxSystem {

class KxZarbGrid : public KxGridAbstractBase {
 public:
  // No cell matrix, one float and one int grid of 1 x 1 x 1, everything 0.
  KxZarbGrid() = default;
  // The scalar grid's generic data, grid type, geometry, title and values
  // (float grid 0), int grids of the same geometry, and an orthogonal cell of
  // the scalar grid's spacing.
  explicit KxZarbGrid(const KxScalarGrid& grid);
  KxZarbGrid(const KxZarbGrid& other) = default;
  // See Assign.
  KxZarbGrid& operator=(const KxZarbGrid& other) {
    Assign(other);
    return *this;
  }
  // The scalar grid's generic data, geometry and values (float grid 0; the
  // float multi-grid keeps its number of grids), int grids cleared to one grid
  // of zeros of that geometry, an orthogonal cell of its spacing, counts 1,
  // no periodic flags, space group 0, its grid type and title.
  KxZarbGrid& operator=(const KxScalarGrid& grid);
  ~KxZarbGrid() override = default;

  // Assigns a default Zarb grid.
  void Clear() override;
  uint64_t GetType() const override;
  // 0x3de0f2cc9ca44c11 and the KxBase check only.
  bool IsType(uint64_t hash) const override;
  KxZarbGrid* CreateCopy() const override;

  // Title and geometry are those of the float grids.
  std::string GetTitle() const override { return floats_.GetTitle(); }
  bool SetTitle(const std::string& title) override { return floats_.SetTitle(title); }
  float GetSpacing() const override { return floats_.GetSpacing(); }
  bool HasSpacing() const override { return floats_.HasSpacing(); }
  uint32_t GetSize() const override { return floats_.GetSize(); }
  bool GetDimensions(unsigned& x, unsigned& y, unsigned& z) const override;
  unsigned GetXDim() const override { return floats_.GetXDim(); }
  unsigned GetYDim() const override { return floats_.GetYDim(); }
  unsigned GetZDim() const override { return floats_.GetZDim(); }
  bool GetMid(float& x, float& y, float& z) const override { return floats_.GetMid(x, y, z); }
  float GetXMid() const override { return floats_.GetXMid(); }
  float GetYMid() const override { return floats_.GetYMid(); }
  float GetZMid() const override { return floats_.GetZMid(); }
  bool HasTitle() const { return floats_.HasTitle(); }

  // Self-assignment does nothing. Otherwise, in this order: the generic
  // data, both multi-grids (KxMultiGrid<T>::Assign), cell matrix and
  // flag, grid counts, periodic flags, unit cell, intervals, space group,
  // grid type, title. False, with the multi-grid's warning, when a
  // multi-grid could not be copied; the remaining fields are copied anyway.
  bool Assign(const KxZarbGrid& other);

  // Geometry of both multi-grids, int grids first; the float grids' result.
  // A change of dimensions zeroes all values; cell, intervals and matrix
  // stay as they are.
  bool SetDimensions(unsigned x, unsigned y, unsigned z);
  bool SetMid(float x, float y, float z);
  bool SetSpacing(float spacing);

  // Stores the cell and intervals and derives the cell matrix and the spacing
  // (the smallest step a/na, b/nb, c/nc); the dimensions stay. True.
  bool SetUnitCell(float a, float b, float c, float alpha, float beta, float gamma, unsigned na, unsigned nb,
                   unsigned nc);
  // Identity cell matrix, the spacing on both multi-grids, and an orthogonal
  // unit cell spanning the dimensions: intervals = dimensions, edges =
  // dimensions x spacing, angles 90.
  bool SetOrthogonalCell(float spacing);
  bool GetUnitCell(float& a, float& b, float& c, float& alpha, float& beta, float& gamma) const;
  // True when any interval is non-zero.
  bool GetIntervals(unsigned& na, unsigned& nb, unsigned& nc) const;
  // Copies nine floats and sets the flag; false for null.
  bool SetCellMatrix(const float* matrix);
  // Copies the nine floats out; false (nothing written) without a matrix.
  bool GetCellMatrix(float* matrix) const;
  bool SetHasCellMatrix(bool has) {
    has_cell_matrix_ = has;
    return true;
  }
  bool HasCellMatrix() const { return has_cell_matrix_; }
  bool SetSpaceGroup(unsigned group) {
    space_group_ = group;
    return true;
  }
  unsigned GetSpaceGroup() const { return space_group_; }

  // Periodic flags: 1 x, 2 y, 4 z.
  void SetPeriodic(bool periodic) { periodic_ = periodic ? 7u : 0u; }
  void SetXPeriodic() { periodic_ |= 1u; }
  void SetYPeriodic() { periodic_ |= 2u; }
  void SetZPeriodic() { periodic_ |= 4u; }
  unsigned GetPeriodicFlags() const { return periodic_; }
  void SetPeriodicFlags(unsigned flags) { periodic_ = flags; }

  unsigned GetGridType() const { return grid_type_; }
  void SetGridType(unsigned type) { grid_type_ = type; }

  // Raises the float multi-grid's number of grids when n exceeds it (false
  // when that fails), then makes n the number in use. Int grids alike.
  bool SetNumFloatGrids(unsigned n);
  bool SetNumIntGrids(unsigned n);
  unsigned GetNumFloatGrids() const { return float_count_; }
  unsigned GetNumIntGrids() const { return int_count_; }

  // Values of float grid 0 (see KxMultiGrid<float>::SetValues).
  bool SetValues(const float* values, unsigned count);
  // True when the grid is larger than 1 x 1 x 1 and has a float grid.
  bool HasFloatData() const;
  bool HasIntData() const;
  // All float values (grid 0 first) when HasFloatData, else null.
  float* GetFloatValues();
  const float* GetFloatValues() const;

  KxMultiGrid<float>& GetFloatGrids() { return floats_; }
  const KxMultiGrid<float>& GetFloatGrids() const { return floats_; }
  KxMultiGrid<int>& GetIntGrids() { return ints_; }
  const KxMultiGrid<int>& GetIntGrids() const { return ints_; }

  // Real location of the point with this linear index; written even past the
  // last point, when the result is false.
  bool GetPointXYZ(unsigned index, float& x, float& y, float& z) const;

 private:
  float cell_matrix_[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool has_cell_matrix_ = false;
  unsigned float_count_ = 1;
  unsigned int_count_ = 1;
  unsigned periodic_ = 0;
  float a_ = 0, b_ = 0, c_ = 0;
  float alpha_ = 0, beta_ = 0, gamma_ = 0;
  unsigned na_ = 0, nb_ = 0, nc_ = 0;
  unsigned space_group_ = 0;
  unsigned grid_type_ = 0;
  KxMultiGrid<float> floats_;
  KxMultiGrid<int> ints_;
};

// Replaces each of n points (consecutive x, y, z floats) p by
// M * (p - centre) + centre; a null centre is the origin. True.
bool KxTransformPoints(float* xyz, int n, const float* matrix, const float* centre);

template <> struct KxTypeHashOf<KxZarbGrid> : KxTypeHashIs<KxTypeHashes::ZarbGrid> {};

}  // namespace KxSystem
