/*
 * Maps atoms to Tripos atom types and back. KxGetTriposAtomType picks a type code from the element
 * alone, or for C, N, O, S, Cr and Co from charge, aromaticity, degree and neighbours; the code
 * then indexes kTypeNames for its text. KxGetTriposAtomTypeFromName does the reverse, ignoring
 * case, and KxGetTriposImplicitHCount combines that code with the explicit valence to give the
 * hydrogens a stored type implies. The Assign functions write type names onto atoms and bonds and
 * number atom names per element. The residue ordering sorts atoms so that each residue's atoms
 * stand together.
 */
#include "chem/formats/mol2/tripos_types.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/mol2/mol2_internal.h"
#include "chem/molecule/atom_bond.h"
#include "chem/perception/element_data.h"
#include "chem/perception/predicates.h"

namespace KxChem {

using mol2_internal::AtomsOf;

namespace {

// Indexed by type code: each name sits at the position of its code in Code below, and position 0,
// "Du", is also the name given to any unknown code.
constexpr std::array<const char*, KxTriposNumTypes> kTypeNames = {
    "Du",    "Al",    "Br",    "C.1", "C.2", "C.3", "C.ar", "C.cat", "Ca",   "Cl",  "F",
    "H",     "I",     "K",     "Li",  "Lp",  "N.1", "N.2",  "N.3",   "N.4",  "N.am", "N.ar",
    "N.pl3", "Na",    "O.2",   "O.3", "O.co2", "P.3", "S.2", "S.3",  "S.o",  "S.o2", "Si",
    "Cu",    "Co.oh", "Cr.oh", "Cr.th", "Fe", "Mg",  "Mn",   "Mo",    "Se",   "Sn",  "Zn"};

// Numbered to match kTypeNames; code 0, the dummy, has no enumerator here.
enum Code : KxTriposAtomType {
  kAl = 1, kBr = 2, kC1 = 3, kC2 = 4, kC3 = 5, kCar = 6, kCcat = 7, kCa = 8, kCl = 9, kF = 10,
  kH = 11, kI = 12, kK = 13, kLi = 14, kLp = 15, kN1 = 16, kN2 = 17, kN3 = 18, kN4 = 19,
  kNam = 20, kNar = 21, kNpl3 = 22, kNa = 23, kO2 = 24, kO3 = 25, kOco2 = 26, kP3 = 27,
  kS2 = 28, kS3 = 29, kSo = 30, kSo2 = 31, kSi = 32, kCu = 33, kCooh = 34, kCroh = 35,
  kCrth = 36, kFe = 37, kMg = 38, kMn = 39, kMo = 40, kSe = 41, kSn = 42, kZn = 43,
};

// Types that follow from the element alone, by atomic number up to 53; the
// elements with rules of their own (0, 6, 7, 8, 16, 24, 27) are 0 here.
constexpr std::array<unsigned char, 54> kElementType = [] {
  // Entries left at zero name "Du", so helium, boron and every other unset element up to 53 type
  // as dummies.
  std::array<unsigned char, 54> t{};
  t[1] = kH;   t[3] = kLi;  t[9] = kF;   t[11] = kNa; t[12] = kMg; t[13] = kAl;
  t[14] = kSi; t[15] = kP3; t[17] = kCl; t[19] = kK;  t[20] = kCa; t[25] = kMn;
  t[26] = kFe; t[29] = kCu; t[30] = kZn; t[34] = kSe; t[35] = kBr; t[42] = kMo;
  t[50] = kSn; t[53] = kI;
  return t;
}();

// Bonds to a missing neighbour are skipped. Once fn has answered true it is not called again,
// though the remaining bonds are still visited.
template <class Fn>
bool AnyNbr(const KxAtomBase& atom, Fn&& fn) {
  bool found = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (found) return;
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr && fn(*nbr)) found = true;
  });
  return found;
}

// The order of checks settles overlaps: a positive charge gives C.cat before aromaticity is asked,
// so an aromatic cation is C.cat, not C.ar. After that degree alone decides, e.g. three neighbours
// give C.2 and four give C.3.
KxTriposAtomType CarbonType(const KxAtomBase& atom) {
  if (atom.GetFormalCharge() > 0) return kCcat;
  if (atom.IsAromatic()) return kCar;
  if (KxIsTriposCationicCarbon(atom)) return kCcat;
  const unsigned degree = atom.GetDegree();
  if (degree == 1 || degree == 2) return kC1;
  return degree == 3 ? kC2 : kC3;
}

