/*
 * Atom, bond and molecule predicates over live bonds. Small helpers stop at, find or count matches
 * over an atom's live bonds in list order, and the public tests combine them with bond orders,
 * element checks and residue lookups. The charge functions walk the molecule's atom iterator
 * instead.
 */
#include "chem/perception/predicates.h"

#include <climits>
#include <cstdint>
#include <memory>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/molecule/atom_bond.h"

namespace KxChem {
namespace {

// `fn(bond)` on the atom's live bonds in list order until it returns true;
// true when it did.
template <class Fn>
bool AnyLiveBond(const KxAtomBase& atom, Fn&& fn) {
  // The walk cannot be stopped here. After the first hit, the remaining bonds are still visited
  // but fn is not called again, which is what lets FindNbr keep its first match.
  bool found = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (!found && fn(*bond)) found = true;
  });
  return found;
}

// The atom's neighbours through its live bonds, in list order, until `fn`
// returns true; that neighbour, or null.
template <class Fn>
KxAtomBase* FindNbr(const KxAtomBase& atom, Fn&& fn) {
  KxAtomBase* result = nullptr;
  AnyLiveBond(atom, [&](const KxBondBase& bond) {
    KxAtomBase* nbr = bond.GetNbr(&atom);
    // A bond with no other end is passed over rather than matched.
    if (!nbr || !fn(bond, *nbr)) return false;
    result = nbr;
    return true;
  });
  return result;
}

// Counts live bonds whose other end exists and passes fn(bond, nbr).
template <class Fn>
unsigned int CountNbrs(const KxAtomBase& atom, Fn&& fn) {
  unsigned int count = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr && fn(*bond, *nbr)) ++count;
  });
  return count;
}

bool IsDoubleToOxygen(const KxBondBase& bond, const KxAtomBase& nbr) {
  return bond.GetOrder() == 2 && nbr.IsOxygen();
}

// Saturates at the int limits (3e9 gives INT_MAX) and otherwise truncates toward zero.
int ClampToInt(long double value) {
  if (value >= static_cast<long double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<long double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Numbers in the residue and PDB atom-name tables.
constexpr KxPDBAtomIndex kBackboneN = 1;  // " N  "
constexpr KxPDBAtomIndex kBackboneC = 3;  // " C  "
constexpr KxPDBAtomIndex kCysteineSG = 8;  // " SG "
constexpr KxResidueIndex kCysteine = 5;    // "CYS"

// Callers pair nitrogen (7) with kBackboneN and carbon (6) with kBackboneC.
bool IsBackboneAtom(const KxAtomBase& atom, unsigned int atomicNum, KxPDBAtomIndex name) {
  return atom.GetAtomicNum() == atomicNum && KxGetPDBAtomIndex(atom) == name;
}

bool IsCysteineSG(const KxAtomBase& atom) {
  return atom.IsSulfur() && KxHasResidue(atom) && KxGetPDBAtomIndex(atom) == kCysteineSG &&
         KxGetAtomResidueIndex(atom) == kCysteine;
}

// NaN compares false both ways, so it never counts as a charge.
bool IsCharged(double q) { return q < 0.0 || q > 0.0; }

}  // namespace

// Needs a bond x–a of order 1, then a bond from a to some b other than x that is multiple or
// aromatic. In C–C=C the first carbon qualifies through the double bond beyond its neighbour. A P
// or S at b counts only when includePS_ is set.
bool KxHasAlphaBetaUnsat::operator()(const KxAtomBase& x) const {
  return AnyLiveBond(x, [&](const KxBondBase& toA) {
    if (toA.GetOrder() != 1) return false;
    const KxAtomBase* a = toA.GetNbr(&x);
    if (!a) return false;
    return AnyLiveBond(*a, [&](const KxBondBase& beyond) {
      const KxAtomBase* b = beyond.GetNbr(a);
      if (!b || b == &x) return false;
      if (!includePS_ && (b->IsPhosphorus() || b->IsSulfur())) return false;
      return beyond.GetOrder() != 1 || beyond.IsAromatic();
    });
  });
}

// Both ends must lie in standard amino acid residues, with backbone N on one end and backbone C on
// the other, in either direction.
bool KxIsAmideBond::operator()(const KxBondBase& bond) const {
  const KxAtomBase* a = bond.GetBgn();
  const KxAtomBase* b = bond.GetEnd();
  if (!a || !b || !KxHasResidue(*a) || !KxHasResidue(*b)) return false;
  if (!KxIsStandardAminoAcid(KxAtomGetResidue(*a)) || !KxIsStandardAminoAcid(KxAtomGetResidue(*b))) return false;
  return (IsBackboneAtom(*a, 7, kBackboneN) && IsBackboneAtom(*b, 6, kBackboneC)) ||
         (IsBackboneAtom(*a, 6, kBackboneC) && IsBackboneAtom(*b, 7, kBackboneN));
}

bool KxIsDisulfideBridgeBond::operator()(const KxBondBase& bond) const {
  const KxAtomBase* a = bond.GetBgn();
  const KxAtomBase* b = bond.GetEnd();
  return a && b && IsCysteineSG(*a) && IsCysteineSG(*b);
}

// Reads in-ring flags, so rings must already be perceived. A nitrogen with all three bonds in
// rings, as where two rings share it, is excluded.
bool KxIsInvertibleNitrogen::operator()(const KxAtomBase& atom) const {
  if (!atom.IsNitrogen() || atom.IsAromatic()) return false;
  if (atom.GetDegree() != 3 || atom.GetValence() != 3) return false;
  unsigned int ringBonds = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (bond->IsInRing()) ++ringBonds;
  });
  return ringBonds < 3;
}

