#pragma once
// The rotatable-bond test behind KxBondBase::IsRotor and the rotor count
// (CountOf kind 5) of molecules.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// False for a ring bond, an order other than 1, or a missing end atom.
// Otherwise true when both ends pass the end test: no bond of order 3, and
// more than one counted connection. With `countHydrogens` every bond counts,
// plus the implicit hydrogens; without, only bonds to atoms that are not
// hydrogens. Reports nothing.
bool KxIsRotatableBond(const KxBondBase& bond, bool countHydrogens);

// KxIsRotatableBond with a stored option.
class KxIsRotor : public KxUnaryPredicate<KxBondBase> {
 public:
  explicit KxIsRotor(bool countHydrogens = false) : countHydrogens_(countHydrogens) {}
  bool operator()(const KxBondBase& bond) const override { return KxIsRotatableBond(bond, countHydrogens_); }
  KxIsRotor* CreateCopy() const override { return new KxIsRotor(countHydrogens_); }

 private:
  bool countHydrogens_;
};

}  // namespace KxChem
