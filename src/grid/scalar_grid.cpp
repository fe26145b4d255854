/*
 * Implements KxScalarGrid's constructor, its two assignments (one carries the grid type, one
 * resets it), Clear and its type identity.
 */
#include "grid/scalar_grid.h"

#include <utility>

namespace KxSystem {

KxScalarGrid::KxScalarGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid,
                           float spacing, std::string title, const float* values)
    : KxGrid<float>(xdim, ydim, zdim, xmid, ymid, zmid, spacing, std::move(title), values) {}

KxScalarGrid& KxScalarGrid::operator=(const KxScalarGrid& other) {
  if (this == &other) return *this;
  AssignFrom(other);
  grid_type_ = other.grid_type_;
  return *this;
}

KxScalarGrid& KxScalarGrid::operator=(const KxFixedGrid<float>& other) {
  if (this == &other) return *this;
  AssignFrom(other);
  // A plain fixed grid has no type code, so 0 is used.
  grid_type_ = 0;
  return *this;
}

// Clear goes through operator= with a default grid, so the set flags follow the setters.
void KxScalarGrid::Clear() { *this = KxScalarGrid(); }

uint64_t KxScalarGrid::GetType() const { return KxTypeHashes::ScalarGrid; }

bool KxScalarGrid::IsType(uint64_t hash) const {
  return hash == KxTypeHashes::ScalarGrid || KxGrid<float>::IsType(hash);
}

KxScalarGrid* KxScalarGrid::CreateCopy() const { return new KxScalarGrid(*this); }

}  // namespace KxSystem
