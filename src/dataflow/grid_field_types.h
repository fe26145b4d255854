#pragma once
// Record fields of grids: "Chem.Grid" and "Chem.SkewGrid" store one grid as
// the bytes of a GRD grid file; "Chem.GridVec" and "Chem.SkewGridVec" store a
// count and each element's grid file bytes (or the null marker). JSON is the
// grid JSON document; a sequence is a bare array on output and an object
// {"value":[...]} on input. The four handlers are registered at load.
#include <optional>
#include <vector>

#include "dataflow/field_types.h"
#include "dataflow/record.h"
#include "grid/scalar_grid.h"
#include "grid/skew_grid.h"

namespace KxData {

using KxSystem::KxScalarGrid;
using KxSystem::KxSkewGrid;
using KxScalarGridVec = std::vector<std::optional<KxScalarGrid>>;
using KxSkewGridVec = std::vector<std::optional<KxSkewGrid>>;

template <>
class KxFieldType<KxScalarGrid> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Chem.Grid", true, false)
  std::string BytesToJSON(const KxBytes& bytes) const override;
  KxBytes JSONToBytes(const std::string& text) const override;
  KxBytes ValueToBytes(const void* value) const override;
};
template <>
class KxVectorFieldType<KxScalarGrid> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Chem.GridVec", false, false)
  std::string BytesToJSON(const KxBytes& bytes) const override;
  KxBytes JSONToBytes(const std::string& text) const override;
  KxBytes ValueToBytes(const void* value) const override;
};
template <>
class KxFieldType<KxSkewGrid> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Chem.SkewGrid", true, false)
  std::string BytesToJSON(const KxBytes& bytes) const override;
  KxBytes JSONToBytes(const std::string& text) const override;
  KxBytes ValueToBytes(const void* value) const override;
};
template <>
class KxVectorFieldType<KxSkewGrid> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Chem.SkewGridVec", false, false)
  std::string BytesToJSON(const KxBytes& bytes) const override;
  KxBytes JSONToBytes(const std::string& text) const override;
  KxBytes ValueToBytes(const void* value) const override;
};

template <>
struct KxHandlerOf<KxScalarGridVec> {
  using type = KxVectorFieldType<KxScalarGrid>;
};
template <>
struct KxHandlerOf<KxSkewGridVec> {
  using type = KxVectorFieldType<KxSkewGrid>;
};

// Stored bytes back to values (false when they are not a readable grid
// file or sequence).
bool KxGridFromFieldBytes(const KxBytes& bytes, KxScalarGrid& grid);
bool KxGridFromFieldBytes(const KxBytes& bytes, KxSkewGrid& grid);
bool KxGridsFromFieldBytes(const KxBytes& bytes, KxScalarGridVec& grids);
bool KxGridsFromFieldBytes(const KxBytes& bytes, KxSkewGridVec& grids);

#define KX_GRID_CODEC(T)                                                                              \
  template <>                                                                                         \
  struct KxValueCodec<T> {                                                                            \
    static constexpr bool kStoredAsBytes = false;                                                     \
    static bool Decode(const KxBytes& bytes, T& out) { return KxGridFromFieldBytes(bytes, out); } \
  };
KX_GRID_CODEC(KxScalarGrid)
KX_GRID_CODEC(KxSkewGrid)
#undef KX_GRID_CODEC
template <>
struct KxValueCodec<KxScalarGridVec> {
  static constexpr bool kStoredAsBytes = false;
  static bool Decode(const KxBytes& bytes, KxScalarGridVec& out) { return KxGridsFromFieldBytes(bytes, out); }
};
template <>
struct KxValueCodec<KxSkewGridVec> {
  static constexpr bool kStoredAsBytes = false;
  static bool Decode(const KxBytes& bytes, KxSkewGridVec& out) { return KxGridsFromFieldBytes(bytes, out); }
};

}  // namespace KxData
