#include "chem/formats/pdb/pdb_read.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "chem/biopolymer/link_bond.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/streams/format_entry_points.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/generic_data_holder.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

// Columns `first` to `last` (from 1) of the line, shortened or empty where
// the line ends first.
std::string_view Cols(std::string_view line, size_t first, size_t last) {
  if (first - 1 >= line.size()) return {};
  return line.substr(first - 1, last - first + 1);
}

// One column; a blank beyond the end of the line.
char Col(std::string_view line, size_t column) { return column - 1 < line.size() ? line[column - 1] : ' '; }

bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return TrimRight(s);
}

// The numeric field as the scanf family sees it: at most `width` (and 11)
// characters, leading white space skipped, then an optional sign.
std::string_view NumberText(std::string_view text, size_t width, bool& negative) {
  text = text.substr(0, std::min<size_t>({width, 11, text.size()}));
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace

double KxPDBParseDouble(std::string_view text, size_t width) {
  bool negative;
  const std::string_view t = NumberText(text, width, negative);
  if (t.empty() || t.front() == '+' || t.front() == '-') return 0.0;
  double value = 0.0;
  const auto r = fast_float::from_chars(t.data(), t.data() + t.size(), value);
  if (r.ec != std::errc() || r.ptr == t.data()) return 0.0;
  return negative ? -value : value;
}

int32_t KxPDBParseInt(std::string_view text, size_t width) {
  bool negative;
  const std::string_view t = NumberText(text, width, negative);
  int64_t magnitude = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), magnitude);
  if (r.ec != std::errc() || r.ptr == t.data() || magnitude < 0) return 0;
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

void KxPDBExpandTabs(char* buffer, size_t& length) {
  const void* tab = std::memchr(buffer, '\t', length);
  if (!tab) return;
  char out[81];
  size_t first = static_cast<size_t>(static_cast<const char*>(tab) - buffer);
  std::memcpy(out, buffer, first);
  size_t n = first;
  for (size_t i = first; i < length && n < 80; ++i) {
    if (buffer[i] != '\t') {
      out[n++] = buffer[i];
      continue;
    }
    const size_t next = std::min<size_t>((n / 8 + 1) * 8, 80);
    while (n < next) out[n++] = ' ';
  }
  std::memcpy(buffer, out, n);
  buffer[n] = '\0';
  length = n;
}

void KxReadPDBAtom(std::string_view line, KxMolBase& mol, int32_t model, int32_t fragment, unsigned int flavor,
                   bool hetero, KxPDBSerialMap& serials) {
  const std::string_view atomName = Cols(line, 13, 16);
  const std::string_view residueName = Cols(line, 18, 20);
  const char altLoc = Col(line, 17);
  if (!(flavor & KxIFlavor::PDB::AllAlternates)) {
    if ((altLoc != ' ' && altLoc != 'A' && altLoc != '1') || StartsWith(atomName, " Q") || residueName == "DUM" ||
        Cols(line, 31, 54) == "9999.0009999.0009999.000")
      return;
  }
  KxAtomBase* atom = mol.NewAtom(0u);
  if (!atom) return;
  KxGetPDBAtomElement(line, *atom);
  const float xyz[3] = {static_cast<float>(KxPDBParseDouble(Cols(line, 31, 38), 8)),
                        static_cast<float>(KxPDBParseDouble(Cols(line, 39, 46), 8)),
                        static_cast<float>(KxPDBParseDouble(Cols(line, 47, 54), 8))};
  mol.SetCoords(atom, xyz);
  char name[5] = {};
  std::memcpy(name, atomName.data(), atomName.size());
  atom->SetName(name);

  const int32_t serial = KxPDBParseInt(Cols(line, 7, 11), 5);
  const auto [entry, added] = serials.try_emplace(serial, atom);
  if (!added && atom->GetAtomicNum() != 1) entry->second = atom;

  KxResidue r;
  r.hetero = hetero;
  if (line.size() >= 60) {
    const float occupancy = static_cast<float>(KxPDBParseDouble(Cols(line, 55, 60), 6));
    if (flavor & KxIFlavor::PDB::OccupancyToRadius) atom->SetRadius(occupancy);
    else r.occupancy = occupancy;
  }
  if (line.size() >= 66) {
    const float bfactor = static_cast<float>(KxPDBParseDouble(Cols(line, 61, 67), 7));
    if (flavor & KxIFlavor::PDB::BFactorToCharge) atom->SetPartialCharge(bfactor);
    else r.bfactor = bfactor;
    if ((flavor & KxIFlavor::PDB::FormalCharges) && line.size() >= 79) {
      int charge = KxPDBParseInt(Cols(line, 79, 79), 1);
      if (line.size() >= 80 && line[79] == '-') charge = -charge;
      atom->SetFormalCharge(charge);
    }
  }
  r.residue_number = KxPDBParseInt(Cols(line, 23, 26), 4);
  r.sequence_index = r.residue_number;
  r.serial_number = serial;
  r.model_number = model;
  r.fragment_number = fragment;
  r.alternate_location = altLoc;
  r.chain_id.assign(1, Col(line, 22));
  r.subchain_id = r.chain_id;
  r.insertion_code = Col(line, 27);
  r.name.assign(residueName);
  KxAtomSetResidue(*atom, r);
}

