/*
 * Stores typed fields of a record by name and numeric id, with each value held as encoded bytes in
 * `data`, as a pending object in `cache`, or as child records filed by field id and key, and
 * encodes primitive values to and from bytes. Setters go through EnsureField, which reuses or
 * allocates an id, then clear whichever of bytes or cache they do not fill, so a read never sees a
 * stale form. Pending objects become bytes only through KxSerializeFieldValue, which FlushValues
 * and the copy constructor drive. KxFlattenRecord turns children into per-field record-vector
 * bytes, stamping each copy with its key. Reaches walks children and record values so that every
 * record insertion can refuse one that would make a record its own descendant.
 */
#include "dataflow/record.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "dataflow/meta_keys.h"

namespace KxData {

namespace {

// The asked-for type name fits when it equals the stored one or ends it.
bool TypeFits(const std::string& stored, const std::string& asked) {
  // Suffix match, so a stored "ns::Mol" fits an asked "Mol", while a stored "Mol" does not fit an
  // asked "ns::Mol" because the sizes fail first.
  return stored.size() >= asked.size() && stored.compare(stored.size() - asked.size(), asked.size(), asked) == 0;
}

bool IsRecordType(const std::string& typeName) { return typeName == "Record" || typeName == "RecordVec"; }

}  // namespace

KxField<std::string> KxRecordKeyField() { return KxField<std::string>(std::string(kKxReservedFieldPrefix) + "key"); }

KxRecord::KxRecord() : impl_(new KxRecordImpl) {}

KxRecord::KxRecord(const KxRecord& other) : impl_(new KxRecordImpl(*other.impl_)) {
  // The copy is flushed before its cache is cleared, so each pending object is kept as bytes
  // rather than dropped; objects without a registered handler are lost here.
  impl_->meta.RemoveAttribute(0x01000001u);
  FlushValues();
  impl_->cache.clear();
}

KxRecord& KxRecord::operator=(const KxRecord& other) {
  if (this == &other) return *this;
  // Copy-and-swap: the temporary takes the old impl and deletes it in its destructor, and a
  // throwing copy leaves this record unchanged.
  KxRecord copy(other);
  std::swap(impl_, copy.impl_);
  return *this;
}

KxRecord::~KxRecord() { delete impl_; }

void KxRecord::FieldHook(KxFieldBase) {}

std::string KxRecord::ResolveFieldName(const KxFieldBase& field) const {
  // A type-matched field takes the name of the first stored field, in name order, with the same
  // descriptor whose metadata contains the asked-for metadata; otherwise it falls back to its own
  // name.
  if (!field.matchByType) return field.name;
  const std::string descriptor = field.GetTypeDescriptor();
  for (const auto& [name, entry] : impl_->fields)
    if (entry.field.GetTypeDescriptor() == descriptor && KxMetaIsSubset(field.meta, entry.field.meta)) return name;
  return field.name;
}

const KxFieldEntry* KxRecord::Entry(const KxFieldBase& field) const {
  const auto it = impl_->fields.find(ResolveFieldName(field));
  return it == impl_->fields.end() ? nullptr : &it->second;
}

uint32_t KxRecord::FindFieldId(const KxFieldBase& field) const {
  const KxFieldEntry* e = Entry(field);
  if (!e || !TypeFits(e->field.typeName, field.typeName)) return kKxNoFieldId;
  return e->id;
}

uint32_t KxRecord::NextFieldId(const KxFieldBase& field) const {
  const uint32_t id = FindFieldId(field);
  // kKxNoFieldId reads as -1 when signed, so a missing field falls through. Example: ids 1 and 4
  // in use give 5.
  if (static_cast<int32_t>(id) > 0) return id;
  uint32_t greatest = 0;
  for (const auto& [name, entry] : impl_->fields) greatest = std::max(greatest, entry.id);
  return greatest + 1;
}

KxFieldStatus KxRecord::GetFieldStatus(const KxFieldBase& field, bool compareMeta) const {
  const KxFieldEntry* e = Entry(field);
  if (!e) return KxFieldStatus::NoSuchField;
  if (!TypeFits(e->field.typeName, field.typeName)) return KxFieldStatus::TypeMismatch;
  // A type-matched field is always checked on metadata, since its name was resolved through
  // metadata in the first place.
  if ((compareMeta || field.matchByType) && !KxMetaIsSubset(field.meta, e->field.meta))
    return KxFieldStatus::MetaMismatch;
  if (e->isNull) return KxFieldStatus::NullValue;
  if (impl_->data.count(e->id)) return KxFieldStatus::HasValue;
  const auto c = impl_->cache.find(e->id);
  // A cached entry with a null object is reported as NullValue, which is how a null record value
  // set through SetRecordValue shows up.
  if (c != impl_->cache.end()) return c->second.object ? KxFieldStatus::HasValue : KxFieldStatus::NullValue;
  return KxFieldStatus::NoValue;
}

void KxRecord::AddField(const KxFieldBase& field, uint32_t id, bool isNull) {
  if (field.matchByType) {
    // A type-matched field that already exists under this id only gains the new metadata; its
    // name, flags and value stay as they are.
    for (auto& [name, entry] : impl_->fields)
      if (entry.id == id) {
        entry.field.meta.Merge(field.meta);
        return;
      }
  }
  // For each flag with a non-zero exclusive mask, every existing field loses any flag with the
  // same masked bits, including the flag itself, so afterwards only the new entry carries it.
  // Flags are collected before removal so the loop does not erase from the set it is reading.
  for (uint32_t f : field.meta.Flags()) {
    const uint32_t mask = KxRecordExclusiveMask(f);
    if (mask == 0) continue;
    for (auto& [name, entry] : impl_->fields) {
      std::vector<uint32_t> drop;
      for (uint32_t g : entry.field.meta.Flags())
        if ((g & mask) == (f & mask)) drop.push_back(g);
      for (uint32_t g : drop) entry.field.meta.RemoveFlag(g);
    }
  }
  const std::string name = ResolveFieldName(field);
  const auto old = impl_->fields.find(name);
  if (old != impl_->fields.end() && old->second.field.GetTypeDescriptor() != field.GetTypeDescriptor()) {
    // Bytes of the old type must never be written under the new descriptor.
    impl_->data.erase(old->second.id);
    impl_->childBytes.erase(old->second.id);
    DropCachedValue(old->second.id);
  }
  impl_->fields[name] = KxFieldEntry{id, field, isNull};
}

void KxRecord::DeleteField(const KxFieldBase& field) {
  const std::string name = ResolveFieldName(field);
  // An empty resolved name is treated as no field.
  const auto it = name.empty() ? impl_->fields.end() : impl_->fields.find(name);
  if (it == impl_->fields.end()) return;
  const uint32_t id = it->second.id;
  impl_->data.erase(id);
  impl_->childBytes.erase(id);
  impl_->fields.erase(it);
  DropCachedValue(id);
}

bool KxRecord::DropCachedValue(uint32_t id) { return impl_->cache.erase(id) > 0; }

std::vector<KxFieldBase> KxRecord::GetFields() const {
  std::vector<const KxFieldEntry*> entries;
  for (const auto& [name, entry] : impl_->fields) entries.push_back(&entry);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const KxFieldEntry* a, const KxFieldEntry* b) { return a->id < b->id; });
  std::vector<KxFieldBase> out;
  out.reserve(entries.size());
  for (const KxFieldEntry* e : entries) out.push_back(e->field);
  return out;
}

