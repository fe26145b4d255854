/*
 * Moves the explicit hydrogens of a 2D drawing to fixed places around their heavy atom and moves
 * no other atom. The spacing is three quarters of the mean heavy–heavy bond length, computed once
 * per molecule. Each centre's bonded atoms are split into heavy atoms and hydrogens. A table of
 * fixed angles covers three cases: no heavy neighbour, one heavy neighbour with up to three
 * hydrogens, or two heavy neighbours with one or two hydrogens. Every other case goes to a
 * widest-gap walk, which places the hydrogens one at a time, each into the largest angular gap
 * still open.
 */
#include "chem/perception/hydrogens_2d.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/depiction_checks.h"

namespace KxChem {

namespace {

constexpr double kRadPerDegree = std::numbers::pi / 180.0;

struct Point {
  double x = 0, y = 0, z = 0;
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point operator-(Point a) { return {-a.x, -a.y, -a.z}; }

Point PointOf(const KxMolBase& mol, const KxAtomBase* atom) {
  double xyz[3] = {0, 0, 0};
  mol.GetCoords(atom, xyz);
  return {xyz[0], xyz[1], xyz[2]};
}

void Place(KxMolBase& mol, KxAtomBase* atom, Point p) {
  const double xyz[3] = {p.x, p.y, p.z};
  mol.SetCoords(atom, xyz);
}

// `v` scaled to length `length`; left as it is when it has no length.
Point Scaled(Point v, double length) {
  const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (n == 0.0) return v;
  const double f = length / n;
  return {v.x * f, v.y * f, v.z * f};
}

// Counterclockwise by `degrees` in the x-y plane.
Point Rotated(Point v, double degrees) {
  const double c = std::cos(degrees * kRadPerDegree), s = std::sin(degrees * kRadPerDegree);
  return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

// From c->a to c->b in (-180, 180], counterclockwise positive.
double SignedAngle(Point c, Point a, Point b) {
  const Point u = a - c, v = b - c;
  double t = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y) / kRadPerDegree;
  // atan2 gives -180 for a negative-zero cross product with a negative dot product; folding it to
  // +180 makes opposite directions always measure 180.
  if (t <= -180.0) t += 360.0;
  return t;
}

double UnsignedAngle(Point c, Point a, Point b) { return std::fabs(SignedAngle(c, a, b)); }

// Three quarters of the mean length of bonds between non-hydrogen atoms;
// 0.75 when there is none.
double HydrogenDistance(const KxMolBase& mol) {
  double sum = 0;
  unsigned n = 0;
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& bond = it->Current();
    const KxAtomBase* b = bond.GetBgn();
    const KxAtomBase* e = bond.GetEnd();
    // Bonds that touch a hydrogen or lack an end are skipped, so where the input drew its
    // hydrogens never changes the distance. Example: one C–C bond of length 2.0 gives 1.5.
    if (!b || !e || b->GetAtomicNum() == 1 || e->GetAtomicNum() == 1) continue;
    const Point d = PointOf(mol, b) - PointOf(mol, e);
    sum += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    ++n;
  }
  return 0.75 * (n ? sum / n : 1.0);
}

// A neighbour of the centre as the widest-gap rules see it.
struct Placed {
  KxAtomBase* atom;
  Point at;
  bool heavy;
};

// size is the angle in degrees turned from list[u] to list[w]; -1 marks a gap not yet filled.
struct Gap {
  double size = -1;
  size_t u = 0, w = 0;
};

// The gap on the far side of u from its nearest placed neighbour.
bool GapOf(const std::vector<Placed>& list, size_t u, Point c, Gap& gap) {
  size_t w1 = list.size();
  double best = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i == u) continue;
    const double a = UnsignedAngle(c, list[u].at, list[i].at);
    if (w1 == list.size() || a < best) {
      w1 = i;
      best = a;
    }
  }
  // A single entry has nothing to bound a gap with.
  if (w1 == list.size()) return false;
  if (list.size() == 2) {
    gap = {best, u, w1};
    return true;
  }
  // Turns away from the nearest neighbour w1 and takes the first other entry met, measuring the
  // whole turn in [0, 360). Example: entries at 0, 90 and 200 degrees with u at 0; w1 is 90
  // (counterclockwise), and the clockwise turn reaches 200 after 160 degrees.
  const bool w1Counterclockwise = SignedAngle(c, list[u].at, list[w1].at) > 0;
  size_t partner = list.size();
  double turn = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i == u || i == w1) continue;
    const double s = SignedAngle(c, list[u].at, list[i].at);
    double t;
    if (w1Counterclockwise)
      t = s > 0 ? 360.0 - s : -s;  // turning clockwise
    else
      t = s < 0 ? s + 360.0 : s;  // turning counterclockwise
    if (partner == list.size() || t < turn) {
      partner = i;
      turn = t;
    }
  }
  gap = {turn, u, partner};
  return true;
}

bool WidestGap(const std::vector<Placed>& list, Point c, Gap& widest) {
  bool found = false;
  for (size_t u = 0; u < list.size(); ++u) {
    if (!list[u].heavy) continue;
    Gap g;
    // The strict comparison keeps the first of equal gaps in list order.
    if (GapOf(list, u, c, g) && (!found || g.size > widest.size)) {
      widest = g;
      found = true;
    }
  }
  return found;
}

