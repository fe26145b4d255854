// "record.v1": writing a record, and reading one back.
#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "dataflow/meta_keys.h"
#include "dataflow/record.h"
#include "system/error_handler.h"

namespace KxData {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Name of the outer section that wraps every record; ReadRecordAt refuses bytes whose first text
// is anything else.
constexpr const char* kOuterName = "record.v1";
// The same bound caps the tInProgress stack when writing and the depth given to ReadRecordAt when
// reading, where a lone record is depth 0, records of a vector start at 1 and each child vector
// adds 1.
constexpr int kMaxDepth = 64;  // nested records read or written

// Records being serialised on this thread: a record met again inside itself
// (which the insertion checks never let happen) is written as absent rather
// than recursed into.
thread_local std::vector<const KxRecord*> tInProgress;

// Scope guard around one KxSerializeRecord call: it pushes the record onto tInProgress and pops it
// on exit, so nested calls form a stack. When the record is already on the stack, or 64 are
// already there, entered stays false and the caller writes nothing.
struct InProgress {
  bool entered = false;
  explicit InProgress(const KxRecord* r) {
    if (std::find(tInProgress.begin(), tInProgress.end(), r) != tInProgress.end() ||
        tInProgress.size() >= static_cast<size_t>(kMaxDepth))
      return;
    tInProgress.push_back(r);
    entered = true;
  }
  // Pops only what this guard pushed; guards end in reverse order of creation, so the back of the
  // stack is its own record.
  ~InProgress() {
    if (entered) tInProgress.pop_back();
  }
};

// One metadata entry: the id (0 for the record itself), the flag count and flags, then the
// attribute count and each attribute's id followed by its value bytes with no length, which
// ReadAttributeValue later measures from the key.
void WriteMetaEntry(KxByteWriter& w, uint32_t id, const KxMeta& meta) {
  KxWriteVarInt(w, id);
  KxWriteVarInt(w, static_cast<int64_t>(meta.Flags().size()));
  for (uint32_t f : meta.Flags()) KxWriteVarInt(w, f);
  KxWriteVarInt(w, static_cast<int64_t>(meta.Attributes().size()));
  for (const KxMetaAttribute& a : meta.Attributes()) {
    KxWriteVarInt(w, a.id);
    KxAppendBytes(w, a.value);
  }
}

}  // namespace

// The reader accepts only this exact text as the version section's content, with nothing after it.
std::string KxRecordVersionText() { return "1.0"; }

// One entry per field in the map's iteration order: name, id, the type descriptor as
// namespace:type or just type, and the raw flag byte. ReadBody splits the descriptor again at its
// first colon.
void KxWriteRecordFields(const KxRecord& record, KxByteWriter& w) {
  for (const auto& [name, entry] : record.Impl().fields) {
    KxWriteString(w, name);
    KxWriteVarInt(w, entry.id);
    KxWriteString(w, entry.field.GetTypeDescriptor());
    KxWriteByte(w, entry.field.flag);
  }
}

// Only fields with metadata get an entry. The record's own metadata comes last under id 0, which
// no field can hold because the reader refuses field id 0.
void KxWriteRecordMeta(const KxRecord& record, KxByteWriter& w) {
  for (const auto& [name, entry] : record.Impl().fields)
    if (!entry.field.meta.Empty()) WriteMetaEntry(w, entry.id, entry.field.meta);
  if (!record.Meta().Empty()) WriteMetaEntry(w, 0, record.Meta());
}

// KxSerializeFieldValue takes the record as mutable, so the fields are copied out first and the
// loop does not walk impl.fields while those calls run; after them impl.data holds the bytes to
// write.
void KxWriteRecordData(KxRecord& record, KxByteWriter& w) {
  std::vector<KxFieldBase> fields;
  for (const auto& [name, entry] : record.Impl().fields) fields.push_back(entry.field);
  for (const KxFieldBase& f : fields) KxSerializeFieldValue(record, f);
  const KxRecordImpl& impl = record.Impl();
  for (const auto& [name, entry] : impl.fields) {
    const auto d = impl.data.find(entry.id);
    // A field with neither data nor a null mark is left out. A null field writes the marker even
    // when it still has bytes, as record_test expects for id 200.
    if (!entry.isNull && d == impl.data.end()) continue;
    KxWriteVarInt(w, entry.id);
    if (entry.isNull) {
      KxWriteNullMarker(w);
    } else {
      KxWriteBytes(w, d->second);
    }
  }
}