void KxSerializeFieldValue(KxRecord& record, const KxFieldBase& field) {
  const uint32_t id = record.FindFieldId(field);
  KxRecordImpl& impl = record.Impl();
  const auto c = impl.cache.find(id);
  // Nothing to do for an unknown field, an entry already serialised or a null object; with no
  // registered handler the entry is still marked serialised, but no bytes are written.
  if (c == impl.cache.end() || c->second.serialised || !c->second.object) return;
  const KxFieldTypeHandler* handler = KxFieldTypeByName(field.typeName);
  if (handler) {
    // The handler may serialise a nested record, which can touch this map.
    std::shared_ptr<void> object = c->second.object;
    KxBytes bytes = handler->ValueToBytes(object.get());
    impl.data[id] = std::move(bytes);
  }
  // Looked up again because the handler may have erased the entry that `c` pointed to.
  const auto again = impl.cache.find(id);
  if (again != impl.cache.end()) again->second.serialised = true;
}

void KxRecord::FlushValues() {
  std::vector<KxFieldBase> fields;
  // Descriptions are copied first so no iterator into `fields` is held while handlers run.
  for (const auto& [name, entry] : impl_->fields) fields.push_back(entry.field);
  for (const KxFieldBase& f : fields) KxSerializeFieldValue(*this, f);
}

