// Allenes. The centre of C=C=C is a carbon of two bonds at 180 degrees,
// like an alkyne's, but both its bonds are double ones of 1.30-1.32 A, where
// an alkyne has one bond of 1.20 A and one single of 1.43 A and more. The
// later passes give an atom one multiple bond, so the centre took one C=C
// and its other neighbour was read with two hydrogens more.
#include <cmath>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// The lengths (A) between which a bond of an allene's centre is a double
// one: above a C#C (1.20 A, 1.22 in poorly refined coordinates) and below
// the single bond beside one (1.43 A) and the shortest conjugated single
// bond (1.40 A).
constexpr double kLongerThanTriple = 1.26;
constexpr double kShorterThanSingle = 1.345;

}  // namespace

void KxAssignAllenes(OrderState& s, const std::vector<KxAtomBase*>& atoms) {
  for (const KxAtomBase* c : atoms) {
    // The geometric codes, before the partner check turns a linear centre
    // with no linear neighbour trigonal.
    if (s.hyb[s.Idx(c)] != 1 || s.Z(c) != 6 || s.Degree(c) != 2 || !s.unsat[s.Idx(c)] || KxHoldsMultipleBond(s, c))
      continue;
    KxSmallList<KxBondBase*, 2> ends;
    bool fits = true;
    s.ForEachBond(c, [&](KxBondBase* bond) {
      const KxAtomBase* x = s.Nbr(bond, c);
      if (!fits || !x || s.Z(x) != 6 || !s.unsat[s.Idx(x)]) {
        fits = false;
        return;
      }
      const double d = std::sqrt(KxGetDistance2(s.mol, c, x));
      // An end that is itself linear belongs to a longer cumulene or an
      // alkyne, which the triple-bond pass reads.
      fits = d > kLongerThanTriple && d < kShorterThanSingle && !KxHoldsMultipleBond(s, x) && s.hyb[s.Idx(x)] != 1;
      ends.push_back(bond);
    });
    if (!fits || ends.size() != 2) continue;
    for (KxBondBase* bond : ends) {
      bond->SetOrder(2);
      s.Unsat(s.Nbr(bond, c)) = 0;
    }
    s.Unsat(c) = 0;
  }
}

}  // namespace KxChem::bond_orders_internal
