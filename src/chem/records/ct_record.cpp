// "KxMolCT": the atoms as a line of SMILES-like labels, then the bonds as
// fixed-width entries between atom ordinals.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "binaryio/binary_framing.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_base.h"
#include "chem/perception/element_data.h"
#include "chem/records/mol_records.h"
#include "chem/records/records_internal.h"

namespace KxChem {

using KxSystem::KxBCheckFailed;
using KxSystem::KxBIncorrectHandlerType;
using KxSystem::KxBIncorrectSize;
using KxSystem::KxBPayload;
using KxSystem::KxBSuccess;

namespace {

// Highest atomic number whose symbol goes into the label lookup tables.
constexpr unsigned kCtLastElement = 118;
// Numbers in labels saturate here; no value the writer makes comes close.
constexpr uint32_t kCtNumberCap = 999999999;

// Bond-order bits of an entry's flags byte.
constexpr unsigned char kCtAromatic = 0x40, kCtRing = 0x80, kCtCis = 0x10, kCtTrans = 0x20;

// Each order 1 to 4 has its own bit in the low nibble; any other order writes no bit and reads
// back as 0.
unsigned char CtOrderBits(unsigned order) {
  switch (order) {
    case 1: return 0x01;
    case 2: return 0x02;
    case 3: return 0x04;
    case 4: return 0x08;
    default: return 0;
  }
}

// Only a single set order bit is understood; e.g. 0x03, orders 1 and 2 together, gives 0.
unsigned CtOrderOf(unsigned char flags) {
  switch (flags & 0x0F) {
    case 0x01: return 1;
    case 0x02: return 2;
    case 0x04: return 3;
    case 0x08: return 4;
    default: return 0;
  }
}

// ---------------------------------------------------------------- labels out

// Whether an atom with no isotope, charge, stereo or map index is written as
// its bare symbol; the reader's default valences give it back the same
// hydrogens. Aromatic atoms are short only where the reader knows the
// lower-case letter as that element (b, c, n, o, p, s): "f", "h" or the
// "b" of aromatic bromine would be skipped or read as another element.
bool CtShortFormHolds(unsigned num, bool aromatic, unsigned v, unsigned h, unsigned implicitH) {
  // Outside b, c, n, o, p and s an aromatic atom always needs brackets.
  if (aromatic && num != 5 && num != 6 && num != 7 && num != 8 && num != 15 && num != 16) return false;
  switch (num) {
    // A dummy atom is short only without hydrogens, since the reader's default valence for it is 0
    // and adds none.
    case 0: return h == 0;
    // "H" reads back without hydrogens of its own; "[HH]" keeps them.
    case 1: return implicitH == 0;
    // Each case mirrors CtDefaultValence: the bare symbol round-trips when the valence equals the
    // default the reader uses, or exceeds it with no hydrogens, because the reader adds hydrogens
    // only below its default.
    case 5: return v == 3 || (v > 3 && h == 0);
    case 6: return v == 4 || (v > 4 && h == 0);
    case 7:
    // Aromatic N and P get default valence 0 on reading, so at valence 3 they are short only with
    // no hydrogens; an aromatic NH stays bracketed.
    case 15: return (v == 3 && (!aromatic || h == 0)) || (v == 5 && h <= 1) || (v > 5 && h == 0);
    case 8: return v == 2 || (v > 2 && h == 0);
    // Sulfur is short at valence 2, or 4 or 6 with at most one hydrogen, following the reader's
    // 2/4/6 steps by bond-order sum.
    case 16: return v == 2 || ((v == 4 || v == 6) && h <= 1) || (v > 6 && h == 0);
    case 9:
    case 17:
    case 35:
    case 53: return v == 1 || (v > 1 && h == 0);
    // Any other element, including the 119 passed for unknown numbers, goes in brackets.
    default: return false;
  }
}

// Digits are collected least significant first, then emitted in reverse: 120 collects '0', '2',
// '1' and appends "120". Twelve slots cover a uint32's ten digits.
void CtAppendNumber(std::string& text, uint32_t value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) text.push_back(digits[--n]);
}

void CtAppendLabel(std::string& text, const KxAtomBase& atom, unsigned stereo) {
  const unsigned num = atom.GetAtomicNum();
  const unsigned map = atom.GetMapIdx();
  // A dummy with a map index becomes "[R<map>]", which CtReadBracketSymbol reads back as atomic
  // number 0 with that map; the map is nonzero here, so its first digit is 1 to 9 as that reader
  // requires.
  if (num == 0 && map != 0) {
    text += "[R";
    CtAppendNumber(text, map);
    text.push_back(']');
    return;
  }
  const char* symbol = KxGetAtomicSymbol(num);
  // An empty symbol marks a number the element table does not know; it is written as "*" and never
  // as aromatic.
  const bool known = symbol[0] != '\0';
  if (!known) symbol = "*";
  const bool aromatic = known && atom.IsAromatic();
  // Aromatic atoms start lower case, e.g. "c", or "se" in brackets.
  const char first = aromatic ? static_cast<char>(symbol[0] - 'A' + 'a') : symbol[0];
  const unsigned isotope = atom.GetIsotope();
  const int charge = atom.GetFormalCharge();
  const unsigned implicitH = atom.GetImplicitHCount();
  // Unknown nonzero numbers are passed as 119 so that CtShortFormHolds rejects them and they get
  // brackets.
  if (isotope == 0 && charge == 0 && stereo == 0 && map == 0 &&
      CtShortFormHolds(known || num == 0 ? num : 119, aromatic, atom.GetValence(), atom.GetTotalHCount(), implicitH)) {
    text.push_back(first);
    // The short aromatic forms are all one letter; a non-aromatic two-letter element keeps its
    // second letter.
    if (!aromatic && symbol[1]) text.push_back(symbol[1]);
    return;
  }
  text.push_back('[');
  // Bracket order is isotope, symbol, stereo, hydrogens, charge, map; the reader requires the map
  // last, right before "]".
  if (isotope) CtAppendNumber(text, isotope);
  text.push_back(first);
  if (symbol[1]) text.push_back(symbol[1]);
  if (stereo) {
    text.push_back('@');
    // "@" is Left and "@@" is Right, matching the reader.
    if (stereo == KxStereo::Right) text.push_back('@');
  }
  if (implicitH) {
    text.push_back('H');
    // One hydrogen is a bare "H", as in "[nH]"; two or more carry the count, as in "[NH3+]".
    if (implicitH > 1) CtAppendNumber(text, implicitH);
  }
  if (charge) {
    text.push_back(charge > 0 ? '+' : '-');
    // Negating in unsigned arithmetic gives the magnitude even for the most negative int.
    const uint32_t magnitude = charge > 0 ? static_cast<uint32_t>(charge) : 0u - static_cast<uint32_t>(charge);
    // A charge of one is just its sign.
    if (magnitude > 1) CtAppendNumber(text, magnitude);
  }
  if (map) {
    text.push_back(':');
    CtAppendNumber(text, map);
  }
  text.push_back(']');
}

// ---------------------------------------------------------------- labels in

// Element symbols by first letter: the second letters and their numbers.
struct CtSymbolTable {
  // [letter][second letter] -> atomic number, 0 when no such symbol.
  std::array<std::array<uint8_t, 26>, 26> two{};
  std::array<uint8_t, 26> one{};
};

const CtSymbolTable& CtSymbols() {
  // Built once on first use by the function-local static; symbols not starting with a capital are
  // skipped, and only a capital plus one lower-case letter fills the two-letter table.
  static const CtSymbolTable table = [] {
    CtSymbolTable t;
    for (unsigned n = 1; n <= kCtLastElement; ++n) {
      const char* s = KxGetAtomicSymbol(n);
      if (s[0] < 'A' || s[0] > 'Z') continue;
      const int a = s[0] - 'A';
      if (s[1] == '\0') t.one[a] = static_cast<uint8_t>(n);
      else if (s[1] >= 'a' && s[1] <= 'z' && s[2] == '\0') t.two[a][s[1] - 'a'] = static_cast<uint8_t>(n);
    }
    return t;
  }();
  return table;
}

bool CtIsDigit(int c) { return c >= '0' && c <= '9'; }
bool CtIsLower(int c) { return c >= 'a' && c <= 'z'; }

// One label read from the text: what the atom gets.
struct CtLabelAtom {
  unsigned num = 0;
  unsigned isotope = 0;
  int charge = 0;
  unsigned hCount = 0;
  unsigned map = 0;
  unsigned stereo = 0;
  bool aromatic = false;
  bool bracket = false;
};

class CtTextCursor {
 public:
  CtTextCursor(const char* text, size_t size) : p_(text), end_(text + size) {}
  bool AtEnd() const { return p_ == end_; }
  // The current byte, or -1 at the end.
  int Peek(size_t ahead = 0) const {
    // Bytes are returned unsigned, so those above 0x7F never collide with the -1 end marker.
    return static_cast<size_t>(end_ - p_) > ahead ? static_cast<unsigned char>(p_[ahead]) : -1;
  }
  void Skip(size_t n = 1) { p_ += n; }
  // Decimal digits at the cursor, saturating; false when there is none.
  bool Number(uint32_t& value) {
    if (!CtIsDigit(Peek())) return false;
    uint32_t v = 0;
    while (CtIsDigit(Peek())) {
      v = std::min<uint32_t>(kCtNumberCap, v * 10 + static_cast<uint32_t>(Peek() - '0'));
      Skip();
    }
    value = v;
    return true;
  }