uint32_t KxRecord::EnsureField(const KxFieldBase& field) {
  const KxFieldEntry* e = Entry(field);
  // Same name and same descriptor keep the id. Otherwise NextFieldId may still return the old id
  // when only the type name fits, and AddField then drops the old bytes if the descriptor changed.
  if (e && e->field.GetTypeDescriptor() == field.GetTypeDescriptor()) {
    impl_->fields[ResolveFieldName(field)].isNull = false;
    return e->id;
  }
  const uint32_t id = NextFieldId(field);
  AddField(field, id, false);
  return id;
}

uint32_t KxRecord::SetBytes(const KxFieldBase& field, KxBytes bytes) {
  const uint32_t id = EnsureField(field);
  // Without this, GetValue would keep returning the cached object in place of the new bytes.
  DropCachedValue(id);
  impl_->data[id] = std::move(bytes);
  return id;
}

uint32_t KxRecord::SetNull(const KxFieldBase& field) {
  const uint32_t id = EnsureField(field);
  impl_->fields[ResolveFieldName(field)].isNull = true;
  // Both stored forms go, so the status becomes NullValue through the entry flag alone.
  impl_->data.erase(id);
  DropCachedValue(id);
  return id;
}

uint32_t KxRecord::SetObject(const KxFieldBase& field, std::shared_ptr<void> object) {
  // Reaches casts cached objects by these type names, so record values must come through
  // SetRecordValue or SetRecordVector, which check for cycles and store the matching object type.
  if (IsRecordType(field.typeName)) return kKxNoFieldId;  // through the checked setters only
  const uint32_t id = EnsureField(field);
  // Bytes are erased so that an old serialised value cannot be read while the new object is
  // pending.
  impl_->data.erase(id);
  impl_->cache[id] = KxCacheEntry{false, std::move(object), field.typeName};
  return id;
}

uint32_t KxRecord::SetRecordValue(const KxFieldBase& field, std::shared_ptr<KxRecord> value) {
  // A null value passes the cycle check and is cached with a null object, which reads as
  // NullValue.
  if (field.typeName != "Record" || (value && value->Reaches(this))) return kKxNoFieldId;
  const uint32_t id = EnsureField(field);
  impl_->data.erase(id);
  impl_->cache[id] = KxCacheEntry{false, std::move(value), field.typeName};
  return id;
}

uint32_t KxRecord::SetRecordVector(const KxFieldBase& field, KxRecordVec value) {
  if (field.typeName != "RecordVec") return kKxNoFieldId;
  for (const auto& r : value)
    if (r && r->Reaches(this)) return kKxNoFieldId;
  const uint32_t id = EnsureField(field);
  impl_->data.erase(id);
  // The vector is boxed in a shared KxRecordVec, the type Reaches expects for "RecordVec" entries.
  impl_->cache[id] = KxCacheEntry{false, std::make_shared<KxRecordVec>(std::move(value)), field.typeName};
  return id;
}

