// The V3000 connection table: "M  V30 " lines with blank-separated fields,
// continuation lines, file-chosen index numbers and KEY=VALUE properties.
#include <cmath>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <map>

#include "chem/formats/mdl/mdl_internal.h"
#include "chem/formats/mdl/mdl_parity.h"
#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/formats/mdl/stereo_from_wedges.h"
#include "chem/formats/mdl/stereo_prep.h"
#include "chem/perception/depiction_checks.h"
#include "chem/formats/mdl/v3000_tokens.h"
#include "chem/perception/element_data.h"
#include "system/error_handler.h"
#include "system/number_text.h"
#include "system/string_util.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using namespace mdl_internal;

namespace {

// Every physical V3000 line starts with this 7-character prefix. kV30Len is its length, which is
// removed from continuation lines.
constexpr const char* kV30 = "M  V30 ";
constexpr size_t kV30Len = 7;
// A logical line may run over many physical lines, but not without limit:
// hostile input must not grow one line until memory runs out.
constexpr size_t kMaxLogicalLine = size_t{8} << 20;

// One logical line: physical "M  V30 " lines joined where a line ends in
// '-'.  The first keeps its prefix when `keepPrefix`.  A line without the
// prefix ends with failure (and is handed back when nothing was gathered).
bool ReadV3000Line(const KxMDLInput& input, std::string& out, bool keepPrefix) {
  // On success, out holds the joined text. If the very first line lacks the prefix, out holds that
  // whole line so the caller can see what it met.
  out.clear();
  std::string phys;
  bool first = true;
  for (;;) {
    if (!RecordLine(input, phys)) return false;
    if (!StartsWith(phys, kV30)) {
      if (first) out = phys;
      return false;
    }
    // With keepPrefix, the first line keeps "M  V30 ", so the atom and bond parsers start 6
    // characters in. Collection and skip readers pass false and see text such as "END COLLECTION".
    const size_t from = first && keepPrefix ? 0 : kV30Len;
    // A trailing '-' is dropped and the next line's text is joined on with no blank added. For
    // example, "M  V30 1 C 0 0 -" followed by "M  V30 0 0" gives "M  V30 1 C 0 0 0 0".
    const bool more = phys.size() > from && phys.back() == '-';
    out.append(phys, from, phys.size() - from - (more ? 1 : 0));
    first = false;
    if (!more) return true;
    // The limit of 8 MiB (8 << 20 bytes) is tested after each continuation is appended. So the
    // joined text fails once it has grown past that size.
    if (out.size() > kMaxLogicalLine) return false;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word of [p, end), advancing p.
std::string_view NextWord(const char*& p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  const char* b = p;
  while (p < end && !IsBlank(*p)) ++p;
  // At the end of the text this returns an empty view. IntegerWord and FreeNumber both refuse an
  // empty view, so a missing field fails its parse.
  return {b, static_cast<size_t>(p - b)};
}

// Digits with at most one '-' anywhere (which negates).  False when empty
// or malformed.
bool IntegerWord(std::string_view w, int64_t& out) {
  if (w.empty()) return false;
  int64_t v = 0;
  bool negative = false;
  // A single '-' may sit anywhere: "-12" and "12-" both give -12, and a second '-' fails.
  for (char c : w) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      // Clamping during accumulation keeps long digit runs from overflowing int64. For example,
      // "99999999999" reads as 2147483647, and with a '-' it reads as -2147483647.
      if (v > INT_MAX) v = INT_MAX;
    } else if (c == '-' && !negative) {
      negative = true;
    } else {
      return false;
    }
  }
  out = negative ? -v : v;
  return true;
}

bool FreeNumber(std::string_view w, double& out) {
  if (w.empty()) return false;
  const char* b = w.data();
  const char* e = b + w.size();
  // std::from_chars does not accept a leading '+', so one is skipped first. The whole word must be
  // used, so "1.5x" fails.
  if (*b == '+') ++b;
  // from_chars also parses "inf" and "nan", which is why the coordinate parse tests isfinite
  // afterwards.
  const auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

std::string RestOf(const char* p, const char* end) { return std::string(p, static_cast<size_t>(end - p)); }

// These are the fields of an atom line in file order: index, type word, x y z, map number, then
// the start of the KEY=VALUE text.
struct AtomFields {
  int64_t index = 0;
  std::string type;
  double xyz[3] = {0, 0, 0};
  int64_t map = 0;
  const char* props = nullptr;  // null: nothing after the map number
};

// The index and map must be integer words, and the three coordinates must be finite numbers. The
// type word is taken as it stands.
bool ParseAtomFields(const std::string& line, AtomFields& f) {
  const char* p = line.c_str() + std::min<size_t>(6, line.size());
  const char* end = line.c_str() + line.size();
  std::string_view w = NextWord(p, end);
  if (!IntegerWord(w, f.index)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Problem parsing atom index field: %s", RestOf(p, end).c_str());
    return false;
  }
  f.type = std::string(NextWord(p, end));
  for (double& c : f.xyz) {
    w = NextWord(p, end);
    if (!FreeNumber(w, c) || !std::isfinite(c)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Problem parsing xyz coordinates: %s", RestOf(p, end).c_str());
      return false;
    }
  }
  w = NextWord(p, end);
  if (!IntegerWord(w, f.map)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Problem parsing atom mapping field: %s", RestOf(p, end).c_str());
    return false;
  }
  while (p < end && IsBlank(*p)) ++p;
  // props points into line, so it is valid only until line is read again. The block readers
  // therefore parse properties before reading the next atom.
  f.props = p < end ? p : nullptr;
  return true;
}

// These are a bond line's index, type and two endpoints, all as the file gives them. Endpoints are
// file atom indices, not places.
struct BondFields {
  int64_t index = 0, type = 0, a = 0, b = 0;
  const char* props = nullptr;
};

bool ParseBondFields(const std::string& line, BondFields& f) {
  // The messages follow the order of the fields array, so a single i picks both the field and its
  // message.
  static const char* const kMessages[4] = {
      "Problem parsing bond index field: %s", "Problem parsing bond type field: %s",
      "Problem parsing atom1 endpoint field: %s", "Problem parsing atom2 endpoint field: %s"};
  const char* p = line.c_str() + std::min<size_t>(6, line.size());
  const char* end = line.c_str() + line.size();
  int64_t* fields[4] = {&f.index, &f.type, &f.a, &f.b};
  for (int i = 0; i < 4; ++i) {
    if (!IntegerWord(NextWord(p, end), *fields[i])) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, kMessages[i], RestOf(p, end).c_str());
      return false;
    }
  }
  while (p < end && IsBlank(*p)) ++p;
  f.props = p < end ? p : nullptr;
  return true;
}

