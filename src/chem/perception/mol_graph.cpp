#include "chem/perception/mol_graph.h"

#include <memory>

#include "chem/molecule/atom_bond.h"

namespace KxChem::perception_internal {

KxMolGraph::KxMolGraph(const KxMolBase& mol)
    : atomBound_(mol.GetMaxAtomIdx()),
      bondBound_(mol.GetMaxBondIdx()),
      atomAt_(atomBound_, nullptr),
      bondAt_(bondBound_, nullptr),
      first_(atomBound_, 0),
      last_(atomBound_, 0) {
  atoms_.reserve(mol.NumAtoms());
  bonds_.reserve(mol.NumBonds());
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase* atom = it->CurrentPtr();
      if (atom->GetIdx() >= atomBound_) continue;
      atomAt_[atom->GetIdx()] = atom;
      atoms_.push_back(atom);
    }
  }
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase* bond = it->CurrentPtr();
      const KxAtomBase* bgn = bond->GetBgn();
      const KxAtomBase* end = bond->GetEnd();
      if (!bgn || !end) {
        dangling_.push_back(bond);
        continue;
      }
      if (bond->GetIdx() >= bondBound_) continue;
      bondAt_[bond->GetIdx()] = bond;
      bonds_.push_back(bond);
    }
  }
  arcs_.reserve(2 * size_t{bonds_.size()});
  for (KxAtomBase* atom : atoms_) {
    const uint32_t a = atom->GetIdx();
    first_[a] = static_cast<uint32_t>(arcs_.size());
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      const uint32_t b = bond->GetIdx();
      if (b >= bondBound_ || bondAt_[b] != bond) return;
      const KxAtomBase* nbr = bond->GetNbr(atom);
      if (!nbr) return;
      const uint32_t n = nbr->GetIdx();
      if (n >= atomBound_ || atomAt_[n] != nbr) return;
      arcs_.push_back({n, b});
    });
    last_[a] = static_cast<uint32_t>(arcs_.size());
  }
}

}  // namespace KxChem::perception_internal
