/*
 * Implements the non-owning fixed grid and the owning grid over one value per point, for float and
 * int. A fixed grid only stores the pointer it is given, and its copies share that array. KxGrid
 * allocates its own zeroed array in every constructor and in ResizeValues, and frees it in its
 * destructor. Assignment copies in a set order: generic data, title, geometry, then values, and
 * the values only when the geometries match afterwards. The explicit instantiations at the end
 * back the extern declarations in the header.
 */
#include "grid/value_grid.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "system/error_handler.h"

namespace KxSystem {

template <class T>
KxFixedGrid<T>::KxFixedGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid,
                            float spacing, std::string title, T* values)
    : KxGridBase(xdim, ydim, zdim, xmid, ymid, zmid, spacing, std::move(title)), values_(values) {}

template <class T>
uint64_t KxFixedGrid<T>::GetType() const {
  return KxGridHashes<T>::Fixed;
}

template <class T>
bool KxFixedGrid<T>::IsType(uint64_t hash) const {
  return hash == KxGridHashes<T>::Fixed || KxGridBase::IsType(hash);
}

template <class T>
KxFixedGrid<T>* KxFixedGrid<T>::CreateCopy() const {
  // The protected geometry constructor makes a copy over the same array, so the copy must not
  // outlive the array's supplier.
  return new KxFixedGrid<T>(static_cast<const KxGridBase&>(*this), values_);
}

template <class T>
bool KxFixedGrid<T>::SetValues(const T* values, int count) {
  // The negative check runs before the cast, so -1 cannot wrap to a huge unsigned count that might
  // match.
  if (count < 0 || static_cast<uint32_t>(count) != GetSize()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Attempting to set grid data with wrong size array");
    return false;
  }
  if (!values) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Attempting to set grid data with zero pointer");
    return false;
  }
  // No warning here; a view with no array simply refuses.
  if (!values_) return false;  // a fixed grid made over no array has nowhere to put them
  std::copy(values, values + GetSize(), values_);
  return true;
}

template <class T>
KxGrid<T>::KxGrid() : KxFixedGrid<T>() {
  // The trailing () value-initialises, so the default one-point grid holds 0.
  this->values_ = new T[this->GetSize()]();
}

template <class T>
KxGrid<T>::KxGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid, float spacing,
                  std::string title, const T* values)
    : KxFixedGrid<T>(xdim, ydim, zdim, xmid, ymid, zmid, spacing, std::move(title), nullptr) {
  this->values_ = new T[this->GetSize()]();
  if (values) std::copy(values, values + this->GetSize(), this->values_);
}

template <class T>
KxGrid<T>::KxGrid(const KxGrid& other) : KxGrid(static_cast<const KxFixedGrid<T>&>(other)) {}

template <class T>
KxGrid<T>::KxGrid(const KxFixedGrid<T>& other)
    : KxFixedGrid<T>(static_cast<const KxGridBase&>(other), nullptr) {
  this->values_ = new T[this->GetSize()]();
  // A view with no array leaves the copy all zeros.
  if (other.GetValues()) std::copy(other.GetValues(), other.GetValues() + this->GetSize(), this->values_);
}

template <class T>
KxGrid<T>::~KxGrid() {
  delete[] this->values_;
}

template <class T>
uint64_t KxGrid<T>::GetType() const {
  return KxGridHashes<T>::Owned;
}

template <class T>
bool KxGrid<T>::IsType(uint64_t hash) const {
  return hash == KxGridHashes<T>::Owned || KxFixedGrid<T>::IsType(hash);
}

template <class T>
KxGrid<T>* KxGrid<T>::CreateCopy() const {
  return new KxGrid<T>(*this);
}

template <class T>
void KxGrid<T>::ResizeValues() {
  // The new array is allocated before the old one is deleted, so a failed allocation leaves the
  // old array in place.
  T* fresh = new T[this->GetSize()]();
  delete[] this->values_;
  this->values_ = fresh;
}

template <class T>
KxGrid<T>& KxGrid<T>::AssignFrom(const KxFixedGrid<T>& other) {
  if (this == &other) return *this;
  KxBase::operator=(other);
  this->SetTitle(other.GetTitle());
  KxAdoptGridGeometry(*this, other);
  // The result is ignored: if the adopted geometry still differs, the values are left as they
  // were.
  KxCopyGridValues<T>(*this, other);
  return *this;
}

template <class T>
bool KxCopyGridValues(KxFixedGrid<T>& target, const KxFixedGrid<T>& source) {
  if (!KxSameGridGeometry(target, source)) return false;
  if (!target.GetValues() || !source.GetValues()) return false;
  // memmove allows overlapping arrays; the copy is skipped when both grids share one array.
  if (target.GetValues() != source.GetValues())
    std::memmove(target.GetValues(), source.GetValues(), sizeof(T) * target.GetSize());
  return true;
}

void KxSwapBytes(void* data, size_t count, size_t width) {
  // For example, width 4 turns the bytes 01 02 03 04 into 04 03 02 01 in each item.
  if (width != 2 && width != 4 && width != 8) return;
  auto* p = static_cast<unsigned char*>(data);
  for (size_t i = 0; i < count; ++i, p += width) std::reverse(p, p + width);
}

template class KxFixedGrid<float>;
template class KxFixedGrid<int>;
template class KxFixedRefGrid<float>;
template class KxFixedRefGrid<int>;
template class KxGrid<float>;
template class KxGrid<int>;
template bool KxCopyGridValues<float>(KxFixedGrid<float>&, const KxFixedGrid<float>&);
template bool KxCopyGridValues<int>(KxFixedGrid<int>&, const KxFixedGrid<int>&);

}  // namespace KxSystem
