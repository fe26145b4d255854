/*
 * Tests whether a 2D drawing shows a molecule's atom and bond stereo, and repairs drawings that do
 * not. Atom checks reject a hydrogen sitting on its centre or two bond directions that coincide.
 * Bond checks measure the torsion of every reference pair of a stereo double bond against cis and
 * trans tolerances. The atom repair works in a coordinate buffer indexed by atom index and writes
 * it back after each centre; the bond repair turns one neighbour at a time through a fixed
 * rotation table. KxLayout2DAndCheckStereo calls the installed layout hook, then the atom pass,
 * then the bond pass, then deletes the bond marks.
 */
#include "chem/perception/depiction_checks.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/predicates.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// A squared distance, so hydrogens closer than 0.1 to their centre fail.
constexpr double kHydrogenClearance2 = 0.01;
constexpr double kMinBondSeparation = 0.01;  // degrees
// Both tolerances are in degrees of absolute torsion: cis up to 1, trans from 179.
constexpr double kCisTolerance = 1.0;
constexpr double kTransTolerance = 179.0;
constexpr double kMinReferenceAngle = 5.0;  // degrees, as stereo from coordinates needs
// Degrees added to the turn for each pair examined in the atom repair.
constexpr double kAtomRepairStep = 10.0;
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr uint32_t kBondMarkTag = 55;  // "KxBondStereo"

// Stored with release and loaded with acquire, so a thread that sees the pointer also sees what
// the installer wrote before storing it.
std::atomic<KxLayout2DFn> layout_hook{nullptr};

const KxMolBase* OwnerOf(const KxAtomBase& atom) { return atom.GetParent(); }

// Starts from the origin before GetCoords fills the array.
void CoordsOf(const KxMolBase& mol, const KxAtomBase* atom, double* xyz) {
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  mol.GetCoords(atom, xyz);
}

// Angle p0-p1-p2 at p1 in degrees; 0 when an arm has no length.
double AngleDeg(const double* p0, const double* p1, const double* p2) {
  const double u[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
  const double v[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  // The product of the squared lengths under one root equals |u|·|v|.
  const double den = std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  if (den == 0.0) return 0.0;
  const double x = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / den;
  // Rounding can push the cosine just past ±1, where acos would give NaN.
  if (x >= 1.0) return 0.0;
  if (x <= -1.0) return 180.0;
  return std::acos(x) / kDegree;
}

// Directions centre->a and centre->b in the x-y plane are the same (or one
// of them has no length).
bool Overlap2D(const double* c, const double* a, const double* b) {
  const double ux = a[0] - c[0], uy = a[1] - c[1];
  const double vx = b[0] - c[0], vy = b[1] - c[1];
  const double nu = std::hypot(ux, uy), nv = std::hypot(vx, vy);
  // A zero-length arm counts as overlapping, so an atom placed on the centre overlaps every other
  // bond.
  if (nu == 0.0 || nv == 0.0) return true;
  double cosine = (ux * vx + uy * vy) / (nu * nv);
  if (cosine > 1.0) cosine = 1.0;
  if (cosine < -1.0) cosine = -1.0;
  return std::acos(cosine) / kDegree < kMinBondSeparation;
}

// Turns point p about c by (cosine, sine) in the x-y plane; z becomes 0.
void Rotate2D(double* p, const double* c, double cosine, double sine) {
  const double dx = p[0] - c[0], dy = p[1] - c[1];
  p[0] = c[0] + cosine * dx - sine * dy;
  p[1] = c[1] + sine * dx + cosine * dy;
  p[2] = 0.0;
}

bool WarnNot2D(const KxMolBase& mol, const char* function) {
  // Only dimension exactly 2 passes; 0, 1 and 3 all warn.
  if (mol.GetDimension() == 2) return false;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s : molecule has to have 2D coordinates!", function);
  return true;
}

// Cosines and sines of the bond repair rotations. The values for 30 and 60
// degrees are 0.866025 rather than the exact root, so that placements match
// drawings made before.
struct RotationTable {
  double cosine[8];
  double sine[8];
};

const RotationTable& BondRepairRotations() {
  // Column k pairs cosine[k] with sine[k]; the first row holds the cosines, the second the sines.
  static const RotationTable table = {{0.866025, 0.866025, 0.5, 0.5, 0.0, 0.0, -0.5, -0.5},
                                      {0.5, -0.5, 0.866025, -0.866025, 1.0, -1.0, 0.866025, -0.866025}};
  return table;
}

}  // namespace

void KxSetLayout2DHook(KxLayout2DFn fn) { layout_hook.store(fn, std::memory_order_release); }

bool KxLayout2DAndCheckStereo(KxMolBase& mol) {
  // An empty molecule needs no layout and no hook; the checks then pass for want of atoms.
  if (mol.NumAtoms() != 0) {
    const KxLayout2DFn layout = layout_hook.load(std::memory_order_acquire);
    // A missing hook counts as a failed layout, and the function returns before any check.
    if (!layout || !layout(mol, false)) return false;
  }
  bool atomsOk = KxHasCorrectAtomStereoDepiction(mol);
  // A repair runs only when the check fails, and its result is the repeated check.
  if (!atomsOk) atomsOk = KxRepairAtomStereoDepiction(mol);
  bool bondsOk = KxHasCorrectBondStereoDepiction(mol);
  if (!bondsOk) bondsOk = KxRepairBondStereoDepiction(mol);
  // The marks go whether or not the repairs succeeded.
  KxClearTag55Data(mol);
  return atomsOk && bondsOk;
}

bool KxHasCorrectAtomStereoDepiction(const KxMolBase& mol) {
  if (mol.NumAtoms() == 0) return true;
  if (WarnNot2D(mol, "KxHasCorrectAtomStereoDepiction")) return false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    // Stops at the first misdrawn centre; later atoms are not examined.
    if (atom.HasStereoSpecified(KxAtomStereoTag) && !KxCheckAtomStereoDepiction(atom)) return false;
  }
  return true;
}

