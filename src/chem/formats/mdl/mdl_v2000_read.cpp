// The V2000 connection table: fixed columns, tolerant of short lines.
#include <cstdio>

#include "chem/formats/mdl/mdl_internal.h"
#include "chem/perception/element_data.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using namespace mdl_internal;

namespace {

// A "%10.4f" field read from the right: four decimals, a point, then up to
// five digits ended by a blank or a '-'.  Anything else reads as 0, and
// `bad` is set.
float V2000Coordinate(const char* f, bool& bad) {
  const auto digit = [f](int i) { return static_cast<unsigned>(static_cast<unsigned char>(f[i])) - unsigned{'0'}; };
  const unsigned d6 = digit(6), d7 = digit(7), d8 = digit(8), d9 = digit(9);
  if ((d6 > 9) | (d7 > 9) | (d8 > 9) | (d9 > 9) | (f[5] != '.')) {
    bad = true;
    return 0.0f;
  }
  const int frac = static_cast<int>(d6 * 1000 + d7 * 100 + d8 * 10 + d9);
  int whole = 0;
  int scale = 1;
  bool negative = false;
  for (int i = 4; i >= 0; --i) {
    const char c = f[i];
    if (c >= '0' && c <= '9') {
      whole += (c - '0') * scale;
      scale *= 10;
    } else if (c == ' ') {
      break;
    } else if (c == '-') {
      negative = true;
      break;
    } else {
      bad = true;
      return 0.0f;
    }
  }
  const double v = whole + frac / 10000.0;
  return static_cast<float>(negative ? -v : v);
}

// A coordinate that is no number ("nan", "inf", a damaged field) is read as
// 0, but never without a word.
[[gnu::cold]] void BadCoordinate(const KxMolBase& mol, unsigned number) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Coordinate that is not a number read as 0 on atom number %u of %s",
                          number, mol.GetTitle());
}

[[gnu::cold]] void BadParity(const KxMolBase& mol, int parity, unsigned number) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid atom parity %d ignored on atom number %u of %s", parity, number,
                          mol.GetTitle());
}

