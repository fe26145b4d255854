// Where a ring's hydrogen or charge goes when several of its atoms could take
// it and the geometry does not tell them apart. The ring walk meets the
// atoms in whatever order the file listed atoms and bonds (a CONECT record
// adds a bond before the distance search does), so the choice is made by
// the atoms' surroundings in the bond graph instead: the same molecule gets
// the same tautomer however its file orders it.
#include <algorithm>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// One breadth-first walk, a shell of atoms at a time.
struct Shells {
  std::vector<const KxAtomBase*> shell;
  std::vector<const KxAtomBase*> next;
  std::vector<uint32_t> keys;
};

}  // namespace

int KxCompareRingSites(const OrderState& s, const KxAtomBase* a, const KxAtomBase* b) {
  if (a == b) return 0;
  // Marks by atom index: 1 reached from a, 2 from b; cleared again before
  // returning.
  thread_local std::vector<uint8_t> mark;
  thread_local std::vector<uint32_t> touched;
  const uint32_t bound = s.mol.GetMaxAtomIdx();
  if (mark.size() < bound) mark.resize(bound, 0);
  touched.clear();
  Shells side[2];
  const KxAtomBase* start[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    side[k].shell.push_back(start[k]);
    mark[s.Idx(start[k])] |= static_cast<uint8_t>(1 << k);
    touched.push_back(s.Idx(start[k]));
  }
  int result = 0;
  while (result == 0 && !(side[0].shell.empty() && side[1].shell.empty())) {
    for (int k = 0; k < 2; ++k) {
      Shells& w = side[k];
      w.next.clear();
      w.keys.clear();
      const uint8_t bit = static_cast<uint8_t>(1 << k);
      for (const KxAtomBase* atom : w.shell) {
        s.ForEachBond(atom, [&](KxBondBase* bond) {
          const KxAtomBase* nbr = s.Nbr(bond, atom);
          if (!nbr) return;
          const uint32_t i = s.Idx(nbr);
          if (i >= bound || (mark[i] & bit)) return;
          if (mark[i] == 0) touched.push_back(i);
          mark[i] |= bit;
          w.next.push_back(nbr);
          w.keys.push_back(s.Z(nbr) << 8 | std::min(s.Degree(nbr), 255u));
        });
      }
      std::sort(w.keys.begin(), w.keys.end(), std::greater<>());
      w.shell.swap(w.next);
    }
    // The richer shell first: more atoms, then heavier and more
    // substituted ones (a histidine's hydrogen so goes to ND1, next to the
    // substituted ring carbon, where residues in their usual atom order
    // always had it).
    const std::vector<uint32_t>& ka = side[0].keys;
    const std::vector<uint32_t>& kb = side[1].keys;
    if (ka.size() != kb.size()) {
      result = ka.size() > kb.size() ? -1 : 1;
    } else if (ka != kb) {
      result = std::lexicographical_compare(kb.begin(), kb.end(), ka.begin(), ka.end()) ? -1 : 1;
    }
  }
  for (const uint32_t i : touched) mark[i] = 0;
  return result;
}

}  // namespace KxChem::bond_orders_internal
