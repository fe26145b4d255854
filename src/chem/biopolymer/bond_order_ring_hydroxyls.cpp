// Ring carbons whose one-bond oxygen is a hydroxy group or an olate, not a
// carbonyl, though an amide's or ester's neighbour would make it one.
#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// Whether ring carbon `c`, whose C-O `co` its length leaves open, sees two
// ring bonds away, past a ring carbon, a ring carbon whose bond to a
// one-bond oxygen lies in the double range and is the shorter: that one is
// the carbonyl, and the carbon between the two has its double bond towards
// `c` (a 4-quinolone-2-olate, read neutral, is a 2-hydroxy-4-quinolone; a
// lactam C2=O would leave its C3 only the C4 of a C4-O of 1.23 A).
bool CarbonylAcrossRing(const OrderState& s, const KxAtomBase* c, const KxBondBase* co) {
  const double own = KxGetDistance2(s.mol, co->GetBgn(), co->GetEnd());
  bool across = false;
  s.ForEachBond(c, [&](const KxBondBase* cx) {
    const KxAtomBase* x = s.Nbr(cx, c);
    if (across || !x || s.Z(x) != 6 || !s.InRing(cx)) return;
    s.ForEachBond(x, [&](const KxBondBase* xy) {
      const KxAtomBase* y = s.Nbr(xy, x);
      if (across || !y || y == c || s.Z(y) != 6 || !s.InRing(xy)) return;
      s.ForEachBond(y, [&](const KxBondBase* yo) {
        const KxAtomBase* o = s.Nbr(yo, y);
        across = across || (o && !s.InRing(yo) && s.Z(o) == 8 && s.Degree(o) == 1 &&
                            KxGetDistance2(s.mol, yo->GetBgn(), yo->GetEnd()) < own &&
                            KxOrderByLength(s, yo) == KxLengthSays::Double);
      });
    });
  });
  return across;
}

// Whether the C-O `co` of ring carbon `c` lies in the single range while
// its ring bond to a nitrogen of two heavy bonds whose other is to an
// oxygen does not, and is the nearer its double length: the C=N of an
// isoxazol-3-ol or -olate (1.33 A beside a C-O of 1.41), whose NH
// tautomer would put the hydrogen on a nitrogen bonded to oxygen. A ring
// amide's C=O stretched as far by a poor refinement has no such nitrogen
// (a hypoxanthine's C6-O of 1.43 A beside its C6-N1 of 1.33).
bool IsoxazololImine(const OrderState& s, const KxAtomBase* c, const KxBondBase* co) {
  if (KxOrderByLength(s, co) != KxLengthSays::Single) return false;
  const double own = KxSingleLikeness(s, co);
  bool imine = false;
  s.ForEachBond(c, [&](const KxBondBase* cn) {
    const KxAtomBase* n = s.Nbr(cn, c);
    if (imine || !n || !s.InRing(cn) || s.Z(n) != 7 || KxHeavyDegree(s, n) != 2) return;
    if (KxOrderByLength(s, cn) == KxLengthSays::Single || !(KxSingleLikeness(s, cn) < own)) return;
    s.ForEachBond(n, [&](const KxBondBase* no) {
      const KxAtomBase* o = s.Nbr(no, n);
      imine = imine || (o && o != c && s.Z(o) == 8);
    });
  });
  return imine;
}

}  // namespace

bool KxRingCarbonHoldsHydroxy(const OrderState& s, const KxAtomBase* c, const KxBondBase* co) {
  if (KxOrderByLength(s, co) == KxLengthSays::Double) return false;
  return IsoxazololImine(s, c, co) || CarbonylAcrossRing(s, c, co);
}

}  // namespace KxChem::bond_orders_internal
