// Imines in and on rings told by their lengths.
//
// Ring C=N and N=N bonds where the ring's angles hide them: a 2-pyrazoline's
// or an oxazoline's C=N, a cyclic amidine's or isothiourea's ring C=N beside
// its exocyclic C-NH, a bicyclic azo compound's N=N, and a ring C=C beside
// an enamine's N or an enol ether's O. The two-connected nitrogen of a
// five-membered ring is bent as a tetrahedral one whatever it is, so the
// geometry codes leave the bond single. A raw length margin over every other
// bond of the two atoms misses them: the bonds beside them are conjugated
// and short for their elements (an amidine's C-NH 1.35-1.38 A against its
// C=N 1.27-1.30 A, a hydrazone's N-N 1.36 A), and an N-N or C-O single bond
// is shorter than a C-N one. Each bond is measured instead against its own
// elements' double and single lengths (KxSingleLikeness).
//
// An exocyclic C=N on a ring carbon (an iminopyridine's), whose ring the
// ring step would otherwise make a sextet with an NH2 and a charge on it.
#include <cmath>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// Below these (A) a ring bond of the elements is no single bond: of the
// non-aromatic ring C-N and N-N bonds in some 10,000 embedded and
// force-field-optimised molecules, no single one that stands out (below) is
// this short; their double bonds are 1.27-1.32 and 1.26-1.29 A.
constexpr double kRingImineLength = 1.33;
constexpr double kRingAzoLength = 1.30;

// How much nearer its double length (in the span between double and single
// bond of its elements) the bond must lie than every other bond of its two
// atoms: about 0.04 A for C-N. Ring C=N bonds beside an amidine's
// exocyclic C-N stand out by 0.04 A and more, while a ring C-N single bond
// this short (in a conjugated ring) has a neighbour bond within 0.02 A of it.
constexpr double kStandOut = 0.22;

// A ring C=C stands out by as much as KxMarkShortRingDoubles asks among C-C
// bonds (0.07 A), crystal coordinates shortening every bond of a saturated
// carbocycle; measured so, an enamine's or enol ether's C-N or C-O beside
// it (1.38 A) no longer hides it. Below this length (A) it is no single bond.
constexpr double kStandOutCarbon = 0.44;
constexpr double kRingAlkeneLength = 1.355;
constexpr double kStandOutCarbonRaw = 0.07;

// Below these (A) a carbon's bond to an N or O is shortened by conjugation
// with a double bond of the carbon (an enamine's C-N 1.38-1.42, an enol
// ether's C-O 1.36-1.38 A). One as long as a plain single bond shows none:
// beside a C=C candidate (a crystal's dioxolane CH2-CH2 of 1.35 A between
// C-O bonds of 1.42 A) it is compared as a C-C bond would be, by length.
constexpr double kConjugatedCarbonNitrogen = 1.44;
constexpr double kConjugatedCarbonOxygen = 1.39;

bool StandsOut(const OrderState& s, const KxAtomBase* atom, const KxBondBase* bond, double like, bool alkene) {
  const double margin = alkene ? kStandOutCarbon : kStandOut;
  const double length = alkene ? std::sqrt(KxGetDistance2(s.mol, s.Bgn(bond), s.End(bond))) : 0.0;
  bool stands = true;
  s.ForEachBond(atom, [&](const KxBondBase* other) {
    const KxAtomBase* nbr = s.Nbr(other, atom);
    if (!stands || other == bond || !nbr || s.Z(nbr) == 1) return;
    // A pair without a double length (C-Cl, N-S) holds no double bond here.
    const double o = KxSingleLikeness(s, other);
    if (!std::isnan(o) && o < like + margin) stands = false;
    const unsigned int z = s.Z(nbr);
    if (!stands || !alkene || (z != 7 && z != 8) || s.Z(atom) != 6) return;
    const double d = std::sqrt(KxGetDistance2(s.mol, atom, nbr));
    if (d >= (z == 7 ? kConjugatedCarbonNitrogen : kConjugatedCarbonOxygen) && d < length + kStandOutCarbonRaw)
      stands = false;
  });
  return stands;
}

