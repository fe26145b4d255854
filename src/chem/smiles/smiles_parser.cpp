// The SMILES grammar outside square brackets, the finishing steps and the
// entry points. Bracket atoms and stereo are in smiles_bracket.cpp, the
// extended `|...|` field in cxsmiles_fields.cpp.
#include "chem/smiles/smiles_parser.h"

#include <cstring>
#include <memory>
#include <string>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/kekule.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser_internal.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using namespace KxSmilesParse;

namespace {

// The six whitespace characters of the C locale, tested directly. Used to skip blanks before a
// title and to trim its end.
bool IsLineSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A title is a single-line field: it ends at the first line break.
std::string TitleFrom(const char* p, bool trimTrailing) {
  // Scans to the first CR, LF or terminator, then optionally backs over trailing blanks. For "x
  // y\t\n" with trimming, the result is "x y".
  const char* end = p;
  while (*end && *end != '\n' && *end != '\r') ++end;
  if (trimTrailing)
    while (end > p && IsLineSpace(end[-1])) --end;
  return std::string(p, end);
}

// Walks every live bond of a and reports whether either end is b, so the cost is a's degree. Ring
// closures and '&' pairs call it to refuse a second bond between atoms already joined, as in
// "C1C1".
bool AtomsBonded(const KxAtomBase* a, const KxAtomBase* b) {
  bool found = false;
  KxForEachLiveBond(*a, [&](KxBondBase* bond) {
    if (bond->GetBgn() == b || bond->GetEnd() == b) found = true;
  });
  return found;
}

// Characters of the two sets that decide whether text after a SMILES is an
// extended field: the wide set marks anything that looks like one, the
// narrow set is what this parser can read.
constexpr const char* kWideFieldSet = ",ao&:0123456789;.-+$()_Rr";
constexpr const char* kNarrowFieldSet = ",ao&:0123456789r";

// Skips characters that belong to set. The *p test comes first because std::strchr would also
// match the terminator.
const char* RunOf(const char* p, const char* set) {
  while (*p && std::strchr(set, *p)) ++p;
  return p;
}

// The run must stop on a closing '|' that is followed by the end, a space
// or a tab.
bool ClosesField(const char* runEnd) {
  // runEnd[1] is read only once *runEnd is '|', so the read never passes the terminator.
  return *runEnd == '|' && (runEnd[1] == '\0' || runEnd[1] == ' ' || runEnd[1] == '\t');
}

}  // namespace

// Only a pointer to the options is kept, so they must outlive the parser.
KxSmilesParser::KxSmilesParser(const KxSmilesParseOptions& options) : options_(&options) {}

KxSmilesParser::~KxSmilesParser() = default;

void KxSmilesParser::Reset(KxMolBase& mol, const char* text) {
  // A fresh object already holds its default values; only a reused parser needs its lists, ring
  // slots and flags cleared.
  if (used_) {
    pendingDirection_ = 0;
    pendingType_ = 0;
    previous_ = nullptr;
    branches_.clear();
    attachments_.clear();
    std::fill(std::begin(rings_), std::end(rings_), nullptr);
    openRings_ = 0;
    chiralHydrogens_.clear();
    tetrahedral_.clear();
    directions_.clear();
    ampBonds_.clear();
    reaction_ = 0;
    role_ = 0;
    unsupportedExtension_ = 0;
    atoms_.clear();
    bonds_.clear();
    isBracket_.clear();
    fieldKind_ = 0;
    fieldNumber_ = 0;
    fieldIndices_.clear();
    fieldLabels_.clear();
  }
  used_ = 1;
  if (text) {
    // Every atom and bond takes at least one character of the SMILES word:
    // room for them all at once spares the per-parse regrowth of the lists.
    const size_t word = std::strcspn(text, " \t\r\n");
    atoms_.reserve(word);
    isBracket_.reserve(word);
    bonds_.reserve(word);
  }
  cursor_ = start_ = text;
  // The bases are read from the molecule before this parse adds anything. Atoms and bonds made
  // here are then located by index minus base, and atoms already present never enter atoms_.
  atomBase_ = mol.GetMaxAtomIdx();
  bondBase_ = mol.GetMaxBondIdx();
  groupBase_ = mol.NumGroups();
  extensionStart_ = nullptr;
  extensionEnd_ = nullptr;
}

