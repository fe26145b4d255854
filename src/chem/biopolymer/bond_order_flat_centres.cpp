// Whether an atom's coordinates rule out a tetrahedral centre.
#include <array>
#include <numbers>
#include <span>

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
  float c[3] = {}, p[3][3] = {};  // an atom refused reads as the origin
  mol.GetCoords(atom, c);
  for (int k = 0; k < 3; ++k) {
    const KxAtomBase* nbr = bonds[k]->GetNbr(atom);
    if (!nbr) return false;
    mol.GetCoords(nbr, p[k]);
  }
  const double sum = KxAngle(p[0], c, p[1]) + KxAngle(p[0], c, p[2]) + KxAngle(p[1], c, p[2]);
  return sum > kFlatAngleSum;
}

uint8_t KxOwnAngleHyb(const OrderState& s, const KxAtomBase* atom) {
  const unsigned int deg = s.Degree(atom);
  if (deg < 2) return 0;
  float at[3] = {}, p[3] = {};
  s.mol.GetCoords(atom, at);
  KxSmallList<std::array<double, 3>, 8> vecs;
  s.ForEachBond(atom, [&](const KxBondBase* bond) {
    s.mol.GetCoords(s.Nbr(bond, atom), p);
    vecs.push_back({double(p[0]) - at[0], double(p[1]) - at[1], double(p[2]) - at[2]});
  });
  return KxBondAngleHyb(std::span<const std::array<double, 3>>(vecs.data(), vecs.size()), deg);
}

}  // namespace KxChem::bond_orders_internal
