// Bond orders from geometry. The rules run in a fixed order and each sees the
// orders the earlier ones placed: hybridisation, functional groups per atom,
// aromatic rings, exocyclic doubles, the Kekule search over what is left in
// rings, terminal doubles, and a last pass by distance.
#include "chem/biopolymer/bond_orders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/kekule.h"
#include "chem/perception/predicates.h"
#include "chem/perception/rings.h"

namespace KxChem {

using bond_orders_internal::KxAtomList;
using bond_orders_internal::KxBondList;
using bond_orders_internal::KxLiveBonds;
using bond_orders_internal::KxOrderByLength;
using bond_orders_internal::KxSingleLikeness;
using bond_orders_internal::OrderState;

namespace {

constexpr double kRadToDeg = 57.29577951308232;

bool IsTerminal(const KxAtomBase* a, unsigned int z) { return a->GetAtomicNum() == z && a->GetExplicitDegree() == 1; }

double Dist2(const KxMolBase& mol, const KxBondBase* b) { return KxGetDistance2(mol, b->GetBgn(), b->GetEnd()); }

// ---- geometry

// The molecule's coordinates read once, as its own atoms' GetCoords give
// them (a graph molecule keeps one float array): one virtual call per
// neighbour less in the angle of every atom. Any other molecule, and any
// atom that is not its own, is asked in turn.
class AtomPoints {
 public:
  explicit AtomPoints(const KxMolBase& mol) : mol_(mol) {
    if (!bond_orders_internal::KxIsGraphMol(mol)) return;
    xyz_.assign(size_t{3} * mol.GetMaxAtomIdx(), 0.0f);
    if (xyz_.empty() || !mol.GetCoords(xyz_.data())) xyz_.clear();
  }
  // Only with the array: the graph molecule's atoms, and the atoms over
  // their bonds, are its own class.
  bool Graph() const { return !xyz_.empty(); }
  void Get(const KxAtomBase* atom, float* p) const {
    const size_t at = size_t{3} * (atom ? atom->GetIdx() : 0);
    if (atom && at < xyz_.size() && atom->GetParent() == &mol_) {
      std::copy_n(xyz_.data() + at, 3, p);
      return;
    }
    mol_.GetCoords(atom, p);
  }
  // Get for an atom of a graph molecule (Graph() true), read off its fields.
  void GetGraph(const KxAtomBase* atom, float* p) const {
    if (atom) {
      const KxAtomBaseImpl& a = static_cast<const bond_orders_internal::KxGraphAtom*>(atom)->GetImpl();
      const size_t at = size_t{3} * a.idx;
      if (at < xyz_.size() && a.parent == &mol_) {
        std::copy_n(xyz_.data() + at, 3, p);
        return;
      }
    }
    mol_.GetCoords(atom, p);
  }

