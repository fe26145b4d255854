#pragma once
// Helpers shared by the MOL2 sources of this folder.
#include <memory>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem::mol2_internal {

// The molecule's atoms in iteration order.
inline std::vector<KxAtomBase*> AtomsOf(const KxMolBase& mol) {
  std::vector<KxAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->CurrentPtr());
  return atoms;
}

}  // namespace KxChem::mol2_internal
