/*
 * Gives coordinates to hydrogens that still sit exactly on their heavy atom. KxPlaceHydrogens
 * first collects terminal oxygens and sulfurs as hydrogen-bond acceptors and indexes them by
 * spatial cells. It then visits each atom with hydrogen neighbours, splits those neighbours into
 * waiting hydrogens and placed atoms, and hands them to PlaceHydrogenSite. That routine places
 * hydrogens one at a time, and each new hydrogen joins the placed set that fixes the next: first
 * an arbitrary direction, then a bond angle oriented by a reference vector, then trigonal or
 * tetrahedral completion. Coordinates are written as each hydrogen is placed, so a site that fails
 * keeps those already set.
 */
#include "chem/perception/hydrogen_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/predicates.h"

namespace KxChem {
namespace {

using perception_internal::KxWalkAtoms;
using perception_internal::KxWalkNbrs;

// Radians of the standard angles.
constexpr double kAngle112 = 1.9547687622336496;
constexpr double kAngle104_5 = 1.8238690683340748;
constexpr double kAngle103 = 1.7976891295541597;
constexpr double kAngle102 = 1.7802358370342164;
constexpr double kAngle109_5 = 1.9111355309337912;
constexpr double kAngle120 = 2.0943951023931957;
// The sine and cosine of half the tetrahedral angle.
constexpr double kHTetraSqrt2Over3 = 0.816496580927726;
constexpr double kHTetraSqrt1Over3 = 0.5773502691896257;

// Every atom has at most this many unplaced hydrogens and placed
// neighbours counted.
constexpr unsigned int kMaxPlaceHydrogens = 5;
constexpr unsigned int kMaxPlacedCount = 4;

struct HVec {
  double x, y, z;
};

HVec HLoad(const double* p) { return {p[0], p[1], p[2]}; }
void HStore(const HVec& v, double* p) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}
HVec operator+(const HVec& a, const HVec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
HVec operator-(const HVec& a, const HVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
HVec operator*(double s, const HVec& v) { return {s * v.x, s * v.y, s * v.z}; }
double HDot(const HVec& a, const HVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
HVec HCross(const HVec& a, const HVec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
HVec HUnit(const HVec& v) {
  const double len = std::sqrt(HDot(v, v));
  // A zero vector comes back unchanged instead of being divided by zero.
  return len > 0.0 ? (1.0 / len) * v : v;
}
// The comparison is exact: an unplaced hydrogen is recognised by coordinates identical to its
// heavy atom's.
bool HSameXYZ(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

void HCoords(const KxMolBase& mol, const KxAtomBase& atom, double* xyz) { mol.GetCoords(&atom, xyz); }

// The offset from A to an acceptor at `p` and its squared length, which is
// NaN (and so never at most 9.0) unless every component lies within 3.0:
// NaN coordinates never qualify.
HVec HPartnerOffset(const double* p, const HVec& av, double& d2) {
  const HVec d = HLoad(p) - av;
  // An offset of (2, 2, 0) gives 8 and qualifies. (2.5, 2.5, 0) gives 12.5 and fails the later 9.0
  // test, and (3.5, 0, 0) gives NaN.
  const bool near = std::fabs(d.x) <= 3.0 && std::fabs(d.y) <= 3.0 && std::fabs(d.z) <= 3.0;
  d2 = near ? HDot(d, d) : std::numeric_limits<double>::quiet_NaN();
  return d;
}

// The acceptors of one run bucketed by cubic cells of 3.0 on a side, so that
// each hydroxyl looks at the 27 cells around it instead of every terminal O
// and S of a large structure. Gives what KxFindHydrogenBondPartner gives:
// the smallest squared length, the earliest acceptor among equal ones.
class HAcceptorCells {
 public:
  static constexpr size_t kMinIndexed = 16;  // fewer: a plain scan

  // Keeps a reference to `acceptors`, which must outlive this object. Below kMinIndexed no entries
  // are built, and Find defers to the plain scan.
  HAcceptorCells(const KxMolBase& mol, const std::vector<const KxAtomBase*>& acceptors) : acceptors_(acceptors) {
    if (acceptors.size() < kMinIndexed) return;
    entries_.reserve(acceptors.size());
    for (uint32_t i = 0; i < acceptors.size(); ++i) {
      Entry e;
      e.idx = i;
      // Coordinates are cached once. They stay current during placement, because only hydrogens
      // are moved and every acceptor is O or S.
      HCoords(mol, *acceptors[i], e.xyz);
      int64_t c[3];
      // An acceptor with a NaN coordinate gets no entry. The plain scan rejects it too, since its
      // squared length is NaN.
      if (!CellOf(e.xyz, c)) continue;
      e.key = Key(c[0], c[1], c[2]);
      entries_.push_back(e);
    }
    // Sorting by key makes each cell's entries contiguous for lower_bound. Equal keys may land in
    // any order, and Find settles such ties by index.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& x, const Entry& y) { return x.key < y.key; });
    indexed_ = true;
  }

  bool Find(const KxMolBase& mol, double* dir, const KxAtomBase& b, const double* bXYZ, const KxAtomBase& a,
            const double* aXYZ) const {
    if (!indexed_) return KxFindHydrogenBondPartner(mol, dir, b, bXYZ, a, aXYZ, acceptors_);
    if (!(a.IsOxygen() || a.IsSulfur()) || b.IsHydrogen()) return false;
    int64_t c[3];
    if (!CellOf(aXYZ, c)) return false;
    const HVec av = HLoad(aXYZ);
    const Entry* best = nullptr;
    double bestD2 = 0.0;
    HVec bestD{0.0, 0.0, 0.0};
    // Cells are 3.0 wide, so an acceptor within 3.0 of A on every axis is at most one cell away
    // per axis, and these 27 cells hold every candidate.
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const int64_t key = Key(c[0] + dx, c[1] + dy, c[2] + dz);
          auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, int64_t k) { return e.key < k; });
          for (; it != entries_.end() && it->key == key; ++it) {
            const KxAtomBase* acc = acceptors_[it->idx];
            if (acc == &a || acc == &b) continue;
            double d2;
            const HVec d = HPartnerOffset(it->xyz, av, d2);
            if (!(d2 <= 9.0)) continue;
            // Keeps the smallest d2 and, among equal values, the lowest index. This matches the
            // first-found rule of the plain scan whatever order the cells are visited in.
            if (best && (d2 > bestD2 || (d2 == bestD2 && it->idx > best->idx))) continue;
            best = &*it;
            bestD2 = d2;
            bestD = d;
          }
        }
    if (!best) return false;
    HStore(bestD, dir);
    return true;
  }

 private:
  struct Entry {
    int64_t key;
    uint32_t idx;
    double xyz[3];
  };
  // Cell numbers stay within 21 bits, a neighbour's included; far-out
  // coordinates share the border cells, which only widens the candidates.
  static constexpr int64_t kCellLimit = (int64_t{1} << 20) - 2;

  static bool CellOf(const double* xyz, int64_t* c) {
    for (int i = 0; i < 3; ++i) {
      // For example, x = 2.9 gives cell 0 and x = -0.5 gives -1. An infinite coordinate clamps to
      // the border cell, and NaN fails.
      const double v = std::floor(xyz[i] / 3.0);
      if (std::isnan(v)) return false;
      c[i] = v <= -kCellLimit ? -kCellLimit : v >= kCellLimit ? kCellLimit : static_cast<int64_t>(v);
    }
    return true;
  }
  static int64_t Key(int64_t x, int64_t y, int64_t z) {
    // Each offset cell number fits in 21 bits, so three pack into 63 bits, and keys order by x,
    // then y, then z.
    constexpr int64_t kSpan = int64_t{1} << 21;
    return ((x + kSpan / 2) * kSpan + (y + kSpan / 2)) * kSpan + (z + kSpan / 2);
  }

  const std::vector<const KxAtomBase*>& acceptors_;
  std::vector<Entry> entries_;
  bool indexed_ = false;
};

// One heavy atom during placement: the hydrogens waiting on it and the
// coordinates of its placed neighbours.
struct HydrogenSite {
  // Hydrogens at the heavy atom's exact position waiting for coordinates, at most
  // kMaxPlaceHydrogens of them.
  KxAtomBase* hydrogens[kMaxPlaceHydrogens];
  unsigned int numH = 0;
  // Coordinates of placed neighbours in the order met, followed by hydrogens as they get placed.
  // The geometry steps read slots 0 to 2.
  double slot[kMaxPlaceHydrogens][3];
  unsigned int numPlaced = 0;
  const KxAtomBase* b = nullptr;  // the last placed neighbour met

  void AddPlaced(const KxAtomBase* atom, const double* xyz) {
    double* s = slot[numPlaced];
    s[0] = xyz[0];
    s[1] = xyz[1];
    s[2] = xyz[2];
    // After the fourth placed neighbour the count stays 4 and each later one overwrites slot 4, so
    // the count test still sees more than four in total.
    if (numPlaced < kMaxPlacedCount) ++numPlaced;
    b = atom;
  }
};

// Places the hydrogens of one atom; false when some must stay unplaced.
bool PlaceHydrogenSite(KxMolBase& mol, KxAtomBase& atom, const double* a, HydrogenSite& site,
               const HAcceptorCells& acceptors) {
  unsigned int hyb = atom.GetHyb();
  // A stored code is used when present, and 0 means the code is computed here.
  if (hyb == 0) hyb = KxGetHybridization(atom);
  const double len = KxGetHydrogenBondLength(atom, hyb);
  unsigned int next = 0;
  double h[3];
  auto place = [&](const double* xyz) { mol.SetCoords(site.hydrogens[next++], xyz); };

  // With nothing placed, the first hydrogen goes along +x from A. It then acts as the placed
  // neighbour for the next one.
  if (site.numPlaced == 0) {
    const double first[3] = {a[0] + len, a[1], a[2]};
    KxAtomBase* h0 = site.hydrogens[0];
    place(first);
    site.AddPlaced(h0, first);
    if (next == site.numH) return true;
  }
  if (site.numPlaced == 1) {
    // Water as an example: the first H sits at (0.95, 0, 0) from O, and the code is SP3. The angle
    // is 104.5 degrees, because O has degree 2 and b is a hydrogen. A lone H offers no partner and
    // no reference, so the second H goes at that angle in the x-z plane.
    const double* b = site.slot[0];
    if (hyb == 3 || hyb == 2) {
      const double theta = KxGetHydrogenBondAngle(atom, *site.b, hyb);
      double r[3];
      bool haveRef;
      if (hyb == 3) {
        // For SP3, a nearby acceptor orients the hydrogen and is tried before the reference
        // search. It only applies when A is O or S and B is not a hydrogen.
        haveRef = acceptors.Find(mol, r, *site.b, b, atom, a) ||
                  KxGetSp3ReferenceVector(mol, r, *site.b, b, atom);
      } else {
        haveRef = KxGetSp2ReferenceVector(mol, r, *site.b, b, atom);
      }
      if (haveRef)
        KxPlaceHydrogenInPlane(h, a, b, r, theta, len);
      else
        KxPlaceHydrogenAtAngle(h, a, b, theta, len);
    } else if (hyb == 1) {
      // For SP, the second position lies straight opposite B, on the line from B through A.
      HStore(HLoad(a) + len * HUnit(HLoad(a) - HLoad(b)), h);
    } else {
      return false;
    }
    place(h);
    double* s1 = site.slot[1];
    s1[0] = h[0];
    s1[1] = h[1];
    s1[2] = h[2];
    // Set directly rather than through AddPlaced, so site.b stays the neighbour that fixed the
    // angle.
    site.numPlaced = 2;
    if (next == site.numH) return true;
  }
  if (site.numPlaced == 2) {
    if (hyb == 2) {
      // For SP2, the third position bisects the directions away from the two placed ones, which
      // gives the trigonal point when those two are 120 degrees apart.
      KxPlaceTrigonalHydrogen(h, a, site.slot[1], site.slot[0], len);
      place(h);
      return next == site.numH;
    }
    if (hyb != 3) return false;
    // For SP3, the first position goes to one side of the plane of A and the two placed atoms.
    KxPlaceTetrahedralHydrogen2(h, a, site.slot[1], site.slot[0], len);
    place(h);
    if (next < site.numH) {
      // Swapping b and c flips their cross product, which gives the mirror position that completes
      // the tetrahedron.
      KxPlaceTetrahedralHydrogen2(h, a, site.slot[0], site.slot[1], len);
      place(h);
    }
    return next == site.numH;
  }
  // Three placed neighbours and one hydrogen (the count test allows no
  // more).
  if (hyb != 3) return false;
  KxPlaceTetrahedralHydrogen3(h, a, site.slot[2], site.slot[1], site.slot[0], len);
  place(h);
  return true;
}

}  // namespace

bool KxPlaceHydrogens(KxMolBase& mol) {
  bool result = true;
  std::vector<const KxAtomBase*> acceptors;
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) {
    if ((atom.IsOxygen() || atom.IsSulfur()) && atom.GetDegree() == 1) acceptors.push_back(&atom);
  });
  // Built after every acceptor is collected and before any hydrogen moves.
  const HAcceptorCells cells(mol, acceptors);
  KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    // Only a hydrogen neighbour can wait for a place: most atoms have none,
    // and need no coordinates read.
    bool anyHydrogen = false;
    KxWalkNbrs(atom, [&](KxBondBase&, KxAtomBase& nbr) { anyHydrogen = anyHydrogen || nbr.IsHydrogen(); });
    if (!anyHydrogen) return;
    double a[3];
    HCoords(mol, atom, a);
    HydrogenSite site;
    KxWalkNbrs(atom, [&](KxBondBase&, KxAtomBase& nbr) {
      double n[3];
      HCoords(mol, nbr, n);
      // A neighbour at A's exact position counts as unplaced. Only hydrogens among such neighbours
      // are queued, and any others are left out of both groups.
      if (HSameXYZ(n, a)) {
        // A sixth or later waiting hydrogen is not recorded and stays where it is.
        if (nbr.IsHydrogen() && site.numH < kMaxPlaceHydrogens) site.hydrogens[site.numH++] = &nbr;
      } else {
        site.AddPlaced(&nbr, n);
      }
    });
    if (site.numH == 0) return;
    // More than four neighbours in total cannot be fitted, so this site is skipped untouched and
    // the result becomes false, while other atoms are still placed.
    if (site.numH + site.numPlaced > 4 || !PlaceHydrogenSite(mol, atom, a, site, cells)) result = false;
  });
  return result;
}

