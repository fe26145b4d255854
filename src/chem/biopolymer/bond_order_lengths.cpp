// What a bond's length says of its order, and the atoms whose bonds are all
// too long for any of them to be multiple.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "chem/biopolymer/atom_coords.h"
#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/rings.h"

namespace KxChem::bond_orders_internal {

namespace {

// The length from which a bond between the two elements is a plain single
// bond (KxOrderLengthRange); 0 for a pair not judged.
double PlainlySingleFrom(unsigned int za, unsigned int zb) { return KxOrderLengthRange(za, zb).singleFrom; }

// A substituent torsion across one of a ring atom's ring bonds between
// this and 180 less it (degrees) puts the atom out of its ring's plane: in
// a flat ring system, whose bonds a poorly refined structure can stretch to
// a single bond's length, all lie below it or above 180 less it.
constexpr double kOutOfPlane = 30.0;

bool IsOutOfRingPlane(const OrderState& s, const KxAtomBase* a) {
  bool out = false;
  s.ForEachBond(a, [&](const KxBondBase* ab) {
    const KxAtomBase* b = s.Nbr(ab, a);
    if (out || !b || !s.InRing(ab)) return;
    s.ForEachBond(a, [&](const KxBondBase* ax) {
      const KxAtomBase* x = s.Nbr(ax, a);
      if (out || !x || x == b || s.Z(x) == 1) return;
      s.ForEachBond(b, [&](const KxBondBase* by) {
        const KxAtomBase* y = s.Nbr(by, b);
        if (out || !y || y == a || y == x || s.Z(y) == 1) return;
        const double t = KxGetAbsTorsion(s.mol, x, a, b, y) * (180.0 / std::numbers::pi);
        out = t > kOutOfPlane && t < 180.0 - kOutOfPlane;
      });
    });
  });
  return out;
}

// A ring carbon of two bonds beside a ring ether's O or S, whose lengths
// call it tetrahedral (KxTetrahedralByLength): a 2H-chromene's OCH2, bent
// to 117 degrees in a ring as flat as a benzopyrylium's, which a ring that
// holds an ether's O cannot be uncharged.
bool IsEtherRingCh2(const OrderState& s, const KxAtomBase* a) {
  bool ether = false;
  s.ForEachBond(a, [&](const KxBondBase* ab) {
    const KxAtomBase* b = s.Nbr(ab, a);
    ether = ether || (b && s.InRing(ab) && KxIsRingEther(s, b));
  });
  return ether && s.Degree(a) == 2 && KxTetrahedralByLength(s, a);
}

// Whether every neighbour of `a`, but those across a bond `exempt` names,
// has a bond elsewhere in the double range: its double bond lies there.
template <class Exempt>
bool NeighboursPairedElsewhere(const OrderState& s, const KxAtomBase* a, Exempt&& exempt) {
  bool partnered = true;
  s.ForEachBond(a, [&](const KxBondBase* ab) {
    const KxAtomBase* b = s.Nbr(ab, a);
    if (!partnered || !b || exempt(ab, b)) return;
    bool dbl = false;
    s.ForEachBond(b, [&](const KxBondBase* bx) {
      dbl = dbl || (bx != ab && KxOrderByLength(s, bx) == KxLengthSays::Double);
    });
    partnered = dbl;
  });
  return partnered;
}

// A carbon of two bonds, both most of the way to single and one in the
// single range (KxBondsSayTetrahedral), whose neighbour across the other has
// a bond elsewhere in the double range: that neighbour's double bond leaves
// the carbon no partner, whatever its angle (a cyclohexene's allylic CH2,
// opened to 115 degrees by its half-chair, took the C=C off its neighbour,
// and the ring read as a cyclohexadiene).
bool LeftWithoutPartner(const OrderState& s, const KxAtomBase* a) {
  return KxBondsSayTetrahedral(s, a) && NeighboursPairedElsewhere(s, a, [&](const KxBondBase* ab, const KxAtomBase*) {
           return KxOrderByLength(s, ab) == KxLengthSays::Single;
         });
}

}  // namespace

// Of the bonds that the records of some 11,000 embedded and force-field-
// optimised molecules state, in the Kekule form the toolkit reads them in,
// none is double at or beyond its pair's singleFrom, and none outside
// aromatic rings single at or below its doubleTo; a C-C single from 1.50
// still, as deposited ligands hold ring C=C stretched to 1.49. The double
// ranges end below the single bonds that conjugation shortens most (an
// amidine's C-N 1.30, an ester's C-O 1.26 beside its C=O) and the single
// ranges above the bonds of aromatic rings (a furan's C-O 1.37, a pyrrole's
// C-N 1.38) and of the delocalised ones beside them.
KxLengthRange KxOrderLengthRange(unsigned int za, unsigned int zb) {
  if (za > zb) std::swap(za, zb);
  if (za == 6 && zb == 6) return {1.38, 1.50};
  if (za == 6 && zb == 7) return {1.30, 1.44};
  if (za == 6 && zb == 8) return {1.24, 1.39};
  if (za == 7 && zb == 7) return {1.28, 1.40};
  if (za == 7 && zb == 8) return {1.30, 1.40};
  return {};
}

KxLengthSays KxOrderByLength(unsigned int za, unsigned int zb, double length) {
  const KxLengthRange r = KxOrderLengthRange(za, zb);
  if (r.singleFrom == 0.0) return KxLengthSays::Open;
  if (length >= r.singleFrom) return KxLengthSays::Single;
  return length <= r.doubleTo ? KxLengthSays::Double : KxLengthSays::Open;
}

KxLengthSays KxOrderByLength(const KxMolBase& mol, const KxBondBase* b) {
  return KxOrderByLength(b->GetBgn()->GetAtomicNum(), b->GetEnd()->GetAtomicNum(),
                         std::sqrt(KxGetDistance2(mol, b->GetBgn(), b->GetEnd())));
}

KxLengthSays KxOrderByLength(const OrderState& s, const KxBondBase* b) {
  const KxAtomBase* p = s.Bgn(b);
  const KxAtomBase* q = s.End(b);
  return KxOrderByLength(s.Z(p), s.Z(q), std::sqrt(KxGetDistance2(s.mol, p, q)));
}

namespace {

// KxSingleLikeness of a bond between `p` and `q`, of elements `za` and `zb`.
double SingleLikeness(const KxMolBase& mol, const KxAtomBase* p, const KxAtomBase* q, unsigned int za,
                      unsigned int zb) {
  if (za > zb) std::swap(za, zb);
  double dbl = 0.0;
  double sgl = 0.0;
  if (za == 6 && zb == 6) {
    dbl = 1.34, sgl = 1.50;
  } else if (za == 6 && zb == 7) {
    dbl = 1.28, sgl = 1.46;
  } else if (za == 6 && zb == 8) {
    dbl = 1.21, sgl = 1.41;
  } else if (za == 6 && zb == 16) {
    dbl = 1.61, sgl = 1.80;
  } else if (za == 7 && zb == 7) {
    dbl = 1.25, sgl = 1.44;
  } else if (za == 7 && zb == 8) {
    dbl = 1.22, sgl = 1.42;
  } else {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return (std::sqrt(KxGetDistance2(mol, p, q)) - dbl) / (sgl - dbl);
}

}  // namespace

double KxSingleLikeness(const KxMolBase& mol, const KxBondBase* b) {
  return SingleLikeness(mol, b->GetBgn(), b->GetEnd(), b->GetBgn()->GetAtomicNum(), b->GetEnd()->GetAtomicNum());
}

double KxSingleLikeness(const OrderState& s, const KxBondBase* b) {
  const KxAtomBase* p = s.Bgn(b);
  const KxAtomBase* q = s.End(b);
  return SingleLikeness(s.mol, p, q, s.Z(p), s.Z(q));
}

bool KxAllBondsInSingleRange(const OrderState& s, const KxAtomBase* a) {
  bool all = true;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    const KxAtomBase* x = s.Nbr(bond, a);
    all = all && (!x || s.Z(x) == 1 || KxOrderByLength(s, bond) == KxLengthSays::Single);
  });
  return all;
}