bool KxHasCorrectBondStereoDepiction(const KxMolBase& mol) {
  if (mol.NumAtoms() == 0) return true;
  if (WarnNot2D(mol, "KxHasCorrectBondStereoDepiction")) return false;
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& bond = it->Current();
    if (bond.HasStereoSpecified(KxBondStereoTag) && !KxCheckBondStereoDepiction(&bond)) return false;
  }
  return true;
}

bool KxCheckAtomStereoDepiction(const KxAtomBase& atom) {
  const KxMolBase* mol = OwnerOf(atom);
  if (!mol) return true;
  const std::vector<KxAtomBase*> nbrs = KxLiveNbrs(atom);
  // Zero means no stereo over this neighbour order, so there is nothing to show.
  if (atom.GetStereo(nbrs, KxAtomStereoTag) == 0) return true;
  double centre[3];
  CoordsOf(*mol, &atom, centre);
  std::vector<double> xyz(3 * nbrs.size());
  for (size_t i = 0; i < nbrs.size(); ++i) CoordsOf(*mol, nbrs[i], &xyz[3 * i]);
  for (size_t i = 0; i < nbrs.size(); ++i) {
    const double* p = &xyz[3 * i];
    if (nbrs[i]->IsHydrogen()) {
      const double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
      if (dx * dx + dy * dy + dz * dz < kHydrogenClearance2) return false;
    }
    // Each unordered pair is checked once. AngleDeg gives 0 for a zero-length arm, so any
    // neighbour sitting on the centre fails here as well.
    for (size_t j = i + 1; j < nbrs.size(); ++j)
      if (AngleDeg(p, centre, &xyz[3 * j]) < kMinBondSeparation) return false;
  }
  return true;
}

bool KxCheckBondStereoDepiction(const KxBondBase* bond) {
  if (!bond) return false;
  KxAtomBase* begin = bond->GetBgn();
  KxAtomBase* end = bond->GetEnd();
  if (!begin || !end) return false;
  const std::vector<KxAtomBase*> bgnNbrs = KxLiveNbrs(*begin);
  const std::vector<KxAtomBase*> endNbrs = KxLiveNbrs(*end);
  std::vector<KxAtomBase*> pair(2);
  // With two other neighbours at each end this checks four pairs, and one failing pair fails the
  // bond.
  for (KxAtomBase* a : bgnNbrs) {
    if (a == end) continue;
    for (KxAtomBase* b : endNbrs) {
      if (b == begin) continue;
      pair[0] = a;
      pair[1] = b;
      if (!KxCheckBondStereoPairDepiction(*bond, pair)) return false;
    }
  }
  return true;
}

