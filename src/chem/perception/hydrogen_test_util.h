#pragma once
// Test-only helper of the hydrogen tests.
#include <memory>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace kxtest {

// The atom's hydrogen neighbours, in neighbour order.
inline std::vector<KxChem::KxAtomBase*> HydrogenNbrs(const KxChem::KxAtomBase& atom) {
  std::vector<KxChem::KxAtomBase*> out;
  const std::unique_ptr<KxSystem::KxIterBase<KxChem::KxAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().IsHydrogen()) out.push_back(it->CurrentPtr());
  return out;
}

}  // namespace kxtest