void KxReadPDBAnisou(std::string_view line, int32_t model, int32_t fragment, KxPDBAnisouMap& anisou) {
  if (line.size() < 70) return;
  const int32_t serial = KxPDBParseInt(Cols(line, 7, 11), 5);
  KxPDBAnisouEntry& e = anisou[serial];
  e.atom_name.assign(Cols(line, 13, 16));
  e.residue.residue_number = KxPDBParseInt(Cols(line, 23, 26), 4);
  e.residue.serial_number = serial;
  e.residue.alternate_location = Col(line, 17);
  e.residue.chain_id.assign(1, Col(line, 22));
  e.residue.insertion_code = Col(line, 27);
  e.residue.model_number = model;
  e.residue.fragment_number = fragment;
  e.residue.name.assign(Cols(line, 18, 20));
  for (size_t k = 0; k < 6; ++k) e.u[k] = KxPDBParseInt(Cols(line, 29 + 7 * k, 35 + 7 * k), 7);
}

void KxReadPDBConect(std::string_view line, KxMolBase& mol, const KxPDBSerialMap& serials) {
  if (line.size() < 16) return;
  const int32_t origin = KxPDBParseInt(Cols(line, 7, 11), 5);
  if (origin == 0) return;
  const auto found = serials.find(origin);
  if (found == serials.end()) return;
  KxAtomBase* a = found->second;
  int32_t lastPartner = 0;
  KxBondBase* lastBond = nullptr;
  int mentions = 0;
  for (size_t k = 0; k < 6 && line.size() >= 16 + 5 * k; ++k) {
    const int32_t partner = KxPDBParseInt(Cols(line, 12 + 5 * k, 16 + 5 * k), 5);
    if (partner == 0) break;
    if (partner == origin) continue;
    if (lastBond && partner == lastPartner) {
      if (mentions < 4) {
        lastBond->SetOrder(lastBond->GetOrder() + 1);
        ++mentions;
      }
      continue;
    }
    const auto p = serials.find(partner);
    if (p == serials.end()) continue;
    KxAtomBase* b = p->second;
    KxBondBase* bond = mol.GetBond(a, b);
    if (!bond) {
      // A metal is bonded only inside its own residue: CONECT records often
      // list coordination to other residues, which are no covalent bonds.
      if ((a->IsMetal() || b->IsMetal()) && !KxInSameResidue(*a, *b)) continue;
      bond = mol.NewBond(a, b, 0);
      if (!bond) continue;
    }
    bond->SetOrder(1);
    lastBond = bond;
    lastPartner = partner;
    mentions = 1;
  }
}

bool KxKeepPDBHeaderRecord(std::string_view line, KxMolBase& mol, unsigned int flavor) {
  if (!(flavor & KxIFlavor::PDB::KeepHeaders) && !StartsWith(line, "CRYST1")) return false;
  line = line.substr(0, 80);
  if (line.empty()) return false;  // a blank line names no record
  const std::string key(line.substr(0, 6));
  const std::string value(TrimRight(line.size() > 6 ? line.substr(6) : std::string_view{}));
  return KxAddPDBData(mol, key, value);
}

