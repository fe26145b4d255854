// Carbons of flat five-membered rings whose bonds are all of single length.
//
// A ring atom whose bonds are too long to be multiple stays tetrahedral only
// where it sits out of its ring's plane (KxSettleSingleBondedAtoms): a
// structure refined with planarity restrained and lengths free stretches an
// aromatic ring's bonds while keeping it flat. A five-membered ring fused to
// a flat system stays flat around its CH2 all the same (a dihydroimidazole
// fused to a benzimidazole, an indoline, an indoxyl), so there flatness
// tells nothing and the ring step took the CH2-CH2 of 1.53 angstrom for an
// aromatic CH=CH. Lengths decide such a carbon when they stand out within
// the ring: the carbon's own bonds at least as long as single bonds of their
// elements (C-C 1.50, C-N 1.46, C-O 1.41) and another bond of the same ring
// shorter than any single bond. A stretched aromatic ring stretches all its
// bonds, not the two at one atom alone.
#include <array>

#include "chem/biopolymer/bond_orders_internal.h"

namespace KxChem::bond_orders_internal {

namespace {

// The single-likeness (KxSingleLikeness) below which a bond is shorter
// than any plain single bond of its elements (C-C 1.48, C-N 1.43, C-O 1.38
// angstrom): aromatic, conjugated or double.
constexpr double kShorterThanSingle = 0.85;

bool IsShorterThanSingle(const OrderState& s, const KxBondBase* bond) {
  return KxSingleLikeness(s, bond) < kShorterThanSingle;  // false for a pair without lengths
}

// Every bond of `a` to a heavy atom at least as long as a single bond of its
// elements; a pair without lengths (C-Cl) does not count as single.
bool AllBondsAtSingleLength(const OrderState& s, const KxAtomBase* a) {
  bool all = true;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    const KxAtomBase* nbr = s.Nbr(bond, a);
    if (all && nbr && s.Z(nbr) != 1) all = KxSingleLikeness(s, bond) >= 1.0;
  });
  return all;
}

// Whether `x` takes no double bond uncharged: a nitrogen of three heavy
// neighbours, an oxygen or sulphur of two.
bool TakesNoDoubleBond(const OrderState& s, const KxAtomBase* x) {
  const unsigned int z = s.Z(x);
  const unsigned int degree = KxHeavyDegree(s, x);
  return (z == 7 && degree >= 3) || ((z == 8 || z == 16) && degree >= 2);
}

bool IsTwoConnectedNitrogen(const OrderState& s, const KxAtomBase* x) {
  return s.Z(x) == 7 && KxHeavyDegree(s, x) == 2;
}

// Whether ring neighbour `b` would be left without a partner for a double
// bond were `a` tetrahedral; `e` is the other ring neighbour of `a`. A
// carbon, or a nitrogen of two heavy neighbours, needs one unless its own
// bonds are all of single length; its partner is an atom it holds at a
// length shorter than single that takes a double bond uncharged.
//
// In deposited coordinates one CH of an aromatic CH=CH or CH=N can stretch
// to single lengths while its neighbour stays a little short of them; made
// tetrahedral, it leaves that neighbour to pair with a ring-fusion nitrogen
// of three bonds, which takes a charge no record holds. A carbon with no
// bond shorter than single may stay saturated beside it only as a ring CH2
// is found: every other neighbour one that takes no double bond (a nitrogen
// of three bonds, a thioether sulphur) or a fusion atom whose other ring
// holds its double bond (not a ring carbon with an exocyclic double bond,
// which a stretched pyrrole's substituted carbon seems to hold), and the
// ring's imine nitrogen, if any, not beside `a` (an imidazole's CH=CH-N=
// stretched reads as CH2-CH2-N= otherwise).
bool LeftWithoutPartner(const OrderState& s, const KxAtomBase* b, const KxAtomBase* a, const KxAtomBase* e) {
  const unsigned int z = s.Z(b);
  if ((z != 6 && z != 7) || (z == 7 && KxHeavyDegree(s, b) >= 3) || AllBondsAtSingleLength(s, b)) return false;
  bool partner = false;
  bool shortBond = false;
  bool saturatedNbrs = true;
  s.ForEachBond(b, [&](const KxBondBase* bx) {
    const KxAtomBase* x = s.Nbr(bx, b);
    if (partner || !x || x == a || s.Z(x) == 1) return;
    saturatedNbrs = saturatedNbrs && (KxRingBondCount(s, x) >= 3 || TakesNoDoubleBond(s, x));
    if (!IsShorterThanSingle(s, bx)) return;
    shortBond = true;
    partner = !TakesNoDoubleBond(s, x);
  });
  if (partner) return false;
  if (z == 7 || shortBond || !saturatedNbrs) return true;
  return e && IsTwoConnectedNitrogen(s, e);
}