// The property texts of [props, end): "KEY=VALUE", or "KEY=(a b c)" for
// lists.
void PropertyTexts(const char* props, const char* end, std::vector<std::string>& words,
                   std::vector<std::string>& out) {
  out.clear();
  KxSystem::KxSplitAny(words, std::string(props, static_cast<size_t>(end - props)), " \t", true);
  KxNormalizeV3000Tokens(words);
  for (size_t i = 0; i < words.size(); ++i) {
    // After normalisation a list arrives as the words key, "=(", items, ")". These are rejoined,
    // so RGROUPS, =(, 1, 2, ) becomes "RGROUPS=(1 2)". A missing ")" runs to the end, and ')' is
    // still added.
    if (i + 1 < words.size() && words[i + 1] == "=(") {
      std::string text = words[i] + "=(";
      size_t j = i + 2;
      bool firstItem = true;
      for (; j < words.size() && words[j] != ")"; ++j) {
        if (!firstItem) text += ' ';
        text += words[j];
        firstItem = false;
      }
      text += ')';
      out.push_back(std::move(text));
      // Setting i to j steps past the ")" when the loop increments i.
      i = j;
    } else {
      out.push_back(words[i]);
    }
  }
}

// The text needs exactly one '='. "A" and "A=B=C" fail, while "CHG=" gives an empty value.
bool SplitKeyValue(const std::string& text, std::string& key, std::string& value) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || text.find('=', eq + 1) != std::string::npos) return false;
  key.assign(text, 0, eq);
  value.assign(text, eq + 1, std::string::npos);
  return true;
}

