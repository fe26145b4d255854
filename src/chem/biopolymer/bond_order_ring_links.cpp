// C=C bonds that join two rings without lying in one: indigo and indirubin,
// isoindigo, arylidene oxindoles and imidazolones, quinone methides whose
// methide carbon lies in a ring of its own. The Kekule step pairs ring atoms
// over ring bonds only and the exocyclic rule wants a partner outside every
// ring, so such a bond was left single and each of its carbons took a double
// bond inside its ring instead: a quinoid benzo ring, an imine for an NH, or
// a CH where the record has none. Its length settles it where the carbons'
// ring bonds are all single ones: a C=C of 1.34-1.36 A between two carbons
// whose ring bonds are 1.44 A and longer (C-N from 1.38 A), while a bond
// between two aromatic rings is 1.46 A and longer and their own ring bonds
// shorter.
#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// Where between its double (0) and single (1) lengths the bond between the
// rings lies at most (C=C up to 1.372 A), and each ring bond of its two
// carbons at least (C-C from 1.43 A, C-N from 1.38 A): an aromatic ring's
// bonds lie below that (C-C 1.38-1.41 A, a pyrrole's C-N 1.37 A).
constexpr double kLinkDouble = 0.2;
constexpr double kRingSingle = 0.55;

// A trigonal ring carbon of three bonds, still without its double bond,
// whose two ring bonds are single by their lengths; `link` its third bond.
bool IsSingleBondedRingEnd(const OrderState& s, const KxAtomBase* c, const KxBondBase* link) {
  if (s.Z(c) != 6 || s.Degree(c) != 3 || s.hyb[s.Idx(c)] != 2 || !s.unsat[s.Idx(c)] || KxHoldsMultipleBond(s, c)) return false;
  bool single = true;
  s.ForEachBond(c, [&](const KxBondBase* bond) {
    if (!single || bond == link) return;
    single = s.InRing(bond) && KxSingleLikeness(s, bond) >= kRingSingle;
  });
  return single;
}

// Whether the carbon's ring neighbours keep partners for their own double
// bonds (a 3-oximino indoline's C3 has none but its C=N: an indirubin
// oxime's bond between the rings is left to the rings), and whether one of
// them is a ring carbonyl by its length.
bool RingSideFits(const OrderState& s, const KxAtomBase* c, const KxBondBase* link, bool& besideCarbonyl) {
  bool fits = true;
  s.ForEachBond(c, [&](const KxBondBase* bond) {
    if (!fits || bond == link) return;
    const KxAtomBase* nbr = s.Nbr(bond, c);
    fits = KxKeepsDoublePartner(s, nbr, c);
    besideCarbonyl = besideCarbonyl || (s.Z(nbr) == 6 && KxIsShortRingCarbonyl(s, nbr));
  });
  return fits;
}

}  // namespace

void KxAssignDoublesBetweenRings(OrderState& s, const std::vector<KxBondBase*>& bonds) {
  for (KxBondBase* b : bonds) {
    if (s.InRing(b)) continue;
    KxAtomBase* p = s.Bgn(b);
    KxAtomBase* q = s.End(b);
    if (!p || !q || !s.InRing(p) || !s.InRing(q) || s.Z(p) != 6 || s.Z(q) != 6) continue;
    if (!s.unsat[s.Idx(p)] || !s.unsat[s.Idx(q)] || s.Degree(p) != 3 || s.Degree(q) != 3) continue;
    if (!(KxSingleLikeness(s, b) <= kLinkDouble)) continue;
    if (!IsSingleBondedRingEnd(s, p, b) || !IsSingleBondedRingEnd(s, q, b)) continue;
    // Beside a carbonyl, as the arylidene oxindoles and the indirubins are:
    // a push-pull dye's bond between a pyridinylidene and an iminium ring is
    // as short, and its rings' double bonds need the charges this step
    // cannot place.
    bool besideCarbonyl = false;
    if (!RingSideFits(s, p, b, besideCarbonyl) || !RingSideFits(s, q, b, besideCarbonyl) || !besideCarbonyl)
      continue;
    b->SetOrder(2);
    s.Unsat(p) = s.Unsat(q) = 0;
  }
}

}  // namespace KxChem::bond_orders_internal