const KxBytes* KxRecord::GetBytes(const KxFieldBase& field) const {
  // A pending object gives null here until it has been serialised.
  const uint32_t id = FindFieldId(field);
  const auto d = impl_->data.find(id);
  return d == impl_->data.end() ? nullptr : &d->second;
}

bool KxRecord::AddChild(const KxFieldBase& field, const std::string& key, std::shared_ptr<KxRecord> child) {
  if (!child || child->Reaches(this)) return false;
  uint32_t id = FindFieldId(field);
  // FindFieldId also fails when the stored type name does not fit, and the entry of that name is
  // then replaced with a new id.
  if (id == kKxNoFieldId) {
    id = NextFieldId(field);
    AddField(field, id, false);
  }
  // Only the child pointer is shared; nothing is copied.
  impl_->childrenById[id][key] = std::move(child);
  return true;
}

std::shared_ptr<KxRecord> KxRecord::GetChild(const KxFieldBase& field, const std::string& key) const {
  const auto f = impl_->childrenById.find(FindFieldId(field));
  if (f == impl_->childrenById.end()) return nullptr;
  const auto c = f->second.find(key);
  return c == f->second.end() ? nullptr : c->second;
}

bool KxRecord::Reaches(const KxRecord* other) const {
  // Iterative walk with a visited set: shared children are seen once, and a
  // (never expected) cycle cannot make it loop.
  std::unordered_set<const KxRecord*> visited;
  std::vector<const KxRecord*> stack{this};
  while (!stack.empty()) {
    const KxRecord* r = stack.back();
    stack.pop_back();
    if (!r || !visited.insert(r).second) continue;
    if (r == other) return true;
    // The single-element list lets this loop have the same shape as the loop over named children
    // below.
    for (const auto* byKey : {&r->impl_->childrenById})
      for (const auto& [id, children] : *byKey)
        for (const auto& [key, child] : children) stack.push_back(child.get());
    for (const auto& [name, children] : r->impl_->childrenByName)
      for (const auto& [key, child] : children) stack.push_back(child.get());
    for (const auto& [id, entry] : r->impl_->cache) {
      if (!entry.object) continue;
      // The casts hold because the Record and RecordVec cache entries are only created by
      // SetRecordValue and SetRecordVector.
      if (entry.typeName == "Record") {
        stack.push_back(static_cast<const KxRecord*>(entry.object.get()));
      } else if (entry.typeName == "RecordVec") {
        for (const auto& e : *static_cast<const KxRecordVec*>(entry.object.get())) stack.push_back(e.get());
      }
    }
  }
  return false;
}