double KxGetHydrogenBondLength(const KxAtomBase& atom, unsigned int hyb) {
  switch (atom.GetAtomicNum()) {
    case 1: return 0.75;
    // Only carbon's length depends on the code: 1.06 for SP, 1.08 for SP2 and 1.1 otherwise. Other
    // elements have one length each, and any element not listed gets 1.5.
    case 6: return hyb == 1 ? 1.06 : hyb == 2 ? 1.08 : 1.1;
    case 7: return 1.0;
    case 8: return 0.95;
    case 9: return 0.9;
    case 5: return 1.2;
    case 16: return 1.3;
    case 17: return 1.27;
    case 35: return 1.4;
    case 15: return 1.42;
    case 34: return 1.46;
    case 14: return 1.48;
    case 33: return 1.52;
    case 32: return 1.53;
    case 45: return 1.58;
    case 3: case 53: case 77: return 1.6;
    case 26: case 78: return 1.61;
    case 30: return 1.62;
    case 76: return 1.66;
    case 42: case 75: return 1.68;
    case 52: return 1.7;
    case 74: return 1.73;
    case 73: return 1.77;
    case 11: return 1.89;
    default: return 1.5;
  }
}

double KxGetHydrogenBondAngle(const KxAtomBase& a, const KxAtomBase& b, unsigned int hyb) {
  // Special angles apply only to atoms with two neighbours. The bond order is 0 when A and B share
  // no bond.
  if (a.GetDegree() == 2) {
    const KxBondBase* bond = a.GetBond(&b);
    const unsigned int order = bond ? bond->GetOrder() : 0;
    if (a.IsNitrogen() && order == 2) return kAngle112;
    if (a.IsOxygen() && b.IsHydrogen()) return kAngle104_5;
    if (a.IsPhosphorus() && order == 2) return kAngle103;
    if (a.IsSulfur()) return kAngle102;
  }
  // Otherwise the angle is tetrahedral for SP3 and 120 degrees for every other code.
  return hyb == 3 ? kAngle109_5 : kAngle120;
}