// ---------------------------------------------------------------------------
// Atoms and bonds

KxAtomBase* KxSmilesParser::NewAtom(KxMolBase& mol, unsigned int atomicNum) {
  // Atoms are recorded by offset from atomBase_. The usual case appends. An index beyond the next
  // one pads the gap with nulls, which later loops skip. An index below the base is returned
  // unrecorded. Example: base 10, first atom index 10, offset 0 equals the empty size, so it is
  // pushed.
  KxAtomBase* atom = mol.NewAtom(atomicNum);
  if (!atom) return nullptr;
  const uint32_t idx = atom->GetIdx();
  if (idx >= atomBase_) {
    const size_t offset = idx - atomBase_;
    if (offset == atoms_.size()) {  // the usual next index
      atoms_.push_back(atom);
      isBracket_.push_back(0);
      return atom;
    }
    if (offset > atoms_.size()) {
      atoms_.resize(offset + 1, nullptr);
      isBracket_.resize(offset + 1, 0);
    }
    atoms_[offset] = atom;
  }
  return atom;
}

// Inverse of NewAtom's bookkeeping. Returns null for an index below the base, past the list, or on
// a padded gap.
KxAtomBase* KxSmilesParser::AtomAt(uint32_t idx) const {
  if (idx < atomBase_) return nullptr;
  const size_t offset = idx - atomBase_;
  return offset < atoms_.size() ? atoms_[offset] : nullptr;
}

// The bond is created untyped and then given the SMILES integer type. Type 0 and a null end are
// both accepted here, which an opening ring bond relies on until its partner digit arrives.
KxBondBase* KxSmilesParser::NewTypedBond(KxMolBase& mol, KxAtomBase* begin, KxAtomBase* end, uint32_t type) {
  KxBondBase* bond = mol.NewBond(begin, end, 0);
  if (!bond) return nullptr;
  bond->SetIntType(type);
  bonds_.push_back(bond);
  return bond;
}

KxAtomBase* KxSmilesParser::AddAtom(KxMolBase& mol, unsigned int atomicNum, bool aromatic) {
  KxAtomBase* atom = NewAtom(mol, atomicNum);
  if (!atom) return nullptr;
  if (aromatic) atom->SetAromatic(true);
  if (role_) atom->SetRxnRole(role_);
  if (previous_) {
    uint32_t type = pendingType_;
    // With no explicit symbol, an aromatic-to-aromatic bond gets 5 and any other pair gets 1. So
    // in "c1ccccc1Br" the ring bonds are 5 and the bond to Br is 1.
    if (!type) type = aromatic && previous_->IsAromatic() ? 5 : 1;
    KxBondBase* bond = NewTypedBond(mol, previous_, atom, type);
    if (!bond) return nullptr;
    pendingType_ = 0;
    // A '/' or '\' read before this atom belongs to the new bond and is recorded with it in
    // directions_.
    if (pendingDirection_) {
      directions_.push_back({bond, pendingDirection_});
      pendingDirection_ = 0;
    }
  } else {
    // `(` before any atom: the branch starts from this atom.
    for (auto it = branches_.rbegin(); it != branches_.rend() && !*it; ++it) *it = atom;
  }
  // Later bond symbols, ring digits and atoms attach to this atom until ')' or '.' moves
  // previous_.
  previous_ = atom;
  return atom;
}

