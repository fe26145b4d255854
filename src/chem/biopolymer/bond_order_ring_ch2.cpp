// Whether a flat six ring holds its unsaturation with its CH2 out.
//
// A flat six ring makes its carbons of two bonds trigonal unless their
// lengths and angles say tetrahedral and the ring pairs up without them: a
// benzene's, a pyridine's or a pyridinium's ring that a poorly refined
// structure stretched at one CH is by far the likelier otherwise. A C=O or
// C=N out of the ring shows the pairing (KxTetrahedralByLength), but a
// CH2 between two fused rings holds none (a dihydroberberine's, a
// tetralin's beside an anhydride): there the ring's other atoms, all fusion
// atoms, pair up over bonds not in the single range, as no benzene or
// pyridine with one CH out can.
#include <array>

#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// What a ring atom asks of the pairing.
enum class Pairing : uint8_t { Out, Needs, Free, Fails };

bool HoldsDoubleOutOfRings(const OrderState& s, const KxAtomBase* a) {
  bool out = false;
  s.ForEachBond(a, [&](const KxBondBase* b) {
    out = out || (!s.InRing(b) && KxOrderByLength(s, b) == KxLengthSays::Double);
  });
  return out;
}

Pairing PairingOf(const OrderState& s, const KxAtomBase* a) {
  const unsigned int z = s.Z(a);
  const unsigned int degree = KxHeavyDegree(s, a);
  if (z == 6 && degree == 2 && s.hyb[s.Idx(a)] == 3 && KxBondsSayTetrahedral(s, a)) return Pairing::Out;
  // An atom that keeps its tetrahedral centre breaks the ring as a CH2
  // does; a nitrogen of three bonds or an ether's O or S takes no partner.
  if (s.hyb[s.Idx(a)] == 3 && s.Degree(a) >= 3) return Pairing::Out;
  if ((z == 7 && degree >= 3) || KxIsRingEther(s, a)) return Pairing::Out;
  // Only between fused rings: a lone benzene or pyridinium ring stretched at
  // two CH, or at the CH opposite its N+, pairs up as well, and is by far
  // the likelier.
  if ((z != 6 && z != 7) || KxRingBondCount(s, a) < 3) return Pairing::Fails;
  return HoldsDoubleOutOfRings(s, a) ? Pairing::Free : Pairing::Needs;
}

// Whether the ring bond a-b may hold the pair: not in the single range.
bool PairsOverBond(const OrderState& s, const KxAtomBase* a, const KxAtomBase* b) {
  bool pairs = false;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    pairs = pairs || (s.Nbr(bond, a) == b && KxOrderByLength(s, bond) != KxLengthSays::Single);
  });
  return pairs;
}

}  // namespace

bool KxSixRingPairsWithoutCh2(const OrderState& s, const std::vector<KxAtomBase*>& ring) {
  const size_t n = ring.size();
  std::array<Pairing, 6> kind{};
  if (n != kind.size()) return false;
  size_t start = n;
  bool ch2 = false;
  for (size_t i = 0; i < n; ++i) {
    kind[i] = PairingOf(s, ring[i]);
    if (kind[i] == Pairing::Fails) return false;
    if (kind[i] == Pairing::Out && start == n) start = i;
    ch2 = ch2 || (kind[i] == Pairing::Out && s.Z(ring[i]) == 6 && KxHeavyDegree(s, ring[i]) == 2);
  }
  if (!ch2) return false;
  // Along the ring from a CH2, each stretch between atoms that take no
  // partner pairs up on its own: the state says whether the atom before is
  // unpaired and may pair (1) or must (2).
  unsigned int reach = 1U << 0;
  for (size_t k = 1; k <= n; ++k) {
    const size_t i = (start + k) % n;
    if (kind[i] == Pairing::Out) {
      if (!(reach & 3U)) return false;  // an atom before it left without its partner
      reach = 1U << 0;
      continue;
    }
    const bool pairable = PairsOverBond(s, ring[(i + n - 1) % n], ring[i]);
    const unsigned int self = kind[i] == Pairing::Needs ? 2 : 1;
    unsigned int next = 0;
    for (int state = 0; state < 3; ++state) {
      if (!(reach & (1U << state))) continue;
      if (state != 0 && pairable) next |= 1U << 0;
      if (state != 2) next |= 1U << self;
    }
    reach = next;
    if (!reach) return false;
  }
  return true;
}

}  // namespace KxChem::bond_orders_internal
