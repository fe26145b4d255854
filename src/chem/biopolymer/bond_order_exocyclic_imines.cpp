// Whether a ring carbon's bond to a nitrogen outside its rings is a C=N by
// its length, so that the ring needs no charge to close its sextet.
#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// How far towards a single bond (KxSingleLikeness: 0 at 1.28, 1 at 1.46
// angstrom) a C=N out of a ring may lie: at most 1.31 angstrom. In
// force-field geometry an imine's C=N is 1.27 to 1.30 angstrom, while the
// C-N of an amino group on a pyridinium or an amidinium, which shares the
// charge and so the double bond, is 1.33 and more.
constexpr double kImineLikeness = 0.17;

}  // namespace

bool KxHoldsExocyclicImine(const OrderState& s, const KxAtomBase& ring) {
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
  return KxSingleLikeness(s.mol, exo) <= kImineLikeness;
}

}  // namespace KxChem::bond_orders_internal