// A record met again inside its own serialisation, or nested past kMaxDepth, yields empty bytes,
// which KxSerializeRecordVector writes as a null entry.
KxBytes KxSerializeRecord(KxRecord& record) {
  InProgress guard(&record);
  if (!guard.entered) return {};
  // Flattening comes first because it rewrites childBytes from the record's keyed children, and
  // the children section is then built from those bytes.
  KxFlattenRecord(record, KxFieldBase());
  KxByteWriter version("version"), fields("fields"), meta("meta"), data("data"), children("children");
  KxWriteString(version, KxRecordVersionText());
  KxWriteRecordFields(record, fields);
  KxWriteRecordMeta(record, meta);
  KxWriteRecordData(record, data);
  for (const auto& [id, bytes] : record.Impl().childBytes) {
    KxWriteVarInt(children, id);
    KxWriteBytes(children, bytes);
  }
  KxByteWriter outer(kOuterName);
  // Sections go in the fixed order that ReadBody demands. A section with no content leaves no
  // bytes, so an empty record is 0x09, record.v1, body length 13, then 0x07 version 0x04 0x03 1.0:
  // 24 bytes in all.
  for (const KxByteWriter* s : {&version, &fields, &meta, &data, &children}) KxWriteSection(*s, outer, false);
  // Preserved entries are whole name-and-content sections as they were read, so they are appended
  // raw after all the known ones.
  for (const KxBytes& p : record.Impl().preserved) KxAppendBytes(outer, p);
  KxBytes result;
  // With its name and length prefix the result delimits itself, which lets a record vector place
  // records back to back without lengths of their own.
  KxWriteSection(outer, result, true);
  return result;
}

// A count, then each record's bytes back to back, or the null marker for a null pointer or for a
// record that serialised to nothing; both kinds read back as nullptr.
KxBytes KxSerializeRecordVector(const KxRecordVec& records) {
  KxByteWriter w;
  KxWriteVarInt(w, static_cast<int64_t>(records.size()));
  for (const auto& r : records) {
    KxBytes bytes = r ? KxSerializeRecord(*r) : KxBytes{};
    if (bytes.empty()) {
      KxWriteNullMarker(w);
    } else {
      KxAppendBytes(w, bytes);
    }
  }
  return std::move(w.bytes);
}

// ---------------------------------------------------------------------------
// Reading.

namespace {

// Every failure of the reader ends here: one warning, and the whole read
// fails. Bytes are data from outside, so this never goes past a warning.
struct ReadError {};

// [[noreturn]] lets callers such as ReadBlob end a catch block with Fail and no return value; the
// throw unwinds to KxReadRecord or KxReadRecordVector.
[[noreturn]] void Fail(const char* what) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Record: %s", what);
  throw ReadError{};
}

int64_t ReadInt(KxByteReader& r, const char* what) {
  bool bad = false;
  const int64_t v = KxReadVarIntChecked(r, bad);
  if (bad) Fail(what);
  return v;
}

// Field ids lie in 0 to kKxNoFieldId minus 1. kKxNoFieldId itself is refused because FindFieldId
// returns it for a missing field.
uint32_t ReadId(KxByteReader& r) {
  const int64_t v = ReadInt(r, "bad field id");
  if (v < 0 || v >= int64_t{kKxNoFieldId}) Fail("bad field id");
  return static_cast<uint32_t>(v);
}

// A count whose elements take at least `minBytes` each must fit in the rest.
size_t ReadCount(KxByteReader& r, size_t minBytes) {
  const int64_t n = ReadInt(r, "bad count");
  // Dividing the bytes left, rather than multiplying n, cannot overflow: with 10 bytes left and
  // minBytes 2, at most 5 is accepted. This bounds the vectors sized from the count before any
  // element is read. minBytes must not be 0.
  if (n < 0 || static_cast<uint64_t>(n) > r.Left() / minBytes) Fail("count exceeds the bytes left");
  return static_cast<size_t>(n);
}

// Turns the std::length_error that KxReadBytes throws for a length past the end into the reader's
// single failure path.
KxBytes ReadBlob(KxByteReader& r, bool& isNull) {
  try {
    return KxReadBytes(r, isNull);
  } catch (const std::length_error&) {
    Fail("length exceeds the bytes left");
  }
}

// Field data or the null marker; false when the bytes end first or the
// length is no length.
bool ReadOptionalBlob(KxByteReader& r, KxBytes& out, bool& isNull) {
  try {
    return KxReadOptionalBytes(r, out, isNull);
  } catch (const std::length_error&) {
    Fail("length exceeds the bytes left");
  }
}

// Length-prefixed bytes taken as text with no encoding check; the null marker is refused.
std::string ReadText(KxByteReader& r) {
  bool isNull = false;
  KxBytes b = ReadBlob(r, isNull);
  if (isNull) Fail("text expected");
  return std::string(b.begin(), b.end());
}