// Digit n with slot n empty opens a ring bond from previous_, with a null end and the pending
// symbol (0 if none). The same digit later fills the end. Each of the 100 slots holds at most one
// open bond and can be reused once closed.
bool KxSmilesParser::RingClosure(KxMolBase& mol, unsigned int number) {
  // A ring digit needs an atom to hang on, so a text starting with a digit fails here.
  if (!previous_) return false;
  KxBondBase*& slot = rings_[number];
  if (!slot) {
    KxBondBase* bond = NewTypedBond(mol, previous_, nullptr, pendingType_);
    if (!bond) return false;
    if (pendingDirection_) directions_.push_back({bond, pendingDirection_});
    slot = bond;
    ++openRings_;
  } else {
    KxBondBase* bond = slot;
    KxAtomBase* begin = bond->GetBgn();
    // Closing on the opening atom, or on an atom already bonded to it, would duplicate a bond;
    // "C1C1" fails here.
    if (begin == previous_ || AtomsBonded(begin, previous_)) return false;
    bond->SetEnd(previous_);
    slot = nullptr;
    --openRings_;
    const uint32_t type = bond->GetIntType();
    // The type is settled at closing. An untyped opening takes the closing symbol, or else 5
    // between two aromatic atoms, or else 1. Two given symbols must agree: "C=1CC=1" and "C1CC=1"
    // give a double bond, while "C=1CC-1" fails.
    if (!type) {
      uint32_t t = pendingType_;
      if (!t) t = begin->IsAromatic() && previous_->IsAromatic() ? 5 : 1;
      bond->SetIntType(t);
    } else if (pendingType_ && pendingType_ != type) {
      return false;
    }
    // The mark was written from the closing end.
    if (pendingDirection_) directions_.push_back({bond, -pendingDirection_});
  }
  // Both pending marks are consumed on opening and on closing alike.
  pendingType_ = 0;
  pendingDirection_ = 0;
  return true;
}

// Reads an optional bond symbol, then a number of one digit or of '%' and two digits. The first
// use of a number stores previous_ as an attachment. The second use, possibly after '.', bonds the
// two atoms and drops the pair. Numbers left unmatched become dummy atoms in Finish.
bool KxSmilesParser::ParseAmpBond(KxMolBase& mol) {
  uint32_t type = 0;
  int32_t direction = 0;
  switch (*cursor_) {
    case '-': type = 1; break;
    case '=': type = 2; break;
    case '#': type = 3; break;
    case '$': type = 4; break;
    case ':': type = 5; break;
    case '/': type = 1; direction = -1; break;
    case '\\': type = 1; direction = 1; break;
    default: break;
  }
  if (type) {
    ++cursor_;
    // A doubled backslash counts as one '\'.
    if (direction == 1 && *cursor_ == '\\') ++cursor_;
  }
  uint32_t number;
  if (IsDigit(*cursor_)) {
    number = static_cast<uint32_t>(*cursor_++ - '0');
  } else if (*cursor_ == '%' && IsDigit(cursor_[1]) && IsDigit(cursor_[2])) {
    number = static_cast<uint32_t>((cursor_[1] - '0') * 10 + (cursor_[2] - '0'));
    cursor_ += 3;
  } else {
    return false;
  }
  // Linear search over the open attachments. A matched one is erased at the end, so its number can
  // start a new pair.
  auto open = attachments_.begin();
  while (open != attachments_.end() && open->number != number) ++open;
  if (open == attachments_.end()) {
    attachments_.push_back({previous_, number, type, direction});
    return true;
  }
  uint32_t bondType = open->type;
  // "C&=%12.C&%12" stores type 2 and the second end gives none, so the bond is double. "C&=1.C&#1"
  // gives two different types and fails.
  if (type && bondType && type != bondType) return false;
  if (!bondType) bondType = type;
  if (!bondType) bondType = previous_->IsAromatic() && open->atom->IsAromatic() ? 5 : 1;
  // A pair on the same atom fails, as in "CC&1&1", where the second &1 finds its own atom.
  if (open->atom == previous_ || AtomsBonded(open->atom, previous_)) return false;
  KxBondBase* bond = NewTypedBond(mol, open->atom, previous_, bondType);
  if (!bond) return false;
  // The value 99 in directions_ marks a bond made by '&'. Its actual direction marks, one per end
  // and 10 where an end gave none, go into ampBonds_ keyed by bond index.
  directions_.push_back({bond, 99});
  ampBonds_[bond->GetIdx()] = AmpBond{{{open->atom, open->direction ? open->direction : 10},
                                       {previous_, direction ? direction : 10}}};
  attachments_.erase(open);
  return true;
}

// ---------------------------------------------------------------------------
// Scanning

