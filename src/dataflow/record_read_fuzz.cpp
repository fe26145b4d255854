// Fuzz target: bytes read as a "record.v1" record and as a record vector;
// a record that reads is written again, and what is written must read back
// and write the same bytes. The stored values are decoded through their
// field types too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dataflow/field_types.h"
#include "dataflow/record.h"
#include "system/error_handler.h"

using namespace KxData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const KxBytes bytes(data, data + size);
  KxRecord record;
  if (KxReadRecord(bytes, record)) {
    for (const KxFieldBase& f : record.GetFields()) {
      const KxBytes* value = record.GetBytes(f);
      if (!value) continue;
      if (const KxFieldTypeHandler* h = KxFieldTypeByName(f.typeName)) h->BytesToJSON(*value);
      std::map<std::string, std::shared_ptr<KxRecord>> children;
      KxReadRecordChildren(record, f, children);
    }
    const KxBytes again = KxSerializeRecord(record);
    KxRecord second;
    if (!KxReadRecord(again, second) || KxSerializeRecord(second) != again) std::abort();
  }
  KxRecordVec vec;
  KxReadRecordVector(bytes, vec);
  // The sequence decoders of the object types over the same bytes.
  for (const char* type : {"Chem.GridVec", "Chem.SkewGridVec", "Chem.MolVec"})
    if (const KxFieldTypeHandler* h = KxFieldTypeByName(type)) h->BytesToJSON(bytes);
  return 0;
}