bool KxCheckBondStereoPairDepiction(const KxBondBase& bond, const std::vector<KxAtomBase*>& references) {
  if (references.size() != 2 || !references[0] || !references[1]) return false;
  const KxAtomBase* begin = bond.GetBgn();
  const KxAtomBase* end = bond.GetEnd();
  // The order matters: swapping the references fails this bonding test.
  if (!begin || !end || !begin->GetBond(references[0]) || !end->GetBond(references[1])) return false;
  const unsigned stereo = bond.GetStereo(references, KxBondStereoTag);
  // Stereo values other than Cis and Trans are not checked and pass.
  if (stereo != KxStereo::Cis && stereo != KxStereo::Trans) return true;
  const KxMolBase* mol = OwnerOf(*begin);
  if (!mol) return true;
  double a[3], b[3], c[3], d[3];
  CoordsOf(*mol, references[0], a);
  CoordsOf(*mol, begin, b);
  CoordsOf(*mol, end, c);
  CoordsOf(*mol, references[1], d);
  // A reference on (or next to) the bond line shows no side at all: a
  // reader passes it over, so the drawing does not show the stereo.
  for (const double angle : {AngleDeg(a, b, c), AngleDeg(b, c, d)})
    if (!(angle > kMinReferenceAngle && angle < 180.0 - kMinReferenceAngle)) return false;
  // fabs drops the turning direction; the division converts radians to degrees.
  const double torsion = std::fabs(KxDihedral(a, b, c, d)) / kDegree;
  // A torsion strictly between 1 and 179 degrees fails both cis and trans.
  if (stereo == KxStereo::Cis) return torsion <= kCisTolerance;
  return torsion >= kTransTolerance;
}

bool KxRepairAtomStereoDepiction(KxMolBase& mol) {
  // The buffer is sized by the largest atom index; atoms at or past it are skipped throughout, and
  // each use of `at` is guarded that way.
  const unsigned count = mol.GetMaxAtomIdx();
  std::vector<double> xyz(3 * static_cast<size_t>(count), 0.0);
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase& atom = it->Current();
      if (atom.GetIdx() < count) CoordsOf(mol, &atom, &xyz[3 * static_cast<size_t>(atom.GetIdx())]);
    }
  }
  auto at = [&](const KxAtomBase* atom) { return &xyz[3 * static_cast<size_t>(atom->GetIdx())]; };

  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& centre = it->Current();
    if (!centre.HasStereoSpecified(KxAtomStereoTag) || centre.GetIdx() >= count) continue;
    // Centres that already pass keep their coordinates.
    if (KxCheckAtomStereoDepiction(centre)) continue;
    const std::vector<KxAtomBase*> nbrs = KxLiveNbrs(centre);
    const double* c = at(&centre);
    for (KxAtomBase* i : nbrs) {
      if (i->GetIdx() >= count) continue;
      // Restarts at 10 for each i and grows by 10 for every lower-index j examined, overlapping or
      // not. The first lower-index pair turns by 20, the third by 40.
      double angle = kAtomRepairStep;
      for (KxAtomBase* j : nbrs) {
        // Each pair is visited once, with i as the higher index.
        if (j->GetIdx() >= i->GetIdx()) continue;
        angle += kAtomRepairStep;
        if (!Overlap2D(c, at(i), at(j))) continue;
        const KxBondBase* toI = centre.GetBond(i);
        const KxBondBase* toJ = centre.GetBond(j);
        const bool ringI = toI && toI->IsInRing();
        const bool ringJ = toJ && toJ->IsInRing();
        const double cosine = std::cos(angle * kDegree), sine = std::sin(angle * kDegree);
        // Both bonds in the ring: only atom i turns, not the rest of its ring.
        if (ringI && ringJ) {
          Rotate2D(at(i), c, cosine, sine);
          continue;
        }
        // Otherwise the non-ring neighbour (i unless only i's bond is in a ring) turns together
        // with every atom KxBondSideAtoms yields for it.
        KxAtomBase* moved = ringI ? j : i;
        const std::unique_ptr<KxIterBase<KxAtomBase>> side(KxBondSideAtoms(&centre, moved, 0));
        for (; side->IsValid(); side->Next()) {
          const KxAtomBase& atom = side->Current();
          // Turns act on the buffer, so later pairs of this centre see the moved positions.
          if (atom.GetIdx() < count) Rotate2D(at(&atom), c, cosine, sine);
        }
      }
    }
    // Written back after each centre because KxCheckAtomStereoDepiction reads the molecule, not
    // the buffer.
    mol.SetCoords(xyz.data());
  }
  return KxHasCorrectAtomStereoDepiction(mol);
}

