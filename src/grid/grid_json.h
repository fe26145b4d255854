#pragma once
// JSON documents of scalar and skew grids, and the handlers that carry grids
// held as generic data through the JSON documents of their owners.
//
//   {"type":"grid","version":"0.91","center":[0.0,0.0,0.0],"dimensions":[2,1,1],
//    "resolution":0.5,"values":[1.5,-2.0]}
//
// A skew grid adds "unitcell" (a, b, c, alpha, beta, gamma) after "version";
// "title" and "gridtype" appear when not empty and not 0. Centre, resolution
// and cell are rounded to 5 decimals, values to 8. With write flag 0x200 the
// grid's generic data follow "values".
//
// The array checks of reading answer outside input, so they warn (level 4)
// and fail rather than end the process.
#include <cstdint>
#include <string>

#include "grid/scalar_grid.h"
#include "grid/skew_grid.h"
#include "system/json_data.h"

namespace KxSystem {

// The ten members of a grid document, sorted by bytes.
extern const char* const KxGridJSONReservedKeys[10];
// Write flag: append the grid's generic data.
inline constexpr uint32_t kKxGridJSONGenericData = 0x200;
// The flags every caller in the toolkit passes.
inline constexpr uint32_t kKxGridJSONWriteFlags = 0x4397;

std::string KxScalarGridToJSON(const KxScalarGrid& grid, uint32_t flags);
std::string KxSkewGridToJSON(const KxSkewGrid& grid, uint32_t flags);
// Replace the grid by the document in `text`; false (with a warning) for
// text that is not a grid document of that kind. A failure after the grid
// was cleared leaves it cleared and partly filled.
bool KxScalarGridFromJSON(KxScalarGrid& grid, const std::string& text);
bool KxSkewGridFromJSON(KxSkewGrid& grid, const std::string& text);

// One grid document into an open writer.
void KxWriteScalarGridJSON(KxJSONWriter& writer, const KxScalarGrid& grid, uint32_t flags);
void KxWriteSkewGridJSON(KxJSONWriter& writer, const KxSkewGrid& grid, uint32_t flags);
void KxWriteScalarGridJSONMembers(KxJSONWriter& writer, const KxScalarGrid& grid, uint32_t flags);
void KxWriteSkewGridJSONMembers(KxJSONWriter& writer, const KxSkewGrid& grid, uint32_t flags);
void KxWriteUnitCellJSON(const KxSkewGrid& grid, KxJSONWriter& writer);

// Read every member but "type" and "unitcell" into an existing grid, without
// clearing it.
bool KxReadScalarGridJSON(KxScalarGrid& grid, const rapidjson::Value& document, bool readGenericData);
bool KxReadSkewGridJSON(KxSkewGrid& grid, const rapidjson::Value& document, bool readGenericData);

// A required array member of exactly `n` numbers (any JSON number, narrowed
// to float) or unsigned 32-bit integers.
bool KxJSONGetFloatArray(const rapidjson::Value& object, const char* key, float* out, unsigned n);
bool KxJSONGetUIntArray(const rapidjson::Value& object, const char* key, unsigned* out, unsigned n);

// Grid type codes and their names ("Generic", "Electrostatic", "Tolv",
// "RegularMap", "DifferenceMap", "ET"); anything else warns and gives
// "Generic" or 0.
const char* encodeGridType(unsigned code);
unsigned decodeGridType(const std::string& name);

// Writes scalar grids; never asked to read (objects of type "grid" go to the
// skew grid handler).
class KxScalarGridJSONHandler : public KxJSONHandlerBase {
 public:
  bool Read(KxBase& target, const std::string& key, const rapidjson::Value& value) override;
  bool ReadVector(KxBase& target, const std::string& key, const rapidjson::Value& array, bool multi) override;
  void Write(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) override;
  void WriteVector(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) override;
  std::string GetTypeName() const override { return "unused_grid"; }
  uint64_t GetType() const override { return KxTypeHashes::ScalarGrid; }
  uint64_t GetVectorType() const override { return KxTypeHashes::ScalarGridVector; }
  uint32_t GetWriteFlags() const override { return kKxGridJSONWriteFlags; }
};

// Reads every grid object (a skew grid when it has "unitcell", else a scalar
// grid) and writes skew grids.
class KxSkewGridJSONHandler : public KxJSONHandlerBase {
 public:
  bool Read(KxBase& target, const std::string& key, const rapidjson::Value& value) override;
  bool ReadVector(KxBase& target, const std::string& key, const rapidjson::Value& array, bool multi) override;
  void Write(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) override;
  void WriteVector(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) override;
  std::string GetTypeName() const override { return "grid"; }
  uint64_t GetType() const override { return KxTypeHashes::SkewGrid; }
  uint64_t GetVectorType() const override { return KxTypeHashes::SkewGridVector; }
  uint32_t GetWriteFlags() const override { return kKxGridJSONWriteFlags; }
};

}  // namespace KxSystem
