// MOL2 reader: the record's MOLECULE, ATOM and BOND sections, then what the
// format leaves out (charges, Kekule orders, implicit hydrogens) rebuilt from
// the Tripos types.
#include <fast_float/fast_float.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/mol2/mol2.h"
#include "chem/formats/mol2/mol2_atom_ids.h"
#include "chem/formats/mol2/mol2_bond_line.h"
#include "chem/formats/mol2/mol2_internal.h"
#include "chem/formats/mol2/mol2_valence_rules.h"
#include "chem/formats/mol2/tripos_types.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/allowed_valence.h"
#include "chem/perception/element_data.h"
#include "chem/perception/impossible_valence_charges.h"
#include "chem/perception/kekule.h"
#include "chem/perception/predicates.h"
#include "chem/perception/valence_charges.h"
#include "system/error_handler.h"
#include "system/number_text.h"

namespace KxChem {

using KxPlatform::kxistream;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

constexpr size_t kLineSize = 512;
// Text fields of atom and bond lines keep at most this many characters; the
// rest of an overlong field is dropped so that the fields after it stay in
// place.
constexpr size_t kFieldSize = 80;
constexpr std::string_view kNextRecord = "@<TRIPOS>MO";
// A second ATOM or BOND section in one record is the next record's, whose
// MOLECULE header was lost: the record ends before it as before a MOLECULE
// header, its first 11 bytes consumed, and the next call takes the rest of
// the line ("OM", "ND") as that section's header.
constexpr std::string_view kAtomSection = "@<TRIPOS>AT";
constexpr std::string_view kBondSection = "@<TRIPOS>BO";
// A stated formal charge beyond this is no charge an atom carries.
constexpr int kMaxStatedCharge = 8;
constexpr KxTriposAtomType kTriposN3 = 18;
constexpr KxTriposAtomType kTriposNam = 20;
constexpr KxTriposAtomType kTriposNpl3 = 22;
constexpr KxTriposAtomType kTriposO3 = 25;
constexpr KxTriposAtomType kTriposOco2 = 26;
constexpr KxTriposAtomType kTriposS3 = 29;

[[gnu::cold]] bool FailNonAscii(int byte) {
  const std::string range = KxSystem::KxGreaterThanMaximumText(127, byte);
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to read MOL2 file because of %s ", range.c_str());
  return false;
}

[[gnu::cold]] bool FailWith(const char* format, const char* line) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, format, line);
  return false;
}

