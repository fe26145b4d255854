#pragma once
// `KxScalarGrid`: the regular grid of float values that the rest of the
// toolkit exchanges (module layer, cube files, grid JSON, binary records,
// grid files). A KxGrid<float> with a grid type code: 0 "Generic",
// 1 "Electrostatic", 2 "Tolv", 3 "RegularMap", 4 "DifferenceMap", 5 "ET";
// any value is kept.
//
// Grids are generic data too: `obj.SetData<KxScalarGrid>(tag, grid)` stores a
// copy (or assigns into the first item of that tag when it holds a scalar
// grid), `obj.AddData<KxScalarGrid>(tag, grid)` always appends one; vectors
// of scalar grids are stored the same way.
#include <cstdint>
#include <string>
#include <vector>

#include "grid/value_grid.h"

namespace KxSystem {

class KxScalarGrid : public KxGrid<float> {
 public:
  // 1 x 1 x 1 at the origin, spacing 0.5, no set flags, one value 0, type 0.
  KxScalarGrid() = default;
  // The geometry constructor (all set flags raised, no checks); GetSize()
  // zeros, then GetSize() values from `values` when it is not null; type 0.
  KxScalarGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid, float spacing,
               std::string title, const float* values);
  KxScalarGrid(const KxScalarGrid& other) = default;
  // Geometry, title, generic data and values of a fixed grid (a view); type 0.
  explicit KxScalarGrid(const KxFixedGrid<float>& other) : KxGrid<float>(other) {}
  // Self-assignment does nothing. Otherwise the generic data, the title, the
  // geometry (KxAdoptGridGeometry), the values (KxCopyGridValues, skipped
  // when the geometry could not be copied) and the grid type. Never reports.
  KxScalarGrid& operator=(const KxScalarGrid& other);
  // The same from any fixed float grid; the grid type becomes 0.
  KxScalarGrid& operator=(const KxFixedGrid<float>& other);
  ~KxScalarGrid() override = default;

  // Assigns a default scalar grid: 1 x 1 x 1, spacing 0.5, mid 0, value 0, no
  // title, no generic data, type 0. Reaching that geometry through the
  // setters raises the set flags; a grid already there keeps its flags.
  void Clear() override;
  uint64_t GetType() const override;
  bool IsType(uint64_t hash) const override;
  KxScalarGrid* CreateCopy() const override;

  unsigned GetGridType() const { return grid_type_; }
  bool SetGridType(unsigned type) {
    grid_type_ = type;
    return true;
  }

 private:
  unsigned grid_type_ = 0;
};

template <> struct KxTypeHashOf<KxScalarGrid> : KxTypeHashIs<KxTypeHashes::ScalarGrid> {};
template <> struct KxTypeHashOf<std::vector<KxScalarGrid>> : KxTypeHashIs<KxTypeHashes::ScalarGridVector> {};

}  // namespace KxSystem
