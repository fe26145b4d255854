#pragma once
// Crystal data of a small-molecule CIF block kept on the molecule read from
// it: unit cell, space group, symmetry operator texts and a few descriptive
// items, stored as generic data of the molecule under fixed tag names so
// that they travel with every copy and can be written out again.
//
//   KxCifFileEntry entry(mol);            // read back; entry.valid tells
//   std::vector<double> m;
//   if (GetUnitCellMatrix(entry, m)) ...  // Cartesian = m * fractional
//
// The operators are kept as text only; nothing here applies them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

using KxCifExtraFields = std::vector<std::pair<std::string, std::string>>;

struct KxCifFileEntry {
  bool valid = false;
  std::string title;
  std::string cellSetting = "?";
  std::string spaceGroupNameHM = "?";
  std::string spaceGroupNameHall = "?";
  uint32_t spaceGroupNumber = 0;
  std::vector<double> cell;  // a, b, c (ångström), alpha, beta, gamma (radians)
  std::vector<std::string> symmetryOperators;
  KxCifExtraFields extraFields;

  KxCifFileEntry() = default;
  // From the crystal data stored on `mol`; invalid when the data is missing,
  // the cell fails IsValidUnitCell or there is no operator. Absent space
  // group names are empty here, a number outside 1 to 230 becomes 0.
  explicit KxCifFileEntry(const KxMolBase& mol);
  // From the items of a block: the crystal system from GetCrystalSystemName,
  // a number outside 1 to 230 kept as 0; cell and operators only when the
  // cell passes the check and there is an operator (then valid).
  KxCifFileEntry(const std::string& title, const std::string& cellSettingText, const std::string& nameHM,
                 const std::string& nameHall, uint32_t number, const std::vector<double>& cellParameters,
                 const std::vector<std::string>& operators, const KxCifExtraFields& extra);
};

// Stores the data as generic items of `mol` (the title as its title). The
// first set that meets an item of another type fails; what was set stays.
// Element items of an earlier, longer store are not removed.
bool KxSetUnitCellInfoOnMol(KxMolBase& mol, const std::string& title, const std::string& cellSetting,
                            const std::string& nameHM, const std::string& nameHall, uint32_t number,
                            const std::vector<double>& cell, const std::vector<std::string>& operators,
                            const KxCifExtraFields& extra);

// Reads them back. False without a message when there is no cell setting;
// false with a warning when the cell, an operator or an extra field is
// missing, and false when the cell fails IsValidUnitCell.
bool KxGetUnitCellInfoFromMol(std::string& title, std::string& cellSetting, std::string& nameHM,
                              std::string& nameHall, uint32_t& number, std::vector<double>& cell,
                              std::vector<std::string>& operators, KxCifExtraFields& extra, const KxMolBase& mol);

// Six positive values, angles at most pi (else the warning "unit cell angles
// must be in radians!"), and a volume factor not below 0.
bool IsValidUnitCell(const std::vector<double>& cell);

// The crystal system named by `text` (any letter case), else the one of the
// space-group number, else "?".
std::string GetCrystalSystemName(const std::string& text, uint32_t number);
std::string GetCrystalSystemNameFromNumber(uint32_t number);

// The 3 x 3 row-major cell matrix: A along x, B in the xy plane. False (and
// `m` empty) for an invalid entry, a volume factor not above 0 or a sine of
// gamma below 0.01.
bool GetUnitCellMatrix(const KxCifFileEntry& entry, std::vector<double>& m);

// A CIF number; a standard uncertainty in parentheses is dropped.
bool CifValueToDouble(double& out, const std::string& text);

// SetCifFileEntryOnMol: false for an invalid entry, else the store above.
bool SetCifFileEntryOnMol(const KxCifFileEntry& entry, KxMolBase& mol);

}  // namespace KxChem
