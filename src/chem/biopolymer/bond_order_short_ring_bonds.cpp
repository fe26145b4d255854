// Trigonal centres told by a ring bond's length where their angles cannot
// tell them. A carbon of two heavy neighbours in a five-membered ring, or a
// nitrogen of two anywhere in a small ring, has a ring angle of 105 to 112
// degrees whether it is trigonal or tetrahedral: the ring, not the centre,
// sets it. A cyclopentene's C=C (1.34 A), a pyrazoline's or oxazoline's
// C=N (1.28 A) or a cyclic azo N=N (1.25 A) then read as single. No single bond between these elements
// comes near those lengths (C-C 1.50-1.54 A, C-N 1.45-1.47 A, and a
// conjugated single bond no shorter than 1.40 A), so the bond marks both
// its atoms trigonal; the later steps place the double bond.
#include <cmath>
#include <numbers>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// Squared lengths (A^2) below which a ring bond is a double one: C=C 1.355
// A, C=N 1.31 A.
constexpr double kShortCarbonCarbon2 = 1.355 * 1.355;
constexpr double kShortCarbonNitrogen2 = 1.31 * 1.31;
constexpr double kStrainedCarbonCarbon2 = 1.37 * 1.37;
// A ring N=N (a pyrazoline's or a diazabicycloheptene's, 1.24-1.27 A) next
// to the 1.40 A and more of a ring N-N single bond: 1.30 A.
constexpr double kShortNitrogenNitrogen2 = 1.30 * 1.30;

// Crystal coordinates can shorten every bond of a saturated ring: the
// double bond must stand out among its atom's bonds, each other one at least
// 0.07 A longer. Beside a C=C, a bond to N or O stands as much nearer its
// own single length instead: those single bonds are shorter than a C-C, and
// shorter still beside a double bond (a pyrazoline's C=C of 1.35 A lies
// beside its C-N of 1.38 A, an enol ether's C=C of 1.33 A beside its C-O of
// 1.37 A). Beside an O the C=C must be a plain one too: a deposited
// dioxolane's CH2-CH2 can be as short as 1.354 A.
constexpr double kStandOut = 0.07;
constexpr double kStandOutLikeness = kStandOut / (1.50 - 1.34);  // on the C-C scale
constexpr double kPlainAlkene = 1.345;

bool StandsOut(OrderState& s, const KxAtomBase* atom, const KxBondBase* bond, double d2) {
  const double d = std::sqrt(d2);
  const bool alkene = s.Z(s.Bgn(bond)) == 6 && s.Z(s.End(bond)) == 6;
  bool stands = true;
  s.ForEachBond(atom, [&](const KxBondBase* other) {
    const KxAtomBase* nbr = s.Nbr(other, atom);
    if (other == bond || s.Z(nbr) == 1) return;
    if (alkene && (s.Z(nbr) == 7 || (s.Z(nbr) == 8 && d < kPlainAlkene))) {
      if (!(KxSingleLikeness(s, other) >= KxSingleLikeness(s, bond) + kStandOutLikeness)) stands = false;
      return;
    }
    if (std::sqrt(KxGetDistance2(s.mol, atom, nbr)) < d + kStandOut) stands = false;
  });
  return stands;
}

// The largest torsion (degrees) off a plane through a C=C that its two
// carbons of two bonds show across it: a double bond holds its neighbours
// in its own plane, where a ring CH2-CH2 as short, from a poorly refined
// structure, is staggered as its ring allows.
constexpr double kPlanarAcross = 15.0;
// The least angle (degrees) of such a carbon, above a five ring's.
constexpr double kWiderThanFiveRing = 111.0;

