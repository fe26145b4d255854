// Single-length atoms of five-membered rings that lie flat.
#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// Where between its double- and single-bond lengths a bond lies below which
// it is shorter than any plain single bond of its elements (C-C 1.48, C-N
// 1.43, C-O 1.38 angstrom): aromatic, conjugated or double.
constexpr double kShorterThanSingle = 0.85;

unsigned int RingBonds(const OrderState& s, const KxAtomBase* x) {
  unsigned int n = 0;
  s.ForEachBond(x, [&](const KxBondBase* bond) { n += s.InRing(bond) ? 1 : 0; });
  return n;
}

unsigned int HeavyDegree(const OrderState& s, const KxAtomBase* x) {
  unsigned int n = 0;
  s.ForEachBond(x, [&](const KxBondBase* bond) {
    const KxAtomBase* y = s.Nbr(bond, x);
    n += y && s.Z(y) != 1 ? 1 : 0;
  });
  return n;
}

// Whether carbon `b`, besides its bond to `a`, has bonds short enough to be
// multiple but all to nitrogens of three heavy neighbours, which hold no
// double bond uncharged: the ring's conjugation then runs through `a`.
bool LeftWithoutPartner(const OrderState& s, const KxAtomBase* b, const KxAtomBase* a) {
  bool shortBond = false;
  bool partner = false;
  s.ForEachBond(b, [&](const KxBondBase* bx) {
    const KxAtomBase* x = s.Nbr(bx, b);
    if (partner || !x || x == a || s.Z(x) == 1) return;
    if (!(KxSingleLikeness(s.mol, bx) < kShorterThanSingle)) return;
    shortBond = true;
    partner = !(s.Z(x) == 7 && HeavyDegree(s, x) >= 3);
  });
  return shortBond && !partner;
}

}  // namespace

bool KxFlatFiveRingHoldsSingleAtom(const OrderState& s, const KxAtomBase* a) {
  if (s.Z(a) != 6) return false;
  bool atSingleLength = true;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    const KxAtomBase* nbr = s.Nbr(bond, a);
    if (atSingleLength && nbr && s.Z(nbr) != 1) atSingleLength = KxSingleLikeness(s.mol, bond) >= 1.0;
  });
  if (!atSingleLength) return false;
  // A ring neighbour left without any bond to hold its double bond speaks
  // for the ring's conjugation through `a` (an indole's C3 whose C2 holds
  // only a C=N to the ring nitrogen).
  bool strands = false;
  s.ForEachBond(a, [&](const KxBondBase* ab) {
    const KxAtomBase* b = s.Nbr(ab, a);
    if (strands || !b || !s.InRing(ab) || s.Z(b) != 6) return;
    strands = LeftWithoutPartner(s, b, a);
  });
  if (strands) return false;
  KxSmallList<const KxAtomBase*, 4> ringNbrs;
  s.ForEachBond(a, [&](const KxBondBase* ab) {
    const KxAtomBase* b = s.Nbr(ab, a);
    if (b && s.InRing(ab)) ringNbrs.push_back(b);
  });
  auto isRingNbr = [&](const KxAtomBase* x) {
    for (const KxAtomBase* n : ringNbrs)
      if (n == x) return true;
    return false;
  };
  // Walks a-b-c-d-e over ring bonds, e a ring neighbour of a: the five
  // ring's bonds away from a are b-c, c-d and d-e.
  auto shorter = [&](const KxBondBase* bond) { return KxSingleLikeness(s.mol, bond) < kShorterThanSingle; };
  bool found = false;
  for (const KxAtomBase* b : ringNbrs) {
    s.ForEachBond(b, [&](const KxBondBase* bc) {
      const KxAtomBase* c = s.Nbr(bc, b);
      if (found || !c || c == a || !s.InRing(bc)) return;
      s.ForEachBond(c, [&](const KxBondBase* cd) {
        const KxAtomBase* d = s.Nbr(cd, c);
        if (found || !d || d == b || d == a || isRingNbr(d) || !s.InRing(cd)) return;
        s.ForEachBond(d, [&](const KxBondBase* de) {
          const KxAtomBase* e = s.Nbr(de, d);
          if (found || !e || e == c || e == b || !isRingNbr(e) || !s.InRing(de)) return;
          const bool fused = RingBonds(s, a) > 2 || RingBonds(s, b) > 2 || RingBonds(s, c) > 2 ||
                             RingBonds(s, d) > 2 || RingBonds(s, e) > 2;
          found = fused && (shorter(bc) || shorter(cd) || shorter(de));
        });
      });
    });
    if (found) break;
  }
  return found;
}

}  // namespace KxChem::bond_orders_internal