unsigned int KxHeavyDegree(const OrderState& s, const KxAtomBase* a) {
  unsigned int n = 0;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    const KxAtomBase* x = s.Nbr(bond, a);
    n += x && s.Z(x) != 1 ? 1 : 0;
  });
  return n;
}

bool KxIsRingEther(const OrderState& s, const KxAtomBase* x) {
  const unsigned int z = s.Z(x);
  return (z == 8 || z == 16) && s.InRing(x) && KxHeavyDegree(s, x) == 2;
}

bool KxBondsSayTetrahedral(const OrderState& s, const KxAtomBase* a) {
  if (s.Z(a) != 6) return false;
  // Both bonds most of the way to single too: an aromatic ring poorly
  // refined stretches one bond of an atom to a single bond's length and
  // leaves the other between (a thiophene's C-C of 1.53 beside one of 1.43).
  constexpr double kNearSingle = 0.75;
  bool single = false;
  bool near = true;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    single = single || KxOrderByLength(s, bond) == KxLengthSays::Single;
    near = near && KxSingleLikeness(s, bond) >= kNearSingle;
  });
  return single && near;
}

bool KxTetrahedralByLength(const OrderState& s, const KxAtomBase* a) {
  if (!KxBondsSayTetrahedral(s, a)) return false;
  // And each neighbour has its double bond elsewhere, by its length: the
  // ring holds its unsaturation without the CH2. A ring CH of an aromatic
  // system that a poorly refined structure bends and stretches alike has
  // neighbours of aromatic bonds, none that short.
  // An ether's O or S neighbour needs no double bond (a 2H-chromene's
  // OCH2).
  return NeighboursPairedElsewhere(s, a, [&](const KxBondBase*, const KxAtomBase* b) { return KxIsRingEther(s, b); });
}