// An attribute value has no length of its own: its form follows its key.
KxBytes ReadAttributeValue(KxByteReader& r, uint32_t id) {
  // The returned value is the exact span the reader moved over, so WriteMetaEntry appends it
  // unchanged and the entry writes back byte for byte.
  const uint8_t* start = r.cursor;
  if (KxMetaIsIntKey(id)) {
    ReadInt(r, "bad attribute value");
  } else if (KxMetaIsDoubleKey(id)) {
    double d = 0;
    if (!KxReadDouble(r, d)) Fail("bad attribute value");
  } else if (KxMetaIsStringKey(id)) {
    ReadText(r);
  } else {
    // For a key of none of the three kinds there is no way to tell where its value ends, so the
    // read stops here.
    Fail("attribute of a key without values");
  }
  return KxBytes(start, r.cursor);
}

void ReadRecordAt(KxByteReader& in, KxRecord& record, int depth);

// Child record vectors are only checked here: each record is parsed into a throwaway and dropped.
// The bytes themselves stay in childBytes and are parsed again by KxReadRecordChildren.
void CheckRecordVector(const KxBytes& bytes, int depth) {
  KxByteReader r(bytes);
  const size_t n = ReadCount(r, 1);
  for (size_t i = 0; i < n; ++i) {
    // A lone 0x80 where a record would start is the null marker that KxSerializeRecordVector
    // writes; a record starts with its name's length instead.
    if (r.Left() > 0 && *r.cursor == 0x80) {
      ++r.cursor;
      continue;
    }
    KxRecord child;
    ReadRecordAt(r, child, depth + 1);
  }
  if (!r.AtEnd()) Fail("bytes after the record vector");
}

void ReadBody(KxByteReader& body, KxRecord& record, int depth) {
  KxRecordImpl& impl = record.Impl();
  static const char* const kKnown[] = {"version", "fields", "meta", "data", "children"};
  int next = 0;  // known sections come in order, each at most once
  bool haveVersion = false;
  std::map<uint32_t, std::string> nameOfId;
  while (!body.AtEnd()) {
    const uint8_t* start = body.cursor;
    const std::string name = ReadText(body);
    bool isNull = false;
    const KxBytes content = ReadBlob(body, isNull);
    if (isNull) Fail("bad section length");
    int known = -1;
    // Once any section has been preserved, later sections are preserved too even if their names
    // are known, so a rewrite, which puts preserved bytes after the known sections, keeps them in
    // place. The search starts at next, so a repeated or out-of-order name is also preserved: data
    // followed by meta leaves meta unparsed.
    if (impl.preserved.empty())
      for (int k = next; k < 5; ++k)
        if (name == kKnown[k]) known = k;
    if (known < 0) {
      // Only the version may come first; an unknown section before it fails the read.
      if (!haveVersion) Fail("no version section");
      // The whole section is kept raw from its start, name and length included.
      impl.preserved.emplace_back(start, body.cursor);
      continue;
    }
    next = known + 1;
    KxByteReader r(content);
    switch (known) {
      case 0:
        if (ReadText(r) != KxRecordVersionText() || !r.AtEnd()) Fail("unknown version");
        haveVersion = true;
        break;
      case 1:
        while (!r.AtEnd()) {
          KxFieldEntry entry;
          entry.field.name = ReadText(r);
          entry.id = ReadId(r);
          // Id 0 names the record's own metadata, so no field may take it.
          if (entry.id == 0) Fail("bad field id");
          const std::string descriptor = ReadText(r);
          // Split at the first colon: ns:Int gives namespace ns and type Int. With no colon the
          // namespace stays empty.
          const size_t colon = descriptor.find(':');
          if (colon == std::string::npos) {
            entry.field.typeName = descriptor;
          } else {
            entry.field.typeNamespace = descriptor.substr(0, colon);
            entry.field.typeName = descriptor.substr(colon + 1);
          }
          if (r.AtEnd()) Fail("field cut short");
          entry.field.flag = *r.cursor++;
          // nameOfId lets the meta and data sections, which refer to fields by id, find their
          // field. Fields must come before them, so an id not seen here is an unknown field.
          if (!nameOfId.emplace(entry.id, entry.field.name).second) Fail("field id used twice");
          if (!impl.fields.emplace(entry.field.name, std::move(entry)).second) Fail("field name used twice");
        }
        break;
      case 2:
        while (!r.AtEnd()) {
          const uint32_t id = ReadId(r);
          // Each flag takes at least one byte and each attribute at least two (an id and a value),
          // which bounds both counts.
          std::vector<uint32_t> flags(ReadCount(r, 1));
          for (uint32_t& f : flags) {
            const int64_t v = ReadInt(r, "bad flag id");
            if (v < 0 || v > int64_t{0xFFFFFFFF}) Fail("bad flag id");
            f = static_cast<uint32_t>(v);
          }
          std::vector<KxMetaAttribute> attributes(ReadCount(r, 2));
          for (KxMetaAttribute& a : attributes) {
            const int64_t v = ReadInt(r, "bad attribute id");
            if (v < 0 || v > int64_t{0xFFFFFFFF}) Fail("bad attribute id");
            a.id = static_cast<uint32_t>(v);
            a.value = ReadAttributeValue(r, a.id);
          }
          KxMeta* target = &impl.meta;
          if (id != 0) {
            const auto n = nameOfId.find(id);
            if (n == nameOfId.end()) Fail("metadata of an unknown field");
            target = &impl.fields[n->second].field.meta;
          }
          // A field, or the record, that already holds metadata refuses a second entry.
          if (!target->Empty()) Fail("metadata given twice");
          target->AssignStored(std::move(flags), std::move(attributes));
        }
        break;
      case 3:
        while (!r.AtEnd()) {
          const uint32_t id = ReadId(r);
          const auto n = nameOfId.find(id);
          if (n == nameOfId.end()) Fail("data of an unknown field");
          bool null = false;
          KxBytes bytes;
          if (!ReadOptionalBlob(r, bytes, null)) Fail("bad field data");
          // A null marker only flags the field null; stored bytes for an id must be unique.
          if (null) {
            impl.fields[n->second].isNull = true;
          } else if (!impl.data.emplace(id, std::move(bytes)).second) {
            Fail("data given twice");
          }
        }
        break;
      case 4:
        while (!r.AtEnd()) {
          const uint32_t id = ReadId(r);
          bool null = false;
          KxBytes bytes = ReadBlob(r, null);
          if (null) Fail("bad child records");
          // Child ids need no matching field. The vector is checked one level deeper before its
          // bytes are stored.
          CheckRecordVector(bytes, depth);
          if (!impl.childBytes.emplace(id, std::move(bytes)).second) Fail("child records given twice");
        }
        break;
    }
  }
  // An empty body fails here as well.
  if (!haveVersion) Fail("no version section");
}