namespace {

// A residue bound of a HELIX or SHEET range.
KxResidue RangeResidue(std::string_view record, size_t nameColumn, size_t chainColumn, size_t numberColumn,
                       size_t insertionColumn) {
  KxResidue r;
  r.name.assign(Cols(record, nameColumn, nameColumn + 2));
  r.chain_id.assign(1, Col(record, chainColumn));
  r.residue_number = KxPDBParseInt(Cols(record, numberColumn, numberColumn + 3), 4);
  r.insertion_code = Col(record, insertionColumn);
  r.model_number = 0;
  r.fragment_number = 0;
  return r;
}

void ApplyRange(KxMolBase& mol, const KxResidue& start, const KxResidue& end, int32_t code) {
  if (start.chain_id != end.chain_id) return;
  bool changed = false;
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    const KxResidue& r = KxAtomGetResidue(atom);
    if (r < start || end < r) continue;
    KxResidue copy = r;
    copy.secondary_structure = code;
    KxAtomSetResidue(atom, copy);
    changed = true;
  }
  if (changed) mol.SetPerceived(512, true);
}

int32_t HelixKind(int32_t helixClass) {
  switch (helixClass) {
    case 1: return 10;
    case 3: return 12;
    case 5: return 9;
    case 6: return 138;
    case 7:
    case 8: return 136;
    default: return 8;
  }
}

int32_t Code(uint32_t kind, int32_t number, int32_t strand) {
  const uint32_t bits = kind | ((static_cast<uint32_t>(number) & 0xFFFFu) << 8) |
                        ((static_cast<uint32_t>(strand) & 0xFFu) << 24);
  return static_cast<int32_t>(bits);
}

}  // namespace

void KxApplyPDBHelix(KxMolBase& mol, std::string_view record) {
  if (record.size() < 41) return;
  const int32_t serial = KxPDBParseInt(Cols(record, 8, 10), 3);
  const KxResidue start = RangeResidue(record, 16, 20, 22, 26);
  const KxResidue end = RangeResidue(record, 28, 32, 34, 38);
  const int32_t helixClass = KxPDBParseInt(Cols(record, 39, 40), 2);
  ApplyRange(mol, start, end, Code(static_cast<uint32_t>(HelixKind(helixClass)), serial, 0));
}

void KxApplyPDBSheet(KxMolBase& mol, std::string_view record, int32_t sheet) {
  if (record.size() < 41) return;
  const int32_t strand = KxPDBParseInt(Cols(record, 8, 10), 3);
  const KxResidue start = RangeResidue(record, 18, 22, 23, 27);
  const KxResidue end = RangeResidue(record, 29, 33, 34, 38);
  const int32_t sense = KxPDBParseInt(Cols(record, 39, 40), 2);
  ApplyRange(mol, start, end, Code(sense < 0 ? 32u : 96u, sheet, strand));
}

void KxApplyPDBSecondaryStructure(KxMolBase& mol, const std::vector<std::string>& records) {
  std::vector<std::string> sheetIds;
  for (const std::string& record : records) {
    if (record.size() < 14) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Skipping invalid secondary structure record: %s", record.c_str());
      continue;
    }
    if (StartsWith(record, "SHEET ")) {
      const std::string id(Cols(record, 12, 14));
      auto found = std::find(sheetIds.begin(), sheetIds.end(), id);
      if (found == sheetIds.end()) found = sheetIds.insert(sheetIds.end(), id);
      KxApplyPDBSheet(mol, record, static_cast<int32_t>(found - sheetIds.begin()) + 1);
    } else if (StartsWith(record, "HELIX ")) {
      KxApplyPDBHelix(mol, record);
    }
  }
}