Point InGap(const std::vector<Placed>& list, const Gap& gap, Point c, double length) {
  const Point v = Scaled((c - list[gap.u].at) + (c - list[gap.w].at), length);
  // The summed vectors from both ends point away from both. Below 180 the gap lies on the other
  // side, so the hydrogen goes to c - v. Example: ends at 0 and 200 give a sum near 100 degrees,
  // and the hydrogen lands at 280.
  return gap.size < 180.0 ? c - v : c + v;
}

struct Neighbours {
  std::vector<KxAtomBase*> heavy;
  std::vector<KxAtomBase*> hydrogens;
};

Neighbours SplitNeighbours(const KxAtomBase& atom) {
  Neighbours n;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    KxAtomBase* nbr = bond->GetNbr(&atom);
    if (!nbr) return;
    // Any atom whose atomic number is not 1 counts as heavy here, atomic number 0 included.
    if (nbr->GetAtomicNum() == 1)
      n.hydrogens.push_back(nbr);
    else
      n.heavy.push_back(nbr);
  });
  return n;
}

bool PlaceInWidestGaps(KxMolBase& mol, const Neighbours& n, Point c, double length) {
  // With fewer than two heavy neighbours there is no gap between bonds. A case that reaches here
  // without a table rule, such as one heavy neighbour and four hydrogens, fails.
  if (n.heavy.size() < 2 || n.hydrogens.empty()) return false;
  std::vector<Placed> list;
  list.reserve(n.heavy.size() + n.hydrogens.size());
  for (KxAtomBase* atom : n.heavy) list.push_back({atom, PointOf(mol, atom), true});
  for (KxAtomBase* h : n.hydrogens) {
    Gap gap;
    // Returning here leaves this hydrogen and the later ones where they were, while the earlier
    // ones have already moved.
    if (!WidestGap(list, c, gap)) return false;
    const Point p = InGap(list, gap, c, length);
    Place(mol, h, p);
    // Each placed hydrogen joins the list, so the next one avoids it.
    list.push_back({h, p, false});
  }
  return true;
}

bool PlaceByTable(KxMolBase& mol, const Neighbours& n, Point c, double length) {
  const size_t heavy = n.heavy.size(), hs = n.hydrogens.size();
  if (heavy == 0) {
    // Two hydrogens on a free atom sit 120 degrees apart, not 180. Otherwise they are spread
    // evenly at 360/hs, starting along +x at the centre's z.
    const double step = hs == 2 ? 120.0 : 360.0 / static_cast<double>(hs);
    for (size_t k = 0; k < hs; ++k)
      Place(mol, n.hydrogens[k],
            {c.x + length * std::cos(k * step * kRadPerDegree), c.y + length * std::sin(k * step * kRadPerDegree), c.z});
    return true;
  }
  if (heavy == 1 && hs <= 3) {
    // d points at the heavy neighbour. Example: a bond at 30 degrees puts three hydrogens at 150,
    // 210 and 270.
    const Point d = Scaled(PointOf(mol, n.heavy[0]) - c, length);
    if (hs == 1) {
      Place(mol, n.hydrogens[0], c - d);
    } else if (hs == 2) {
      Place(mol, n.hydrogens[0], c + Rotated(d, 120));
      Place(mol, n.hydrogens[1], c + Rotated(d, -120));
    } else {
      Place(mol, n.hydrogens[0], c + Rotated(d, 120));
      Place(mol, n.hydrogens[1], c - d);
      Place(mol, n.hydrogens[2], c + Rotated(d, -120));
    }
    return true;
  }
  if (heavy == 2 && (hs == 1 || hs == 2)) {
    const Point p = PointOf(mol, n.heavy[0]), q = PointOf(mol, n.heavy[1]);
    // v sums the unscaled bond vectors, so a longer bond pulls the bisector towards itself.
    const Point v = Scaled((p - c) + (q - c), length);
    if (hs == 1) {
      Place(mol, n.hydrogens[0], c - v);
    } else {
      // The pair opens a quarter of the heavy–heavy angle either side of the direction opposite
      // the bisector, never less than 30: 160 degrees gives ±40, and 90 gives ±30.
      double t = UnsignedAngle(c, p, q) / 4.0;
      if (t < 30.0) t = 30.0;
      Place(mol, n.hydrogens[0], c + Rotated(-v, t));
      Place(mol, n.hydrogens[1], c + Rotated(-v, -t));
    }
    return true;
  }
  return false;
}

bool PlaceAround(KxMolBase& mol, KxAtomBase& atom, double length) {
  const Neighbours n = SplitNeighbours(atom);
  // An atom with no explicit hydrogen counts as done.
  if (n.hydrogens.empty()) return true;
  const Point c = PointOf(mol, &atom);
  if (PlaceByTable(mol, n, c, length)) return true;
  // Widest gap for one hydrogen or for several: the same walk, one
  // hydrogen at a time.
  return PlaceInWidestGaps(mol, n, c, length);
}

}  // namespace

bool KxPlaceHydrogens2D(KxMolBase& mol, KxAtomBase& atom) { return PlaceAround(mol, atom, HydrogenDistance(mol)); }

bool KxPlaceMolHydrogens2D(KxMolBase& mol) {
  if (mol.GetDimension() != 2) return false;
  // Only hydrogens move, so the heavy-atom bond lengths, and with them the
  // hydrogen distance, are the same for every atom.
  const double length = HydrogenDistance(mol);
  bool all = true;
  const KxIsHeavy heavy;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (heavy(it->Current())) all = PlaceAround(mol, it->Current(), length) && all;
  // The bond marks are cleared even when some placement failed.
  KxClearTag55Data(mol);
  return all;
}

}  // namespace KxChem
