// The small-molecule CIF block reader.
#include "chem/formats/cif/cif_small_read.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string_view>

#include <strings.h>

#include "chem/formats/cif/cif_assembly.h"
#include "chem/formats/cif/cif_read.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

constexpr const char* kCellItems[6] = {"_cell_length_a",   "_cell_length_b",  "_cell_length_c",
                                       "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

constexpr double kDegree = 0.017453292519943295;

bool HoldsFullCell(const KxCIFTextBlock& block) {
  for (const char* item : kCellItems)
    if (!KxCIFFindPair(block, item)) return false;
  return true;
}

// The first of `items` the block holds as a single item, or null.
const std::string* FirstPair(const KxCIFTextBlock& block, std::initializer_list<const char*> items) {
  for (const char* item : items)
    if (const std::string* value = KxCIFFindPair(block, item)) return value;
  return nullptr;
}

// The leading decimal integer of `text`, as atoi reads it; 0 for a text
// that does not begin with one and for a value outside 32 bits.
uint32_t LeadingNumber(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0 || value < 0 || value > std::numeric_limits<uint32_t>::max()) return 0;
  return static_cast<uint32_t>(value);
}

void AppendOperators(const std::vector<const std::string*>& values, std::vector<std::string>& operators) {
  for (const std::string* value : values) {
    std::string op;
    op.reserve(value->size());
    for (char c : *value)
      if (c != '\'') op.push_back(c);
    operators.push_back(std::move(op));
  }
}

std::string TitleFor(const kxmolistream& in, const std::string& candidate) {
  if (candidate != "I" && candidate != "global") return candidate;
  const std::string& file = in.GetFileName();
  const size_t dot = file.find('.');
  return dot == std::string::npos || dot == 0 ? std::string() : file.substr(0, dot);
}

}  // namespace

bool NamesAStructure(const KxCIFDocument& doc) {
  // What a structure's block holds and journal or author data (the
  // data_global block of a journal's file) does not: the compound's name or
  // formula, its cell, its space group, its atom sites.
  static constexpr std::string_view kStructureItems[] = {"_chemical_", "_cell_",  "_symmetry_", "_space_group_",
                                                         "_atom_site_"};
  for (const KxCIFTextBlock& block : doc)
    for (const KxCIFTextItem& item : block.items)
      for (const std::string& tag : item.tags)
        for (std::string_view prefix : kStructureItems)
          if (tag.size() > prefix.size() && strncasecmp(tag.c_str(), prefix.data(), prefix.size()) == 0) return true;
  return false;
}

bool HasUnitCellItems(const KxCIFDocument& doc) {
  for (const KxCIFTextBlock& block : doc)
    if (HoldsFullCell(block)) return true;
  return false;
}

bool GetSymmetryFromCif(std::string& cellSetting, std::string& nameHM, std::string& nameHall, uint32_t& number,
                        std::vector<std::string>& operators, const KxCIFDocument& doc) {
  cellSetting = nameHM = nameHall = "?";
  number = 0;
  operators.clear();
  for (const KxCIFTextBlock& block : doc) {
    if (const std::string* v = FirstPair(block, {"_symmetry_cell_setting", "_space_group_crystal_system"}))
      cellSetting = *v;
    if (const std::string* v = FirstPair(block, {"_symmetry_space_group_name_H-M", "_space_group_name_H-M_alt"}))
      nameHM = *v;
    if (const std::string* v = FirstPair(block, {"_space_group_name_Hall"})) nameHall = *v;
    const std::string* numberText =
        FirstPair(block, {"_symmetry_Int_Tables_number", "_symmetry_int_tables_number", "_space_group_IT_number"});
    if (numberText && !numberText->empty()) number = LeadingNumber(*numberText);
    std::vector<const std::string*> values = KxCIFFindValues(block, "_symmetry_equiv_pos_as_xyz");
    if (values.empty()) values = KxCIFFindValues(block, "_space_group_symop_operation_xyz");
    AppendOperators(values, operators);
    if (!operators.empty()) return true;
  }
  return false;
}

