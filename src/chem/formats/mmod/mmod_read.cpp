#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_order.h"
#include "chem/formats/mmod/mmod.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace KxChem {

namespace {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

struct TypeEntry {
  unsigned char element;
  unsigned char hydrogens;
  signed char charge;
};

// Element, implicit hydrogens and formal charge by type code; element 0
// marks codes that are not Macromodel types.
constexpr TypeEntry kTypes[103] = {
    {0, 0, 0},                                                     // 0
    {6, 0, 0},  {6, 0, 0},  {6, 0, 0},  {6, 1, 0},  {6, 2, 0},     // 1-5
    {6, 3, 0},  {6, 1, 0},  {6, 2, 0},  {6, 1, 0},  {6, 0, -1},    // 6-10
    {6, 0, 1},  {6, 0, 0},  {0, 0, 0},  {6, 0, 0},  {8, 0, 0},     // 11-15
    {8, 0, 0},  {8, 1, 0},  {8, 0, -1}, {8, 2, 0},  {8, 0, 1},     // 16-20
    {8, 0, 1},  {0, 0, 0},  {8, 0, 0},  {7, 0, 0},  {7, 0, 0},     // 21-25
    {7, 0, 0},  {7, 1, 0},  {7, 2, 0},  {7, 1, 0},  {7, 2, 0},     // 26-30
    {7, 0, 1},  {7, 0, 1},  {7, 1, 1},  {7, 2, 1},  {7, 3, 1},     // 31-35
    {7, 1, 1},  {7, 2, 1},  {7, 0, -1}, {7, 0, -1}, {7, 0, 0},     // 36-40
    {1, 0, 0},  {1, 0, 0},  {1, 0, 0},  {1, 0, 0},  {1, 0, 0},     // 41-45
    {0, 0, 0},  {0, 0, 0},  {1, 0, 0},  {16, 0, 0}, {16, 1, 0},    // 46-50
    {16, 0, -1}, {0, 0, 0}, {15, 0, 0}, {5, 0, 0},  {5, 0, 0},     // 51-55
    {9, 0, 0},  {17, 0, 0}, {35, 0, 0}, {53, 0, 0}, {14, 0, 0},    // 56-60
    {0, 0, 0},  {0, 0, 0},  {0, 0, 0},  {0, 0, 0},  {3, 0, 1},     // 61-65
    {11, 0, 1}, {19, 0, 1}, {37, 0, 1}, {55, 0, 1}, {20, 0, 2},    // 66-70
    {56, 0, 2}, {12, 0, 2}, {25, 0, 2}, {25, 0, 3}, {25, 0, 4},    // 71-75
    {25, 0, 5}, {25, 0, 6}, {25, 0, 7}, {26, 0, 2}, {26, 0, 3},    // 76-80
    {27, 0, 2}, {27, 0, 3}, {28, 0, 2}, {28, 0, 3}, {29, 0, 1},    // 81-85
    {29, 0, 2}, {30, 0, 2}, {42, 0, 3}, {42, 0, 4}, {42, 0, 5},    // 86-90
    {42, 0, 6}, {0, 0, 0},  {0, 0, 0},  {0, 0, 0},  {0, 0, 0},     // 91-95
    {0, 0, 0},  {0, 0, 0},  {0, 0, 0},  {0, 0, 0},  {16, 0, 1},    // 96-100
    {16, 0, 0}, {17, 0, -1},                                       // 101-102
};

// Header lines keep 80 characters, atom lines 132 (plus the NUL).
constexpr size_t kHeaderSize = 81;
constexpr size_t kAtomLineSize = 133;

// A "%g" real of `width` characters at `pos` (0-based); 0 when it does not
// convert.
float ParseReal(const char* line, size_t pos, size_t width) {
  char field[16];
  std::memcpy(field, line + pos, width);
  field[width] = '\0';
  const char* p = field;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+') ++p;
  float value = 0.0f;
  const char* end = field + std::strlen(field);
  const auto r = std::from_chars(p, end, value);
  if (r.ec == std::errc()) return value;
  // What from_chars leaves (hexadecimal, a sign before "inf") strtof reads.
  char* stop = nullptr;
  value = std::strtof(field, &stop);
  return stop == field ? 0.0f : value;
}

bool IsHeaderLine(const char* line, size_t length) { return KxMMODIsHeaderLine(std::string_view(line, length)); }

bool IsAtomLine(const char* line, size_t length) { return KxMMODIsAtomLine(std::string_view(line, length)); }

// A line that may begin a record: a header line, or a damaged one (text that
// is no atom line), which must not be passed over as part of the record
// before it, or a record whose count was spoiled would be lost without a
// word.
bool MayBeginRecord(const char* line, size_t length) {
  if (IsHeaderLine(line, length)) return true;
  return !IsAtomLine(line, length) &&
         std::string_view(line, length).find_first_not_of(" \t\r") != std::string_view::npos;
}

// A failed record's lines from offset `from` are passed over up to the next
// line that may begin a record, which stays in the stream: a damaged record
// never takes the record after it. Returns false.
bool SkipToHeaderLine(kxmolistream& in, int64_t from) {
  if (!in.Unread(from)) return false;
  KxPlatform::kxistream& bytes = in.GetStream();
  char line[kAtomLineSize];
  for (;;) {
    const int64_t start = in.LineOffset();
    size_t length = 0;
    if (!bytes.getline(line, sizeof(line), length)) return false;
    if (MayBeginRecord(line, length)) {
      in.Unread(start);
      return false;
    }
  }
}

struct PendingBond {
  int from;
  int to;
  unsigned int order;
};

// Residues named like an amino acid with a letter, and the common bases, are
// no hetero groups.
bool IsHeteroResidue(const std::string& name) {
  if (name == "  A" || name == "  C" || name == "  G" || name == "  T" || name == "  U") return false;
  return KxGetAminoAcidOneLetterCode(KxGetResidueIndexFromName(name.c_str())) == 0;
}

void ReadResidue(KxAtomBase& atom, const char* line) {
  std::string name(line + 119, 4);
  if (name[3] == ' ') name.resize(3);
  if (name.compare(0, 3, "   ") == 0) return;
  KxResidue residue;
  residue.name = name;
  residue.chain_id = std::string(1, line[95]);
  residue.residue_number = ParseMMODInt(line + 89, 5);
  residue.hetero = IsHeteroResidue(name);
  KxAtomSetResidue(atom, residue);
}

// The serial numbers of atoms with residue records follow the residue
// order; the atoms stay where they are.
void NumberByResidue(KxMolBase& mol, const std::vector<KxAtomBase*>& atoms) {
  const std::unique_ptr<KxMolBase> copy(KxNewMolBase(mol, KxMolBaseType::Graph));
  {
    int serial = 1;
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(copy->GetAtoms());
    for (; it->IsValid(); it->Next(), ++serial) {
      KxResidue residue = KxAtomGetResidue(it->Current());
      residue.serial_number = serial;
      KxAtomSetResidue(it->Current(), residue);
    }
  }
  KxOrderAtomsByResidue(*copy, false);
  int place = 1;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(copy->GetAtoms());
  for (; it->IsValid(); it->Next(), ++place) {
    const int serial = KxAtomGetResidue(it->Current()).serial_number;
    if (serial < 1 || static_cast<size_t>(serial) > atoms.size()) continue;
    KxAtomBase& atom = *atoms[static_cast<size_t>(serial) - 1];
    if (!KxHasResidue(atom)) continue;
    KxResidue residue = KxAtomGetResidue(atom);
    residue.serial_number = place;
    KxAtomSetResidue(atom, residue);
  }
}

}  // namespace