// Enters the file's index of the atom or bond read at `place`; `kind` is
// "atom" or "bond" in the messages.
bool RecordIndex(KxMDLIndexMap& map, int64_t index, uint32_t place, const char* kind) {
  // File indices must be 1 or more; `place` is the 0-based read order. After IntegerWord's clamp
  // the index is at most INT_MAX, so the uint32_t cast keeps its value.
  if (index < 1) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 %s index, %d!", kind, static_cast<int>(index));
    return false;
  }
  const uint32_t id = static_cast<uint32_t>(index);
  // Duplicates are refused, so each file index maps to exactly one place.
  if (map.Contains(id)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 duplicate %s index, %d!", kind, static_cast<int>(id));
    return false;
  }
  if (!map.Add(id, place)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Error recording %s index, %d!", kind, static_cast<int>(id));
    return false;
  }
  return true;
}

// This holds the state shared by one connection table's block readers. It keeps the records in
// read order, the maps from file index to place, the per-bond-index double marks, the flags, and
// the reused line and word buffers. Atoms must be read before bonds and collections, because both
// resolve file atom indices through atomMap and records.
struct V3000Table {
  const KxMDLInput& input;
  KxMolBase& mol;
  std::vector<KxMDLAtomRecord> records;
  KxMDLIndexMap atomMap;
  KxMDLIndexMap bondMap;
  std::vector<unsigned char> marks;
  TableFlags flags;
  std::string line;
  std::vector<std::string> words;
  std::vector<std::string> props;

  bool ReadAtomBlock(uint32_t count);
  bool ReadBondBlock(uint32_t count);
  bool ReadCollections();
  void AtomProperties(KxMDLAtomRecord& rec, unsigned z, const char* props);
  void BondProperties(KxBondBase& bond, const char* props, bool& marked);
  bool SkipBlock(bool exactEnd, const char* endWord);
};

// The first property without exactly one '=' stops the rest of the line. Values outside their
// ranges are dropped silently: CHG -15..15, CFG 0..3, and MASS 1..273 for known elements only.
void V3000Table::AtomProperties(KxMDLAtomRecord& rec, unsigned z, const char* start) {
  PropertyTexts(start, line.c_str() + line.size(), words, props);
  KxAtomBase& atom = *rec.atom;
  std::string key;
  std::string value;
  for (const std::string& text : props) {
    if (!SplitKeyValue(text, key, value)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Problem parsing atom properties at line: %s", line.c_str());
      return;
    }
    int iv = 0;
    unsigned uv = 0;
    if (key == "CHG") {
      if (KxSystem::KxStringToInt(value, iv) && iv >= -15 && iv <= 15) atom.SetFormalCharge(iv);
    } else if (key == "CFG") {
      if (KxSystem::KxStringToUInt(value, uv) && uv <= 3) {
        atom.SetData<unsigned int>(AtomParityTag(), uv);
        // Only CFG 1 or 2 counts as a parity seen; 0 and 3 are stored without setting the flag.
        if (uv == 1 || uv == 2) flags.parity = true;
      }
    } else if (key == "MASS") {
      if (z != 0 && KxSystem::KxStringToInt(value, iv) && iv >= 1 && iv <= 273)
        atom.SetIsotope(static_cast<unsigned>(iv));
    } else if (key == "VAL") {
      // VAL=-1 is stored as valence 15, while VAL=0 leaves the valence unset. For example, VAL=4
      // sets 4.
      if (KxSystem::KxStringToInt(value, iv) && iv >= -1 && iv <= 14) {
        if (iv == -1) rec.valence = 15;
        else if (iv > 0) rec.valence = static_cast<uint8_t>(iv);
      }
    } else if (key == "RAD") {
      if (KxSystem::KxStringToUInt(value, uv) && uv >= 1 && uv <= 3) rec.radical = static_cast<uint8_t>(uv);
    } else if (key == "RGROUPS") {
      if (value.empty() || value[0] != '(') continue;
      std::vector<std::string> items;
      // The value is split on blanks and parentheses, so "(2 1 3)" gives "2", "1", "3". The first
      // item is the count and the second is the label used.
      KxSystem::KxSplitAny(items, value, " ()", true);
      unsigned n = 0;
      unsigned label = 0;
      if (items.size() < 2 || !KxSystem::KxStringToUInt(items[0], n) || n == 0 ||
          !KxSystem::KxStringToUInt(items[1], label) || label == 0) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Problem parsing Rgroup labels at line: %s", line.c_str());
        continue;
      }
      // An R-group atom gets atomic number 0 and its label as map index. This runs after the type
      // step, so it overrides both.
      atom.SetAtomicNum(0);
      atom.SetMapIdx(label);
      rec.rgroup = label;
      if (items.size() > 2)
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Ignored unsupported multiple Rgroup labels at line: %s",
                                line.c_str());
    } else if (key == "ATTCHPT" || key == "ATTCHORD" || key == "INVRET" || key == "EXACHG" || key == "CLASS" ||
               key == "SEQID") {
      // Carried by the format, not by this molecule model.
    } else {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unrecognized atom property in line: %s", line.c_str());
    }
  }
}

