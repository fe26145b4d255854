#pragma once
// Test helpers for InChI: one-call generation and reading, SD records and
// their data items. Molecules come from the V2000 reader of the perception
// test helpers (ReadV2000RecordsWithGeometry), which keeps what InChI
// generation reads: coordinates and wedge marks.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace kxtest {

// ReadV2000RecordsWithGeometry.
std::vector<std::unique_ptr<KxChem::KxMolBase>> ReadInChITestRecords(std::string_view sdf,
                                                                     size_t maxRecords = SIZE_MAX);

// The first line of the data item `tag` of one SD record; "" when absent.
std::string SdfDataValue(std::string_view record, std::string_view tag);

// KxCreateInChI (or KxCreateInChIKey) with the options of `flavor`.
std::string InChIOf(const KxChem::KxMolBase& mol, unsigned char flavor = 0x82);
std::string InChIKeyOf(const KxChem::KxMolBase& mol, unsigned char flavor = 0x82);

// A new graph molecule read from `smiles` with KxParseSmiles; null when it fails.
std::unique_ptr<KxChem::KxMolBase> MolFromSmiles(const std::string& smiles);

// A new graph molecule read from `inchi` with KxParseInChI; null when it fails.
std::unique_ptr<KxChem::KxMolBase> MolFromInChI(const std::string& inchi);

}  // namespace kxtest
