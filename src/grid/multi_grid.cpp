/*
 * Implements the multi-grid templates for float and int. One array holds count_ grids of GetSize()
 * values each. ResizeValues and SetNumGrids replace that array and then call RebuildViews, which
 * remakes every view over its own stretch of the array. KxMultiGrid also rebuilds the views after
 * accepted spacing and mid changes, copies values into a single grid, and assigns from another
 * multi-grid. Before adopting a different geometry, Assign first drops to one grid.
 */
#include "grid/multi_grid.h"

#include <algorithm>
#include <new>

#include "system/error_handler.h"

namespace KxSystem {

namespace {

// True when count x n fits in 32 bits; a zero on either side always fits. For example, count 2
// with n = 65536 x 65535 = 4294901760 fails, because n exceeds 4294967295 / 2 = 2147483647.
inline bool TotalFits(unsigned count, unsigned n) { return count == 0 || n == 0 || n <= 4294967295u / count; }

}  // namespace

template <class T>
KxFixedMultiGrid<T>::KxFixedMultiGrid() {
  // The qualified call allocates the single value of the default 1 x 1 x 1 geometry and builds its
  // one view.
  KxFixedMultiGrid<T>::ResizeValues();
}

template <class T>
KxFixedMultiGrid<T>::KxFixedMultiGrid(const KxFixedMultiGrid& other) : KxGridBase(other), count_(other.count_) {
  KxFixedMultiGrid<T>::ResizeValues();
  // ResizeValues has just allocated count_ x GetSize() values, matching the source, so the copy
  // fills them exactly.
  std::copy(other.values_.get(), other.values_.get() + static_cast<size_t>(count_) * GetSize(), values_.get());
}

template <class T>
KxFixedMultiGrid<T>::~KxFixedMultiGrid() = default;

template <class T>
uint64_t KxFixedMultiGrid<T>::GetType() const {
  return KxGridHashes<T>::FixedMulti;
}

template <class T>
bool KxFixedMultiGrid<T>::IsType(uint64_t hash) const {
  return hash == KxGridHashes<T>::FixedMulti || KxGridBase::IsType(hash);
}

template <class T>
KxFixedMultiGrid<T>* KxFixedMultiGrid<T>::CreateCopy() const {
  return new KxFixedMultiGrid<T>(*this);
}

template <class T>
void KxFixedMultiGrid<T>::RebuildViews() {
  // Views are made anew, so every reference to an earlier view becomes invalid. Each new view
  // takes the current title, data and geometry.
  views_.clear();
  views_.reserve(count_);
  const size_t n = GetSize();
  // g is unsigned and n is size_t, so the offset g * n is computed in size_t.
  for (unsigned g = 0; g < count_; ++g) views_.emplace_back(*this, values_.get() + g * n);
}

template <class T>
void KxFixedMultiGrid<T>::ResizeValues() {
  const unsigned n = GetSize();
  // The check runs before any allocation, so the throw leaves values_ and views_ as they were.
  if (!TotalFits(count_, n)) throw std::bad_alloc();
  // make_unique<T[]> value-initialises, so every grid starts as zeros.
  values_ = std::make_unique<T[]>(static_cast<size_t>(count_) * n);
  RebuildViews();
}

template <class T>
bool KxFixedMultiGrid<T>::SetNumGrids(unsigned count) {
  if (count == 0) return false;
  // The same count succeeds without reallocating, so the views stay valid.
  if (count == count_) return true;
  const unsigned n = GetSize();
  if (n == 0) return false;
  // The old total bounds the copy below and the new total bounds the allocation. For example,
  // going from 3 grids to 1 with n = 8 keeps 8 values.
  if (!TotalFits(count_, n) || !TotalFits(count, n)) return false;
  const size_t keep = static_cast<size_t>(std::min(count, count_)) * n;
  auto fresh = std::make_unique<T[]>(static_cast<size_t>(count) * n);
  std::copy(values_.get(), values_.get() + keep, fresh.get());
  values_ = std::move(fresh);
  count_ = count;
  RebuildViews();
  return true;
}

template <class T>
void KxMultiGrid<T>::Clear() {
  // Drops to one grid before the base clear.
  this->SetNumGrids(1);
  KxGridBase::Clear();
}

template <class T>
uint64_t KxMultiGrid<T>::GetType() const {
  return KxGridHashes<T>::Multi;
}

template <class T>
bool KxMultiGrid<T>::IsType(uint64_t hash) const {
  return hash == KxGridHashes<T>::Multi || KxFixedMultiGrid<T>::IsType(hash);
}

template <class T>
KxMultiGrid<T>* KxMultiGrid<T>::CreateCopy() const {
  return new KxMultiGrid<T>(*this);
}

template <class T>
bool KxMultiGrid<T>::SetSpacing(float spacing) {
  // Views copy the geometry, so they are rebuilt only after the base accepts the spacing; a
  // refusal leaves the old views.
  if (!KxGridBase::SetSpacing(spacing)) return false;
  this->RebuildViews();
  return true;
}

template <class T>
bool KxMultiGrid<T>::SetXMid(float x) {
  if (!KxGridBase::SetXMid(x)) return false;
  this->RebuildViews();
  return true;
}

template <class T>
bool KxMultiGrid<T>::SetYMid(float y) {
  if (!KxGridBase::SetYMid(y)) return false;
  this->RebuildViews();
  return true;
}

template <class T>
bool KxMultiGrid<T>::SetZMid(float z) {
  if (!KxGridBase::SetZMid(z)) return false;
  this->RebuildViews();
  return true;
}

template <class T>
bool KxMultiGrid<T>::SetValues(unsigned grid, const T* values, int count) {
  const unsigned n = this->GetSize();
  // A negative count is refused before the cast, so it cannot wrap to a large unsigned value.
  if (count < 0 || static_cast<unsigned>(count) != n) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Attempting to set grid data with wrong size array");
    return false;
  }
  if (!values) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Attempting to set grid data with zero pointer");
    return false;
  }
  if (grid >= this->count_) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Attempting to set grid data of non-existent grid");
    return false;
  }
  // The offset is taken in size_t, so grid x n cannot overflow unsigned.
  std::copy(values, values + n, this->values_.get() + static_cast<size_t>(grid) * n);
  return true;
}

