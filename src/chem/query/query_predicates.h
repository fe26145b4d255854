#pragma once
// Small predicates and comparisons on atoms and bonds that go with query
// expressions: ring membership, bond order, hydrogens-last ordering and the
// acid-centre test that queries built from molecules use.
//
// The part predicate (KxPartPredT) lives with ring perception (rings.h), the
// group-type predicates with the molecule model and the MDL stereo code.
#include "chem/molecule/mol_base.h"

namespace KxChem {

class KxAtomIsInRing : public KxUnaryPredicate<KxAtomBase> {
 public:
  bool operator()(const KxAtomBase& atom) const override { return atom.IsInRing(); }
  KxAtomIsInRing* CreateCopy() const override { return new KxAtomIsInRing(); }
};

class KxBondIsInRing : public KxUnaryPredicate<KxBondBase> {
 public:
  bool operator()(const KxBondBase& bond) const override { return bond.IsInRing(); }
  KxBondIsInRing* CreateCopy() const override { return new KxBondIsInRing(); }
};

class KxHasOrder : public KxUnaryPredicate<KxBondBase> {
 public:
  explicit KxHasOrder(uint32_t order) : order_(order) {}
  bool operator()(const KxBondBase& bond) const override { return bond.GetOrder() == order_; }
  KxHasOrder* CreateCopy() const override { return new KxHasOrder(order_); }

 private:
  uint32_t order_;
};

// Orders atoms with hydrogens after every other atom, then by rank (the
// array is indexed by atom index and not owned).
class KxHydrogensLastLess {
 public:
  explicit KxHydrogensLastLess(const uint32_t* ranks) : ranks_(ranks) {}
  bool operator()(const KxAtomBase* a, const KxAtomBase* b) const {
    const bool ha = a->GetAtomicNum() == 1;
    const bool hb = b->GetAtomicNum() == 1;
    if (ha != hb) return hb;
    return ranks_[a->GetIdx()] < ranks_[b->GetIdx()];
  }

 private:
  const uint32_t* ranks_;
};

// Carbon with at least 2, phosphorus or sulfur with at least 3 oxygen
// neighbours that have no other heavy neighbour.
bool KxIsAcidCentre(const KxAtomBase& atom);

}  // namespace KxChem