 private:
  const char* p_;
  const char* end_;
};

// The symbol of a bracket atom (after its isotope); false when it fails.
bool CtReadBracketSymbol(CtTextCursor& t, CtLabelAtom& a) {
  const int c = t.Peek();
  if (c == '*') {
    t.Skip();
    a.num = 0;
    return true;
  }
  if (c == '#') {
    t.Skip();
    uint32_t n = 0;
    // Atomic numbers past the element tables would index them out of range.
    if (!t.Number(n) || n > 255) return false;
    a.num = n;
    return true;
  }
  // Only an R followed by a digit 1 to 9 is a map index, so "[Rb]" or "[Ru]" still reaches the
  // symbol tables.
  if ((c == 'R' || c == 'r') && t.Peek(1) >= '1' && t.Peek(1) <= '9') {
    t.Skip();
    uint32_t n = 0;
    // Cannot fail here: a digit was checked just above.
    t.Number(n);
    a.num = 0;
    a.map = n;
    return true;
  }
  if (c < 0 || !((c >= 'A' && c <= 'Z') || CtIsLower(c))) return false;
  const bool lower = CtIsLower(c);
  const int next = t.Peek(1);
  // "as", "se" and "te" are the aromatic two-letter forms the writer produces for As, Se and Te.
  if (lower && ((c == 'a' && next == 's') || (c == 's' && next == 'e') || (c == 't' && next == 'e'))) {
    a.num = c == 'a' ? 33 : c == 's' ? 34 : 52;
    a.aromatic = true;
    t.Skip(2);
    return true;
  }
  // Lower case looks in the same tables, so "[cl]" is chlorine; only one-letter c, n, o, p and s
  // count as aromatic.
  const int letter = lower ? c - 'a' : c - 'A';
  const CtSymbolTable& symbols = CtSymbols();
  // Deuterium, unless the letters spell Dy, Ds or Db.
  if (letter == 'D' - 'A' && !(CtIsLower(next) && symbols.two[letter][next - 'a'])) {
    t.Skip();
    a.num = 1;
    a.isotope = 2;
    return true;
  }
  // Two letters win over one, so "[Co]" is cobalt rather than carbon.
  if (CtIsLower(next) && symbols.two[letter][next - 'a']) {
    a.num = symbols.two[letter][next - 'a'];
    t.Skip(2);
    return true;
  }
  // A letter that begins no one-letter symbol fails the whole label.
  if (!symbols.one[letter]) return false;
  a.num = symbols.one[letter];
  a.aromatic = lower && (c == 'c' || c == 'n' || c == 'o' || c == 'p' || c == 's');
  t.Skip();
  return true;
}

// A bracket atom from just after its "["; false when it fails.
bool CtReadBracketAtom(CtTextCursor& t, CtLabelAtom& a) {
  // Bracket atoms keep their hydrogens as written; CtCompleteAtoms adds none to them.
  a.bracket = true;
  uint32_t isotope = 0;
  // A missing isotope leaves 0.
  t.Number(isotope);
  a.isotope = isotope;
  if (!CtReadBracketSymbol(t, a)) return false;
  bool chargeSeen = false, stereoSeen = false;
  for (;;) {
    const int c = t.Peek();
    switch (c) {
      case ']':
        t.Skip();
        return true;
      case '+':
      case '-': {
        if (chargeSeen) return false;
        chargeSeen = true;
        t.Skip();
        uint32_t magnitude = 1;
        // A number gives the magnitude directly ("+3"); otherwise each repeated sign adds one
        // ("++" is 2).
        if (!t.Number(magnitude))
          while (t.Peek() == c) {
            ++magnitude;
            t.Skip();
          }
        a.charge = c == '+' ? static_cast<int>(magnitude) : -static_cast<int>(magnitude);
        break;
      }
      case '@':
        if (stereoSeen) return false;
        stereoSeen = true;
        t.Skip();
        a.stereo = KxStereo::Left;
        if (t.Peek() == '@') {
          t.Skip();
          a.stereo = KxStereo::Right;
        }
        break;
      case 'H': {
        // A second hydrogen count fails the label.
        if (a.hCount != 0) return false;
        t.Skip();
        uint32_t count = 1;
        // "H" without digits is one hydrogen.
        t.Number(count);
        a.hCount = count;
        break;
      }
      case ':': {
        t.Skip();
        uint32_t map = 0;
        // The map must be the last item; anything after its number fails.
        if (!t.Number(map) || t.Peek() != ']') return false;
        a.map = map;
        break;
      }
      default:
        // Any other character, including the end of text (-1), fails, so an unclosed bracket never
        // yields an atom.
        return false;
    }
  }
}

// The next label; false at the end of the text or for a label that fails.
bool CtReadLabel(CtTextCursor& t, CtLabelAtom& a) {
  for (;;) {
    const int c = t.Peek();
    // The atom text ends at its end or at the first NUL, tab or space.
    if (c < 0 || c == '\0' || c == '\t' || c == ' ') return false;
    t.Skip();
    // Each label starts from defaults, so nothing carries over from the previous atom.
    a = CtLabelAtom{};
    switch (c) {
      case '*': return true;
      case 'B':
      // Lower-case "b" is boron too but not aromatic; an "r" of either case after it makes
      // bromine.
      case 'b':
        a.num = 5;
        if (t.Peek() == 'r' || t.Peek() == 'R') {
          t.Skip();
          a.num = 35;
        }
        return true;
      case 'C':
        a.num = 6;
        if (t.Peek() == 'l' || t.Peek() == 'L') {
          t.Skip();
          a.num = 17;
        }
        return true;
      // Bare D and T are hydrogen with isotopes 2 and 3.
      case 'D': a.num = 1; a.isotope = 2; return true;
      case 'T': a.num = 1; a.isotope = 3; return true;
      case 'F': a.num = 9; return true;
      case 'H': a.num = 1; return true;
      case 'I': a.num = 53; return true;
      case 'N': a.num = 7; return true;
      case 'O': a.num = 8; return true;
      case 'P': a.num = 15; return true;
      case 'S': a.num = 16; return true;
      case 'c': a.num = 6; a.aromatic = true; return true;
      case 'n': a.num = 7; a.aromatic = true; return true;
      case 'o': a.num = 8; a.aromatic = true; return true;
      case 'p': a.num = 15; a.aromatic = true; return true;
      case 's': a.num = 16; a.aromatic = true; return true;
      case '[': return CtReadBracketAtom(t, a);
      default: break;  // anything else is skipped
    }
  }
}

// Default valence by bond-order sum s: nitrogen with s = 4 gets 5, sulfur with s = 3 gets 4;
// aromatic N and P get 0, so no hydrogens are added to them; unlisted elements get 0.
unsigned CtDefaultValence(unsigned num, bool aromatic, unsigned s) {
  switch (num) {
    case 5: return 3;
    case 6: return 4;
    case 7:
    case 15: return aromatic ? 0 : s < 4 ? 3 : 5;
    case 8: return 2;
    case 9:
    case 17:
    case 35:
    case 53: return 1;
    case 16: return aromatic ? 2 : s < 3 ? 2 : s < 5 ? 4 : 6;
    case 33: return s <= 3 ? 3 : 5;
    default: return 0;
  }
}

// The atoms' lowest-index neighbour other than `other`, or null.
KxAtomBase* CtLowestOtherNbr(const KxAtomBase& atom, const KxAtomBase* other, bool byIndex,
                             const std::vector<uint32_t>& ordinal) {
  KxAtomBase* best = nullptr;
  uint32_t bestKey = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    KxAtomBase* nbr = bond->GetNbr(&atom);
    // Skips the bond's other end and any bond without a neighbour.
    if (!nbr || nbr == other) return;
    // The writer keys neighbours by ordinal and the reader by index, each taking the lowest in its
    // own numbering.
    const uint32_t key = byIndex ? nbr->GetIdx() : ordinal[nbr->GetIdx()];
    if (!best || key < bestKey) {
      best = nbr;
      bestKey = key;
    }
  });
  return best;
}