// Assignment is reached from grids read out of files and records, so its
// failures are warnings and a false result, never the end of the process.
template <class T>
bool KxMultiGrid<T>::Assign(const KxMultiGrid& other) {
  if (this == &other) return true;
  // The title is copied first and stays even when the geometry step below fails.
  this->SetTitle(other.GetTitle());
  // Every value is replaced when the geometry changes, so drop to one grid
  // first: the reallocation then never exceeds what the source itself holds.
  if (!KxSameGridGeometry(*this, other)) this->SetNumGrids(1);
  if (!KxAdoptGridGeometry(*this, other)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "KxMultiGrid<GridType>::operator=(const KxMultiGrid<GridType> &rhs), can't copy geometry");
    return false;
  }
  // SetNumGrids can refuse, for an empty geometry or a 32-bit overflow, so the count is compared
  // afterwards instead of being assumed.
  this->SetNumGrids(other.GetNumGrids());
  const bool counts_match = this->GetNumGrids() == other.GetNumGrids();
  for (unsigned g = 0; g < other.GetNumGrids(); ++g) {
    // Per-grid titles are copied only when the counts match, since views are indexed by grid.
    if (counts_match) this->GetGrid(g).SetTitle(other.GetGrid(g).GetTitle());
    if (!counts_match || !KxCopyGridValues<T>(this->GetGrid(g), other.GetGrid(g))) {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "KxMultiGrid<GridType>::operator=const KxMultiGrid<GridType> &rhs), can't copy contents");
      return false;
    }
  }
  return true;
}

template class KxFixedMultiGrid<float>;
template class KxFixedMultiGrid<int>;
template class KxMultiGrid<float>;
template class KxMultiGrid<int>;

}  // namespace KxSystem
