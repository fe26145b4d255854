#include "chem/screens/screen_summary.h"

#include <memory>

namespace KxChem {

void KxScreenMoleculeSummary::Read(const KxMolBase& mol) {
  mol_ = &mol;
  usable_ = true;
  atoms_.clear();
  bonds_.clear();
  orders_.clear();
  nbrs_.clear();
  nbrIdx_.clear();
  const uint32_t maxIdx = mol.GetMaxAtomIdx();
  positionOf_.assign(maxIdx, 0);

  std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol.GetAtoms());
  for (; atoms && atoms->IsValid(); atoms->Next()) {
    const KxAtomBase& a = atoms->Current();
    Atom row;
    row.element = a.GetAtomicNum();
    row.idx = a.GetIdx();
    row.charge = a.GetFormalCharge();
    row.totalH = a.GetTotalHCount();
    row.degree = a.GetDegree();
    row.explicitDegree = a.GetExplicitDegree();
    row.hvyValence = a.GetHvyValence();
    row.aromatic = a.IsAromatic();
    row.inRing = a.IsInRing();
    row.halogen = a.IsHalogen();
    if (row.idx >= maxIdx || positionOf_[row.idx] != 0) usable_ = false;
    else positionOf_[row.idx] = static_cast<uint32_t>(atoms_.size()) + 1;

    row.orderBegin = static_cast<uint32_t>(orders_.size());
    std::unique_ptr<KxIterBase<KxBondBase>> bonds(a.GetBonds());
    for (; bonds && bonds->IsValid(); bonds->Next()) {
      const KxBondBase& b = bonds->Current();
      orders_.push_back(b.GetOrder());
      row.ringBonds += b.IsInRing() ? 1u : 0u;
    }
    row.orderEnd = static_cast<uint32_t>(orders_.size());

    // Neighbours as the exocyclic and adjacency tests meet them: the
    // neighbour list, with the bond the molecule finds between the two.
    row.nbrBegin = static_cast<uint32_t>(nbrs_.size());
    std::unique_ptr<KxIterBase<KxAtomBase>> nbrs(a.GetAtoms());
    for (; nbrs && nbrs->IsValid(); nbrs->Next()) {
      const KxAtomBase& x = nbrs->Current();
      Neighbour n;
      if (const KxBondBase* b = mol.GetBond(&a, &x)) {
        n.bond = true;
        n.bondOrder = b->GetOrder();
        n.bondInRing = b->IsInRing();
      }
      nbrs_.push_back(n);
      nbrIdx_.push_back(x.GetIdx());
    }
    row.nbrEnd = static_cast<uint32_t>(nbrs_.size());
    atoms_.push_back(row);
  }
  for (size_t i = 0; i < nbrs_.size(); ++i) {
    const uint32_t idx = nbrIdx_[i];
    if (idx >= maxIdx || positionOf_[idx] == 0) {
      usable_ = false;
      break;
    }
    nbrs_[i].atom = positionOf_[idx] - 1;
  }

  std::unique_ptr<KxIterBase<KxBondBase>> bonds(mol.GetBonds());
  for (; bonds && bonds->IsValid(); bonds->Next()) {
    const KxBondBase& b = bonds->Current();
    Bond row;
    row.order = b.GetOrder();
    row.aromatic = b.IsAromatic();
    row.inRing = b.IsInRing();
    const KxAtomBase* bgn = b.GetBgn();
    const KxAtomBase* end = b.GetEnd();
    if (bgn && end) {
      row.ends = true;
      row.first = bgn->GetAtomicNum();
      row.second = end->GetAtomicNum();
    }
    bonds_.push_back(row);
  }
}

}  // namespace KxChem