// The single-likeness from which a carbon's bond counts as nearly single
// (C-C 1.48, C-N 1.44 angstrom) where another bond of the carbon lies in the
// single range: a pyrazoline's CH2 beside its ring C=C of 1.50.
constexpr double kNearlySingle = 0.9;
// Most of the way from a double bond's length to a single one's, as for a
// six ring's CH2 (KxTetrahedralByLength).
constexpr double kMostlySingle = 0.75;
// Beyond this single-likeness (C-C 1.58, C-N 1.55 angstrom) a bond is none
// that a refinement held, and says nothing of the atom's order.
constexpr double kPlausiblySingle = 1.5;

// A carbon of two heavy bonds, both ring bonds, one in the single range
// (KxOrderLengthRange) and both at least `near` single-like.
bool IsTwoBondSingleCarbon(const OrderState& s, const KxAtomBase* x, double near) {
  if (s.Z(x) != 6 || KxHeavyDegree(s, x) != 2) return false;
  bool ring = true;
  bool single = false;
  bool nearly = true;
  s.ForEachBond(x, [&](const KxBondBase* bond) {
    const KxAtomBase* y = s.Nbr(bond, x);
    if (!y || s.Z(y) == 1) return;
    ring = ring && s.InRing(bond);
    single = single || KxOrderByLength(s, bond) == KxLengthSays::Single;
    const double likeness = KxSingleLikeness(s, bond);
    nearly = nearly && likeness >= near && likeness <= kPlausiblySingle;  // false for a pair without lengths
  });
  return ring && single && nearly;
}

// The five-membered ring a-r[1]-r[2]-r[3]-r[4] over ring bonds through a
// carbon of two ring bonds, in `r` (r[0] = a); false where there is none.
bool FiveRingThrough(const OrderState& s, const KxAtomBase* a, std::array<const KxAtomBase*, 5>& r) {
  KxSmallList<const KxAtomBase*, 2> ends;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    const KxAtomBase* b = s.Nbr(bond, a);
    if (b && s.Z(b) != 1 && s.InRing(bond)) ends.push_back(b);
  });
  if (ends.size() != 2) return false;
  const KxAtomBase* b = ends[0];
  const KxAtomBase* e = ends[1];
  bool found = false;
  s.ForEachBond(b, [&](const KxBondBase* bc) {
    const KxAtomBase* c = s.Nbr(bc, b);
    if (found || !c || c == a || c == e || !s.InRing(bc)) return;
    s.ForEachBond(e, [&](const KxBondBase* ed) {
      const KxAtomBase* d = s.Nbr(ed, e);
      if (found || !d || d == a || d == b || d == c || !s.InRing(ed)) return;
      s.ForEachBond(c, [&](const KxBondBase* cd) {
        if (!found && s.Nbr(cd, c) == d && s.InRing(cd)) {
          r = {a, b, c, d, e};
          found = true;
        }
      });
    });
  });
  return found;
}

const KxBondBase* BondBetween(const OrderState& s, const KxAtomBase* x, const KxAtomBase* y) {
  const KxBondBase* found = nullptr;
  s.ForEachBond(x, [&](const KxBondBase* bond) {
    if (s.Nbr(bond, x) == y) found = bond;
  });
  return found;
}

