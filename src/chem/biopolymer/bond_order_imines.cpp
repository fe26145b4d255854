// Imines, hydrazones, azines and their kin from heavy atoms: the C=N that no
// group rule places.
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/predicates.h"

namespace KxChem::bond_orders_internal {

namespace {

// A C=N is 1.27-1.32 angstrom long (of the acyclic ones in some 11,000
// embedded and force-field-optimised molecules, 98 % below this); the
// single C-N bonds of amides, anilines and enamines that are conjugated
// with a double bond elsewhere are 1.34 angstrom and longer, an amine's
// 1.45.
constexpr double kImineLength = 1.33;

// A substituent torsion across the bond more than this (degrees) off the
// bond's plane rules the double bond out: a double bond holds its
// substituents flat.
constexpr double kFlatTorsion = 30.0;

// Whether the neighbours of c (other than n) and of n (other than c) lie in
// one plane with the bond.
bool HoldsSubstituentsFlat(const OrderState& s, const KxAtomBase* c, const KxAtomBase* n) {
  KxSmallList<const KxAtomBase*, 4> ys;
  s.ForEachBond(n, [&](const KxBondBase* bond) {
    const KxAtomBase* y = s.Nbr(bond, n);
    if (y && y != c) ys.push_back(y);
  });
  bool flat = true;
  s.ForEachBond(c, [&](const KxBondBase* bond) {
    const KxAtomBase* x = s.Nbr(bond, c);
    if (!flat || !x || x == n) return;
    for (const KxAtomBase* y : ys) {
      const double t = KxGetAbsTorsion(s.mol, x, c, n, y) * (180.0 / std::numbers::pi);
      if (t > kFlatTorsion && t < 180.0 - kFlatTorsion) {
        flat = false;
        return;
      }
    }
  });
  return flat;
}

// The likeness to a single bond (KxSingleLikeness) below which another bond
// of either atom may as well be the double one (a C=C of 1.38, a C=N of
// 1.33 angstrom): a squaramide's ring C=C beside its short C-NH2, a cyclic
// amidine's ring C=N beside its exocyclic one. Those are left to the ring
// steps, which see the whole ring.
constexpr double kMayBeDouble = 0.3;

// Whether every other bond of `a` is clearly longer than a double bond.
bool OnlyDoubleCandidate(const OrderState& s, const KxAtomBase* a, const KxBondBase* b) {
  bool only = true;
  s.ForEachBond(a, [&](const KxBondBase* other) {
    if (only && other != b && KxSingleLikeness(s, other) < kMayBeDouble) only = false;
  });
  return only;
}

// A carbon without a multiple bond, trigonal by its own bond angles (or a
// terminal CH2), whose other bonds are all clearly single, and whose bond
// `b` holds its substituents flat. Its own angles, not the geometry code:
// the partner check turns a trigonal carbon whose one partner is an
// imine's bent nitrogen tetrahedral. No other bond of either atom could be
// the double one, so no two such bonds share an atom and the order of the
// bonds cannot matter.
bool IsImineCarbon(const OrderState& s, const KxAtomBase* c, const KxBondBase* b) {
  const unsigned int deg = s.Degree(c);
  if (deg > 3 || KxAtomHasMultipleBond(*c)) return false;
  const KxAtomBase* n = s.Nbr(b, c);
  if (!OnlyDoubleCandidate(s, c, b) || !OnlyDoubleCandidate(s, n, b)) return false;
  if (deg > 1 && s.hyb[s.Idx(c)] != 2 && KxOwnAngleHyb(s, c) != 2) return false;
  return HoldsSubstituentsFlat(s, c, n);
}

// The linear carbon of an isothiocyanate, isocyanate, ketenimine or
// carbodiimide, whose other bond the group rules made double: N=C=S. Not a
// nitrile's carbon, whose bond to its terminal nitrogen may still be double
// here: the last pass makes it triple.
bool IsCumuleneCarbon(const OrderState& s, const KxAtomBase* c, const KxBondBase* b) {
  if (s.Degree(c) != 2 || s.hyb[s.Idx(c)] != 1) return false;
  bool cumulated = false;
  s.ForEachBond(c, [&](const KxBondBase* other) {
    const KxAtomBase* x = s.Nbr(other, c);
    cumulated |= other != b && x && s.Order(other) == 2 && !(s.Z(x) == 7 && s.Degree(x) == 1);
  });
  return cumulated;
}

}  // namespace

void KxAssignImineDoubles(OrderState& s, const std::vector<KxBondBase*>& bonds) {
  for (KxBondBase* b : bonds) {
    if (s.InRing(b) || s.Order(b) != 1) continue;
    KxAtomBase* c = s.Bgn(b);
    KxAtomBase* n = s.End(b);
    if (!c || !n) continue;
    if (s.Z(c) == 7) std::swap(c, n);
    if (s.Z(c) != 6 || s.Z(n) != 7) continue;
    // The nitrogen, of one or two bonds, neutral and without a multiple
    // bond, may be bent as a tetrahedral atom: its lone pair narrows an
    // imine nitrogen's angle as much. An aromatic ring's carbon has its own
    // double bond.
    if (s.Degree(n) > 2 || n->GetFormalCharge() != 0 || s.Aromatic(n) || KxAtomHasMultipleBond(*n)) continue;
    if (s.Aromatic(c) || KxGetDistance2(s.mol, c, n) >= kImineLength * kImineLength) continue;
    if (!IsImineCarbon(s, c, b) && !IsCumuleneCarbon(s, c, b)) continue;
    b->SetOrder(2);
    s.Unsat(c) = s.Unsat(n) = 0;
  }
}

}  // namespace KxChem::bond_orders_internal