int ParseMMODInt(const char* field, int width) {
  long long value = 0;
  bool negative = false;
  for (int i = 0; i < width && field[i] != '\0'; ++i) {
    const char c = field[i];
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > INT_MAX) value = INT_MAX;
    } else if (c == '-') {
      negative = true;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

bool ReadMMODAtoms(kxmolistream& in, KxMolBase& mol, std::vector<KxAtomBase*>& atoms, int count) {
  KxPlatform::kxistream& bytes = in.GetStream();
  std::vector<PendingBond> bonds;
  char line[kAtomLineSize];
  for (int k = 1; count == 0 || k <= count; ++k) {
    const int64_t start = in.LineOffset();
    size_t length = 0;
    if (!bytes.getline(line, sizeof(line), length)) {
      if (count == 0) break;
      return false;
    }
    // The next record's header ends this one (and stays in the stream); with
    // a count, it means the record is short of lines.
    const bool header = IsHeaderLine(line, length);
    if (header || !IsAtomLine(line, length)) {
      if (count == 0) {
        if (header) in.Unread(start);
        break;
      }
      return SkipToHeaderLine(in, start);
    }
    // Short lines read as blank past their end.
    if (length > sizeof(line) - 1) length = sizeof(line) - 1;
    std::memset(line + length, ' ', sizeof(line) - 1 - length);
    line[sizeof(line) - 1] = '\0';

    const int code = ParseMMODInt(line + 1, 3);
    const bool known = code >= 1 && code <= 102 && kTypes[code].element != 0;
    if (!known) KxErrorHandler::Warning(KxGlobalErrorHandler, "unknown macromodel atomtype #%d\n", code);
    KxAtomBase* atom = mol.NewAtom(known ? kTypes[code].element : 0u);
    if (!atom) return false;
    atoms.push_back(atom);
    if (known) {
      if (kTypes[code].hydrogens != 0) atom->SetImplicitHCount(kTypes[code].hydrogens);
      if (kTypes[code].charge != 0) atom->SetFormalCharge(kTypes[code].charge);
    }
    atom->SetIntType(static_cast<unsigned int>(code));

    for (size_t j = 0; j < 6; ++j) {
      if (length < 8 * j + 12) break;
      const char digit = line[8 * j + 11];
      const int partner = ParseMMODInt(line + 8 * j + 5, 5);
      // A non-digit order is no bond either.
      if (digit < '1' || digit > '9' || partner <= k) continue;
      bonds.push_back({k, partner, static_cast<unsigned int>(digit - '0')});
    }

    float xyz[3] = {0.0f, 0.0f, 0.0f};
    if (length >= 64) xyz[0] = ParseReal(line, 53, 11);
    if (length >= 76) xyz[1] = ParseReal(line, 65, 11);
    if (length >= 88) xyz[2] = ParseReal(line, 77, 11);
    mol.SetCoords(atom, xyz);
    if (length >= 109) atom->SetPartialCharge(ParseReal(line, 100, 9));
    if (length >= 123) ReadResidue(*atom, line);
    if (length >= 128) atom->SetName(std::string(line + 124, 4));
  }
  for (const PendingBond& b : bonds) {
    if (static_cast<size_t>(b.to) > atoms.size()) continue;
    KxAtomBase* from = atoms[static_cast<size_t>(b.from) - 1];
    KxAtomBase* to = atoms[static_cast<size_t>(b.to) - 1];
    // The same partner twice on one line makes one bond.
    if (from->GetBond(to)) continue;
    mol.NewBond(from, to, b.order);
  }
  return true;
}

bool KxReadMMODFile(kxmolistream& in, KxMolBase& mol) {
  mol.SetDimension(3);
  char header[kHeaderSize];
  size_t length = 0;
  if (!in.GetStream().getline(header, sizeof(header), length)) return false;
  // The title first: a damaged header's warning names it too (a stray atom
  // line has none).
  const bool isHeader = IsHeaderLine(header, length);
  if (length > 8 && (isHeader || !IsAtomLine(header, length))) {
    std::string title(header + 8, length - 8);
    const size_t first = title.find_first_not_of(" \t");
    if (first != std::string::npos) {
      const size_t last = title.find_last_not_of(" \t");
      mol.SetTitle(title.substr(first, last - first + 1));
    }
  }
  if (!isHeader) {
    // Text where a record should begin is a damaged record, blank lines not.
    if (std::string_view(header, length).find_first_not_of(" \t") != std::string_view::npos) in.NoteRecordDamaged();
    return SkipToHeaderLine(in, in.LineOffset());
  }
  const int count = ParseMMODInt(header + 1, 5);
  std::vector<KxAtomBase*> atoms;
  // A negative count reads no atom lines at all.
  if (count >= 0) {
    if (!ReadMMODAtoms(in, mol, atoms, count)) {
      // A failure after the header costs a record, even at the end of input.
      in.NoteRecordDamaged();
      return false;
    }
  }
  for (const KxAtomBase* atom : atoms) {
    if (KxHasResidue(*atom)) {
      NumberByResidue(mol, atoms);
      break;
    }
  }
  return true;
}

bool KxMMODIsHeaderLine(std::string_view line) {
  if (line.size() < 6 || (line.size() > 6 && line[6] != ' ' && line[6] != '\t')) return false;
  size_t i = 0;
  while (i < 5 && line[i] == ' ') ++i;
  if (line[i] == '-') ++i;
  if (i > 5) return false;
  for (; i < 6; ++i)
    if (line[i] < '0' || line[i] > '9') return false;
  return true;
}

bool KxMMODIsAtomLine(std::string_view line) {
  if (line.size() < 4 || line[3] < '0' || line[3] > '9') return false;
  for (size_t i = 0; i < 3; ++i)
    if (line[i] != ' ' && (line[i] < '0' || line[i] > '9')) return false;
  return true;
}

}  // namespace KxChem