// `number` is the atom's 1-based position in the block, for messages.
bool ReadV2000Atom(const KxMDLInput& input, char* line, KxMolBase& mol, KxMDLAtomRecord& rec, bool& paritySeen,
                   unsigned number) {
  const int n = ReadFixedLine(input, line);
  if (n < 0) return false;
  const size_t len = static_cast<size_t>(n);
  KxAtomBase* atom = mol.NewAtom(0u);
  rec = KxMDLAtomRecord();
  rec.atom = atom;

  char sym[4] = {' ', ' ', ' ', '\0'};
  if (len >= 32) {
    size_t p = 31;
    const size_t end = std::min<size_t>(len, 34);
    while (p < end && line[p] == ' ') ++p;
    for (size_t k = 0; p < end; ++p, ++k) sym[k] = line[p];
  }
  unsigned z = 0;
  bool hydrogenIsotope = false;
  if (sym[2] == ' ') {
    if (sym[0] == 'D' && sym[1] == ' ') {
      z = 1;
      atom->SetAtomicNum(1);
      atom->SetIsotope(2);
      hydrogenIsotope = true;
    } else if (sym[0] == 'T' && sym[1] == ' ') {
      z = 1;
      atom->SetAtomicNum(1);
      atom->SetIsotope(3);
      hydrogenIsotope = true;
    } else {
      z = KxGetAtomicNum(sym);
      if (z != 0) atom->SetAtomicNum(z);
    }
  }
  if (z == 0) {
    uint32_t r = 0;
    size_t slen = 3;
    while (slen > 0 && (sym[slen - 1] == ' ' || sym[slen - 1] == '\t')) --slen;
    if (IsRLabel(sym, 3, r) || IsRLabel(sym, slen, r)) {
      atom->SetAtomicNum(0);
      atom->SetMapIdx(r);
    }
    if (slen > 0) {
      const char saved = sym[slen];
      sym[slen] = '\0';
      if (std::strcmp(sym, "*") != 0 && std::strcmp(sym, "R#") != 0) atom->SetName(sym);
      sym[slen] = saved;
    }
  }
  if (len < 30) return false;
  bool badCoordinate = false;
  const float xyz[3] = {V2000Coordinate(line, badCoordinate), V2000Coordinate(line + 10, badCoordinate),
                        V2000Coordinate(line + 20, badCoordinate)};
  if (badCoordinate) BadCoordinate(mol, number);
  mol.SetCoords(atom, xyz);

  // The usual atom line ends in zero fields, which change nothing.
  static constexpr char kZeroFields[] = " 0  0  0  0  0  0  0  0  0  0";  // columns 35-63
  static_assert(sizeof kZeroFields == 30);
  if (len >= 63 && std::memcmp(line + 34, kZeroFields, 29) == 0) return true;
  if (len >= 36 && z != 0) {
    const int d = NumberField(line, len, 35, 2, 0);
    if (d != 0) {
      const int base = hydrogenIsotope ? 1 : static_cast<int>(KxGetDefaultMassNumber(z));
      if (base + d > 0) atom->SetIsotope(static_cast<unsigned>(base + d));
    }
  }
  if (len >= 39) {
    switch (NumberField(line, len, 37, 3, 0)) {
      case 1: atom->SetFormalCharge(3); break;
      case 2: atom->SetFormalCharge(2); break;
      case 3: atom->SetFormalCharge(1); break;
      case 4: rec.radical = 2; break;
      case 5: atom->SetFormalCharge(-1); break;
      case 6: atom->SetFormalCharge(-2); break;
      case 7: atom->SetFormalCharge(-3); break;
      case -1: atom->SetFormalCharge(5); break;
      default: break;
    }
  }
  if (len >= 42) {
    const int parity = NumberField(line, len, 40, 3, 0);
    if (parity < 0 || parity > 3) {
      // Parities are 0-3; anything else is damage, and stored it would
      // overflow the writer's one-column field and shift the atom line.
      BadParity(mol, parity, number);
    } else if (parity != 0) {
      atom->SetData<unsigned int>(AtomParityTag(), static_cast<unsigned>(parity));
      if (parity == 1 || parity == 2) paritySeen = true;
    }
  }
  if (len >= 45) {
    const int h = NumberField(line, len, 43, 3, 0);
    if (h >= 1 && h <= 5) {
      atom->SetImplicitHCount(static_cast<unsigned>(h - 1));
      rec.valence = static_cast<uint8_t>(h);
      rec.hcountGiven = true;
    }
  }
  if (len >= 51) {
    const int v = NumberField(line, len, 49, 3, 0);
    if (v >= 1 && v <= 15) {
      rec.valence = static_cast<uint8_t>(v);
      rec.hcountGiven = false;
    }
  }
  if (len >= 63) {
    const int map = NumberField(line, len, 61, 3, 0);
    if (map != 0) atom->SetMapIdx(static_cast<unsigned>(map));
  }
  return true;
}

// A bond type field that holds no V2000 type (0, blank, a damaged byte, a
// number past 8) names no order: any order read from it would be a guess,
// so the record is refused with the field shown.
[[gnu::cold]] bool BadBondType(const KxMolBase& mol, const char* line, unsigned number) {
  std::string field;
  for (size_t i = 6; i < 9 && line[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 32 && c < 127) {
      field += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      field += hex;
    }
  }
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid bond type \"%s\" on bond number %u of \"%s\"", field.c_str(),
                          number, mol.GetTitle());
  return false;
}

[[gnu::cold]] bool IllegalBond(const KxMolBase& mol, const char* line) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Illegal bond specification for \"%s\": \"%s\"", mol.GetTitle(),
                          line);
  return false;
}