bool V3000Table::ReadAtomBlock(uint32_t count) {
  if (!RecordLine(input, line) || !StartsWith(line, "M  V30 BEGIN ATOM")) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 atom block format! %s", mol.GetTitle());
    return false;
  }
  atomMap.Clear();
  // Never sized from the count alone: each atom needs a line of input.
  records.reserve(std::min<uint32_t>(count, 4096));
  AtomFields f;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadV3000Line(input, line, true)) return false;
    if (!ParseAtomFields(line, f)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 atom block format at line: %s", line.c_str());
      return false;
    }
    // i is the place, so atoms numbered 5 and 9 in the file map to places 0 and 1.
    if (!RecordIndex(atomMap, f.index, i, "atom")) return false;
    KxAtomBase* atom = mol.NewAtom(0u);
    if (atom == nullptr) {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Unable to allocate enough memory for reading all the atoms from V3000 record: %s",
                              mol.GetTitle());
      return false;
    }
    records.emplace_back();
    KxMDLAtomRecord& rec = records.back();
    rec.atom = atom;
    unsigned z = KxGetAtomicNum(f.type.c_str());
    // When the lookup gives hydrogen for "D" or "T", the isotope becomes 2 or 3. A later MASS
    // property can still replace it.
    if (z == 1) {
      if (f.type == "D") atom->SetIsotope(2);
      else if (f.type == "T") atom->SetIsotope(3);
    } else if (z == 0) {
      uint32_t r = 0;
      const std::string& t = f.type;
      // Atom lists are "[...]" or "NOT[...]" with NOT in any case, for example "not[C,N]", and
      // they are named "L".
      const bool list = (t.size() > 1 && t[0] == '[') ||
                        (t.size() >= 5 && (t[0] == 'N' || t[0] == 'n') && (t[1] == 'O' || t[1] == 'o') &&
                         (t[2] == 'T' || t[2] == 't') && t[3] == '[');
      // "R#", "*" and "X" get no name, and R labels get a map index. Any other unknown word keeps
      // its first 7 characters as the name. All of these end as atomic number 0.
      if (t == "R#" || t == "*" || t == "X") {
      } else if (IsRLabel(t.c_str(), t.size(), r)) {
        atom->SetMapIdx(r);
      } else if (list) {
        atom->SetName("L");
      } else {
        atom->SetName(t.substr(0, 7));
      }
    }
    atom->SetAtomicNum(z);
    const float xyz[3] = {static_cast<float>(f.xyz[0]), static_cast<float>(f.xyz[1]), static_cast<float>(f.xyz[2])};
    mol.SetCoords(atom, xyz);
    // A map number of 0 means none; a negative one is warned about and ignored.
    if (f.map < 0)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Problem parsing atom-atom mapping in line: %s", line.c_str());
    else if (f.map > 0)
      atom->SetMapIdx(static_cast<unsigned>(f.map));
    if (f.props) AtomProperties(rec, z, f.props);
  }
  // After exactly count atom lines, the next line must be END ATOM, so an extra atom line fails
  // the table.
  return RecordLine(input, line) && StartsWith(line, "M  V30 END ATOM");
}