// What the atom text produced, by atom index.
struct CtMadeAtom {
  KxAtomBase* atom;
  // Sum of the orders of this atom's bond entries, added while bonds are read.
  uint32_t orderSum;
  uint32_t num;
  // 1 for a bracket atom, whose hydrogens are as written and get no defaults.
  uint8_t hGiven;
  uint8_t stereo;
  uint8_t aromatic;
};

// Scratch of one read, kept per thread so that a stream of records does not
// allocate it again for each.
struct CtScratch {
  std::vector<CtMadeAtom> atoms;
  std::vector<std::pair<KxBondBase*, uint8_t>> stereoBonds;
  std::vector<KxAtomBase*> nbrs;
};

// Only the per-read lists are cleared; nbrs is replaced whole wherever it is used.
CtScratch& CtThreadScratch() {
  // Each thread reuses its own buffers, so concurrent reads do not share them.
  thread_local CtScratch scratch;
  scratch.atoms.clear();
  scratch.stereoBonds.clear();
  return scratch;
}

void CtMakeAtoms(KxMolBase& mol, const char* text, size_t size, std::vector<CtMadeAtom>& made) {
  CtTextCursor t(text, size);
  CtLabelAtom a;
  while (CtReadLabel(t, a)) {
    KxAtomBase* atom = mol.NewAtom(a.num);
    // Stops at the first atom the molecule refuses; labels after it are dropped.
    if (!atom) break;
    if (a.charge) atom->SetFormalCharge(a.charge);
    if (a.aromatic) atom->SetAromatic(true);
    if (a.isotope) atom->SetIsotope(a.isotope);
    if (a.map) atom->SetMapIdx(a.map);
    // Bracket hydrogens are stored now; other atoms wait for CtCompleteAtoms.
    if (a.hCount) atom->SetImplicitHCount(a.hCount);
    // orderSum starts at 0 and is filled by the bond loop.
    made.push_back({atom, 0, a.num, static_cast<uint8_t>(a.bracket ? 1 : 0), static_cast<uint8_t>(a.stereo),
                    static_cast<uint8_t>(a.aromatic ? 1 : 0)});
  }
}