void KxFlattenRecord(KxRecord& record, KxFieldBase selector) {
  KxRecordImpl& impl = record.Impl();
  // With no children of either kind, the existing child bytes are left untouched.
  if (impl.childrenById.empty() && impl.childrenByName.empty()) return;
  const std::vector<KxFieldBase> fields =
      selector.typeName.empty() ? record.GetFields() : std::vector<KxFieldBase>{selector};
  // Restored at the end, so hook changes to `childrenById` last only for the duration of the
  // flattening.
  const auto kept = impl.childrenById;
  const KxField<std::string> keyField = KxRecordKeyField();
  for (const KxFieldBase& f : fields) {
    record.FieldHook(f);
    const uint32_t id = record.FindFieldId(f);
    std::vector<std::shared_ptr<KxRecord>> list;
    const auto byId = impl.childrenById.find(id);
    if (byId != impl.childrenById.end()) {
      const auto children = byId->second;  // hooks may change the map
      for (const auto& [key, child] : children) {
        // Null children and children without fields are left out of the vector.
        if (!child || child->Impl().fields.empty()) continue;
        // A key field of a clashing type is deleted first so that the string key can be written
        // under the hidden name.
        if (child->GetFieldStatus(keyField, false) == KxFieldStatus::TypeMismatch) child->DeleteField(keyField);
        if (!keyField.noStore) {
          const uint32_t kid = child->NextFieldId(keyField);
          // The key is written as raw bytes, the same form the string codec produces, before
          // AddField; AddField keeps those bytes because the descriptor is unchanged.
          child->Impl().data[kid] = KxBytes(key.begin(), key.end());
          child->AddField(keyField, kid, false);
          child->DropCachedValue(kid);
        }
        // The copy flushes the child's pending values to bytes and carries the key; the original
        // then loses the key field again, so the live child ends up without it.
        list.push_back(std::make_shared<KxRecord>(*child));
        child->DeleteField(keyField);
      }
    }
    if (!list.empty()) {
      KxRecordVec vec(list.begin(), list.end());
      impl.childBytes[id] = KxSerializeRecordVector(vec);
    } else {
      // A field whose children are all skipped loses any old child bytes.
      impl.childBytes.erase(id);
    }
  }
  impl.childrenById = kept;
}

// ---------------------------------------------------------------------------
// Byte forms of the primitive values.

namespace {

template <class T, class WriteOne>
KxBytes EncodeSequence(const std::vector<T>& values, WriteOne write) {
  KxByteWriter w;
  // The element count goes first as a varint, followed by each element in order.
  KxWriteVarInt(w, static_cast<int64_t>(values.size()));
  for (const auto& v : values) write(w, v);
  return std::move(w.bytes);
}

// Count first, checked against the bytes left (each element takes at least
// `minBytes`) before anything is reserved.
template <class T, class ReadOne>
bool DecodeSequence(const KxBytes& bytes, std::vector<T>& out, size_t minBytes, ReadOne read) {
  KxByteReader r(bytes);
  bool bad = false;
  const int64_t n = KxReadVarIntChecked(r, bad);
  // Example: 10 bytes left with minBytes 8 allow at most one element, so an inflated count is
  // rejected before reserve.
  if (bad || n < 0 || static_cast<uint64_t>(n) > r.Left() / minBytes) return false;
  std::vector<T> values;
  values.reserve(static_cast<size_t>(n));
  try {
    for (int64_t i = 0; i < n; ++i) {
      T v{};
      if (!read(r, v)) return false;
      values.push_back(std::move(v));
    }
  } catch (const std::length_error&) {
    return false;
  }
  // Trailing bytes fail the decode, and `out` is only replaced after a full success.
  if (!r.AtEnd()) return false;
  out = std::move(values);
  return true;
}

bool ReadInt(KxByteReader& r, int64_t& v) {
  bool bad = false;
  v = KxReadVarIntChecked(r, bad);
  return !bad;
}

bool ReadBlob(KxByteReader& r, KxBytes& v) {
  bool isNull = false;
  v = KxReadBytes(r, isNull);
  // A null marker fails the element and therefore the whole sequence.
  return !isNull;
}

}  // namespace

KxBytes KxValueCodec<int64_t>::Encode(const int64_t& value) {
  KxByteWriter w;
  KxWriteVarInt(w, value);
  return std::move(w.bytes);
}
bool KxValueCodec<int64_t>::Decode(const KxBytes& bytes, int64_t& out) {
  KxByteReader r(bytes);
  // Trailing bytes after the varint are rejected.
  return ReadInt(r, out) && r.AtEnd();
}

KxBytes KxValueCodec<std::string>::Encode(const std::string& value) { return KxBytes(value.begin(), value.end()); }
bool KxValueCodec<std::string>::Decode(const KxBytes& bytes, std::string& out) {
  out.assign(bytes.begin(), bytes.end());
  // Any byte string is accepted as a string.
  return true;
}

