#pragma once
// Records of named, typed fields. For each field a record holds the field
// description, a numeric id, the value as stored bytes and optionally the
// live value object that produced them (pending until serialised); it also
// holds record metadata, child records filed under a field and a key, the
// serialised bytes of those children, and preserved raw sections.
//
//   KxRecord rec;
//   rec.SetValue(KxField<std::string>("name"), std::string("abc"));
//   rec.SetValue(KxField<KxMol>("mol"), mol);        // pending object
//   KxBytes bytes = KxSerializeRecord(rec);          // "record.v1"
//   KxRecord back;
//   bool ok = KxReadRecord(bytes, back);
//
// A record is its own descendant never: every insertion of a record (a
// child, a "Record" or "RecordVec" value) that would make one is refused.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataflow/field.h"
#include "dataflow/field_types.h"
#include "dataflow/meta.h"
#include "dataflow/value_codec.h"

namespace KxData {

inline constexpr uint32_t kKxNoFieldId = 0xFFFFFFFFu;
inline constexpr const char* kKxReservedFieldPrefix = "__kx__";

enum class KxFieldStatus : int {
  HasValue = 0,
  NoSuchField = 1,
  NoValue = 2,
  NullValue = 3,
  TypeMismatch = 4,
  MetaMismatch = 5,
};

struct KxFieldEntry {
  uint32_t id = 0;
  KxFieldBase field;
  bool isNull = false;
};

struct KxCacheEntry {
  bool serialised = false;
  std::shared_ptr<void> object;  // null: a null value
  std::string typeName;          // the field's type name when it was set
};

struct KxRecordImpl {
  std::map<uint32_t, KxBytes> data;
  std::map<std::string, KxFieldEntry> fields;
  KxRecordMeta meta;
  std::map<uint32_t, KxBytes> childBytes;
  std::map<uint32_t, std::map<std::string, std::shared_ptr<class KxRecord>>> childrenById;
  std::map<std::string, std::map<std::string, std::shared_ptr<class KxRecord>>> childrenByName;
  std::map<uint32_t, KxCacheEntry> cache;
  std::vector<KxBytes> preserved;
};

// The hidden field that carries a child's key in its serialised copy.
KxField<std::string> KxRecordKeyField();

class KxRecord {
 public:
  KxRecord();
  // A copy loses the record attribute "Flags.ID" (0x01000001) and every live
  // value object (each kept as bytes), and shares the child records.
  KxRecord(const KxRecord& other);
  KxRecord& operator=(const KxRecord& other);
  virtual ~KxRecord();

  // Called once per field before its child records are flattened.
  virtual void FieldHook(KxFieldBase field);

  std::string ResolveFieldName(const KxFieldBase& field) const;
  // The id, or kKxNoFieldId when there is no field of the resolved name or
  // its type name does not end with the asked-for one.
  uint32_t FindFieldId(const KxFieldBase& field) const;
  // The field's id if it has one, else one more than the greatest in use.
  uint32_t NextFieldId(const KxFieldBase& field) const;
  KxFieldStatus GetFieldStatus(const KxFieldBase& field, bool compareMeta) const;
  // Adds or replaces a field entry. A replaced entry of another type takes
  // its old bytes and cached value with it, so they are never written under
  // the new type; with the same type they stay.
  void AddField(const KxFieldBase& field, uint32_t id, bool isNull);
  void DeleteField(const KxFieldBase& field);
  bool DropCachedValue(uint32_t id);
  // Copies of the field descriptions, ascending id.
  std::vector<KxFieldBase> GetFields() const;
  void FlushValues();

  // --- putting values in and reading them back
  // Each setter adds the field when the record has none of its name (a
  // new id), clears the null flag and replaces the value. The id is
  // returned; kKxNoFieldId when refused.
  uint32_t SetBytes(const KxFieldBase& field, KxBytes bytes);
  uint32_t SetNull(const KxFieldBase& field);
  // A pending object of the field's value type.
  uint32_t SetObject(const KxFieldBase& field, std::shared_ptr<void> object);
  // A record value, shared: refused when this record is `value` or one of
  // its descendants.
  uint32_t SetRecordValue(const KxFieldBase& field, std::shared_ptr<KxRecord> value);
  uint32_t SetRecordVector(const KxFieldBase& field, KxRecordVec value);
  template <class T>
  uint32_t SetValue(const KxField<T>& field, T value);
  // The stored bytes of the field, or null.
  const KxBytes* GetBytes(const KxFieldBase& field) const;
  // False unless the status is HasValue and the value decodes.
  template <class T>
  bool GetValue(const KxField<T>& field, T& out) const;

  // Files a child under a field (added with no value when absent) and a
  // key, replacing a child of that key. Refused (false) when this record is
  // `child` or one of its descendants.
  bool AddChild(const KxFieldBase& field, const std::string& key, std::shared_ptr<KxRecord> child);
  std::shared_ptr<KxRecord> GetChild(const KxFieldBase& field, const std::string& key) const;
  // True when `other` is reachable from this record through children and
  // record values (this record itself included).
  bool Reaches(const KxRecord* other) const;

