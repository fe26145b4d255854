// Crystal data on molecules: storing, reading back and the crystal rules the
// small-molecule CIF reader and writer share.
#include "chem/formats/cif/crystal_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "system/error_handler.h"
#include "system/generic_data.h"
#include "system/number_text.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

constexpr const char* kCellSetting = "SymmetryCellSetting";
constexpr const char* kNameHM = "SpaceGroupNameHM";
constexpr const char* kNameHall = "SpaceGroupNameHall";
constexpr const char* kNumber = "SpaceGroupNumber";
constexpr const char* kCell = "ABCAlphaBetaGamma";
constexpr const char* kOpsSize = "VecOfSymmopStrings::VecSize";
constexpr const char* kOpsElement = "VecOfSymmopStrings::VecElement ";
constexpr const char* kExtraSize = "ExtraCifFields::VecSize";
constexpr const char* kExtraElement = "ExtraCifFields::VecElement ";

std::string ElementKey(const char* base, size_t i) { return base + std::to_string(i); }

void WarnMissing(const std::string& key) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "KxCifFileEntry: %s missing from mol!", key.c_str());
}

// The strings stored under `sizeKey` and its element keys, in order. False
// with the missing-item warning when the count or an element is absent.
bool ReadStringVector(const KxMolBase& mol, const char* sizeKey, const char* elementBase,
                      std::vector<std::string>& out) {
  if (!mol.HasData(sizeKey)) {
    WarnMissing(sizeKey);
    return false;
  }
  // A stored count of zero gives an empty list and true; otherwise the elements are read as keys 0
  // to count-1, and the first absent key ends the read with its own warning.
  const unsigned int count = *KxSystem::KxGetUIntDataByName(mol, sizeKey);
  for (unsigned int i = 0; i < count; ++i) {
    const std::string key = ElementKey(elementBase, i);
    if (!mol.HasData(key.c_str())) {
      WarnMissing(key);
      return false;
    }
    // Only after the element is found: a hostile count must not reserve.
    out.push_back(KxSystem::KxGetStringDataByName(mol, key.c_str()));
  }
  return true;
}

}  // namespace

bool KxSetUnitCellInfoOnMol(KxMolBase& mol, const std::string& title, const std::string& cellSetting,
                            const std::string& nameHM, const std::string& nameHall, uint32_t number,
                            const std::vector<double>& cell, const std::vector<std::string>& operators,
                            const KxCifExtraFields& extra) {
  using namespace KxSystem;
  // Each item is set in turn and the first failure returns false at once, so items already set
  // stay on the molecule.
  if (!mol.SetTitle(title)) return false;
  if (!KxSetStringDataByName(mol, kCellSetting, cellSetting) || !KxSetStringDataByName(mol, kNameHM, nameHM) ||
      !KxSetStringDataByName(mol, kNameHall, nameHall) || !KxSetUIntDataByName(mol, kNumber, number) ||
      !KxSetDoubleVectorData(mol, KxGetTagId(kCell), cell))
    return false;
  // The count goes in before its elements because the reader asks for the count first and then for
  // exactly that many element keys.
  if (!KxSetUIntDataByName(mol, kOpsSize, static_cast<unsigned int>(operators.size()))) return false;
  for (size_t i = 0; i < operators.size(); ++i)
    if (!KxSetStringDataByName(mol, ElementKey(kOpsElement, i).c_str(), operators[i])) return false;
  if (!KxSetUIntDataByName(mol, kExtraSize, static_cast<unsigned int>(extra.size()))) return false;
  // Each extra field is stored as name "::" value, and the reader splits at the first "::". For
  // example, name "a" and value "b" are stored as "a::b" and read back as "a" and "b".
  for (size_t i = 0; i < extra.size(); ++i)
    if (!KxSetStringDataByName(mol, ElementKey(kExtraElement, i).c_str(), extra[i].first + "::" + extra[i].second))
      return false;
  return true;
}

