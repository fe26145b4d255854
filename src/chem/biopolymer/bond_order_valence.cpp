#include "chem/biopolymer/bond_order_valence.h"

#include <cstdint>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/allowed_valence.h"

namespace KxChem {

using bond_orders_internal::KxLiveBonds;

namespace {

// Beyond every closed shell of its element and charge: hydrogens still to
// come cannot mend it (a P of four bonds before its hydrogen can).
bool Overfull(const KxAtomBase& a) {
  const unsigned int v = a.GetValence();
  return !KxIsAllowedValence(a.GetAtomicNum(), a.GetFormalCharge(), v) &&
         KxNextAllowedValence(a.GetAtomicNum(), a.GetFormalCharge(), v) < 0;
}

class Settler {
 public:
  Settler(KxMolBase& mol, const std::vector<const KxBondBase*>& stated, const std::vector<uint8_t>& neutral)
      : mol_(mol), stated_(mol.GetMaxBondIdx(), 0), neutral_(neutral) {
    for (const KxBondBase* b : stated)
      if (b && b->GetIdx() < stated_.size()) stated_[b->GetIdx()] = 1;
  }

  bool changed() const { return changed_; }

  // A multiple bond of `a` that the perception placed, if any, preferring
  // one to a neighbour that cannot exist either.
  KxBondBase* PerceivedMultiple(const KxAtomBase& a) const {
    KxBondBase* found = nullptr;
    for (KxBondBase* b : KxLiveBonds(a)) {
      if (b->GetOrder() < 2 || Stated(b)) continue;
      const KxAtomBase* nbr = b->GetNbr(&a);
      if (nbr && Overfull(*nbr)) return b;
      if (!found) found = b;
    }
    return found;
  }

  // Charge separation of an uncharged atom over its longest multiple bond
  // to a one-bond neighbour: true when made.
  bool Separate(KxAtomBase& a) {
    if (a.GetFormalCharge() != 0 || StatedNeutral(a)) return false;
    const unsigned int v = a.GetValence();
    if (v == 0 || !KxIsAllowedValence(a.GetAtomicNum(), 1, v - 1)) return false;
    KxBondBase* best = nullptr;
    double bestD2 = 0.0;
    for (KxBondBase* b : KxLiveBonds(a)) {
      if (b->GetOrder() < 2 || Stated(b)) continue;
      const KxAtomBase* nbr = b->GetNbr(&a);
      if (!nbr || nbr->GetExplicitDegree() != 1 || nbr->GetFormalCharge() != 0 || StatedNeutral(*nbr)) continue;
      if (!KxIsAllowedValence(nbr->GetAtomicNum(), -1, nbr->GetValence() - 1)) continue;
      const double d2 = KxGetDistance2(mol_, &a, nbr);
      if (!best || d2 > bestD2) {
        best = b;
        bestD2 = d2;
      }
    }
    if (!best) return false;
    best->SetOrder(best->GetOrder() - 1);
    a.SetFormalCharge(1);
    best->GetNbr(&a)->SetFormalCharge(-1);
    changed_ = true;
    return true;
  }

  // `a` gives up one order of `bond`; its partner may take it back
  // elsewhere (Refill).
  void GiveUp(KxAtomBase& a, KxBondBase& bond) {
    bond.SetOrder(bond.GetOrder() - 1);
    changed_ = true;
    if (KxAtomBase* partner = bond.GetNbr(&a)) Refill(*partner, a.GetAtomicNum(), bond);
  }

  // An atom left short of a closed shell by `lost` takes a double bond to
  // its nearest other one-bond neighbour of element `z` over a single bond
  // that perception placed, where that neighbour can hold it.
  void Refill(KxAtomBase& atom, unsigned int z, const KxBondBase& lost) {
    const unsigned int v = atom.GetValence();
    if (KxNextAllowedValence(atom.GetAtomicNum(), atom.GetFormalCharge(), v) <= static_cast<int>(v)) return;
    KxBondBase* best = nullptr;
    double bestD2 = 0.0;
    for (KxBondBase* b : KxLiveBonds(atom)) {
      if (b == &lost || b->GetOrder() != 1 || Stated(b)) continue;
      const KxAtomBase* other = b->GetNbr(&atom);
      if (!other || other->GetAtomicNum() != z || other->GetExplicitDegree() != 1) continue;
      if (!KxIsAllowedValence(z, other->GetFormalCharge(), other->GetValence() + 1)) continue;
      const double d2 = KxGetDistance2(mol_, &atom, other);
      if (!best || d2 < bestD2) {
        best = b;
        bestD2 = d2;
      }
    }
    if (!best) return;
    best->SetOrder(2);
    changed_ = true;
  }

  void Settle(KxAtomBase& a) {
    if (!Overfull(a) || Separate(a)) return;
    while (Overfull(a)) {
      KxBondBase* b = PerceivedMultiple(a);
      if (!b) return;
      GiveUp(a, *b);
    }
  }

 private:
  bool Stated(const KxBondBase* b) const { return b->GetIdx() < stated_.size() && stated_[b->GetIdx()]; }
  bool StatedNeutral(const KxAtomBase& a) const { return a.GetIdx() < neutral_.size() && neutral_[a.GetIdx()]; }

  KxMolBase& mol_;
  std::vector<uint8_t> stated_;
  const std::vector<uint8_t>& neutral_;
  bool changed_ = false;
};

}  // namespace

bool KxSettlePerceivedValences(KxMolBase& mol, const std::vector<const KxBondBase*>& stated,
                               const std::vector<const KxBondBase*>& lowered, const std::vector<uint8_t>& neutral) {
  Settler settler(mol, stated, neutral);
  for (const KxBondBase* b : lowered) {
    KxAtomBase* ends[2] = {b->GetBgn(), b->GetEnd()};
    if (!ends[0] || !ends[1]) continue;
    settler.Refill(*ends[0], ends[1]->GetAtomicNum(), *b);
    settler.Refill(*ends[1], ends[0]->GetAtomicNum(), *b);
  }
  std::vector<KxAtomBase*> ends;
  for (KxBondBase* b : bond_orders_internal::KxBondList(mol)) {
    if (b->GetOrder() < 2) continue;
    for (KxAtomBase* a : {b->GetBgn(), b->GetEnd()})
      if (a && Overfull(*a)) ends.push_back(a);
  }
  if (ends.empty()) return settler.changed();
  // Atoms of one bond first: their charge is the file's word on which
  // neighbour holds the single bond, and settling them settles their
  // partners too.
  for (KxAtomBase* a : ends)
    if (a->GetExplicitDegree() == 1) settler.Settle(*a);
  for (KxAtomBase* a : ends) settler.Settle(*a);
  return settler.changed();
}

}  // namespace KxChem
