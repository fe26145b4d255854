#pragma once
// Folder-internal walks over a molecule's atoms and an atom's neighbours for
// the hydrogen, charge and atom-type code: callbacks instead of heap
// iterators at every call site, on the bond list directly for graph atoms.
#include <cstddef>
#include <memory>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/live_items.h"
#include "chem/molecule/mol_base.h"

namespace KxChem::perception_internal {

// `fn(atom)` on the live atoms in GetAtoms order. The molecule must not gain
// or lose atoms meanwhile.
template <class Fn>
void KxWalkAtoms(const KxMolBase& mol, Fn&& fn) {
  if (const KxMolStorage* graph = KxGraphStorageOf(mol)) {
    // The graph molecule's own iterator walks its atom vector, skipping the
    // deleted atoms where it holds any: the same walk without a heap
    // iterator and three virtual calls per atom.
    const std::vector<KxAtomBase*>& atoms = graph->GetAtomVector();
    const bool skipDeleted = graph->NumAtoms() != atoms.size();
    for (size_t i = 0; i < atoms.size(); ++i)
      if (!skipDeleted || !atoms[i]->IsDeleted()) fn(*atoms[i]);
    return;
  }
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) fn(it->Current());
}

// `fn(bond, nbr)` on the atom's live bonds in list order; bonds missing
// their other end are skipped. The atom's bonds must not change meanwhile.
template <class Fn>
void KxWalkNbrs(const KxAtomBase& atom, Fn&& fn) {
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (KxAtomBase* nbr = bond->GetNbr(&atom)) fn(*bond, *nbr);
  });
}

// The first neighbour for which `pred(bond, nbr)` holds, or null.
template <class Pred>
KxAtomBase* KxFindNbr(const KxAtomBase& atom, Pred&& pred) {
  KxAtomBase* found = nullptr;
  KxWalkNbrs(atom, [&](KxBondBase& bond, KxAtomBase& nbr) {
    if (!found && pred(bond, nbr)) found = &nbr;
  });
  return found;
}

}  // namespace KxChem::perception_internal