void KxSettleSingleBondedAtoms(OrderState& s, const std::vector<KxAtomBase*>& atoms) {
  KxAtomCoords coords(s.mol);
  // The six ring through a CH2, walked only for the few that get that far.
  std::optional<KxRingWalk> walk;
  std::optional<KxRingSizeView> view;
  std::vector<KxAtomBase*> ring;
  const auto sixRingPairsWithout = [&](const KxAtomBase* a) {
    if (!walk) walk.emplace(s.mol, atoms);
    int found = walk->AtomRingOfSize(a, 6, ring);
    if (found < 0) {
      if (!view) view.emplace(s.mol);
      found = view->AtomRingOfSize(a, 6, ring) ? 1 : 0;
    }
    return found == 1 && KxSixRingPairsWithoutCh2(s, ring);
  };
  for (const KxAtomBase* a : atoms) {
    uint8_t& hyb = s.Hyb(a);
    const unsigned int z = s.Z(a);
    // Only a ring bond takes a double bond without a length check (the
    // Kekule step): an atom outside rings keeps what its angles say.
    if ((hyb != 1 && hyb != 2) || (z != 6 && z != 7) || !s.InRing(a)) continue;
    // Bonds to hydrogens say nothing of the atom's own multiple bond.
    // Past a bond that is not single only a carbon of two bonds, which may
    // be a five ring's CH2, needs the rest.
    const bool twoBondCarbon = z == 6 && s.Degree(a) == 2;
    unsigned int heavy = 0;
    unsigned int singles = 0;
    const KxBondBase* triple = nullptr;  // a two-bond carbon's bond as short as a C#C
    s.ForEachBond(a, [&](const KxBondBase* bond) {
      const KxAtomBase* nbr = s.Nbr(bond, a);
      if (!nbr || s.Z(nbr) == 1 || (singles != heavy && !twoBondCarbon)) return;
      ++heavy;
      const double from = PlainlySingleFrom(z, s.Z(nbr));
      if (from <= 0.0) return;
      const double d2 = coords.Distance2(a, nbr);
      singles += d2 >= from * from ? 1 : 0;
      if (twoBondCarbon && d2 < kKxTripleCarbonCarbon2 && s.Z(nbr) == 6) triple = bond;
    });
    if (triple && KxMarkBentAlkyne(s, a, triple)) continue;
    // A five ring's CH2 need not have both bonds in the single range (a
    // pyrazoline's beside its C=C, 1.49 angstrom): its ring tells.
    if (twoBondCarbon && heavy == 2 && singles > 0 && KxFiveRingHoldsSaturatedCarbon(s, a)) {
      hyb = 3;
      continue;
    }
    // Out of its ring's plane, a carbon whose one open bond leads to a
    // neighbour paired elsewhere by its lengths has no double bond to take.
    if (twoBondCarbon && heavy == 2 && singles == 1 && LeftWithoutPartner(s, a) && IsOutOfRingPlane(s, a)) {
      hyb = 3;
      continue;
    }
    // A centre of three bonds that lies flat is trigonal however long its
    // bonds: a structure refined with planarity restrained and lengths free
    // stretches a ring's C=C so.
    if (singles != heavy || heavy < 2 || KxIsFlatThreeBondCentre(s.mol, a)) continue;
    // A CH2 bent wide in a six ring whose other atoms pair up without it
    // (a tetrahydrotriazine's NCH2N at 118 degrees) is one still.
    if (IsOutOfRingPlane(s, a) || KxFlatFiveRingHoldsSingleAtom(s, a) || IsEtherRingCh2(s, a) ||
        (twoBondCarbon && sixRingPairsWithout(a)))
      hyb = 3;
  }
}

}  // namespace KxChem::bond_orders_internal
