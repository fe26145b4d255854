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
// pyridine with one CH out can. In a lone ring its lengths alone decide,
// where both the CH2's bonds lie in the single range (an NADH's
// dihydropyridine): the ring then holds no reading with a double bond at
// the CH2 that its lengths allow.
#include <array>

#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// What a ring atom asks of the pairing.
enum class Pairing : uint8_t { Out, Needs, Free, Fails };

bool HoldsDoubleOutOfRings(const OrderState& s, const KxAtomBase* a) {
  bool out = false;
  s.ForEachBond(a, [&](const KxBondBase* b) {
    out = out || (!s.InRing(b) && KxOrderByLength(s.mol, b) == KxLengthSays::Double);
  });
  return out;
}

bool IsTetrahedralCh2(const OrderState& s, const KxAtomBase* a) {
  return s.Z(a) == 6 && KxHeavyDegree(s, a) == 2 && s.hyb[s.Idx(a)] == 3 && KxBondsSayTetrahedral(s, a);
}

// `lone`: a ring that shares no atom with another, whose one CH2 has every
// bond in the single range: its atoms may pair too (a 1,4-dihydropyridine's
// C=C of 1.34 A beside its CH2's C-C of 1.50 and more), for no reading with
// that carbon trigonal keeps its double bond off the single range.
Pairing PairingOf(const OrderState& s, const KxAtomBase* a, bool lone) {
  const unsigned int z = s.Z(a);
  const unsigned int degree = KxHeavyDegree(s, a);
  if (IsTetrahedralCh2(s, a)) return Pairing::Out;
  // An atom that keeps its tetrahedral centre breaks the ring as a CH2
  // does; a nitrogen of three bonds or an ether's O or S takes no partner.
  if (s.hyb[s.Idx(a)] == 3 && s.Degree(a) >= 3) return Pairing::Out;
  if ((z == 7 && degree >= 3) || KxIsRingEther(s, a)) return Pairing::Out;
  // Only between fused rings unless `lone`: a lone benzene or pyridinium
  // ring stretched at two CH, or at the CH opposite its N+, pairs up as
  // well, and is by far the likelier while a bond of the CH stays short of
  // the single range.
  if ((z != 6 && z != 7) || (!lone && KxRingBondCount(s, a) < 3)) return Pairing::Fails;
  return HoldsDoubleOutOfRings(s, a) ? Pairing::Free : Pairing::Needs;
}

// Whether the ring bond a-b may hold the pair: not in the single range.
bool PairsOverBond(const OrderState& s, const KxAtomBase* a, const KxAtomBase* b) {
  bool pairs = false;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    pairs = pairs || (s.Nbr(bond, a) == b && KxOrderByLength(s.mol, bond) != KxLengthSays::Single);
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
  // A lone ring (no atom of it shared) with one such CH2, all its bonds in
  // the single range.
  unsigned int lengthCh2 = 0;
  bool lone = true;
  for (const KxAtomBase* a : ring) {
    lone = lone && KxRingBondCount(s, a) < 3;
    if (IsTetrahedralCh2(s, a)) lengthCh2 += KxAllBondsInSingleRange(s, a) ? 1 : 2;
  }
  lone = lone && lengthCh2 == 1;
  for (size_t i = 0; i < n; ++i) {
    kind[i] = PairingOf(s, ring[i], lone);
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