namespace {

// A LINK residue number as a strict decimal conversion would give it; false
// with the conversion's error text.
bool LinkResidueNumber(std::string_view text, int32_t& out, const char*& error) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  const size_t signAt = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') {
    error = "invalid stoi argument";
    return false;
  }
  int64_t magnitude = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) break;
    ++i;
  }
  const int64_t value = text[signAt] == '-' ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) {
    error = "stoi argument out of range";
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

struct LinkSide {
  std::string_view atomName, residueName;
  char altLoc, chain, insertion;
  int32_t number;
  bool Matches(const KxAtomBase& atom) const {
    const KxResidue& r = KxAtomGetResidue(atom);
    return r.chain_id.size() == 1 && r.chain_id[0] == chain && r.residue_number == number &&
           r.alternate_location == altLoc && r.insertion_code == insertion && r.name == residueName &&
           atomName == atom.GetName();
  }
};

}  // namespace

bool KxApplyPDBLinks(KxMolBase& mol) {
  bool result = true;
  IterPtr<KxSDDataPair> pairs(KxGetPDBDataList(mol));
  if (!pairs) return result;
  for (; pairs->IsValid(); pairs->Next()) {
    const KxSDDataPair& pair = pairs->Current();
    if (pair.tag != "LINK  ") continue;
    const std::string& v = pair.value;
    if (v.size() < 50) continue;
    LinkSide first{std::string_view(v).substr(6, 4), std::string_view(v).substr(11, 3), v[10], v[15], v[20], 0};
    LinkSide second{std::string_view(v).substr(36, 4), std::string_view(v).substr(41, 3), v[40], v[45],
                    v.size() > 50 ? v[50] : ' ', 0};
    const char* error = nullptr;
    if (!LinkResidueNumber(std::string_view(v).substr(16, 5), first.number, error) ||
        !LinkResidueNumber(std::string_view(v).substr(46, 5), second.number, error)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid residue number read from LINK record: %s", error);
      KxErrorHandler::Warning(KxGlobalErrorHandler, "  Skipping invalid LINK record: %s", v.c_str());
      continue;
    }
    KxAtomBase* a = nullptr;
    KxAtomBase* b = nullptr;
    for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid() && !(a && b); it->Next()) {
      KxAtomBase* atom = it->CurrentPtr();
      if (first.Matches(*atom)) a = atom;
      else if (second.Matches(*atom)) b = atom;
    }
    if (a && b) result = KxFormLinkBond(a, b, mol) && result;
    else KxErrorHandler::Debug(KxGlobalErrorHandler, "Failed to find atoms matching LINK %s", v.c_str());
  }
  return result;
}

namespace {

// The title rule of COMPND lines, applied to a copy: the line itself is
// kept whole as header data.
void CompoundTitle(std::string_view line, KxMolBase& mol, bool& titleSet) {
  const std::string_view text = line.substr(0, 72);
  if (Cols(line, 7, 10) == "    " && Cols(line, 11, 17) != "MOL_ID:") {
    const std::string_view title = Trim(Cols(text, 11, 72));
    if (!title.empty()) mol.SetTitle(std::string(title));
    titleSet = true;
  } else if (!titleSet && Cols(line, 11, 20) == " MOLECULE:") {
    std::string_view title = Trim(Cols(text, 21, 72));
    if (!title.empty() && title.back() == ';') title.remove_suffix(1);
    if (!title.empty()) mol.SetTitle(std::string(title));
    titleSet = true;
  }
}

struct ReadState {
  int32_t model = 0;
  int32_t fragment = 1;
  bool atomsRead = false;
  bool titleSet = false;
  KxPDBSerialMap serials;
  KxPDBAnisouMap anisou;
  std::vector<std::string> secondary;
};

void AttachAnisou(const ReadState& s) {
  for (const auto& [serial, entry] : s.anisou) {
    const auto found = s.serials.find(serial);
    if (found == s.serials.end()) continue;
    KxAtomBase& atom = *found->second;
    if (!(KxAtomGetResidue(atom) == entry.residue)) continue;
    const int32_t* u = entry.u;
    KxSetAnisou(atom, static_cast<uint32_t>(u[0]), static_cast<uint32_t>(u[1]), static_cast<uint32_t>(u[2]),
                static_cast<uint32_t>(u[3]), static_cast<uint32_t>(u[4]), static_cast<uint32_t>(u[5]));
  }
}

bool Finish(KxMolBase& mol, const ReadState& s) {
  if (!s.atomsRead) return false;
  AttachAnisou(s);
  KxApplyPDBSecondaryStructure(mol, s.secondary);
  KxApplyPDBLinks(mol);
  return true;
}

enum class Stop { None, Molecule, AtTER };

// END, ENDMDL or TER: a stop when its flavour bit is set and atoms were
// read, passed over when set before any atom, a new fragment otherwise.
Stop EndRecord(ReadState& s, unsigned int flavor, unsigned int bit) {
  if (flavor & bit) {
    if (!s.atomsRead) return Stop::None;
    return bit == KxIFlavor::PDB::StopAtTER ? Stop::AtTER : Stop::Molecule;
  }
  ++s.fragment;
  return Stop::None;
}

}  // namespace