bool StartsWith(const char* text, std::string_view prefix) {
  return std::strncmp(text, prefix.data(), prefix.size()) == 0;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The conversions of a scanf pattern over one line: each skips leading white
// space, and the first that fails ends the scan, so the fields after it keep
// their defaults.
class FieldScanner {
 public:
  explicit FieldScanner(const char* line) : p_(line) {}

  bool Int(int& out) {
    Skip();
    const char* q = p_;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (*q < '0' || *q > '9') return ok_ = false;
    int64_t v = 0;
    for (; *q >= '0' && *q <= '9'; ++q)
      if (v <= INT_MAX) v = v * 10 + (*q - '0');
    if (negative) v = -v;
    out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    p_ = q;
    return true;
  }

  bool Real(float& out) {
    Skip();
    const char* q = p_;
    if (*q == '+') ++q;  // fast_float takes no '+'
    const char* end = q + std::strlen(q);
    const auto r = fast_float::from_chars(q, end, out);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return ok_ = false;
    p_ = r.ptr;
    return true;
  }

  // A token of at most kFieldSize - 1 characters into `out`.
  bool Text(char* out) {
    Skip();
    if (!*p_) return ok_ = false;
    size_t n = 0;
    for (; *p_ && !IsSpace(*p_); ++p_)
      if (n + 1 < kFieldSize) out[n++] = *p_;
    out[n] = '\0';
    return true;
  }

  bool SkipToken() {
    Skip();
    if (!*p_) return ok_ = false;
    while (*p_ && !IsSpace(*p_)) ++p_;
    return true;
  }

  bool ok() const { return ok_; }

 private:
  void Skip() {
    while (IsSpace(*p_)) ++p_;
  }
  const char* p_;
  bool ok_ = true;
};

struct AtomLine {
  int id = 0;
  bool hasId = false;
  char name[kFieldSize] = "";
  char type[kFieldSize] = "";
  char substName[kFieldSize] = "";
  int substId = 0;
  float xyz[3] = {0.0f, 0.0f, 0.0f};
  float charge = 0.0f;
};

void ScanAtomLine(const char* line, bool substructures, AtomLine& a) {
  FieldScanner s(line);
  if (!(a.hasId = s.Int(a.id)) || !s.Text(a.name) || !s.Real(a.xyz[0]) || !s.Real(a.xyz[1]) || !s.Real(a.xyz[2]) ||
      !s.Text(a.type))
    return;
  if (substructures ? !s.Int(a.substId) : !s.SkipToken()) return;
  if (!s.Text(a.substName)) return;
  s.Real(a.charge);
}

unsigned ElementFromType(const char* type) {
  if (!type[0]) return 0;
  char symbol[3] = {type[0], '\0', '\0'};
  if (type[1] != '\0' && type[1] != '.') symbol[1] = type[1];
  return KxGetAtomicNum(symbol);
}

// The integer bond type of a bond type text; -1 for "nc" (no bond).
int IntBondType(const char* t) {
  const char c0 = t[0];
  const char c1 = c0 ? t[1] : '\0';
  switch (c0) {
    case '2': return 2;
    case '3': return 3;
    case '4': return 4;
    case 'a':
    case 'A': return (c1 == 'r' || c1 == 'R') ? 5 : 1;
    case 'd':
    case 'D': return (c1 == 'u' || c1 == 'U') ? 0 : 1;
    case 'n':
    case 'N': return (c1 == 'c' || c1 == 'C') ? -1 : 1;
    default: return 1;
  }
}

// Reads one record's lines. Holds the line buffer and the atoms made, by
// the ids that bond lines refer to them by.
class RecordParser {
 public:
  RecordParser(kxmolistream& stream, KxMolBase& mol)
      : in_(stream.GetStream()), mol_(mol), substructures_((stream.GetFlavor(KxFormat::MOL2) & 0x2) != 0) {}

  bool Parse() {
    bool firstLine = true;
    for (;;) {
      const int c = in_.peek();
      if (c < 0) return moleculeSeen_ && Complete();
      if (c > 127) {
        in_.get();
        return FailNonAscii(c);
      }
      const bool wasFirst = firstLine;
      firstLine = false;
      if (c != '@') {
        if (moleculeSeen_ && TakeEmbeddedHeader()) return Complete();
        size_t length = 0;
        in_.getline(line_, kLineSize, length);
        if (!wasFirst) {
          // A line of no section, in a record that announces no atoms,
          // that reads as an atom or a bond line: the record lost its
          // counts and the header of its atoms, which lie here.
          if (moleculeSeen_ && numAtoms_ == 0 && !inOtherSection_ && ReadsAsSectionLine(line_, 1))
            NoteLinesWithoutAtoms();
          continue;
        }
        // The rest of a header whose first 11 bytes the previous call took.
        inOtherSection_ = false;
        bool ok = true;
        if (StartsWith(line_, "LECULE")) {
          ok = ReadMolecule();
        } else if (IsRestOf(line_, "OM")) {
          std::memcpy(line_, "@<TRIPOS>ATOM", 14);
          ok = ReadAtoms();
        } else if (IsRestOf(line_, "ND")) {
          std::memcpy(line_, "@<TRIPOS>BOND", 14);
          ok = ReadBonds();
        }
        if (!ok) return false;
        continue;
      }
      if (moleculeSeen_ && Complete() && AtCutHeader()) return true;
      if (ReadHeader()) {
        atNextRecord_ = true;
        return Complete();
      }
      const char* section = line_ + 1;
      if (StartsWith(section, "<TRIPOS>")) section += 8;
      bool ok = true;
      inOtherSection_ = !StartsWith(section, "MOLECULE") && !StartsWith(section, "ATOM") &&
                        !StartsWith(section, "BOND");
      if (StartsWith(section, "MOLECULE"))
        ok = ReadMolecule();
      else if (StartsWith(section, "ATOM"))
        ok = ReadAtoms();
      else if (StartsWith(section, "BOND"))
        ok = ReadBonds();
      else if (StartsWith(section, "UNITY_ATOM_ATTR"))
        ReadAtomAttributes();
      if (!ok) return false;
      if (atNextRecord_) return Complete();
    }
  }

  // Whether the record's partial charges come from a named charge model
  // (its charge type line), whose charges sum to the molecule's net charge.
  bool ModelCharges() const { return modelCharges_; }

  // The formal charges that the record states for its atoms, in file order
  // of their statements: (atom, charge).
  const std::vector<std::pair<KxAtomBase*, int>>& StatedCharges() const { return statedCharges_; }

  // The atoms whose type is their element's symbol alone, which no Tripos
  // type is: their writer gives no hybridisation.
  const std::vector<KxAtomBase*>& ElementTyped() const { return elementTyped_; }

 private:
  // An "@" line into the buffer; true when it is the next record's header
  // (its first 11 bytes consumed). The look-ahead stops at a line end, so a
  // short header keeps its line.
  bool ReadHeader() {
    size_t k = 0;
    while (k < kNextRecord.size()) {
      const int b = in_.peek();
      if (b < 0 || b == '\n' || b == '\r') break;
      in_.get();
      // A byte above 127 in a header line spoils that header only (its
      // section is not one that is read), not the record it stands in.
      line_[k++] = static_cast<char>(b);
    }
    if (k == kNextRecord.size()) {
      const std::string_view start(line_, k);
      if ((moleculeSeen_ && start == kNextRecord) || (atomsRead_ && start == kAtomSection) ||
          (bondsRead_ && start == kBondSection))
        return true;
    }
    if (moleculeSeen_ && TakeEmbeddedHeader()) return true;
    size_t rest = 0;
    if (!in_.getline(line_ + k, kLineSize - k, rest)) rest = 0;
    line_[k + rest] = '\0';
    return false;
  }

  // The input ends in the first bytes of a MOLECULE header, too few to tell
  // it by, after a record that has its sections: the next record cut short,
  // left to be read (and refused) on its own rather than taken as a line of
  // the record before. Looks at the buffered bytes once the input has ended.
  bool AtCutHeader() {
    if (in_.peek() != '@' || !in_.EndFlag()) return false;
    const char* p = reinterpret_cast<const char*>(in_.BufferCursor());
    size_t n = static_cast<size_t>(in_.BufferEnd() - in_.BufferCursor());
    while (n > 0 && IsSpace(p[n - 1])) --n;
    return n < kNextRecord.size() && std::string_view(p, n) == kNextRecord.substr(0, n);
  }

  // A next record's header inside the rest of the current line (bytes lost
  // before it joined it to a line of this record): the line is taken up to
  // and including the header's first 11 bytes, as at a record's end. Looks
  // at the buffered part of the line only.
  bool TakeEmbeddedHeader() {
    if (in_.peek() < 0) return false;
    const unsigned char* p = in_.BufferCursor();
    const unsigned char* end = in_.BufferEnd();
    const void* eol = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (eol) end = static_cast<const unsigned char*>(eol);
    if (!std::memchr(p, '@', static_cast<size_t>(end - p))) return false;
    const void* at = memmem(p, static_cast<size_t>(end - p), kNextRecord.data(), kNextRecord.size());
    if (!at) return false;
    in_.SetBufferCursor(static_cast<const unsigned char*>(at) + kNextRecord.size());
    atNextRecord_ = true;
    return true;
  }

  bool NextLine() {
    size_t length = 0;
    return in_.getline(line_, kLineSize, length);
  }

  // A line of a counted section; false at the end of input and at a line
  // that starts a section, so that a count beyond the lines present never
  // takes the next record's lines.
  bool NextSectionLine() {
    const int c = in_.peek();
    if (c < 0 || c == '@') return false;
    const unsigned char* start = in_.BufferCursor();
    const int64_t block = in_.BufferOffset();
    size_t length = 0;
    if (!in_.getline(line_, kLineSize, length)) return false;
    if (!std::memchr(line_, '@', length)) return true;
    // A next record's header joined to this line by lost bytes: the line
    // ends the record, its bytes from the header's twelfth on stay for the
    // next one. A line read across a buffer refill is not looked at.
    if (in_.BufferOffset() != block) return true;
    const unsigned char* end = in_.BufferCursor();
    const void* at = memmem(start, static_cast<size_t>(end - start), kNextRecord.data(), kNextRecord.size());
    if (!at) return true;
    in_.SetBufferCursor(static_cast<const unsigned char*>(at) + kNextRecord.size());
    atNextRecord_ = true;
    return false;
  }

  // The line after a counted section, left in the stream: true when it
  // reads as one more line of that section (at least `ints` leading
  // integers), so that the count fell short of the lines written.
  bool MoreSectionLines(int ints) {
    const int c = in_.peek();
    if (c < 0 || c == '@' || c > 127) return false;
    const unsigned char* p = in_.BufferCursor();
    const unsigned char* end = in_.BufferEnd();
    const unsigned char* eol = static_cast<const unsigned char*>(std::memchr(p, '\n', end - p));
    if (!eol) {
      if (!in_.EndFlag()) return false;  // a line across the buffer's end is not looked at
      eol = end;
    }
    char text[kLineSize];
    const size_t n = std::min<size_t>(eol - p, kLineSize - 1);
    std::memcpy(text, p, n);
    text[n] = '\0';
    return ReadsAsSectionLine(text, ints);
  }

  // Whether `text` reads as a line of a counted section: at least `ints`
  // leading integers, and a field after a single one (an atom's name).
  static bool ReadsAsSectionLine(const char* text, int ints) {
    FieldScanner s(text);
    int v = 0;
    for (int i = 0; i < ints; ++i)
      if (!s.Int(v)) return false;
    char name[kFieldSize];
    return ints > 1 || s.Text(name);
  }

  bool ReadMolecule() {
    // A section header where a MOLECULE line belongs ends this record and is
    // the next one's: the lines that belong here are missing.
    if (in_.peek() == '@' || !NextLine()) return false;
    moleculeSeen_ = true;
    std::string_view name(line_);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty() && name != "*****") mol_.SetTitle(std::string(name));

    if (in_.peek() == '@' || !NextLine()) return false;
    numAtoms_ = 0;
    numBonds_ = 0;
    FieldScanner counts(line_);
    if (!counts.Int(numAtoms_))
      return FailWith("Malformed atom and bond count block in MOL2 format = (%s)", line_);
    counts.Int(numBonds_);

    // The molecule type is not used: a record without its line reads as well.
    if (in_.peek() == '@') return true;
    if (!NextLine()) return false;
    for (int i = 0; i < 3; ++i) {
      const int c = in_.peek();
      if (c == '@') break;
      if (c < 0 || !NextLine()) return false;
      if (i == 0) modelCharges_ = IsChargeModel(line_);
      if (i == 2) KxSetMolComment(mol_, line_);
    }
    return true;
  }

  bool ReadAtoms() {
    if (numAtoms_ < 0) return FailWith("Invalid number of atoms in MOL2 format = (%s)", line_);
    if (atomsRead_) return false;  // a second ATOM section in one record
    atomsRead_ = true;
    AtomLine a;
    for (int i = 0; i < numAtoms_; ++i) {
      if (!NextSectionLine()) return false;
      a = AtomLine();
      ScanAtomLine(line_, substructures_, a);
      // A line whose id does not read keeps the id of its place.
      atoms_.Add(a.hasId ? a.id : i + 1, MakeAtom(a));
    }
    int repeated = 0;
    if (!atoms_.Seal(repeated)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "MOL2 record \"%s\": atom id %d stands on more than one atom line",
                              mol_.GetTitle(), repeated);
      return false;
    }
    return !MoreSectionLines(1);
  }

  KxAtomBase* MakeAtom(const AtomLine& a) {
    unsigned z = substructures_ ? 0 : ElementFromType(a.type);
    if (z == 0) z = KxGetAtomicNumFromAtomName(a.name);
    KxAtomBase* atom = mol_.NewAtom(z);
    atom->SetName(a.name);
    const KxTriposAtomType code = KxGetTriposAtomTypeFromName(a.type);
    if (code == KxTriposDummy && z != 0 && !std::strchr(a.type, '.') && ElementFromType(a.type) == z)
      elementTyped_.push_back(atom);
    if (!substructures_) {
      atom->SetStringType(KxGetTriposAtomTypeName(code));
      if (z == 1) {
        if (a.type[0] == 'D' || a.type[0] == 'd') atom->SetIsotope(2);
        else if (a.type[0] == 'T' || a.type[0] == 't') atom->SetIsotope(3);
      }
    } else {
      atom->SetStringType(a.type);
      if (a.substName[0] && std::strcmp(a.substName, "<0>") != 0) {
        KxResidue residue;
        residue.name = a.substName;
        residue.residue_number = a.substId;
        KxAtomSetResidue(*atom, residue);
      }
    }
    // An absent charge reads as 0.0: most files carry none, and the generic
    // data item is the costliest part of an atom.
    if (a.charge != 0.0f || std::signbit(a.charge)) atom->SetPartialCharge(a.charge);
    bool nonFinite = false;
    const float xyz[3] = {KxFiniteCoordinate(a.xyz[0], nonFinite), KxFiniteCoordinate(a.xyz[1], nonFinite),
                          KxFiniteCoordinate(a.xyz[2], nonFinite)};
    if (nonFinite) KxWarnNonFiniteCoordinates(mol_, true);
    mol_.SetCoords(atom, xyz);
    return atom;
  }

  bool ReadBonds() {
    if (numBonds_ < 0) return FailWith("Invalid number of bonds in MOL2 format = (%s)", line_);
    if (bondsRead_) return false;  // a second BOND section in one record
    bondsRead_ = true;
    if (numBonds_ == 0) return WarnUnannouncedBonds();
    if (atoms_.empty()) return true;
    char type[kFieldSize];
    int noNewBond = 0;  // lines of a repeated pair or of one atom
    std::string first;
    for (int i = 0; i < numBonds_; ++i) {
      if (!NextSectionLine()) return false;
      mol2_internal::BondLine line;
      switch (mol2_internal::ScanBondLine(line_, line)) {
        case mol2_internal::BondLineKind::Blank: --i; continue;
        case mol2_internal::BondLineKind::Unreadable: return FailBondLine("cannot be read");
        case mol2_internal::BondLineKind::Bond: break;
      }
      // A bond the record cannot hold: as a missing line, its bond is lost.
      KxAtomBase* a = atoms_.Find(line.from);
      KxAtomBase* b = atoms_.Find(line.to);
      if (!a || !b) return FailBondLine("names an atom the record does not have");
      const size_t n = std::min(line.type.size(), kFieldSize - 1);
      line.type.copy(type, n);
      type[n] = '\0';
      const int intType = IntBondType(type);
      if (intType <= 0) continue;  // "nc", "du": the line states no bond
      if (a == b || mol_.GetBond(a, b)) {
        if (noNewBond++ == 0) first = TrimmedLine();
        continue;
      }
      KxBondBase* bond = mol_.NewBond(a, b, 0);
      bond->SetIntType(static_cast<unsigned>(intType));
      bond->SetStringType(type);
    }
    // What the other lines state is the molecule; the lines of no new bond
    // are told of once a record.
    if (noNewBond != 0)
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "MOL2 record \"%s\": %d bond line(s) join an atom to itself or repeat a bond, the "
                              "first \"%s\"; they are not read",
                              mol_.GetTitle(), noNewBond, first.c_str());
    return WarnUnannouncedBonds();
  }

  // The current line, without the blanks around it.
  std::string TrimmedLine() const {
    std::string_view text(line_);
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
  }

  // A bond line that cannot be read fails the record, as a missing one
  // does: the bond it held is lost.
  [[gnu::cold]] bool FailBondLine(const char* what) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "MOL2 record \"%s\": bond line \"%s\" %s", mol_.GetTitle(),
                            TrimmedLine().c_str(), what);
    return false;
  }

  // Atom attributes: a line of an atom's number and the count of attribute
  // lines that follow, each a name and a value. "charge" is the formal
  // charge that the writer gave the atom. Lines that read otherwise are
  // passed over; the section ends at the next section header.
  void ReadAtomAttributes() {
    int atom = 0, remaining = 0;
    while (NextSectionLine()) {
      FieldScanner s(line_);
      if (remaining <= 0) {
        int id = 0, n = 0;
        if (s.Int(id) && s.Int(n)) {
          atom = id;
          remaining = n;
        }
        continue;
      }
      --remaining;
      char name[kFieldSize];
      int value = 0;
      if (!s.Text(name) || std::strcmp(name, "charge") != 0 || !s.Int(value)) continue;
      KxAtomBase* stated = atoms_.Find(atom);
      if (!stated || value < -kMaxStatedCharge || value > kMaxStatedCharge) continue;
      statedCharges_.emplace_back(stated, value);
    }
  }

  // Bond lines beyond the count (a counts line of one number announces
  // none, as does a bond count of 0) are not read, with a word: the
  // molecule lacks those bonds. True.
  bool WarnUnannouncedBonds() {
    if (!MoreSectionLines(3)) return true;
    if (numAtoms_ == 0) {
      NoteLinesWithoutAtoms();
      return true;
    }
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "MOL2 record \"%s\": its BOND section holds more bonds than the %d of its counts "
                            "line; those are not read",
                            mol_.GetTitle(), numBonds_);
    return true;
  }

  // A record that announces no atoms but holds atom or bond lines lost
  // what announced them: it is no empty molecule, and fails (told of once).
  void NoteLinesWithoutAtoms() {
    if (linesWithoutAtoms_) return;
    linesWithoutAtoms_ = true;
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "MOL2 record \"%s\": its counts line announces no atoms, but it holds atom or bond "
                            "lines",
                            mol_.GetTitle());
  }

  // A record that ends with the sections its counts announce missing lost
  // their headers: its atoms (or bonds) are not there to be read. So did
  // one of no atoms that holds their lines.
  bool Complete() const {
    return (numAtoms_ <= 0 || atomsRead_) && (numBonds_ <= 0 || bondsRead_ || atoms_.empty()) && !linesWithoutAtoms_;
  }

  // A charge type other than none or the user's own: a model (GASTEIGER,
  // MMFF94_CHARGES, ...) that conserves the total charge.
  static bool IsChargeModel(const char* line) {
    FieldScanner s(line);
    char type[kFieldSize];
    return s.Text(type) && std::strcmp(type, "NO_CHARGES") != 0 && std::strcmp(type, "USER_CHARGES") != 0 &&
           std::strcmp(type, "****") != 0;
  }

  // "OM" or "ND" alone on a line (after blanks).
  static bool IsRestOf(const char* line, std::string_view rest) {
    if (!StartsWith(line, rest)) return false;
    for (const char* p = line + rest.size(); *p; ++p)
      if (!IsSpace(*p)) return false;
    return true;
  }

 public:
  // After a failed record: on to the next record's header, whose first 11
  // bytes are consumed as the end of a record consumes them, so that the
  // rest of the damaged record is not read as further records.
  void SkipToNextRecord() {
    if (atNextRecord_) return;
    for (;;) {
      const int c = in_.peek();
      if (c < 0) return;
      if (c != '@' && TakeEmbeddedHeader()) return;
      if (c == '@' && Complete() && AtCutHeader()) return;
      if (c == '@') {
        size_t k = 0;
        while (k < kNextRecord.size() && in_.peek() == kNextRecord[k]) {
          in_.get();
          ++k;
        }
        if (k == kNextRecord.size() || TakeEmbeddedHeader()) return;
      }
      in_.skipline();
    }
  }

 private:
  kxistream& in_;
  KxMolBase& mol_;
  const bool substructures_;
  bool moleculeSeen_ = false;
  bool atomsRead_ = false;
  bool bondsRead_ = false;
  bool atNextRecord_ = false;  // the next record's first 11 bytes are taken
  bool inOtherSection_ = false;  // lines of a section not read here follow
  bool linesWithoutAtoms_ = false;
  bool modelCharges_ = false;
  int numAtoms_ = -1;
  int numBonds_ = -1;
  mol2_internal::AtomIds atoms_;
  std::vector<std::pair<KxAtomBase*, int>> statedCharges_;
  std::vector<KxAtomBase*> elementTyped_;
  char line_[kLineSize] = "";
};

