// The small-molecule CIF writer.
#include "chem/formats/cif/cif_small_write.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "chem/formats/cif/cif_text_internal.h"
#include "chem/formats/cif/mmcif_write.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/element_data.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

constexpr double kRadianToDegree = 57.29577951308232;

std::string General(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%g", v);
  return buffer;
}

std::string Item(const char* name, size_t width, const std::string& value) {
  std::string line = name;
  if (line.size() < width) line.append(width - line.size(), ' ');
  return line + value + "\n";
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }

using cif_text_internal::ReplaceAll;

// The data_ name: the title as the mmCIF writer makes it, less anything a
// block name cannot hold (blanks, tabs, line breaks go; a byte outside
// ASCII becomes '_'), so that the block parses and its name is one token.
std::string BlockName(const std::string& title) {
  std::string name = title;
  ReplaceAll(name, " > ", "__DU__");
  ReplaceAll(name, " ", "");
  ReplaceAll(name, "(", "_");
  ReplaceAll(name, ")", "");
  std::string out;
  for (char c : name)
    if (!IsBlankOrControl(c)) out.push_back(static_cast<unsigned char>(c) > 0x7f ? '_' : c);
  return out.empty() ? "unnamed" : out;
}

bool Enclosed(const std::string& v) {
  return v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front();
}

// A space-group name: "?" and a name that arrives quoted (the reader keeps
// raw values) stand as they are; others are quoted, with double quotes when
// the name holds a prime.
std::string QuoteName(const std::string& name) {
  if (name == "?" || Enclosed(name)) return name;
  if (name.find('\n') == std::string::npos) {
    if (name.find('\'') == std::string::npos) return "'" + name + "'";
    if (name.find('"') == std::string::npos) return "\"" + name + "\"";
  }
  // A text field, which must open at the start of a line.
  return "\n;" + name + "\n;";
}

// A site label as one token: a label that is empty is made from the element
// and the site number; blanks and control characters become '_', and a
// label starting like CIF syntax is quoted.
std::string SafeLabel(const std::string& label, unsigned int atomicNum, size_t index) {
  if (label.empty()) {
    const char* symbol = KxGetAtomicSymbol(atomicNum);
    return (*symbol ? symbol : "X") + std::to_string(index + 1);
  }
  std::string out = label;
  for (char& c : out)
    if (IsBlankOrControl(c)) c = '_';
  const char first = out[0];
  const bool reserved = first == '_' || first == '#' || first == '$' || first == '\'' || first == '"' ||
                        first == '[' || first == ']' || first == ';' || out == "?" || out == "." ||
                        out.compare(0, 5, "data_") == 0 || out.compare(0, 5, "save_") == 0 || out == "loop_" ||
                        out == "global_" || out == "stop_";
  if (!reserved) return out;
  return out.find('\'') == std::string::npos ? "'" + out + "'" : "\"" + out + "\"";
}

void WarnUnableToWrite(const KxMolBase& mol, const kxmolostream& out) {
  const char* title = mol.GetTitle();
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to write %s to a %s", title ? title : "",
                          KxFormatName(out.GetFormat()));
}

}  // namespace

bool CartesianToFractional(const KxCifFileEntry& entry, std::vector<double>& fractional,
                           const std::vector<double>& cartesian) {
  fractional.clear();
  if (!entry.valid || entry.cell.size() != 6 || cartesian.empty() || cartesian.size() % 3 != 0) return false;
  const double a = entry.cell[0], b = entry.cell[1], c = entry.cell[2];
  const double ca = std::cos(entry.cell[3]), cb = std::cos(entry.cell[4]), cg = std::cos(entry.cell[5]);
  const double sg = std::sin(entry.cell[5]);
  const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  if (!(v2 > 0) || std::fabs(sg) < 0.01) return false;
  const double v = std::sqrt(v2);
  const double m[9] = {1 / a, -cg / (a * sg), (ca * cg - cb) / (a * v * sg),
                       0,     1 / (b * sg),   (cb * cg - ca) / (b * v * sg),
                       0,     0,              sg / (c * v)};
  fractional.reserve(cartesian.size());
  for (size_t i = 0; i < cartesian.size(); i += 3)
    for (int row = 0; row < 3; ++row)
      fractional.push_back(m[3 * row] * cartesian[i] + m[3 * row + 1] * cartesian[i + 1] +
                           m[3 * row + 2] * cartesian[i + 2]);
  return true;
}