// Whether the five ring `r` through a lone CH2 r[0], both of whose bonds
// lie in the single range, holds the double bond beside it where the
// lengths put it: one ring neighbour of r[0] takes no double bond, so a
// trigonal r[0] could pair only across a bond of single length, and the
// other is a carbon of two heavy bonds whose bond on along the ring is the
// nearest its double length of its partner's bonds (an imidazoline's CH=N
// of 1.30 A beside that N's C-N of 1.37). A fused azole's CH that a poorly
// refined structure stretched so keeps its neighbour's partner nearer the
// fused ring, or lies beside no atom without a double bond.
bool DoubleBondBesideByLength(const OrderState& s, const std::array<const KxAtomBase*, 5>& r) {
  if (!KxAllBondsInSingleRange(s, r[0])) return false;
  for (const size_t i : {size_t{1}, size_t{4}}) {
    const KxAtomBase* x = r[i];
    const KxAtomBase* y = r[i == 1 ? 2 : 3];
    if (!TakesNoDoubleBond(s, r[i == 1 ? 4 : 1]) || s.Z(x) != 6 || KxHeavyDegree(s, x) != 2 ||
        TakesNoDoubleBond(s, y))
      continue;
    const KxBondBase* xy = BondBetween(s, x, y);
    if (!xy || KxOrderByLength(s, xy) == KxLengthSays::Single) continue;
    const double own = KxSingleLikeness(s, xy);
    bool nearest = own == own;  // false for a pair without lengths
    s.ForEachBond(y, [&](const KxBondBase* yz) {
      const KxAtomBase* z = s.Nbr(yz, y);
      nearest = nearest && (yz == xy || !z || s.Z(z) == 1 || !(KxSingleLikeness(s, yz) <= own));
    });
    if (nearest) return true;
  }
  return false;
}

}  // namespace

bool KxFlatFiveRingHoldsSingleAtom(const OrderState& s, const KxAtomBase* a) {
  if (s.Z(a) != 6 || !AllBondsAtSingleLength(s, a)) return false;
  KxSmallList<const KxAtomBase*, 4> ringNbrs;
  bool strands = false;
  s.ForEachBond(a, [&](const KxBondBase* ab) {
    const KxAtomBase* b = s.Nbr(ab, a);
    if (b && s.InRing(ab)) ringNbrs.push_back(b);
  });
  // Each ring neighbour is judged with the other beside it (a carbon of two
  // ring bonds); a third ring bond leaves no one other.
  for (const KxAtomBase* b : ringNbrs) {
    const KxAtomBase* e = nullptr;
    for (const KxAtomBase* n : ringNbrs)
      if (n != b) e = n;
    strands = strands || LeftWithoutPartner(s, b, a, ringNbrs.size() == 2 ? e : nullptr);
  }
  if (strands) return false;
  auto isRingNbr = [&](const KxAtomBase* x) {
    for (const KxAtomBase* n : ringNbrs)
      if (n == x) return true;
    return false;
  };
  // Five rings a-b-c-d-e over ring bonds, b and e ring neighbours of `a`:
  // fused to another ring (one of their atoms holds a third ring bond), with
  // a bond away from `a` shorter than single.
  bool found = false;
  for (const KxAtomBase* b : ringNbrs) {
    s.ForEachBond(b, [&](const KxBondBase* bc) {
      const KxAtomBase* c = s.Nbr(bc, b);
      if (found || !c || c == a || !s.InRing(bc)) return;
      s.ForEachBond(c, [&](const KxBondBase* cd) {
        const KxAtomBase* d = s.Nbr(cd, c);
        if (found || !d || d == b || d == a || isRingNbr(d) || !s.InRing(cd)) return;
        s.ForEachBond(d, [&](const KxBondBase* de) {
          const KxAtomBase* e = s.Nbr(de, d);
          if (found || !e || e == c || e == b || !isRingNbr(e) || !s.InRing(de)) return;
          const bool fused = KxRingBondCount(s, a) > 2 || KxRingBondCount(s, b) > 2 || KxRingBondCount(s, c) > 2 ||
                             KxRingBondCount(s, d) > 2 || KxRingBondCount(s, e) > 2;
          found = fused && (IsShorterThanSingle(s, bc) || IsShorterThanSingle(s, cd) || IsShorterThanSingle(s, de));
        });
      });
    });
    if (found) break;
  }
  return found;
}

