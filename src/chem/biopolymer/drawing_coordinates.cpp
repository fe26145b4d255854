/*
 * Decides from coordinates and bonds how a read molecule should be treated: whether its atoms lie
 * flat like a drawing, whether they all sit at one point, whether its bonds reach every atom that
 * cannot stand alone, and whether its listed bonds can be kept even though some atoms are bare.
 * KxListedBondsStand first tries KxBondsReachEveryAtom. If that fails, it repeats the same
 * bare-atom rule through a local helper and measures each bare atom against possible partners.
 * KxWritesAsDrawing combines the stated dimension with the flatness test.
 */
#include "chem/biopolymer/drawing_coordinates.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "chem/perception/allowed_valence.h"
#include "chem/perception/element_data.h"

namespace KxChem {

bool KxHasDrawingCoordinates(const KxMolBase& mol) {
  // One atom, or none, says nothing about a plane.
  if (mol.NumAtoms() < 2) return false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  bool first = true;
  float z0 = 0.0f;
  // A structure's second atom already leaves the plane: the walk ends there.
  for (; it->IsValid(); it->Next()) {
    float xyz[3];
    // A missing or non-finite z (NaN, infinity) rules out a drawing at once.
    if (!mol.GetCoords(it->CurrentPtr(), xyz) || !std::isfinite(xyz[2])) return false;
    if (first) {
      z0 = xyz[2];
      first = false;
    } else if (!(std::fabs(xyz[2] - z0) <= 1e-4f)) {
      return false;
    }
  }
  return true;
}

bool KxAtomsInOnePlace(const KxMolBase& mol) {
  if (mol.NumAtoms() < 2) return false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  bool first = true;
  float p0[3] = {0.0f, 0.0f, 0.0f};
  // A structure's second atom already stands apart: the walk ends there.
  for (; it->IsValid(); it->Next()) {
    float xyz[3];
    // Atoms without coordinates are skipped, so a molecule where no atom has coordinates returns
    // true.
    if (!mol.GetCoords(it->CurrentPtr(), xyz)) continue;
    if (first) {
      std::copy(xyz, xyz + 3, p0);
      first = false;
      continue;
    }
    // Each axis is checked on its own against the 1e-4 tolerance.
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(xyz[k] - p0[k]) <= 1e-4f)) return false;
  }
  return true;
}

bool KxBondsReachEveryAtom(const KxMolBase& mol) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    if (atom.GetExplicitDegree() == 0 && !atom.IsMetal() && !atom.IsHalogen() && !atom.IsHydrogen() &&
        atom.GetFormalCharge() == 0)
      return false;
  }
  return true;
}

namespace {

// A bare atom that could not stand alone, as KxBondsReachEveryAtom judges.
bool BareAndNeedsBonds(const KxAtomBase& atom) {
  return atom.GetExplicitDegree() == 0 && !atom.IsMetal() && !atom.IsHalogen() && !atom.IsHydrogen() &&
         atom.GetFormalCharge() == 0;
}

// Whether a bond to `other` would be one the list left out: `other` is
// bare itself, or its listed bonds leave it short.
bool MayTakeALeftOutBond(const KxAtomBase& other) {
  if (other.IsHydrogen()) return false;
  const unsigned int v = other.GetExplicitValence();
  if (other.GetExplicitDegree() == 0) return !other.IsMetal() && !other.IsHalogen();
  return KxNextAllowedValence(other.GetAtomicNum(), other.GetFormalCharge(), v) > static_cast<int>(v);
}

}  // namespace

bool KxListedBondsStand(const KxMolBase& mol) {
  // With no bonds listed there is nothing to keep.
  if (mol.NumBonds() == 0) return false;
  if (KxBondsReachEveryAtom(mol)) return true;
  struct Placed {
    const KxAtomBase* atom;
    float xyz[3];
    double radius;
  };
  std::vector<Placed> all, bare;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    Placed p{&atom, {0.0f, 0.0f, 0.0f}, KxGetCovalentRadius(static_cast<int>(atom.GetAtomicNum()))};
    // Atoms without coordinates go into neither list, so they can neither block nor be blocked.
    if (!mol.GetCoords(&atom, p.xyz)) continue;
    if (BareAndNeedsBonds(atom)) bare.push_back(p);
    // A bare atom is usually in both lists. Charged bare atoms, which are not in `bare`, can still
    // be partners here.
    if (p.radius > 0.0 && MayTakeALeftOutBond(atom)) all.push_back(p);
  }
  constexpr double kBudget = 1e7;
  // For example, 5000 bare atoms against 3000 candidates is 15 million pairs, which is over budget
  // and returns false.
  if (static_cast<double>(bare.size()) * static_cast<double>(all.size()) > kBudget) return false;
  for (const Placed& b : bare) {
    if (!(b.radius > 0.0)) continue;
    for (const Placed& o : all) {
      // Skips the atom's own entry, since a bare atom is normally also a candidate.
      if (o.atom == b.atom) continue;
      double d2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double d = static_cast<double>(b.xyz[k]) - static_cast<double>(o.xyz[k]);
        d2 += d * d;
      }
      // For two radii of 0.7, reach is 1.85 and reach² is 3.4225.
      const double reach = b.radius + o.radius + 0.45;
      // d2 below 0.16 (closer than 0.4 angstrom) is taken as overlapping atoms rather than a
      // missed bond.
      if (d2 >= 0.16 && d2 <= reach * reach) return false;
    }
  }
  return true;
}

// Only a declared dimension below 3 or flat coordinates count. A 3D molecule with spread z is
// written as a structure.
bool KxWritesAsDrawing(const KxMolBase& mol) { return mol.GetDimension() < 3 || KxHasDrawingCoordinates(mol); }

}  // namespace KxChem