// Depth is checked before anything is read. The body is read through its own reader over the
// length-prefixed content, so no section can run past the record, and the caller's reader is left
// just after this record.
void ReadRecordAt(KxByteReader& in, KxRecord& record, int depth) {
  if (depth >= kMaxDepth) Fail("records nested too deeply");
  if (ReadText(in) != kOuterName) Fail("not a record.v1 record");
  bool isNull = false;
  const KxBytes body = ReadBlob(in, isNull);
  if (isNull) Fail("bad record length");
  KxByteReader r(body);
  ReadBody(r, record, depth);
}

}  // namespace

// The record is cleared on entry and again on failure, so a refused read never leaves part of a
// record behind. Bytes after a complete record also fail.
bool KxReadRecord(const KxBytes& bytes, KxRecord& record) {
  record = KxRecord();
  try {
    KxByteReader r(bytes);
    ReadRecordAt(r, record, 0);
    if (!r.AtEnd()) Fail("bytes after the record");
    return true;
  } catch (const ReadError&) {
    record = KxRecord();
    return false;
  }
}

// Records are built into a local vector and handed over only on success, so a failed read leaves
// records as it was. Records read here start at depth 1.
bool KxReadRecordVector(const KxBytes& bytes, KxRecordVec& records) {
  try {
    KxByteReader r(bytes);
    const size_t n = ReadCount(r, 1);
    KxRecordVec out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      if (r.Left() > 0 && *r.cursor == 0x80) {
        ++r.cursor;
        out.push_back(nullptr);
        continue;
      }
      auto rec = std::make_shared<KxRecord>();
      ReadRecordAt(r, *rec, 1);
      out.push_back(std::move(rec));
    }
    if (!r.AtEnd()) Fail("bytes after the record vector");
    records = std::move(out);
    return true;
  } catch (const ReadError&) {
    return false;
  }
}

// Reads the child vector stored for the field's id into a map by key. If no vector is stored, the
// result is true with an empty map. Each non-null child must hold the key field, which is taken
// out of it; a later child with the same key replaces an earlier one. A keyless child makes the
// result false, with the children before it already in the map.
bool KxReadRecordChildren(const KxRecord& record, const KxFieldBase& field,
                          std::map<std::string, std::shared_ptr<KxRecord>>& children) {
  children.clear();
  const auto it = record.Impl().childBytes.find(record.FindFieldId(field));
  if (it == record.Impl().childBytes.end()) return true;
  KxRecordVec list;
  if (!KxReadRecordVector(it->second, list)) return false;
  const KxField<std::string> keyField = KxRecordKeyField();
  for (auto& child : list) {
    if (!child) continue;
    std::string key;
    if (!child->GetValue(keyField, key)) return false;
    child->DeleteField(keyField);
    children[key] = std::move(child);
  }
  return true;
}

}  // namespace KxData