bool KxFiveRingHoldsSaturatedCarbon(const OrderState& s, const KxAtomBase* a) {
  // Hydrogens the file lists tell for themselves.
  if (s.Degree(a) != 2 || !IsTwoBondSingleCarbon(s, a, kMostlySingle)) return false;
  std::array<const KxAtomBase*, 5> r{};
  if (!FiveRingThrough(s, a, r)) return false;
  // The saturated run: `a`, and a ring neighbour of two bonds joined to it
  // in the single range (an imidazoline's CH2-CH2); one of each two so
  // joined nearly single at both bonds, the other most of the way at its
  // bond away (a CH2 beside a ring amide's nitrogen).
  const bool aNearly = IsTwoBondSingleCarbon(s, a, kNearlySingle);
  std::array<bool, 5> saturated{true, false, false, false, false};
  unsigned int run = 1;
  for (const size_t i : {size_t{1}, size_t{4}}) {
    const KxBondBase* bond = BondBetween(s, a, r[i]);
    if (!bond || KxOrderByLength(s, bond) != KxLengthSays::Single) continue;
    if (aNearly ? IsTwoBondSingleCarbon(s, r[i], kMostlySingle) : IsTwoBondSingleCarbon(s, r[i], kNearlySingle)) {
      saturated[i] = true;
      ++run;
    }
  }
  const bool placed = run == 1 && DoubleBondBesideByLength(s, r);
  if (!aNearly && run == 1 && !placed) return false;
  // A stretched aromatic ring does not say so: the run is two carbons
  // whose ring neighbours have two heavy bonds each or are an amide's N (an
  // imidazoline's NH and N=, its amidine as long as an aromatic ring's
  // bonds), or the rest of the ring holds a bond in the double range (a
  // pyrazoline's C=C, a 4H-pyrazole's N=N) away from the ring's fusion
  // atoms. Beside a fusion atom, the run or the lone CH2 may be a fused
  // azole's CH=CH that a poorly refined structure stretched (an
  // imidazothiazole's, a pyrroloquinoxaline's, a pyrazolopyrimidine's,
  // whose short bond is its fused ring's), the other ring then losing its
  // sextet.
  const auto closesRun = [&](const KxAtomBase* x) {
    if (KxHeavyDegree(s, x) == 2) return true;
    bool amide = false;
    if (s.Z(x) == 7)
      s.ForEachBond(x, [&](const KxBondBase* bond) {
        const KxAtomBase* y = s.Nbr(bond, x);
        amide = amide || (y && s.Z(y) == 6 && KxIsShortRingCarbonyl(s, y));
      });
    return amide;
  };
  size_t fwd = 1;
  size_t bwd = 4;
  while (fwd < 4 && saturated[fwd]) ++fwd;
  while (bwd > 1 && saturated[bwd]) --bwd;
  bool evidence = placed || (run > 1 && closesRun(r[fwd]) && closesRun(r[bwd]));
  for (size_t i = 1; !evidence && i + 1 < 5; ++i) {
    if (saturated[i] || saturated[i + 1] || KxRingBondCount(s, r[i]) > 2 || KxRingBondCount(s, r[i + 1]) > 2) continue;
    const KxBondBase* bond = BondBetween(s, r[i], r[i + 1]);
    evidence = bond && KxOrderByLength(s, bond) == KxLengthSays::Double;
  }
  if (!evidence) return false;
  // And the rest of the ring pairs without it: every carbon of it that is
  // not tetrahedral has a partner for its double bond, over a bond shorter
  // than single, out of the ring or along the ring's remaining path
  // (matched along the path in order: an atom left unmatched before the
  // current one serves no later one).
  std::array<bool, 5> matched{};
  const auto canPair = [&](const KxAtomBase* x, const KxAtomBase* y) {
    const KxBondBase* bond = BondBetween(s, x, y);
    return bond && IsShorterThanSingle(s, bond) && !TakesNoDoubleBond(s, y) && !TakesNoDoubleBond(s, x);
  };
  for (size_t i = 1; i < 5; ++i) {
    const KxAtomBase* x = r[i];
    if (saturated[i] || matched[i] || s.Z(x) != 6 || s.hyb[s.Idx(x)] == 3) continue;
    bool outside = false;
    s.ForEachBond(x, [&](const KxBondBase* bond) {
      const KxAtomBase* y = s.Nbr(bond, x);
      if (outside || !y || s.Z(y) == 1) return;
      for (const KxAtomBase* q : r)
        if (q == y) return;
      outside = IsShorterThanSingle(s, bond) && !TakesNoDoubleBond(s, y);
    });
    if (outside) continue;
    if (i > 1 && !saturated[i - 1] && !matched[i - 1] && canPair(x, r[i - 1])) {
      matched[i - 1] = matched[i] = true;
    } else if (i + 1 < 5 && !saturated[i + 1] && canPair(x, r[i + 1])) {
      matched[i + 1] = matched[i] = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace KxChem::bond_orders_internal
