#include "chem/inchi/inchi_test_util.h"

#include <charconv>
#include <map>

#include "chem/inchi/inchi.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/element_data.h"

namespace kxtest {

using KxChem::KxAtomBase;
using KxChem::KxBondBase;
using KxChem::KxMolBase;

namespace {

bool ParseIntField(std::string_view line, size_t pos, size_t width, int& out) {
  if (pos >= line.size()) return false;
  std::string_view f = line.substr(pos, width);
  while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
  while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
  if (f.empty()) return false;
  return std::from_chars(f.data(), f.data() + f.size(), out).ec == std::errc();
}

bool ParseRealField(std::string_view line, size_t pos, size_t width, double& out) {
  if (pos >= line.size()) return false;
  std::string s(line.substr(pos, width));
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end != s.c_str();
}

unsigned LowestValenceAtLeast(unsigned z, unsigned valence) {
  static const std::map<unsigned, std::vector<unsigned>> kValences = {
      {5, {3}}, {6, {4}}, {7, {3, 5}}, {8, {2}}, {15, {3, 5}}, {16, {2, 4, 6}},
      {9, {1}}, {17, {1}}, {35, {1}}, {53, {1}}};
  const auto it = kValences.find(z);
  if (it == kValences.end()) return valence;
  for (unsigned v : it->second)
    if (v >= valence) return v;
  return valence;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::unique_ptr<KxMolBase> ParseRecord(const std::vector<std::string_view>& lines) {
  if (lines.size() < 4) return nullptr;
  int na = 0, nb = 0;
  if (!ParseIntField(lines[3], 0, 3, na) || !ParseIntField(lines[3], 3, 3, nb)) return nullptr;
  if (na < 0 || nb < 0 || lines.size() < 4u + na + nb || lines[3].find("V2000") == std::string_view::npos)
    return nullptr;
  std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  mol->SetTitle(std::string(lines[0]));
  std::vector<KxAtomBase*> atoms;
  std::vector<double> xyz;
  static constexpr int kCharge[8] = {0, 3, 2, 1, 0, -1, -2, -3};
  bool any3D = false;
  for (int i = 0; i < na; ++i) {
    const std::string_view l = lines[4 + i];
    if (l.size() < 34) return nullptr;
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      if (!ParseRealField(l, 10 * k, 10, c[k])) return nullptr;
    any3D = any3D || c[2] != 0.0;
    std::string sym(l.substr(31, 3));
    sym.erase(sym.find_last_not_of(' ') + 1);
    KxAtomBase* a = mol->NewAtom(KxChem::KxGetAtomicNum(sym.c_str()));
    if (sym == "D") a->SetIsotope(2);
    if (sym == "T") a->SetIsotope(3);
    int code = 0;
    if (ParseIntField(l, 36, 3, code) && code >= 0 && code < 8) a->SetFormalCharge(kCharge[code]);
    atoms.push_back(a);
    xyz.insert(xyz.end(), c, c + 3);
  }
  for (int i = 0; i < nb; ++i) {
    const std::string_view l = lines[4 + na + i];
    int b = 0, e = 0, t = 0, st = 0;
    if (!ParseIntField(l, 0, 3, b) || !ParseIntField(l, 3, 3, e) || !ParseIntField(l, 6, 3, t)) return nullptr;
    if (b < 1 || e < 1 || b > na || e > na || b == e) return nullptr;
    const unsigned order = t >= 1 && t <= 3 ? static_cast<unsigned>(t) : 1;
    KxBondBase* bond = mol->NewBond(atoms[b - 1], atoms[e - 1], order);
    bond->SetIntType(t == 4 ? 5 : order);
    ParseIntField(l, 9, 3, st);
    unsigned mark = 0;
    if (order == 1 && st == 1) mark = 2;       // wedge
    else if (order == 1 && st == 6) mark = 1;  // hash
    else if (order == 1 && st == 4) mark = 5;  // wavy
    else if (order == 2 && st == 3) mark = 6;  // either double
    if (mark) bond->SetData<unsigned int>(55u, mark);
  }
  for (size_t k = 4u + na + nb; k < lines.size(); ++k) {
    const std::string_view l = lines[k];
    if (l.rfind("M  END", 0) == 0) break;
    const bool chg = l.rfind("M  CHG", 0) == 0, iso = l.rfind("M  ISO", 0) == 0;
    if (!chg && !iso) continue;
    int n = 0;
    if (!ParseIntField(l, 6, 3, n)) continue;
    for (int j = 0; j < n; ++j) {
      int at = 0, v = 0;
      if (!ParseIntField(l, 9 + 8 * j, 4, at) || !ParseIntField(l, 13 + 8 * j, 4, v) || at < 1 || at > na) break;
      if (chg) atoms[at - 1]->SetFormalCharge(v);
      else if (v > 0) atoms[at - 1]->SetIsotope(static_cast<unsigned>(v));
    }
  }
  for (KxAtomBase* a : atoms) {
    const unsigned z = a->GetAtomicNum();
    if (z == 0 || z == 1 || a->GetExplicitHCount() != 0) continue;
    const int charge = a->GetFormalCharge();
    int v = static_cast<int>(a->GetExplicitValence());
    if (z == 6 && charge != 0) v += 1;
    else if ((z == 7 || z == 8 || z == 15 || z == 16) && charge > 0) v -= charge;
    else v += charge < 0 ? -charge : 0;
    if (v < 0) v = 0;
    const unsigned target = LowestValenceAtLeast(z, static_cast<unsigned>(v));
    a->SetImplicitHCount(target > static_cast<unsigned>(v) ? target - static_cast<unsigned>(v) : 0);
  }
  mol->SetCoords(xyz.data());
  mol->SetDimension(any3D ? 3 : 2);
  return mol;
}

}  // namespace

std::vector<std::string_view> SdfRecords(std::string_view sdf) {
  std::vector<std::string_view> records;
  size_t start = 0;
  while (start < sdf.size()) {
    size_t pos = start;
    size_t stop = std::string_view::npos;
    while (pos < sdf.size()) {
      const size_t nl = sdf.find('\n', pos);
      const std::string_view line = sdf.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      pos = nl == std::string_view::npos ? sdf.size() : nl + 1;
      if (line.rfind("$$$$", 0) == 0) {
        stop = pos;
        break;
      }
    }
    if (stop == std::string_view::npos) stop = sdf.size();
    records.push_back(sdf.substr(start, stop - start));
    start = stop;
  }
  return records;
}

std::vector<std::unique_ptr<KxMolBase>> ReadInChITestRecords(std::string_view sdf, size_t maxRecords) {
  std::vector<std::unique_ptr<KxMolBase>> mols;
  for (std::string_view record : SdfRecords(sdf)) {
    if (mols.size() >= maxRecords) break;
    if (auto mol = ParseRecord(Lines(record))) mols.push_back(std::move(mol));
  }
  return mols;
}

std::string SdfDataValue(std::string_view record, std::string_view tag) {
  const std::vector<std::string_view> lines = Lines(record);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string_view l = lines[i];
    if (l.rfind(">", 0) != 0) continue;
    const size_t open = l.find('<');
    const size_t close = l.find('>', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) continue;
    if (l.substr(open + 1, close - open - 1) == tag) return std::string(lines[i + 1]);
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

std::unique_ptr<KxMolBase> MolFromInChI(const std::string& inchi) {
  std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  if (!KxChem::KxParseInChI(*mol, inchi)) return nullptr;
  return mol;
}

}  // namespace kxtest
