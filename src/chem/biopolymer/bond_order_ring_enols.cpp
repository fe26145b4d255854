// Ring carbons whose C-O the lengths make an enol's.
#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// Whether the lengths give trigonal ring carbon `x`'s double bond to its
// neighbour `c`: that bond in the double range, and every other bond of `x`
// to an atom that is not tetrahedral in the single range. Not where `x`
// holds a one-bond O or S itself: which of two such carbons is the
// carbonyl the carbonyl rules weigh (a dioxopiperazine's, whose deposited
// C-O and C-C lengths can say either).
bool HoldsDoubleTo(const OrderState& s, const KxAtomBase* x, const KxAtomBase* c) {
  if (!x || s.Z(x) != 6 || s.hyb[s.Idx(x)] != 2) return false;
  bool to = false;
  bool elsewhere = false;
  s.ForEachBond(x, [&](const KxBondBase* bond) {
    const KxAtomBase* y = s.Nbr(bond, x);
    if (!y || elsewhere) return;
    const unsigned int z = s.Z(y);
    if ((z == 8 || z == 16) && s.Degree(y) == 1) {
      elsewhere = true;
      return;
    }
    const KxLengthSays says = KxOrderByLength(s, bond);
    if (y == c) {
      to = s.InRing(bond) && says == KxLengthSays::Double;
    } else if (s.hyb[s.Idx(y)] != 3 && says != KxLengthSays::Single) {
      elsewhere = true;
    }
  });
  return to && !elsewhere;
}

}  // namespace

bool KxIsRingEnolByLength(const OrderState& s, const KxAtomBase& c) {
  if (s.Z(&c) != 6 || !s.InRing(&c)) return false;
  bool enol = false;
  bool oxygen = false;
  s.ForEachBond(&c, [&](const KxBondBase* bond) {
    const KxAtomBase* x = s.Nbr(bond, &c);
    if (!x || enol) return;
    if (!s.InRing(bond)) {
      // Its C-O in the double range makes it a carbonyl whatever its ring.
      if (s.Z(x) == 8 && KxOrderByLength(s, bond) == KxLengthSays::Double) oxygen = true;
      return;
    }
    enol = HoldsDoubleTo(s, x, &c);
  });
  return enol && !oxygen;
}

}  // namespace KxChem::bond_orders_internal