bool KxSmilesParser::Scan(KxMolBase& mol) {
  // Reads the SMILES word character by character until the terminator, a blank or a failure. The
  // cursor advances before each character is handled, so on failure it sits just past the
  // offending character. Non-strict mode skips leading spaces but not tabs.
  const bool strict = options_->strict != 0;
  if (!strict)
    while (*cursor_ == ' ') ++cursor_;
  for (;;) {
    const char c = *cursor_;
    // Reaching the end counts as success here; Parse judges open rings, branches and pending bonds
    // afterwards.
    if (c == '\0') return true;
    ++cursor_;
    unsigned int z = 0;
    bool aromatic = false;
    switch (c) {
      case ' ':
      // A blank ends the word; what follows is title text or an extended field.
      case '\t': return ScanBlank(mol);
      case 'B':
        z = 5;
        // Only strict mode rejects the uppercase spelling; there "CBR" reads B and then fails on
        // 'R'.
        if (*cursor_ == 'r' || (!strict && *cursor_ == 'R')) {
          ++cursor_;
          z = 35;
        }
        break;
      case 'C':
        z = 6;
        if (*cursor_ == 'l' || (!strict && *cursor_ == 'L')) {
          ++cursor_;
          z = 17;
        }
        break;
      case 'N': z = 7; break;
      case 'O': z = 8; break;
      case 'P': z = 15; break;
      case 'S': z = 16; break;
      case 'F': z = 9; break;
      case 'I': z = 53; break;
      case 'b':
        // Outside strict mode, "br" or "bR" is bromine, not aromatic, and a lone 'b' is aromatic
        // boron.
        if (strict) return false;
        if (*cursor_ == 'r' || *cursor_ == 'R') {
          ++cursor_;
          z = 35;
        } else {
          z = 5;
          aromatic = true;
        }
        break;
      case 'c': z = 6; aromatic = true; break;
      case 'n': z = 7; aromatic = true; break;
      case 'o': z = 8; aromatic = true; break;
      case 'p': z = 15; aromatic = true; break;
      case 's': z = 16; aromatic = true; break;
      case '*': z = 0; break;
      case 'H':
      case 'h':
      case 'D':
      case 'd':
      case 'T':
      case 't': {
        if (strict) return false;
        // Bare hydrogen atoms, with D and T as isotopes 2 and 3, are added here; continue skips
        // the common AddAtom below.
        KxAtomBase* h = AddAtom(mol, 1, false);
        if (!h) return false;
        if (c == 'D' || c == 'd') h->SetIsotope(2);
        if (c == 'T' || c == 't') h->SetIsotope(3);
        continue;
      }
      case '[':
        if (!ParseBracketAtom(mol)) return false;
        continue;
      case '-':
      case '=':
      case '#':
      case '$':
      case ':':
        // A bond symbol needs a preceding atom. Strict mode also refuses a second symbol before
        // the next atom, as in "C==C" or "C=/C"; otherwise the later symbol wins.
        if (!previous_ || (strict && pendingType_)) return false;
        pendingType_ = c == '-' ? 1 : c == '=' ? 2 : c == '#' ? 3 : c == '$' ? 4 : 5;
        continue;
      case '/':
      case '\\':
        if (!previous_ || (strict && pendingType_)) return false;
        pendingDirection_ = c == '/' ? -1 : 1;
        // Non-strict mode reads a doubled backslash as one.
        if (c == '\\' && !strict && *cursor_ == '\\') ++cursor_;
        continue;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        if (!RingClosure(mol, static_cast<unsigned int>(c - '0'))) return false;
        continue;
      case '%': {
        // '%' must be followed by two digits, giving numbers 0 to 99; "C%1CC" fails here.
        if (!IsDigit(cursor_[0]) || !IsDigit(cursor_[1])) return false;
        const unsigned int number = static_cast<unsigned int>((cursor_[0] - '0') * 10 + (cursor_[1] - '0'));
        cursor_ += 2;
        if (!RingClosure(mol, number)) return false;
        continue;
      }
      case '&':
        // '&' bonds are refused in strict mode.
        if (!previous_ || strict) return false;
        if (!ParseAmpBond(mol)) return false;
        continue;
      case '(':
        // '(' pushes the branch's start atom. This is null when no atom has been read yet, and
        // AddAtom fills it in later. A bond symbol left pending before '(' is refused.
        if (pendingType_ || (strict && !previous_)) return false;
        branches_.push_back(previous_);
        continue;
      case ')':
        if (pendingType_ || branches_.empty() || (strict && !previous_)) return false;
        // ')' returns to the atom the branch began from; without an open '(' it fails, as in
        // "CC)".
        previous_ = branches_.back();
        branches_.pop_back();
        continue;
      case '.':
        if (pendingType_ || (strict && !previous_)) return false;
        // '.' starts a new component, so the next atom gets no bond from the previous one.
        previous_ = nullptr;
        continue;
      case '>':
        // The first '>' moves role_ from 0 to 2, the second to 3, and a third fails. Ring bonds
        // may not cross a '>', so "C1C>C1" fails with its ring still open.
        if (pendingType_ || openRings_) return false;
        previous_ = nullptr;
        if (role_ == 0) {
          role_ = 2;
          reaction_ = 1;
        } else if (role_ == 2) {
          role_ = 3;
        } else {
          return false;
        }
        continue;
      case '{':
        // Accepts one listed letter in braces and skips it without effect. The explicit '\0' test
        // is needed because std::strchr also finds the terminator.
        if (strict || !std::strchr("ACENQRSTXZct", cursor_[0]) || cursor_[0] == '\0' || cursor_[1] != '}')
          return false;
        cursor_ += 2;
        continue;
      default: return false;
    }
    // Only organic-subset atoms and '*' reach here; every other case has already continued or
    // returned.
    if (!AddAtom(mol, z, aromatic)) return false;
  }
}