 private:
  const KxMolBase& mol_;
  std::vector<float> xyz_;
};

// The geometry code of an atom of `deg` bonds: 1 (linear) for a
// two-connected atom whose bond angle exceeds 155 degrees, else 2 where the
// mean angle over its bond pairs exceeds 115 degrees, else 3.
uint8_t GeometryHyb(const AtomPoints& points, const KxAtomBase* atom, unsigned int deg) {
  float c[3] = {0, 0, 0};
  // Bond vectors in the neighbour order, on the stack for the usual few.
  bond_orders_internal::KxSmallList<std::array<double, 3>, 8> vecs;
  auto add = [&](const float* p) {
    vecs.push_back({static_cast<double>(p[0]) - c[0], static_cast<double>(p[1]) - c[1],
                    static_cast<double>(p[2]) - c[2]});
  };
  if (points.Graph()) {
    // KxForEachLiveBond's walk over a graph atom's list, without a virtual
    // call per bond and neighbour.
    const auto* own = static_cast<const bond_orders_internal::KxGraphAtom*>(atom);
    points.GetGraph(atom, c);
    const bool skipDeleted = own->GetDeletedBondCount() != 0;
    for (const KxBondBase* bond : own->GetBondList()) {
      if (!bond) break;
      if (skipDeleted && bond->IsDeleted()) continue;
      float p[3] = {0, 0, 0};
      points.GetGraph(bond_orders_internal::KxGraphNbr(bond, atom), p);
      add(p);
    }
  } else {
    points.Get(atom, c);
    KxForEachLiveBond(*atom, [&](const KxBondBase* bond) {
      float p[3] = {0, 0, 0};
      points.Get(bond->GetNbr(atom), p);
      add(p);
    });
  }
  return bond_orders_internal::KxBondAngleHyb(std::span<const std::array<double, 3>>(vecs.data(), vecs.size()), deg);
}

// KxGetAbsTorsion of four atoms (none null) from the points read once.
double AbsTorsion(const AtomPoints& points, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                  const KxAtomBase* d) {
  float p[4][3] = {};
  const KxAtomBase* const atoms[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    if (points.Graph()) {
      points.GetGraph(atoms[i], p[i]);
    } else {
      points.Get(atoms[i], p[i]);
    }
  }
  return KxAbsDihedral(p[0], p[1], p[2], p[3]);
}

double RingTorsionSum(const AtomPoints& points, const std::vector<KxAtomBase*>& r) {
  const size_t n = r.size();
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += AbsTorsion(points, r[i], r[(i + 1) % n], r[(i + 2) % n], r[(i + 3) % n]);
  return sum;
}

// Every substituent torsion across a ring bond within `tolerance` degrees
// of the ring plane (below it, or above 180 less it).
bool HasInPlaneSubstituents(const AtomPoints& points, const std::vector<KxAtomBase*>& r, double tolerance) {
  for (size_t i = 0; i < r.size(); ++i) {
    KxAtomBase* a = r[i];
    KxAtomBase* b = r[(i + 1) % r.size()];
    if (!a->IsConnected(b)) continue;
    // The neighbours in place, as the atoms' neighbour iterators give them:
    // two heap iterators per ring bond and substituent cost more than the
    // torsions.
    bond_orders_internal::KxSmallList<const KxAtomBase*, 8> ys;
    KxForEachLiveBond(*b, [&](const KxBondBase* bond) {
      if (const KxAtomBase* y = bond->GetNbr(b)) ys.push_back(y);
    });
    bool inPlane = true;
    KxForEachLiveBond(*a, [&](const KxBondBase* bond) {
      const KxAtomBase* x = bond->GetNbr(a);
      if (!inPlane || !x || x == b || x->IsHydrogen()) return;
      for (const KxAtomBase* y : ys) {
        if (y == a || y->IsHydrogen()) continue;
        const double t = AbsTorsion(points, x, a, b, y) * kRadToDeg;
        if (t >= tolerance && t <= 180.0 - tolerance) {
          inPlane = false;
          return;
        }
      }
    });
    if (!inPlane) return false;
  }
  return true;
}

// The length (angstrom) below which a bond between the two elements is
// shorter than their single bond, as the bonds of aromatic and other
// conjugated rings are; 0 for a pair without one.
double ConjugatedBondLimit(unsigned int za, unsigned int zb) {
  if (za > zb) std::swap(za, zb);
  switch (za) {
    case 6:
      return zb == 6 ? 1.46 : zb == 7 ? 1.42 : zb == 8 ? 1.40 : zb == 16 ? 1.77 : zb == 34 ? 1.91 : 0.0;
    case 7:
      return zb == 7 ? 1.42 : zb == 8 ? 1.43 : zb == 16 ? 1.71 : 0.0;
    default:
      return 0.0;
  }
}

// Every bond between consecutive ring atoms shorter than `limit` gives for
// its two elements (0 for a pair it does not judge, which fails).
template <class Limit>
bool RingBondsShorterThan(const KxMolBase& mol, const std::vector<KxAtomBase*>& r, Limit&& limit) {
  for (size_t i = 0; i < r.size(); ++i) {
    const KxAtomBase* a = r[i];
    const KxAtomBase* b = r[(i + 1) % r.size()];
    const double l = limit(a->GetAtomicNum(), b->GetAtomicNum());
    if (!(KxGetDistance2(mol, a, b) < l * l)) return false;
  }
  return true;
}

// Every bond between consecutive ring atoms shorter than a single bond of
// its elements.
bool HasConjugatedRingBonds(const KxMolBase& mol, const std::vector<KxAtomBase*>& r) {
  return RingBondsShorterThan(mol, r, ConjugatedBondLimit);
}

// Torsion sums (radians) below which a ring counts as flat on its torsions
// alone. A ring whose every bond is as short as a conjugated one counts as
// flat up to twice as much, with substituents up to 45 degrees off its
// plane: a pose off the plane by tenths of an angstrom puts torsions of ten
// degrees into an aromatic ring, while a saturated ring has single bonds.
constexpr double kFlatFiveRing = 0.6544984687;
constexpr double kFlatSixRing = 1.25663706;
constexpr double kConjugatedRingSlack = 2.0;

// Whether an atom of the ring has a bond out of it in the double range.
bool HoldsDoubleBondOut(const OrderState& s, const std::vector<KxAtomBase*>& ring) {
  bool out = false;
  for (const KxAtomBase* r : ring)
    s.ForEachBond(r, [&](const KxBondBase* b) {
      out = out || (!s.InRing(b) && KxOrderByLength(s, b) == bond_orders_internal::KxLengthSays::Double);
    });
  return out;
}

// Every bond between consecutive ring atoms of a pair the length table
// judges, and none in its single range (KxOrderLengthRange): short of the
// conjugated limits, but no reading needs a single bond in the ring.
bool HasNoSingleRangeRingBond(const KxMolBase& mol, const std::vector<KxAtomBase*>& r) {
  return RingBondsShorterThan(mol, r, [](unsigned int za, unsigned int zb) {
    return bond_orders_internal::KxOrderLengthRange(za, zb).singleFrom;
  });
}

bool IsPlanarHeteroFiveRing(OrderState& s, const AtomPoints& points, const std::vector<KxAtomBase*>& r) {
  const double sum = RingTorsionSum(points, r);
  if (!(sum < kConjugatedRingSlack * kFlatFiveRing)) return false;
  bool hetero = false;
  bool allPro = true;
  const KxResidueIndex pro = KxGetResidueIndexFromName("PRO");
  for (const KxAtomBase* a : r) {
    hetero |= a->GetAtomicNum() != 6;
    allPro &= KxHasResidue(*a) && KxGetAtomResidueIndex(*a) == pro;
  }
  if (!hetero || allPro) return false;
  const bool flat = sum < kFlatFiveRing && HasInPlaneSubstituents(points, r, 30.0);
  // A ring flat on its torsions whose bonds all stop short of single ones
  // counts as the conjugated ring does: what leaves it 30 to 45 degrees off
  // its plane is a ring N pyramidalised by its pose (an N-alkyl imidazolium
  // whose C-N stretched to 1.43 beside a nitro group), not a tetrahedral
  // atom, whose substituents stand 60 degrees and more off the plane.
  const auto conjugated = [&] {
    return HasConjugatedRingBonds(s.mol, r) || (sum < kFlatFiveRing && HasNoSingleRangeRingBond(s.mol, r));
  };
  if (!flat && !(conjugated() && HasInPlaneSubstituents(points, r, 45.0))) return false;
  // A flat ring speaks for the atoms whose angles cannot tell; an atom of
  // three bonds whose own angles say tetrahedral (a cyclopropane carbon
  // fused to the ring, angle sum near 300 degrees) keeps that.
  for (KxAtomBase* a : r)
    if (s.Hyb(a) != 3 || s.Degree(a) < 3) s.Hyb(a) = 2;
  return true;
}

void EstimateGeometryHyb(OrderState& s, const std::vector<KxAtomBase*>& atoms) {
  const AtomPoints points(s.mol);
  for (const KxAtomBase* a : atoms) {
    const unsigned int deg = s.Degree(a);
    if (deg < 2) {
      s.Hyb(a) = 0;
      continue;
    }
    s.Hyb(a) = GeometryHyb(points, a, deg);
  }
  std::vector<KxAtomBase*> ring;
  // One walk over the atoms' own bond lists for every candidate: a copy of
  // the whole molecule per question made large structures quadratic, and
  // one flat copy of it, for a few proline rings, cost more than the rest
  // of this step. The view answers only what the walk declines.
  std::optional<bond_orders_internal::KxRingWalk> walk;
  std::optional<KxRingSizeView> rings;
  std::vector<uint8_t> visited;
  for (const unsigned int size : {5u, 6u}) {
    visited.clear();
    for (KxAtomBase* a : atoms) {
      if (s.Hyb(a) != 3 || !s.InRing(a) || s.Degree(a) != 2) continue;
      if (visited.empty()) visited.assign(s.hyb.size(), 0);
      if (visited[s.Idx(a)]) continue;
      if (!walk) walk.emplace(s.mol, atoms);
      int found = walk->AtomRingOfSize(a, size, ring);
      if (found < 0) {
        if (!rings) rings.emplace(s.mol);
        found = rings->AtomRingOfSize(a, size, ring) ? 1 : 0;
      }
      if (!found) continue;
      if (size == 6) {
        const double sum = RingTorsionSum(points, ring);
        if (sum < kFlatSixRing ||
            (sum < kConjugatedRingSlack * kFlatSixRing && HasConjugatedRingBonds(s.mol, ring))) {
          // As for a flat five-membered ring (IsPlanarHeteroFiveRing), but
          // for an atom of two bonds whose lengths say tetrahedral as its
          // angle does: in a six ring its angle tells (111-114 degrees
          // against 120), in a five ring it cannot, and a poorly refined
          // azole stretches its bonds as far. And only where the ring has a
          // double bond out by its length (a C=O, a C=N): with the CH2 out,
          // its five other atoms pair up only so. Without one, a benzene's,
          // a pyridine's or a pyridinium's ring that a poorly refined
          // structure bends and stretches so locally is by far the likelier,
          // unless the ring holds an ether's O or S (a 2H-chromene).
          int out = -1;  // asked once, where an atom needs it
          const auto holdsDoubleOut = [&] {
            if (out < 0) {
              out = HoldsDoubleBondOut(s, ring) ? 1 : 0;
              for (const KxAtomBase* r : ring) out = out || bond_orders_internal::KxIsRingEther(s, r) ? 1 : 0;
            }
            return out == 1;
          };
          int paired = -1;  // as above
          const auto pairsWithout = [&] {
            if (paired < 0) paired = bond_orders_internal::KxSixRingPairsWithoutCh2(s, ring) ? 1 : 0;
            return paired == 1;
          };
          for (const KxAtomBase* r : ring) {
            const bool keep = s.Hyb(r) == 3 && (s.Degree(r) >= 3 || (bond_orders_internal::KxTetrahedralByLength(s, r) &&
                                                                     holdsDoubleOut()) ||
                                                 (bond_orders_internal::KxBondsSayTetrahedral(s, r) && pairsWithout()));
            if (!keep) s.Hyb(r) = 2;
          }
        }
      } else {
        IsPlanarHeteroFiveRing(s, points, ring);
      }
      for (const KxAtomBase* r : ring) visited[s.Idx(r)] = 1;
    }
  }
}

// ---- group rules

bool IsSimpleNitroso(const KxAtomBase* n) {
  const unsigned int deg = n->GetExplicitDegree();
  if (deg == 1) return true;
  if (deg != 2) return false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(n->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase* nbr = it->CurrentPtr();
    const unsigned int z = nbr->GetAtomicNum();
    if (z != 8 && z != 6) return false;
    if (z != 6) continue;
    const std::unique_ptr<KxIterBase<KxAtomBase>> jt(nbr->GetAtoms());
    for (; jt->IsValid(); jt->Next()) {
      const KxAtomBase* far = jt->CurrentPtr();
      if (far != n && far->GetAtomicNum() != 6 && far->GetAtomicNum() != 1) return false;
    }
  }
  return true;
}

bool IsDoubleBondLength(const KxAtomBase* a, const KxAtomBase* b, double d2) {
  unsigned int za = a->GetAtomicNum();
  unsigned int zb = b->GetAtomicNum();
  if (za > zb) {
    std::swap(za, zb);
    std::swap(a, b);
  }
  if (za == 6 && zb == 6) return d2 < 1.9044;
  if (za == 6 && zb == 8) return d2 < 1.6384;
  if (za == 6 && zb == 16) return d2 < 2.89;
  if (za == 7 && zb == 7) return d2 < 1.7424;
  if (za == 7 && zb == 8) return d2 < 1.7161 && IsSimpleNitroso(a);
  if (za == 8 && zb == 8) return d2 < 1.69;
  if (za == 15 && zb == 16) return d2 < 4.0;
  return false;
}

KxBondBase* PickShorterBond(const KxMolBase& mol, const KxAtomBase* atom, KxBondBase* a, KxBondBase* b) {
  double c[3] = {0, 0, 0};
  double p[3] = {0, 0, 0};
  double q[3] = {0, 0, 0};
  mol.GetCoords(atom, c);
  mol.GetCoords(a->GetNbr(atom), p);
  mol.GetCoords(b->GetNbr(atom), q);
  double da = 0.0;
  double db = 0.0;
  for (int k = 0; k < 3; ++k) {
    da += (p[k] - c[k]) * (p[k] - c[k]);
    db += (q[k] - c[k]) * (q[k] - c[k]);
  }
  return db < da ? b : a;
}

bool IsChalcogen(unsigned int z) { return z == 8 || z == 16 || z == 34 || z == 52; }

bool AssignChalcogenDouble(const KxMolBase& mol, const KxAtomBase* atom) {
  KxBondBase* best = nullptr;
  double bestD2 = 0.0;
  for (KxBondBase* b : KxLiveBonds(*atom)) {
    const KxAtomBase* nbr = b->GetNbr(atom);
    if (nbr->GetExplicitDegree() != 1 || !IsChalcogen(nbr->GetAtomicNum())) continue;
    const double d2 = Dist2(mol, b);
    if (!best || d2 < bestD2) {
      best = b;
      bestD2 = d2;
    }
  }
  if (!best) return false;
  best->SetOrder(2);
  return true;
}

bool AssignSulfurDioxide(const KxAtomBase* s) {
  if (s->IsInRing()) return false;
  const KxLiveBonds bonds(*s);
  if (bonds.size() < 2 || !IsTerminal(bonds[0]->GetNbr(s), 8) || !IsTerminal(bonds[1]->GetNbr(s), 8)) return false;
  bonds[0]->SetOrder(2);
  bonds[1]->SetOrder(2);
  return true;
}

void AssignSulfonyl(const KxAtomBase* s) {
  const KxLiveBonds bonds(*s);
  unsigned int oxygens = 0;
  unsigned int nitrogens = 0;
  for (KxBondBase* b : bonds) {
    const KxAtomBase* nbr = b->GetNbr(s);
    if (IsTerminal(nbr, 8)) {
      b->SetOrder(2);
      if (++oxygens == 2) break;
    } else if (IsTerminal(nbr, 7)) {
      ++nitrogens;
    }
  }
  if (oxygens != 0 || nitrogens < 2) return;
  unsigned int placed = 0;
  for (KxBondBase* b : bonds) {
    if (!IsTerminal(b->GetNbr(s), 7)) continue;
    b->SetOrder(2);
    if (++placed == 2) break;
  }
}

// KxAtomHasMultipleBond.
bool HasMultipleBond(const OrderState& s, const KxAtomBase* a) {
  bool any = false;
  s.ForEachBond(a, [&](const KxBondBase* bond) { any |= s.Order(bond) > 1; });
  return any;
}

bool AssignLinearCarbon(OrderState& s, const KxAtomBase* c) {
  if (HasMultipleBond(s, c)) return false;
  if (s.Hyb(c) != 1 || s.InRing(c)) return true;
  const KxLiveBonds bonds(*c);
  if (bonds.size() < 2) return true;
  KxBondBase* b1 = bonds[0];
  KxBondBase* b2 = bonds[1];
  const KxAtomBase* n1 = b1->GetNbr(c);
  const KxAtomBase* n2 = b2->GetNbr(c);
  if (n1->GetExplicitDegree() != 1 || n2->GetExplicitDegree() != 1) return true;
  const unsigned int z1 = n1->GetAtomicNum();
  const unsigned int z2 = n2->GetAtomicNum();
  if (z1 == 7 && (z2 == 6 || z2 == 8 || z2 == 16)) {
    b1->SetOrder(3);
  } else if (z1 == 6 && z2 == 7) {
    b2->SetOrder(3);
  } else if ((z1 == 8 || z1 == 16) && z2 == 7) {
    b2->SetOrder(3);
  } else if (z1 == 8 && z2 == 8) {
    b1->SetOrder(2);
    b2->SetOrder(2);
  } else if (z1 == 7 && z2 == 7) {
    PickShorterBond(s.mol, c, b1, b2)->SetOrder(3);
  } else if (z1 == 6 && z2 == 6) {
    if (Dist2(s.mol, b1) < 1.5625) {
      b1->SetOrder(3);
    } else if (Dist2(s.mol, b2) < 1.5625) {
      b2->SetOrder(3);
    } else {
      b1->SetOrder(2);
      b2->SetOrder(2);
    }
  } else {
    return true;
  }
  return false;
}

// A carbon whose angles are tetrahedral and whose every bond to N, O or S
// is as long as a single one: a hemiacetal, a gem-diol or an aminal, whose
// heteroatoms would otherwise read as an ester's or an acid's. Crystal
// angles alone can mislead, so the lengths must agree.
bool SaturatedHeteroCarbon(OrderState& s, const KxAtomBase* c) {
  if (s.Hyb(c) != 3) return false;
  bool hetero = false, single = true;
  s.ForEachBond(c, [&](const KxBondBase* b) {
    const unsigned int z = s.Z(s.Nbr(b, c));
    const double limit = z == 7 ? 1.40 : z == 8 ? 1.37 : z == 16 ? 1.76 : 0;
    if (limit == 0) return;
    hetero = true;
    if (Dist2(s.mol, b) < limit * limit) single = false;
  });
  return hetero && single;
}

bool AssignCarbonylLike(OrderState& s, const KxAtomBase* c) {
  if (HasMultipleBond(s, c)) return false;
  if (SaturatedHeteroCarbon(s, c)) return true;
  const bool inRing = s.InRing(c);
  const bool ringNotTrigonal = inRing && s.Hyb(c) != 2;
  // Each bond's neighbour and its element, read once for the four passes.
  struct BondNbr {
    KxBondBase* bond;
    const KxAtomBase* atom;
    unsigned int z;
  };
  bond_orders_internal::KxSmallList<BondNbr, 8> nbrs;
  s.ForEachBond(c, [&](KxBondBase* b) {
    const KxAtomBase* nbr = s.Nbr(b, c);
    nbrs.push_back({b, nbr, s.Z(nbr)});
  });
  // Oxygen: acids, esters, amides, thioesters, carboxylates.
  KxBondBase* cand = nullptr;
  bool active = false;
  for (const auto& [b, nbr, z] : nbrs) {
    if (z == 7) {
      if (!ringNotTrigonal) active = true;
    } else if (z == 8) {
      if (!cand && s.Degree(nbr) == 1) {
        cand = b;
      } else if (!ringNotTrigonal) {
        if (cand && s.Degree(nbr) == 1) cand = PickShorterBond(s.mol, c, cand, b);
        active = true;
      }
    } else if (z == 16) {
      active = true;
    }
  }
  if (active && cand) {
    if (inRing && (bond_orders_internal::KxRingCarbonHoldsHydroxy(s, c, cand) ||
                   bond_orders_internal::KxIsRingEnolByLength(s, *c)))
      return true;
    cand->SetOrder(2);
    return false;
  }
  // Sulfur: thioamides, dithioates.
  cand = nullptr;
  active = false;
  for (const auto& [b, nbr, z] : nbrs) {
    if (z == 7) {
      active = true;
    } else if (z == 16) {
      if (s.Degree(nbr) != 1) {
        active = true;
      } else if (!cand) {
        cand = b;
      } else {
        cand = PickShorterBond(s.mol, c, cand, b);
        active = true;
      }
    }
  }
  if (active && cand) {
    cand->SetOrder(2);
    return false;
  }
  if (inRing) return true;
  // Nitrogen: amidines, guanidines. Not a cyanamide's linear N-C#N, whose
  // terminal N the triple pass takes: made double here, it read as N=C=NH.
  if (s.Hyb(c) == 1 && nbrs.size() == 2 && (s.Degree(nbrs[0].atom) == 1 || s.Degree(nbrs[1].atom) == 1)) return true;
  cand = nullptr;
  bool two = false;
  for (const auto& [b, nbr, z] : nbrs) {
    // Not a nitrogen that holds its double bond already (a nitroso
    // enamine's N=O: a C=N beside it would need charges no file states).
    // The lengths choose among the others, however long: the carbon's
    // valence wants one of them.
    if (z != 7 || HasMultipleBond(s, nbr)) continue;
    if (!cand) {
      cand = b;
      continue;
    }
    two = true;
    const bool thisTerminal = s.Degree(nbr) == 1;
    const bool candTerminal = s.Degree(s.Nbr(cand, c)) == 1;
    if (thisTerminal && !candTerminal) {
      cand = b;
    } else if (thisTerminal == candTerminal) {
      cand = PickShorterBond(s.mol, c, cand, b);
    }
  }
  // A C=C to a carbon outside rings still without a double bond, of three
  // bonds lying flat (it must hold one), that is nearer its double length
  // than the C=N is to its own: an enediamine's, a nitroso enamine's (1.38
  // angstrom beside C-N of 1.40 and 1.42), an N-hydroxy enamine's beside
  // its C-N of 1.38.
  const auto preferAlkene = [&](KxBondBase* imine) {
    const double imineLike = KxSingleLikeness(s, imine);
    for (const auto& [b, nbr, z] : nbrs) {
      if (z != 6 || s.Hyb(nbr) != 2 || s.InRing(nbr) || s.Degree(nbr) != 3 || HasMultipleBond(s, nbr) ||
          !(KxSingleLikeness(s, b) < imineLike) || !bond_orders_internal::KxIsFlatThreeBondCentre(s.mol, nbr))
        continue;
      s.Unsat(nbr) = 0;
      return b;
    }
    return imine;
  };
  if (two) {
    preferAlkene(cand)->SetOrder(2);
    return false;
  }
  // Oximes.
  cand = nullptr;
  bool valid = true;
  for (const auto& [b, nbr, z] : nbrs) {
    if (z == 6 || z == 1) continue;
    if (z != 7 || cand || nbr->IsInRing() || HasMultipleBond(s, nbr)) {
      valid = false;
      break;
    }
    const KxLiveBonds nb(*nbr);
    bool ok = nb.size() == 2;
    if (ok) {
      const KxAtomBase* o = nb[0]->GetNbr(nbr) == c ? nb[1]->GetNbr(nbr) : nb[0]->GetNbr(nbr);
      ok = (nb[0]->GetNbr(nbr) == c || nb[1]->GetNbr(nbr) == c) && o->GetAtomicNum() == 8 &&
           o->GetExplicitDegree() <= 2;
    }
    if (!ok) {
      valid = false;
      break;
    }
    cand = b;
  }
  if (valid && cand) {
    preferAlkene(cand)->SetOrder(2);
    return false;
  }
  return true;
}

bool AssignNitrogenDouble(OrderState& s, KxAtomBase* n) {
  const KxLiveBonds bonds(*n);
  if (bonds.size() < 2) return true;
  KxAtomBase* n1 = bonds[0]->GetNbr(n);
  KxAtomBase* n2 = bonds[1]->GetNbr(n);
  if (n1->IsNitrogen() && n2->IsNitrogen()) {
    KxAtomBase* end = n1->GetExplicitDegree() == 1 ? n1 : (n2->GetExplicitDegree() == 1 ? n2 : nullptr);
    if (!end) return true;
    // An azide's N-N are 1.13 to 1.25 angstrom; a triazane's, as long as
    // any single N-N, hold no double bond.
    if (KxOrderByLength(s, bonds[0]) == bond_orders_internal::KxLengthSays::Single ||
        KxOrderByLength(s, bonds[1]) == bond_orders_internal::KxLengthSays::Single)
      return true;
    n->SetFormalCharge(1);
    end->SetFormalCharge(-1);
    bonds[0]->SetOrder(2);
    bonds[1]->SetOrder(2);
    return false;
  }
  if (KxAtomHasMultipleBond(*n)) return true;
  for (int k = 0; k < 2; ++k) {
    KxAtomBase* nbr = k == 0 ? n1 : n2;
    KxBondBase* b = bonds[k];
    if (nbr->IsNitrogen() && !b->IsInRing() && nbr->GetExplicitDegree() == 2 && !KxAtomHasDoubleBond(*nbr) &&
        Dist2(s.mol, b) < 1.7) {
      b->SetOrder(2);
      return false;
    }
  }
  return true;
}

// A two-connected nitrogen whose terminal oxygen lies within 1.26 A, which
// no N-O single bond comes near (an oxime's or a hydroxamic acid's is 1.40
// A), is a nitroso group whatever it is bound to: an acyl or a heteroaryl
// nitroso, whose C-N=O angle of 113 degrees the angles alone call
// tetrahedral. True when it placed the N=O.
bool AssignShortNitroso(OrderState& s, const KxAtomBase* n) {
  if (HasMultipleBond(s, n)) return false;
  KxBondBase* nitroso = nullptr;
  s.ForEachBond(n, [&](KxBondBase* b) {
    const KxAtomBase* o = s.Nbr(b, n);
    if (!nitroso && s.Z(o) == 8 && s.Degree(o) == 1 && !HasMultipleBond(s, o) && Dist2(s.mol, b) < 1.5876)
      nitroso = b;
  });
  if (!nitroso) return false;
  nitroso->SetOrder(2);
  return true;
}

// Nitro groups stay N(=O)=O, without charges. A pyramidal nitrogen whose
// two oxygens are both bonded as long as a single N-O (a hydroxylamine's
// 1.40 and more, a nitro group's N-O 1.22) holds an N(OH)2; one short N-O,
// or a flat nitrogen (a crystal's nitro group stretched), rules that out.
uint8_t NitroRule(OrderState& s, const KxAtomBase* n) {
  if (HasMultipleBond(s, n)) return 0;
  KxBondBase* first = nullptr;
  for (KxBondBase* b : KxLiveBonds(*n)) {
    const KxAtomBase* nbr = s.Nbr(b, n);
    if (s.Z(nbr) != 8 || s.Degree(nbr) != 1) continue;
    if (!first) {
      first = b;
      continue;
    }
    if (s.Hyb(n) == 3 && KxOrderByLength(s, first) == bond_orders_internal::KxLengthSays::Single &&
        KxOrderByLength(s, b) == bond_orders_internal::KxLengthSays::Single)
      break;
    first->SetOrder(2);
    b->SetOrder(2);
    return 0;
  }
  return s.Hyb(n) != 3;
}

void InitUnsaturation(OrderState& s, KxAtomBase* a) {
  const unsigned int z = s.Z(a);
  const unsigned int d = s.Degree(a);
  const uint8_t notSp3 = s.Hyb(a) != 3;
  uint8_t& unsat = s.Unsat(a);
  unsat = 0;
  switch (z) {
    case 5:
    case 34:
      unsat = notSp3;
      break;
    case 6:
      if (d == 1) {
        unsat = 1;
      } else if (d == 2 || d == 3) {
        if (d == 2 && !AssignLinearCarbon(s, a)) break;
        if (!AssignCarbonylLike(s, a)) break;
        unsat = s.Hyb(a) != 3;
      }
      break;
    case 7:
      if (d == 1) {
        unsat = 1;
      } else if (d == 2) {
        if (AssignShortNitroso(s, a)) break;
        if (!AssignNitrogenDouble(s, a) || KxAtomHasDoubleBond(*a)) break;
        unsat = NitroRule(s, a);
      } else if (d == 3) {
        unsat = NitroRule(s, a);
      }
      break;
    case 8:
      unsat = d == 1;
      break;
    case 15:
      if (AssignChalcogenDouble(s.mol, a) && a->GetValence() == 3) a->SetImplicitHCount(2);
      break;
    case 16:
      if (d == 1) {
        unsat = !AssignChalcogenDouble(s.mol, a);
      } else if (d == 2) {
        AssignSulfurDioxide(a);
      } else if (d == 3) {
        AssignChalcogenDouble(s.mol, a);
      } else if (d == 4) {
        AssignSulfonyl(a);
      }
      if (d == 3 || d == 4) bond_orders_internal::KxAssignSulfurImine(s, a);
      break;
    case 33:
      // The double bond makes the valence one more than the bonds: an As of
      // three bonds (an arsenite ester) would need a charge to hold it.
      if (s.Degree(a) % 2 == 0) AssignChalcogenDouble(s.mol, a);
      break;
    case 17:
    case 35:
    case 53: {
      // Perchlorate and its kin stay Cl(=O)3-O, without charges.
      bool seen = false;
      for (KxBondBase* b : KxLiveBonds(*a)) {
        if (!IsTerminal(b->GetNbr(a), 8)) continue;
        if (seen) b->SetOrder(2);
        seen = true;
      }
      break;
    }
    default:
      break;
  }
}

// Whether `pred` holds for a neighbour over a live bond of `a`.
template <class Pred>
bool AnyNbr(const OrderState& s, const KxAtomBase* a, Pred&& pred) {
  bool any = false;
  s.ForEachBond(a, [&](const KxBondBase* bond) {
    if (!any && pred(s.Nbr(bond, a))) any = true;
  });
  return any;
}

void CheckUnsaturationPartner(OrderState& s, const KxAtomBase* a) {
  if (!s.Unsat(a)) return;
  uint8_t& hyb = s.Hyb(a);
  if (hyb == 1) {
    if (AnyNbr(s, a, [&](const KxAtomBase* n) { return s.Unsat(n) && (s.Hyb(n) == 0 || s.Hyb(n) == 1); })) return;
    hyb = 2;
  }
  if (hyb != 2) return;
  const bool nitrogen = s.Z(a) == 7;
  if (AnyNbr(s, a, [&](const KxAtomBase* n) {
        return (s.Unsat(n) && (s.Hyb(n) == 0 || s.Hyb(n) == 2)) || (nitrogen && !s.Unsat(n) && s.Hyb(n) == 2);
      }))
    return;
  s.Unsat(a) = 0;
  hyb = 3;
}

// ---- placing the remaining multiple bonds

void AssignExocyclicDoubles(OrderState& s, const std::vector<KxBondBase*>& bonds) {
  for (KxBondBase* b : bonds) {
    KxAtomBase* p = s.Bgn(b);
    KxAtomBase* q = s.End(b);
    if (!s.Unsat(p) || !s.Unsat(q)) continue;
    auto fits = [&](const KxAtomBase* ring, const KxAtomBase* other) {
      return s.Hyb(ring) == 2 && s.InRing(ring) && !s.Aromatic(ring) && (s.Hyb(other) == 0 || s.Hyb(other) == 2) &&
             !s.InRing(other);
    };
    if (!fits(p, q) && !fits(q, p)) continue;
    if (!IsDoubleBondLength(p, q, Dist2(s.mol, b))) continue;
    b->SetOrder(2);
    s.Unsat(p) = s.Unsat(q) = 0;
  }
}

// The Kekule search decides between equal structures by bond index, not by
// length: where an atom was left without a double bond, a double bond of
// its neighbour may sit on a bond that is plainly single while the bond to
// this atom is as short as a double one (an enaminone's C=C left single for
// a 1.49 angstrom C-N). Moves the double bonds along alternating paths of
// non-aromatic candidates, from each atom left without one, where that
// brings the double bonds clearly nearer their lengths. Aromatic rings keep
// their structure.
void PreferShortDoubles(OrderState& s, const std::vector<KxBondBase*>& chosen, std::vector<unsigned char>& order) {
  constexpr double kClearGain = 0.5;  // about a tenth of an angstrom
  constexpr unsigned int kMaxMoves = 3;
  struct Edge {
    const KxBondBase* ptr;
    unsigned int bond, a, b;
    double like;
  };
  std::vector<Edge> edges;
  for (const KxBondBase* b : chosen) {
    if (s.Aromatic(b)) continue;
    const double like = KxSingleLikeness(s, b);
    if (!std::isnan(like)) edges.push_back({b, s.BondIdx(b), s.BgnIdx(b), s.EndIdx(b), like});
  }
  // A move needs two bonds; aromatic rings alone (most structures) have none.
  if (edges.size() < 2) return;
  const size_t numAtoms = s.hyb.size();
  std::vector<uint8_t> hasDouble(numAtoms, 0);
  for (const KxBondBase* b : chosen) {
    if (order[s.BondIdx(b)] == 2) hasDouble[s.Idx(s.Bgn(b))] = hasDouble[s.Idx(s.End(b))] = 1;
  }
  // Atoms left without a double bond, unless one outside the search holds one.
  std::vector<unsigned int> work;
  for (const Edge& e : edges) {
    for (const KxAtomBase* x : {e.ptr->GetBgn(), e.ptr->GetEnd()}) {
      if (!hasDouble[x->GetIdx()] && !HasMultipleBond(s, x)) work.push_back(x->GetIdx());
    }
  }
  if (work.empty()) return;
  // The edges of each atom, by atom index.
  std::vector<unsigned int> first(numAtoms + 1, 0);
  for (const Edge& e : edges) ++first[e.a + 1], ++first[e.b + 1];
  for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<unsigned int> at(first.back());
  std::vector<unsigned int> fill(first.begin(), first.end() - 1);
  for (unsigned int k = 0; k < edges.size(); ++k) at[fill[edges[k].a]++] = at[fill[edges[k].b]++] = k;
  auto other = [&](const Edge& e, unsigned int x) { return e.a == x ? e.b : e.a; };
  auto doubleEdge = [&](unsigned int x) {
    for (unsigned int j = first[x]; j < first[x + 1]; ++j)
      if (order[edges[at[j]].bond] == 2) return int(at[j]);
    return -1;
  };
  // Paths x -single- v =double= w, going on from w; every move of a path
  // turns its single bond double and its double bond single, and leaves
  // its last w without a double bond.
  std::vector<unsigned int> path;
  std::vector<unsigned int> best;
  unsigned int bestEnd = 0;
  double bestGain = 0.0;
  std::vector<uint8_t> onPath(numAtoms, 0);
  auto walk = [&](auto&& self, unsigned int x, double gain, unsigned int moves) -> void {
    for (unsigned int j = first[x]; j < first[x + 1]; ++j) {
      const Edge& single = edges[at[j]];
      const unsigned int v = other(single, x);
      if (order[single.bond] == 2 || onPath[v]) continue;
      const int d = doubleEdge(v);
      if (d < 0) continue;
      const unsigned int w = other(edges[d], v);
      if (onPath[w]) continue;
      const double g = gain + edges[d].like - single.like;
      path.push_back(at[j]);
      path.push_back(unsigned(d));
      if (g > bestGain) {
        bestGain = g;
        best = path;
        bestEnd = w;
      }
      if (moves + 1 < kMaxMoves) {
        onPath[v] = onPath[w] = 1;
        self(self, w, g, moves + 1);
        onPath[v] = onPath[w] = 0;
      }
      path.resize(path.size() - 2);
    }
  };
  // Every move taken lowers the total distance of the double bonds from
  // their lengths by more than kClearGain, so the work list runs out.
  for (size_t k = 0; k < work.size(); ++k) {
    const unsigned int u = work[k];
    if (hasDouble[u]) continue;
    bestGain = kClearGain;
    best.clear();
    onPath[u] = 1;
    walk(walk, u, 0.0, 0);
    onPath[u] = 0;
    if (best.empty()) continue;
    for (size_t j = 0; j < best.size(); j += 2) {
      order[edges[best[j]].bond] = 2;
      order[edges[best[j + 1]].bond] = 1;
    }
    hasDouble[u] = 1;
    hasDouble[bestEnd] = 0;
    work.push_back(bestEnd);
  }
}

[[gnu::always_inline]] inline bool IsOpenForKekule(OrderState& s, const KxAtomBase* a) {
  return s.Unsat(a) && (s.Hyb(a) == 0 || s.Hyb(a) == 2) &&
         !(s.Z(a) == 7 && s.Degree(a) == 3 && s.InRing(a) && !s.Aromatic(a));
}

// A set of candidates without a Kekule structure leaves an atom without a
// double bond, and which one the search leaves follows its order: a ring
// carbon of an aromatic ring (read back as an sp3 CH in a flat ring) as
// readily as an amide NH or a CH2 that a flat ring's test took for trigonal.
// Atoms are left out in turn, by `tier` (then one that may pair outside,
// then one whose bonds are all plainly single, then a heteroatom, then one
// whose geometry lets it be tetrahedral, then the plainer single bonds, then
// the atoms' own order in `cand`), the first
// whose leaving out lets every other atom of its set have a double bond;
// a set of an even number of atoms leaves out a pair of them.
// `orig` holds the molecule's bonds of `cand`; `copyIdx` the copy's atom of
// each of the molecule's, `kOutside` for those of no set.
template <class Search>
void LeaveOutSingleBonded(const OrderState& s, const std::vector<KxBondBase*>& cand,
                          std::span<KxBondBase* const> orig, const std::vector<uint32_t>& copyIdx,
                          uint32_t kOutside, std::vector<unsigned int>& need, std::vector<unsigned char>& found,
                          Search&& search) {
  constexpr unsigned int kMaxTries = 8;
  const size_t numAtoms = need.size();
  // Each copy atom's most double-like bond, its element and its bonds.
  std::vector<double> like(numAtoms, std::numeric_limits<double>::infinity());
  std::vector<unsigned int> z(numAtoms, 6);
  std::vector<const KxAtomBase*> atomOf(numAtoms, nullptr);
  // Which atoms may be left out, in turn: 0, a nitrogen of three bonds,
  // neutral without a double bond (a furoxan's N-oxide N, which holds its
  // N=O, is no such one); 1, an atom outside the aromatic rings
  // the ring step found (an amide NH, a lactone's CH2), whose sextets so
  // stay; 2, a heteroatom of an aromatic ring (a lactam NH); 3, a carbon of
  // one whose bonds are all plainly single (a CH2 a flat ring's test took
  // for trigonal). Another carbon of an aromatic ring (4) is never left out.
  std::vector<uint8_t> tier(numAtoms, 4);
  std::vector<uint32_t> first(numAtoms + 1, 0);
  for (const KxBondBase* b : cand) ++first[b->GetBgnIdx() + 1], ++first[b->GetEndIdx() + 1];
  for (size_t i = 1; i <= numAtoms; ++i) first[i] += first[i - 1];
  std::vector<uint32_t> nbrs(first.back());
  std::vector<uint32_t> arcBond(first.back());
  {
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (uint32_t k = 0; k < cand.size(); ++k) {
      const KxBondBase* b = cand[k];
      arcBond[fill[b->GetBgnIdx()]] = arcBond[fill[b->GetEndIdx()]] = k;
      nbrs[fill[b->GetBgnIdx()]++] = b->GetEndIdx();
      nbrs[fill[b->GetEndIdx()]++] = b->GetBgnIdx();
    }
  }
  std::vector<double> bondLike(cand.size(), 0.5);
  for (size_t k = 0; k < cand.size(); ++k) {
    double l = KxSingleLikeness(s, orig[k]);
    if (std::isnan(l)) l = 0.5;
    bondLike[k] = l;
    for (const KxAtomBase* x : {s.Bgn(orig[k]), s.End(orig[k])}) {
      const uint32_t c = copyIdx[s.Idx(x)];
      atomOf[c] = x;
      like[c] = std::min(like[c], l);
      z[c] = s.Z(x);
      tier[c] = s.Z(x) == 7 && s.Degree(x) == 3 && !HasMultipleBond(s, x) ? 0 : !s.Aromatic(x) ? 1 : s.Z(x) == 6 ? 4 : 2;
    }
  }
  // Atoms with an open neighbour outside every set, which may yet take
  // their double bond (a C=N to an exocyclic imine N, a benzylidene C=C):
  // only over a bond nearer its double length than its single one, as a
  // methyl or hydroxyl, open too, never takes one.
  constexpr double kMayBeDouble = 0.5;
  std::vector<uint8_t> outside(numAtoms, 0);
  for (size_t k = 0; k < cand.size(); ++k) {
    for (const KxAtomBase* x : {s.Bgn(orig[k]), s.End(orig[k])}) {
      uint8_t& o = outside[copyIdx[s.Idx(x)]];
      if (o) continue;
      s.ForEachBond(x, [&](KxBondBase* bond) {
        const KxAtomBase* nbr = s.Nbr(bond, x);
        o = o || (nbr && copyIdx[s.Idx(nbr)] == kOutside && s.unsat[s.Idx(nbr)] &&
                  (s.hyb[s.Idx(nbr)] == 0 || s.hyb[s.Idx(nbr)] == 2) &&
                  !(KxSingleLikeness(s, bond) >= kMayBeDouble));
      });
    }
  }
  constexpr double kPlainlySingle = 0.9;
  for (size_t c = 0; c < numAtoms; ++c)
    if (tier[c] > 3 && like[c] >= kPlainlySingle && like[c] != std::numeric_limits<double>::infinity()) tier[c] = 3;
  std::vector<uint8_t> has;
  auto paired = [&] {
    has.assign(numAtoms, 0);
    for (size_t k = 0; k < cand.size(); ++k)
      if (found[k] == 2) ++has[cand[k]->GetBgnIdx()], ++has[cand[k]->GetEndIdx()];
  };
  paired();
  // The sets with an atom left over, or with one given two double bonds (a
  // search that found no structure may end with every other atom paired
  // once): either way an atom of the set has to be left out.
  std::vector<uint8_t> seen(numAtoms, 0);
  std::vector<std::vector<uint32_t>> sets;
  for (uint32_t k = 0; k < numAtoms; ++k) {
    if (has[k] == 1 || seen[k] || first[k] == first[k + 1]) continue;
    sets.emplace_back(1, k);
    seen[k] = 1;
    for (size_t i = 0; i < sets.back().size(); ++i) {
      const uint32_t x = sets.back()[i];
      for (uint32_t j = first[x]; j < first[x + 1]; ++j) {
        if (seen[nbrs[j]]) continue;
        seen[nbrs[j]] = 1;
        sets.back().push_back(nbrs[j]);
      }
    }
  }
  // An atom left out becomes tetrahedral: one whose three neighbours lie
  // flat around it, or with a bond as short as a double one, cannot be, so
  // any other goes first. Asked only of the atoms that may be left out.
  std::vector<uint8_t> trigonal(numAtoms, 0);
  for (const std::vector<uint32_t>& set : sets) {
    for (const uint32_t c : set)
      trigonal[c] = tier[c] < 4 && (like[c] < 0.0 || bond_orders_internal::KxIsFlatThreeBondCentre(s.mol, atomOf[c]));
  }
  for (std::vector<uint32_t>& set : sets) {
    // A ring carbon of two bonds bent as a tetrahedral one (a five-membered
    // ring's CH2, which the ring's flatness alone made trigonal): its angle
    // is a CH's as much as a CH2's, so its bonds' lengths cannot rule it out.
    for (const uint32_t c : set) {
      const KxAtomBase* x = atomOf[c];
      if (tier[c] != 4 || !x || s.Degree(x) != 2) continue;
      bond_orders_internal::KxSmallList<const KxAtomBase*, 2> ends;
      s.ForEachBond(x, [&](const KxBondBase* bond) { ends.push_back(s.Nbr(bond, x)); });
      if (ends.size() == 2 && ends[0] && ends[1] &&
          bond_orders_internal::KxTwoBondHyb(std::cos(KxGetAngle(s.mol, ends[0], x, ends[1]))) == 3)
        tier[c] = 3;
    }
    std::stable_sort(set.begin(), set.end(), [&](uint32_t x, uint32_t y) {
      if (tier[x] != tier[y]) return tier[x] < tier[y];
      if (outside[x] != outside[y]) return outside[x] > outside[y];
      // A CH2 that a flat ring's test took for trigonal goes before the N of
      // a C=N as short as a double bond beside it (left out, that N would
      // move the C=N's double bond into a benzo ring, leaving a CH there).
      if ((like[x] >= kPlainlySingle) != (like[y] >= kPlainlySingle)) return like[x] >= kPlainlySingle;
      if ((z[x] != 6) != (z[y] != 6)) return z[x] != 6;
      if (trigonal[x] != trigonal[y]) return trigonal[x] < trigonal[y];
      if (like[x] != like[y]) return like[x] > like[y];
      return x < y;
    });
    const std::vector<unsigned char> before = found;
    std::vector<uint32_t> outs;
    for (const uint32_t out : set) {
      if (tier[out] == 4 || outs.size() == kMaxTries) break;
      outs.push_back(out);
    }
    // Leaves a and b (a == b: one atom) out; true where every other atom of
    // the set then has exactly one double bond (a search that found no
    // structure may leave an atom with two).
    auto leaves = [&](uint32_t a, uint32_t b) {
      need[a] = need[b] = 1;
      search();
      paired();
      if (std::all_of(set.begin(), set.end(), [&](uint32_t x) { return x == a || x == b || has[x] == 1; }))
        return true;
      need[a] = need[b] = 0;
      found = before;
      return false;
    };
    // A structure with a double bond clearly longer than a single one (a
    // C=C of 1.57 angstrom to a CH2 the flat ring's test took for trigonal)
    // is taken only where no other atom of the same tier avoids one by its
    // leaving out: the tiers keep the sextets first.
    constexpr double kStretched = 1.25;  // C-C 1.54, C-N 1.51 angstrom
    auto stretched = [&] {
      for (const uint32_t x : set)
        for (uint32_t j = first[x]; j < first[x + 1]; ++j)
          if (found[arcBond[j]] == 2 && bondLike[arcBond[j]] > kStretched) return true;
      return false;
    };
    // Nor one that gives an atom of an aromatic ring the ring step found its
    // double bond outside the ring (a dihydroquinazoline's benzo ring made
    // quinoid by a C=N to its ring NH, where leaving out the other N of its
    // amidine keeps the sextet).
    auto quinoid = [&] {
      for (const uint32_t x : set) {
        if (!atomOf[x] || !s.Aromatic(atomOf[x])) continue;
        for (uint32_t j = first[x]; j < first[x + 1]; ++j)
          if (found[arcBond[j]] == 2 && !orig[arcBond[j]]->IsAromatic()) return true;
      }
      return false;
    };
    std::optional<std::pair<uint32_t, uint32_t>> fallback;
    auto accept = [&](uint32_t a, uint32_t b) {
      if (!leaves(a, b)) return false;
      if (!stretched() && !quinoid()) return true;
      if (!fallback) fallback.emplace(a, b);
      need[a] = need[b] = 0;
      found = before;
      return false;
    };
    bool done = false;
    if (set.size() % 2 != 0) {
      for (size_t i = 0; i < outs.size() && !done; ++i) {
        if (fallback && tier[outs[i]] != tier[fallback->first]) break;
        done = accept(outs[i], outs[i]);
      }
    } else {
      // A set of an even number of atoms leaves two out (an amide NH and a
      // CH2 beside one ring system): pairs of atoms whose bonds are both
      // plainly single (the two CH2 of a flat dihydro ring) first, then
      // those with one, each group in the order above.
      constexpr size_t kPairedTries = 5;  // ten pairs
      const size_t tried = std::min(outs.size(), kPairedTries);
      std::vector<std::pair<uint32_t, uint32_t>> pairs;
      for (size_t i = 0; i < tried; ++i)
        for (size_t j = i + 1; j < tried; ++j) pairs.emplace_back(outs[i], outs[j]);
      auto plain = [&](const std::pair<uint32_t, uint32_t>& p) {
        return int(like[p.first] >= kPlainlySingle) + int(like[p.second] >= kPlainlySingle);
      };
      std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& p, const auto& q) { return plain(p) > plain(q); });
      for (size_t i = 0; i < pairs.size() && !done; ++i) done = leaves(pairs[i].first, pairs[i].second);
    }
    if (!done && fallback) leaves(fallback->first, fallback->second);
  }
}