// Decided by degree first. Two neighbours with a valence of four or more (two double bonds, or a
// triple and a single) give N.1. With three, a neighbouring carbonyl carbon wins over the
// nitrogen's own double bond, giving N.am even then. A degree of zero falls to the default and
// gives N.4.
KxTriposAtomType NitrogenType(const KxAtomBase& atom) {
  switch (atom.GetDegree()) {
    case 1:
      return kN1;
    case 2:
      if (atom.IsAromatic()) return kNar;
      return atom.GetValence() >= 4 ? kN1 : kN2;
    case 3:
      if (atom.IsAromatic() && atom.GetFormalCharge() == 1) return kNar;
      if (AnyNbr(atom, [](const KxAtomBase& n) { return n.IsCarbon() && KxAtomHasDoubleBondedOxygen(n); }))
        return kNam;
      if (KxAtomHasDoubleBond(atom)) return kNpl3;
      if (AnyNbr(atom, [](const KxAtomBase& n) {
            if (n.IsAromatic() || KxAtomHasDoubleBond(n)) return true;
            const int q = n.GetFormalCharge();
            return n.IsCarbon() && n.GetDegree() == 3 && (q == 1 || q == -1);
          }))
        return kNpl3;
      return kN3;
    default:
      return kN4;
  }
}

KxTriposAtomType OxygenType(const KxAtomBase& atom) {
  if (atom.GetDegree() != 1) return kO3;
  if (AnyNbr(atom, [](const KxAtomBase& n) {
        return n.IsCarbon() && n.GetDegree() == 3 && KxCountTerminalOxygens(n) >= 2;
      }))
    return kOco2;
  return atom.GetFormalCharge() == -1 ? kO3 : kO2;
}

// Double-bonded oxygens outrank degree: two or more give S.o2 even for a terminal sulfur.
KxTriposAtomType SulfurType(const KxAtomBase& atom) {
  const unsigned oxygens = KxCountDoubleBondedOxygens(atom);
  if (oxygens >= 2) return kSo2;
  if (oxygens == 1) return kSo;
  if (atom.GetDegree() != 1) return kS3;
  return atom.GetFormalCharge() == -1 ? kS3 : kS2;
}

// Folds ASCII only; bytes outside A-Z pass unchanged.
constexpr unsigned char Lower(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

// Oxygen and sulfur neighbours of an atom.
unsigned CountChalcogenNbrs(const KxAtomBase& atom) {
  unsigned n = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr && (nbr->GetAtomicNum() == 8 || nbr->GetAtomicNum() == 16)) ++n;
  });
  return n;
}

}  // namespace

// Codes at or past KxTriposNumTypes name "Du" rather than read beyond the table.
const char* KxGetTriposAtomTypeName(KxTriposAtomType type) {
  return type < KxTriposNumTypes ? kTypeNames[type] : kTypeNames[0];
}

KxTriposAtomType KxGetTriposAtomType(const KxAtomBase& atom) {
  const unsigned z = atom.GetAtomicNum();
  if (z > 53) return KxTriposDummy;
  switch (z) {
    // Atomic number 0 keeps the lone-pair type only when its stored type text already reads "Lp",
    // so reassigning types keeps it.
    case 0: {
      const char* type = atom.GetStringType();
      return type && std::strcmp(type, "Lp") == 0 ? kLp : KxTriposDummy;
    }
    case 6:
      return CarbonType(atom);
    case 7:
      return NitrogenType(atom);
    case 8:
      return OxygenType(atom);
    case 16:
      return SulfurType(atom);
    // Four neighbours give Cr.th, six give Cr.oh and any other count gives a dummy; cobalt
    // likewise needs exactly six.
    case 24: {
      const unsigned degree = atom.GetDegree();
      return degree == 4 ? kCrth : degree == 6 ? kCroh : KxTriposDummy;
    }
    case 27:
      return atom.GetDegree() == 6 ? kCooh : KxTriposDummy;
    default:
      return kElementType[z];
  }
}

