// Whether a flat six ring holds its unsaturation with its CH2 out.
//
// A flat six ring makes its carbons of two bonds trigonal unless their
// lengths and angles say tetrahedral and the ring pairs up without them: a
// benzene's, a pyridine's or a pyridinium's ring that a poorly refined
// structure stretched at one CH is by far the likelier otherwise. A C=O or
// C=N out of the ring shows the pairing (KxTetrahedralByLength), but a
// CH2 between two fused rings holds none (a dihydroberberine's, a
// tetralin's beside an anhydride): there the ring's atoms pair up over bonds
// not in the single range, as no benzene or pyridine with one CH out can.
// An atom that only this ring holds (a CH, an NH or N of two bonds) pairs
// only over a bond plainly as short as a double one, and only in a ring
// fused on two atoms or more with one CH2: a tetrahydrotriazine's C=N and
// C=C beside its NCH2N, a dihydropterin's C=N beside its CH2-NH. Deposited
// ligands hold aromatic rings flat with one or more CH stretched to single
// bonds, a lone pyridinium too, so there the ring must also pucker as a CH2
// puckers it, or hold a nitrogen of three bonds that a trigonal CH2 would
// leave charged (a dihydroberberine's). A lone ring, no atom of it shared,
// pairs so too where its one CH2 is tetrahedral with both bonds in the
// single range (an NADH's dihydropyridine): no reading with that carbon
// trigonal keeps its double bonds off the single range.
#include <array>
#include <numbers>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// What a ring atom asks of the pairing.
enum class Pairing : uint8_t { Out, Needs, Free, Fails };

// How far towards a single bond's length (KxSingleLikeness) a bond of an
// atom that only this ring holds may lie and still pair it: 1.37 for a
// C-C, 1.32 for a C-N, below every aromatic ring's bonds.
constexpr double kPlainlyDouble = 0.2;

// The ring torsion sum (degrees) from which a six ring puckers as a CH2
// makes it: a deposited aromatic ring lies within a few degrees of its
// plane, a dihydropterin's or a tetrahydrotriazine's at 40-55.
constexpr double kPuckered = 20.0;

bool BothBondsSingle(const OrderState& s, const KxAtomBase* a) {
  unsigned int singles = 0;
  s.ForEachBond(a, [&](const KxBondBase* b) { singles += KxOrderByLength(s, b) == KxLengthSays::Single ? 1 : 0; });
  return singles == 2;
}

bool HoldsDoubleOutOfRings(const OrderState& s, const KxAtomBase* a) {
  bool out = false;
  s.ForEachBond(a, [&](const KxBondBase* b) {
    out = out || (!s.InRing(b) && KxOrderByLength(s, b) == KxLengthSays::Double);
  });
  return out;
}

// `own`: whether only this ring holds the atom (fewer than three ring bonds).
Pairing PairingOf(const OrderState& s, const KxAtomBase* a, bool& own) {
  const unsigned int z = s.Z(a);
  const unsigned int degree = KxHeavyDegree(s, a);
  own = false;
  // A CH2 by its angle, or by both its bonds' lengths whatever its angle
  // (bent to 115-118 degrees in a flat ring, as the ring pulls it).
  if (z == 6 && degree == 2 && KxBondsSayTetrahedral(s, a) && (s.hyb[s.Idx(a)] == 3 || BothBondsSingle(s, a)))
    return Pairing::Out;
  // An atom that keeps its tetrahedral centre breaks the ring as a CH2
  // does; a nitrogen of three bonds or an ether's O or S takes no partner.
  if (s.hyb[s.Idx(a)] == 3 && s.Degree(a) >= 3) return Pairing::Out;
  if ((z == 7 && degree >= 3) || KxIsRingEther(s, a)) return Pairing::Out;
  if (z != 6 && z != 7) return Pairing::Fails;
  own = KxRingBondCount(s, a) < 3;
  // A nitrogen of two bonds left without a partner holds a hydrogen; with
  // both its bonds single too the ring is no conjugated one with a CH2 out.
  if (z == 7) return own && BothBondsSingle(s, a) ? Pairing::Fails : Pairing::Free;
  return HoldsDoubleOutOfRings(s, a) ? Pairing::Free : Pairing::Needs;
}

// Whether the ring bond a-b may hold the pair: not in the single range,
// and plainly double where `plain`.
bool PairsOverBond(const OrderState& s, const KxAtomBase* a, const KxAtomBase* b, bool plain) {
  bool pairs = false;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    pairs = pairs || (s.Nbr(bond, a) == b && KxOrderByLength(s, bond) != KxLengthSays::Single &&
                      (!plain || KxSingleLikeness(s, bond) <= kPlainlyDouble));
  });
  return pairs;
}

}  // namespace

bool KxSixRingPairsWithoutCh2(const OrderState& s, const std::vector<KxAtomBase*>& ring) {
  const size_t n = ring.size();
  std::array<Pairing, 6> kind{};
  std::array<bool, 6> own{};
  if (n != kind.size()) return false;
  size_t start = n;
  unsigned int ch2 = 0;
  bool owned = false;
  bool charged = false;  // a nitrogen of three bonds
  unsigned int fusion = 0;
  const KxAtomBase* methylene = nullptr;
  for (size_t i = 0; i < n; ++i) {
    kind[i] = PairingOf(s, ring[i], own[i]);
    if (kind[i] == Pairing::Fails) return false;
    if (kind[i] == Pairing::Out && start == n) start = i;
    const unsigned int z = s.Z(ring[i]);
    const unsigned int degree = KxHeavyDegree(s, ring[i]);
    const bool isCh2 = kind[i] == Pairing::Out && z == 6 && degree == 2;
    ch2 += isCh2 ? 1 : 0;
    if (isCh2) methylene = ring[i];
    // A CH2 by its lengths alone asks what an atom of this ring alone does.
    owned = owned || (kind[i] != Pairing::Out && own[i]) || (isCh2 && s.hyb[s.Idx(ring[i])] != 3);
    charged = charged || (z == 7 && degree == 3);
    fusion += KxRingBondCount(s, ring[i]) >= 3 ? 1 : 0;
  }
  if (ch2 == 0) return false;
  // A lone ring's CH2 by its angle and both its bonds' lengths. Its
  // nitrogens of two bonds pair as its carbons do: left unpaired, each
  // would make the ring a dihydropyridine with an NH where a pyridine
  // stretched at one CH reads as well.
  const bool lone = fusion == 0 && ch2 == 1 && s.hyb[s.Idx(methylene)] == 3 && KxAllBondsInSingleRange(s, methylene);
  for (size_t i = 0; i < n && lone; ++i)
    if (s.Z(ring[i]) == 7 && kind[i] == Pairing::Free && !HoldsDoubleOutOfRings(s, ring[i])) kind[i] = Pairing::Needs;
  if (owned && !lone) {
    if (fusion < 2 || ch2 != 1) return false;
    double torsions = 0.0;
    for (size_t i = 0; i < n && !charged; ++i)
      torsions += KxGetAbsTorsion(s.mol, ring[i], ring[(i + 1) % n], ring[(i + 2) % n], ring[(i + 3) % n]);
    if (!charged && torsions * (180.0 / std::numbers::pi) < kPuckered) return false;
  }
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
    const size_t before = (i + n - 1) % n;
    const bool pairable = PairsOverBond(s, ring[before], ring[i], !lone && (own[before] || own[i]));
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