// The Kekule search decides between equal structures by the indices of
// atoms and bonds and the order of the atoms' bond lists, which follow the
// file. Where that matters, in a connected set of candidates that the search
// (`order`, as the file ordered it) left with an atom without a double bond
// or that holds a bond outside the aromatic rings, it runs again here on a
// copy of the set numbered by the ranks of its atoms (KxRankRingSystem), so
// that the molecule, not its file, decides; those sets' bonds come last in
// `chosen`, in that order, for the moves after the search to meet alike. A
// set of aromatic rings that took a whole structure keeps it: every
// structure of it is the same molecule. Bonds outside the candidates count
// for nothing in the search.
void SearchInOwnOrder(const OrderState& s, std::vector<KxBondBase*>& chosen, std::vector<unsigned char>& order) {
  const size_t numAtoms = s.hyb.size();
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  // The tables are kept per thread from one molecule to the next (a large
  // molecule's are its own): most molecules need no search again, and fresh
  // tables cost more than the rest of the look.
  struct Tables {
    std::vector<uint32_t> firstArc, arcs, fill, rank;
    std::vector<KxAtomBase*> set, ranked, ordered;
    std::vector<uint8_t> paired;
  };
  constexpr size_t kKeptAtoms = size_t{1} << 16;
  thread_local Tables keptStore;
  Tables own;
  Tables& kept = numAtoms <= kKeptAtoms ? keptStore : own;
  // Most molecules' candidates are aromatic rings that each took a whole
  // structure, every set settled: told without the tables below.
  {
    std::vector<uint8_t>& paired = kept.paired;
    paired.assign(numAtoms, 0);
    bool aromatic = true;
    for (size_t k = 0; k < chosen.size() && aromatic; ++k) {
      const KxBondBase* b = chosen[k];
      aromatic = s.Aromatic(b);
      if (order[s.BondIdx(b)] == 2) paired[s.Idx(s.Bgn(b))] = paired[s.Idx(s.End(b))] = 1;
    }
    if (aromatic && std::all_of(chosen.begin(), chosen.end(), [&](const KxBondBase* b) {
          return paired[s.Idx(s.Bgn(b))] && paired[s.Idx(s.End(b))];
        }))
      return;
  }
  std::vector<uint32_t>& firstArc = kept.firstArc;
  firstArc.assign(numAtoms + 1, 0);
  for (const KxBondBase* b : chosen) ++firstArc[s.Idx(s.Bgn(b)) + 1], ++firstArc[s.Idx(s.End(b)) + 1];
  for (size_t i = 1; i <= numAtoms; ++i) firstArc[i] += firstArc[i - 1];
  std::vector<uint32_t>& arcs = kept.arcs;
  arcs.resize(firstArc.back());
  {
    std::vector<uint32_t>& fill = kept.fill;
    fill.assign(firstArc.begin(), firstArc.end() - 1);
    for (uint32_t k = 0; k < chosen.size(); ++k) {
      arcs[fill[s.Idx(s.Bgn(chosen[k]))]++] = k;
      arcs[fill[s.Idx(s.End(chosen[k]))]++] = k;
    }
  }
  // Rank of every atom of a set searched again: its set's first place plus
  // its rank in it; kSettled for the atoms of the other sets.
  constexpr uint32_t kSettled = kNone - 1;
  std::vector<uint32_t>& rank = kept.rank;
  rank.assign(numAtoms, kNone);
  std::vector<KxAtomBase*>& set = kept.set;
  std::vector<KxAtomBase*>& ordered = kept.ordered;
  ordered.clear();
  for (KxBondBase* seed : chosen) {
    if (rank[s.Idx(s.Bgn(seed))] != kNone) continue;
    set.assign(1, s.Bgn(seed));
    rank[s.Idx(s.Bgn(seed))] = kSettled;
    bool settled = true;
    for (size_t i = 0; i < set.size(); ++i) {
      const uint32_t x = s.Idx(set[i]);
      bool paired = false;
      for (uint32_t j = firstArc[x]; j < firstArc[x + 1]; ++j) {
        const KxBondBase* b = chosen[arcs[j]];
        paired = paired || order[s.BondIdx(b)] == 2;
        settled = settled && s.Aromatic(b);
        KxAtomBase* nbr = s.Nbr(b, set[i]);
        if (rank[s.Idx(nbr)] != kNone) continue;
        rank[s.Idx(nbr)] = kSettled;
        set.push_back(nbr);
      }
      settled = settled && paired;
    }
    if (settled) continue;
    KxRankRingSystem(s, set, kept.ranked);
    for (KxAtomBase* a : kept.ranked) {
      rank[s.Idx(a)] = static_cast<uint32_t>(ordered.size());
      ordered.push_back(a);
    }
  }
  if (ordered.empty()) return;
  auto ends = [&](const KxBondBase* b) {
    const uint32_t x = rank[s.Idx(s.Bgn(b))], y = rank[s.Idx(s.End(b))];
    return std::pair(std::min(x, y), std::max(x, y));
  };
  // The settled sets first, as they were; kSettled is below kNone.
  auto searched = [&](const KxBondBase* b) { return rank[s.Idx(s.Bgn(b))] != kSettled; };
  const auto again = std::stable_partition(chosen.begin(), chosen.end(), [&](const KxBondBase* b) { return !searched(b); });
  std::stable_sort(again, chosen.end(), [&](const KxBondBase* a, const KxBondBase* b) { return ends(a) < ends(b); });
  const auto numSettled = static_cast<size_t>(again - chosen.begin());
  KxGraphMol copy;
  std::vector<KxAtomBase*> atoms(ordered.size());
  for (size_t k = 0; k < ordered.size(); ++k) atoms[k] = copy->NewAtom(s.Z(ordered[k]));
  std::vector<KxBondBase*> cand;
  cand.reserve(static_cast<size_t>(chosen.end() - again));
  for (auto it = again; it != chosen.end(); ++it)
    cand.push_back(copy->NewBond(atoms[ends(*it).first], atoms[ends(*it).second], 1));
  const auto numCopyAtoms = static_cast<unsigned int>(atoms.size());
  const auto numCopyBonds = static_cast<unsigned int>(cand.size());
  if (copy->GetMaxAtomIdx() != numCopyAtoms || copy->GetMaxBondIdx() != numCopyBonds) return;
  for (unsigned int k = 0; k < numCopyBonds; ++k)
    if (!cand[k] || cand[k]->GetIdx() != k) return;
  std::vector<unsigned int> need(numCopyAtoms, 0);
  std::vector<unsigned char> found(numCopyBonds, 1);
  auto search = [&] {
    std::vector<unsigned int> fixed(numCopyBonds, 0);
    std::vector<unsigned int> open(need);
    return KxKekuleSearch(cand.data(), open.data(), numCopyAtoms, fixed.data(), numCopyBonds, found.data());
  };
  if (!search()) LeaveOutSingleBonded(s, cand, std::span(chosen).subspan(numSettled), rank, kNone, need, found, search);
  for (size_t k = 0; k < numCopyBonds; ++k) order[chosen[numSettled + k]->GetIdx()] = found[k];
}