int IntTypeSum(const KxAtomBase& atom, unsigned& count, bool& allAromatic) {
  int sum = 0;
  count = 0;
  allAromatic = true;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const unsigned t = bond->GetIntType();
    sum += static_cast<int>(t);
    ++count;
    if (t != 5) allAromatic = false;
  });
  return sum;
}

bool OnCarbon(const KxAtomBase& atom) {
  bool found = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    found = found || (nbr && nbr->IsCarbon());
  });
  return found;
}

bool OnAromaticBond(const KxAtomBase& atom) {
  bool found = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) { found = found || bond->GetIntType() == 5; });
  return found;
}

// An N.ar nitrogen of three or more connections on aromatic bonds, still
// neutral: its charge is the Kekule step's to decide.
bool IsOpenAromaticNitrogen(const KxAtomBase& atom) {
  return atom.GetAtomicNum() == 7 && atom.GetFormalCharge() == 0 && atom.GetDegree() >= 3 &&
         KxGetTriposAtomTypeFromName(atom.GetStringType()) == 21 && OnAromaticBond(atom);
}

// A neutral nitrogen, oxygen, sulfur or selenium without a double bond:
// two electrons to an aromatic ring it stands in.
// The valence with aromatic (type-5) bonds counted single, whatever orders
// they have been given.
unsigned SingleAromaticValence(const KxAtomBase& atom) {
  unsigned doubled = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (bond->GetIntType() == 5 && bond->GetOrder() > 1) doubled += bond->GetOrder() - 1;
  });
  return atom.GetValence() - doubled;
}