// Stereo marks depend on the order fixed when the bond was made. On a single bond, CFG 1 is a
// wedge, 3 is a hash and 2 is wavy. On a double bond, only CFG 2 is accepted; it marks "either"
// and clears `marked`.
void V3000Table::BondProperties(KxBondBase& bond, const char* start, bool& marked) {
  PropertyTexts(start, line.c_str() + line.size(), words, props);
  std::string key;
  std::string value;
  const unsigned order = bond.GetOrder();
  const int number = static_cast<int>(bond.GetIdx() + 1);
  for (const std::string& text : props) {
    if (!SplitKeyValue(text, key, value)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Problem parsing bond properties at line: %s", line.c_str());
      return;
    }
    if (key == "CFG") {
      unsigned cfg = 0;
      if (!KxSystem::KxStringToUInt(value, cfg) || cfg < 1 || cfg > 3) continue;
      if (order == 1) {
        if (cfg == 1) {
          bond.SetData<unsigned int>(kBondStereoTag, kMarkWedge);
          flags.wedge = true;
        } else if (cfg == 3) {
          bond.SetData<unsigned int>(kBondStereoTag, kMarkHash);
          flags.wedge = true;
        } else {
          bond.SetData<unsigned int>(kBondStereoTag, kMarkWavy);
        }
      } else if (order == 2) {
        if (cfg == 2) {
          bond.SetData<unsigned int>(kBondStereoTag, kMarkDoubleEither);
          marked = false;
        } else {
          KxErrorHandler::Warning(KxGlobalErrorHandler,
                                  "Invalid double bond stereomark ignored on bond number %d of %s", number,
                                  mol.GetTitle());
        }
      } else {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid bond stereomark ignored on bond number %d of %s",
                                number, mol.GetTitle());
      }
    } else if (key == "RXCTR" || key == "ENDPTS" || key == "ATTACH") {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "The %s bond property is ignored in line %s", key.c_str(),
                              line.c_str());
    } else {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unrecognized bond property in line: %s", line.c_str());
    }
  }
}