// A ring bond the search may not make double: its length lies in the
// single range of its elements (a succinimide's CH2-CH2, a triazinane's
// CH2-N, whose ring a flat pose left trigonal), unless an atom of it must
// hold a double bond whatever the lengths say: a carbon of three bonds
// whose angles are trigonal, which no hydrogen can saturate (the long bond
// of a porphyrin's or an indolocarbazole's stretched ring), or an atom of a
// ring the ring step took for a sextet (a crystal's benzene ring, bonds
// stretched to 1.52 angstrom).
bool AgainstItsLength(const OrderState& s, const KxBondBase* b) {
  if (s.HeldSingle(b)) return true;
  // The atoms first: most candidates are bonds of sextets, which need no length.
  const auto mustPair = [&](const KxAtomBase* a) { return (s.Z(a) == 6 && s.Degree(a) == 3) || s.Aromatic(a); };
  return !mustPair(s.Bgn(b)) && !mustPair(s.End(b)) &&
         KxOrderByLength(s, b) == bond_orders_internal::KxLengthSays::Single;
}

// A nitrogen of two bonds that no sextet took, whose one partner for a
// double bond is a carbon of a ring the ring step took for a sextet and
// bonded within it as short as an aromatic bond, both the nitrogen's bonds
// as long as an enamine's or an amide's C-N (1.37 angstrom and more; a C=N
// is 1.27 to 1.31, one a ring shares 1.34): an NH. Paired, it would take
// its carbon's double bond out of the sextet, reading a
// dihydroquinoxalinone's benzo ring as a quinone diimine.
bool HoldsNoImine(OrderState& s, const KxAtomBase* a) {
  constexpr double kAmineLike = 0.5;     // KxSingleLikeness, C-N 1.37 angstrom
  constexpr double kAromaticLike = 0.5;  // C-C 1.42 angstrom
  if (s.Z(a) != 7 || s.Degree(a) != 2 || s.Aromatic(a) || a->GetFormalCharge() != 0) return false;
  const auto pairsInItsSextet = [&](const KxAtomBase* c) {
    if (s.Z(c) != 6 || !s.Aromatic(c)) return false;
    bool pairs = false;
    s.ForEachBond(c, [&](const KxBondBase* cb) {
      const KxAtomBase* x = s.Nbr(cb, c);
      pairs = pairs || (x && x != a && s.Aromatic(x) && IsOpenForKekule(s, x) &&
                        KxSingleLikeness(s, cb) < kAromaticLike);
    });
    return pairs;
  };
  // One partner, the sextet's carbon; the other holds its double bond
  // already (an amide's carbonyl carbon): a nitrogen between two carbons of
  // sextets is one of a ring system's own, which the search pairs.
  bool amine = true;
  unsigned int partners = 0;
  s.ForEachBond(a, [&](const KxBondBase* b) {
    const KxAtomBase* c = s.Nbr(b, a);
    if (!amine || !c) return;
    const bool open = IsOpenForKekule(s, c);
    partners += open ? 1 : 0;
    amine = KxSingleLikeness(s, b) >= kAmineLike && (!open || pairsInItsSextet(c));
  });
  return amine && partners == 1;
}

