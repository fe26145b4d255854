// Ring C-C bonds of single length between two carbons that each hold a
// plain C=N elsewhere.
//
// A lumazine's, a flavin's or a hydroxypyrimidine's ring carbons pair with
// their ring N at 1.29-1.31 angstrom and with each other over 1.50: the
// system has a second Kekule form that puts the double bond on that C-C
// and an NH or C=O beside it, and without hydrogens the ring step took it
// as readily (a C-C of 1.50-1.51 read double). Held single where each end's
// double bond is a C=N as short as an imine's: a pyrimidine stretched to
// 1.50 at one bond keeps at most one of its C=N that short, and a ring C-C
// beside a C=C (a hydroxypyrimidine's) is left to the ring step.
#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// The single-likeness (KxSingleLikeness) up to which a bond is a plain
// double bond of its elements, not one an aromatic ring delocalises: C=C
// 1.32 angstrom.
constexpr double kPlainDouble = 0.2;

// Whether a bond of carbon `c` other than `skip` is a plain C=N.
bool PlainImineElsewhere(const OrderState& s, const KxAtomBase* c, const KxBondBase* skip) {
  bool imine = false;
  s.ForEachBond(c, [&](const KxBondBase* bond) {
    const KxAtomBase* x = s.Nbr(bond, c);
    imine = imine || (bond != skip && x && s.Z(x) == 7 && KxSingleLikeness(s, bond) <= kPlainDouble);
  });
  return imine;
}

}  // namespace

void KxHoldLongRingLinks(OrderState& s, const std::vector<KxBondBase*>& bonds) {
  // Carbons beside a nitrogen, by atom index, from one pass over the bonds:
  // asking each ring C-C's ends for their neighbours cost more than the
  // rest of the rule, and most molecules have no such carbon pair at all.
  std::vector<uint8_t> besideN(s.hyb.size(), 0);
  bool any = false;
  for (const KxBondBase* b : bonds) {
    const KxAtomBase* p = s.Bgn(b);
    const KxAtomBase* q = s.End(b);
    if (!p || !q) continue;
    const unsigned int zp = s.Z(p), zq = s.Z(q);
    const KxAtomBase* c = zp == 6 && zq == 7 ? p : (zp == 7 && zq == 6 ? q : nullptr);
    if (!c || s.Idx(c) >= besideN.size()) continue;
    besideN[s.Idx(c)] = 1;
    any = true;
  }
  if (!any) return;
  for (const KxBondBase* b : bonds) {
    if (!s.InRing(b) || s.Order(b) != 1) continue;
    const KxAtomBase* p = s.Bgn(b);
    const KxAtomBase* q = s.End(b);
    if (!p || !q || s.Z(p) != 6 || s.Z(q) != 6 || s.Degree(p) > 3 || s.Degree(q) > 3) continue;
    // Elements first, lengths only where both ends have a nitrogen.
    if (s.Idx(p) >= besideN.size() || s.Idx(q) >= besideN.size() || !besideN[s.Idx(p)] || !besideN[s.Idx(q)] ||
        KxOrderByLength(s, b) != KxLengthSays::Single)
      continue;
    if (!PlainImineElsewhere(s, p, b) || !PlainImineElsewhere(s, q, b)) continue;
    if (s.heldSingle.empty()) s.heldSingle.assign(s.mol.GetMaxBondIdx(), 0);
    if (b->GetIdx() < s.heldSingle.size()) s.heldSingle[b->GetIdx()] = 1;
  }
}

}  // namespace KxChem::bond_orders_internal
