// SMILES bracket atoms ([13CH4], [C@@H], [Fe+3], [CH3:7]) and the two
// stereo steps of the finish: tetrahedral stereo from '@' marks and cis/trans
// stereo from '/' and '\' marks and '&' bond ends.
#include <array>
#include <cstring>
#include <memory>

#include "chem/molecule/atom_bond.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_parser_internal.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using namespace KxSmilesParse;

namespace {

// Symbols by atomic number. Index 0 is empty, so the table loop starts at 1 and 0 can mean no
// element; the last entry is 118.
constexpr const char* kElementSymbols[] = {
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",
    "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
    "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
    "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho",
    "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
    "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md",
    "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

// Atomic number by (first letter, second letter or none), built at compile
// time: row = upper-case first letter, column 0 = one-letter symbol, 1-26 =
// second letter a-z. 0 = no such element.
struct SymbolTable {
  // 26 rows by 27 columns, zero-initialised, so every letter pair not listed reads as 0; 118 fits
  // in uint8_t.
  std::array<uint8_t, 26 * 27> number{};
  constexpr SymbolTable() {
    for (unsigned z = 1; z < sizeof(kElementSymbols) / sizeof(kElementSymbols[0]); ++z) {
      const char* s = kElementSymbols[z];
      // Example: "Fe" gives row 'F'-'A' = 5 and column 'e'-'a'+1 = 5, so number[5*27+5] =
      // number[140] = 26.
      const unsigned row = static_cast<unsigned>(s[0] - 'A');
      const unsigned col = s[1] ? static_cast<unsigned>(s[1] - 'a') + 1 : 0;
      number[row * 27 + col] = static_cast<uint8_t>(z);
    }
  }
};
constexpr SymbolTable kSymbols;

// The caller must pass an upper-case first letter and either a lower-case second letter or 0, as
// ParseBracketAtom does through ToUpper and IsLower. "C" with 0 reads number[54] = 6; "C" with 'l'
// reads number[66] = 17.
unsigned ElementOf(char upper, char lower) {
  const unsigned row = static_cast<unsigned>(upper - 'A');
  const unsigned col = lower ? static_cast<unsigned>(lower - 'a') + 1 : 0;
  return kSymbols.number[row * 27 + col];
}

// Lower-case symbols that mark the atom aromatic.
bool AromaticSymbol(unsigned z) {
  switch (z) {
    case 5: case 6: case 7: case 8: case 15: case 16:  // b c n o p s
    case 13: case 33: case 83: case 31: case 32: case 49: case 82: case 84:  // al as bi ga ge in pb po
    case 51: case 34: case 14: case 50: case 52: case 81:  // sb se si sn te tl
      return true;
    default: return false;
  }
}

char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// '@' has been read; the cursor is on the character after it.
bool KxSmilesParser::ParseChirality(uint32_t& value, KxAtomBase* atom) {
  // Fills value with the chirality number and queues tetrahedral marks in tetrahedral_ for
  // AssignAtomStereo. A bare '@' before '+', '-', 'H' or ']' gives 1. Each further '@' adds one,
  // so "@@" gives 2 and more than 30 in a row fails. Otherwise an optional two-letter class sets
  // the number's upper limit, and a missing number means 1.
  const bool strict = options_->strict != 0;
  const char c = *cursor_;
  bool tetrahedral = true;
  if (c == '+' || c == '-' || c == 'H' || c == ']') {
    value = 1;
  } else if (c == '@') {
    value = 1;
    while (*cursor_ == '@') {
      ++cursor_;
      if (++value > 30) return false;
    }
  } else {
    // Without a class letter pair the limit is 30, so "[C@30]" passes and "[C@31]" fails.
    uint64_t limit = 30;
    static constexpr struct {
      char a, b;
      uint64_t limit;
    } kClasses[] = {{'T', 'H', 2}, {'A', 'L', 2}, {'S', 'P', 3}, {'T', 'B', 20}, {'O', 'H', 30}};
    for (const auto& cls : kClasses) {
      if (cursor_[0] == cls.a && cursor_[1] == cls.b) {
        limit = cls.limit;
        tetrahedral = cls.a == 'T' && cls.b == 'H';
        cursor_ += 2;
        break;
      }
    }
    uint64_t number = 1;
    // A leading zero is refused in strict mode. Otherwise "@03" reads as 3 and "@0" gives 0, which
    // the bracket parser treats as no chirality.
    if (*cursor_ == '0') {
      if (strict) return false;
      ++cursor_;
      number = 0;
      if (IsDigit(*cursor_) && !ReadNumber(cursor_, limit, number)) return false;
    } else if (IsDigit(*cursor_)) {
      if (!ReadNumber(cursor_, limit, number)) return false;
    }
    value = static_cast<uint32_t>(number);
  }
  // Only values 1 and 2 in the tetrahedral class are queued, each stored as a different constant;
  // "@@@" parses to 3 and sets no stereo.
  if (tetrahedral && (value == 1 || value == 2)) tetrahedral_.push_back({atom, value == 1 ? 3u : 2u});
  return true;
}

// '[' has been read; on success the cursor stands after ']'.
bool KxSmilesParser::ParseBracketAtom(KxMolBase& mol) {
  const bool strict = options_->strict != 0;
  uint64_t isotope = 0;
  // Optional isotope digits, up to the 32-bit maximum; "[4294967296C]" fails here.
  if (IsDigit(*cursor_) && !ReadNumber(cursor_, kMaxUnsigned32, isotope)) return false;

  unsigned int z = 0;
  bool aromatic = false;
  const char* name = nullptr;
  size_t nameLength = 0;
  uint64_t rNumber = 0;
  const char c = *cursor_;
  // An upper-case letter followed by two lower-case ones is kept as a name with atomic number 0.
  // The count covers the letters after the first and the +1 adds the first, so "Uuo" gives length
  // 3.
  if (IsUpper(c) && IsLower(cursor_[1]) && IsLower(cursor_[2])) {
    name = cursor_;
    while (IsLower(cursor_[nameLength + 1])) ++nameLength;
    ++nameLength;
    cursor_ += nameLength;
  } else if (c == '#') {
    ++cursor_;
    uint64_t number;
    // '#' must be followed by digits no greater than 255.
    if (!IsDigit(*cursor_) || !ReadNumber(cursor_, 255, number)) return false;
    z = static_cast<unsigned int>(number);
  } else if (c == '*') {
    ++cursor_;
  } else if ((c == 'R' || c == 'r') && cursor_[1] >= '1' && cursor_[1] <= '9') {
    if (strict) return false;
    ++cursor_;
    if (!ReadNumber(cursor_, kMaxUnsigned32, rNumber)) return false;
  } else if ((c == 'D' || c == 'd') && !(cursor_[1] && std::strchr("bsy", cursor_[1]))) {
    if (strict) return false;
    ++cursor_;
    z = 1;
    isotope = 2;
  } else if ((c == 'T' || c == 't') && !(cursor_[1] && std::strchr("abcehilms", cursor_[1]))) {
    if (strict) return false;
    ++cursor_;
    z = 1;
    isotope = 3;
  } else if (IsUpper(c) || IsLower(c)) {
    // Two-letter symbols are tried first, so "Cl" is chlorine rather than C followed by l. A
    // lower-case first letter is upper-cased, so "[cl-]" parses as chlorine but is not aromatic.
    const char upper = ToUpper(c);
    unsigned two = IsLower(cursor_[1]) ? ElementOf(upper, cursor_[1]) : 0;
    if (two) {
      z = two;
      cursor_ += 2;
    } else if ((z = ElementOf(upper, 0)) != 0) {
      ++cursor_;
    } else {
      return false;  // includes R followed by anything but an element's second letter
    }
    aromatic = IsLower(c) && AromaticSymbol(z);
  } else {
    return false;
  }

  KxAtomBase* atom = AddAtom(mol, z, aromatic);
  if (!atom) return false;
  // isBracket_ is indexed relative to atomBase_, not by the raw atom index.
  isBracket_[atom->GetIdx() - atomBase_] = 1;
  if (name) atom->SetName(std::string(name, nameLength));
  // A number the atom cannot hold as written fails the parse rather than
  // being stored cut short.
  if (rNumber) {
    atom->SetMapIdx(static_cast<uint32_t>(rNumber));
    if (atom->GetMapIdx() != rNumber) return false;
  }
  if (isotope) {
    atom->SetIsotope(static_cast<unsigned int>(isotope));
    if (atom->GetIsotope() != isotope) return false;
  }

  // Charge, chirality and H count may each appear only once, so "[N+-]", "[C@H@H]" and "[CHH]"
  // fail.
  bool haveCharge = false, sawChirality = false, haveChirality = false, haveHydrogens = false;
  uint64_t hydrogens = 0;
  for (;;) {
    const char k = *cursor_;
    if (k == ']') {
      ++cursor_;
      break;
    }
    // Text that ends before ']' fails.
    if (k == '\0') return false;
    ++cursor_;
    if (k == '+' || k == '-') {
      if (haveCharge) return false;
      haveCharge = true;
      uint64_t magnitude = 1;
      // A charge is a number up to kMaxSigned32, a zero-led number outside strict mode, or a run
      // of the same sign: "+++" gives 3 and "--" gives -2. The charge is stored and read back, and
      // any mismatch fails; the tests show "+32768" failing this way.
      if (*cursor_ >= '1' && *cursor_ <= '9') {
        if (!ReadNumber(cursor_, kMaxSigned32, magnitude)) return false;
      } else if (*cursor_ == '0') {
        if (strict) return false;
        ++cursor_;
        magnitude = 0;
        if (IsDigit(*cursor_) && !ReadNumber(cursor_, kMaxSigned32, magnitude)) return false;
      } else {
        // The loop stops at the opposite sign, which then meets haveCharge on the next pass; that
        // is how "[N+-]" fails.
        while (*cursor_ == k) {
          ++cursor_;
          if (++magnitude > kMaxSigned32) return false;
        }
      }
      const int charge = k == '+' ? static_cast<int>(magnitude) : -static_cast<int>(magnitude);
      atom->SetFormalCharge(charge);
      if (atom->GetFormalCharge() != charge) return false;
    } else if (k == '@') {
      if (sawChirality) return false;
      sawChirality = true;
      uint32_t value = 0;
      if (!ParseChirality(value, atom)) return false;
      // A chirality value of 0 counts as none, so any H count goes to the implicit count.
      haveChirality = value != 0;
    } else if (k == 'H') {
      if (haveHydrogens) return false;
      haveHydrogens = true;
      hydrogens = 1;
      // A bare 'H' means one hydrogen; 'H0' and other zero-led counts are allowed only outside
      // strict mode.
      if (*cursor_ >= '1' && *cursor_ <= '9') {
        if (!ReadNumber(cursor_, kMaxUnsigned32, hydrogens)) return false;
      } else if (*cursor_ == '0') {
        if (strict) return false;
        ++cursor_;
        hydrogens = 0;
        if (IsDigit(*cursor_) && !ReadNumber(cursor_, kMaxUnsigned32, hydrogens)) return false;
      }
    } else if (k == ':') {
      // The map number must follow directly and be the last item before ']', so "[C:7H3]" fails. A
      // map of 0 is accepted outside strict mode and not stored.
      if (!IsDigit(*cursor_) || (strict && *cursor_ == '0')) return false;
      uint64_t map;
      if (!ReadNumber(cursor_, kMaxUnsigned32, map)) return false;
      if (map) {
        atom->SetMapIdx(static_cast<uint32_t>(map));
        if (atom->GetMapIdx() != map) return false;
      }
      if (*cursor_ != ']') return false;
    } else {
      return false;
    }
  }

  if (!haveHydrogens) return true;
  // Without chirality the count becomes the implicit count and is read back, so "[CH256]" fails.
  if (!haveChirality) {
    atom->SetImplicitHCount(static_cast<unsigned int>(hydrogens));
    return atom->GetImplicitHCount() == hydrogens;
  }
  // With chirality the hydrogens become real atoms, at most 8.
  if (hydrogens >= 9) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", "Maximum of 8 explicit stereo hydrogens exceeded in SMILES input");
    return false;
  }
  const uint32_t count = static_cast<uint32_t>(hydrogens);
  // chiralHydrogens_ keeps the centre and the count. The new hydrogen atoms and bonds are live
  // neighbours, so AssignAtomStereo counts them; the centre of N[C@@H](C)C(=O)O ends with four
  // explicit neighbours.
  chiralHydrogens_.push_back({atom, count});
  for (uint32_t i = 0; i < count; ++i) {
    KxAtomBase* h = NewAtom(mol, 1);
    if (!h) return false;
    // Each hydrogen takes the current reaction role, if one is set.
    if (role_) h->SetRxnRole(role_);
    if (!NewTypedBond(mol, atom, h, 1)) return false;
    // Orders are normally set at the end; these bonds are made single now.
    bonds_.back()->SetOrder(1);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Stereo

bool KxSmilesParser::AssignAtomStereo(KxMolBase& mol) {
  // For each queued centre, neighbours are gathered in live-bond order. Stereo is set only when
  // there are 3 or 4 of them; other centres are left without stereo and with no error.
  std::vector<KxAtomBase*> nbrs;
  for (const Tetrahedral& t : tetrahedral_) {
    nbrs.clear();
    KxForEachLiveBond(*t.atom, [&](KxBondBase* bond) {
      if (KxAtomBase* nbr = bond->GetNbr(t.atom)) nbrs.push_back(nbr);
    });
    if (nbrs.size() == 3 || nbrs.size() == 4) t.atom->SetStereo(nbrs, KxStereo::Tetra, t.value);
  }
  // Stereo groups are checked only with the extended option and only when the molecule has groups.
  if (!options_->extended || mol.NumGroups() == 0) return true;
  return CheckStereoGroups(mol);
}

namespace {

// One other bond at a double-bond end, with its neighbour and its mark as seen from that end.
struct EndRecord {
  KxBondBase* bond;
  KxAtomBase* nbr;
  int32_t direction;
};

}  // namespace

// One double bond: the marks on the other bonds of each end decide cis or
// trans. `done` reports whether both ends had one or two other bonds.
bool KxSmilesParser::ProcessDoubleBond(KxBondBase* bond, const std::vector<int8_t>& directions, bool overrides,
                                       bool& done) {
  // Each end may have one or two other bonds. A third bond, no other bond or a missing end returns
  // true with done false, so nothing is set and nothing counts as inconsistent.
  done = false;
  KxAtomBase* ends[2] = {bond->GetBgn(), bond->GetEnd()};
  EndRecord records[2][2];
  unsigned counts[2] = {0, 0};
  for (int e = 0; e < 2; ++e) {
    KxAtomBase* x = ends[e];
    if (!x) return true;
    bool tooMany = false;
    KxForEachLiveBond(*x, [&](KxBondBase* other) {
      if (other == bond || tooMany) return;
      KxAtomBase* nbr = other->GetNbr(x);
      if (!nbr) return;
      if (counts[e] == 2) {
        tooMany = true;
        return;
      }
      const uint32_t idx = other->GetIdx();
      int32_t dir = idx < directions.size() ? directions[idx] : 0;
      // The stored mark is flipped when the neighbour has a lower index than the end. In "F/C=C/F"
      // the first F precedes its carbon and is flipped; in "C(/F)=C/F" the branch F follows its
      // carbon and keeps its sign. The tests expect different values for the two.
      if (nbr->GetIdx() < x->GetIdx()) dir = -dir;
      // With overrides, a '&' record for this bond at this end replaces the mark.
      if (overrides) {
        const auto amp = ampBonds_.find(idx);
        if (amp != ampBonds_.end()) {
          if (amp->second.ends[0].atom == x) dir = amp->second.ends[0].direction;
          else if (amp->second.ends[1].atom == x) dir = amp->second.ends[1].direction;
        }
      }
      records[e][counts[e]++] = {other, nbr, dir};
    });
    if (tooMany || counts[e] == 0) return true;
  }
  done = true;
  bool consistent = true;
  for (int e = 0; e < 2; ++e) {
    if (counts[e] != 2) continue;
    // Two neighbours of one end with equal nonzero marks (sum 2 or -2) are inconsistent. In
    // F/C(\Cl)=C/F, which the tests expect to warn, the F neighbour precedes its carbon, so its
    // sign is flipped before the two are compared.
    const int32_t sum = records[e][0].direction + records[e][1].direction;
    if (sum == 2 || sum == -2) consistent = false;
    const int32_t first = records[e][0].direction;
    const int32_t second = records[e][1].direction;
    // When the first record's mark is 0 or 10 and the second's is neither, the two swap, so the
    // first record carries the mark used below.
    if ((first == 0 || first == 10) && second != 0 && second != 10) std::swap(records[e][0], records[e][1]);
  }
  const int32_t d1 = records[0][0].direction;
  const int32_t d2 = records[1][0].direction;
  // Stereo is set only when both ends have such a mark. Equal marks give Cis relative to those two
  // neighbours and different marks give Trans. It is set even when consistent is false; the tests
  // show a warning with the stereo still present.
  if (d1 != 10 && d2 != 10 && d1 != 0 && d2 != 0) {
    const std::vector<KxAtomBase*> refs = {records[0][0].nbr, records[1][0].nbr};
    bond->SetStereo(refs, KxStereo::CisTrans, d1 == d2 ? KxStereo::Cis : KxStereo::Trans);
  }
  return consistent;
}

bool KxSmilesParser::AssignBondStereo(KxMolBase& mol) {
  // Without any direction marks or '&' records there is nothing to do.
  if (directions_.empty() && ampBonds_.empty()) return true;
  // Direction per bond index, the last mark of a bond winning.
  std::vector<int8_t> directions(mol.GetMaxBondIdx(), 0);
  bool anyMarked = false;
  for (const BondDirection& d : directions_) {
    // Entries with direction 99 are skipped and leave the bond unmarked.
    if (d.direction == 99) continue;
    const uint32_t idx = d.bond->GetIdx();
    if (idx < directions.size()) directions[idx] = static_cast<int8_t>(d.direction);
  }
  // Atoms on a marked bond (set A) and atoms named by '&' bond ends.
  std::vector<uint8_t> atomMarks(mol.GetMaxAtomIdx(), 0);
  constexpr uint8_t kOnMarkedBond = 1, kOnAmpBond = 2;
  // anyMarked becomes true only if some parsed bond ends with a nonzero mark.
  for (KxBondBase* bond : bonds_) {
    const uint32_t idx = bond->GetIdx();
    if (idx >= directions.size() || directions[idx] == 0) continue;
    anyMarked = true;
    for (KxAtomBase* a : {bond->GetBgn(), bond->GetEnd()})
      if (a && a->GetIdx() < atomMarks.size()) atomMarks[a->GetIdx()] |= kOnMarkedBond;
  }
  for (const auto& [idx, amp] : ampBonds_)
    for (const AmpEnd& end : amp.ends)
      if (end.atom->GetIdx() < atomMarks.size()) atomMarks[end.atom->GetIdx()] |= kOnAmpBond;

  // True when either end of the bond carries the given mark bit.
  auto touches = [&](KxBondBase* bond, uint8_t mark) {
    for (KxAtomBase* a : {bond->GetBgn(), bond->GetEnd()})
      if (a && a->GetIdx() < atomMarks.size() && (atomMarks[a->GetIdx()] & mark)) return true;
    return false;
  };
  bool consistent = true;
  std::vector<uint8_t> doneBonds;
  // The '&' pass runs first with overrides. Double bonds it completes are recorded in doneBonds,
  // so the plain pass skips them.
  if (!ampBonds_.empty()) {
    doneBonds.assign(directions.size(), 0);
    for (KxBondBase* bond : bonds_) {
      if (bond->GetIntType() != 2 || !touches(bond, kOnAmpBond)) continue;
      bool done = false;
      if (!ProcessDoubleBond(bond, directions, true, done)) consistent = false;
      if (done && bond->GetIdx() < doneBonds.size()) doneBonds[bond->GetIdx()] = 1;
    }
  }
  if (anyMarked) {
    for (KxBondBase* bond : bonds_) {
      // Only double bonds with an end on a marked bond are examined; this pass ignores done.
      if (bond->GetIntType() != 2 || !touches(bond, kOnMarkedBond)) continue;
      if (!doneBonds.empty() && bond->GetIdx() < doneBonds.size() && doneBonds[bond->GetIdx()]) continue;
      bool done = false;
      if (!ProcessDoubleBond(bond, directions, false, done)) consistent = false;
    }
  }
  // A false result from any bond's check is returned, but every bond is still processed first.
  return consistent;
}

}  // namespace KxChem
