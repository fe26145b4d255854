/*
 * Thin wrappers that turn the library's generate and parse calls into one call each for tests.
 * Generation writes into a local string and returns it; parsing creates a new graph molecule and
 * hands it to the caller, or frees it and returns null on failure. SdfDataValue reads one data
 * item out of the raw text of an SD record.
 */
#include "chem/inchi/inchi_test_util.h"

#include "chem/inchi/inchi.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/smiles/smiles_parser.h"

namespace kxtest {

using KxChem::KxMolBase;

std::vector<std::unique_ptr<KxMolBase>> ReadInChITestRecords(std::string_view sdf, size_t maxRecords) {
  return ReadV2000RecordsWithGeometry(sdf, maxRecords);
}

// Looks for a line that starts with '>' and contains "<tag>", and returns only the next line with
// any trailing CR removed; for example "> <ID>\nZINC1\r\n" gives "ZINC1". It returns "" when no
// such line is found or when the header is the last line.
std::string SdfDataValue(std::string_view record, std::string_view tag) {
  const std::string header = "<" + std::string(tag) + ">";
  for (size_t pos = 0; pos < record.size();) {
    const size_t nl = record.find('\n', pos);
    const std::string_view line = record.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? record.size() : nl + 1;
    if (line.rfind(">", 0) != 0 || line.find(header) == std::string_view::npos) continue;
    const size_t end = record.find('\n', pos);
    std::string_view value = record.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    return std::string(value);
  }
  return "";
}

std::string InChIOf(const KxMolBase& mol, unsigned char flavor) {
  std::string out;
  KxChem::KxCreateInChI(out, mol, KxChem::KxInChIOptions(flavor));
  return out;
}

std::string InChIKeyOf(const KxMolBase& mol, unsigned char flavor) {
  std::string out;
  KxChem::KxCreateInChIKey(out, mol, KxChem::KxInChIOptions(flavor));
  return out;
}

std::unique_ptr<KxMolBase> MolFromSmiles(const std::string& smiles) {
  std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  // On failure the unique_ptr frees the half-built molecule, so callers only need to check for
  // null.
  if (!KxChem::KxParseSmiles(*mol, smiles, false, false)) return nullptr;
  return mol;
}

std::unique_ptr<KxMolBase> MolFromInChI(const std::string& inchi) {
  std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  if (!KxChem::KxParseInChI(*mol, inchi)) return nullptr;
  return mol;
}

}  // namespace kxtest
