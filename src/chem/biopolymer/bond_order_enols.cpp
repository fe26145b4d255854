// Enols and enolates whose C=C the earlier rules gave to the C-O: the carbon
// beside it was left without a double bond, and would read as an sp3 CH
// (or CH2) where its coordinates are flat.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// Single-likeness (0 at the double, 1 at the single length of the pair)
// below which a C-C bond is nearer its double length than its single one:
// 1.42 angstrom. A carbon's bond to a flat carbon that holds no double bond
// is at least 1.46 (a bond between two conjugated carbons); the enol and
// enolate C=C the rules missed are 1.33 to 1.41.
constexpr double kDoubleSide = 0.5;

// Length (angstrom) up to which a C-O is a plain C=O: a ketone's, an acid's
// or an ester's, 1.20 to 1.23 angstrom, as deposited ligands hold them
// beside a carbon that a poor refinement left flat on a short C-C. An
// enolate's C-O is 1.244 and more, an enol's 1.33 to 1.37.
constexpr double kPlainCarbonyl = 1.235;

// A double bond holds the atoms on both its ends in one plane: every
// substituent torsion across it lies within this of 0 or 180 degrees (those
// of the enols missed stay within 16).
constexpr double kOffPlane = 30.0 * std::numbers::pi / 180.0;

// A neutral carbon of two or three bonds without a multiple bond: one that
// the hydrogen count fills up.
bool IsBareCarbon(const OrderState& s, const KxAtomBase* a) {
  if (s.Z(a) != 6) return false;
  const unsigned int deg = s.Degree(a);
  if (deg != 2 && deg != 3) return false;
  bool multiple = false;
  s.ForEachBond(a, [&](const KxBondBase* bond) { multiple = multiple || s.Order(bond) > 1; });
  return !multiple && a->GetFormalCharge() == 0;
}

// Whether a carbon's own angles rule out a tetrahedral centre: three
// neighbours flat around it, or one bond angle wide enough for a trigonal
// atom.
bool HasTrigonalAngles(const OrderState& s, const KxAtomBase* a) {
  return s.Degree(a) == 3 ? KxIsFlatThreeBondCentre(s.mol, a) : KxOwnAngleHyb(s, a) == 2;
}

// The double bond of a carbon to a neutral oxygen of one bond, when that is
// the carbon's only multiple bond; null otherwise.
KxBondBase* SoleCarbonylBond(const OrderState& s, const KxAtomBase* x) {
  if (s.Z(x) != 6) return nullptr;
  KxBondBase* carbonyl = nullptr;
  unsigned int multiple = 0;
  s.ForEachBond(x, [&](KxBondBase* bond) {
    const unsigned int order = s.Order(bond);
    if (order <= 1) return;
    ++multiple;
    const KxAtomBase* o = s.Nbr(bond, x);
    if (order == 2 && o && s.Z(o) == 8 && s.Degree(o) == 1 && o->GetFormalCharge() == 0) carbonyl = bond;
  });
  return multiple == 1 ? carbonyl : nullptr;
}

// No substituent of `a` or `b` lies out of the plane a double bond between
// them would hold them in.
bool IsFlatAcross(const OrderState& s, const KxAtomBase* a, const KxAtomBase* b) {
  bool flat = true;
  s.ForEachBond(a, [&](const KxBondBase* ap) {
    const KxAtomBase* p = s.Nbr(ap, a);
    if (!flat || !p || p == b) return;
    s.ForEachBond(b, [&](const KxBondBase* bq) {
      const KxAtomBase* q = s.Nbr(bq, b);
      if (!flat || !q || q == a || q == p) return;
      const double t = KxGetAbsTorsion(s.mol, p, a, b, q);
      flat = t < kOffPlane || t > std::numbers::pi - kOffPlane;
    });
  });
  return flat;
}

struct EnolMove {
  KxAtomBase* stranded;
  KxBondBase* alkene;    // the bare carbon's single bond to the carbonyl carbon
  KxBondBase* carbonyl;  // the C=O that gives its double bond to `alkene`
  double alkeneLike;
  double carbonylLike;
};

}  // namespace

std::vector<const KxBondBase*> KxStatedMultipleBonds(const OrderState& s, const std::vector<KxBondBase*>& bonds) {
  std::vector<const KxBondBase*> stated;
  for (const KxBondBase* b : bonds)
    if (s.Order(b) > 1) stated.push_back(b);
  std::sort(stated.begin(), stated.end());
  return stated;
}