void KxGetStereoBondNeighbours(std::vector<KxAtomBase*>& out, const KxAtomBase& atom, const KxAtomBase* exclude) {
  out.clear();
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    KxAtomBase* nbr = bond->GetNbr(&atom);
    if (!nbr || nbr == exclude) return;
    // Inserting at the front puts each terminal neighbour ahead of those already listed.
    // Neighbours C0 and F3 (terminal) and C4 give F3, C0, C4.
    if (nbr->GetExplicitDegree() == 1)
      out.insert(out.begin(), nbr);
    else
      out.push_back(nbr);
  });
}

bool KxTryRotateStereoBondNeighbour(KxMolBase& mol, const KxBondBase& bond, KxAtomBase& moved,
                                    const KxAtomBase& centre, const KxAtomBase& other) {
  double saved[3], c[3], o[3];
  CoordsOf(mol, &moved, saved);
  CoordsOf(mol, &centre, c);
  CoordsOf(mol, &other, o);
  const RotationTable& table = BondRepairRotations();
  for (int k = 0; k < 8; ++k) {
    // Each try starts from the saved position, so the rotations do not accumulate.
    double p[3] = {saved[0], saved[1], saved[2]};
    Rotate2D(p, c, table.cosine[k], table.sine[k]);
    // Set before the check, which reads the molecule's coordinates.
    mol.SetCoords(&moved, p);
    const double angle = AngleDeg(p, c, o);
    // The angle bound keeps the moved atom off the line through centre and other.
    if (angle > 5.0 && angle < 175.0 && KxCheckBondStereoDepiction(&bond)) return true;
    mol.SetCoords(&moved, saved);
  }
  return false;
}

bool KxRepairBondStereoDepiction(KxMolBase& mol) {
  std::vector<KxAtomBase*> bgnSide, endSide;
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& bond = it->Current();
    if (!bond.HasStereoSpecified(KxBondStereoTag) || KxCheckBondStereoDepiction(&bond)) continue;
    KxAtomBase* begin = bond.GetBgn();
    KxAtomBase* end = bond.GetEnd();
    KxGetStereoBondNeighbours(bgnSide, *begin, end);
    KxGetStereoBondNeighbours(endSide, *end, begin);
    if (bgnSide.empty() || endSide.empty()) continue;
    // A lone neighbour without a double bond is tried first, on the begin side and then on the end
    // side.
    if (bgnSide.size() == 1 && !KxAtomHasDoubleBond(*bgnSide[0]) &&
        KxTryRotateStereoBondNeighbour(mol, bond, *bgnSide[0], *begin, *end))
      continue;
    if (endSide.size() == 1 && !KxAtomHasDoubleBond(*endSide[0]) &&
        KxTryRotateStereoBondNeighbour(mol, bond, *endSide[0], *end, *begin))
      continue;
    // Otherwise each begin-side neighbour is tried in listed order until one works; the end side
    // is tried only if the bond still fails.
    for (KxAtomBase* atom : bgnSide)
      if (KxTryRotateStereoBondNeighbour(mol, bond, *atom, *begin, *end)) break;
    if (KxCheckBondStereoDepiction(&bond)) continue;
    for (KxAtomBase* atom : endSide)
      if (KxTryRotateStereoBondNeighbour(mol, bond, *atom, *end, *begin)) break;
  }
  return KxHasCorrectBondStereoDepiction(mol);
}

bool KxClearTag55Data(KxMolBase& mol) {
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  // Deletes the item whatever its value; bonds without one are still visited.
  for (; it->IsValid(); it->Next()) it->Current().DeleteData(kBondMarkTag);
  return true;
}

}  // namespace KxChem