bool KxFindHydrogenBondPartner(const KxMolBase& mol, double* dir, const KxAtomBase& b, const double* /*bXYZ*/,
                               const KxAtomBase& a, const double* aXYZ,
                               const std::vector<const KxAtomBase*>& acceptors) {
  if (!(a.IsOxygen() || a.IsSulfur()) || b.IsHydrogen()) return false;
  const HVec av = HLoad(aXYZ);
  bool found = false;
  double best = 0.0;
  for (const KxAtomBase* acc : acceptors) {
    if (acc == &a || acc == &b) continue;
    double p[3];
    HCoords(mol, *acc, p);
    double d2;
    const HVec d = HPartnerOffset(p, av, d2);
    // Strict < keeps the earliest acceptor among equal squared lengths. dir receives the raw
    // offset from A to the acceptor, not a unit vector.
    if (!(d2 <= 9.0) || (found && !(d2 < best))) continue;
    found = true;
    best = d2;
    HStore(d, dir);
  }
  return found;
}

bool KxGetSp3ReferenceVector(const KxMolBase& mol, double* dir, const KxAtomBase& b, const double* bXYZ,
                             const KxAtomBase& a) {
  const HVec bv = HLoad(bXYZ);
  double n[3];
  // First try: a reference atom bonded to B other than A, used only when B has fewer than four
  // neighbours. dir then points from B to that atom.
  if (b.GetDegree() < 4) {
    const KxAtomBase* ref = perception_internal::KxFindNbr(
        b, [&](const KxBondBase&, const KxAtomBase& nbr) { return &nbr != &a && KxIsHydrogenReferenceAtom(nbr); });
    if (ref) {
      HCoords(mol, *ref, n);
      HStore(HLoad(n) - bv, dir);
      return true;
    }
  }
  // Second try: for an aromatic carbon B bearing a carbon A, the normal to the plane through B and
  // exactly two other placed neighbours.
  if (a.IsCarbon() && b.IsCarbon() && b.IsAromatic()) {
    HVec p[2];
    unsigned int count = 0;
    KxWalkNbrs(b, [&](KxBondBase&, KxAtomBase& nbr) {
      if (&nbr == &a) return;
      HCoords(mol, nbr, n);
      if (HSameXYZ(n, bXYZ)) return;
      if (count < 2) p[count] = HLoad(n);
      ++count;
    });
    if (count == 2) {
      HStore(HCross(p[0] - bv, p[1] - bv), dir);
      return true;
    }
  }
  // B's first other neighbour, passed over for a later heavy one when it is
  // a hydrogen.
  const KxAtomBase* first = nullptr;
  KxWalkNbrs(b, [&](KxBondBase&, KxAtomBase& nbr) {
    if (&nbr == &a) return;
    if (!first || (first->IsHydrogen() && !nbr.IsHydrogen())) first = &nbr;
  });
  if (!first) return false;
  HCoords(mol, *first, n);
  if (HSameXYZ(n, bXYZ)) return false;
  // The vector points away from that neighbour. The search fails when that neighbour is itself
  // still unplaced.
  HStore(bv - HLoad(n), dir);
  return true;
}