bool KxGetUnitCellInfoFromMol(std::string& title, std::string& cellSetting, std::string& nameHM,
                              std::string& nameHall, uint32_t& number, std::vector<double>& cell,
                              std::vector<std::string>& operators, KxCifExtraFields& extra, const KxMolBase& mol) {
  using namespace KxSystem;
  // Every output is cleared, and the title is always copied, before any check. On a false return,
  // fields read before the failing step keep what they read and the rest stay empty.
  cellSetting.clear();
  nameHM.clear();
  nameHall.clear();
  number = 0;
  cell.clear();
  operators.clear();
  extra.clear();
  title = mol.GetTitle();
  // The cell setting marks a molecule as carrying crystal data. Without it the read fails quietly,
  // and the name, number and cell are not looked at.
  if (!mol.HasData(kCellSetting)) return false;
  cellSetting = KxGetStringDataByName(mol, kCellSetting);
  if (mol.HasData(kNameHM)) nameHM = KxGetStringDataByName(mol, kNameHM);
  if (mol.HasData(kNameHall)) nameHall = KxGetStringDataByName(mol, kNameHall);
  if (mol.HasData(kNumber)) number = *KxGetUIntDataByName(mol, kNumber);
  if (!mol.HasData(kCell)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxGetUnitCellInfoFromMol: ABCAlphaBetaGamma missing from mol!");
    return false;
  }
  cell = mol.GetData<std::vector<double>>(KxGetTagId(kCell));
  // An angle given in degrees fails here with its own warning, before any operator is read.
  if (!IsValidUnitCell(cell)) return false;
  if (!ReadStringVector(mol, kOpsSize, kOpsElement, operators)) return false;
  std::vector<std::string> fields;
  if (!ReadStringVector(mol, kExtraSize, kExtraElement, fields)) return false;
  extra.reserve(fields.size());
  for (const std::string& field : fields) {
    const size_t sep = field.find("::");
    // A stored field with no "::" is skipped without a warning and does not fail the read.
    if (field.size() < 2 || sep == std::string::npos) continue;
    extra.emplace_back(field.substr(0, sep), field.substr(sep + 2));
  }
  return true;
}

// Cell layout is a, b, c followed by alpha, beta, gamma in radians.
bool IsValidUnitCell(const std::vector<double>& cell) {
  if (cell.size() != 6) return false;
  // Written so that a NaN fails too.
  if (!std::all_of(cell.begin(), cell.end(), [](double v) { return v > 0; })) return false;
  // Any angle above pi is taken as degrees and rejected. A right angle stored as 90 fails, while
  // 1.5708 passes.
  for (int i = 3; i < 6; ++i)
    if (cell[i] > std::numbers::pi) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "unit cell angles must be in radians!");
      return false;
    }
  const double ca = std::cos(cell[3]), cb = std::cos(cell[4]), cg = std::cos(cell[5]);
  // The expression is (V/abc) squared. For all angles pi/2 every cosine is 0 and it gives 1. A
  // flat cell (zero) passes here, while GetUnitCellMatrix and CartesianToFractional need it above
  // zero.
  return 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg >= 0;
}

// Numbers follow the International Tables ranges. 0, and anything above 230, give "?".
std::string GetCrystalSystemNameFromNumber(uint32_t number) {
  if (number >= 1 && number <= 2) return "Triclinic";
  if (number >= 3 && number <= 15) return "Monoclinic";
  if (number >= 16 && number <= 74) return "Orthorhombic";
  if (number >= 75 && number <= 142) return "Tetragonal";
  if (number >= 143 && number <= 167) return "Trigonal";
  if (number >= 168 && number <= 194) return "Hexagonal";
  if (number >= 195 && number <= 230) return "Cubic";
  return "?";
}

// The text is matched without regard to case, so "MONOCLINIC" gives "Monoclinic". "Rhombohedral"
// can come only from the text. Any text that matches no name, including empty text, falls back to
// the number.
std::string GetCrystalSystemName(const std::string& text, uint32_t number) {
  static constexpr const char* kNames[] = {"Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal",
                                           "Trigonal",  "Hexagonal",  "Rhombohedral", "Cubic"};
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* name : kNames) {
    std::string candidate = name;
    // Only the first letter needs lowering, because the rest of each table name is already lower
    // case.
    candidate[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(candidate[0])));
    if (lower == candidate) return name;
  }
  return GetCrystalSystemNameFromNumber(number);
}