namespace {

// The sites, with a coordinate that is not finite taken as 0 (`nonFinite`
// set): no reader takes "inf" or "nan" for a number. A fractional one is
// not finite when a cell length is too small to invert. The coordinates
// stand by atom index, which runs beyond the atom count once atoms were
// deleted.
bool AtomSites(const KxCifFileEntry& entry, std::vector<CifFileAtomSite>& sites, const KxMolBase& mol,
               bool& nonFinite) {
  sites.clear();
  if (!entry.valid) return false;
  std::vector<double> xyz(3 * static_cast<size_t>(mol.GetMaxAtomIdx()));
  if (xyz.empty() || !mol.GetCoords(xyz.data())) return false;
  std::vector<const KxAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    atoms.push_back(&it->Current());
  for (const KxAtomBase* atom : atoms)
    for (size_t k = 0; k < 3; ++k) {
      double& c = xyz[3 * size_t{atom->GetIdx()} + k];
      c = KxFiniteCoordinate(c, nonFinite);
    }
  std::vector<double> frac;
  if (!CartesianToFractional(entry, frac, xyz)) return false;
  sites.reserve(atoms.size());
  for (const KxAtomBase* atom : atoms) {
    const double* f = frac.data() + 3 * size_t{atom->GetIdx()};
    sites.emplace_back(atom->GetName(), atom->GetAtomicNum(), KxFiniteCoordinate(f[0], nonFinite),
                       KxFiniteCoordinate(f[1], nonFinite), KxFiniteCoordinate(f[2], nonFinite));
  }
  return true;
}

}  // namespace

bool MolToAtomSites(const KxCifFileEntry& entry, std::vector<CifFileAtomSite>& sites, const KxMolBase& mol) {
  bool nonFinite = false;
  return AtomSites(entry, sites, mol, nonFinite);
}

namespace {

bool CrystalText(const KxMolBase& mol, const KxCifFileEntry& entry, const std::string& name, std::string& text) {
  text.clear();
  if (!entry.valid) return false;
  text = "data_" + name + "\n\n";
  text += Item("_symmetry_cell_setting", 34, entry.cellSetting);
  text += Item("_symmetry_space_group_name_H-M", 34, QuoteName(entry.spaceGroupNameHM));
  text += Item("_space_group_name_Hall", 25, QuoteName(entry.spaceGroupNameHall));
  if (entry.spaceGroupNumber != 0)
    text += Item("_symmetry_Int_Tables_number", 34, std::to_string(entry.spaceGroupNumber));
  const auto& ops = entry.symmetryOperators;
  if (!ops.empty()) {
    text += "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n";
    for (size_t i = 0; i < ops.size(); ++i)
      text += (ops.size() >= 10 && i < 9 ? " " : "") + std::to_string(i + 1) + " '" + ops[i] + "'\n";
  }
  text += "\n";
  if (entry.cell.size() == 6) {
    static constexpr const char* kNames[6] = {"_cell_length_a",   "_cell_length_b",  "_cell_length_c",
                                              "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    for (int i = 0; i < 6; ++i) text += Item(kNames[i], 34, General(i < 3 ? entry.cell[i] : entry.cell[i] * kRadianToDegree));
  }
  text += "\n";
  std::vector<CifFileAtomSite> sites;
  bool nonFinite = false;
  const bool made = AtomSites(entry, sites, mol, nonFinite);
  if (nonFinite) KxWarnNonFiniteCoordinates(mol);
  if (made && !sites.empty()) {
    text += "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
            "_atom_site_fract_z\n";
    for (size_t i = 0; i < sites.size(); ++i) {
      const CifFileAtomSite& s = sites[i];
      const char* symbol = KxGetAtomicSymbol(s.atomicNum);
      // A dummy atom has no symbol; "?" keeps the column.
      text += SafeLabel(s.label, s.atomicNum, i) + " " + (*symbol ? symbol : "?") + " " + General(s.frac[0]) + " " +
              General(s.frac[1]) + " " + General(s.frac[2]) + "\n";
    }
  }
  return true;
}

}  // namespace

bool KxCrystalCIFText(const KxMolBase& mol, const KxCifFileEntry& entry, std::string& text) {
  return CrystalText(mol, entry, BlockName(mol.GetTitle()), text);
}

bool KxWriteCrystalCIFFile(kxmolostream& out, KxMolBase& mol, unsigned int) {
  const KxCifFileEntry entry(mol);
  std::string text;
  // Blocks of one name make a file that readers refuse (or read
  // ambiguously): each block on a stream gets a name of its own.
  if (!entry.valid || !CrystalText(mol, entry, KxTakeCIFBlockName(out, BlockName(mol.GetTitle())), text)) {
    WarnUnableToWrite(mol, out);
    return false;
  }
  const size_t written = out.GetStream().write(text.data(), text.size());
  if (written != text.size() || !out.IsGood()) {
    WarnUnableToWrite(mol, out);
    return false;
  }
  return true;
}

}  // namespace KxChem
