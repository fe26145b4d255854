// SMARTS text to a query molecule: the scanning loop (atoms, bonds, branches,
// ring closures, components, reactions, title) and the expression parsers of
// bracket atoms and bonds.
//
// Error reports are deferred: a routine that meets bad text records where
// (the caret) and fails; KxParseSmarts prints the block once when the whole
// parse fails, so a failure that an "&" chain absorbs prints nothing and no
// failure prints twice.
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_factory.h"
#include "chem/query/expr.h"
#include "chem/query/expr_fusion.h"
#include "chem/query/smarts_passes.h"
#include "chem/query/sub_search.h"
#include "system/error_handler.h"
#include "system/generic_data.h"
#include "system/tag_registry.h"

namespace KxChem {

namespace {

using ExprPtr = std::unique_ptr<KxExprBase>;

// Data tag under which AddAtom stores each atom's component-group number; atoms outside a group
// (number 0) get no entry.
constexpr uint32_t kSmartsComponentGroup = 56;
// Recursive SMARTS deeper than kKxMaxRecursiveSmartsDepth are refused:
// each level is a nested parse and search set-up on the stack. The depth
// counts the parses under way, the outermost text being 1.

thread_local unsigned t_recursionDepth = 0;

// Each tag id is looked up by name on the first call and kept in a function-local static, as in
// the two functions below.
uint32_t SmartsExprTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("SMARTSExpr");
  return tag;
}
uint32_t LeavingGroupTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("LeavingGroup");
  return tag;
}
uint32_t QuerySourceTag() {
  static const uint32_t tag = KxSystem::KxGetTagId(KxQuerySourceTagName());
  return tag;
}

// A plain range test, so any byte outside '0'..'9', including negative char values, is not a
// digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsStereoExpr(const KxExprBase* e) { return e && e->GetType() == KxExprType::Stereo; }
bool IsAnd(const KxExprBase* e) { return e && e->GetType() == KxExprType::And; }
bool IsMassOrCharge(const KxExprBase* e) {
  return e && (e->GetType() == KxExprType::Mass || e->GetType() == KxExprType::Charge);
}
// The count a lone "H" gives: exactly one hydrogen, unless the hydrogen
// rules make the atom a hydrogen.
bool IsBareH(const KxExprBase* e) {
  if (!e || e->GetType() != KxExprType::HCount) return false;
  const auto* h = static_cast<const KxHCountExpr*>(e);
  // Both bounds are -1 only for a lone H. ParseHCount rejects braces with both bounds left out, so
  // H{,3} and H{3,} never look bare.
  return h->GetMin() == -1 && h->GetMax() == -1;
}

}  // namespace

// The state of one KxParseSmarts call.
class KxSmartsParseState {
 public:
  // start_ stays on the first character; it gives the caret's offset in the error block and
  // becomes the title when no text follows the pattern.
  KxSmartsParseState(KxQMolBase& query, const char* text, unsigned flags)
      : query_(query), cursor_(text), start_(text), flags_(flags) {}

  bool Parse();

  // Records the caret at the cursor; the block is printed once, by
  // KxParseSmarts, if the parse fails. Always false.
  bool KxSmartsReportError() {
    // Each report overwrites errorAt_, so the last one made before the parse gives up decides
    // where the caret goes. ParseChain clears it when it ends a chain without failing.
    errorAt_ = cursor_;
    return false;
  }
  bool KxSmartsReportErrorAt(const char* at) {
    // Moves the cursor as well; every caller returns failure straight after.
    cursor_ = at;
    return KxSmartsReportError();
  }
  void PrintErrorBlock() const;
  // True once a recursive $(...) body failed to parse. The inner KxParseSmarts call has then
  // already printed its own block, so the outer one stays quiet.
  bool InnerReported() const { return innerReported_; }

  // Expression routines; each returns an owned tree or null.
  KxExprBase* KxSmartsParseOrganicAtom();
  KxExprBase* KxSmartsParseAtomExpr();
  KxExprBase* KxSmartsParseBondExpr();

 private:
  // A ring-closure bond made when its number first appeared, with only its begin atom set, waiting
  // for the same number to close it.
  struct Closure {
    KxQBondBase* bond;
    uint32_t number;
  };

  // Kind picks atom or bond primitives at the bottom of the shared levels; Level points at the
  // member function of the next tighter level.
  enum class Kind { Atom, Bond };
  using Level = KxExprBase* (KxSmartsParseState::*)(Kind);
  template <class Node>
  KxExprBase* ParseLevel(char op, Level next, Kind kind);
  KxExprBase* ParseOrLevel(Kind kind);
  KxExprBase* ParseChain(Kind kind);
  KxExprBase* ParseUnary(Kind kind);
  KxExprBase* KxSmartsParseAtomPrimitive();
  KxExprBase* ParseElementOrLetter();
  KxExprBase* ParseRecursive();
  KxExprBase* ParseHCount();
  KxExprBase* KxSmartsParseBondPrimitive();

  // Reads a run of digits at the cursor into `value`, leaving the cursor on
  // the first character after it. 0: no digit; 1: read; -1: larger than
  // `max` (recorded as an error, the caret under the digit that overflows).
  int ReadNumber(uint32_t max, uint32_t& value);

  bool ParseBracketAtom();
  bool ParseChangeAnnotation(ExprPtr& expr);
  bool ParseRingClosure();
  bool AddAtom(ExprPtr expr, const char* textBegin, size_t textLen, bool bracket, uint32_t map, bool leaving);
  void ApplyPendingBond(KxQBondBase& bond);
  bool Finish();

  KxQMolBase& query_;
  const char* cursor_;
  const char* start_;
  // The atom that the next atom or ring closure bonds to. It is null at the start, after '.' and
  // after '>', and a bracket atom read while it is null counts as first.
  KxQAtomBase* prev_ = nullptr;
  // Atoms open at each '(' that began a branch; ')' pops back to them.
  std::vector<KxQAtomBase*> branches_;
  // Ring closures opened and not yet closed; Finish fails if any remain.
  std::vector<Closure> closures_;
  unsigned flags_;