void CtCompleteAtoms(const std::vector<CtMadeAtom>& made, std::vector<KxAtomBase*>& nbrs) {
  for (const CtMadeAtom& m : made) {
    // Bracket atoms keep their written hydrogens.
    if (m.hGiven) continue;
    const unsigned d = CtDefaultValence(m.num, m.aromatic != 0, m.orderSum);
    // A bare "O" with one single bond: default 2, sum 1, so one implicit hydrogen; a sum at or
    // above the default adds none.
    if (m.orderSum < d) m.atom->SetImplicitHCount(d - m.orderSum);
  }
  for (const CtMadeAtom& m : made) {
    if (!m.stereo) continue;
    nbrs = KxLiveNbrs(*m.atom);
    // Atom stereo needs at least three neighbours, as on writing.
    if (nbrs.size() < 3) continue;
    // Index order here is the counterpart of the writer's ordinal sort.
    std::sort(nbrs.begin(), nbrs.end(),
              [](const KxAtomBase* x, const KxAtomBase* y) { return x->GetIdx() < y->GetIdx(); });
    m.atom->SetStereo(nbrs, KxAtomStereoTag, m.stereo);
  }
}

void CtCompleteBondStereo(const std::vector<std::pair<KxBondBase*, uint8_t>>& stereoBonds) {
  // Never read: every call here passes byIndex as true.
  static const std::vector<uint32_t> kNoOrdinals;
  std::vector<KxAtomBase*> refs(2);
  for (const auto& [bond, value] : stereoBonds) {
    KxAtomBase* bgn = bond->GetBgn();
    KxAtomBase* end = bond->GetEnd();
    if (!bgn || !end) continue;
    refs[0] = CtLowestOtherNbr(*bgn, end, true, kNoOrdinals);
    refs[1] = CtLowestOtherNbr(*end, bgn, true, kNoOrdinals);
    // Without a reference atom at each end there is nothing to hold the
    // stereo against.
    if (!refs[0] || !refs[1]) continue;
    bond->SetStereo(refs, KxBondStereoTag, value);
  }
}