bool KxGetSp2ReferenceVector(const KxMolBase& mol, double* dir, const KxAtomBase& b, const double* bXYZ,
                             const KxAtomBase& a) {
  double n[3];
  if (b.IsCarbon() && b.GetExplicitDegree() == 2 && KxCountDoubleBonds(b) == 2) {
    // Allene centre: the hydrogen lies in the plane normal to the far
    // end's substituents.
    const KxAtomBase* f = KxGetNbrOtherThan(b, &a);
    if (!f) return false;
    double fXYZ[3];
    HCoords(mol, *f, fXYZ);
    const KxAtomBase* x = perception_internal::KxFindNbr(*f, [&](const KxBondBase&, const KxAtomBase& nbr) {
      if (&nbr == &b) return false;
      HCoords(mol, nbr, n);
      return !HSameXYZ(n, fXYZ);
    });
    if (!x) return false;
    HCoords(mol, *x, n);
    const HVec fv = HLoad(fXYZ);
    // The cross product of B−f and x−f is normal to the plane through B, f and x.
    HStore(HCross(HLoad(bXYZ) - fv, HLoad(n) - fv), dir);
    return true;
  }
  bool found = false;
  bool done = false;
  // dir is overwritten for each placed neighbour other than A, and the walk stops after the first
  // reference atom. dir therefore ends on that atom, or else on the last placed neighbour.
  KxWalkNbrs(b, [&](KxBondBase&, KxAtomBase& nbr) {
    if (done || &nbr == &a) return;
    HCoords(mol, nbr, n);
    if (HSameXYZ(n, bXYZ)) return;
    HStore(HLoad(n) - HLoad(bXYZ), dir);
    found = true;
    done = KxIsHydrogenReferenceAtom(nbr);
  });
  return found;
}

