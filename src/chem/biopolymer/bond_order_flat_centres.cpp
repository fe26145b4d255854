// Whether an atom's coordinates rule out a tetrahedral centre.
#include <numbers>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// Sum of the three bond angles (355 degrees, in radians) above which a
// centre counts as flat. A tetrahedral centre sums to about 328 degrees; of
// the carbons with three heavy neighbours in some 14,000 ligands of the
// PDB, 98 % of those their records make tetrahedral stay below it, and 99.5 %
// of the trigonal ones above it.
constexpr double kFlatAngleSum = 355.0 * std::numbers::pi / 180.0;

}  // namespace

bool KxIsFlatThreeBondCentre(const KxMolBase& mol, const KxAtomBase* atom) {
  if (!atom || atom->GetExplicitDegree() != 3) return false;
  const KxLiveBonds bonds(*atom);
  if (bonds.size() != 3) return false;
  const KxAtomBase* n[3] = {bonds[0]->GetNbr(atom), bonds[1]->GetNbr(atom), bonds[2]->GetNbr(atom)};
  if (!n[0] || !n[1] || !n[2]) return false;
  const double sum =
      KxGetAngle(mol, n[0], atom, n[1]) + KxGetAngle(mol, n[0], atom, n[2]) + KxGetAngle(mol, n[1], atom, n[2]);
  return sum > kFlatAngleSum;
}

}  // namespace KxChem::bond_orders_internal
