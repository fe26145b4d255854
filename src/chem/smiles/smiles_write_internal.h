#pragma once
// Shared by the SMILES and SLN writers of this folder.
#include <cstdint>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/canonical_rank.h"

namespace KxChem {

// The weight the writers order bonds by: 3 for an aromatic bond, else
// twice the order.
inline uint8_t KxSmilesBondWeight(const KxBondBase& b) {
  return b.IsAromatic() ? 3 : static_cast<uint8_t>(b.GetOrder() > 127 ? 255 : 2 * b.GetOrder());
}

// Depth-first numbering of atoms and bonds from `root` (already numbered):
// at each atom the untouched bond that `better(candidate, bestSoFar, atom)`
// prefers is recorded, and its far atom numbered and walked when fresh; a
// bond to an atom already numbered is a ring closure, passed to
// `closure(farAtom)`. An explicit stack keeps long chains off the thread's
// stack.
template <class Better, class Closure>
void KxSmilesNumberDepthFirst(KxSmilesState& s, KxAtomBase* root, Better&& better, Closure&& closure) {
  std::vector<KxAtomBase*>& stack = s.dfsStack;
  stack.assign(1, root);
  while (!stack.empty()) {
    KxAtomBase* x = stack.back();
    KxBondBase* best = nullptr;
    KxForEachLiveBond(*x, [&](KxBondBase* bond) {
      if (s.bonds[bond->GetIdx()].fromAtom != KxSmilesUntouched) return;
      if (!best || better(*bond, *best, *x)) best = bond;
    });
    if (!best) {
      stack.pop_back();
      continue;
    }
    s.bonds[best->GetIdx()].fromAtom = x->GetIdx();
    s.bonds[best->GetIdx()].dfsOrder = s.bondDfsCounter++;
    KxAtomBase* y = best->GetNbr(x);
    KxSmilesAtomRecord& ry = s.atoms[y->GetIdx()];
    if (ry.state == KxSmilesAtomState::Fresh) {
      ry.state = KxSmilesAtomState::Numbered;
      ry.dfsOrder = s.atomDfsCounter++;
      stack.push_back(y);
    } else {
      closure(*y);
    }
  }
}

}  // namespace KxChem