bool HasLonePairForRing(const KxAtomBase& atom) {
  const unsigned z = atom.GetAtomicNum();
  if (atom.GetFormalCharge() != 0 || (z != 7 && z != 8 && z != 16 && z != 34)) return false;
  return SingleAromaticValence(atom) <= (z == 7 ? 3u : 2u);
}

// Steps `pick`, indices in increasing order, to the next subset of its
// size out of `n` in lexicographic order; false after the last.
bool NextSubset(std::vector<size_t>& pick, size_t n) {
  const size_t k = pick.size();
  size_t i = k;
  while (i > 0 && pick[i - 1] == n - k + i - 1) --i;
  if (i == 0) return false;
  ++pick[i - 1];
  for (size_t j = i; j < k; ++j) pick[j] = pick[j - 1] + 1;
  return true;
}

// Work allowed to the choice of charged nitrogens in one ring system: each
// attempt is a Kekule search over the whole molecule's arrays.
constexpr unsigned kMaxChargeAttempts = 256;
constexpr size_t kMaxChargeCandidates = 16;

// Charges those of `candidates` (neutral N.ar nitrogens) that give each
// ring system of aromatic bonds a Kekule structure (the fewest that make an
// aromatic count of pi electrons), the earliest in atom order among
// equals. A ring system that has none whatever is charged leaves its
// nitrogens neutral. True when some nitrogen was charged.
bool ChargeWhereKekuleNeeds(KxMolBase& mol, const std::vector<KxAtomBase*>& atoms,
                            const std::vector<KxAtomBase*>& candidates) {
  const unsigned numAtoms = mol.GetMaxAtomIdx();
  const unsigned numBonds = mol.GetMaxBondIdx();
  std::vector<KxBondBase*> aromatic;
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase* bond = it->CurrentPtr();
      if (bond->GetIntType() == 5 && bond->GetIdx() < numBonds && bond->GetBgnIdx() < numAtoms &&
          bond->GetEndIdx() < numAtoms)
        aromatic.push_back(bond);
    }
  }
  // 1: needs a double bond; 2: a candidate, which needs one when charged.
  std::vector<uint8_t> state(numAtoms, 0);
  for (KxBondBase* bond : aromatic)
    for (KxAtomBase* atom : {bond->GetBgn(), bond->GetEnd()}) {
      const unsigned val = SingleAromaticValence(*atom);
      const int target = KxKekuleTargetValence(atom->GetAtomicNum(), atom->GetFormalCharge(), val);
      if (target >= 0 && val < static_cast<unsigned>(target)) state[atom->GetIdx()] = 1;
    }
  for (const KxAtomBase* atom : candidates)
    if (atom->GetIdx() < numAtoms && state[atom->GetIdx()] == 0) state[atom->GetIdx()] = 2;
  // Ring systems: atoms that need or may need a double bond, joined by
  // aromatic bonds.
  std::vector<unsigned> root(numAtoms);
  for (unsigned i = 0; i < numAtoms; ++i) root[i] = i;
  const auto find = [&root](unsigned x) {
    while (root[x] != x) x = root[x] = root[root[x]];
    return x;
  };
  for (const KxBondBase* bond : aromatic) {
    const unsigned b = bond->GetBgnIdx(), e = bond->GetEndIdx();
    if (state[b] && state[e]) root[find(b)] = find(e);
  }
  // Whole ring systems: atoms joined by aromatic bonds, whatever they need.
  std::vector<unsigned> wholeRoot(numAtoms);
  for (unsigned i = 0; i < numAtoms; ++i) wholeRoot[i] = i;
  const auto findWhole = [&wholeRoot](unsigned x) {
    while (wholeRoot[x] != x) x = wholeRoot[x] = wholeRoot[wholeRoot[x]];
    return x;
  };
  for (const KxBondBase* bond : aromatic) wholeRoot[findWhole(bond->GetBgnIdx())] = findWhole(bond->GetEndIdx());
  std::vector<KxBondBase*> cand(numBonds);
  std::vector<unsigned> need(numAtoms), fixed(numBonds);
  std::vector<unsigned char> order(numBonds);
  // Whether the system of `system` has a structure with the candidates of
  // `charged` needing a double bond.
  const auto hasStructure = [&](unsigned system, const std::vector<KxAtomBase*>& charged) {
    std::fill(need.begin(), need.end(), 1u);
    for (const KxAtomBase* atom : atoms) {
      const unsigned a = atom->GetIdx();
      if (a < numAtoms && state[a] == 1 && find(a) == system) need[a] = 0;
    }
    for (const KxAtomBase* atom : charged) need[atom->GetIdx()] = 0;
    std::fill(cand.begin(), cand.end(), nullptr);
    std::fill(fixed.begin(), fixed.end(), 1u);
    std::fill(order.begin(), order.end(), static_cast<unsigned char>(1));
    for (KxBondBase* bond : aromatic)
      if (need[bond->GetBgnIdx()] == 0 && need[bond->GetEndIdx()] == 0) {
        cand[bond->GetIdx()] = bond;
        fixed[bond->GetIdx()] = 0;
      }
    // The search leaves an atom without a bond it could take out of its
    // sets, so whether each got its double bond is looked at here.
    std::vector<uint8_t> needs(numAtoms, 0);
    for (unsigned a = 0; a < numAtoms; ++a) needs[a] = need[a] == 0;
    if (!KxKekuleSearch(cand.data(), need.data(), numAtoms, fixed.data(), numBonds, order.data())) return false;
    for (const KxBondBase* bond : aromatic)
      if (cand[bond->GetIdx()] && order[bond->GetIdx()] == 2) needs[bond->GetBgnIdx()] = needs[bond->GetEndIdx()] = 0;
    return std::find(needs.begin(), needs.end(), 1) == needs.end();
  };
  bool charged = false;
  std::vector<uint8_t> done(numAtoms, 0);
  for (const KxAtomBase* first : candidates) {
    const unsigned system = find(first->GetIdx());
    if (state[first->GetIdx()] != 2 || done[system]) continue;
    done[system] = 1;
    std::vector<KxAtomBase*> members;
    size_t needing = 0;
    for (KxAtomBase* atom : atoms) {
      const unsigned a = atom->GetIdx();
      if (a >= numAtoms || state[a] == 0 || find(a) != system) continue;
      if (state[a] == 2) members.push_back(atom);
      else ++needing;
    }
    if (members.size() > kMaxChargeCandidates) continue;
    // The pi electrons of the whole ring system (every atom joined to the
    // system by aromatic bonds, those that need no double bond included)
    // with no candidate of the system charged: one from each atom that
    // needs a double bond and from each nitrogen already charged, none from
    // an atom whose double bond leaves the rings (a lactam's carbon), two
    // from each neutral nitrogen of three connections, each other
    // lone-pair heteroatom (a thiophene sulfur, an N.pl3 nitrogen) and each
    // anion. Each candidate charged gives one less. A fused lactam ring
    // counts with the rings beside it: caffeine's imidazole holds neutral
    // nitrogens.
    const unsigned whole = findWhole(first->GetIdx());
    size_t pi = 0;
    for (const KxAtomBase* atom : atoms) {
      const unsigned a = atom->GetIdx();
      if (a >= numAtoms || findWhole(a) != whole) continue;
      if (state[a] == 1) pi += 1;
      else if (state[a] == 2) pi += atom->GetFormalCharge() > 0 ? 1 : 2;
      else if (HasLonePairForRing(*atom) || atom->GetFormalCharge() < 0) pi += 2;
    }
    // Subsets by size, each size in lexicographic order of atom order; a
    // structure pairs the atoms that need a double bond, so only sizes of
    // the right parity can give one. Of the sizes that give one, the first
    // whose pi electrons number 4n + 2 is taken, else the smallest: a
    // neutral pyrrole-type nitrogen where that is aromatic, a pyrazinium
    // dication rather than a dihydropyrazine.
    unsigned attempts = 0;
    bool found = false;
    std::vector<KxAtomBase*> subset, fallback;
    bool haveFallback = false;
    for (size_t k = needing % 2; k <= members.size() && !found && attempts < kMaxChargeAttempts; k += 2) {
      std::vector<size_t> pick(k);
      for (size_t i = 0; i < k; ++i) pick[i] = i;
      for (;;) {
        subset.clear();
        for (size_t i : pick) subset.push_back(members[i]);
        if (++attempts > kMaxChargeAttempts) break;
        if (hasStructure(system, subset)) {
          if ((pi - k) % 4 == 2) {
            found = true;
          } else if (!haveFallback) {
            haveFallback = true;
            fallback = subset;
          }
          break;
        }
        if (!NextSubset(pick, members.size())) break;
      }
    }
    if (!found) {
      if (!haveFallback) continue;
      subset = fallback;
    }
    for (KxAtomBase* atom : subset) atom->SetFormalCharge(1);
    charged = charged || !subset.empty();
  }
  return charged;
}

