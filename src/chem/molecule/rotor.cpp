#include "chem/molecule/rotor.h"

#include <memory>

namespace KxChem {
namespace {

// An alkyne or nitrile atom never makes a rotor; otherwise the atom needs a
// second connection besides the bond in question.
bool PassesEndTest(const KxAtomBase& atom, bool countHydrogens) {
  unsigned int count = 0;
  std::unique_ptr<KxIterBase<KxBondBase>> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& b = it->Current();
    if (b.GetOrder() == 3) return false;
    if (countHydrogens) {
      ++count;
    } else {
      const KxAtomBase* nbr = b.GetNbr(&atom);
      if (nbr && !nbr->IsHydrogen()) ++count;
    }
  }
  if (countHydrogens) count += atom.GetImplicitHCount();
  return count > 1;
}

}  // namespace

bool KxIsRotatableBond(const KxBondBase& bond, bool countHydrogens) {
  if (bond.IsInRing() || bond.GetOrder() != 1) return false;
  const KxAtomBase* bgn = bond.GetBgn();
  const KxAtomBase* end = bond.GetEnd();
  if (!bgn || !end) return false;
  return PassesEndTest(*bgn, countHydrogens) && PassesEndTest(*end, countHydrogens);
}

}  // namespace KxChem
