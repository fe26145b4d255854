// Which charge a carbon short by one takes where the file lists every
// hydrogen and states no charge: the onium's or the anion's, by the bond
// lengths along the path that would close its shell.
#include <algorithm>
#include <cmath>

#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

// Between the double-bond and the single-bond length a bond's share of
// either is its place there; pairs without both lengths say nothing.
void KxPathMisfit::Add(const KxBondBase* bond, bool raised) {
  const unsigned int order = bond->GetOrder();
  if (raised ? order != 1 : order != 2) return;
  const double single = KxSingleLikeness(mol, bond);
  if (std::isnan(single)) return;
  const double place = std::clamp(single, 0.0, 1.0);
  total += raised ? place : 1.0 - place;
}

// Each bond of either path that plainly disagrees weighs about one; half of
// that keeps the onium where both paths fit alike (an amidinium's C-N bonds,
// both 1.33 angstrom), so that only a length that clearly speaks for the
// anion moves the charge.
bool KxListedAnionFitsBetter(double anionMisfit, double oniumMisfit) {
  return anionMisfit + 0.5 < oniumMisfit;
}

}  // namespace KxChem::bond_orders_internal