void KekulizeUnsaturated(OrderState& s, const std::vector<KxAtomBase*>& atoms, const std::vector<KxBondBase*>& bonds) {
  // Nothing is chosen below unless some ring bond joins two open atoms: a
  // structure without one needs no tables.
  if (std::none_of(bonds.begin(), bonds.end(), [&](const KxBondBase* b) {
        return s.InRing(b) && s.Bgn(b) && s.End(b) && IsOpenForKekule(s, s.Bgn(b)) && IsOpenForKekule(s, s.End(b));
      }))
    return;
  const unsigned int numAtoms = s.mol.GetMaxAtomIdx();
  const unsigned int numBonds = s.mol.GetMaxBondIdx();
  // The tables are kept per thread from one molecule to the next (a large
  // molecule's are its own): fresh ones cost more than most searches.
  struct Tables {
    std::vector<unsigned int> closed, fixed;
    std::vector<unsigned char> order;
    std::vector<KxBondBase*> chosen, cand;
  };
  constexpr unsigned int kKept = 1u << 16;
  thread_local Tables keptStore;
  Tables own;
  Tables& kept = numAtoms <= kKept && numBonds <= kKept ? keptStore : own;
  std::vector<unsigned int>& closed = kept.closed;
  std::vector<unsigned char>& order = kept.order;
  std::vector<KxBondBase*>& chosen = kept.chosen;
  std::vector<KxBondBase*>& cand = kept.cand;
  std::vector<unsigned int>& fixed = kept.fixed;
  bool heldNH = false;
  const auto search = [&](bool holdNH) {
    closed.assign(numAtoms, 1);
    order.assign(numBonds, 1);
    chosen.clear();
    for (const KxAtomBase* a : atoms) {
      if (!IsOpenForKekule(s, a)) continue;
      if (holdNH && HoldsNoImine(s, a)) {
        heldNH = true;
      } else {
        closed[s.Idx(a)] = 0;
      }
    }
    for (KxBondBase* b : bonds) {
      const unsigned int i = s.BondIdx(b);
      const unsigned int p = s.BgnIdx(b);
      const unsigned int q = s.EndIdx(b);
      if (i >= numBonds || p >= numAtoms || q >= numAtoms) continue;
      if (s.InRing(b) && !closed[p] && !closed[q] && !AgainstItsLength(s, b)) chosen.push_back(b);
    }
    if (chosen.empty()) return;
    cand.assign(numBonds, nullptr);
    fixed.assign(numBonds, 1);
    for (KxBondBase* b : chosen) {
      cand[s.BondIdx(b)] = b;
      fixed[s.BondIdx(b)] = 0;
    }
    KxKekuleSearch(cand.data(), closed.data(), numAtoms, fixed.data(), numBonds, order.data());
  };
  search(true);
  // An NH held out that leaves a carbon of three bonds without a double
  // bond in its ring (an oxindole's C3, whose exocyclic C=C a crystal's
  // coordinates stretched) was no NH: the search runs again with it.
  if (heldNH) {
    std::vector<unsigned char> paired(numAtoms, 0);
    for (const KxBondBase* b : chosen)
      if (order[s.BondIdx(b)] == 2) paired[s.Idx(s.Bgn(b))] = paired[s.Idx(s.End(b))] = 1;
    bool stranded = false;
    for (const KxBondBase* b : chosen)
      for (const KxAtomBase* a : {s.Bgn(b), s.End(b)})
        stranded = stranded || (!paired[s.Idx(a)] && s.Z(a) == 6 && s.Degree(a) == 3);
    if (stranded) search(false);
  }
  if (chosen.empty()) return;
  SearchInOwnOrder(s, chosen, order);
  PreferShortDoubles(s, chosen, order);
  bond_orders_internal::KxMoveDoublesOffLongAromaticBonds(s, chosen, order);
  for (KxBondBase* b : chosen) b->SetOrder(order[s.BondIdx(b)]);
  // An atom the search left without a double bond keeps its open state
  // where it may still pair out of the rings (KxPairsOutOfRings).
  for (KxBondBase* b : chosen)
    for (KxAtomBase* a : {s.Bgn(b), s.End(b)})
      if (s.Unsat(a) && !bond_orders_internal::KxPairsOutOfRings(s, a)) s.Unsat(a) = 0;
}

