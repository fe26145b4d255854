/*
 * Counts a molecule's atoms, bonds or groups that pass a predicate by walking the iterator the
 * molecule returns, and finds how many axes its atom coordinates use. Both coordinate functions
 * share ForCoords, which visits live atoms in turn and lets the callback stop the walk early.
 * KxSetDimensionFromCoords stores the result of KxGetDimensionFromCoords on the molecule.
 */
#include "chem/molecule/mol_counts.h"

#include <memory>

#include "system/iterator.h"

namespace KxChem {

namespace {

// Counts from where the iterator stood when handed out (its first element).
template <class T>
uint32_t CountFromStart(KxIterBase<T>* it) {
  KxSystem::KxConstIter<T> view(it);  // owns and deletes `it`
  uint32_t count = 0;
  for (; view.IsValid(); view.Next()) ++count;
  return count;
}

bool NonZero(float v) { return v < 0.0f || v > 0.0f; }

// Calls fn(xyz) for every live atom's coordinates until fn returns false.
template <class Fn>
void ForCoords(const KxMolBase& mol, Fn fn) {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    // An atom whose coordinates cannot be read is treated as sitting at the origin.
    if (!mol.GetCoords(it->CurrentPtr(), xyz)) xyz[0] = xyz[1] = xyz[2] = 0.0f;
    if (!fn(xyz)) return;
  }
}

}  // namespace

uint32_t KxCountAtoms(const KxMolBase& mol, const KxUnaryPredicate<KxAtomBase>& pred) {
  return CountFromStart(mol.GetAtoms(pred));
}

uint32_t KxCountBonds(const KxMolBase& mol, const KxUnaryPredicate<KxBondBase>& pred) {
  return CountFromStart(mol.GetBonds(pred));
}

uint32_t KxCountGroups(const KxMolBase& mol, const KxUnaryPredicate<KxGroupBase>& pred) {
  return CountFromStart(mol.GetGroups(pred));
}

uint32_t KxCountNonZeroAxes(const KxMolBase& mol) {
  bool seen[3] = {false, false, false};
  uint32_t count = 0;
  ForCoords(mol, [&](const float* xyz) {
    for (int axis = 0; axis < 3; ++axis)
      if (!seen[axis] && NonZero(xyz[axis])) {
        seen[axis] = true;
        ++count;
      }
    // Returning false ends the walk once all three axes are seen, since the count cannot grow
    // further.
    return count < 3;
  });
  return count;
}

uint32_t KxGetDimensionFromCoords(const KxMolBase& mol) {
  bool planar = false;
  bool spatial = false;
  ForCoords(mol, [&](const float* xyz) {
    if (NonZero(xyz[2])) {
      spatial = true;
      // One nonzero z settles the answer as 3, so the remaining atoms are skipped.
      return false;
    }
    if (NonZero(xyz[0]) || NonZero(xyz[1])) planar = true;
    return true;
  });
  if (spatial) return 3;
  if (planar) return 2;
  if (mol.NumAtoms() == 1) return mol.GetDimension();
  return 0;
}

void KxSetDimensionFromCoords(KxMolBase& mol) { mol.SetDimension(KxGetDimensionFromCoords(mol)); }

}  // namespace KxChem