bool GetUnitCellFromCif(const KxCIFDocument& doc, std::vector<double>& cell) {
  cell.clear();
  cell.reserve(6);
  const KxCIFTextBlock* found = nullptr;
  for (const KxCIFTextBlock& block : doc)
    if (HoldsFullCell(block)) {
      found = &block;
      break;
    }
  if (!found) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unit Cell Parameters missing from cif file!");
    return false;
  }
  double v[6] = {};
  for (int i = 0; i < 3; ++i) {
    const std::string& text = *KxCIFFindPair(*found, kCellItems[i]);
    if (!CifValueToDouble(v[i], text)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "bad %s string: %s", kCellItems[i], text.c_str());
      return false;
    }
  }
  // Written so that a NaN is refused too.
  if (!(v[0] >= 0 && v[1] >= 0 && v[2] >= 0)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "unit cell sides a,b,c (%f %f %f) are out of range", v[0], v[1],
                            v[2]);
    return false;
  }
  for (int i = 3; i < 6; ++i) {
    const std::string& text = *KxCIFFindPair(*found, kCellItems[i]);
    if (!CifValueToDouble(v[i], text)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "bad %s string: %s", kCellItems[i], text.c_str());
      return false;
    }
  }
  static constexpr const char* kAngleNames[3] = {"alpha", "beta", "gamma"};
  for (int i = 3; i < 6; ++i)
    if (!(v[i] >= 0 && v[i] <= 180)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "unit cell angle %s ( %f ) out of range", kAngleNames[i - 3],
                              v[i]);
      return false;
    }
  cell.assign({v[0], v[1], v[2], v[3] * kDegree, v[4] * kDegree, v[5] * kDegree});
  return true;
}

void GetExtraCifFields(const KxCIFDocument& doc, KxCifExtraFields& extra) {
  static constexpr const char* kItems[] = {
      "_chemical_formula_moiety",   "_chemical_formula_weight", "_chemical_name_systematic",
      "_chemical_name_common",      "_cell_volume",             "_exptl_crystal_description",
      "_diffrn_ambient_temperature", "_diffrn_special_details", "_refine_special_details",
      "_refine_ls_R_factor_gt",     "_refine_ls_wR_factor_gt"};
  for (const KxCIFTextBlock& block : doc)
    for (const char* item : kItems)
      if (const std::string* value = KxCIFFindPair(block, item)) {
        std::string text = *value;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        extra.emplace_back(item, std::move(text));
      }
}

void ReadCifFileData(CifFileData& data, const KxCIFDocument& doc, const std::string& title, unsigned int flavor) {
  data.ok = false;
  data.entry = KxCifFileEntry();
  data.sites = CifFileAtomSites();
  std::string setting, nameHM, nameHall;
  uint32_t number = 0;
  std::vector<std::string> operators;
  if (!GetSymmetryFromCif(setting, nameHM, nameHall, number, operators, doc)) return;
  std::vector<double> cell;
  if (!GetUnitCellFromCif(doc, cell)) return;
  KxCifExtraFields extra;
  GetExtraCifFields(doc, extra);
  data.entry = KxCifFileEntry(title, setting, nameHM, nameHall, number, cell, operators, extra);
  if (!data.entry.valid) return;
  std::vector<double> m;
  if (!GetUnitCellMatrix(data.entry, m)) return;
  if (!GetCifFileAtomSites(data.sites, doc, flavor, m)) return;
  data.sites.valid = true;
  data.ok = true;
}

bool BuildMolFromCifFileData(const CifFileData& data, KxMolBase& mol) {
  if (!data.ok) return false;
  std::vector<double> m;
  if (!GetUnitCellMatrix(data.entry, m)) return false;
  AddCifFileAtomSitesToMol(mol, true, data.entry.title, data.sites.kept, m);
  if (!AssembleFragmentsByLatticeTranslation(mol, m)) return false;
  return SetCifFileEntryOnMol(data.entry, mol);
}

bool KxReadCrystalCIFDataBlock(kxmolistream& in, KxMolBase& mol, const std::string& name, const std::string& text,
                               unsigned int flavor) {
  std::string candidate = name;
  if (candidate.size() > 8 && candidate.compare(0, 8, "CSD_CIF_") == 0) candidate.erase(0, 8);
  // Nothing that the parser or the checks throw may leave the reader: bad
  // input is a warning and a skipped record.
  try {
    KxCIFDocument doc;
    std::string error;
    if (!KxReadCIFStrict(text, doc, error)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Failed to parse CIF file, file is potentially incomplete or corrupted: %s",
                              error.c_str());
      return false;
    }
    if (!HasUnitCellItems(doc)) {
      // A block of journal or author data (data_global) is no record. One
      // that names a structure without giving its whole cell is a record
      // cut short, and so is a block other than the global one that the
      // input ends in: a structure's block cut within its journal data
      // before its name.
      const bool inputEnds = in.CarriedLeft() == 0 && !in.HasBytes();
      if (!NamesAStructure(doc) && (!inputEnds || strcasecmp(name.c_str(), "global") == 0)) return true;
      KxErrorHandler::Warning(KxGlobalErrorHandler, "CIF block %s has no complete unit cell: nothing read from it",
                              name.c_str());
      return false;
    }
    CifFileData data;
    ReadCifFileData(data, doc, TitleFor(in, candidate), flavor);
    // A block that gives no atom lost its sites (to the filters, or none
    // were there): the caller passes over only a block without a structure.
    return BuildMolFromCifFileData(data, mol) && mol.NumAtoms() != 0;
  } catch (const std::exception& e) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Failed to parse CIF file, file is potentially incomplete or corrupted: %s", e.what());
  }
  return false;
}

}  // namespace KxChem
