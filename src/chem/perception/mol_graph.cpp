#include "chem/perception/mol_graph.h"

#include <memory>

#include "chem/molecule/atom_bond.h"

namespace KxChem::perception_internal {

KxMolGraph::KxMolGraph(const KxMolBase& mol, KxScratchArena& arena)
    : atomBound_(mol.GetMaxAtomIdx()),
      bondBound_(mol.GetMaxBondIdx()),
      atomAt_(arena.Array<KxAtomBase*>(atomBound_, nullptr)),
      bondAt_(arena.Array<KxBondBase*>(bondBound_, nullptr)),
      first_(arena.Array<uint32_t>(atomBound_, 0)),
      last_(arena.Array<uint32_t>(atomBound_, 0)) {
  // Live items are at most the index bounds, whatever the counts say.
  std::span<KxAtomBase*> atoms = arena.Array<KxAtomBase*>(atomBound_, nullptr);
  std::span<KxBondBase*> bonds = arena.Array<KxBondBase*>(bondBound_, nullptr);
  size_t numAtoms = 0, numBonds = 0;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase* atom = it->CurrentPtr();
      const uint32_t a = atom->GetIdx();
      if (a >= atomBound_ || atomAt_[a]) continue;
      atomAt_[a] = atom;
      atoms[numAtoms++] = atom;
    }
  }
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase* bond = it->CurrentPtr();
      if (!bond->GetBgn() || !bond->GetEnd()) {
        dangling_.push_back(bond);
        continue;
      }
      const uint32_t b = bond->GetIdx();
      if (b >= bondBound_ || bondAt_[b]) continue;
      bondAt_[b] = bond;
      bonds[numBonds++] = bond;
    }
  }
  atoms_ = atoms.first(numAtoms);
  bonds_ = bonds.first(numBonds);
  // Every arc is one end of a listed bond: two per bond at most.
  std::span<KxArc> arcs = arena.Array<KxArc>(2 * numBonds, KxArc{0, 0});
  size_t numArcs = 0;
  for (KxAtomBase* atom : atoms_) {
    const uint32_t a = atom->GetIdx();
    first_[a] = static_cast<uint32_t>(numArcs);
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      const uint32_t b = bond->GetIdx();
      if (b >= bondBound_ || bondAt_[b] != bond || numArcs == arcs.size()) return;
      const KxAtomBase* nbr = bond->GetNbr(atom);
      if (!nbr) return;
      const uint32_t n = nbr->GetIdx();
      if (n >= atomBound_ || atomAt_[n] != nbr) return;
      arcs[numArcs++] = {n, b};
    });
    last_[a] = static_cast<uint32_t>(numArcs);
  }
  arcs_ = arcs.first(numArcs);
}

}  // namespace KxChem::perception_internal