// `number` is the bond's 1-based position in the block, for messages.
bool ReadV2000Bond(const KxMDLInput& input, char* line, KxMolBase& mol, std::vector<KxMDLAtomRecord>& records,
                   std::vector<unsigned char>& marks, TableFlags& flags, unsigned number) {
  const int n = ReadFixedLine(input, line);
  if (n < 0) return false;
  const size_t len = static_cast<size_t>(n);
  const int a = len >= 3 ? NumberField(line, len, 1, 3, 0) - 1 : -1;
  const int b = len >= 6 ? NumberField(line, len, 4, 3, 0) - 1 : -1;
  const int count = static_cast<int>(records.size());
  if (a < 0 || b < 0 || a >= count || b >= count || a == b) return IllegalBond(mol, line);
  KxAtomBase* first = records[static_cast<size_t>(a)].atom;
  KxAtomBase* second = records[static_cast<size_t>(b)].atom;
  if (mol.GetBond(first, second) != nullptr) return IllegalBond(mol, line);
  KxBondBase* bond = mol.NewBond(first, second, 0);
  if (bond == nullptr) return IllegalBond(mol, line);
  if (len < 9) return false;
  const int type = NumberField(line, len, 7, 3, 0);
  if (type < 1 || type > 8) return BadBondType(mol, line, number);
  unsigned order = 1;
  switch (type) {
    case 2: order = 2; bond->SetIntType(2); break;
    case 3: order = 3; bond->SetIntType(3); break;
    case 4:
      bond->SetIntType(5);
      flags.aromatic = true;
      break;
    default: bond->SetIntType(1); break;
  }
  bond->SetOrder(order);
  const int stereo = len >= 12 ? NumberField(line, len, 10, 3, 0) : 0;
  const unsigned idx = bond->GetIdx();
  if (type == 2) {
    if (stereo == 3) {
      bond->SetData<unsigned int>(kBondStereoTag, kMarkDoubleEither);
    } else if (stereo == 4) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid double either stereomark corrected on bond number %d of %s",
                              static_cast<int>(idx + 1), mol.GetTitle());
      bond->SetData<unsigned int>(kBondStereoTag, kMarkDoubleEither);
    } else {
      if (stereo != 0)
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid double bond stereomark ignored on bond number %d of %s",
                                static_cast<int>(idx + 1), mol.GetTitle());
      if (idx < marks.size()) marks[idx] = 1;
    }
  } else if (type > 2) {
    if (stereo != 0)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid bond stereomark ignored on bond number %d of %s",
                              static_cast<int>(idx + 1), mol.GetTitle());
  } else if (type >= 1) {
    if (stereo == 1) {
      bond->SetData<unsigned int>(kBondStereoTag, kMarkWedge);
      flags.wedge = true;
    } else if (stereo == 6) {
      bond->SetData<unsigned int>(kBondStereoTag, kMarkHash);
      flags.wedge = true;
    } else if (stereo == 4) {
      bond->SetData<unsigned int>(kBondStereoTag, kMarkWavy);
    }
  }
  return true;
}

// An atom or bond line (it begins with a blank, a digit or '-' and holds
// text) met among the properties: the counts announced fewer lines than the
// table has, and passing it over would drop atoms or bonds unseen.
bool LooksLikeTableLine(const std::string& line) {
  const char c = line[0];
  if (c != ' ' && c != '-' && (c < '0' || c > '9')) return false;
  return line.find_first_not_of(" \t\r") != std::string::npos;
}

// The entry list of an "M  CHG"-style line: a count, then (atom, value)
// pairs, all as blank- or TAB-separated tokens from the seventh character.
// `apply` gets the 0-based atom and the value (INT_MIN when missing).
template <class Apply>
void ForEachEntry(const std::string& line, unsigned atomCount, Apply apply) {
  const char* p = line.c_str() + std::min<size_t>(6, line.size());
  const char* end = line.c_str() + line.size();
  auto next = [&](bool& found) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const char* b = p;
    while (p < end && *p != ' ' && *p != '\t') ++p;
    found = p > b;
    return found ? NumberText(b, p) : 0;
  };
  bool found = false;
  const int count = next(found);
  if (!found || count < 1) return;
  for (int i = 0; i < count; ++i) {
    bool haveAtom = false;
    bool haveValue = false;
    const int atom = next(haveAtom);
    const int value = next(haveValue);
    if (!haveAtom) {
      if (p >= end) return;
      continue;
    }
    if (atom < 1 || static_cast<unsigned>(atom) > atomCount) continue;
    apply(static_cast<unsigned>(atom - 1), haveValue ? value : INT_MIN);
    if (p >= end && !haveValue) return;
  }
}

}  // namespace