bool AssignTerminalDouble(OrderState& s, const KxAtomBase* a, unsigned int z) {
  for (KxBondBase* b : KxLiveBonds(*a)) {
    KxAtomBase* nbr = s.Nbr(b, a);
    if (!s.Unsat(nbr) || s.Hyb(nbr) != 0 || s.Z(nbr) != z) continue;
    if (!IsDoubleBondLength(a, nbr, Dist2(s.mol, b))) continue;
    b->SetOrder(2);
    s.Unsat(nbr) = 0;
    return true;
  }
  return false;
}

// The single-likeness (KxSingleLikeness) from which a diazonium's bond to
// carbon is no diazo compound's C=N (1.37 angstrom for a C-N).
constexpr double kDiazoniumSingleOut = 0.5;

void AssignRemainingMultiples(OrderState& s, const std::vector<KxBondBase*>& bonds) {
  for (KxBondBase* b : bonds) {
    KxAtomBase* p = s.Bgn(b);
    KxAtomBase* q = s.End(b);
    if (!s.Unsat(p) || !s.Unsat(q)) continue;
    const uint8_t hp = s.Hyb(p);
    const uint8_t hq = s.Hyb(q);
    const double d2 = Dist2(s.mol, b);
    if ((hp == 0 || hp == 2) && (hq == 0 || hq == 2) && IsDoubleBondLength(p, q, d2)) {
      b->SetOrder(2);
      s.Unsat(p) = s.Unsat(q) = 0;
    }
    if ((hp == 0 || hp == 1) && (hq == 0 || hq == 1)) {
      const unsigned int zp = s.Z(p);
      const unsigned int zq = s.Z(q);
      bool triple = false;
      if (zp == 6 && zq == 6) {
        triple = d2 < (hp == 1 && hq == 1 ? 2.1025 : 1.5625);
      } else if ((zp == 6 && zq == 7) || (zp == 7 && zq == 6)) {
        triple = d2 < 1.4884;
      } else if (zp == 7 && zq == 7) {
        // A diazonium's N#N, 1.10 angstrom, its inner nitrogen's other bond
        // a single one (1.39-1.43); a diazo compound's N=N to its end is
        // as short, but beside its C=N of 1.30.
        KxAtomBase* inner = s.Degree(p) == 2 ? p : q;
        bool singleOut = false;
        s.ForEachBond(inner, [&](const KxBondBase* out) {
          if (out != b) singleOut = KxSingleLikeness(s, out) >= kDiazoniumSingleOut;
        });
        triple = d2 < 1.3225 && s.Degree(inner == p ? q : p) == 1 && singleOut;
        if (triple) inner->SetFormalCharge(1);
      }
      if (triple) {
        b->SetOrder(3);
        s.Unsat(p) = s.Unsat(q) = 0;
      }
    }
  }
}

}  // namespace