// A blank ends the SMILES; with `extended` an extended field may follow.
bool KxSmilesParser::ScanBlank(KxMolBase& mol) {
  // Without extended, the rest of the line is left for the title.
  if (!options_->extended) return true;
  const char* r = cursor_;
  while (*r == ' ' || *r == '\t') ++r;
  if (*r != '|') return true;
  // "||" at the very end of the text is an empty field and goes straight to ParseExtension.
  const bool emptyField = r[1] == '|' && r[2] == '\0';
  if (!emptyField) {
    // A '|' with fewer than two characters after it is title text.
    if (r[1] == '\0' || r[2] == '\0') return true;
    const char* wide = RunOf(r + 1, kWideFieldSet);
    if (wide == r + 1) return true;
    // "|a:0|" reads "a:0" in both sets and stops on the closing '|', so it is parsed. "|$R$|"
    // passes the wide set, but its narrow run stops at once on '$', so it is flagged and left as
    // title.
    if (!ClosesField(wide) || !ClosesField(RunOf(r + 1, kNarrowFieldSet))) {
      unsupportedExtension_ = 1;
      return true;
    }
  }
  // extensionStart_ stays set so Parse can restore the field as title text if stereo groups fail.
  // ParseExtension reports where reading resumes through extensionEnd_.
  extensionStart_ = r;
  if (!ParseExtension(mol, r, &extensionEnd_)) return false;
  const uint32_t parityTag = KxMDLParityTag();
  // The parity tag is set only when the molecule lacks it, so an existing value is kept.
  if (!mol.HasData(parityTag)) mol.SetData<bool>(parityTag, true);
  return true;
}

// ---------------------------------------------------------------------------
// Finishing