bool KxReadPDBRecords(KxPlatform::kxistream& in, KxMolBase& mol, unsigned int flavor) {
  char buffer[81];
  size_t length = 0;
  if (!in.getline(buffer, sizeof buffer, length)) return false;
  ReadState s;
  do {
    std::string_view line(buffer, length);
    Stop stop = Stop::None;
    bool keep = true;
    switch (buffer[0]) {
      case 'A':
        if (StartsWith(line, "ATOM")) {
          KxPDBExpandTabs(buffer, length);
          KxReadPDBAtom({buffer, length}, mol, s.model, s.fragment, flavor, false, s.serials);
          s.atomsRead = true;
          keep = false;
        } else if (StartsWith(line, "ANISOU")) {
          KxPDBExpandTabs(buffer, length);
          if (flavor & KxIFlavor::PDB::KeepHeaders) KxReadPDBAnisou({buffer, length}, s.model, s.fragment, s.anisou);
          keep = false;
        }
        break;
      case 'C':
        if (StartsWith(line, "CONE")) {
          KxPDBExpandTabs(buffer, length);
          KxReadPDBConect({buffer, length}, mol, s.serials);
          keep = false;
        } else if (StartsWith(line, "COMPND")) {
          KxPDBExpandTabs(buffer, length);
          line = {buffer, length};
          CompoundTitle(line, mol, s.titleSet);
        }
        break;
      case 'E':
        if (StartsWith(line, "END")) {
          KxPDBExpandTabs(buffer, length);
          keep = false;
          const char c = length > 3 ? buffer[3] : ' ';
          if (c == ' ') stop = EndRecord(s, flavor, KxIFlavor::PDB::StopAtEND);
          else if (c == 'M') stop = EndRecord(s, flavor, KxIFlavor::PDB::StopAtENDMDL);
        }
        break;
      case 'H':
        if (StartsWith(line, "HETA")) {
          KxPDBExpandTabs(buffer, length);
          KxReadPDBAtom({buffer, length}, mol, s.model, s.fragment, flavor, true, s.serials);
          s.atomsRead = true;
          keep = false;
        } else if (StartsWith(line, "HELIX ")) {
          s.secondary.emplace_back(line);
        }
        break;
      case 'M':
        if (StartsWith(line, "MODE")) {
          KxPDBExpandTabs(buffer, length);
          s.model = length >= 14 ? KxPDBParseInt(Cols({buffer, length}, 11, 14), 4) : 0;
          keep = false;
        }
        break;
      case 'S':
        if (StartsWith(line, "SHEET ")) s.secondary.emplace_back(line);
        break;
      case 'T':
        if (StartsWith(line, "TER")) {
          KxPDBExpandTabs(buffer, length);
          keep = false;
          if (length <= 3 || buffer[3] == ' ') stop = EndRecord(s, flavor, KxIFlavor::PDB::StopAtTER);
        }
        break;
      default:
        break;
    }
    if (keep) KxKeepPDBHeaderRecord(line, mol, flavor);
    if (stop == Stop::Molecule) return Finish(mol, s);
    if (stop == Stop::AtTER) {
      AttachAnisou(s);
      return true;
    }
  } while (in.getline(buffer, sizeof buffer, length));
  return Finish(mol, s);
}

bool KxReadPDBFile(kxmolistream& in, KxMolBase& mol, unsigned int options) {
  mol.SetDimension(3);
  return KxReadPDBRecords(in.GetStream(), mol, options);
}

}  // namespace KxChem
