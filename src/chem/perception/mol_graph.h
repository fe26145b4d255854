#pragma once
// A flat copy of a molecule's connection table for the walks of ring,
// aromaticity and Kekule perception (folder-internal). Atoms and bonds are
// reached by index; each atom's live bonds are listed in the order its own
// GetBonds yields them, so a walk can keep its place in an explicit stack
// rather than recursing through heap iterators. Built in O(atoms + bonds)
// with a handful of allocations; the molecule must not change while a copy
// is in use.
#include <cstdint>
#include <span>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem::perception_internal {

// One bond seen from one of its atoms.
struct KxArc {
  uint32_t nbr;   // index of the other atom
  uint32_t bond;  // index of the bond
};

class KxMolGraph {
 public:
  // Live atoms and bonds of `mol`. Items whose index lies at or beyond the
  // molecule's index bounds, and bonds missing an end, are left out of the
  // arcs (bonds missing an end are listed in DanglingBonds).
  explicit KxMolGraph(const KxMolBase& mol);

  uint32_t AtomBound() const { return atomBound_; }
  uint32_t BondBound() const { return bondBound_; }
  // Live atoms in the molecule's GetAtoms order; live bonds in GetBonds order.
  const std::vector<KxAtomBase*>& Atoms() const { return atoms_; }
  const std::vector<KxBondBase*>& Bonds() const { return bonds_; }
  const std::vector<KxBondBase*>& DanglingBonds() const { return dangling_; }
  // Null for an index without a live item.
  KxAtomBase* Atom(uint32_t idx) const { return atomAt_[idx]; }
  KxBondBase* Bond(uint32_t idx) const { return bondAt_[idx]; }
  // The atom's bonds in its own order; empty for an index without an atom.
  std::span<const KxArc> Arcs(uint32_t atomIdx) const {
    return {arcs_.data() + first_[atomIdx], arcs_.data() + last_[atomIdx]};
  }

 private:
  uint32_t atomBound_;
  uint32_t bondBound_;
  std::vector<KxAtomBase*> atoms_;
  std::vector<KxBondBase*> bonds_;
  std::vector<KxBondBase*> dangling_;
  std::vector<KxAtomBase*> atomAt_;
  std::vector<KxBondBase*> bondAt_;
  std::vector<uint32_t> first_;
  std::vector<uint32_t> last_;
  std::vector<KxArc> arcs_;
};

}  // namespace KxChem::perception_internal