// A neutral nitrogen of two bonds (none to a hydrogen: an NH holds no
// double bond in a ring), or a carbon of at most three; a carbon of three
// shows its own geometry, and one whose angles say tetrahedral holds none.
bool MayHoldRingDouble(const OrderState& s, const KxAtomBase* a) {
  const unsigned int z = s.Z(a);
  if (z == 7) return s.Degree(a) == 2 && a->GetFormalCharge() == 0;
  if (z != 6 || s.Degree(a) > 3) return false;
  return s.Degree(a) < 3 || KxOwnAngleHyb(s, a) != 3;
}

// An exocyclic C=N is 1.27-1.30 A; the C-N of an aminopyridine or an
// aminopyrimidine, which gives its ring a lone pair, is 1.34-1.38 A. Below
// this (A) the bond is the imine's double bond.
constexpr double kExocyclicImine = 1.31;

// How much longer than the exocyclic C=N each of the carbon's ring bonds is
// at least: beside an exocyclic double bond they are single (1.37-1.47 A).
constexpr double kRingBondsLonger = 0.06;

}  // namespace

bool KxHoldsExocyclicImine(const OrderState& s, const KxAtomBase& ring, const KxAtomBase& partner) {
  if (s.Z(&ring) != 6 || s.Z(&partner) != 7 || s.InRing(&partner) || s.Degree(&partner) > 2 ||
      partner.GetFormalCharge() != 0)
    return false;
  const double exo = std::sqrt(KxGetDistance2(s.mol, &ring, &partner));
  if (!(exo < kExocyclicImine)) return false;
  bool ringBondsSingle = true;
  s.ForEachBond(&ring, [&](const KxBondBase* bond) {
    const KxAtomBase* nbr = s.Nbr(bond, &ring);
    if (!ringBondsSingle || !nbr || !s.InRing(bond)) return;
    ringBondsSingle = std::sqrt(KxGetDistance2(s.mol, &ring, nbr)) >= exo + kRingBondsLonger;
  });
  return ringBondsSingle;
}

bool KxHoldsImineByLength(const OrderState& s, const KxAtomBase& ring) {
  const KxBondBase* exo = nullptr;
  bool single = false;
  s.ForEachBond(&ring, [&](const KxBondBase* bond) {
    if (!s.InRing(bond)) {
      exo = exo ? exo : bond;
    } else {
      single = single || KxOrderByLength(s, bond) == KxLengthSays::Single;
    }
  });
  if (!exo || !single || KxOrderByLength(s, exo) != KxLengthSays::Double) return false;
  const KxAtomBase* out = s.Nbr(exo, &ring);
  return out && s.Degree(out) == 2 && KxHoldsExocyclicImine(s, ring, *out);
}

void KxMarkRingImines(OrderState& s, const std::vector<KxBondBase*>& bonds) {
  for (const KxBondBase* b : bonds) {
    if (!s.InRing(b)) continue;
    KxAtomBase* a = s.Bgn(b);
    KxAtomBase* c = s.End(b);
    if (!a || !c || (s.Hyb(a) != 3 && s.Hyb(c) != 3)) continue;
    const unsigned int za = s.Z(a), zc = s.Z(c);
    double limit = 0;
    bool alkene = false;
    if ((za == 6 && zc == 7) || (za == 7 && zc == 6)) {
      limit = kRingImineLength;
    } else if (za == 7 && zc == 7) {
      limit = kRingAzoLength;
    } else if (za == 6 && zc == 6) {
      limit = kRingAlkeneLength;
      alkene = true;
    } else {
      continue;
    }
    // The length first: it rules out most ring bonds with one look.
    if (KxGetDistance2(s.mol, a, c) >= limit * limit) continue;
    if (!MayHoldRingDouble(s, a) || !MayHoldRingDouble(s, c)) continue;
    const double like = KxSingleLikeness(s, b);
    if (!StandsOut(s, a, b, like, alkene) || !StandsOut(s, c, b, like, alkene)) continue;
    // Only ever from tetrahedral to trigonal: the bond stands out at both
    // its atoms, so no other bond of either is marked, whatever the order.
    for (KxAtomBase* x : {a, c})
      if (s.Hyb(x) == 3) s.Hyb(x) = 2;
  }
}

}  // namespace KxChem::bond_orders_internal