// Reads one bond end of 1, 2 or 4 bytes; a foreign order reverses the bytes before they are taken
// in host order, so bytes 01 02 become 02 01.
uint32_t CtReadOrdinal(const unsigned char* p, unsigned width, bool swap) {
  if (width == 1) return p[0];
  unsigned char b[4];
  std::memcpy(b, p, width);
  if (swap) std::reverse(b, b + width);
  if (width == 2) {
    uint16_t v;
    std::memcpy(&v, b, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

}  // namespace

// ---------------------------------------------------------------- writer

bool KxMolCTWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  // An invalid molecule writes no record but still counts as success.
  if (!mol.IsValid()) return true;
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(mol);
  const std::vector<KxBondBase*> bonds = records_detail::BondsInOrder(mol);
  // Maps each atom index to its position in the written order, which is what bond entries store.
  std::vector<uint32_t> ordinal(mol.GetMaxAtomIdx(), 0);
  for (uint32_t i = 0; i < atoms.size(); ++i)
    if (atoms[i]->GetIdx() < ordinal.size()) ordinal[atoms[i]->GetIdx()] = i;
  const auto byOrdinal = [&](const KxAtomBase* x, const KxAtomBase* y) {
    return ordinal[x->GetIdx()] < ordinal[y->GetIdx()];
  };

  std::string text;
  text.reserve(atoms.size() * 2);
  std::vector<KxAtomBase*> nbrs;
  for (const KxAtomBase* atom : atoms) {
    unsigned stereo = 0;
    if (atom->HasStereoSpecified(KxAnyStereoTag)) {
      nbrs = KxLiveNbrs(*atom);
      // Atom stereo is written only with more than two neighbours, sorted by ordinal so the
      // reader's sort gives the same order.
      if (nbrs.size() > 2) {
        std::sort(nbrs.begin(), nbrs.end(), byOrdinal);
        stereo = atom->GetStereo(nbrs, KxAtomStereoTag);
        // Only Left and Right fit the "@" and "@@" labels; any other value is dropped.
        if (stereo != KxStereo::Left && stereo != KxStereo::Right) stereo = 0;
      }
    }
    CtAppendLabel(text, *atom, stereo);
  }

  const size_t n = atoms.size();
  // Ordinal width by atom count: 200 atoms use 1 byte, 300 use 2, 70000 use 4; the reader
  // recomputes it from the atoms it makes.
  const unsigned width = n < 256 ? 1 : n < 65536 ? 2 : 4;
  std::string payload;
  unsigned char head[10];
  // Length-encoded text size, the text, then the length-encoded bond count, each encoded through
  // head.
  payload.append(reinterpret_cast<const char*>(head), KxSystem::KxBEncodeDataLength(text.size(), head));
  payload += text;
  payload.append(reinterpret_cast<const char*>(head),
                 KxSystem::KxBEncodeDataLength(static_cast<uint32_t>(bonds.size()), head));
  // Each entry is two ordinals and a flags byte, plus room for one order flag byte.
  payload.reserve(payload.size() + bonds.size() * (2 * width + 1) + 1);
  // 4-byte ordinals get an order flag before the entries and 2-byte ordinals after them; 1-byte
  // ordinals need none.
  if (width == 4) payload.push_back(1);
  std::vector<KxAtomBase*> refs(2);
  for (const KxBondBase* bond : bonds) {
    const KxAtomBase* bgn = bond->GetBgn();
    const KxAtomBase* end = bond->GetEnd();
    // A missing end is written as ordinal 0.
    const uint32_t ends[2] = {bgn ? ordinal[bgn->GetIdx()] : 0, end ? ordinal[end->GetIdx()] : 0};
    for (uint32_t e : ends) {
      unsigned char b[4];
      std::memcpy(b, &e, 4);  // little-endian host: the low bytes first
      payload.append(reinterpret_cast<const char*>(b), width);
    }
    unsigned char flags = CtOrderBits(bond->GetOrder());
    if (bond->IsAromatic()) flags |= kCtAromatic;
    if (bond->IsInRing()) flags |= kCtRing;
    if (bgn && end && bond->HasStereoSpecified(KxAnyStereoTag)) {
      // Reference atoms are the lowest-ordinal other neighbours at each end, which the reader
      // picks again by index.
      refs[0] = CtLowestOtherNbr(*bgn, end, false, ordinal);
      refs[1] = CtLowestOtherNbr(*end, bgn, false, ordinal);
      if (refs[0] && refs[1]) {
        const unsigned value = bond->GetStereo(refs, KxBondStereoTag);
        // Only Cis and Trans are written; other stereo values leave no bit.
        if (value == KxStereo::Cis) flags |= kCtCis;
        else if (value == KxStereo::Trans) flags |= kCtTrans;
      }
    }
    payload.push_back(static_cast<char>(flags));
  }
  if (width == 2) payload.push_back(1);
  return KxSystem::KxBWriteRecord(out, "KxMolCT", payload);
}

// ---------------------------------------------------------------- reader

KxBReturn KxMolCTReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  // An empty record changes nothing.
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  // Atoms are only added to an empty molecule; one that already has atom indices is refused with
  // nothing read.
  if (mol.GetMaxAtomIdx() != 0) return KxBIncorrectHandlerType;
  kxistream& s = payload.Stream();
  uint64_t textSize = 0;
  // The text length is capped at 32 bits and must be nonzero.
  if (!KxSystem::KxBReadDataLengthChecked(s, 0xFFFFFFFFu, textSize) || textSize == 0) return KxBIncorrectSize;
  // A text longer than the payload is parsed as far as it is there.
  const size_t available = std::min<size_t>(static_cast<size_t>(textSize), records_detail::Remaining(s));
  const char* text = reinterpret_cast<const char*>(s.BufferCursor());
  // The cursor moves past the text, while labels are parsed from it in place.
  s.SetBufferCursor(s.BufferCursor() + available);

  CtScratch& scratch = CtThreadScratch();
  std::vector<CtMadeAtom>& made = scratch.atoms;
  CtMakeAtoms(mol, text, available, made);
  // The number of atoms actually made sets the ordinal width and bounds the bond ends.
  const size_t n = made.size();

  const uint64_t bondCount = KxSystem::KxBReadDataLength(s, 0xFFFFFFFFu);
  // Same width rule as the writer, so the atom count read back must equal the count written.
  const unsigned width = n < 256 ? 1 : n < 65536 ? 2 : 4;
  const uint64_t entrySize = 2 * width + 1;
  bool swap = false;
  if (width == 4) {
    const int flag = s.get();  // past the end: the end-of-input value, all bits set
    swap = KxSystem::KxBIsForeignOrderFlag(static_cast<unsigned char>(flag < 0 ? 0xFF : flag));
  } else if (width == 2) {
    // The 2-byte order flag sits after all entries; it is peeked without moving the cursor, and
    // only when the entries are all present.
    const uint64_t at = bondCount * entrySize;
    if (at < records_detail::Remaining(s)) {
      const unsigned char flag = s.BufferCursor()[at];
      // A flag byte with its top bit set is refused.
      if (flag >= 0x80) return KxBIncorrectSize;
      swap = KxSystem::KxBIsForeignOrderFlag(flag);
    }
  }

  KxBReturn result = KxBSuccess;
  std::vector<std::pair<KxBondBase*, uint8_t>>& stereoBonds = scratch.stereoBonds;
  const uint32_t maxIdx = mol.GetMaxAtomIdx();
  for (uint64_t i = 0; i < bondCount; ++i) {
    // A short entry stops the loop; atoms and bonds made so far stay.
    if (records_detail::Remaining(s) < entrySize) {
      result = KxBIncorrectSize;
      break;
    }
    const unsigned char* p = s.BufferCursor();
    // The cursor moves past the entry before it is checked, so a failure leaves it there.
    s.SetBufferCursor(p + entrySize);
    const uint32_t a = CtReadOrdinal(p, width, swap);
    const uint32_t b = CtReadOrdinal(p + width, width, swap);
    const unsigned char flags = p[2 * width];
    const unsigned order = CtOrderOf(flags);
    // Both ends must name atoms that were made.
    if (a >= maxIdx || b >= maxIdx || a >= n || b >= n) {
      result = KxBIncorrectSize;
      break;
    }
    made[a].orderSum += order;
    made[b].orderSum += order;
    // A bond from an atom to itself fails the check.
    if (a == b) {
      result = KxBCheckFailed;
      break;
    }
    KxBondBase* bond = mol.NewBond(made[a].atom, made[b].atom, order);
    // A refused bond, or one whose index is not below the bond count, ends the read.
    if (!bond || bond->GetIdx() >= bondCount) {
      result = KxBIncorrectSize;
      break;
    }
    if (flags & kCtAromatic) bond->SetAromatic(true);
    if (flags & kCtRing) {
      bond->SetInRing(true);
      // A ring bond marks both its atoms as ring atoms too.
      made[a].atom->SetInRing(true);
      made[b].atom->SetInRing(true);
    }
    // With both bits set, Trans wins.
    if (flags & (kCtCis | kCtTrans))
      stereoBonds.emplace_back(bond, (flags & kCtTrans) ? KxStereo::Trans : KxStereo::Cis);
  }
  // Runs even after a failed entry, so whatever was built gets its hydrogens and stereo.
  CtCompleteAtoms(made, scratch.nbrs);
  if (!stereoBonds.empty()) CtCompleteBondStereo(stereoBonds);
  // The first failure met, or success.
  return result;
}

}  // namespace KxChem