KxTriposAtomType KxGetTriposAtomTypeFromName(const char* name) {
  if (!name || !*name) return KxTriposDummy;
  // The codes whose names begin with each letter, so a lookup compares at
  // most eleven names (those beginning with C).
  struct ByLetter {
    std::array<unsigned char, KxTriposNumTypes> codes{};
    std::array<unsigned char, 27> start{};
  };
  // Built at compile time: for each letter, a run of codes in code order whose first character
  // folds to that letter. start[letter] to start[letter+1] bounds the run, and start[26] closes
  // the last one. Code 0 is left out, so "Du" is never matched and reaches the dummy return.
  static constexpr ByLetter kByLetter = [] {
    ByLetter t;
    unsigned n = 0;
    for (unsigned letter = 0; letter < 26; ++letter) {
      t.start[letter] = static_cast<unsigned char>(n);
      for (unsigned code = 1; code < KxTriposNumTypes; ++code) {
        const char c = kTypeNames[code][0];
        if (static_cast<unsigned>((c | 0x20) - 'a') == letter) t.codes[n++] = static_cast<unsigned char>(code);
      }
    }
    t.start[26] = static_cast<unsigned char>(n);
    return t;
  }();
  // Unsigned arithmetic turns any first byte that is not a letter into 26 or more.
  const unsigned letter = static_cast<unsigned>(Lower(name[0])) - 'a';
  if (letter >= 26) return KxTriposDummy;
  for (unsigned i = kByLetter.start[letter]; i < kByLetter.start[letter + 1]; ++i) {
    const char* candidate = kTypeNames[kByLetter.codes[i]];
    // The first character already matched through its bucket. A match needs both strings to end
    // together, so "C.a" and "C.arx" do not match "C.ar".
    size_t k = 1;
    while (candidate[k] && Lower(candidate[k]) == Lower(name[k])) ++k;
    if (!candidate[k] && !name[k]) return kByLetter.codes[i];
  }
  return KxTriposDummy;
}

// A neutral carbon counts as cationic only with exactly one double bond, which goes to a nitrogen
// charged +1, and at least one single bond to a neutral nitrogen, as in C(=N+)N. A second double
// bond, or a double bond to anything else, refuses; bonds of other orders are ignored.
bool KxIsTriposCationicCarbon(const KxAtomBase& atom) {
  if (atom.GetFormalCharge() >= 1) return true;
  unsigned neutralSingles = 0;
  bool chargedDouble = false;
  bool refused = false;
  bool seenDouble = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (refused) return;
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    if (!nbr) return;
    const unsigned order = bond->GetOrder();
    if (order == 1) {
      if (nbr->IsNitrogen() && nbr->GetFormalCharge() == 0) ++neutralSingles;
    } else if (order == 2) {
      if (seenDouble || !nbr->IsNitrogen() || nbr->GetFormalCharge() != 1) {
        refused = true;
        return;
      }
      seenDouble = true;
      chargedDouble = true;
    }
  });
  return !refused && chargedDouble && neutralSingles >= 1;
}

// Reads the type from the atom's stored text, not from its structure, and subtracts the explicit
// valence. The result is not clamped, so an over-bonded atom gives a negative count (C.3 with five
// bonds: 4 - 5 = -1).
int KxGetTriposImplicitHCount(const KxAtomBase& atom) {
  const KxTriposAtomType type = KxGetTriposAtomTypeFromName(atom.GetStringType());
  const int v = static_cast<int>(atom.GetExplicitValence());
  switch (type) {
    case kBr:
    case kCl:
    case kF:
    case kI:
      // Only an unbonded halogen may carry one, and only with a partial charge of 0.5 or more.
      if (v != 0) return 0;
      return atom.GetPartialCharge() >= 0.5 ? 1 : 0;
    case kC1:
    case kC2:
    case kC3:
    case kCar:
    case kN4:
    case kSi:
      return 4 - v;
    case kCcat:
    case kN2:
    case kNar:
    case kP3:
      return 3 - v;
    case kN3:
    case kNam:
    case kNpl3:
      // With a double bond the type implies four bonds, so an N.pl3 with one C=N and one single
      // bond (v = 3) gets one hydrogen.
      return (KxAtomHasDoubleBond(atom) ? 4 : 3) - v;
    case kO2:
    case kO3:
    case kS2:
    case kS3: {
      if (v == 0) return 2;
      if (v != 1) return 0;
      // With one bond the atom gets a hydrogen unless its neighbour has two or more oxygen or
      // sulfur neighbours. Methanol's O sees a carbon with one such neighbour and gets 1; an
      // acetate O sees two and gets 0.
      const KxAtomBase* nbr = KxGetFirstNbr(atom);
      return (!nbr || CountChalcogenNbrs(*nbr) <= 1) ? 1 : 0;
    }
    default:
      return 0;
  }
}

// Overwrites every atom's type text, and returns false when any atom came out as "Du".
bool KxAssignTriposAtomTypeNames(KxMolBase& mol) {
  bool allTyped = true;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    const KxTriposAtomType type = KxGetTriposAtomType(atom);
    if (type == KxTriposDummy) allTyped = false;
    atom.SetStringType(KxGetTriposAtomTypeName(type));
  }
  return allTyped;
}

