#include "chem/biopolymer/drawing_coordinates.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace KxChem {

bool KxHasDrawingCoordinates(const KxMolBase& mol) {
  if (mol.NumAtoms() < 2) return false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  bool first = true;
  float z0 = 0.0f;
  // A structure's second atom already leaves the plane: the walk ends there.
  for (; it->IsValid(); it->Next()) {
    float xyz[3];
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
    if (!mol.GetCoords(it->CurrentPtr(), xyz)) continue;
    if (first) {
      std::copy(xyz, xyz + 3, p0);
      first = false;
      continue;
    }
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

bool KxWritesAsDrawing(const KxMolBase& mol) { return mol.GetDimension() < 3 || KxHasDrawingCoordinates(mol); }

}  // namespace KxChem