bool KxIsHydrogenReferenceAtom(const KxAtomBase& atom) {
  switch (atom.GetAtomicNum()) {
    case 7:
      // Nitrogen counts only as a two-connected ring atom without positive charge.
      return atom.IsInRing() && atom.GetDegree() == 2 && atom.GetFormalCharge() < 1;
    case 8:
    case 16:
    case 34:
    case 52:
      // Oxygen, sulfur, selenium and tellurium count when terminal or when they are neutral ring
      // atoms.
      return atom.GetDegree() == 1 || (atom.IsInRing() && atom.GetFormalCharge() == 0);
    default:
      return false;
  }
}

void KxPlaceHydrogenAtAngle(double* h, const double* a, const double* b, double theta, double len) {
  const HVec av = HLoad(a);
  const HVec u = HUnit(HLoad(b) - av);
  // The perpendicular built on the axis pair where u has the most weight.
  const HVec p = HUnit(u.y * u.y + u.z * u.z < u.z * u.z + u.x * u.x ? HVec{-u.z, 0.0, u.x} : HVec{0.0, u.z, -u.y});
  // Each candidate is perpendicular to u, and the chosen one is nonzero for any unit u; u = (1, 0,
  // 0), for instance, gives p = (0, 0, 1). The hydrogen then makes angle theta with the direction
  // from A to B.
  HStore(av + len * HUnit(std::cos(theta) * u + std::sin(theta) * p), h);
}

