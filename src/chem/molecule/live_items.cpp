/*
 * Builds one vector of a molecule's live atoms or bonds. For a graph molecule, chosen by exact
 * type hash, the storage vector is copied as it stands when its size equals the live count, and
 * filtered otherwise; any other class is walked through its iterator.
 */
#include "chem/molecule/live_items.h"

#include <cstddef>
#include <memory>

#include "chem/molecule/graph_mol.h"

namespace KxChem {

namespace {

// The live items of a vector that may hold deleted ones.
template <class T>
std::vector<T*> LiveOf(const std::vector<T*>& all, std::size_t live) {
  // Equal sizes mean no deleted item waits for Sweep, so the copy skips testing each item.
  if (live == all.size()) return all;
  std::vector<T*> out;
  out.reserve(live);
  for (T* item : all)
    if (!item->IsDeleted()) out.push_back(item);
  return out;
}

template <class T>
std::vector<T*> Iterated(KxIterBase<T>* iter, std::size_t hint) {
  std::vector<T*> out;
  out.reserve(hint);  // a hint only: the walk decides what is listed
  const std::unique_ptr<KxIterBase<T>> it(iter);
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

}  // namespace

const KxMolStorage* KxGraphStorageOf(const KxMolBase& mol) {
  // The hash must match exactly, so any other class takes the iterator path.
  if (mol.GetType() != KxMolTypeHashes::GraphMol) return nullptr;
  return &static_cast<const KxGraphMolecule&>(mol).GetStorage();
}

std::vector<KxAtomBase*> KxListLiveAtoms(const KxMolBase& mol) {
  if (const KxMolStorage* graph = KxGraphStorageOf(mol)) return LiveOf(graph->GetAtomVector(), graph->NumAtoms());
  return Iterated(mol.GetAtoms(), mol.NumAtoms());
}

std::vector<KxBondBase*> KxListLiveBonds(const KxMolBase& mol) {
  if (const KxMolStorage* graph = KxGraphStorageOf(mol)) return LiveOf(graph->GetBondVector(), graph->NumBonds());
  return Iterated(mol.GetBonds(), mol.NumBonds());
}

}  // namespace KxChem