// m is row-major 3x3 with the cell vectors as columns: a along x, b in the xy plane. Multiplying m
// by a fractional column gives Cartesian coordinates, which is the inverse of the matrix in
// CartesianToFractional. It rejects the same degenerate cells.
bool GetUnitCellMatrix(const KxCifFileEntry& entry, std::vector<double>& m) {
  m.clear();
  if (!entry.valid || entry.cell.size() != 6) return false;
  const double a = entry.cell[0], b = entry.cell[1], c = entry.cell[2];
  const double ca = std::cos(entry.cell[3]), cb = std::cos(entry.cell[4]), cg = std::cos(entry.cell[5]);
  const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  if (!(v2 > 0)) return false;
  const double sg = std::sin(entry.cell[5]);
  if (std::fabs(sg) < 0.01) return false;
  m.assign(9, 0.0);
  m[0] = a;
  m[1] = b * cg;
  m[2] = c * cb;
  m[4] = b * sg;
  m[5] = c * (ca - cb * cg) / sg;
  m[8] = c * std::sqrt(v2) / sg;
  return true;
}

// A standard uncertainty in parentheses is dropped before parsing, so "1.234(5)" reads as 1.234.
// The conversion's success is returned.
bool CifValueToDouble(double& out, const std::string& text) {
  const size_t paren = text.find('(');
  return KxSystem::KxStringToDouble(paren == std::string::npos ? text : text.substr(0, paren), out);
}

// The title, cell setting, names, number and extra fields are filled whenever the stored data can
// be read. The cell and operators, and valid, only follow when the cell passes IsValidUnitCell and
// at least one operator exists.
KxCifFileEntry::KxCifFileEntry(const KxMolBase& mol) {
  std::string readTitle, setting, nameHM, nameHall;
  uint32_t number = 0;
  std::vector<double> readCell;
  std::vector<std::string> operators;
  KxCifExtraFields extra;
  if (!KxGetUnitCellInfoFromMol(readTitle, setting, nameHM, nameHall, number, readCell, operators, extra, mol))
    return;
  title = std::move(readTitle);
  cellSetting = GetCrystalSystemName(setting, number);
  spaceGroupNameHM = std::move(nameHM);
  spaceGroupNameHall = std::move(nameHall);
  // A number outside 1 to 230 is kept as 0, and the writer omits _symmetry_Int_Tables_number for
  // 0.
  spaceGroupNumber = number >= 1 && number <= 230 ? number : 0;
  extraFields = std::move(extra);
  // Returning here leaves valid untouched and cell and symmetryOperators unassigned, so the
  // writers refuse this entry.
  if (!IsValidUnitCell(readCell) || operators.empty()) return;
  cell = std::move(readCell);
  symmetryOperators = std::move(operators);
  valid = true;
}

KxCifFileEntry::KxCifFileEntry(const std::string& title_, const std::string& cellSettingText,
                               const std::string& nameHM, const std::string& nameHall, uint32_t number,
                               const std::vector<double>& cellParameters, const std::vector<std::string>& operators,
                               const KxCifExtraFields& extra)
    : title(title_),
      cellSetting(GetCrystalSystemName(cellSettingText, number)),
      spaceGroupNameHM(nameHM),
      spaceGroupNameHall(nameHall),
      spaceGroupNumber(number >= 1 && number <= 230 ? number : 0),
      extraFields(extra) {
  // The same rule applies as when building from a molecule: an entry with a bad cell or no
  // operators keeps its names but is not valid.
  if (!IsValidUnitCell(cellParameters) || operators.empty()) return;
  cell = cellParameters;
  symmetryOperators = operators;
  valid = true;
}

bool SetCifFileEntryOnMol(const KxCifFileEntry& entry, KxMolBase& mol) {
  // An invalid entry is refused before anything is written, so the molecule is left unchanged.
  if (!entry.valid) return false;
  return KxSetUnitCellInfoOnMol(mol, entry.title, entry.cellSetting, entry.spaceGroupNameHM,
                                entry.spaceGroupNameHall, entry.spaceGroupNumber, entry.cell,
                                entry.symmetryOperators, entry.extraFields);
}

}  // namespace KxChem
