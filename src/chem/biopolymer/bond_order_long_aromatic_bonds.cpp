// Aromatic ring systems whose Kekule structure the search placed a double
// bond on a bond as long as a single one. Every structure of an aromatic
// system is the same molecule, so the structure that keeps that bond single
// is taken where one exists: an embedded indolocarbazole's central C-C of
// 1.57 angstrom is no C=C, while the bonds around it (1.36 to 1.39) take
// the double bonds of its other structure.
#include <algorithm>

#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

void KxMoveDoublesOffLongAromaticBonds(const OrderState& s, const std::vector<KxBondBase*>& chosen,
                                       std::vector<unsigned char>& order) {
  const auto longAndDouble = [&](const KxBondBase* b) {
    return s.Aromatic(b) && order[s.BondIdx(b)] == 2 && KxOrderByLength(s, b) == KxLengthSays::Single;
  };
  // Most systems have none: nothing below is made for them.
  if (std::none_of(chosen.begin(), chosen.end(), longAndDouble)) return;
  const size_t numAtoms = s.mol.GetMaxAtomIdx();
  const size_t numBonds = order.size();
  std::vector<uint8_t> inSystem(numBonds, 0);
  std::vector<const KxBondBase*> doubleOf(numAtoms, nullptr);
  for (const KxBondBase* b : chosen) {
    if (!b->IsAromatic()) continue;
    inSystem[b->GetIdx()] = 1;
    if (order[b->GetIdx()] == 2) doubleOf[b->GetBgnIdx()] = doubleOf[b->GetEndIdx()] = b;
  }
  // A bond that may take the double bond: aromatic, in the search, single
  // now and not itself as long as a single bond.
  const auto mayTake = [&](const KxBondBase* b) {
    return b->GetIdx() < numBonds && inSystem[b->GetIdx()] && order[b->GetIdx()] == 1 &&
           KxOrderByLength(s, b) != KxLengthSays::Single;
  };
  std::vector<int> seen(numAtoms, -1);  // the long bond whose search reached the atom
  std::vector<const KxBondBase*> viaSingle(numAtoms, nullptr), viaDouble(numAtoms, nullptr);
  std::vector<const KxAtomBase*> queue;
  for (const KxBondBase* bad : chosen) {
    if (!longAndDouble(bad)) continue;
    // An alternating cycle through `bad`: from one end over a single bond,
    // the partner's double bond, and so on, back to the other end over a
    // single bond. Switching it keeps every atom paired.
    const unsigned int from = bad->GetEndIdx(), to = bad->GetBgnIdx();
    const int mark = static_cast<int>(bad->GetIdx());
    queue.assign(1, s.End(bad));
    seen[from] = seen[to] = mark;
    const KxBondBase* closing = nullptr;
    unsigned int last = from;
    for (size_t k = 0; k < queue.size() && !closing; ++k) {
      const KxAtomBase* c = queue[k];
      s.ForEachBond(c, [&](KxBondBase* b) {
        if (closing || !mayTake(b)) return;
        const KxAtomBase* w = s.Nbr(b, c);
        if (!w) return;
        if (w->GetIdx() == to) {
          closing = b;
          last = c->GetIdx();
          return;
        }
        if (seen[w->GetIdx()] == mark || !doubleOf[w->GetIdx()]) return;
        const KxBondBase* d = doubleOf[w->GetIdx()];
        const KxAtomBase* x = s.Nbr(d, w);
        if (!x || seen[x->GetIdx()] == mark) return;
        seen[w->GetIdx()] = seen[x->GetIdx()] = mark;
        viaSingle[w->GetIdx()] = b;
        viaDouble[x->GetIdx()] = d;
        queue.push_back(x);
      });
    }
    if (!closing) continue;
    // Walk back from the closing bond, switching each bond of the cycle.
    order[closing->GetIdx()] = 2;
    doubleOf[to] = doubleOf[last] = closing;
    order[bad->GetIdx()] = 1;
    for (unsigned int x = last; x != from;) {
      const KxBondBase* d = viaDouble[x];
      const unsigned int w = d->GetBgnIdx() == x ? d->GetEndIdx() : d->GetBgnIdx();
      const KxBondBase* b = viaSingle[w];
      const unsigned int c = b->GetBgnIdx() == w ? b->GetEndIdx() : b->GetBgnIdx();
      order[d->GetIdx()] = 1;
      order[b->GetIdx()] = 2;
      doubleOf[w] = doubleOf[c] = b;
      x = c;
    }
  }
}

}  // namespace KxChem::bond_orders_internal