KxBytes KxValueCodec<double>::Encode(const double& value) {
  KxByteWriter w;
  KxWriteDouble(w, value);
  return std::move(w.bytes);
}
bool KxValueCodec<double>::Decode(const KxBytes& bytes, double& out) {
  KxByteReader r(bytes);
  // Exactly 8 bytes; anything longer or shorter fails.
  return bytes.size() == 8 && KxReadDouble(r, out);
}

KxBytes KxValueCodec<KxBytes>::Encode(const KxBytes& value) { return value; }
bool KxValueCodec<KxBytes>::Decode(const KxBytes& bytes, KxBytes& out) {
  out = bytes;
  return true;
}

KxBytes KxValueCodec<bool>::Encode(const bool& value) { return KxBytes{static_cast<uint8_t>(value ? 1 : 0)}; }
bool KxValueCodec<bool>::Decode(const KxBytes& bytes, bool& out) {
  int64_t v = 0;
  // Only a varint equal to 0 or 1 that fills all the bytes decodes.
  if (!KxValueCodec<int64_t>::Decode(bytes, v) || (v != 0 && v != 1)) return false;
  out = v == 1;
  return true;
}

KxBytes KxValueCodec<std::vector<int64_t>>::Encode(const std::vector<int64_t>& value) {
  return EncodeSequence(value, [](KxByteWriter& w, int64_t v) { KxWriteVarInt(w, v); });
}
bool KxValueCodec<std::vector<int64_t>>::Decode(const KxBytes& bytes, std::vector<int64_t>& out) {
  return DecodeSequence(bytes, out, 1, ReadInt);
}

KxBytes KxValueCodec<std::vector<std::string>>::Encode(const std::vector<std::string>& value) {
  return EncodeSequence(value, [](KxByteWriter& w, const std::string& v) { KxWriteString(w, v); });
}
bool KxValueCodec<std::vector<std::string>>::Decode(const KxBytes& bytes, std::vector<std::string>& out) {
  return DecodeSequence(bytes, out, 1, [](KxByteReader& r, std::string& v) {
    KxBytes b;
    if (!ReadBlob(r, b)) return false;
    v.assign(b.begin(), b.end());
    return true;
  });
}

KxBytes KxValueCodec<std::vector<double>>::Encode(const std::vector<double>& value) {
  return EncodeSequence(value, [](KxByteWriter& w, double v) { KxWriteDouble(w, v); });
}
bool KxValueCodec<std::vector<double>>::Decode(const KxBytes& bytes, std::vector<double>& out) {
  return DecodeSequence(bytes, out, 8, KxReadDouble);
}

KxBytes KxValueCodec<std::vector<KxBytes>>::Encode(const std::vector<KxBytes>& value) {
  return EncodeSequence(value, [](KxByteWriter& w, const KxBytes& v) { KxWriteBytes(w, v); });
}
bool KxValueCodec<std::vector<KxBytes>>::Decode(const KxBytes& bytes, std::vector<KxBytes>& out) {
  return DecodeSequence(bytes, out, 1, ReadBlob);
}

KxBytes KxValueCodec<std::vector<bool>>::Encode(const std::vector<bool>& value) {
  KxByteWriter w;
  KxWriteVarInt(w, static_cast<int64_t>(value.size()));
  // Each element is written as one raw byte, while Decode reads elements back as varints that must
  // be 0 or 1.
  for (bool v : value) KxWriteByte(w, v ? 1 : 0);
  return std::move(w.bytes);
}
bool KxValueCodec<std::vector<bool>>::Decode(const KxBytes& bytes, std::vector<bool>& out) {
  std::vector<int64_t> ints;
  if (!DecodeSequence(bytes, ints, 1, ReadInt)) return false;
  std::vector<bool> values;
  for (int64_t v : ints) {
    if (v != 0 && v != 1) return false;
    values.push_back(v == 1);
  }
  out = std::move(values);
  return true;
}

}  // namespace KxData
