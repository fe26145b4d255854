#pragma once
// One named, typed slot of a record: name, type name and namespace, the
// match-by-type flag, a flag byte, the no-store flag and the field's own
// metadata. A field carries no value; the record keeps it.
#include <cstdint>
#include <string>

#include "dataflow/field_types.h"
#include "dataflow/meta.h"

namespace KxData {

class KxFieldBase {
 public:
  std::string typeName;
  std::string typeNamespace;
  // Stands for the record's field of the same type and metadata rather
  // than for a field of its own name.
  bool matchByType = false;
  std::string name;
  uint8_t flag = 0;
  uint8_t noStore = 0;
  KxFieldMeta meta;

  KxFieldBase() = default;
  // The no-store flag comes before the flag byte.
  KxFieldBase(std::string fieldName, KxFieldMeta fieldMeta, uint8_t noStoreFlag, uint8_t flagByte)
      : name(std::move(fieldName)), flag(flagByte), noStore(noStoreFlag), meta(std::move(fieldMeta)) {}
  KxFieldBase(const KxFieldBase&) = default;
  KxFieldBase& operator=(const KxFieldBase&) = default;
  virtual ~KxFieldBase() = default;

  std::string GetName() const { return name; }
  // "ns:Type", or the bare type name when the namespace is empty.
  std::string GetTypeDescriptor() const {
    return typeNamespace.empty() ? typeName : typeNamespace + ":" + typeName;
  }
  KxFieldMeta GetMeta() const { return meta; }
  uint8_t GetFlag() const { return flag; }
  uint8_t IsNoStore() const { return noStore; }
};

// A field over value type T: its type name is the one T's handler reports.
template <class T>
class KxField : public KxFieldBase {
 public:
  using Value = T;
  explicit KxField(std::string fieldName, KxFieldMeta fieldMeta = {}, uint8_t noStoreFlag = 0, uint8_t flagByte = 0)
      : KxFieldBase(std::move(fieldName), std::move(fieldMeta), noStoreFlag, flagByte) {
    typeName = typename KxHandlerOf<T>::type().GetTypeName();
  }
};

}  // namespace KxData
