// Ring bonds that a file stating the multiple bonds around them leaves
// single.
#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

void KxMarkHeldSingles(OrderState& s, const std::vector<KxAtomBase*>& atoms,
                       const std::vector<const KxBondBase*>& stated) {
  if (stated.empty()) return;
  std::vector<uint8_t> holds(s.mol.GetMaxAtomIdx(), 0);  // the atom has a stated multiple bond
  for (const KxBondBase* b : stated) {
    const KxAtomBase* p = s.Bgn(b);
    const KxAtomBase* q = s.End(b);
    if (p && s.Idx(p) < holds.size()) holds[s.Idx(p)] = 1;
    if (q && s.Idx(q) < holds.size()) holds[s.Idx(q)] = 1;
  }
  // An atom that takes no double bond from a carbon beside it: one with a
  // stated multiple bond of its own, a nitrogen of three bonds, a
  // chalcogen of two, a hydrogen.
  const auto settled = [&](const KxAtomBase* x) {
    const unsigned int z = s.Z(x);
    return holds[s.Idx(x)] || z == 1 || (z == 7 && s.Degree(x) == 3) ||
           ((z == 8 || z == 16 || z == 34) && s.Degree(x) == 2);
  };
  for (const KxAtomBase* c : atoms) {
    if (s.Z(c) != 6 || !s.InRing(c) || holds[s.Idx(c)]) continue;
    bool alone = true;  // no neighbour could pair with it
    bool beside = false;  // a neighbour's multiple bond is stated
    s.ForEachBond(c, [&](const KxBondBase* b) {
      const KxAtomBase* x = s.Nbr(b, c);
      if (!x) return;
      alone = alone && settled(x);
      beside = beside || holds[s.Idx(x)];
    });
    if (!alone || !beside) continue;
    s.ForEachBond(c, [&](const KxBondBase* b) {
      if (!s.InRing(b) || s.Order(b) != 1 || KxOrderByLength(s, b) != KxLengthSays::Single) return;
      if (s.heldSingle.empty()) s.heldSingle.assign(s.mol.GetMaxBondIdx(), 0);
      if (b->GetIdx() < s.heldSingle.size()) s.heldSingle[b->GetIdx()] = 1;
    });
  }
}

}  // namespace KxChem::bond_orders_internal
