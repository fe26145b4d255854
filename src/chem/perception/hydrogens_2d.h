#pragma once
// Standard places for explicit hydrogens in a 2D drawing that is kept (no
// new layout): each hydrogen bonded to a heavy atom moves to a fixed place
// around it (away from a single heavy neighbour, spread evenly on a free
// atom, or into the widest gap between the heavy bonds) at three quarters of
// the mean heavy-atom bond length. Heavy atoms never move, so the result does
// not depend on where the input drew its hydrogens.
//
//   if (!KxPlaceMolHydrogens2D(mol)) { /* some hydrogens kept their places */ }
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Atomic number greater than 1. Wildcards and R groups (0) are not heavy.
class KxIsHeavy : public KxUnaryPredicate<KxAtomBase> {
 public:
  KxIsHeavy() = default;
  bool operator()(const KxAtomBase& atom) const override { return atom.GetAtomicNum() > 1; }
  KxIsHeavy* CreateCopy() const override { return new KxIsHeavy(); }
};

// False, with nothing changed, for a molecule that is not 2D. Otherwise
// places the hydrogens of every heavy atom in atom order (all are tried even
// after a failure), deletes every bond's wedge or hash mark, and is true when
// every heavy atom's hydrogens were placed.
bool KxPlaceMolHydrogens2D(KxMolBase& mol);

// The hydrogens of one atom: true when it has no explicit hydrogen or they
// were all placed; false when no rule fits (e.g. one heavy neighbour and
// four hydrogens), and those hydrogens keep their places.
bool KxPlaceHydrogens2D(KxMolBase& mol, KxAtomBase& atom);

}  // namespace KxChem