namespace {

// A name that begins " N  " or " CA ", told by its bytes in turn (a shorter
// name ends on its null, which matches none): a library compare per atom
// cost more than the whole test.
bool IsBackboneNOrCA(const char* name) {
  if (name[0] != ' ') return false;
  if (name[1] == 'N') return name[2] == ' ' && name[3] == ' ';
  return name[1] == 'C' && name[2] == 'A' && name[3] == ' ';
}

}  // namespace

void KxPerceiveBondOrders(KxMolBase& mol) {
  const unsigned int maxIdx = mol.GetMaxAtomIdx();
  OrderState s{mol, std::vector<uint8_t>(maxIdx, 0), std::vector<uint8_t>(maxIdx, 0)};
  KxClearAromaticFlags(mol);
  // Every rule places orders on bonds or changes the atoms of one it
  // places: without bonds (alpha-carbon-only files) none has anything to do.
  if (mol.NumBonds() == 0) return;
  const std::vector<KxAtomBase*> atoms = KxAtomList(mol);
  for (const KxAtomBase* a : atoms) {
    if (s.Idx(a) >= maxIdx) return;  // a molecule with broken indices is left alone
  }
  EstimateGeometryHyb(s, atoms);
  bond_orders_internal::KxSettleSingleBondedAtoms(s, atoms);
  const std::vector<KxBondBase*> bonds = KxBondList(mol);
  const std::vector<const KxBondBase*> stated = bond_orders_internal::KxStatedMultipleBonds(s, bonds);
  bond_orders_internal::KxMarkHeldSingles(s, atoms, stated);
  if (stated.empty()) bond_orders_internal::KxHoldLongRingLinks(s, bonds);
  bond_orders_internal::KxMarkShortRingDoubles(s, bonds);
  bond_orders_internal::KxMarkRingImines(s, bonds);
  for (const KxAtomBase* a : atoms) {
    // The name first: it rules out most atoms with one look. Only names
    // whose first four characters are these look up as the backbone
    // nitrogen and the alpha carbon (KxGetPDBAtomIndex).
    if (s.Hyb(a) != 2) continue;
    const char* name = a->GetName();
    if (!name || !IsBackboneNOrCA(name)) continue;
    if (KxHasResidue(*a) && KxGetAminoAcidOneLetterCode(KxGetAtomResidueIndex(*a)) != 0) s.Hyb(a) = 3;
  }
  // A nitroso group's N=O first, whatever the order of the atoms: the rules
  // of a carbon before it in the file would else give its nitrogen a C=N
  // (a nitroso enamine read as an oxime).
  for (const KxAtomBase* a : atoms)
    if (s.Z(a) == 7 && s.Degree(a) == 2) AssignShortNitroso(s, a);
  for (KxAtomBase* a : atoms) InitUnsaturation(s, a);
  bond_orders_internal::KxAssignNOxides(s, atoms);
  bond_orders_internal::KxAssignStatedNOxides(s, stated);
  bond_orders_internal::KxAssignIminiums(s, atoms);
  bond_orders_internal::KxAssignAllenes(s, atoms);
  for (const KxAtomBase* a : atoms) CheckUnsaturationPartner(s, a);
  bond_orders_internal::KxAssignDoublesBetweenRings(s, bonds);
  bond_orders_internal::KxAssignCrossConjugatedCarbonyls(s, atoms);
  bond_orders_internal::KxFindAromaticRings(s, atoms);
  AssignExocyclicDoubles(s, bonds);
  KekulizeUnsaturated(s, atoms, bonds);
  bond_orders_internal::KxAssignImineDoubles(s, bonds);
  for (const KxAtomBase* a : atoms) {
    if (!s.Unsat(a) || s.Hyb(a) != 2) continue;
    if (AssignTerminalDouble(s, a, 8) || AssignTerminalDouble(s, a, 16) || AssignTerminalDouble(s, a, 7))
      s.Unsat(a) = 0;
  }
  AssignRemainingMultiples(s, bonds);
  bond_orders_internal::KxAssignEnolDoubles(s, atoms, bonds, stated);
}

