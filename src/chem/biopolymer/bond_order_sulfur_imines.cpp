// The S=N of a sulfilimine or a sulfoximine: a sulfur of three or four
// bonds whose bonds so far leave it an odd valence takes its double bond to
// the nitrogen as short as one.
#include <cmath>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// Length (angstrom) up to which an S-N is a double bond. In force-field
// geometry a sulfoximine's or a sulfilimine's S=N is 1.52 to 1.61
// angstrom, while the single S-N of a sulfonamide or a sulfenamide is 1.65
// and more (1.72 beside an N=S).
constexpr double kSulfurImine2 = 1.62 * 1.62;

}  // namespace

void KxAssignSulfurImine(OrderState& s, const KxAtomBase* sulfur) {
  if (s.Z(sulfur) != 16 || sulfur->GetFormalCharge() != 0) return;
  unsigned int valence = 0;
  s.ForEachBond(sulfur, [&](const KxBondBase* b) { valence += s.Order(b); });
  // S(C)(C)N and S(=O)(C)(C)N: an even valence (a sulfoxide, a sulfone, a
  // sulfonamide) needs no further double bond.
  if (valence != 3 && valence != 5) return;
  KxBondBase* best = nullptr;
  double bestD2 = kSulfurImine2;
  s.ForEachBond(sulfur, [&](KxBondBase* b) {
    const KxAtomBase* n = s.Nbr(b, sulfur);
    if (!n || s.Z(n) != 7 || s.Degree(n) > 2 || n->GetFormalCharge() != 0 || s.Order(b) != 1) return;
    // The nitrogen's other bond must be one that cannot be its double bond
    // from its own rules (an azo N or a nitroso O beside it), or which rule
    // ran first would decide.
    bool open = true;
    s.ForEachBond(n, [&](const KxBondBase* nb) {
      const KxAtomBase* x = s.Nbr(nb, n);
      if (x == sulfur || !x) return;
      if (s.Order(nb) != 1) open = false;
      if (s.Z(x) == 7 && s.Degree(x) == 2) open = false;
      if (s.Z(x) == 8 && s.Degree(x) == 1) open = false;
    });
    const double d2 = KxGetDistance2(s.mol, sulfur, n);
    if (open && d2 < bestD2) {
      best = b;
      bestD2 = d2;
    }
  });
  if (!best) return;
  best->SetOrder(2);
  s.Unsat(s.Nbr(best, sulfur)) = 0;
}

}  // namespace KxChem::bond_orders_internal