// Where no Kekule structure exists, the search may leave an atom with two
// double bonds: a cumulated ring bond no reader takes back. All but the
// first of an atom's aromatic bonds made double are made single again.
void SplitCumulatedAromaticBonds(const std::vector<KxAtomBase*>& atoms) {
  for (KxAtomBase* atom : atoms) {
    bool seen = false;
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      if (bond->GetIntType() != 5 || bond->GetOrder() != 2) return;
      if (seen) bond->SetOrder(1);
      seen = true;
    });
  }
}

// After Kekule assignment: no atom on aromatic bonds lacks the double bond
// its element and charge ask for (one whose neighbours all need none is
// left without one, and the assignment does not count it a failure).
bool EveryAromaticAtomHasItsDoubleBond(const std::vector<KxAtomBase*>& atoms) {
  for (const KxAtomBase* atom : atoms) {
    unsigned aromatic = 0, doubles = 0;
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      if (bond->GetIntType() != 5) return;
      ++aromatic;
      if (bond->GetOrder() == 2) ++doubles;
    });
    if (aromatic == 0 || doubles != 0) continue;
    const unsigned val = SingleAromaticValence(*atom);
    const int target = KxKekuleTargetValence(atom->GetAtomicNum(), atom->GetFormalCharge(), val);
    if (target >= 0 && val < static_cast<unsigned>(target)) return false;
  }
  return true;
}

// The aromatic-bond neighbours of `atom`.
std::vector<KxAtomBase*> AromaticNbrs(const KxAtomBase& atom) {
  std::vector<KxAtomBase*> nbrs;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    KxAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr && bond->GetIntType() == 5) nbrs.push_back(nbr);
  });
  return nbrs;
}

// Whether `atom` closes a ring of five aromatic bonds: the pyrrole-type
// position of an azole.
bool InFiveAromaticRing(const KxAtomBase& atom) {
  const std::vector<KxAtomBase*> nbrs = AromaticNbrs(atom);
  for (size_t i = 0; i < nbrs.size(); ++i)
    for (size_t j = i + 1; j < nbrs.size(); ++j)
      for (const KxAtomBase* x : AromaticNbrs(*nbrs[i])) {
        if (x == &atom || x == nbrs[j]) continue;
        for (const KxAtomBase* y : AromaticNbrs(*x))
          if (y != &atom && y != nbrs[i] && y != nbrs[j]) {
            const std::vector<KxAtomBase*> far = AromaticNbrs(*y);
            if (std::find(far.begin(), far.end(), nbrs[j]) != far.end()) return true;
          }
      }
  return false;
}

// A neutral N.ar nitrogen of two connections, both aromatic bonds, with no
// hydrogen drawn: where the file draws no hydrogen at all, the one of a
// pyrrole-type nitrogen is only implied.
bool IsBareAromaticNitrogen(const KxAtomBase& atom) {
  if (atom.GetAtomicNum() != 7 || atom.GetFormalCharge() != 0 || atom.GetDegree() != 2 ||
      atom.GetImplicitHCount() != 0 || KxGetTriposAtomTypeFromName(atom.GetStringType()) != 21)
    return false;
  unsigned aromatic = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) { aromatic += bond->GetIntType() == 5; });
  return aromatic == 2;
}

// An atom on aromatic bonds with a double bond to a terminal atom out of
// them (a lactam's C=O).
bool IsLactamAtom(const KxAtomBase& atom) {
  bool aromatic = false, terminal = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (bond->GetIntType() == 5) {
      aromatic = true;
    } else if (bond->GetOrder() == 2) {
      const KxAtomBase* nbr = bond->GetNbr(&atom);
      terminal = terminal || (nbr && nbr->GetExplicitDegree() == 1);
    }
  });
  return aromatic && terminal;
}

