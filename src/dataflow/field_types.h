#pragma once
// Field types of records: a handler per type name turns values into stored
// bytes and stored bytes to and from JSON text. Fifteen basic types have
// constant handlers found by name without a registry; grids and molecules
// (single and as sequences) are registered at load in the process-wide
// registry. Handlers never raise and return no status: a failed conversion
// gives empty bytes or empty text.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataflow/value_codec.h"

namespace KxData {

class KxRecord;

class KxFieldTypeHandler {
 public:
  virtual ~KxFieldTypeHandler() = default;
  virtual std::string BytesToJSON(const KxBytes& bytes) const;
  virtual KxBytes JSONToBytes(const std::string& text) const;
  // `value` points at a value of the handler's value type.
  virtual KxBytes ValueToBytes(const void* value) const;
  virtual std::string GetTypeName() const = 0;
  virtual bool IsObjectType() const = 0;
  virtual bool IsPrimitiveType() const = 0;
};

// Values of the types whose contents nothing in the system reads or writes.
struct KxRange {
  double lower = 0.0;
  double upper = 0.0;
};
struct KxJSONObject {
  std::string text;
};
struct KxLinkObject : KxJSONObject {};

// Sequence value types: absent elements are null pointers or empty optionals.
using KxRecordVec = std::vector<std::shared_ptr<KxRecord>>;

template <class T>
class KxFieldType;  // one specialisation per single value type
template <class T>
class KxVectorFieldType;  // one specialisation per element type

#define KX_FIELD_HANDLER_TRAITS(NAME, OBJECT, PRIMITIVE)                \
 public:                                                               \
  static constexpr const char* kTypeName = NAME;                       \
  std::string GetTypeName() const override { return NAME; }            \
  bool IsObjectType() const override { return OBJECT; }                \
  bool IsPrimitiveType() const override { return PRIMITIVE; }

template <>
class KxFieldType<int64_t> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Int", false, true)
};
template <>
class KxFieldType<std::string> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("String", false, true)
  // The string's bytes, no length.
  KxBytes ValueToBytes(const void* value) const override;
};
template <>
class KxFieldType<double> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Float", false, true)
};
template <>
class KxFieldType<KxBytes> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Blob", false, true)
  KxBytes ValueToBytes(const void* value) const override;
};
template <>
class KxFieldType<bool> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Bool", false, true)
};
template <>
class KxVectorFieldType<int64_t> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("IntVec", false, true)
};
template <>
class KxVectorFieldType<std::string> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("StringVec", false, true)
};
template <>
class KxVectorFieldType<double> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("FloatVec", false, true)
};
template <>
class KxVectorFieldType<KxBytes> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("BlobVec", false, true)
};
template <>
class KxVectorFieldType<bool> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("BoolVec", false, true)
};
template <>
class KxFieldType<KxRecord> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Record", true, false)
  // The record's "record.v1" bytes (serialising flattens it).
  KxBytes ValueToBytes(const void* value) const override;
};
template <>
class KxVectorFieldType<KxRecord> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("RecordVec", false, false)
  // A record vector of a KxRecordVec.
  KxBytes ValueToBytes(const void* value) const override;
};
template <>
class KxFieldType<KxRange> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Range", false, false)
};
template <>
class KxFieldType<KxJSONObject> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("JSONObject", false, false)
};
template <>
class KxFieldType<KxLinkObject> : public KxFieldType<KxJSONObject> {
  KX_FIELD_HANDLER_TRAITS("Link", false, false)
};

// The handler class of a value type T: KxFieldType<T>, or KxVectorFieldType
// of the element for the sequence types.
template <class T>
struct KxHandlerOf {
  using type = KxFieldType<T>;
};
template <>
struct KxHandlerOf<std::vector<int64_t>> {
  using type = KxVectorFieldType<int64_t>;
};
template <>
struct KxHandlerOf<std::vector<std::string>> {
  using type = KxVectorFieldType<std::string>;
};
template <>
struct KxHandlerOf<std::vector<double>> {
  using type = KxVectorFieldType<double>;
};
template <>
struct KxHandlerOf<std::vector<KxBytes>> {
  using type = KxVectorFieldType<KxBytes>;
};
template <>
struct KxHandlerOf<std::vector<bool>> {
  using type = KxVectorFieldType<bool>;
};
template <>
struct KxHandlerOf<KxRecordVec> {
  using type = KxVectorFieldType<KxRecord>;
};

// "Int", "String", "Float", "Blob", "Bool", "IntVec", "StringVec",
// "FloatVec", "BlobVec", "BoolVec", "Record", "RecordVec", "Range",
// "JSONObject", "Link".
const std::vector<std::string>& KxBasicFieldTypeNames();
bool KxIsBasicFieldTypeName(const std::string& name);
// The constant handler of a basic name (exact, case-sensitive); else null.
const KxFieldTypeHandler* KxBasicFieldTypeByName(const std::string& name);

// The process-wide registry of further field types. No lock: it is written
// by the static initialisers while the library loads and only read after.
class KxFieldTypeRegistryImpl {
 public:
  std::map<std::string, std::unique_ptr<KxFieldTypeHandler>> handlers;
  std::map<std::string, int32_t> priorities;
};
KxFieldTypeRegistryImpl& KxFieldTypeRegistry();
// Takes ownership. A name is replaced only by a strictly higher priority;
// a handler that is not kept is deleted at once (so a priority of -1 or
// lower is never kept).
void KxRegisterFieldType(KxFieldTypeRegistryImpl& registry, KxFieldTypeHandler* handler, int32_t priority);
// The registered handler of a name, or null. Basic names are not here.
const KxFieldTypeHandler* KxFindFieldType(const KxFieldTypeRegistryImpl& registry, const std::string& name);
// Basic first, then the registry.
const KxFieldTypeHandler* KxFieldTypeByName(const std::string& name);

}  // namespace KxData