bool V3000Table::ReadBondBlock(uint32_t count) {
  if (!RecordLine(input, line) || !StartsWith(line, "M  V30 BEGIN BOND")) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 bond block begin format!");
    return false;
  }
  bondMap.Clear();
  BondFields f;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadV3000Line(input, line, true)) return false;
    if (!ParseBondFields(line, f)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 bond block format at line: %s", line.c_str());
      return false;
    }
    if (!RecordIndex(bondMap, f.index, i, "bond")) return false;
    // Types 1-10 are V3000's; any other (0 among them) names no order, and
    // reading it as some order would change the molecule.
    if (f.type < 1 || f.type > 10) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 bond type at line: %s", line.c_str());
      return false;
    }
    if (f.a < 0 || f.b < 0) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 atom endpoint(s) at line: %s", line.c_str());
      return false;
    }
    unsigned order = 1;
    unsigned intType = 1;
    // Types 1-3 give that order and integer type. Type 4 gets integer type 5 with order 1 and sets
    // the aromatic flag. Types 5-10 stay single with integer type 1.
    if (f.type >= 1 && f.type <= 3) {
      order = static_cast<unsigned>(f.type);
      intType = order;
    } else if (f.type == 4) {
      intType = 5;
      flags.aromatic = true;
    }
    // This is checked after the type, so a bad type is reported first. Endpoint 0 and bonds from
    // an atom to itself are refused.
    if (f.a == 0 || f.b == 0 || f.a == f.b) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Illegal bond specification for \"%s\": \"%s\"", mol.GetTitle(),
                              line.c_str());
      return false;
    }
    const uint32_t ia = static_cast<uint32_t>(f.a);
    const uint32_t ib = static_cast<uint32_t>(f.b);
    if (!atomMap.Contains(ia) || !atomMap.Contains(ib)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 bond block format or unable to create bond!");
      return false;
    }
    // The file indices are turned into places, which index records.
    const uint32_t pa = atomMap.Find(ia);
    const uint32_t pb = atomMap.Find(ib);
    if (pa >= records.size() || pb >= records.size()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 bond block format or unable to create bond!");
      return false;
    }
    KxAtomBase* first = records[pa].atom;
    KxAtomBase* second = records[pb].atom;
    // A second bond between the same pair of atoms fails the whole table.
    if (mol.GetBond(first, second) != nullptr) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 bond block, duplicate bond endpoints %d-%d",
                              static_cast<int>(ia), static_cast<int>(ib));
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 bond block format or unable to create bond!");
      return false;
    }
    KxBondBase* bond = mol.NewBond(first, second, order);
    if (bond == nullptr) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 bond block format or unable to create bond!");
      return false;
    }
    bond->SetIntType(intType);
    // Double bonds are recorded in marks unless CFG=2 cleared them. marks grows on demand to cover
    // each bond index.
    bool marked = order == 2;
    if (f.props) BondProperties(*bond, f.props, marked);
    if (marked) {
      const unsigned idx = bond->GetIdx();
      if (idx >= marks.size()) marks.resize(static_cast<size_t>(idx) + 1, 0);
      marks[idx] = 1;
    }
  }
  return RecordLine(input, line) && StartsWith(line, "M  V30 END BOND");
}