void KxPlaceHydrogenInPlane(double* h, const double* a, const double* b, const double* r, double theta, double len) {
  const HVec av = HLoad(a);
  const HVec u = HUnit(av - HLoad(b));
  const HVec rv = HLoad(r);
  // u points away from B, and w is the part of r perpendicular to u. The hydrogen therefore lies
  // in the plane of B, A and r, on r's side, at angle theta from the direction to B.
  const HVec w = HUnit(rv - HDot(rv, u) * u);
  HStore(av + len * (std::sin(theta) * w - std::cos(theta) * u), h);
}

void KxPlaceTrigonalHydrogen(double* h, const double* a, const double* b, const double* c, double len) {
  const HVec av = HLoad(a);
  HStore(av + len * HUnit(HUnit(av - HLoad(b)) + HUnit(av - HLoad(c))), h);
}

void KxPlaceTetrahedralHydrogen2(double* h, const double* a, const double* b, const double* c, double len) {
  const HVec av = HLoad(a);
  const HVec u = HUnit(HLoad(b) - av);
  const HVec v = HUnit(HLoad(c) - av);
  const HVec s = HUnit(u + v);
  const HVec n = HUnit(HCross(u, v));
  // For an ideal tetrahedral pair, the two remaining bonds each lie half the tetrahedral angle
  // from -s, tilted out of the plane along n, and these are the two weights used.
  HStore(av + len * HUnit(kHTetraSqrt2Over3 * n - kHTetraSqrt1Over3 * s), h);
}

void KxPlaceTetrahedralHydrogen3(double* h, const double* a, const double* b, const double* c, const double* d,
                                 double len) {
  const HVec av = HLoad(a);
  const HVec bv = HLoad(b);
  HVec n = HUnit(HCross(HLoad(c) - bv, HLoad(d) - bv));
  // n is flipped to point from the plane of B, C and D toward A, so the hydrogen goes on A's open
  // side.
  if (HDot(n, av - bv) < 0.0) n = -1.0 * n;
  HStore(av + len * n, h);
}

}  // namespace KxChem
