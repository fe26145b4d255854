#pragma once
// Several value grids over one regular geometry.
//
// All values live in one array of grid count x GetSize() values, grid g from
// g x GetSize() on. Each grid is also offered as a `KxFixedRefGrid<T>` view
// that carries a copy of the multi-grid's title, generic data, geometry and
// set flags and points at its stretch of the array. Views are remade, never
// patched: any change of the dimensions or the grid count (and, for
// `KxMultiGrid<T>`, of spacing or mid-point) remakes all of them, so
// references to views taken earlier become invalid. A title or generic data
// given to the multi-grid reaches the views at the next rebuild only.
//
// `KxFixedMultiGrid<T>` keeps its views as they were when the geometry setters
// of KxGridBase change only spacing or mid; `KxMultiGrid<T>` keeps them in
// step and adds setting one grid's values and assignment. T is float or int.
#include <cstdint>
#include <memory>
#include <vector>

#include "grid/value_grid.h"

namespace KxSystem {

template <class T>
class KxFixedMultiGrid : public KxGridBase {
 public:
  // Default geometry (1 x 1 x 1), one grid, one value 0, one view.
  KxFixedMultiGrid();
  // Title, generic data, geometry, flags, grid count and values; fresh views.
  KxFixedMultiGrid(const KxFixedMultiGrid& other);
  KxFixedMultiGrid& operator=(const KxFixedMultiGrid&) = delete;
  ~KxFixedMultiGrid() override;

  uint64_t GetType() const override;
  bool IsType(uint64_t hash) const override;
  KxFixedMultiGrid* CreateCopy() const override;
  // Every grid gets GetSize() zeros, with new views. Throws std::bad_alloc,
  // leaving values and views as they were, when grid count x GetSize() does
  // not fit in 32 bits.
  void ResizeValues() override;

  // Changes the number of grids: grids 0 .. min(old, new) - 1 keep their
  // values, added grids are 0. False, silently and with nothing changed, for
  // 0, an empty geometry, or a total beyond 32 bits.
  bool SetNumGrids(unsigned count);
  unsigned GetNumGrids() const { return count_; }

  // All values, grid 0 first.
  T* GetValues() { return values_.get(); }
  const T* GetValues() const { return values_.get(); }
  // View of grid g (g < GetNumGrids()).
  KxFixedRefGrid<T>& GetGrid(unsigned g) { return views_[g]; }
  const KxFixedRefGrid<T>& GetGrid(unsigned g) const { return views_[g]; }

 protected:
  void RebuildViews();

  unsigned count_ = 1;
  std::unique_ptr<T[]> values_;
  std::vector<KxFixedRefGrid<T>> views_;
};

template <class T>
class KxMultiGrid : public KxFixedMultiGrid<T> {
 public:
  KxMultiGrid() = default;
  KxMultiGrid(const KxMultiGrid& other) = default;
  // See Assign.
  KxMultiGrid& operator=(const KxMultiGrid& other) {
    Assign(other);
    return *this;
  }
  ~KxMultiGrid() override = default;

  // One grid of zeros; title and generic data emptied; the geometry stays.
  void Clear() override;
  uint64_t GetType() const override;
  bool IsType(uint64_t hash) const override;
  KxMultiGrid* CreateCopy() const override;

  // Spacing and mid setters rebuild the views when they succeed; dimension
  // changes reach ResizeValues, which rebuilds them.
  bool SetSpacing(float spacing) override;
  bool SetMid(float x, float y, float z) override { return KxGridBase::SetMid(x, y, z); }
  bool SetXMid(float x) override;
  bool SetYMid(float y) override;
  bool SetZMid(float z) override;
  bool SetDimensions(unsigned x, unsigned y, unsigned z) override { return KxGridBase::SetDimensions(x, y, z); }
  bool SetXDim(unsigned n) override { return KxGridBase::SetXDim(n); }
  bool SetYDim(unsigned n) override { return KxGridBase::SetYDim(n); }
  bool SetZDim(unsigned n) override { return KxGridBase::SetZDim(n); }

  // Copies GetSize() values into grid `grid`. Warns and returns false, with
  // nothing changed, for a count other than GetSize() ("Attempting to set
  // grid data with wrong size array"), a null pointer ("... with zero
  // pointer") and a grid past the last ("Attempting to set grid data of
  // non-existent grid").
  virtual bool SetValues(unsigned grid, const T* values, int count);

  // Title, geometry, grid count, the views' titles and all values of `other`;
  // the generic data stays. When the geometry or the values cannot be copied
  // (a source geometry that the setters refuse), warns
  // "KxMultiGrid<GridType>::operator=(const KxMultiGrid<GridType> &rhs), can't
  // copy geometry" or "...=const KxMultiGrid<GridType> &rhs), can't copy
  // contents" and returns false, keeping what was copied by then.
  bool Assign(const KxMultiGrid& other);
};

extern template class KxFixedMultiGrid<float>;
extern template class KxFixedMultiGrid<int>;
extern template class KxMultiGrid<float>;
extern template class KxMultiGrid<int>;

template <> struct KxTypeHashOf<KxMultiGrid<float>> : KxTypeHashIs<KxTypeHashes::FloatMultiGrid> {};
template <> struct KxTypeHashOf<KxMultiGrid<int>> : KxTypeHashIs<KxTypeHashes::IntMultiGrid> {};

}  // namespace KxSystem