// Whether each ring system (atoms joined by aromatic bonds) that holds a
// neutral N.ar nitrogen of two connections has 4n + 2 pi electrons in the
// present Kekule structure: one from each atom with a double bond in the
// system, none from one whose double bond leaves it (a lactam carbon), two
// from each neutral nitrogen, oxygen, sulfur or selenium and from each
// anion without one. With `lactamsOnly`, only systems that also hold an
// atom with a double bond to a terminal atom (a lactam's C=O) are looked
// at.
bool NitrogenRingSystemsAromatic(const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms,
                                 bool lactamsOnly = false) {
  if (lactamsOnly && std::none_of(atoms.begin(), atoms.end(), [](const KxAtomBase* a) { return IsLactamAtom(*a); }))
    return true;
  const unsigned numAtoms = mol.GetMaxAtomIdx();
  std::vector<unsigned> root(numAtoms);
  for (unsigned i = 0; i < numAtoms; ++i) root[i] = i;
  const auto find = [&root](unsigned x) {
    while (root[x] != x) x = root[x] = root[root[x]];
    return x;
  };
  for (const KxAtomBase* atom : atoms)
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      const unsigned b = bond->GetBgnIdx(), e = bond->GetEndIdx();
      if (bond->GetIntType() == 5 && b < numAtoms && e < numAtoms) root[find(b)] = find(e);
    });
  std::vector<unsigned> pi(numAtoms, 0);
  std::vector<uint8_t> holdsNitrogen(numAtoms, 0), holdsLactam(numAtoms, 0);
  for (const KxAtomBase* atom : atoms) {
    const unsigned a = atom->GetIdx();
    if (a >= numAtoms || !OnAromaticBond(*atom)) continue;
    unsigned inner = 0, outer = 0;
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      if (bond->GetOrder() == 2) ++(bond->GetIntType() == 5 ? inner : outer);
    });
    const unsigned z = atom->GetAtomicNum();
    const int charge = atom->GetFormalCharge();
    unsigned electrons = 0;
    if (inner) electrons = 1;
    else if (!outer && (charge < 0 || (charge == 0 && (z == 7 || z == 8 || z == 16 || z == 34)))) electrons = 2;
    pi[find(a)] += electrons;
    if (!inner && IsLactamAtom(*atom)) holdsLactam[find(a)] = 1;
    if (z == 7 && charge == 0 && atom->GetExplicitDegree() == 2 &&
        KxGetTriposAtomTypeFromName(atom->GetStringType()) == 21)
      holdsNitrogen[find(a)] = 1;
  }
  for (unsigned a = 0; a < numAtoms; ++a)
    if (holdsNitrogen[a] && (!lactamsOnly || holdsLactam[a]) && pi[a] % 4 != 2) return false;
  return true;
}

// A file without hydrogens leaves the hydrogen of a pyrrole-type nitrogen
// (an imidazole, purine or indole N-H) to be implied, and its ring system
// has no Kekule structure without it. The fewest bare N.ar nitrogens that
// give one get a hydrogen: subsets by size, each size in lexicographic
// order of the nitrogens ranked as below, then by atom order. The first
// whose ring systems are aromatic is taken (NitrogenRingSystemsAromatic);
// without one, the first that gives any structure, unless `haveStructure`
// (the molecule has one without implied hydrogens). A writer marks only
// aromatic rings so: guanine's lactam ring has a structure without its
// N-H, but not an aromatic one. True when a subset was taken.
bool ImplyPyrroleHydrogens(KxMolBase& mol, const std::vector<KxAtomBase*>& atoms, bool haveStructure) {
  // 0: in a five-membered ring; 1: beside a ring atom with a double bond
  // out of the ring (a lactam N-H, as in guanine); 2: any other.
  const auto rank = [](const KxAtomBase& atom) {
    if (InFiveAromaticRing(atom)) return 0;
    for (const KxAtomBase* nbr : AromaticNbrs(atom)) {
      bool exocyclic = false;
      KxForEachLiveBond(*nbr, [&](KxBondBase* bond) { exocyclic = exocyclic || bond->GetIntType() == 2; });
      if (exocyclic) return 1;
    }
    return 2;
  };
  std::vector<KxAtomBase*> members;
  for (int r = 0; r < 3; ++r)
    for (KxAtomBase* atom : atoms)
      if (IsBareAromaticNitrogen(*atom) && rank(*atom) == r) members.push_back(atom);
  if (members.empty() || members.size() > kMaxChargeCandidates) return false;
  unsigned attempts = 0;
  std::vector<size_t> fallback;
  bool haveFallback = false;
  for (size_t k = 1; k <= members.size() && attempts < kMaxChargeAttempts; ++k) {
    std::vector<size_t> pick(k);
    for (size_t i = 0; i < k; ++i) pick[i] = i;
    for (;;) {
      if (++attempts > kMaxChargeAttempts) break;
      for (size_t i : pick) members[i]->SetImplicitHCount(1);
      if (KxKekulize(mol) && EveryAromaticAtomHasItsDoubleBond(atoms)) {
        if (NitrogenRingSystemsAromatic(mol, atoms)) return true;
        if (!haveStructure && !haveFallback) {
          haveFallback = true;
          fallback = pick;
        }
      }
      for (size_t i : pick) members[i]->SetImplicitHCount(0);
      if (!NextSubset(pick, members.size())) break;
    }
  }
  for (size_t i : fallback) members[i]->SetImplicitHCount(1);
  // Without a subset taken, the orders the molecule had before the search,
  // as without it.
  KxKekulize(mol);
  return haveFallback;
}

// The valence of an atom of element `z` with the formal charge `charge` that
// its writer stated: that of the element with as many valence electrons (a
// nitrogen cation as carbon, an oxygen anion as fluorine); -1 where the
// element has no such rule.
int StatedChargeValence(unsigned z, int charge) {
  switch (z) {
    case 5: return 3 + charge;
    case 6: case 14: return 4 - std::abs(charge);
    case 7: case 15: return 3 + charge;
    case 8: case 16: case 34: return 2 + charge;
    case 9: case 17: case 35: case 53: return 1 + charge;
    default: return -1;
  }
}

// Without hydrogen atoms, a terminal O.co2 oxygen on a single bond, and an
// O.3 one beside further oxygens, read as the anions of a carboxylate, a
// phosphate or a sulfonate, a terminal N.pl3 nitrogen on a double bond as
// an amidinium's cation, and an N.am or N.3 nitrogen on a double bond as an
// iminium (our own writer types an acyl iminium's N-H so), while some
// writers type the acid's oxygens, the neutral amidine's nitrogen and an
// acyl imine's nitrogen so too. Partial charges of a charge model sum to
// the net charge the writer meant: while the formal charges fall short of
// it, such oxygens take their hydrogen back, and while they exceed it, such
// nitrogens give one up, in atom order. Charges that sum to no whole
// number tell nothing.
void NeutraliseToModelCharge(const std::vector<KxAtomBase*>& atoms) {
  double partial = 0.0;
  int formal = 0;
  for (const KxAtomBase* atom : atoms) {
    partial += atom->GetPartialCharge();
    formal += atom->GetFormalCharge();
  }
  const double meant = std::round(partial);
  if (std::fabs(partial - meant) > 0.05 || formal == meant) return;
  const int step = formal < meant ? 1 : -1;
  for (KxAtomBase* atom : atoms) {
    if (formal == meant) break;
    if (atom->GetFormalCharge() != -step) continue;
    const KxTriposAtomType type = KxGetTriposAtomTypeFromName(atom->GetStringType());
    const unsigned degree = atom->GetExplicitDegree();
    const unsigned h = atom->GetImplicitHCount();
    if (step > 0) {
      if ((type != kTriposOco2 && type != kTriposO3) || degree != 1 || h != 0 || atom->GetValence() != 1) continue;
      atom->SetImplicitHCount(1);
    } else {
      const bool amidinium = type == kTriposNpl3 && degree == 1 && h == 2;
      const bool iminium = (type == kTriposNam || type == kTriposN3) && h > 0 && KxAtomHasDoubleBond(*atom);
      if ((!amidinium && !iminium) || atom->GetValence() != 4) continue;
      atom->SetImplicitHCount(h - 1);
    }
    atom->SetFormalCharge(0);
    formal += step;
  }
}

// An atom without bonds reads as the ion its element forms (a chloride, a
// zinc cation). In another program's file (one whose charges come from a
// named model, which gives such an atom no charge of its own) it is an ion
// only where the rest of the molecule holds the opposite charge: while the
// net charge is above 0 a metal without bonds is neutral, and while it is
// below 0 a halide takes its hydrogen back in a file without hydrogen atoms
// (a hydrochloride beside its neutral base), in atom order.
void BalanceIonsWithoutBonds(const std::vector<KxAtomBase*>& atoms, bool hydrogens) {
  int net = 0;
  for (const KxAtomBase* atom : atoms) net += atom->GetFormalCharge();
  for (KxAtomBase* atom : atoms) {
    if (net == 0) break;
    if (atom->GetExplicitDegree() != 0 || std::fabs(atom->GetPartialCharge()) >= 0.5) continue;
    const int charge = atom->GetFormalCharge();
    if (net < 0 && charge == -1 && !hydrogens && atom->IsHalogen() && atom->GetImplicitHCount() == 0)
      atom->SetImplicitHCount(1);
    else if (!(net > 0 && charge > 0 && charge <= net && atom->IsMetal()))
      continue;
    atom->SetFormalCharge(0);
    net -= charge;
  }
}

