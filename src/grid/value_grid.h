#pragma once
// Grids with one value per point, stored in the point order of grid_base.h
// (x fastest, then y, then z). T is float or int.
//
//   KxFixedGrid<T>     points at an array it does not own; its size is fixed
//                      by whoever supplied the array (no geometry setters).
//   KxFixedRefGrid<T>  a KxFixedGrid<T> used as the view of one grid inside a
//                      multi-grid (multi_grid.h); it reports the fixed hash.
//   KxGrid<T>          owns its array and reallocates it, all zeros, on every
//                      change of the point count and on Clear.
//
// The scalar grid (scalar_grid.h) is a KxGrid<float> with a grid type code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/grid_base.h"

namespace KxSystem {

// Type hashes per value type.
template <class T>
struct KxGridHashes;
template <>
struct KxGridHashes<float> {
  static constexpr uint64_t Fixed = KxTypeHashes::FixedFloatGrid;
  static constexpr uint64_t Owned = KxTypeHashes::FloatGrid;
  static constexpr uint64_t FixedMulti = KxTypeHashes::FixedFloatMultiGrid;
  static constexpr uint64_t Multi = KxTypeHashes::FloatMultiGrid;
};
template <>
struct KxGridHashes<int> {
  static constexpr uint64_t Fixed = KxTypeHashes::FixedIntGrid;
  static constexpr uint64_t Owned = KxTypeHashes::IntGrid;
  static constexpr uint64_t FixedMulti = KxTypeHashes::FixedIntMultiGrid;
  static constexpr uint64_t Multi = KxTypeHashes::IntMultiGrid;
};

template <class T>
class KxFixedGrid : public KxGridBase {
 public:
  // The geometry constructor of KxGridBase (no checks); `values` must hold
  // xdim * ydim * zdim values and outlive the grid.
  KxFixedGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid, float spacing,
              std::string title, T* values);
  // Geometry, title and generic data; the copy shares the array.
  KxFixedGrid(const KxFixedGrid& other) = default;
  KxFixedGrid& operator=(const KxFixedGrid&) = delete;
  // Leaves the array alone.
  ~KxFixedGrid() override = default;

  uint64_t GetType() const override;
  bool IsType(uint64_t hash) const override;
  // A new fixed grid over the same array; it owns nothing.
  KxFixedGrid* CreateCopy() const override;

  // Copies GetSize() values. A count other than GetSize() warns "Attempting
  // to set grid data with wrong size array", a null pointer "Attempting to
  // set grid data with zero pointer"; both return false and change nothing.
  virtual bool SetValues(const T* values, int count);

  // The value array (GetSize() values), or null for a fixed grid made over
  // no array.
  T* GetValues() { return values_; }
  const T* GetValues() const { return values_; }

 protected:
  // The array's size belongs to its supplier: the setters are not offered
  // (KxGrid<T> offers them again).
  using KxGridBase::SetDimensions;
  using KxGridBase::SetMid;
  using KxGridBase::SetSpacing;
  using KxGridBase::SetXDim;
  using KxGridBase::SetXMid;
  using KxGridBase::SetYDim;
  using KxGridBase::SetYMid;
  using KxGridBase::SetZDim;
  using KxGridBase::SetZMid;

  // A copy of `geometry`'s KxGridBase part over `values`.
  KxFixedGrid(const KxGridBase& geometry, T* values) : KxGridBase(geometry), values_(values) {}
  // Default geometry, no array.
  KxFixedGrid() = default;

  T* values_ = nullptr;
};

template <class T>
class KxFixedRefGrid : public KxFixedGrid<T> {
 public:
  // A view with a copy of `geometry`'s title, generic data, geometry and set
  // flags, over `values`.
  KxFixedRefGrid(const KxGridBase& geometry, T* values) : KxFixedGrid<T>(geometry, values) {}
  KxFixedRefGrid(const KxFixedRefGrid&) = default;
};

template <class T>
class KxGrid : public KxFixedGrid<T> {
 public:
  // Default geometry, one value 0.
  KxGrid();
  // The KxGridBase geometry constructor (no checks); GetSize() zeros, then
  // GetSize() values copied from `values` when it is not null.
  KxGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid, float spacing,
         std::string title, const T* values);
  // Geometry, title, generic data and its own copy of the values.
  KxGrid(const KxGrid& other);
  // Geometry, title, generic data and values of any fixed grid (a view).
  explicit KxGrid(const KxFixedGrid<T>& other);
  // Self-assignment does nothing. Otherwise the generic data, the title, the
  // geometry (KxAdoptGridGeometry) and, when the geometries then match, the
  // values. Refusals are not reported: what could be copied is.
  KxGrid& operator=(const KxGrid& other) { return AssignFrom(other); }
  KxGrid& operator=(const KxFixedGrid<T>& other) { return AssignFrom(other); }
  ~KxGrid() override;

  uint64_t GetType() const override;
  bool IsType(uint64_t hash) const override;
  KxGrid* CreateCopy() const override;
  // GetSize() zeros in a new array; the old one is freed once the new one
  // exists.
  void ResizeValues() override;

  bool SetSpacing(float spacing) override { return KxGridBase::SetSpacing(spacing); }
  bool SetMid(float x, float y, float z) override { return KxGridBase::SetMid(x, y, z); }
  bool SetXMid(float x) override { return KxGridBase::SetXMid(x); }
  bool SetYMid(float y) override { return KxGridBase::SetYMid(y); }
  bool SetZMid(float z) override { return KxGridBase::SetZMid(z); }
  bool SetDimensions(unsigned x, unsigned y, unsigned z) override { return KxGridBase::SetDimensions(x, y, z); }
  bool SetXDim(unsigned n) override { return KxGridBase::SetXDim(n); }
  bool SetYDim(unsigned n) override { return KxGridBase::SetYDim(n); }
  bool SetZDim(unsigned n) override { return KxGridBase::SetZDim(n); }

 protected:
  KxGrid& AssignFrom(const KxFixedGrid<T>& other);
};

// Copies GetSize() values from `source` when both grids have the same
// dimensions, mids and spacing (float equality) and both have arrays; false
// otherwise.
template <class T>
bool KxCopyGridValues(KxFixedGrid<T>& target, const KxFixedGrid<T>& source);

// Reverses in place the bytes of each of `count` items of `width` bytes, for
// widths 2, 4 and 8; other widths and a count of 0 leave the data unchanged.
void KxSwapBytes(void* data, size_t count, size_t width);

extern template class KxFixedGrid<float>;
extern template class KxFixedGrid<int>;
extern template class KxFixedRefGrid<float>;
extern template class KxFixedRefGrid<int>;
extern template class KxGrid<float>;
extern template class KxGrid<int>;
extern template bool KxCopyGridValues<float>(KxFixedGrid<float>&, const KxFixedGrid<float>&);
extern template bool KxCopyGridValues<int>(KxFixedGrid<int>&, const KxFixedGrid<int>&);

template <> struct KxTypeHashOf<KxGrid<float>> : KxTypeHashIs<KxTypeHashes::FloatGrid> {};
template <> struct KxTypeHashOf<KxGrid<int>> : KxTypeHashIs<KxTypeHashes::IntGrid> {};

}  // namespace KxSystem
