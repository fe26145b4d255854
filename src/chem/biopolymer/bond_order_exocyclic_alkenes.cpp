// Whether a ring carbon's bond out of its rings is a C=C by its length.
#include <cmath>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// How much longer than the exocyclic bond each of the carbon's ring bonds
// to carbons is at least: the ring bonds beside an exocyclic double bond
// are single ones (0.08 angstrom longer and more in some 10,800
// MMFF-optimised records), while in an aromatic ring they are no longer
// than a bond out of it that a crystal structure's coordinates have
// shortened by a few hundredths.
constexpr double kRingBondsLonger = 0.06;

// Squared lengths below which a carbon's bond to an O or S of one bond is
// a double one, as the distance pass takes them (1.28 and 1.70 angstrom).
constexpr double kCarbonyl2 = 1.6384;
constexpr double kThiocarbonyl2 = 2.89;

}  // namespace

bool KxIsShortRingCarbonyl(const OrderState& s, const KxAtomBase* c) {
  bool carbonyl = false;
  s.ForEachBond(c, [&](const KxBondBase* bond) {
    const KxAtomBase* x = s.Nbr(bond, c);
    if (carbonyl || !x || s.InRing(bond) || s.Degree(x) != 1) return;
    const unsigned int z = s.Z(x);
    const double limit2 = z == 8 ? kCarbonyl2 : z == 16 ? kThiocarbonyl2 : 0.0;
    carbonyl = KxGetDistance2(s.mol, c, x) < limit2;
  });
  return carbonyl;
}

bool KxPairsOutOfRings(const OrderState& s, const KxAtomBase* a) {
  // As near a double bond's length as a single one's, or nearer.
  constexpr double kDoubleLike = 0.5;
  if (KxHoldsMultipleBond(s, a)) return false;
  bool outside = false;
  s.ForEachBond(a, [&](const KxBondBase* ax) {
    const KxAtomBase* x = s.Nbr(ax, a);
    outside = outside || (x && !s.InRing(ax) && s.unsat[s.Idx(x)] && (s.hyb[s.Idx(x)] == 0 || s.hyb[s.Idx(x)] == 2) &&
                          s.Order(ax) == 1 && KxSingleLikeness(s, ax) < kDoubleLike);
  });
  return outside;
}

bool KxHoldsExocyclicAlkene(const OrderState& s, const KxAtomBase& ring, const KxAtomBase& partner) {
  // A partner in a ring of its own is left to the rings' own counts: a
  // short bond between two ring systems (an indirubin's, a push-pull dye's
  // between a pyridine and an aniline) may as well join two sextets.
  if (s.Z(&ring) != 6 || s.Z(&partner) != 6 || s.InRing(&partner) || s.hyb[s.Idx(&partner)] == 3) return false;
  const double exo = std::sqrt(KxGetDistance2(s.mol, &ring, &partner));
  if (KxOrderByLength(6, 6, exo) != KxLengthSays::Double) return false;
  bool ringBondsSingle = true;
  bool besideCarbonyl = false;
  s.ForEachBond(&ring, [&](const KxBondBase* bond) {
    const KxAtomBase* nbr = s.Nbr(bond, &ring);
    if (!ringBondsSingle || !nbr || !s.InRing(bond) || s.Z(nbr) != 6) return;
    ringBondsSingle = std::sqrt(KxGetDistance2(s.mol, &ring, nbr)) >= exo + kRingBondsLonger;
    besideCarbonyl = besideCarbonyl || KxIsShortRingCarbonyl(s, nbr);
  });
  if (!ringBondsSingle) return false;
  if (besideCarbonyl) return true;
  // Beside no carbonyl, where the partner must hold a double bond, a carbon
  // of three bonds lying flat, and no other bond of it lies in the double
  // range (a nitroso enamine's C=C to a thiadiazoline, its partner's bonds
  // to N 1.43 angstrom). One of fewer bonds (a methyl or a benzyl CH2 that
  // a crystal's coordinates shortened) may be saturated instead, but not
  // the CH of an enone, trigonal by its angle, whose other neighbour is a
  // carbonyl carbon by its C=O, on a ring carbon beside a ring N, O or S
  // whose lone pair the ylidene's push-pull takes (a pyranylidene or
  // benzothiazolylidene acetone's); on a benzene ring's carbon it is an
  // aryl acetamide's CH2.
  if (s.Degree(&partner) == 2) {
    bool hetero = false;
    s.ForEachBond(&ring, [&](const KxBondBase* bond) {
      const KxAtomBase* nbr = s.Nbr(bond, &ring);
      const unsigned int z = nbr ? s.Z(nbr) : 0;
      hetero = hetero || (s.InRing(bond) && (z == 7 || z == 8 || z == 16));
    });
    bool enone = false;
    s.ForEachBond(&partner, [&](const KxBondBase* bond) {
      const KxAtomBase* nbr = s.Nbr(bond, &partner);
      if (!enone && nbr && nbr != &ring && s.Z(nbr) == 6) enone = KxIsShortRingCarbonyl(s, nbr);
    });
    if (!hetero || !enone || s.hyb[s.Idx(&partner)] != 2) return false;
  } else if (s.Degree(&partner) != 3 || !KxIsFlatThreeBondCentre(s.mol, &partner)) {
    return false;
  }
  bool partnerElsewhere = false;
  s.ForEachBond(&partner, [&](const KxBondBase* bond) {
    const KxAtomBase* nbr = s.Nbr(bond, &partner);
    if (!partnerElsewhere && nbr && nbr != &ring && s.Z(nbr) != 1)
      partnerElsewhere = s.Order(bond) > 1 || KxOrderByLength(s, bond) == KxLengthSays::Double;
  });
  return !partnerElsewhere;
}

}  // namespace KxChem::bond_orders_internal