namespace {

// The implicit hydrogens of the atoms of one parse. Atom and Bond are the
// classes the molecule builds (the final graph classes let the many field
// reads go without virtual calls) or the abstract bases for any other.
template <class Atom, class Bond>
void AssignSmilesHydrogens(const std::vector<KxAtomBase*>& atoms, const std::vector<KxBondBase*>& bonds,
                           const std::vector<uint8_t>& isBracket, uint32_t atomBase) {
  // n counts this parse's atom slots, gaps included. Bond ends outside that range, such as earlier
  // atoms and null ring ends, are skipped.
  const size_t n = atoms.size();
  // Bond-order sums in half units (an aromatic bond counts 3) and explicit
  // degrees of the atoms of this parse.
  std::unique_ptr<uint32_t[]> sums(new uint32_t[2 * n]());
  // One zeroed allocation holds both arrays: sums in the first n entries and degrees in the next
  // n.
  uint32_t* degree = sums.get() + n;
  for (KxBondBase* base : bonds) {
    const Bond* bond = static_cast<const Bond*>(base);
    const uint32_t type = bond->GetIntType();
    // Half units keep aromatic bonds integral: single 2, double 4, triple 6, quadruple 8, aromatic
    // 3.
    const uint32_t add = type == 5 ? 3 : 2 * type;
    for (KxAtomBase* end : {bond->GetBgn(), bond->GetEnd()}) {
      if (!end) continue;
      const uint32_t idx = static_cast<const Atom*>(end)->GetIdx();
      if (idx < atomBase || idx - atomBase >= n) continue;
      sums[idx - atomBase] += add;
      ++degree[idx - atomBase];
    }
  }
  for (size_t i = 0; i < n; ++i) {
    Atom* atom = static_cast<Atom*>(atoms[i]);
    // Bracket atoms state their hydrogens themselves and are skipped, as are gap entries.
    if (!atom || isBracket[i]) continue;
    const uint32_t s = sums[i];
    // A sum of 12 or more, meaning valence 6 or higher, leaves the atom without implicit
    // hydrogens; "CS(=O)(=O)C" puts 2+4+4+2=12 on S.
    if (s >= 12) continue;
    // v is the valence already used, the half-unit sum halved and rounded down. The target is the
    // lowest allowed valence at or above it, and the difference becomes the hydrogen count.
    uint32_t v = s / 2;
    uint32_t target = 0;
    const bool aromatic = atom->IsAromatic();
    switch (atom->GetAtomicNum()) {
      case 5: target = 3; break;
      case 6:
        target = 4;
        if (aromatic) {
          // Aromatic carbon replaces v by the valence its bonds imply. Two aromatic bonds (s 6)
          // keep v 3, giving one H in benzene. One aromatic bond (s 3) gives v 2 and two H, as in
          // "cc". A lone "c" gets v 1 and three H. s 4 is one double bond (degree 1, v 2) or two
          // singles (v 3).
          if (s == 0) v = 1;
          else if (s == 2 || s == 3) v = 2;
          else if (s == 4) v = degree[i] == 1 ? 2 : 3;
          else if (s == 5) v = 3;
        }
        break;
      case 7:
      case 15:
        // Nitrogen and phosphorus use valence 3 or 5; "N(=O)=O" has v 4, so target 5 and one H.
        // Aromatic ones get target 2 up to s 3, target 3 at s 4, and none beyond, so the n in
        // "n1ccccc1" (s 6) gets 0.
        if (!aromatic) target = v <= 3 ? 3 : 5;
        else if (s <= 3) target = 2;
        else if (s == 4) target = 3;
        break;
      // Aromatic oxygen gets no hydrogen, as in "c1ccoc1".
      case 8: target = aromatic ? 0 : 2; break;
      case 16:
        // Sulfur steps through 2, 4 and 6: "CS(=O)C" has v 4, target 4, so no H. Aromatic sulfur
        // gets none.
        if (!aromatic) target = v <= 2 ? 2 : v <= 4 ? 4 : 6;
        break;
      case 9:
      case 17:
      case 35:
      case 53: target = 1; break;
      default: break;
    }
    // Atoms already at or over their target, and unlisted elements such as '*', are not given a
    // count here.
    if (v < target) atom->SetImplicitHCount(target - v);
  }
}

}  // namespace

void KxSmilesParser::AssignImplicitHydrogens(KxMolBase& mol) {
  (void)mol;
  // A molecule builds all its atoms, and all its bonds, of one class.
  const KxAtomBase* anyAtom = nullptr;
  // atoms_ may hold null gaps, so the first non-null entry serves as the sample.
  for (const KxAtomBase* atom : atoms_)
    if ((anyAtom = atom) != nullptr) break;
  // One atom and one bond are checked. The template fast path is chosen only when both are the
  // plain graph classes or absent; otherwise the virtual bases are used.
  const bool graphClasses = (!anyAtom || anyAtom->GetType() == KxMolTypeHashes::Atom) &&
                            (bonds_.empty() || bonds_.front()->GetType() == KxMolTypeHashes::Bond);
  if (graphClasses)
    AssignSmilesHydrogens<KxAtomTmplt<KxAtomBaseImpl>, KxBondTmplt<KxBondBaseImpl>>(atoms_, bonds_, isBracket_,
                                                                                   atomBase_);
  else
    AssignSmilesHydrogens<KxAtomBase, KxBondBase>(atoms_, bonds_, isBracket_, atomBase_);
}

