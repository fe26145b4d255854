// Iminium ions a file of heavy atoms shows only by their lengths: a
// nitrogen of three bonds, lying flat, whose bond to a carbon lies in the
// double range (C=N+ 1.28-1.30 angstrom) while its other two lie in the
// single range (N-alkyl 1.49-1.51). No neutral reading fits those lengths:
// read as an amine, the C=N took a hydrogen on each atom and the nitrogen a
// protonated amine's charge all the same (a dimethyl aldiminium, a
// dihydroisoquinolinium).
#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// The nitrogen's one bond in the double range, to a carbon, where its
// other two lie in the single range; null otherwise.
KxBondBase* IminiumBond(OrderState& s, const KxAtomBase* n) {
  if (s.Z(n) != 7 || s.Degree(n) != 3 || KxHeavyDegree(s, n) != 3 || n->GetFormalCharge() != 0 ||
      KxHoldsMultipleBond(s, n))
    return nullptr;
  KxBondBase* imine = nullptr;
  unsigned int singles = 0;
  s.ForEachBond(n, [&](KxBondBase* bond) {
    const KxAtomBase* x = s.Nbr(bond, n);
    const KxLengthSays says = KxOrderByLength(s, bond);
    if (says == KxLengthSays::Double && s.Z(x) == 6 && !imine)
      imine = bond;
    else if (says == KxLengthSays::Single)
      ++singles;
  });
  return imine && singles == 2 && KxIsFlatThreeBondCentre(s.mol, n) ? imine : nullptr;
}

}  // namespace

void KxAssignIminiums(OrderState& s, const std::vector<KxAtomBase*>& atoms) {
  for (KxAtomBase* n : atoms) {
    if (s.Z(n) != 7 || s.Hyb(n) == 3) continue;
    KxBondBase* found = IminiumBond(s, n);
    if (!found) continue;
    KxAtomBase* c = s.Nbr(found, n);
    // An aldiminium's carbon, trigonal, of two heavy bonds and no other
    // double bond to take: nothing else of it in the double range. A ring
    // carbon of three bonds, an aromatic ring's, takes an N-aryl amine's
    // short C-N into its sextet instead.
    if (s.Hyb(c) != 2 || KxHeavyDegree(s, c) != 2 || KxHoldsMultipleBond(s, c)) continue;
    bool other = false;
    s.ForEachBond(c, [&](const KxBondBase* bond) {
      other = other || (bond != found && KxOrderByLength(s, bond) == KxLengthSays::Double);
    });
    if (other) continue;
    found->SetOrder(2);
    n->SetFormalCharge(1);
    s.Unsat(n) = s.Unsat(c) = 0;
  }
}

}  // namespace KxChem::bond_orders_internal
