/*
 * Holds the handler defaults and byte conversions, the fifteen constant basic handlers, and the
 * process-wide registry of further types. Lookup by name first matches the fixed list of basic
 * names and returns the handler at the same position. Any other name falls back to the registry
 * map, which owns one handler per name along with the priority it was kept at.
 */
#include "dataflow/field_types.h"

#include "dataflow/record.h"

namespace KxData {

// Handlers that override none of these, such as Int, Float or Range, give empty text or bytes for
// every input, which is the same result as a failed conversion.
std::string KxFieldTypeHandler::BytesToJSON(const KxBytes&) const { return {}; }
KxBytes KxFieldTypeHandler::JSONToBytes(const std::string&) const { return {}; }
KxBytes KxFieldTypeHandler::ValueToBytes(const void*) const { return {}; }

KxBytes KxFieldType<std::string>::ValueToBytes(const void* value) const {
  const auto& s = *static_cast<const std::string*>(value);
  // Raw characters only, so an empty string stores as empty bytes, the same as a failed
  // conversion.
  return KxBytes(s.begin(), s.end());
}

KxBytes KxFieldType<KxBytes>::ValueToBytes(const void* value) const { return *static_cast<const KxBytes*>(value); }

KxBytes KxFieldType<KxRecord>::ValueToBytes(const void* value) const {
  // Serialising flattens the record's children and stores its pending
  // values: the record changes, as its serialisation always does.
  return KxSerializeRecord(*const_cast<KxRecord*>(static_cast<const KxRecord*>(value)));
}

KxBytes KxVectorFieldType<KxRecord>::ValueToBytes(const void* value) const {
  return KxSerializeRecordVector(*static_cast<const KxRecordVec*>(value));
}

namespace {

// The constant handlers: never registered, never deleted.
const KxFieldType<int64_t> kInt;
const KxFieldType<std::string> kString;
const KxFieldType<double> kFloat;
const KxFieldType<KxBytes> kBlob;
const KxFieldType<bool> kBool;
const KxVectorFieldType<int64_t> kIntVec;
const KxVectorFieldType<std::string> kStringVec;
const KxVectorFieldType<double> kFloatVec;
const KxVectorFieldType<KxBytes> kBlobVec;
const KxVectorFieldType<bool> kBoolVec;
const KxFieldType<KxRecord> kRecord;
const KxVectorFieldType<KxRecord> kRecordVec;
const KxFieldType<KxRange> kRange;
const KxFieldType<KxJSONObject> kJSONObject;
const KxFieldType<KxLinkObject> kLink;

// Kept in step with KxBasicFieldTypeNames: lookup indexes this array by a name's position there,
// so entry i must be the handler of name i and both lists must hold the same count.
const KxFieldTypeHandler* const kBasicHandlers[] = {&kInt,      &kString,    &kFloat,    &kBlob,   &kBool,
                                                    &kIntVec,   &kStringVec, &kFloatVec, &kBlobVec, &kBoolVec,
                                                    &kRecord,   &kRecordVec, &kRange,    &kJSONObject, &kLink};

}  // namespace

const std::vector<std::string>& KxBasicFieldTypeNames() {
  static const std::vector<std::string> names = {"Int",     "String",  "Float",     "Blob",      "Bool",
                                                 "IntVec",  "StringVec", "FloatVec", "BlobVec",  "BoolVec",
                                                 "Record",  "RecordVec", "Range",    "JSONObject", "Link"};
  return names;
}

bool KxIsBasicFieldTypeName(const std::string& name) { return KxBasicFieldTypeByName(name) != nullptr; }

// A linear scan with exact comparison: "Float" sits at position 2 and yields kFloat, while "float"
// yields null.
const KxFieldTypeHandler* KxBasicFieldTypeByName(const std::string& name) {
  const auto& names = KxBasicFieldTypeNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return kBasicHandlers[i];
  return nullptr;
}

KxFieldTypeRegistryImpl& KxFieldTypeRegistry() {
  // A function-local static: creation is safe when threads race, and the
  // handlers are deleted with it at exit.
  static KxFieldTypeRegistryImpl registry;
  return registry;
}

void KxRegisterFieldType(KxFieldTypeRegistryImpl& registry, KxFieldTypeHandler* handler, int32_t priority) {
  // Taken into a unique_ptr first, so each early return below deletes the offered handler.
  std::unique_ptr<KxFieldTypeHandler> owned(handler);
  if (!owned) return;
  const std::string name = owned->GetTypeName();
  const auto p = registry.priorities.find(name);
  // A name not yet present counts as priority -1. Registering "Chem.Grid" at 0 is kept, a second
  // registration at 0 is dropped because 0 <= 0, and one at 1 replaces it, deleting the old
  // handler.
  const int32_t existing = p == registry.priorities.end() ? -1 : p->second;
  if (priority <= existing) return;  // `owned` deletes the offered handler
  registry.handlers[name] = std::move(owned);
  registry.priorities[name] = priority;
}

const KxFieldTypeHandler* KxFindFieldType(const KxFieldTypeRegistryImpl& registry, const std::string& name) {
  const auto it = registry.handlers.find(name);
  return it == registry.handlers.end() ? nullptr : it->second.get();
}

const KxFieldTypeHandler* KxFieldTypeByName(const std::string& name) {
  // A registered handler under a basic name is never returned here, because the constant handler
  // is found first.
  if (const KxFieldTypeHandler* h = KxBasicFieldTypeByName(name)) return h;
  return KxFindFieldType(KxFieldTypeRegistry(), name);
}

}  // namespace KxData
