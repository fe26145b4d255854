/*
 * Converts molecule field values between molecules, stored bytes and JSON, for both the single and
 * the sequence handler. Writing goes through WriteMolBytes and reading through ReadMolBytes, and
 * both turn an out-of-memory condition into a false result. Sequences use the shared
 * optional-sequence codec, with ReadMolElement for each present element. KxMolFromFieldBytes and
 * KxMolsFromFieldBytes give the value codecs these same reading paths.
 */
#include "dataflow/mol_field_types.h"

#include "chem/dispatch/buffer_conversion.h"
#include "chem/formats/json/json_mol.h"
#include "chem/streams/format_table.h"
#include "dataflow/dataflow_internal.h"

namespace KxData {

using namespace KxChem;

namespace {

// Passed to the molecule JSON writer for every document produced here; the tests build their
// expected JSON with the same value.
constexpr unsigned kMolJSONFlags = 0x57FF;

// Only std::bad_alloc is caught; any other exception leaves the function.
bool WriteMolBytes(const KxMol& mol, unsigned format, std::string& out) {
  try {
    return KxWriteMCMolToString(out, format, 0, true, mol.Get());
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Always read as format 14: the tagged binary reader takes the compressed
// records of format 25 as well.
bool ReadMolBytes(const std::string& bytes, KxMol& mol) {
  try {
    return KxReadMCMolFromBuffer(mol.Get(), KxFormat::KXB, 0, true, bytes);
  } catch (const std::bad_alloc&) {
    // The failed read may have left a partly filled molecule, so it is replaced by a new empty one
    // before returning false.
    mol = KxNewMCMol(KxMCMolBaseType::Float);
    return false;
  }
}

// A stored element that cannot be read is an empty molecule, not absent.
std::optional<KxMol> ReadMolElement(const std::string& bytes) {
  KxMol mol = KxNewMCMol(KxMCMolBaseType::Float);
  // Also resets after an ordinary failure, so a damaged element never carries partial content.
  if (!ReadMolBytes(bytes, mol)) mol = KxNewMCMol(KxMCMolBaseType::Float);
  return mol;
}

std::string MolJSON(KxMol& mol) { return KxMCMolToJSONString(mol.Get(), kMolJSONFlags); }

}  // namespace

KxBytes KxFieldType<KxMol>::ValueToBytes(const void* value) const {
  std::string out;
  // A single value is written as KXZ. A write failure yields empty bytes, which the readers here
  // treat as no molecule.
  return WriteMolBytes(*static_cast<const KxMol*>(value), KxFormat::KXZ, out) ? KxBytesOf(out) : KxBytes{};
}

std::string KxFieldType<KxMol>::BytesToJSON(const KxBytes& bytes) const {
  KxMol mol = KxNewMCMol(KxMCMolBaseType::Float);
  if (!bytes.empty()) ReadMolBytes(KxStringOf(bytes), mol);  // the JSON shows what the read left
  return MolJSON(mol);
}

KxBytes KxFieldType<KxMol>::JSONToBytes(const std::string& text) const {
  KxMol mol = KxNewMCMol(KxMCMolBaseType::Float);
  // Unparsable JSON gives empty bytes; otherwise the molecule is written exactly as ValueToBytes
  // would write it.
  if (!KxJSONStringToMCMol(mol.Get(), text)) return {};
  return ValueToBytes(&mol);
}

KxBytes KxVectorFieldType<KxMol>::ValueToBytes(const void* value) const {
  // Each present element is written as KXB, not the KXZ used for a single value, so the same
  // molecule's bytes differ between the two fields.
  return KxEncodeOptionalSequence(*static_cast<const KxMolVec*>(value), [](const KxMol& m, std::string& out) {
    return WriteMolBytes(m, KxFormat::KXB, out);
  });
}

std::string KxVectorFieldType<KxMol>::BytesToJSON(const KxBytes& bytes) const {
  KxMolVec mols;
  if (!KxDecodeOptionalSequence(bytes, mols, ReadMolElement)) return "null";
  return KxOptionalSequenceJSON(mols, MolJSON);
}

KxBytes KxVectorFieldType<KxMol>::JSONToBytes(const std::string& text) const {
  std::vector<std::string> elements;
  if (!KxJSONValueArrayElements(text, elements)) return {};
  KxMolVec mols;
  mols.reserve(elements.size());
  for (const std::string& e : elements) {
    // A JSON null element becomes an absent element (an empty optional), which is written as the
    // null marker.
    if (e == "null") {
      mols.emplace_back();
      continue;
    }
    KxMol mol = KxNewMCMol(KxMCMolBaseType::Float);
    KxJSONToMCMol(mol.Get(), e.c_str());  // kept whether or not the fill succeeded
    mols.emplace_back(std::move(mol));
  }
  return ValueToBytes(&mols);
}

bool KxMolFromFieldBytes(const KxBytes& bytes, KxMol& mol) {
  // Empty bytes fail without reading and leave mol unchanged.
  return !bytes.empty() && ReadMolBytes(KxStringOf(bytes), mol);
}

bool KxMolsFromFieldBytes(const KxBytes& bytes, KxMolVec& mols) {
  return KxDecodeOptionalSequence(bytes, mols, ReadMolElement);
}

}  // namespace KxData