// The hydrogens implied for `atom` in a file without hydrogen atoms. A
// type implies the hydrogens of its usual charge; a stated charge gives them
// by the valence. An O.co2 (a carboxylate oxygen by its type) stated neutral
// is an acid's, and so is an O.3 or S.3 beside further oxygens that the
// record leaves neutral where it states charges. Our own files, which state
// none and carry no named charge model, write an oxo acid's anion so; a
// file whose charges come from a named model is another program's, which
// types such an anion O.co2 and a hydroxyl O.3, as the types are defined,
// and a neutral imine's nitrogen N.am or N.pl3: that one takes no hydrogen,
// whatever its partial charges sum to (they leave out the hydrogens that
// the file does not list).
int ImpliedHydrogens(const KxAtomBase& atom, bool chargesStated, bool modelCharges) {
  if (modelCharges && !chargesStated && mol2_internal::IsTypedNeutralImine(atom)) return 0;
  const KxTriposAtomType type = KxGetTriposAtomTypeFromName(atom.GetStringType());
  const bool sp3Chalcogen = type == kTriposO3 || type == kTriposS3;
  const int charge = atom.GetFormalCharge();
  if (chargesStated ? (charge != 0 || type == kTriposOco2 || sp3Chalcogen) : (modelCharges && sp3Chalcogen)) {
    const int valence = StatedChargeValence(atom.GetAtomicNum(), charge);
    if (valence >= 0) return valence - static_cast<int>(atom.GetExplicitValence());
  }
  return KxGetTriposImplicitHCount(atom);
}

bool HasHydrogenAtom(const std::vector<KxAtomBase*>& atoms) {
  return std::any_of(atoms.begin(), atoms.end(), [](const KxAtomBase* atom) { return atom->IsHydrogen(); });
}

// Kekule orders for the aromatic bonds, after the neutral N.ar nitrogens
// of three connections are charged where their ring system needs it (a
// pyridinium nitrogen), and only there (a pyrrole-type one). In a file
// without hydrogen atoms, an aromatic structure that implied pyrrole-type
// hydrogens give comes before charges (a guanosine's lactam N-H, not a
// charged N9), and before a structure whose rings are not aromatic.
void KekulizeMOL2(KxMolBase& mol, const std::vector<KxAtomBase*>& atoms, bool chargesStated) {
  bool ok = KxKekulize(mol) && EveryAromaticAtomHasItsDoubleBond(atoms);
  const bool bare = !HasHydrogenAtom(atoms) && std::any_of(atoms.begin(), atoms.end(), [](const KxAtomBase* atom) {
    return IsBareAromaticNitrogen(*atom);
  });
  if (!ok && bare && !chargesStated && ImplyPyrroleHydrogens(mol, atoms, true)) return;
  std::vector<KxAtomBase*> candidates;
  for (KxAtomBase* atom : atoms)
    if (!chargesStated && IsOpenAromaticNitrogen(*atom)) candidates.push_back(atom);
  if (!candidates.empty() && ChargeWhereKekuleNeeds(mol, atoms, candidates))
    ok = KxKekulize(mol) && EveryAromaticAtomHasItsDoubleBond(atoms);
  if (bare) {
    if (!ok) ok = ImplyPyrroleHydrogens(mol, atoms, false);
    else if (!NitrogenRingSystemsAromatic(mol, atoms, true)) ImplyPyrroleHydrogens(mol, atoms, true);
  }
  if (!ok) SplitCumulatedAromaticBonds(atoms);
}

}  // namespace

unsigned int KxGetAtomicNumFromAtomName(const char* name) {
  if (!name || !name[0]) return 0;
  const char c0 = name[0];
  const char c1 = name[1];
  char symbol[3] = {c0, '\0', '\0'};
  if (c1 != '\0' && c1 != '.' && !(c1 >= '0' && c1 <= '9')) {
    const char* allowed = nullptr;
    switch (c0) {
      case 'H': case 'h': allowed = "efgos"; break;
      case 'C': allowed = "Ladeflmorsu"; break;
      case 'N': allowed = "abdeiop"; break;
      case 'O': allowed = "s"; break;
      case 'S': allowed = "bcegimnr"; break;
      case 'P': allowed = "abdmortu"; break;
      case 'B': allowed = "Raehikr"; break;
      case 'F': allowed = "Eefm"; break;
      case 'I': allowed = "nr"; break;
      case 'K': allowed = "r"; break;
      case 'U': allowed = "u"; break;
      case 'Y': allowed = "b"; break;
      default: break;
    }
    if (!allowed || std::strchr(allowed, c1)) symbol[1] = c1;
  }
  return KxGetAtomicNum(symbol);
}

namespace {

// What a record says of its charges besides its types.
struct RecordCharges {
  std::vector<std::pair<KxAtomBase*, int>> stated;
  bool model = false;
  std::vector<KxAtomBase*> elementTyped;
};

bool ParseRecord(kxmolistream& in, KxMolBase& mol, RecordCharges& charges) {
  RecordParser parser(in, mol);
  if (parser.Parse()) {
    charges.stated = parser.StatedCharges();
    charges.model = parser.ModelCharges();
    charges.elementTyped = parser.ElementTyped();
    return true;
  }
  parser.SkipToNextRecord();
  return false;
}

}  // namespace

bool KxParseMOL2Record(kxmolistream& in, KxMolBase& mol) {
  RecordCharges charges;
  return ParseRecord(in, mol, charges);
}

void KxResolveTerminalAromaticBonds(KxAtomBase& atom) {
  int k;
  switch (atom.GetAtomicNum()) {
    case 6: {
      const char* type = atom.GetStringType();
      k = (type && std::strcmp(type, "C.cat") == 0) ? 0 : 1;
      break;
    }
    case 7: k = 2; break;
    case 15: k = 1; break;
    case 16: k = 2; break;
    case 17: k = 3; break;
    default: return;
  }
  // An anion that the file states keeps its single bond: the double bonds
  // go to the other neighbours first (a carboxylate's charge may stand on
  // either oxygen).
  for (const bool anions : {false, true})
    KxForEachLiveBond(atom, [&](KxBondBase* bond) {
      if (bond->GetIntType() != 5) return;
      const KxAtomBase* nbr = bond->GetNbr(&atom);
      if ((nbr && nbr->GetFormalCharge() < 0) != anions) return;
      bond->SetIntType(k > 0 ? 2 : 1);
      if (k > 0) --k;
    });
}

void KxAssignMOL2FormalCharges(KxMolBase& mol, bool hydrogens) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    unsigned count = 0;
    bool allAromatic = true;
    switch (KxGetTriposAtomTypeFromName(atom.GetStringType())) {
      case 3:  // C.1
      case 4:  // C.2
      case 5:  // C.3
      case 6:  // C.ar
        if (hydrogens && IntTypeSum(atom, count, allAromatic) == 3 && count == 3) atom.SetFormalCharge(-1);
        break;
      case 7: {  // C.cat
        const int sum = IntTypeSum(atom, count, allAromatic);
        if (!(count == 3 && sum == 4)) atom.SetFormalCharge(1);
        break;
      }
      case 21:  // N.ar
        // Other writers type a pyrrole-type nitrogen, its hydrogen or
        // substituent drawn, as N.ar just as a pyridinium one: on aromatic
        // bonds the Kekule step charges it where its ring needs that
        // (KekulizeMOL2); elsewhere its valence tells.
        if (atom.GetDegree() >= 3 && !OnAromaticBond(atom) && IntTypeSum(atom, count, allAromatic) >= 4)
          atom.SetFormalCharge(1);
        break;
      case 22: {  // N.pl3
        const unsigned degree = atom.GetDegree();
        const int sum = IntTypeSum(atom, count, allAromatic);
        if (degree == 2) {
          if (hydrogens && count > 0 && allAromatic) atom.SetFormalCharge(-1);
        } else if (degree == 3) {
          if (sum != 5 && atom.GetPartialCharge() >= 1.0) atom.SetFormalCharge(1);
        } else if (degree >= 4) {
          if (atom.GetPartialCharge() >= 1.0) atom.SetFormalCharge(1);
        }
        break;
      }
      default:
        break;
    }
  }
}