void KxAssignEnolDoubles(OrderState& s, const std::vector<KxAtomBase*>& atoms, const std::vector<KxBondBase*>& bonds,
                         const std::vector<const KxBondBase*>& stated) {
  // Nothing changes an order before the moves are made: the carbons whose
  // one multiple bond is a C=O the file does not state (2), and their
  // neighbours (1, where not such a carbon too), are found from the double
  // bonds once. Most molecules hold none, and most atoms are no neighbour.
  const size_t numAtoms = s.hyb.size();
  std::vector<uint8_t> near;
  for (const KxBondBase* b : bonds) {
    if (s.Order(b) != 2) continue;
    // The elements first: most double bonds are a ring's C=C.
    const KxAtomBase* p = s.Bgn(b);
    const KxAtomBase* q = s.End(b);
    if (!p || !q) continue;
    const KxAtomBase* x = s.Z(p) == 6 && s.Z(q) == 8 ? p : s.Z(q) == 6 && s.Z(p) == 8 ? q : nullptr;
    if (!x || SoleCarbonylBond(s, x) != b) continue;
    if (std::binary_search(stated.begin(), stated.end(), b) || s.Idx(x) >= numAtoms) continue;
    if (near.empty()) near.assign(numAtoms, 0);
    near[s.Idx(x)] = 2;
    s.ForEachBond(x, [&](const KxBondBase* bond) {
      const KxAtomBase* a = s.Nbr(bond, x);
      if (a && s.Idx(a) < numAtoms && near[s.Idx(a)] == 0) near[s.Idx(a)] = 1;
    });
  }
  if (near.empty()) return;
  std::vector<EnolMove> moves;
  for (KxAtomBase* a : atoms) {
    if (near[s.Idx(a)] == 0 || !IsBareCarbon(s, a)) continue;
    // The angles only where a neighbour holds a carbonyl at a length that
    // could be a C=C: most bare carbons have none.
    int trigonal = -1;
    s.ForEachBond(a, [&](KxBondBase* bond) {
      const KxAtomBase* x = s.Nbr(bond, a);
      if (!x || s.Idx(x) >= numAtoms || near[s.Idx(x)] != 2) return;
      KxBondBase* carbonyl = SoleCarbonylBond(s, x);
      if (!carbonyl || std::binary_search(stated.begin(), stated.end(), carbonyl)) return;
      // The C-C must be the more double of the two by its length: an
      // enolate's C-O (1.25 angstrom) is as short as a conjugated C=O, but
      // its C=C (1.34) no single bond between trigonal carbons comes near.
      // The lengths before the angles: every test here is plain, and most
      // carbons beside a carbonyl are an amide's or ketone's CH2, whose C-C
      // is plainly single.
      const double alkeneLike = KxSingleLikeness(s, bond);
      if (!(alkeneLike < kDoubleSide)) return;
      const double carbonylLike = KxSingleLikeness(s, carbonyl);
      if (!(alkeneLike < carbonylLike)) return;
      if (trigonal < 0) trigonal = HasTrigonalAngles(s, a);
      if (!trigonal) return;
      const KxAtomBase* o = s.Nbr(carbonyl, x);
      if (!(KxGetDistance2(s.mol, x, o) > kPlainCarbonyl * kPlainCarbonyl) || !IsFlatAcross(s, a, x)) return;
      moves.push_back({a, bond, carbonyl, alkeneLike, carbonylLike});
    });
  }
  if (moves.empty()) return;
  // Where two stranded carbons could take the same carbonyl carbon, or one
  // could take either of two, the shortest C=C goes first; the lengths, not
  // the order of the atoms in the file, decide.
  std::stable_sort(moves.begin(), moves.end(), [](const EnolMove& p, const EnolMove& q) {
    if (p.alkeneLike != q.alkeneLike) return p.alkeneLike < q.alkeneLike;
    return p.carbonylLike > q.carbonylLike;
  });
  for (const EnolMove& m : moves) {
    if (s.Order(m.carbonyl) != 2 || !IsBareCarbon(s, m.stranded)) continue;
    m.carbonyl->SetOrder(1);
    m.alkene->SetOrder(2);
    for (const KxBondBase* b : {m.alkene, m.carbonyl}) s.Unsat(s.Bgn(b)) = s.Unsat(s.End(b)) = 0;
  }
}

}  // namespace KxChem::bond_orders_internal
