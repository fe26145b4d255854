// C=N bonds whose length holds them against a ring's sextet: a ring that
// would close only with a charge, or with an NH on the nitrogen of such a
// bond, closes without either and leaves the C=N its double bond.
#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// How far towards a single bond (KxSingleLikeness: 0 at 1.28, 1 at 1.46
// angstrom) such a C=N may lie: at most 1.31 angstrom. In force-field
// geometry an imine's C=N is 1.27 to 1.30 angstrom, and so are a flavin's
// N1=C10a and an N3-substituted purine's N9=C4; the C-N of an amino group on
// a pyridinium or an amidinium, which shares the charge and so the double
// bond, is 1.33 and more, and a ring NH's bonds 1.36 and more.
constexpr double kImineLikeness = 0.17;
// A ring NH's bonds: 1.36 angstrom and more on the C-N scale.
constexpr double kRingNHLikeness = 0.44;

bool IsImineLength(const OrderState& s, const KxBondBase* bond) {
  return KxSingleLikeness(s, bond) <= kImineLikeness;
}

}  // namespace

bool KxClosesOnExocyclicImine(const OrderState& s, const KxAtomBase& ring) {
  // A carbon a sextet already took keeps its ring's double bonds.
  if (s.Z(&ring) != 6 || !s.InRing(&ring) || s.Aromatic(&ring)) return false;
  const KxBondBase* exo = nullptr;
  unsigned int exocyclic = 0;
  s.ForEachBond(&ring, [&](const KxBondBase* bond) {
    if (s.InRing(bond)) return;
    ++exocyclic;
    exo = bond;
  });
  if (exocyclic != 1 || s.Order(exo) != 1) return false;
  const KxAtomBase* n = s.Nbr(exo, &ring);
  // A nitrogen of three bonds could hold the double bond only with the
  // charge the ring would have carried (a dimethylaminopyridinium).
  if (!n || s.Z(n) != 7 || s.Degree(n) > 2 || n->GetFormalCharge() != 0 || !s.unsat[s.Idx(n)]) return false;
  if (const uint8_t hyb = s.hyb[s.Idx(n)]; hyb != 0 && hyb != 2) return false;
  return IsImineLength(s, exo);
}

bool KxHoldsRingImine(const OrderState& s, const KxAtomBase& n, bool toFusion) {
  if (s.Z(&n) != 7 || s.Degree(&n) != 2) return false;
  bool held = false;
  s.ForEachBond(&n, [&](const KxBondBase* bond) {
    const KxAtomBase* c = s.Nbr(bond, &n);
    if (held || !c || s.Z(c) != 6 || !s.InRing(bond)) return;
    unsigned int ringBonds = 0;
    if (toFusion) s.ForEachBond(c, [&](const KxBondBase* cb) { ringBonds += s.InRing(cb) ? 1 : 0; });
    held = (!toFusion || ringBonds == 3) && IsImineLength(s, bond);
  });
  return held;
}

bool KxHoldsRingAmideNH(const OrderState& s, const KxAtomBase& n) {
  if (s.Z(&n) != 7 || s.Degree(&n) != 2 || n.GetFormalCharge() != 0) return false;
  bool nh = true;
  bool amide = false;
  s.ForEachBond(&n, [&](const KxBondBase* bond) {
    nh = nh && KxSingleLikeness(s, bond) >= kRingNHLikeness;
    const KxAtomBase* c = s.Nbr(bond, &n);
    if (!nh || amide || !c || s.Z(c) != 6) return;
    s.ForEachBond(c, [&](const KxBondBase* cb) {
      const KxAtomBase* o = s.Nbr(cb, c);
      amide = amide || (o && s.Z(o) == 8 && s.Order(cb) == 2);
    });
  });
  return nh && amide;
}

}  // namespace KxChem::bond_orders_internal
