// Alkynes bent by their ring. A cycloalkyne's C#C (a cyclooctyne's, one
// bridging two aromatic rings) keeps its triple bond's length, 1.19-1.22 A,
// while the ring bends its carbons to 150-160 degrees, below the angle that
// calls a carbon of two bonds linear: both read as trigonal, the ring step
// took them into the aromatic system beside them and the C#C read single.
// No double bond between carbons comes near that length (an allene's or a
// cumulene's C=C, the shortest, 1.26 A and more), so the bond marks both
// its carbons linear; the triple pass places it.
#include <numbers>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// The least angle (degrees) of a cycloalkyne's carbon: a cyclooctyne bends
// it to 155-160, a tighter ring fused to aromatic ones to 150. No ring of
// five or six, however poorly refined, opens an angle so far.
constexpr double kLeastAlkyneAngle = 140.0;

// Whether the carbon's bond other than `b` lies between the double and the
// single range of its elements (KxOrderByLength), the shortened single bond
// beside a triple one (1.40-1.48 A), at an angle to `b` no smaller ring
// opens. A poorly refined ring that puts a bond as short as a C#C beside
// another of double or single length is no alkyne's.
bool AlkyneEnd(const OrderState& s, const KxAtomBase* a, const KxBondBase* b) {
  const KxBondBase* out = nullptr;
  s.ForEachBond(a, [&](const KxBondBase* other) {
    if (other != b) out = other;
  });
  if (!out || KxOrderByLength(s, out) != KxLengthSays::Open) return false;
  const double angle = KxGetAngle(s.mol, s.Nbr(out, a), a, s.Nbr(b, a)) * (180.0 / std::numbers::pi);
  return angle >= kLeastAlkyneAngle;
}

}  // namespace

bool KxMarkBentAlkyne(OrderState& s, const KxAtomBase* a, const KxBondBase* b) {
  // Only a ring bends an alkyne.
  const KxAtomBase* c = s.Nbr(b, a);
  if (!c || !s.InRing(b) || s.Hyb(a) != 2 || s.Hyb(c) != 2) return false;
  if (s.Z(a) != 6 || s.Z(c) != 6 || s.Degree(a) != 2 || s.Degree(c) != 2) return false;
  if (!AlkyneEnd(s, a, b) || !AlkyneEnd(s, c, b)) return false;
  s.Hyb(a) = 1;
  s.Hyb(c) = 1;
  return true;
}

}  // namespace KxChem::bond_orders_internal