bool KxSmilesParser::Finish(KxMolBase& mol, bool reportBondStereo, Result* result) {
  // Result starts cleared; only the stereo checks below set its flags.
  if (result) *result = Result{};
  // Each '&' number never matched ends on a new dummy atom (atomic number 0) that carries the
  // number as its map index. It is bonded with the stored type, or single; "CC&1" gives a third
  // atom with map index 1.
  for (const Attachment& open : attachments_) {
    KxAtomBase* atom = NewAtom(mol, 0);
    if (!atom) continue;
    atom->SetMapIdx(open.number);
    NewTypedBond(mol, open.atom, atom, open.type ? open.type : 1);
  }
  attachments_.clear();

  if (reaction_) {
    mol.SetRxn(true);
    // Atoms before the first '>' were made while role_ was 0. This walk, in molecule order, gives
    // them role 1 until it meets an atom that already has a role.
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase* atom = it->CurrentPtr();
      if (atom->GetRxnRole() != 0) break;
      atom->SetRxnRole(1);
    }
  }

  // Ring membership is found first, and only type-5 bonds lying in a ring become aromatic. So the
  // bond in "cc" keeps type 5 but no flag.
  KxFindRingAtomsAndBonds(mol);
  for (KxBondBase* bond : bonds_)
    if (bond->GetIntType() == 5 && bond->IsInRing()) bond->SetAromatic(true);

  // Runs after the dummy atoms and bonds above are made, so those bonds count in the sums.
  AssignImplicitHydrogens(mol);

  if (options_->extended && unsupportedExtension_)
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Problem parsing ambiguous or unsupported CXSMILES-like TITLE: %s",
                            mol.GetTitle());

  // Inputs of kEchoLimit characters or more are not repeated in warnings.
  const bool echo = std::strlen(start_) < kEchoLimit;
  // An atom stereo failure is reported only when a Result is given, which Parse does only on the
  // path that reached the end cleanly. The flag lets Parse return the field to the title.
  if (!AssignAtomStereo(mol) && result) {
    result->stereoGroup = true;
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", kProblemParsing);
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", "Probable enhanced stereogroup definition issue.");
    if (echo) KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", start_);
  }
  // Bond stereo problems are reported only when the caller asks for them.
  if (!AssignBondStereo(mol) && reportBondStereo) {
    if (result) result->bondStereo = true;
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", kProblemParsing);
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", "Inconsistent cis/trans bond stereo.");
    if (echo) KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", start_);
  }
  // Both kinds of stereo are marked perceived whatever the checks returned; Finish itself always
  // returns true.
  mol.SetPerceived(KxPerceived::AtomStereo | KxPerceived::BondStereo, true);
  return true;
}

// Always returns false, so callers can return its value directly. Quiet mode prints nothing.
bool KxSmilesParser::ReportError(KxMolBase& mol, const char* message) {
  (void)mol;
  if (options_->quiet) return false;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", kProblemParsing);
  if (message) KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", message);
  // Echo and caret need the cursor to have moved and the input to be short. An empty strict input
  // therefore gets only the two message lines.
  if (start_ && cursor_ != start_ && std::strlen(start_) < kEchoLimit) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", start_);
    // The pad is one less than the characters read, putting the caret under the last one. For
    // "CC)" the cursor is 3 past the start, so two spaces precede '^'.
    const std::string pad(static_cast<size_t>(cursor_ - start_) - 1, ' ');
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s^\n", pad.c_str());
  }
  return false;
}

// ---------------------------------------------------------------------------
// One parse

