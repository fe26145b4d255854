// Ring carbonyls between two single ring bonds: quinones, quinone methides,
// phenalenones, phenoxazinones. A ring carbon of three bonds with a
// one-bond oxygen counts for the ring step as a phenol's carbon, one
// electron to a sextet, and a quinone ring of substituted or fused carbons
// adds up to six: it was read as the hydroquinone, two hydrogens too many.
// The lengths tell the two apart. A quinone's C=O is 1.21-1.24 A and its
// ring bonds to carbons are single ones between trigonal carbons, 1.46-1.50
// A; a phenol's C-O is 1.34-1.40 A, a phenolate's 1.26-1.29 A, and the
// ring bonds of either, aromatic, are 1.44 A at most.
#include <utility>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// Squared length below which a ring carbon's bond to a one-bond oxygen is
// a C=O (1.25 A): the longest such C=O of some 10,800 MMFF-optimised
// records is 1.243 A, the shortest phenolate C-O 1.255 A.
constexpr double kShortCarbonyl2 = 1.25 * 1.25;

// Squared length from which a bond between two ring carbons is single
// beside a carbonyl (1.445 A): an aromatic ring's bonds next to a phenol's
// or phenolate's carbon stay below 1.44 A, a quinone's and a 4-pyranone's
// next to their carbonyl carbon are 1.456 A and longer.
constexpr double kSingleBesideCarbonyl2 = 1.445 * 1.445;

// Where between a double (0) and a single (1) length a bond counts as able
// to be a double one: a fused benzo ring's bonds (1.40 A) and a quinone's
// C=C (1.34 A) are, a C-C of 1.46 A beside them is not.
constexpr double kNearerDouble = 0.5;

// The bond to the carbonyl oxygen of a ring carbon whose two ring bonds to
// carbons are single by their lengths, or null.
KxBondBase* CrossConjugatedCarbonyl(const OrderState& s, const KxAtomBase* c) {
  if (s.Z(c) != 6 || s.Degree(c) != 3 || !s.InRing(c) || s.hyb[s.Idx(c)] != 2 || !s.unsat[s.Idx(c)]) return nullptr;
  // A one-bond oxygen out of the ring first: most ring carbons have none,
  // and need no length measured.
  bool oxygen = false;
  s.ForEachBond(c, [&](const KxBondBase* bond) {
    const KxAtomBase* x = s.Nbr(bond, c);
    oxygen = oxygen || (x && !s.InRing(bond) && s.Z(x) == 8 && s.Degree(x) == 1);
  });
  if (!oxygen || KxHoldsMultipleBond(s, c)) return nullptr;
  KxBondBase* carbonyl = nullptr;
  unsigned int ringBonds = 0;
  bool fits = true;
  s.ForEachBond(c, [&](KxBondBase* bond) {
    const KxAtomBase* x = s.Nbr(bond, c);
    if (!fits || !x) return;
    const double d2 = KxGetDistance2(s.mol, c, x);
    if (s.InRing(bond)) {
      ++ringBonds;
      fits = s.Z(x) == 6 && d2 >= kSingleBesideCarbonyl2;
    } else {
      fits = !carbonyl && s.Z(x) == 8 && s.Degree(x) == 1 && s.unsat[s.Idx(x)] && !KxHoldsMultipleBond(s, x) &&
             d2 < kShortCarbonyl2;
      carbonyl = bond;
    }
  });
  return fits && ringBonds == 2 ? carbonyl : nullptr;
}

// Whether the atom holds a double bond to an N, O or S, as the group rules
// place them on lactams, lactones and their kin.
bool HoldsHeteroDouble(const OrderState& s, const KxAtomBase* a) {
  bool hetero = false;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    const unsigned int z = s.Z(s.Nbr(bond, a));
    hetero = hetero || (s.Order(bond) > 1 && (z == 7 || z == 8 || z == 16));
  });
  return hetero;
}

}  // namespace

// A ring C4=O beside a C3 whose only short bond goes to a C2 that the amide
// rule gave the C=O would leave C3 to be read as a CH (the amide rule gives
// way where its own C-O is the longer and not in the double range, as a
// 4-quinolone-2-olate's is). Only a carbon partner over a
// ring bond, or over a bond to an atom in no ring, counts: the Kekule step
// and the exocyclic rule place those, while a C=N out of a ring is placed
// after the rings and only where they leave the carbon unpaired, and a
// C=C between two rings only by KxAssignDoublesBetweenRings, which runs
// first. An exocyclic C=N by its length (KxHoldsImineByLength) is placed
// by the ring step, and counts as a carbonyl does (an indirubin oxime's).
bool KxKeepsDoublePartner(const OrderState& s, const KxAtomBase* nbr, const KxAtomBase* from) {
  if (s.Z(nbr) != 6 || !s.unsat[s.Idx(nbr)] || KxHoldsMultipleBond(s, nbr) || KxIsShortRingCarbonyl(s, nbr) ||
      KxHoldsImineByLength(s, *nbr))
    return true;
  bool partner = false;
  s.ForEachBond(nbr, [&](const KxBondBase* bond) {
    const KxAtomBase* x = s.Nbr(bond, nbr);
    if (partner || !x || x == from || s.Z(x) != 6 || !s.unsat[s.Idx(x)] || KxHoldsMultipleBond(s, x)) return;
    if (!s.InRing(bond) && s.InRing(x)) return;
    partner = KxSingleLikeness(s, bond) < kNearerDouble;
  });
  return partner;
}

void KxAssignCrossConjugatedCarbonyls(OrderState& s, const std::vector<KxAtomBase*>& atoms) {
  std::vector<std::pair<const KxAtomBase*, KxBondBase*>> found;
  for (const KxAtomBase* c : atoms)
    if (KxBondBase* carbonyl = CrossConjugatedCarbonyl(s, c)) found.emplace_back(c, carbonyl);
  if (found.empty()) return;
  // Judged on the orders as the group rules left them: an ortho-quinone's
  // two carbonyls each count on the other, whichever comes first. A
  // carbonyl given up gives up a neighbour that counted on it, until none
  // changes.
  std::vector<uint8_t> candidate(s.hyb.size(), 0);
  for (const auto& f : found) candidate[s.Idx(f.first)] = 1;
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& f : found) {
      const KxAtomBase* c = f.first;
      const KxBondBase* carbonyl = f.second;
      if (!candidate[s.Idx(c)]) continue;
      // A ring neighbour that the group rules made a lactam's or lactone's
      // carbonyl carbon (a 3-hydroxypyridazin-4-one's, whose ring C=N a
      // crystal structure may stretch) leaves the tautomer to the ring step.
      bool kept = true;
      s.ForEachBond(c, [&](const KxBondBase* bond) {
        const KxAtomBase* nbr = s.Nbr(bond, c);
        if (!kept || bond == carbonyl || candidate[s.Idx(nbr)]) return;
        kept = !HoldsHeteroDouble(s, nbr) && KxKeepsDoublePartner(s, nbr, c);
      });
      if (kept) continue;
      candidate[s.Idx(c)] = 0;
      changed = true;
    }
  }
  for (const auto& [c, carbonyl] : found) {
    if (!candidate[s.Idx(c)]) continue;
    carbonyl->SetOrder(2);
    s.Unsat(s.Bgn(carbonyl)) = s.Unsat(s.End(carbonyl)) = 0;
  }
}

}  // namespace KxChem::bond_orders_internal