  KxRecordMeta& Meta() { return impl_->meta; }
  const KxRecordMeta& Meta() const { return impl_->meta; }
  // A complete section (name, length, content), written back raw.
  void AddPreservedSection(KxBytes section) { impl_->preserved.push_back(std::move(section)); }

  KxRecordImpl& Impl() { return *impl_; }
  const KxRecordImpl& Impl() const { return *impl_; }

 private:
  const KxFieldEntry* Entry(const KxFieldBase& field) const;
  uint32_t EnsureField(const KxFieldBase& field);

  KxRecordImpl* impl_;
};

// Turns the field's pending cached value into stored bytes.
void KxSerializeFieldValue(KxRecord& record, const KxFieldBase& field);
// Serialises the child records into the child bytes; a selector with an
// empty type name selects every field.
void KxFlattenRecord(KxRecord& record, KxFieldBase selector);

// "record.v1" bytes. Not read-only: children are flattened and pending
// values stored.
KxBytes KxSerializeRecord(KxRecord& record);
// Count, then each record's bytes or the null marker for an absent one.
KxBytes KxSerializeRecordVector(const KxRecordVec& records);
std::string KxRecordVersionText();
void KxWriteRecordFields(const KxRecord& record, KxByteWriter& writer);
void KxWriteRecordMeta(const KxRecord& record, KxByteWriter& writer);
void KxWriteRecordData(KxRecord& record, KxByteWriter& writer);

// Reads "record.v1" bytes into an empty `record` (fields, metadata, data,
// child bytes and preserved sections; children stay as bytes). False with a
// warning for bytes that are not one whole record; the record is then
// emptied. Nesting is checked to 64 levels.
bool KxReadRecord(const KxBytes& bytes, KxRecord& record);
// A record vector; absent elements come back as null pointers.
bool KxReadRecordVector(const KxBytes& bytes, KxRecordVec& records);
// The child records filed under a field in the stored child bytes, with
// their keys (from the hidden key field, which is taken out again).
bool KxReadRecordChildren(const KxRecord& record, const KxFieldBase& field,
                          std::map<std::string, std::shared_ptr<KxRecord>>& children);

// ---------------------------------------------------------------------------
// Byte forms of values: the primitive types are stored as bytes when set;
// object types stay pending until serialised and are decoded on reading.

template <class T>
struct KxValueCodec;

#define KX_PRIMITIVE_CODEC(T)                     \
  template <>                                     \
  struct KxValueCodec<T> {                        \
    static constexpr bool kStoredAsBytes = true;  \
    static KxBytes Encode(const T& value);        \
    static bool Decode(const KxBytes& bytes, T& out); \
  };
KX_PRIMITIVE_CODEC(int64_t)
KX_PRIMITIVE_CODEC(std::string)
KX_PRIMITIVE_CODEC(double)
KX_PRIMITIVE_CODEC(KxBytes)
KX_PRIMITIVE_CODEC(bool)
KX_PRIMITIVE_CODEC(std::vector<int64_t>)
KX_PRIMITIVE_CODEC(std::vector<std::string>)
KX_PRIMITIVE_CODEC(std::vector<double>)
KX_PRIMITIVE_CODEC(std::vector<KxBytes>)
KX_PRIMITIVE_CODEC(std::vector<bool>)
#undef KX_PRIMITIVE_CODEC

template <>
struct KxValueCodec<KxRecord> {
  static constexpr bool kStoredAsBytes = false;
  static bool Decode(const KxBytes& bytes, KxRecord& out) { return KxReadRecord(bytes, out); }
};
template <>
struct KxValueCodec<KxRecordVec> {
  static constexpr bool kStoredAsBytes = false;
  static bool Decode(const KxBytes& bytes, KxRecordVec& out) { return KxReadRecordVector(bytes, out); }
};

template <class T>
uint32_t KxRecord::SetValue(const KxField<T>& field, T value) {
  if constexpr (KxValueCodec<T>::kStoredAsBytes) {
    return SetBytes(field, KxValueCodec<T>::Encode(value));
  } else if constexpr (std::is_same_v<T, KxRecordVec>) {
    return SetRecordVector(field, std::move(value));
  } else if constexpr (std::is_same_v<T, KxRecord>) {
    return SetRecordValue(field, std::make_shared<KxRecord>(std::move(value)));
  } else {
    return SetObject(field, std::make_shared<T>(std::move(value)));
  }
}

template <class T>
bool KxRecord::GetValue(const KxField<T>& field, T& out) const {
  if (GetFieldStatus(field, false) != KxFieldStatus::HasValue) return false;
  const uint32_t id = FindFieldId(field);
  const auto c = impl_->cache.find(id);
  if (c != impl_->cache.end() && c->second.object && c->second.typeName == field.typeName) {
    out = *static_cast<const T*>(c->second.object.get());
    return true;
  }
  const auto d = impl_->data.find(id);
  return d != impl_->data.end() && KxValueCodec<T>::Decode(d->second, out);
}

}  // namespace KxData