void KxAssignTriposBondTypeNames(KxMolBase& mol) {
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    KxBondBase& bond = it->Current();
    // Aromatic bonds take "ar" whatever their order.
    if (bond.IsAromatic()) {
      bond.SetStringType("ar");
      continue;
    }
    const unsigned order = bond.GetOrder();
    if (order == 1) {
      const KxAtomBase* n = bond.GetBgn();
      const KxAtomBase* x = bond.GetEnd();
      // If either end is a nitrogen, it is moved into n, so the amide test needs only one
      // orientation.
      if (n && x && !n->IsNitrogen()) std::swap(n, x);
      // An amide bond: a three-connected nitrogen singly bonded to a three-connected carbon that
      // bears C=O.
      if (n && x && n->IsNitrogen() && x->IsCarbon() && x->GetDegree() == 3 && n->GetDegree() == 3 &&
          KxAtomHasDoubleBondedOxygen(*x)) {
        bond.SetStringType("am");
        continue;
      }
    }
    // Order 0 becomes "du", orders 1 to 9 a single digit, and larger orders their decimal text.
    if (order == 0) {
      bond.SetStringType("du");
    } else if (order <= 9) {
      const char text[2] = {static_cast<char>('0' + order), '\0'};
      bond.SetStringType(text);
    } else {
      bond.SetStringType(std::to_string(order));
    }
  }
}

// Names atoms in iteration order by element symbol and a per-element count from 1 (C1, C2, O1, C3,
// ...). Atomic numbers outside 1-118 use separate "Lp" and "Du" counters, chosen by type.
void KxAssignMOL2AtomNames(KxMolBase& mol) {
  std::array<unsigned, 119> counters;
  counters.fill(1);
  unsigned lonePairs = 1;
  unsigned dummies = 1;
  char name[32];
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    const unsigned z = atom.GetAtomicNum();
    const char* prefix;
    unsigned number;
    if (z >= 1 && z <= 118) {
      prefix = KxGetAtomicSymbol(z);
      number = counters[z]++;
    } else if (KxGetTriposAtomType(atom) == kLp) {
      prefix = "Lp";
      number = lonePairs++;
    } else {
      prefix = "Du";
      number = dummies++;
    }
    const size_t n = std::strlen(prefix);  // at most 3
    std::memcpy(name, prefix, n);
    *std::to_chars(name + n, name + sizeof name - 1, number).ptr = '\0';
    atom.SetName(name);
  }
}

// Atoms with a residue come before those without, and residue-less atoms compare equal to each
// other. Between residues, model number decides first, then chain, then residue number and
// insertion code.
bool KxMOL2AtomResidueLess(const KxAtomBase& a, const KxAtomBase& b) {
  const bool hasA = KxHasResidue(a);
  const bool hasB = KxHasResidue(b);
  if (hasA != hasB) return hasA;
  if (!hasA) return false;
  const KxResidue& ra = KxAtomGetResidue(a);
  const KxResidue& rb = KxAtomGetResidue(b);
  // Compared as unsigned, so a negative model number sorts after every non-negative one.
  if (ra.model_number != rb.model_number)
    return static_cast<uint32_t>(ra.model_number) < static_cast<uint32_t>(rb.model_number);
  if (ra.chain_id == rb.chain_id) {
    if (ra.residue_number != rb.residue_number) return ra.residue_number < rb.residue_number;
    return static_cast<unsigned char>(ra.insertion_code) < static_cast<unsigned char>(rb.insertion_code);
  }
  // A blank chain sorts after every named chain.
  if (ra.chain_id == " ") return false;
  if (rb.chain_id == " ") return true;
  return ra.chain_id < rb.chain_id;  // char_traits compares as unsigned bytes
}

// The sort is stable, so atoms keep their current order inside a residue and among residue-less
// atoms. Grouping them this way lets the writer's walk, which opens a substructure at each change
// of residue, meet each residue only once.
void KxOrderMOL2AtomsByResidue(KxMolBase& mol) {
  std::vector<KxAtomBase*> atoms = AtomsOf(mol);
  std::stable_sort(atoms.begin(), atoms.end(),
                   [](const KxAtomBase* a, const KxAtomBase* b) { return KxMOL2AtomResidueLess(*a, *b); });
  mol.OrderAtoms(atoms);
}

}  // namespace KxChem
