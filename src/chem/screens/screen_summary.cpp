/*
 * Reads a molecule once into the summary's flat arrays, then indexes atoms and bonds by element
 * slot. Read clears the per-molecule arrays but keeps their capacity. It walks the atom list, a
 * second pass turns neighbour indices into positions, and a third reads the bond list.
 * GroupByElement runs last because it needs atoms_ and bonds_ complete.
 */
#include "chem/screens/screen_summary.h"

#include <memory>

#include "chem/screens/screen_element_props.h"

namespace KxChem {

size_t KxScreenMoleculeSummary::HeldBytes() const {
  // Capacity rather than size, so space reserved for a larger earlier molecule is counted too.
  const auto held = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  return held(atoms_) + held(bonds_) + held(orders_) + held(nbrs_) + held(nbrIdx_) + held(positionOf_) +
         held(atomsBySlot_) + held(bondsBySlot_) + held(atomSlotStart_) + held(bondSlotStart_) + held(slotsPresent_);
}

void KxScreenMoleculeSummary::Read(const KxMolBase& mol) {
  mol_ = &mol;
  usable_ = true;
  atoms_.clear();
  bonds_.clear();
  orders_.clear();
  nbrs_.clear();
  nbrIdx_.clear();
  const uint32_t maxIdx = mol.GetMaxAtomIdx();
  // One entry per possible index, 0 meaning no atom; the atom at position p stores p + 1, so the
  // third atom read, with index 4, sets positionOf_[4] to 3.
  positionOf_.assign(maxIdx, 0);
  atoms_.reserve(mol.NumAtoms());
  bonds_.reserve(mol.NumBonds());
  // Each bond sits in the bond and neighbour lists of both its ends, hence twice the bond count,
  // widened to size_t before doubling.
  orders_.reserve(2 * size_t{mol.NumBonds()});
  nbrs_.reserve(2 * size_t{mol.NumBonds()});
  nbrIdx_.reserve(2 * size_t{mol.NumBonds()});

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
    row.hvyValence = KxScreenAtomBondOrderSum(a);
    row.aromatic = a.IsAromatic();
    row.inRing = a.IsInRing();
    row.halogen = a.IsHalogen();
    // A repeated or out-of-range index marks the summary unusable, but the row is still appended
    // so Atoms() keeps list order.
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
      // When GetBond gives null, the neighbour is still recorded, with bond false and order 0.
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
  // Resolved only after every atom is read, since a neighbour can come later in the list; the
  // first unknown index stops the pass and leaves the rest at position 0.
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
    // A bond without both ends keeps ends false, so GroupByElement lists it under no slot.
    if (bgn && end) {
      row.ends = true;
      row.first = bgn->GetAtomicNum();
      row.second = end->GetAtomicNum();
    }
    bonds_.push_back(row);
  }
  GroupByElement();
}

void KxScreenMoleculeSummary::GroupByElement() {
  const auto group = [](std::vector<uint32_t>& start, std::vector<uint32_t>& by, size_t count, auto&& slotsOf) {
    // A counting sort: start[z + 1] counts slot z, then becomes where slot
    // z begins, then (filled) where it ends, which is where z + 1 begins.
    start.assign(kElementSlots + 2, 0);
    uint32_t total = 0;
    for (size_t i = 0; i < count; ++i)
      slotsOf(i, [&](uint32_t slot) {
        ++start[slot + 1];
        ++total;
      });
    // For elements C, O, C the counts leave start[7] = 2 and start[9] = 1; this pass makes
    // start[7] = 0 and start[8] = start[9] = 2. Filling then gives slot 6 the range [0, 2) and
    // slot 8 the range [2, 3). start[0] is never written and stays 0.
    uint32_t begin = 0;
    for (uint32_t z = 1; z < kElementSlots + 2; ++z) {
      const uint32_t n = start[z];
      start[z] = begin;
      begin += n;
    }
    by.resize(total);
    for (size_t i = 0; i < count; ++i)
      slotsOf(i, [&](uint32_t slot) { by[start[slot + 1]++] = static_cast<uint32_t>(i); });
  };
  group(atomSlotStart_, atomsBySlot_, atoms_.size(), [&](size_t i, auto&& add) { add(Slot(atoms_[i].element)); });
  group(bondSlotStart_, bondsBySlot_, bonds_.size(), [&](size_t i, auto&& add) {
    const Bond& b = bonds_[i];
    if (!b.ends) return;
    add(Slot(b.first));
    // Ends in one slot, including two elements at or above 128 sharing the last slot, list the
    // bond once, so CountBondsAt counts it once.
    if (Slot(b.second) != Slot(b.first)) add(Slot(b.second));
  });
  slotsPresent_.clear();
  // Includes the overflow slot kElementSlots, whose atoms ForAtomsIn tests one by one against the
  // set.
  for (uint32_t z = 0; z <= kElementSlots; ++z)
    if (atomSlotStart_[z + 1] != atomSlotStart_[z]) slotsPresent_.push_back(z);
}

}  // namespace KxChem
