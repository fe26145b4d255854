// A ring N-N whose length is a single bond's: a cyclic hydrazide's NH-NH
// (a phthalhydrazide, an indazolone), never the N=N of a ring azo group.
#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// How far towards a single bond (KxSingleLikeness: 0 at 1.25, 1 at 1.44
// angstrom) an N-N must lie: from 1.355 angstrom. A ring N=N is 1.24 to
// 1.28 angstrom; the N-N of an aromatic pyridazine 1.33 to 1.34, of a
// pyrazole 1.35 to 1.37, and of a cyclic diacylhydrazine's NH-NH 1.38 to
// 1.43.
constexpr double kSingleLikeness = 0.55;

}  // namespace

bool KxIsRingHydrazine(const OrderState& s, const KxAtomBase& a, const KxAtomBase& b) {
  if (s.Z(&a) != 7 || s.Z(&b) != 7 || s.Degree(&a) != 2 || s.Degree(&b) != 2) return false;
  const KxBondBase* nn = nullptr;
  s.ForEachBond(&a, [&](const KxBondBase* bond) {
    if (s.Nbr(bond, &a) == &b) nn = bond;
  });
  if (!nn || !s.InRing(nn) || !(KxSingleLikeness(s, nn) >= kSingleLikeness)) return false;
  // A nitrogen with a C=N as short as an imine's holds that double bond (a
  // pyrazolone's N2=C3): the N-N is single beside it without a second NH.
  return !KxHoldsRingImine(s, a, false) && !KxHoldsRingImine(s, b, false);
}

}  // namespace KxChem::bond_orders_internal