// This reads logical lines without the prefix until END COLLECTION. STEABS, STERACn and STERELn
// lines become groups of type 1, 3 and 2. `taken` keeps an atom in at most one group across the
// block, and `inList` drops repeats inside one list.
bool V3000Table::ReadCollections() {
  std::vector<unsigned char> taken(records.size(), 0);
  KxGroupBase* absGroup = nullptr;
  std::map<int, KxGroupBase*> racGroups;
  std::map<int, KxGroupBase*> relGroups;
  int relMade = 0;
  std::vector<KxAtomBase*> atoms;
  std::vector<unsigned char> inList(records.size(), 0);
  for (;;) {
    if (!ReadV3000Line(input, line, false)) return false;
    KxSystem::KxSplitAny(words, line, " \t", true);
    // The test on the split words also accepts END and COLLECTION separated by extra blanks.
    if (line == "END COLLECTION" || (words.size() >= 2 && words[0] == "END" && words[1] == "COLLECTION"))
      return true;
    KxNormalizeV3000Tokens(words);
    // Short lines and unknown collection names are skipped. An unknown stereo kind, basis or list
    // shape fails the record.
    if (words.size() < 2) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid collection block format at line: M  V30%s", line.c_str());
      continue;
    }
    const std::string& name = words[0];
    if (!StartsWith(name, "MDLV30/")) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Skipping unknown collection type, %s", name.c_str());
      continue;
    }
    const std::string kind = name.substr(7);
    if (kind == "HILITE") continue;
    unsigned type = 0;
    int number = 0;
    if (StartsWith(kind, "STEABS")) {
      type = 1;
    } else if (StartsWith(kind, "STERAC") || StartsWith(kind, "STEREL")) {
      // Index 4 is 'A' in STERAC, giving type 3, and 'E' in STEREL, giving type 2. The number is
      // read from index 6, so "STERAC2" gives 2.
      type = kind[4] == 'A' ? 3 : 2;
      number = NumberText(kind.c_str() + 6, kind.c_str() + kind.size());
    } else {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unknown stereo collection type");
      return false;
    }
    if (words[1] != "ATOMS") {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unknown stereo collection basis type: %s: %s", name.c_str(),
                              words[1].c_str());
      return false;
    }
    if (words.size() < 4 || words[2] != "=(") {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Malformed stereo collection basis list %s", name.c_str());
      return false;
    }
    // The words are laid out as name, ATOMS, =(, count, ids, ")". For example, "MDLV30/STEABS
    // ATOMS=(2 3 5)" gives count 2 with atoms 3 and 5.
    const int count = NumberText(words[3].c_str(), words[3].c_str() + words[3].size());
    if (count < 0) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Cannot initialize an empty stereo collection");
      return false;
    }
    if (count == 0) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Cannot initialize an empty stereo collection");
      continue;
    }
    // A count larger than the words that follow skips the line.
    if (static_cast<size_t>(count) > words.size() - 4) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Ignoring invalid stereo collection list");
      continue;
    }
    atoms.clear();
    bool leftOut = false;
    for (int k = 0; k < count; ++k) {
      const std::string& w = words[4 + static_cast<size_t>(k)];
      const int id = NumberText(w.c_str(), w.c_str() + w.size());
      const bool known = id >= 1 && atomMap.Contains(static_cast<uint32_t>(id));
      const uint32_t place = known ? atomMap.Find(static_cast<uint32_t>(id)) : 0;
      if (!known || place >= records.size() || records[place].atom == nullptr) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Illegal atom index in stereo collection, %d", id);
        leftOut = true;
        continue;
      }
      // A repeat inside the same list is passed over quietly. An atom already in an earlier group
      // drops the whole line below.
      if (inList[place]) continue;
      if (taken[place]) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Illegal overlapping stereo collection basis");
        leftOut = true;
        continue;
      }
      inList[place] = 1;
      taken[place] = 1;
      atoms.push_back(records[place].atom);
    }
    // Clearing inList after each line leaves it empty for the next list.
    std::fill(inList.begin(), inList.end(), 0);
    const size_t after = 4 + static_cast<size_t>(count);
    // A missing word after the items fails the record, while a word other than ")" is only warned
    // about.
    if (after >= words.size()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to find collection terminator: %s", name.c_str());
      return false;
    }
    if (words[after] != ")")
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Malformed stereo collection basis list: %s", name.c_str());
    if (leftOut) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Cannot initialize stereo collection");
      continue;
    }
    KxGroupBase* existing = nullptr;
    // STEABS lines always join one group, and STERAC lines join by number. A STEREL line joins
    // only if its number is no more than relMade. For example, a first STEREL5 makes relMade 1, so
    // a second STEREL5 still makes a new group.
    if (type == 1) existing = absGroup;
    else if (number >= 1 && type == 3 && racGroups.count(number)) existing = racGroups[number];
    else if (number >= 1 && type == 2 && number <= relMade && relGroups.count(number)) existing = relGroups[number];
    if (existing != nullptr) {
      for (KxAtomBase* a : atoms) existing->AddAtom(a);
      continue;
    }
    KxGroupBase* group = mol.NewGroup(type, atoms);
    if (group == nullptr) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Cannot initialize stereo collection");
      continue;
    }
    if (type == 1) {
      absGroup = group;
    } else if (type == 3) {
      if (number >= 1) racGroups[number] = group;
    } else {
      // relMade counts every STEREL group created, numbered or not.
      ++relMade;
      if (number >= 1) relGroups[number] = group;
    }
  }
}

// With exactEnd the whole logical line must equal endWord; otherwise a prefix match ends the
// block. A non-V30 line before the end fails.
bool V3000Table::SkipBlock(bool exactEnd, const char* endWord) {
  for (;;) {
    if (!ReadV3000Line(input, line, false)) return false;
    if (exactEnd ? line == endWord : StartsWith(line, endWord)) return true;
  }
}