bool KxMDLReadV2000Properties(const KxMDLInput& input, std::vector<KxMDLAtomRecord>& records, KxMolBase& /*mol*/,
                              unsigned atomCount) {
  std::string line;
  bool chargesReset = false;
  bool isotopesReset = false;
  bool sgroupWarned = false;
  auto resetCharges = [&] {
    if (chargesReset) return;
    chargesReset = true;
    for (KxMDLAtomRecord& r : records) {
      r.atom->SetFormalCharge(0);
      r.radical = 0;
    }
  };
  while (input.in.getline(line)) {
    if (line.empty()) continue;
    // "$$$$" ends the record in every block: a table that meets it before
    // "M  END" lost lines, and reading on would take the next record.
    if (line[0] == '$' && StartsWith(line, "$$$$")) {
      input.state.recordEnd = true;
      return false;
    }
    if (LooksLikeTableLine(line)) return false;
    if (StartsWith(line, "A  ")) {
      const int atom = NumberField(line.c_str(), line.size(), 4, 3, 0);
      std::string alias;
      if (!RecordLine(input, alias)) return !input.state.recordEnd && input.format != kFormatSDF;
      if (alias.empty()) return true;
      if (atom >= 1 && static_cast<unsigned>(atom) <= atomCount)
        SetAtomAlias(*records[static_cast<size_t>(atom - 1)].atom, alias);
      continue;
    }
    if (StartsWith(line, "G  ")) {
      if (!RecordLine(input, line)) return !input.state.recordEnd && input.format != kFormatSDF;
      continue;
    }
    if (!StartsWith(line, "M  ")) continue;
    if (StartsWith(line, "M  END")) return true;
    if (StartsWith(line, "M  CHG")) {
      resetCharges();
      ForEachEntry(line, atomCount, [&](unsigned a, int v) {
        if (v != 0 && v != INT_MIN) records[a].atom->SetFormalCharge(v);
      });
    } else if (StartsWith(line, "M  ISO")) {
      if (!isotopesReset) {
        isotopesReset = true;
        for (KxMDLAtomRecord& r : records) r.atom->SetIsotope(0);
      }
      ForEachEntry(line, atomCount, [&](unsigned a, int v) {
        if (v >= 1 && v != INT_MIN) records[a].atom->SetIsotope(static_cast<unsigned>(v));
      });
    } else if (StartsWith(line, "M  RAD")) {
      resetCharges();
      ForEachEntry(line, atomCount, [&](unsigned a, int v) {
        if (v >= 1 && v <= 3) records[a].radical = static_cast<uint8_t>(v);
      });
    } else if (StartsWith(line, "M  RGP")) {
      ForEachEntry(line, atomCount, [&](unsigned a, int v) {
        if (v < 0) return;  // also a missing value
        if (records[a].rgroup != 0) {
          KxErrorHandler::Warning(KxGlobalErrorHandler, "Ignored unsupported multiple Rgroup labels at line: %s",
                                  line.c_str());
        } else {
          records[a].rgroup = static_cast<uint32_t>(v);
        }
      });
    } else if (StartsWith(line, "M  STY")) {
      if (!sgroupWarned) {
        sgroupWarned = true;
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Unsupported Sgroup information ignored");
      }
    }
  }
  // A molfile may end without "M  END"; in an SD file the record was cut.
  return input.format != kFormatSDF;
}

bool KxMDLReadV2000Ctab(const KxMDLInput& input, char* line, KxMolBase& mol) {
  ExpandTabs(line);
  const size_t len = std::strlen(line);
  if (len < 6) {
    if (!input.state.recordEnd) KxMDLSkipDollarLines(input);
    return false;
  }
  // The atom and bond counts must be plain numbers: a blank, negative or
  // garbled field (an atom line moved up, a damaged line) fails the record
  // rather than reading as some other molecule. The atom-list count keeps
  // the tolerant digit rule (real files carry odd bytes there), but a
  // negative one is damage too.
  const int atoms = PlainField3(line);
  const int bonds = PlainField3(line + 3);
  const int lists = len >= 9 ? NumberField(line, len, 7, 3, 0) : 0;
  if (atoms < 0 || bonds < 0 || lists < 0) return false;
  const bool chiral = len >= 15 && NumberField(line, len, 13, 3, 0) == 1;
  KxSystem::KxSetBoolData(mol, KxMDLParityTag(), chiral);

  std::vector<KxMDLAtomRecord> records(static_cast<size_t>(atoms));
  TableFlags flags;
  unsigned number = 0;
  for (KxMDLAtomRecord& rec : records)
    if (!ReadV2000Atom(input, line, mol, rec, flags.parity, ++number)) return false;
  std::vector<unsigned char> marks;
  ResetDoubleMarks(marks, mol, static_cast<size_t>(bonds));
  for (int i = 0; i < bonds; ++i)
    if (!ReadV2000Bond(input, line, mol, records, marks, flags, static_cast<unsigned>(i + 1))) return false;
  std::string skipped;
  for (int i = 0; i < lists; ++i)
    if (!RecordLine(input, skipped)) return false;
  if (!KxMDLReadV2000Properties(input, records, mol, static_cast<unsigned>(atoms))) return false;
  FinishTable(input, mol, records, marks, flags, false);
  return true;
}

}  // namespace KxChem
