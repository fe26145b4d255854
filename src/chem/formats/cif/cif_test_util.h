#pragma once
// Helpers of the CIF reading tests.
#include <memory>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem::ciftest {

// The molecule's atoms in order.
inline std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    out.push_back(&it->Current());
  return out;
}

}  // namespace KxChem::ciftest
