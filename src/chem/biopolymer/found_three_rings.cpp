#include "chem/biopolymer/found_three_rings.h"

#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/element_data.h"

namespace KxChem::connectivity_internal {

using bond_orders_internal::KxBondList;
using perception_internal::KxWalkNbrs;

namespace {

// Atoms that bond by two centres: hydrogen (a bridging hydride), boron (a
// borane's B-H-B) and metals (a bridged metal-metal bond) need not.
bool TwoCentred(const KxAtomBase& atom) {
  const unsigned int z = atom.GetAtomicNum();
  return z != 0 && z != 1 && z != 5 && !atom.IsMetal();
}

}  // namespace

void KxDropWideThreeRingBonds(KxMolBase& mol, uint32_t firstNew) {
  std::vector<KxBondBase*> drop;
  for (KxBondBase* bond : KxBondList(mol)) {
    if (bond->GetIdx() < firstNew) continue;
    const KxAtomBase* a = bond->GetBgn();
    const KxAtomBase* b = bond->GetEnd();
    if (!a || !b || !TwoCentred(*a) || !TwoCentred(*b)) continue;
    const double reach = KxGetCovalentRadius(static_cast<int>(a->GetAtomicNum())) +
                         KxGetCovalentRadius(static_cast<int>(b->GetAtomicNum())) + kWideBeyondRadii;
    const double ab2 = KxGetDistance2(mol, a, b);
    if (!(ab2 > reach * reach)) continue;
    bool wide = false;
    KxWalkNbrs(*a, [&](const KxBondBase&, const KxAtomBase& x) {
      if (wide || &x == b || !TwoCentred(x) || !x.IsConnected(b)) return;
      // The angle at x is wider than a right angle where the far side is
      // longer than the two legs' squares allow.
      wide = ab2 > KxGetDistance2(mol, &x, a) + KxGetDistance2(mol, &x, b);
    });
    if (wide) drop.push_back(bond);
  }
  for (KxBondBase* bond : drop) mol.DeleteBond(bond);
}

}  // namespace KxChem::connectivity_internal