  // A bond expression read but not yet placed, with its source text; the next atom or ring closure
  // consumes it.
  ExprPtr pendingBond_;
  std::string pendingBondText_;
  bool reaction_ = false;
  // role_ is 0 before any '>', 2 between the first and second, and 3 after the second. Finish
  // gives role 1 to the atoms read before the first '>'.
  uint32_t role_ = 0;
  // The number of the component group opened by a '(' with no preceding atom, or 0 outside one;
  // nextGroup_ hands out numbers starting at 1.
  uint32_t group_ = 0;
  uint32_t nextGroup_ = 1;

  // Where the caret goes; null means at the cursor.
  const char* errorAt_ = nullptr;
  bool innerReported_ = false;
};

namespace {

// ---------------------------------------------------------------------------
// First-atom chirality: a bracket atom that starts a component lists its
// neighbours from the implicit hydrogen on, so @ and @@ swap.

bool HoldsChirality(const KxExprBase* e) {
  // Looks only through And nodes, so a stereo primitive under Or or Not does not count here.
  if (IsStereoExpr(e)) return true;
  if (!IsAnd(e)) return false;
  const auto* a = static_cast<const KxAndExpr*>(e);
  return HoldsChirality(a->GetLeft()) || HoldsChirality(a->GetRight());
}

bool HoldsOneHydrogen(const KxExprBase* e) {
  if (e && e->GetType() == KxExprType::HCount) {
    const auto* h = static_cast<const KxHCountExpr*>(e);
    // One hydrogen is either an explicit H1 or a lone H that the hydrogen rules left as a count,
    // as in [C@H].
    return (h->GetMin() == 1 && h->GetMax() == 1) || (h->GetMin() == -1 && h->GetMax() == -1);
  }
  if (!IsAnd(e)) return false;
  const auto* a = static_cast<const KxAndExpr*>(e);
  return HoldsOneHydrogen(a->GetLeft()) || HoldsOneHydrogen(a->GetRight());
}

void InvertChirality(KxExprBase* e) {
  if (IsStereoExpr(e)) {
    auto* s = static_cast<KxStereoExpr*>(e);
    // Swaps the two parser values, 3 from '@' and 2 from '@@'; every stereo node in an And subtree
    // is swapped.
    s->SetStereo(s->GetStereo() == 2 ? 3 : 2);
  } else if (IsAnd(e)) {
    auto* a = static_cast<KxAndExpr*>(e);
    InvertChirality(a->GetLeft());
    InvertChirality(a->GetRight());
  }
}

// True when the search ended (a chirality was inverted).
bool KxSmartsFixFirstAtomChirality(KxExprBase* e) {
  if (!e) return false;
  switch (e->GetType()) {
    case KxExprType::Or: {
      auto* o = static_cast<KxOrExpr*>(e);
      // Both alternatives are visited before combining, so each side of an Or is adjusted even
      // when the right side already reported an inversion.
      const bool right = KxSmartsFixFirstAtomChirality(o->GetRight());
      const bool left = KxSmartsFixFirstAtomChirality(o->GetLeft());
      return right || left;
    }
    case KxExprType::Not:
      // The operand is owned by the node, which the caller owns.
      return KxSmartsFixFirstAtomChirality(const_cast<KxExprBase*>(static_cast<KxNotExpr*>(e)->GetOperand()));
    case KxExprType::And: {
      auto* a = static_cast<KxAndExpr*>(e);
      // Chirality and one hydrogen must be the two operands of the same And. For [C@H] the chain
      // is And(And(C, @), H): the left holds the stereo and the right the hydrogen, so '@' becomes
      // '@@' and the search stops.
      if (HoldsChirality(a->GetLeft()) && HoldsOneHydrogen(a->GetRight())) {
        InvertChirality(a->GetLeft());
        return true;
      }
      if (HoldsChirality(a->GetRight()) && HoldsOneHydrogen(a->GetLeft())) {
        InvertChirality(a->GetRight());
        return true;
      }
      // Otherwise the search descends, left operand first, and ends at the first operand that
      // inverts.
      return KxSmartsFixFirstAtomChirality(a->GetLeft()) || KxSmartsFixFirstAtomChirality(a->GetRight());
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Hydrogen rules: where a lone "H" stands beside a mass or a charge, or
// alone, it names a hydrogen atom rather than a hydrogen count.

void ReplaceBareHIn(KxAndExpr& pair) {
  if (IsBareH(pair.GetLeft()) && IsMassOrCharge(pair.GetRight())) {
    // Within one And pair, a lone H beside a mass or a charge becomes element 1, so in [2H] the
    // chain And(2, H) turns into mass 2 and hydrogen.
    pair.SetLeft(new KxElementExpr(1));
  } else if (IsBareH(pair.GetRight()) && IsMassOrCharge(pair.GetLeft())) {
    pair.SetRight(new KxElementExpr(1));
  }
}

void KxSmartsFixBareHydrogen(ExprPtr& expr) {
  // A bracket holding only H, as in [H], names a hydrogen atom.
  if (IsBareH(expr.get())) {
    expr = std::make_unique<KxElementExpr>(1);
    return;
  }
  if (!IsAnd(expr.get())) return;
  auto* top = static_cast<KxAndExpr*>(expr.get());
  ReplaceBareHIn(*top);
  // Only the top join and the one to its left are examined, which covers chains of up to three
  // terms.
  if (!IsAnd(top->GetLeft())) return;
  auto* inner = static_cast<KxAndExpr*>(top->GetLeft());
  // With a mass or charge last, the first two terms are tried as a pair: [2H+] is And(And(2, H),
  // +), and its H becomes element 1.
  if (IsMassOrCharge(top->GetRight())) {
    ReplaceBareHIn(*inner);
  } else if (IsBareH(top->GetRight()) && IsMassOrCharge(inner->GetLeft()) && IsMassOrCharge(inner->GetRight()) &&
             inner->GetLeft()->GetType() != inner->GetRight()->GetType()) {
    // A lone H after both a mass and a charge, as in [2+H], also becomes element 1; two masses or
    // two charges do not qualify.
    top->SetRight(new KxElementExpr(1));
  }
}

// ---------------------------------------------------------------------------
// Element symbols inside brackets.

struct Symbol {
  const char* text;
  uint32_t num;
};

// Two-letter symbols, by first letter; tried before the one-letter ones.
constexpr Symbol kTwoLetter[] = {
    {"Ac", 89},  {"Ag", 47},  {"Al", 13},  {"Am", 95},  {"Ar", 18},  {"As", 33},  {"At", 85},  {"Au", 79},
    {"Ba", 56},  {"Be", 4},   {"Bh", 107}, {"Bi", 83},  {"Bk", 97},  {"Br", 35},  {"Ca", 20},  {"Cd", 48},
    {"Ce", 58},  {"Cf", 98},  {"Cl", 17},  {"Cm", 96},  {"Co", 27},  {"Cr", 24},  {"Cs", 55},  {"Cu", 29},
    {"Db", 105}, {"Ds", 110}, {"Dy", 66},  {"Er", 68},  {"Es", 99},  {"Eu", 63},  {"Fe", 26},  {"Fm", 100},
    {"Fr", 87},  {"Ga", 31},  {"Gd", 64},  {"Ge", 32},  {"He", 2},   {"Hf", 72},  {"Hg", 80},  {"Ho", 67},
    {"Hs", 108}, {"In", 49},  {"Ir", 77},  {"Kr", 36},  {"La", 57},  {"Li", 3},   {"Lr", 103}, {"Lu", 71},
    {"Md", 101}, {"Mg", 12},  {"Mn", 25},  {"Mo", 42},  {"Mt", 109}, {"Na", 11},  {"Nb", 41},  {"Nd", 60},
    {"Ne", 10},  {"Ni", 28},  {"No", 102}, {"Np", 93},  {"Os", 76},  {"Pa", 91},  {"Pb", 82},  {"Pd", 46},
    {"Pm", 61},  {"Po", 84},  {"Pr", 59},  {"Pt", 78},  {"Pu", 94},  {"Ra", 88},  {"Rb", 37},  {"Re", 75},
    {"Rf", 104}, {"Rg", 111}, {"Rh", 45},  {"Rn", 86},  {"Ru", 44},  {"Sb", 51},  {"Sc", 21},  {"Se", 34},
    {"Sg", 106}, {"Si", 14},  {"Sm", 62},  {"Sn", 50},  {"Sr", 38},  {"Ta", 73},  {"Tb", 65},  {"Tc", 43},
    {"Te", 52},  {"Th", 90},  {"Ti", 22},  {"Tl", 81},  {"Tm", 69},  {"Xe", 54},  {"Yb", 70},  {"Zn", 30},
    {"Zr", 40},
};

// Upper-case letters that are whole element symbols. Any other letter gives 0, which the caller
// reports; H is read before this as a hydrogen count.
uint32_t OneLetterElement(char c) {
  switch (c) {
    case 'B': return 5;
    case 'C': return 6;
    case 'N': return 7;
    case 'O': return 8;
    case 'F': return 9;
    case 'P': return 15;
    case 'S': return 16;
    case 'K': return 19;
    case 'V': return 23;
    case 'Y': return 39;
    case 'I': return 53;
    case 'W': return 74;
    case 'U': return 92;
    default: return 0;
  }
}

// Elements whose upper-case symbol means the aliphatic form.
bool AliphaticOnly(uint32_t num) {
  // For these atomic numbers, an upper-case symbol requires a non-aromatic atom through
  // KxAromElemExpr(false, ...); all others get a plain KxElementExpr.
  switch (num) {
    case 6: case 7: case 8: case 15: case 16: case 33: case 34: case 52: return true;
    default: return false;
  }
}

KxExprBase* UpperElement(uint32_t num) {
  if (AliphaticOnly(num)) return new KxAromElemExpr(false, num);
  return new KxElementExpr(num);
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers

int KxSmartsParseState::ReadNumber(uint32_t max, uint32_t& value) {
  if (!IsDigit(*cursor_)) return 0;
  // v is 64-bit and checked after every digit. Since max is at most UINT32_MAX, v is no larger
  // than that before each step, so v * 10 + 9 cannot wrap.
  uint64_t v = 0;
  for (; IsDigit(*cursor_); ++cursor_) {
    v = v * 10 + static_cast<uint32_t>(*cursor_ - '0');
    // The cursor has not yet moved past the offending digit, so the caret lands under it; with max
    // INT32_MAX, 2147483648 fails at its last digit. value is left untouched on failure and when
    // no digit is read.
    if (v > max) {
      KxSmartsReportError();
      return -1;
    }
  }
  value = static_cast<uint32_t>(v);
  return 1;
}

// ---------------------------------------------------------------------------
// Expression levels, shared by atoms and bonds: ";" binds weakest, then ",",
// then "&" or adjacency, then "!". Chains nest to the left.

template <class Node>
KxExprBase* KxSmartsParseState::ParseLevel(char op, Level next, Kind kind) {
  // Operands join to the left, so a;b;c builds And(And(a, b), c). A failed operand returns null,
  // and the ExprPtr frees what was built.
  ExprPtr left((this->*next)(kind));
  if (!left) return nullptr;
  while (*cursor_ == op) {
    ++cursor_;
    ExprPtr right((this->*next)(kind));
    if (!right) return nullptr;
    left = std::make_unique<Node>(left.release(), right.release());
  }
  return left.release();
}

KxExprBase* KxSmartsParseState::ParseOrLevel(Kind kind) {
  // ',' binds between ';' and the implicit-and chain.
  return ParseLevel<KxOrExpr>(',', &KxSmartsParseState::ParseChain, kind);
}

KxExprBase* KxSmartsParseState::ParseChain(Kind kind) {
  ExprPtr left(ParseUnary(kind));
  if (!left) return nullptr;
  for (;;) {
    const char c = *cursor_;
    // Atom chains also end at ']', at ':' before a map number and at '{' before an annotation.
    // Bond chains end where no bond primitive starts.
    if (c == ';' || c == ',' || c == '\0') break;
    if (kind == Kind::Atom && (c == ']' || c == ':' || c == '{')) break;
    // An explicit '&' is consumed and then treated like adjacency; both join with And.
    if (c == '&') ++cursor_;
    const char* first = cursor_;
    ExprPtr right(ParseUnary(kind));
    if (!right) {
      // Something was consumed and then rejected, as with a '!' followed by a bad primitive, so
      // the whole chain fails.
      if (cursor_ != first) return nullptr;
      // Nothing consumed: the chain ends here with what it has, and the
      // caller decides whether this character is acceptable.
      errorAt_ = nullptr;
      break;
    }
    left = std::make_unique<KxAndExpr>(left.release(), right.release());
  }
  return left.release();
}

KxExprBase* KxSmartsParseState::ParseUnary(Kind kind) {
  // Without '!' the cursor is on a primitive, and the Kind picks its parser.
  if (*cursor_ != '!') return kind == Kind::Atom ? KxSmartsParseAtomPrimitive() : KxSmartsParseBondPrimitive();
  ++cursor_;
  // Each '!' wraps the rest in its own Not, so !!C nests two Not nodes.
  KxExprBase* operand = ParseUnary(kind);
  return operand ? new KxNotExpr(operand) : nullptr;
}

KxExprBase* KxSmartsParseState::KxSmartsParseAtomExpr() {
  // Atom expressions leave the cursor on the next unread character, so bracket parsing can test it
  // directly for '{', ':' or ']'.
  return ParseLevel<KxAndExpr>(';', &KxSmartsParseState::ParseOrLevel, Kind::Atom);
}

// Internally the cursor stands on the next unread character; the bond
// expression ends with it on the last character read.
KxExprBase* KxSmartsParseState::KxSmartsParseBondExpr() {
  KxExprBase* e = ParseLevel<KxAndExpr>(';', &KxSmartsParseState::ParseOrLevel, Kind::Bond);
  // Stepping back pairs with the ++cursor_ of Parse's scanning loop, which would otherwise skip
  // the atom character that ended the bond.
  if (e) --cursor_;
  return e;
}

// ---------------------------------------------------------------------------
// Organic-subset atoms

KxExprBase* KxSmartsParseState::KxSmartsParseOrganicAtom() {
  const char c = cursor_[0];
  // next is read only when c is not the terminator, so the read never goes past the end of the
  // text.
  const char next = c ? cursor_[1] : '\0';
  // Each case leaves the cursor on the symbol's last character (Br and Cl advance once) for
  // Parse's loop increment. Unlike C, N, O, P and S, upper-case B, F, I, Br and Cl get plain
  // element expressions. Unknown characters return null, and Parse puts the caret under them.
  switch (c) {
    case '*': return new KxConstExpr;
    case 'A': return new KxAromaticExpr(false);
    case 'a': return new KxAromaticExpr(true);
    case 'B':
      if (next == 'r') {
        ++cursor_;
        return new KxElementExpr(35);
      }
      return new KxElementExpr(5);
    case 'C':
      if (next == 'l') {
        ++cursor_;
        return new KxElementExpr(17);
      }
      return new KxAromElemExpr(false, 6);
    case 'N': return new KxAromElemExpr(false, 7);
    case 'O': return new KxAromElemExpr(false, 8);
    case 'P': return new KxAromElemExpr(false, 15);
    case 'S': return new KxAromElemExpr(false, 16);
    case 'F': return new KxElementExpr(9);
    case 'I': return new KxElementExpr(53);
    case 'c': return new KxAromElemExpr(true, 6);
    case 'n': return new KxAromElemExpr(true, 7);
    case 'o': return new KxAromElemExpr(true, 8);
    case 'p': return new KxAromElemExpr(true, 15);
    case 's': return new KxAromElemExpr(true, 16);
    default: return nullptr;
  }
}





// H gives (-1, -1), Hn gives (n, n), H{a} gives (a, a) and H{a,b} gives (a, b). A bound left out,
// as in H{a,} or H{,b}, is -1, while H{} and H{,} are refused.
KxExprBase* KxSmartsParseState::ParseHCount() {
  // The cursor is on the "H".
  const char* h = cursor_;
  ++cursor_;
  uint32_t n = 0;
  const int read = ReadNumber(INT32_MAX, n);
  if (read < 0) return nullptr;
  if (read > 0) return new KxHCountExpr(static_cast<int32_t>(n), static_cast<int32_t>(n));
  if (*cursor_ != '{') return new KxHCountExpr(-1, -1);
  ++cursor_;
  uint32_t lo = 0;
  uint32_t hi = 0;
  const int readLo = ReadNumber(INT32_MAX, lo);
  if (readLo < 0) return nullptr;
  int32_t minimum = readLo ? static_cast<int32_t>(lo) : -1;
  int32_t maximum = minimum;
  if (*cursor_ == ',') {
    ++cursor_;
    const int readHi = ReadNumber(INT32_MAX, hi);
    if (readHi < 0) return nullptr;
    maximum = readHi ? static_cast<int32_t>(hi) : -1;
    if (!readLo && !readHi) return KxSmartsReportError(), nullptr;
  } else if (!readLo) {
    return KxSmartsReportError(), nullptr;
  }
  if (*cursor_ != '}') return KxSmartsReportError(), nullptr;
  // An inverted range such as H{3,1} is reported with the caret on the '{' after the H.
  if (minimum >= 0 && maximum >= 0 && minimum > maximum) return KxSmartsReportErrorAt(h + 1), nullptr;
  // The closing brace is consumed only after every check has passed.
  ++cursor_;
  return new KxHCountExpr(minimum, maximum);
}

KxExprBase* KxSmartsParseState::ParseRecursive() {
  // The cursor is on the "$".
  const char* dollar = cursor_;
  ++cursor_;
  if (*cursor_ != '(') return KxSmartsReportError(), nullptr;
  const char* body = cursor_ + 1;
  int open = 1;
  const char* p = body;
  // Only parentheses are counted, so the body ends at the ')' that balances the one after '$',
  // whatever branches it holds.
  for (; *p; ++p) {
    if (*p == '(') ++open;
    if (*p == ')' && --open == 0) break;
  }
  // Reaching the end without a balancing ')' puts the caret at the end of the text; an empty $()
  // puts it on the ')'.
  if (!*p) return KxSmartsReportErrorAt(p), nullptr;
  if (p == body) return KxSmartsReportErrorAt(p), nullptr;
  // Refused once the current parse is deeper than the limit. Since the outer text is depth 1, up
  // to kKxMaxRecursiveSmartsDepth levels may nest below it.
  if (t_recursionDepth > kKxMaxRecursiveSmartsDepth) return KxSmartsReportErrorAt(dollar + 1), nullptr;
  const std::string inner(body, p);
  KxQMolHolder pattern;
  KxMakeQMol(pattern, KxQMolBaseType::Query);
  // The body is parsed on its own with the same flags, so the ring pass and the optimiser apply to
  // it too.
  if (!KxParseSmarts(*pattern, inner.c_str(), flags_)) {
    // The inner call has already printed its block. The cursor returns to the start of the body,
    // and InnerReported keeps KxParseSmarts from printing a second block.
    innerReported_ = true;
    cursor_ = body;
    return nullptr;
  }
  cursor_ = p + 1;
  return new KxRecursExpr(new KxSubSearch(*pattern));
}

// An upper- or lower-case letter at the cursor: an element symbol or one of
// the letter primitives.
KxExprBase* KxSmartsParseState::ParseElementOrLetter() {
  const char c = cursor_[0];
  const char next = cursor_[1];
  if (c >= 'A' && c <= 'Z') {
    // Two-letter symbols are tried first, so [Cl] is chlorine, [Co] cobalt and [Hg] mercury rather
    // than a one-letter primitive followed by another letter.
    for (const Symbol& s : kTwoLetter) {
      if (s.text[0] == c && s.text[1] == next) {
        cursor_ += 2;
        return UpperElement(s.num);
      }
    }
    uint32_t n = 0;
    switch (c) {
      // An A that starts no two-letter symbol, as in [A], is the aliphatic primitive; Al, Ar, As
      // and the others were taken above.
      case 'A':
        ++cursor_;
        return new KxAromaticExpr(false);
      case 'H':
        return ParseHCount();
      case 'D':
      // D and X need a number; without one the caret goes on the letter.
      case 'X': {
        const char* letter = cursor_;
        ++cursor_;
        const int read = ReadNumber(UINT32_MAX, n);
        if (read < 0) return nullptr;
        if (read == 0) return KxSmartsReportErrorAt(letter), nullptr;
        if (c == 'D') return new KxDegreeExpr(n);
        return new KxConnectExpr(n);
      }
      case 'R': {
        // R alone gives KxRingExpr(true); Rn, including R0, gives KxRingBondCountExpr(n).
        ++cursor_;
        const int read = ReadNumber(UINT32_MAX, n);
        if (read < 0) return nullptr;
        if (read == 0) return new KxRingExpr(true);
        return new KxRingBondCountExpr(n);
      }
      case 'E': case 'G': case 'L': case 'M': case 'T':
        // These letters are refused after being consumed, so the caret lands on the character that
        // follows them.
        ++cursor_;
        return KxSmartsReportError(), nullptr;
      default:
        break;
    }
    const uint32_t num = OneLetterElement(c);
    // Any other upper-case letter that is not a one-letter symbol, such as Q, is refused with the
    // caret on it.
    if (!num) return KxSmartsReportError(), nullptr;
    ++cursor_;
    return UpperElement(num);
  }
  // Lower case.
  if (next == 's' && c == 'a') {
    cursor_ += 2;
    return new KxAromElemExpr(true, 33);
  }
  if (c == 's' && (next == 'i' || next == 'e')) {
    cursor_ += 2;
    return new KxAromElemExpr(true, next == 'i' ? 14 : 34);
  }
  if (c == 't') {
    if (next != 'e') return KxSmartsReportError(), nullptr;
    cursor_ += 2;
    return new KxAromElemExpr(true, 52);
  }
  uint32_t n = 0;
  switch (c) {
    case 'a': ++cursor_; return new KxAromaticExpr(true);
    case 'c': ++cursor_; return new KxAromElemExpr(true, 6);
    case 'n': ++cursor_; return new KxAromElemExpr(true, 7);
    case 'o': ++cursor_; return new KxAromElemExpr(true, 8);
    case 'p': ++cursor_; return new KxAromElemExpr(true, 15);
    case 's': ++cursor_; return new KxAromElemExpr(true, 16);
    // h without a number means 1, and v needs a number. x without a number is in-ring and xn gives
    // KxRingBondCountExpr(n). r without a number is in-ring, r0 is not-in-ring and rn gives
    // KxSizeExpr(n, true).
    case 'h': case 'v': case 'r': case 'x': {
      const char* letter = cursor_;
      ++cursor_;
      const int read = ReadNumber(UINT32_MAX, n);
      if (read < 0) return nullptr;
      if (c == 'h') return new KxImplicitExpr(read ? n : 1);
      if (c == 'v') {
        if (!read) return KxSmartsReportErrorAt(letter), nullptr;
        return new KxValenceExpr(n);
      }
      if (c == 'x') return read ? static_cast<KxExprBase*>(new KxRingBondCountExpr(n)) : new KxRingExpr(true);
      if (!read) return new KxRingExpr(true);
      if (n == 0) return new KxRingExpr(false);
      return new KxSizeExpr(n, true);
    }
    default:
      // Other lower-case letters, b for example, are refused with the caret on them.
      return KxSmartsReportError(), nullptr;
  }
}

KxExprBase* KxSmartsParseState::KxSmartsParseAtomPrimitive() {
  const char c = *cursor_;
  uint32_t n = 0;
  // Characters outside '#'..'x', such as '"', 'y', 'z' and braces, start no primitive and are
  // rejected before anything else.
  if (c < '#' || c > 'x') return KxSmartsReportError(), nullptr;
  if (IsDigit(c)) {
    // A leading number is a mass, and a '?' after it negates the stored value, so 13? gives
    // KxMassExpr(-13).
    if (ReadNumber(INT32_MAX, n) < 0) return nullptr;
    if (*cursor_ == '?') {
      ++cursor_;
      return new KxMassExpr(-static_cast<int32_t>(n));
    }
    return new KxMassExpr(static_cast<int32_t>(n));
  }
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return ParseElementOrLetter();
  switch (c) {
    case '#': {
      const char* hash = cursor_;
      ++cursor_;
      const int read = ReadNumber(UINT32_MAX, n);
      if (read < 0) return nullptr;
      // #n needs a number; #C or a bare # puts the caret on the '#'.
      if (read == 0) return KxSmartsReportErrorAt(hash), nullptr;
      return new KxElementExpr(n);
    }
    case '$':
      return ParseRecursive();
    case '*':
      ++cursor_;
      return new KxConstExpr;
    case '+':
    case '-': {
      const int32_t sign = c == '+' ? 1 : -1;
      ++cursor_;
      const int read = ReadNumber(INT32_MAX, n);
      if (read < 0) return nullptr;
      // +n gives n and -n gives -n. Without digits, each repeat of the same sign adds one, so ++
      // is 2 and --- is -3.
      if (read) return new KxChargeExpr(sign * static_cast<int32_t>(n));
      int32_t k = 1;
      // A run is bounded by the text, far below the range of a charge.
      for (; *cursor_ == c; ++cursor_) ++k;
      return new KxChargeExpr(sign * k);
    }
    case '@':
      // '@' gives 3 and '@@' gives 2, the two values InvertChirality swaps.
      ++cursor_;
      if (*cursor_ == '@') {
        ++cursor_;
        return new KxStereoExpr(2);
      }
      return new KxStereoExpr(3);
    case '^': {
      ++cursor_;
      const int read = ReadNumber(UINT32_MAX, n);
      if (read < 0) return nullptr;
      // ^ without a number means 1.
      return new KxHybExpr(read ? n : 1);
    }
    default:
      return KxSmartsReportError(), nullptr;
  }
}





KxExprBase* KxSmartsParseState::KxSmartsParseBondPrimitive() {
  const char c = *cursor_;
  switch (c) {
    case '-':
      ++cursor_;
      // '-' and '=' also require a non-aromatic bond, while '#' and '$' give only orders 3 and 4.
      return new KxAndExpr(new KxBondOrderExpr(1), new KxAromaticExpr(false));
    case '=':
      ++cursor_;
      return new KxAndExpr(new KxBondOrderExpr(2), new KxAromaticExpr(false));
    case '#': ++cursor_; return new KxBondOrderExpr(3);
    case '$': ++cursor_; return new KxBondOrderExpr(4);
    case ':': ++cursor_; return new KxAromaticExpr(true);
    case '~': ++cursor_; return new KxConstExpr;
    case '@': ++cursor_; return new KxRingExpr(true);
    case '/':
    case '\\': {
      ++cursor_;
      // A doubled backslash counts as one.
      if (c == '\\' && *cursor_ == '\\') ++cursor_;
      const bool either = *cursor_ == '?';
      if (either) ++cursor_;
      const uint32_t dir = c == '/' ? 2 : 1;
      // '/' gives 2 and a backslash gives 1. A following '?' adds 4, so '/?' is 6 and the
      // backslash with '?' is 5.
      return new KxStereoExpr(either ? dir + 4 : dir);
    }
    default:
      // Unknown characters return null without a report, so ParseChain can end a bond at an atom
      // character without recording an error.
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// The scanning loop

void KxSmartsParseState::ApplyPendingBond(KxQBondBase& bond) {
  if (pendingBond_) {
    // A written bond expression is copied onto the bond together with its text; without one the
    // bond gets KxDefaultEdgeExpr. Either way the pending bond is used up.
    bond.SetExpr(*pendingBond_);
    if (!pendingBondText_.empty()) bond.SetData<std::string>(SmartsExprTag(), pendingBondText_);
  } else {
    bond.SetExpr(KxDefaultEdgeExpr());
  }
  pendingBond_.reset();
  pendingBondText_.clear();
}

bool KxSmartsParseState::AddAtom(ExprPtr expr, const char* textBegin, size_t textLen, bool bracket, uint32_t map,
                                 bool leaving) {
  // A bracket atom with no previous atom starts the text, a '.' component, a reaction part or a
  // '(' group, and gets the first-atom chirality adjustment.
  if (bracket && !prev_) KxSmartsFixFirstAtomChirality(expr.get());
  // The atom is made with atomic number 0, and its expression carries every requirement. Its own
  // text, brackets included, is kept under the SMARTSExpr tag.
  auto* atom = static_cast<KxQAtomBase*>(query_.NewAtom(0u));
  if (!atom) return KxSmartsReportError();
  atom->SetExpr(*expr);
  atom->SetData<std::string>(SmartsExprTag(), std::string(textBegin, textLen));
  // Role, group number, map index and leaving-group flag are set only when nonzero or true.
  if (role_) atom->SetRxnRole(role_);
  if (group_) atom->SetData<unsigned int>(kSmartsComponentGroup, group_);
  if (map) atom->SetMapIdx(map);
  if (leaving) KxSystem::KxSetBoolData(*atom, LeavingGroupTag(), true);
  if (prev_) {
    // Joins the new atom to prev_ and consumes any pending bond.
    auto* bond = static_cast<KxQBondBase*>(query_.NewBond(prev_, atom, 0));
    if (!bond) return KxSmartsReportError();
    ApplyPendingBond(*bond);
  }
  prev_ = atom;
  pendingBond_.reset();
  pendingBondText_.clear();
  return true;
}

bool KxSmartsParseState::ParseChangeAnnotation(ExprPtr& expr) {
  // The cursor is on "{".
  const char* p = cursor_ + 1;
  uint32_t n = 0;
  // signedNumber borrows ReadNumber by moving cursor_ to p and back, so an overflow puts its caret
  // inside the braces. A sign with no digits, or nothing at all, reads as 0.
  auto signedNumber = [&](int32_t& out) {
    int32_t sign = 1;
    if (*p == '+' || *p == '-') {
      sign = *p == '-' ? -1 : 1;
      ++p;
    }
    cursor_ = p;
    n = 0;
    const int read = ReadNumber(INT32_MAX, n);
    p = cursor_;
    out = sign * static_cast<int32_t>(n);
    return read >= 0;
  };
  int32_t charge = 0;
  int32_t hydrogens = 0;
  uint32_t parity = 0;
  // Inside the braces come the charge, then an optional H with its change, then an optional '@' or
  // '@@'. {+1H-1@} adds a charge change of +1, an H-count change of -1 and parity 3.
  if (!signedNumber(charge)) return false;
  if (*p == 'H') {
    ++p;
    if (!signedNumber(hydrogens)) return false;
  }
  if (*p == '@') {
    ++p;
    parity = 3;
    if (*p == '@') {
      ++p;
      parity = 2;
    }
  }
  if (*p != '}') {
    // Not an annotation after all: the "]" test reports this character.
    cursor_ = p;
    return true;
  }
  cursor_ = p + 1;
  // Only nonzero parts are And-ed on, in that order, so {} or {0} leave the expression as it was.
  if (charge) expr = std::make_unique<KxAndExpr>(expr.release(), new KxFormalChargeChangeExpr(charge));
  if (hydrogens) expr = std::make_unique<KxAndExpr>(expr.release(), new KxHCountChangeExpr(-1, hydrogens));
  if (parity) expr = std::make_unique<KxAndExpr>(expr.release(), new KxAtomParityChangeExpr(parity));
  return true;
}

bool KxSmartsParseState::ParseBracketAtom() {
  const char* open = cursor_;
  ++cursor_;
  ExprPtr expr(KxSmartsParseAtomExpr());
  if (!expr) return false;
  KxSmartsFixBareHydrogen(expr);
  bool leaving = false;
  // After the expression come, in order, an optional {LG}, a change annotation (read only after
  // the second '>'), an optional :map and the closing ']'. Anything else fails at the ']' test.
  if (std::strncmp(cursor_, "{LG}", 4) == 0) {
    cursor_ += 4;
    leaving = true;
  }
  if (*cursor_ == '{' && role_ == 3 && !ParseChangeAnnotation(expr)) return false;
  uint32_t map = 0;
  if (*cursor_ == ':') {
    ++cursor_;
    const int read = ReadNumber(UINT32_MAX, map);
    if (read < 0) return false;
    if (read == 0) return KxSmartsReportError();
    // A map of 0 draws a warning but is then not stored, since AddAtom sets only nonzero maps;
    // [C:] fails at the ']'.
    if (map == 0) KxErrorHandler::Warning(KxGlobalErrorHandler, "invalid map index '0' used");
  }
  if (*cursor_ != ']') return KxSmartsReportError();
  // The atom's text runs from '[' to ']' inclusive, and the cursor stays on ']' for the loop's
  // increment.
  return AddAtom(std::move(expr), open, static_cast<size_t>(cursor_ - open + 1), true, map, leaving);
}

bool KxSmartsParseState::ParseRingClosure() {
  // A closure digit needs an atom before it, so 1C fails.
  if (!prev_) return KxSmartsReportError();
  uint32_t number = 0;
  if (*cursor_ == '%') {
    // '%' takes exactly the next two digits as one number from 0 to 99, and the cursor ends on the
    // second digit.
    if (!IsDigit(cursor_[1])) return KxSmartsReportErrorAt(cursor_ + 1);
    if (!IsDigit(cursor_[2])) return KxSmartsReportErrorAt(cursor_ + 1);
    number = static_cast<uint32_t>((cursor_[1] - '0') * 10 + (cursor_[2] - '0'));
    cursor_ += 2;
  } else {
    number = static_cast<uint32_t>(*cursor_ - '0');
  }
  for (auto it = closures_.begin(); it != closures_.end(); ++it) {
    if (it->number != number) continue;
    KxQBondBase* bond = it->bond;
    // Closing a ring onto the atom that opened it would bond the atom to itself.
    if (bond->GetBgn() == prev_) return KxSmartsReportError();
    // The number becomes free again once closed, so C1CC1C1CC1 reuses 1.
    closures_.erase(it);
    bond->SetEnd(prev_);
    // A bond written at the closing digit replaces whatever the opening one set; without one, the
    // opening expression stays. C=1CC1 and C1CC=1 both close with '='.
    if (pendingBond_) {
      bond->SetExpr(*pendingBond_);
      if (!pendingBondText_.empty()) bond->SetData<std::string>(SmartsExprTag(), pendingBondText_);
    }
    pendingBond_.reset();
    pendingBondText_.clear();
    return true;
  }
  // On the number's first use, a bond with no end yet is made and given the pending or default
  // expression now.
  auto* bond = static_cast<KxQBondBase*>(query_.NewBond(prev_, nullptr, 0));
  if (!bond) return KxSmartsReportError();
  ApplyPendingBond(*bond);
  closures_.push_back({bond, number});
  return true;
}

bool KxSmartsParseState::Parse() {
  for (;; ++cursor_) {
    const char c = *cursor_;
    // Whitespace ends the pattern, and Finish takes what follows as the title.
    if (c == '\0' || c == ' ' || c == '\t') break;
    switch (c) {
      case '!': case '#': case '$': case '-': case '/': case ':': case '=': case '@': case '\\': case '~': {
        // A bond needs an atom before it and must not follow another unplaced bond. Consecutive
        // bond characters already form one chain, so this catches cases such as the second '=' in
        // C=(=O).
        if (!prev_ || pendingBond_) return KxSmartsReportError();
        const char* first = cursor_;
        ExprPtr bond(KxSmartsParseBondExpr());
        // The caret goes on the first character of the bond text, whatever the bond parser
        // recorded.
        if (!bond) return KxSmartsReportErrorAt(first);
        pendingBond_ = std::move(bond);
        // The bond parser leaves the cursor on its last character, hence the + 1.
        pendingBondText_.assign(first, static_cast<size_t>(cursor_ - first + 1));
        break;
      }
      case '%':
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        if (!ParseRingClosure()) return false;
        break;
      case '(':
        // '(' after an atom opens a branch. With no atom before it, it opens a component group
        // instead, and groups do not nest.
        if (prev_) {
          branches_.push_back(prev_);
        } else {
          if (group_) return KxSmartsReportError();
          group_ = nextGroup_++;
        }
        break;
      case ')':
        // ')' closes the innermost branch first, then a group; with neither open it fails.
        if (!branches_.empty()) {
          prev_ = branches_.back();
          branches_.pop_back();
        } else if (group_) {
          group_ = 0;
        } else {
          return KxSmartsReportError();
        }
        break;
      case '.':
        // '.' starts a new component; it is not allowed inside a branch or after an unplaced bond.
        if (!branches_.empty() || pendingBond_) return KxSmartsReportError();
        prev_ = nullptr;
        break;
      case '>':
        // '>' needs branches, ring closures and groups closed, and a third '>' fails. The first
        // moves role_ from 0 to 2 and the second to 3, so in CC>>CO the reactant atoms later get
        // role 1 and CO gets role 3.
        if (!branches_.empty() || !closures_.empty() || group_) return KxSmartsReportError();
        if (role_ == 3) return KxSmartsReportError();
        prev_ = nullptr;
        pendingBond_.reset();
        pendingBondText_.clear();
        reaction_ = true;
        role_ = role_ == 0 ? 2 : 3;
        break;
      case '[':
        if (!ParseBracketAtom()) return false;
        break;
      default: {
        const char* first = cursor_;
        ExprPtr expr(KxSmartsParseOrganicAtom());
        if (!expr) return KxSmartsReportError();
        // An organic-subset atom's text is its symbol of one or two characters.
        if (!AddAtom(std::move(expr), first, static_cast<size_t>(cursor_ - first + 1), false, 0, false)) return false;
        break;
      }
    }
  }
  return Finish();
}

bool KxSmartsParseState::Finish() {
  // Unclosed branches or ring closures fail, as does a reaction with only one '>'.
  if (!branches_.empty() || !closures_.empty()) return KxSmartsReportError();
  if (reaction_ && role_ != 3) return KxSmartsReportError();
  const char* rest = cursor_;
  while (*rest == ' ' || *rest == '\t') ++rest;
  // Text after the whitespace becomes the title, otherwise the whole input does: 'CCO ethanol' is
  // titled 'ethanol', while 'CCO' is titled 'CCO'.
  query_.SetTitle(*rest ? rest : start_);
  if (query_.NumBonds() != 0) {
    // marks is indexed by bond index, so it is sized by GetMaxBondIdx. Each bond's stereo mark,
    // taken from its expression, reaches KxSmartsDoubleBondStereo in one array.
    std::vector<uint32_t> marks(query_.GetMaxBondIdx(), 0);
    const std::unique_ptr<KxIterBase<KxQBondBase>> it(query_.GetQBonds());
    for (; it->IsValid(); it->Next()) marks[it->Current().GetIdx()] = KxSmartsBondStereoMark(it->Current().GetExpr());
    KxSmartsDoubleBondStereo(query_, marks.data());
  }
  if (reaction_) {
    query_.SetRxn(true);
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(query_.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      // Atoms read before the first '>' carry no role and are given role 1; the walk stops at the
      // first atom that already has one.
      if (it->Current().GetRxnRole() != 0) break;
      it->Current().SetRxnRole(1);
    }
  }
  return true;
}

void KxSmartsParseState::PrintErrorBlock() const {
  // The block is three warnings: a heading, the whole text, and a caret under errorAt_ (or under
  // the cursor when nothing was recorded). For C(C, the failure in Finish puts the caret just
  // after the last C.
  const char* at = errorAt_ ? errorAt_ : cursor_;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to parse SMARTS");
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", start_);
  const std::string blanks(static_cast<size_t>(at - start_), ' ');
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s^", blanks.c_str());
}

bool KxParseSmarts(KxQMolBase& query, const char* smarts, unsigned int flags) {
  // Null or empty text succeeds with the query untouched, and it is not even given the source tag.
  if (!smarts || !*smarts) return true;
  // The guard counts this call in t_recursionDepth and undoes the count on every return; bodies
  // parsed from ParseRecursive nest inside it.
  struct DepthGuard {
    DepthGuard() { ++t_recursionDepth; }
    ~DepthGuard() { --t_recursionDepth; }
  } guard;
  KxSmartsParseState state(query, smarts, flags);
  const bool ok = state.Parse();
  if (ok) {
    // Bit 1 of flags runs the ring pass and bit 2 the expression optimiser, and only after a
    // successful parse.
    if (flags & 1u) KxSmartsRingPass(query);
    if (flags & 2u) KxOptimizeQueryExprs(query);
  } else if (!state.InnerReported()) {
    state.PrintErrorBlock();
  }
  // The source tag is set to 3 whether or not the parse succeeded.
  query.SetData<unsigned int>(QuerySourceTag(), 3u);
  return ok;
}

}  // namespace KxChem