// "%u %u %u %u %u" as the counts line gives it, without trusting any value.
bool ParseCounts(const char* text, uint32_t out[5]) {
  const char* p = text;
  for (int i = 0; i < 5; ++i) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    // A sign is allowed, and a negative value wraps modulo 2^32, so "-1" gives 4294967295.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Each of the five fields needs a digit, so a counts line with fewer than five numbers fails.
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<unsigned>(*p++ - '0');
      if (v > UINT32_MAX) v = UINT32_MAX;  // strtoul saturates
    }
    out[i] = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
  }
  return true;
}

}  // namespace

// The order is BEGIN CTAB, COUNTS, the atom block, then the bond block. The table is finished
// before the trailing collection, template, Sgroup and Rgroup blocks, which are read up to M  END.
bool KxMDLReadV3000Ctab(const KxMDLInput& input, char* buf, KxMolBase& mol) {
  if (ReadFixedLine(input, buf) < 0 || !StartsWith(buf, "M  V30 BEGIN CTAB")) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 connection table format!");
    return false;
  }
  uint32_t counts[5];
  if (ReadFixedLine(input, buf) < 0 || !StartsWith(buf, "M  V30 COUNTS") || !ParseCounts(buf + 13, counts)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid V3000 connection table count line!");
    return false;
  }
  // The fifth count is stored as the chiral flag; any nonzero value gives true.
  KxSystem::KxSetBoolData(mol, KxMDLParityTag(), counts[4] != 0);
  V3000Table t{input, mol, {}, {}, {}, {}, {}, {}, {}, {}};
  // A zero count skips the block reader. Any such block's lines then reach the loop below, which
  // passes over V30 lines it does not know.
  if (counts[0] != 0 && !t.ReadAtomBlock(counts[0])) return false;
  if (counts[1] != 0 && !t.ReadBondBlock(counts[1])) return false;
  // marks is padded with zeros to one past GetMaxBondIdx, because ReadBondBlock grew it only as
  // far as the bonds it marked.
  t.marks.resize(static_cast<size_t>(mol.GetMaxBondIdx()) + 1, 0);
  FinishTable(input, mol, t.records, t.marks, t.flags, true);

  bool sgroupWarned = false;
  bool rgroupWarned = false;
  for (;;) {
    // Without "M  END": a molfile may just end, an SD record was cut.
    if (ReadFixedLine(input, buf) < 0) {
      if (input.format == kFormatSDF) return false;
      break;
    }
    if (StartsWith(buf, "M  END")) break;
    // A non-V30 line before M  END fails the record.
    if (!StartsWith(buf, kV30)) return false;
    if (StartsWith(buf, "M  V30 LINKNODE")) continue;
    if (StartsWith(buf, "M  V30 BEGIN COLLECTION")) {
      if (!t.ReadCollections()) return false;
    } else if (StartsWith(buf, "M  V30 BEGIN TEMPLATE")) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unsupported SCSR Template information ignored");
      if (!t.SkipBlock(true, "END TEMPLATE")) return false;
    } else if (std::strcmp(buf, "M  V30 BEGIN SGROUP") == 0) {
      if (!sgroupWarned) {
        sgroupWarned = true;
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Unsupported Sgroup information ignored");
      }
      if (!t.SkipBlock(false, "END SGROUP")) return false;
    } else if (StartsWith(buf, "M  V30 BEGIN RGROUP")) {
      if (!rgroupWarned) {
        rgroupWarned = true;
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Unsupported Rgroup definitions ignored");
      }
      if (!t.SkipBlock(false, "END RGROUP")) return false;
    }
  }
  // Unless bit 0x2 of the flavor is set, KxAddMissingMDLStereoGroup runs after the collections, so
  // it sees the groups they made.
  if ((input.flavor & 0x2) == 0) KxAddMissingMDLStereoGroup(mol, false);
  return true;
}

}  // namespace KxChem