namespace bond_orders_internal {

uint8_t KxBondAngleHyb(std::span<const std::array<double, 3>> vecs, unsigned int deg) {
  auto norm2 = [](const std::array<double, 3>& u) { return u[0] * u[0] + u[1] * u[1] + u[2] * u[2]; };
  auto cosine = [&](size_t i, size_t j, double& cs) {
    const auto& u = vecs[i];
    const auto& v = vecs[j];
    const double den = std::sqrt(norm2(u) * norm2(v));
    if (den == 0.0) return false;
    cs = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / den;
    return true;
  };
  // Every angle off 115 degrees by far more than acos and the conversion
  // can err, all on one side, puts their mean on that side too: then no
  // angle need be taken. A two-connected atom keeps its own rules.
  if (deg != 2) {
    static const double kCos115 = std::cos(115.0 / kRadToDeg);
    constexpr double kMargin = 1e-9;
    bool allAbove = true;
    bool allBelow = true;
    for (size_t i = 0; i < vecs.size() && (allAbove || allBelow); ++i) {
      for (size_t j = i + 1; j < vecs.size(); ++j) {
        double cs = 0.0;
        if (!cosine(i, j, cs)) {
          allAbove = false;  // taken as 0 degrees
          continue;
        }
        if (!(cs < kCos115 - kMargin)) allAbove = false;
        if (!(cs > kCos115 + kMargin)) allBelow = false;
      }
    }
    if (allBelow) return 3;
    if (allAbove) return 2;
  }
  double sum = 0.0;
  unsigned int pairs = 0;
  for (size_t i = 0; i < vecs.size(); ++i) {
    for (size_t j = i + 1; j < vecs.size(); ++j) {
      double angle = 0.0;
      double cs = 0.0;
      if (cosine(i, j, cs)) {
        // One angle alone decides a two-connected atom: by its cosine.
        if (deg == 2 && vecs.size() == 2) return KxTwoBondHyb(cs);
        if (cs >= 1.0) {
          angle = 0.0;
        } else if (cs <= -1.0) {
          angle = 180.0;
        } else {
          angle = std::acos(cs) * kRadToDeg;
        }
      }
      sum += angle;
      ++pairs;
    }
  }
  const double theta = pairs ? sum / pairs : 0.0;
  if (deg == 2 && theta > 155.0) return 1;
  return theta > 115.0 ? 2 : 3;
}

uint8_t KxTwoBondHyb(double cs) {
  // Off both cosines by far more than acos and the conversion to degrees can
  // err (a cosine step of 1e-9 moves the angle by over 1e-7 degrees here),
  // the cosine decides as the angle would; near one, the angle is taken.
  static const double kCos155 = std::cos(155.0 / kRadToDeg);
  static const double kCos115 = std::cos(115.0 / kRadToDeg);
  constexpr double kMargin = 1e-9;
  if (cs < kCos155 - kMargin) return 1;
  if (cs > kCos155 + kMargin && cs < kCos115 - kMargin) return 2;
  if (cs > kCos115 + kMargin) return 3;
  const double theta = std::acos(cs) * kRadToDeg;
  return theta > 155.0 ? 1 : theta > 115.0 ? 2 : 3;
}

}  // namespace bond_orders_internal

}  // namespace KxChem