bool KxSmilesParser::Parse(KxMolBase& mol, const char* text) {
  // Reset runs even for null text, so a reused parser is cleared before the null check.
  Reset(mol, text);
  if (!text) return false;
  const bool scanned = Scan(mol);

  const char* message = nullptr;
  // Every ring still open, whether or not the scan succeeded, ends on a new dummy atom whose
  // isotope is the ring number. "C1CC" gets a fourth atom with isotope 1, bonded to the first. An
  // unset type becomes single.
  for (unsigned int n = 0; n < 100; ++n) {
    KxBondBase* bond = rings_[n];
    if (!bond) continue;
    if (KxAtomBase* dummy = NewAtom(mol, 0)) {
      dummy->SetIsotope(n);
      bond->SetEnd(dummy);
    }
    if (!bond->GetIntType()) bond->SetIntType(1);
    rings_[n] = nullptr;
    message = "Unclosed ring.";
  }
  openRings_ = 0;
  // Strict mode wants the text to end on an atom. previous_ is null after an empty text, a leading
  // space, a trailing '.' or a rejected first character.
  if (!message && options_->strict && !previous_) {
    message = start_[0] == '\0'  ? "Empty string is not allowed in strict mode"
              : start_[0] == ' ' ? "Leading space is not allowed in strict mode"
                                 : "Strict mode without previous atom.";
  }
  // Only one message is reported, chosen in this order: open ring, strict end, pending bond, open
  // branch, then a reaction with fewer than two '>'.
  if (!message) {
    if (pendingType_) message = "Bond without end atom.";
    else if (!branches_.empty()) message = "Unclosed branch.";
    else if (reaction_ && role_ != 3) message = "Incorrect reaction role.";
  }
  // After a failed scan the molecule is still finished without bond-stereo reports. The message
  // may be null, leaving only the header, echo and caret.
  if (!scanned) {
    Finish(mol, false, nullptr);
    return ReportError(mol, message);
  }

  // Reading resumes after the extended field when one was parsed.
  if (extensionEnd_ && extensionEnd_ > cursor_) cursor_ = extensionEnd_;
  const char* title = cursor_;
  while (IsLineSpace(*title)) ++title;
  // Leading blanks are skipped and trailing ones trimmed; a blank-only tail sets no title.
  if (*title) mol.SetTitle(TitleFrom(title, true));
  // With a grammar message the title is still stored, but the parse fails after finishing.
  if (message) {
    Finish(mol, false, nullptr);
    return ReportError(mol, message);
  }

  Result result;
  Finish(mol, true, &result);
  // Trailing blanks of the restored text are trimmed only when non-blank text follows the field.
  if (result.stereoGroup && extensionStart_) {
    // The field could not stand: it goes back into the title, as written.
    const char* after = extensionEnd_ ? extensionEnd_ : extensionStart_;
    while (IsLineSpace(*after)) ++after;
    mol.SetTitle(TitleFrom(extensionStart_, *after != '\0'));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Entry points

bool KxParseSmiles(KxMolBase& mol, const char* text, const KxSmilesParseOptions& options) {
  KxSmilesParser parser(options);
  // A null text fails without any report. The partial molecule of a failed parse still goes
  // through Kekule assignment before false is returned.
  if (!text || !parser.Parse(mol, text)) {
    KxKekulize(mol);
    return false;
  }
  // noKekulize copies each bond's integer type into its order, so aromatic bonds keep order 5.
  // Unless quiet, one warning tells of any such bond.
  if (options.noKekulize) {
    unsigned int aromaticOrders = 0;
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase* bond = it->CurrentPtr();
      bond->SetOrder(bond->GetIntType());
      if (bond->GetOrder() == 5) ++aromaticOrders;
    }
    if (aromaticOrders && !options.quiet)
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "%s : molecule has bond(s) with incorrect bond order due to skipping kekulization!",
                              "KxParseSmiles()");
    return true;
  }
  // On success the stereo flags are set again after Kekule assignment.
  if (KxKekulize(mol)) {
    mol.SetPerceived(KxPerceived::AtomStereo | KxPerceived::BondStereo, true);
    return true;
  }
  if (!options.quiet) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s : unable to Kekulize SMILES:", "KxParseSmiles()");
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", text);
  }
  return false;
}

bool KxParseSmiles(KxMolBase& mol, const std::string& text, const KxSmilesParseOptions& options) {
  return KxParseSmiles(mol, text.c_str(), options);
}

// Builds options with quiet and extended left at their default false.
bool KxParseSmiles(KxMolBase& mol, const std::string& text, bool noKekulize, bool strict) {
  KxSmilesParseOptions options;
  options.noKekulize = noKekulize;
  options.strict = strict;
  return KxParseSmiles(mol, text.c_str(), options);
}

}  // namespace KxChem