unsigned int KxCountDoubleBonds(const KxAtomBase& atom) {
  unsigned int count = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (bond->GetOrder() == 2) ++count;
  });
  return count;
}

unsigned int KxCountDoubleBondedOxygens(const KxAtomBase& atom) { return CountNbrs(atom, IsDoubleToOxygen); }

unsigned int KxCountTerminalOxygens(const KxAtomBase& atom) {
  return CountNbrs(atom, [](const KxBondBase&, const KxAtomBase& nbr) {
    return nbr.IsOxygen() && nbr.GetDegree() == 1;
  });
}

// Like KxCountTerminalOxygens, but tests GetHvyDegree in place of GetDegree.
unsigned int KxCountHvyTerminalOxygens(const KxAtomBase& atom) {
  return CountNbrs(atom, [](const KxBondBase&, const KxAtomBase& nbr) {
    return nbr.IsOxygen() && nbr.GetHvyDegree() == 1;
  });
}

bool KxAtomHasDoubleBond(const KxAtomBase& atom) {
  return AnyLiveBond(atom, [](const KxBondBase& bond) { return bond.GetOrder() == 2; });
}

bool KxAtomHasTripleBond(const KxAtomBase& atom) {
  return AnyLiveBond(atom, [](const KxBondBase& bond) { return bond.GetOrder() == 3; });
}

bool KxAtomHasMultipleBond(const KxAtomBase& atom) {
  return AnyLiveBond(atom, [](const KxBondBase& bond) { return bond.GetOrder() > 1; });
}

bool KxAtomHasDoubleBondedOxygen(const KxAtomBase& atom) { return FindNbr(atom, IsDoubleToOxygen) != nullptr; }

bool KxAtomHasHydrogen(const KxAtomBase& atom) {
  if (atom.GetImplicitHCount() != 0) return true;
  return AnyLiveBond(atom, [](const KxBondBase& bond) { return bond.GetOrder() == 1; });
}

KxAtomBase* KxGetDoubleBondNbr(const KxAtomBase& atom) {
  return FindNbr(atom, [](const KxBondBase& bond, const KxAtomBase&) { return bond.GetOrder() == 2; });
}

KxAtomBase* KxGetTripleBondNbr(const KxAtomBase& atom) {
  return FindNbr(atom, [](const KxBondBase& bond, const KxAtomBase&) { return bond.GetOrder() == 3; });
}

KxBondBase* KxGetFirstBond(const KxAtomBase& atom) {
  KxBondBase* first = nullptr;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (!first) first = bond;
  });
  return first;
}

KxAtomBase* KxGetFirstNbr(const KxAtomBase& atom) {
  return FindNbr(atom, [](const KxBondBase&, const KxAtomBase&) { return true; });
}

// A null `other` matches every neighbour, giving the first one.
KxAtomBase* KxGetNbrOtherThan(const KxAtomBase& atom, const KxAtomBase* other) {
  return FindNbr(atom, [other](const KxBondBase&, const KxAtomBase& nbr) { return &nbr != other; });
}

// An atom with no partial charge, or a NaN one, never makes this true; an empty molecule gives
// false.
bool KxHasPartialCharges(const KxMolBase& mol) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (IsCharged(it->Current().GetPartialCharge())) return true;
  return false;
}

// Once any atom has a partial charge, only partial charges are summed and formal charges are
// ignored. The formal sum runs in 64 bits, so it cannot wrap before clamping.
int KxGetNetCharge(const KxMolBase& mol) {
  bool partial = false;
  double partialSum = 0.0;
  int64_t formalSum = 0;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    const double q = atom.GetPartialCharge();
    if (IsCharged(q)) {
      partial = true;
      partialSum += q;
    }
    formalSum += atom.GetFormalCharge();
  }
  if (!partial) return ClampToInt(static_cast<long double>(formalSum));
  // Rounded half away from zero; an infinite sum clamps, a NaN one (+inf
  // plus -inf) counts as 0.
  if (partialSum != partialSum) return 0;
  // -1.5 becomes -2.0 and truncates to -2; 0.49 becomes 0.99 and truncates to 0.
  return ClampToInt(partialSum >= 0.0 ? partialSum + 0.5 : partialSum - 0.5);
}

}  // namespace KxChem
