#pragma once
// Record fields of molecules: "Chem.Mol" stores one molecule as a gzip
// member of the tagged binary format with a zstd-compressed record (format
// 25); "Chem.MolVec" stores a count and each element as a gzip member of
// format 14 (or the null marker). Both are read as format 14. JSON is the
// molecule JSON document; a sequence is a bare array on output and an
// object {"value":[...]} on input. Both handlers are registered at load.
#include <optional>
#include <vector>

#include "chem/molecule/mc_mol.h"
#include "dataflow/field_types.h"
#include "dataflow/record.h"

namespace KxData {

using KxChem::KxMol;
using KxMolVec = std::vector<std::optional<KxMol>>;

template <>
class KxFieldType<KxMol> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Chem.Mol", true, false)
  // A new empty molecule's JSON when the bytes are empty or unreadable.
  std::string BytesToJSON(const KxBytes& bytes) const override;
  KxBytes JSONToBytes(const std::string& text) const override;
  KxBytes ValueToBytes(const void* value) const override;
};
template <>
class KxVectorFieldType<KxMol> : public KxFieldTypeHandler {
  KX_FIELD_HANDLER_TRAITS("Chem.MolVec", false, false)
  // "null" for bytes that are not a sequence; an unreadable element is an
  // empty molecule, a null marker null.
  std::string BytesToJSON(const KxBytes& bytes) const override;
  KxBytes JSONToBytes(const std::string& text) const override;
  KxBytes ValueToBytes(const void* value) const override;
};

// The same handler under another class name; nothing creates or registers
// one.
class KxROCMolType : public KxFieldType<KxMol> {};

template <>
struct KxHandlerOf<KxMolVec> {
  using type = KxVectorFieldType<KxMol>;
};

bool KxMolFromFieldBytes(const KxBytes& bytes, KxMol& mol);
bool KxMolsFromFieldBytes(const KxBytes& bytes, KxMolVec& mols);

template <>
struct KxValueCodec<KxMol> {
  static constexpr bool kStoredAsBytes = false;
  static bool Decode(const KxBytes& bytes, KxMol& out) { return KxMolFromFieldBytes(bytes, out); }
};
template <>
struct KxValueCodec<KxMolVec> {
  static constexpr bool kStoredAsBytes = false;
  static bool Decode(const KxBytes& bytes, KxMolVec& out) { return KxMolsFromFieldBytes(bytes, out); }
};

}  // namespace KxData