void KxRelocateMOL2Charges(KxMolBase& mol) {
  const std::vector<KxAtomBase*> atoms = mol2_internal::AtomsOf(mol);
  // The first single type-5 bond of `atom` whose neighbour passes `fn`.
  auto firstAromaticSingle = [](KxAtomBase& atom, auto&& fn) -> KxBondBase* {
    KxBondBase* found = nullptr;
    KxForEachLiveBond(atom, [&](KxBondBase* bond) {
      if (found || bond->GetOrder() != 1 || bond->GetIntType() != 5) return;
      KxAtomBase* nbr = bond->GetNbr(&atom);
      if (nbr && fn(*nbr)) found = bond;
    });
    return found;
  };
  for (KxAtomBase* atom : atoms) {
    if (!atom->IsCarbon() || atom->GetValence() != 3 || atom->GetFormalCharge() != 1 || atom->GetDegree() == 1)
      continue;
    KxBondBase* bond = firstAromaticSingle(*atom, [](const KxAtomBase& n) {
      return n.IsNitrogen() && n.GetValence() == 3 && n.GetFormalCharge() == 0 && n.GetTotalHCount() == 2;
    });
    if (!bond) continue;
    atom->SetFormalCharge(0);
    bond->GetNbr(atom)->SetFormalCharge(1);
    bond->SetOrder(2);
  }
  for (KxAtomBase* atom : atoms) {
    if (!atom->IsCarbon() || atom->GetValence() != 3 || atom->GetFormalCharge() != 0 || atom->GetDegree() == 1)
      continue;
    KxBondBase* bond = firstAromaticSingle(*atom, [](const KxAtomBase& n) {
      const unsigned z = n.GetAtomicNum();
      return (z == 8 || z == 16) && n.GetValence() == 2 && n.GetFormalCharge() == 0;
    });
    if (!bond) continue;
    bond->GetNbr(atom)->SetFormalCharge(1);
    bond->SetOrder(2);
  }
}

namespace {

// A failed record leaves the molecule cleared but for its title, so that
// the read dispatch names the record it lost.
bool FailRecord(KxMolBase& mol) {
  const std::string title = mol.GetTitle();
  mol.Clear();
  mol.SetTitle(title);
  return false;
}

// An atom joined to more atoms than any charge lets it hold (a hydrogen of
// two bonds, a carbon of five) is no molecule that can exist: its bond
// lines name other atoms than the writer meant, or were spoiled, or the
// writer held such a molecule. The record is read as it states, with a
// word that names it and the first such atom; but a hydrogen joined to two
// atoms is no molecule any writer holds (MOL2 writers never bond hydrogens
// to each other or bridge them outside boranes), so such a record fails:
// false. Orders are not looked at, as
// the charges of a charge-separated group may be left to them. A bond to a
// metal may be a dative one, and boron and its neighbours share electrons
// over more bonds than two centres hold (a carborane's carbons, a
// borane's bridging hydrogens).
bool WarnAtomsThatCannotExist(const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms) {
  constexpr unsigned kBoron = 5;
  const KxAtomBase* first = nullptr;
  unsigned count = 0;
  bool hydrogen = false;
  for (const KxAtomBase* atom : atoms) {
    unsigned connections = atom->GetImplicitHCount();
    bool boron = atom->GetAtomicNum() == kBoron;
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      const KxAtomBase* nbr = bond->GetNbr(atom);
      if (!nbr) return;
      if (!nbr->IsMetal()) ++connections;
      boron = boron || nbr->GetAtomicNum() == kBoron;
    });
    if (boron) continue;
    bool possible = false;
    for (const int charge : {0, 1, -1, 2, -2})
      possible = possible || KxIsAllowedValence(atom->GetAtomicNum(), charge, connections);
    if (possible) continue;
    if (count++ == 0) first = atom;
    hydrogen = hydrogen || atom->IsHydrogen();
  }
  if (!first) return true;
  const char* symbol = KxGetAtomicSymbol(first->GetAtomicNum());
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          "MOL2 record \"%s\": %u atom(s) bonded to more atoms than any charge allows, the first "
                          "%s (%s) to %u; %s",
                          mol.GetTitle(), count, first->GetName(), symbol ? symbol : "", first->GetDegree(),
                          hydrogen ? "a hydrogen among them, the record is not read" : "the record is read as it states");
  return !hydrogen;
}

}  // namespace

bool KxReadMOL2File(kxmolistream& in, KxMolBase& mol, bool hydrogens) {
  RecordCharges charges;
  if (!ParseRecord(in, mol, charges)) return FailRecord(mol);
  const std::vector<KxAtomBase*> atoms = mol2_internal::AtomsOf(mol);
  // Hydrogens on carbon make them all explicit. A file that lists only
  // those of hetero atoms (polar hydrogens, as docking tools write them)
  // leaves the carbons' to their types; where it lists them all, the types
  // imply no more.
  if (!hydrogens)
    for (const KxAtomBase* atom : atoms)
      if (atom->IsHydrogen() && OnCarbon(*atom)) {
        hydrogens = true;
        break;
      }

  // Charges that the record states are the writer's own: the types are
  // not asked for them, nor are charges moved or added to fit the rings.
  // They are in place before the terminal aromatic bonds get their orders,
  // which keep a stated anion single-bonded.
  const bool chargesStated = !charges.stated.empty();
  for (const auto& [atom, charge] : charges.stated) atom->SetFormalCharge(charge);
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase& bond = it->Current();
      if (bond.GetIntType() != 5) continue;
      if (bond.GetBgn()->GetDegree() == 1) KxResolveTerminalAromaticBonds(*bond.GetEnd());
      else if (bond.GetEnd()->GetDegree() == 1) KxResolveTerminalAromaticBonds(*bond.GetBgn());
    }
  }
  if (!chargesStated) {
    if (hydrogens) mol2_internal::PairAtomsShortOfADoubleBond(mol, atoms);
    KxAssignMOL2FormalCharges(mol, hydrogens);
  }
  KekulizeMOL2(mol, atoms, chargesStated);
  if (hydrogens) {
    if (!chargesStated) KxRelocateMOL2Charges(mol);
  } else {
    for (KxAtomBase* atom : atoms) {
      const int h = ImpliedHydrogens(*atom, chargesStated, charges.model);
      if (h > 0) atom->SetImplicitHCount(static_cast<unsigned>(h));
    }
    // A type that names the element alone implies the hydrogens of the
    // valence its charge gives, as a file without types would.
    for (KxAtomBase* atom : charges.elementTyped) {
      const int valence = StatedChargeValence(atom->GetAtomicNum(), atom->GetFormalCharge());
      const int h = valence - static_cast<int>(atom->GetExplicitValence());
      if (valence >= 0 && h > 0) atom->SetImplicitHCount(static_cast<unsigned>(h));
    }
  }
  KxMergeAdjacentCarbanions(mol);
  // A stated charge of 0 (a neutral metal without bonds) stands against
  // the charges that valences give.
  for (const auto& [atom, charge] : charges.stated) atom->SetFormalCharge(charge);
  if (!chargesStated) {
    if (charges.model) {
      if (!hydrogens) NeutraliseToModelCharge(atoms);
      BalanceIonsWithoutBonds(atoms, hydrogens);
    }
    KxChargeAtomsThatCannotExist(atoms);
  }
  if (!WarnAtomsThatCannotExist(mol, atoms)) return FailRecord(mol);
  mol.SetDimension(3);
  return true;
}

}  // namespace KxChem