// Whether `a` and `c`, carbons of two bonds each, have their other
// neighbours in one plane with them.
bool PlanarAcross(const OrderState& s, const KxAtomBase* a, const KxAtomBase* c) {
  const auto other = [&](const KxAtomBase* x, const KxAtomBase* partner) {
    const KxAtomBase* found = nullptr;
    s.ForEachBond(x, [&](const KxBondBase* bond) {
      const KxAtomBase* nbr = s.Nbr(bond, x);
      if (nbr != partner) found = nbr;
    });
    return found;
  };
  const KxAtomBase* x = other(a, c);
  const KxAtomBase* y = other(c, a);
  if (!x || !y || x == y) return false;
  // A five ring's CH2-CH2 lies eclipsed at its envelope's flap as well, its
  // angles far below a six ring's.
  constexpr double kDegrees = 180.0 / std::numbers::pi;
  if (KxGetAngle(s.mol, x, a, c) * kDegrees < kWiderThanFiveRing ||
      KxGetAngle(s.mol, a, c, y) * kDegrees < kWiderThanFiveRing)
    return false;
  const double t = KxGetAbsTorsion(s.mol, x, a, c, y) * kDegrees;
  return t < kPlanarAcross || t > 180.0 - kPlanarAcross;
}

// Whether two carbon neighbours of `a` are bonded to each other.
bool InCyclopropane(const OrderState& s, const KxAtomBase* a) {
  bool found = false;
  s.ForEachBond(a, [&](const KxBondBase* ax) {
    const KxAtomBase* x = s.Nbr(ax, a);
    if (found || !x || s.Z(x) != 6 || !s.InRing(ax)) return;
    s.ForEachBond(x, [&](const KxBondBase* xy) {
      const KxAtomBase* y = s.Nbr(xy, x);
      if (found || !y || y == a || s.Z(y) != 6 || !s.InRing(xy)) return;
      s.ForEachBond(y, [&](const KxBondBase* ya) { found = found || s.Nbr(ya, y) == a; });
    });
  });
  return found;
}

}  // namespace

void KxMarkShortRingDoubles(OrderState& s, const std::vector<KxBondBase*>& bonds) {
  for (const KxBondBase* b : bonds) {
    if (!s.InRing(b)) continue;
    KxAtomBase* a = s.Bgn(b);
    KxAtomBase* c = s.End(b);
    if (s.Hyb(a) != 3 && s.Hyb(c) != 3) continue;
    const unsigned int za = s.Z(a), zc = s.Z(c);
    double limit2 = 0;
    if (za == 6 && zc == 6)
      limit2 = kShortCarbonCarbon2;
    else if ((za == 6 && zc == 7) || (za == 7 && zc == 6))
      limit2 = kShortCarbonNitrogen2;
    else if (za == 7 && zc == 7)
      limit2 = kShortNitrogenNitrogen2;
    else
      continue;
    // A carbon of four, or a nitrogen of three heavy neighbours, holds no
    // double bond whatever the lengths.
    if (s.Degree(a) > (za == 6 ? 3u : 2u) || s.Degree(c) > (zc == 6 ? 3u : 2u)) continue;
    const double d2 = KxGetDistance2(s.mol, a, c);
    // A C=C strained to 1.36 A (a steroid's D-ring ene, a bicyclic's
    // etheno bridge) is as long as a deposited saturated ring's shortest
    // CH2-CH2: taken where its other carbon has three bonds lying flat,
    // which no CH2 has, or where both have two bonds held in one plane
    // across it.
    const bool flatEnd = za == 6 && zc == 6 && d2 < kStrainedCarbonCarbon2 &&
                         ((s.Degree(a) == 3 && KxIsFlatThreeBondCentre(s.mol, a)) ||
                          (s.Degree(c) == 3 && KxIsFlatThreeBondCentre(s.mol, c)) ||
                          (s.Degree(a) == 2 && s.Degree(c) == 2 && PlanarAcross(s, a, c)));
    if ((d2 >= limit2 && !flatEnd) || !StandsOut(s, a, b, d2) || !StandsOut(s, c, b, d2)) continue;
    // Only a two-connected atom's angle is the ring's alone; a carbon of
    // three shows its own, but for one of a cyclopropane whose 60 degrees
    // pull the mean down, beside a partner its own angles call trigonal (a
    // carene's C=C at its cyclopropane).
    if (s.Hyb(a) == 3 && s.Degree(a) == 3 && !(InCyclopropane(s, a) && s.Hyb(c) != 3)) continue;
    if (s.Hyb(c) == 3 && s.Degree(c) == 3 && !(InCyclopropane(s, c) && s.Hyb(a) != 3)) continue;
    s.Hyb(a) = 2;
    s.Hyb(c) = 2;
  }
}

}  // namespace KxChem::bond_orders_internal
