#pragma once
// Helpers shared by the molecule record functors of this folder.
#include <cstddef>
#include <memory>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "system/byte_stream.h"

namespace KxChem::records_detail {

// Bytes a memory stream still holds.
inline size_t Remaining(const KxPlatform::kxistream& s) {
  return static_cast<size_t>(s.BufferEnd() - s.BufferCursor());
}

// The molecule's atoms (bonds) in iteration order.
inline std::vector<KxAtomBase*> AtomsInOrder(const KxMolBase& mol) {
  std::vector<KxAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->CurrentPtr());
  return atoms;
}

inline std::vector<KxBondBase*> BondsInOrder(const KxMolBase& mol) {
  std::vector<KxBondBase*> bonds;
  bonds.reserve(mol.NumBonds());
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) bonds.push_back(it->CurrentPtr());
  return bonds;
}

}  // namespace KxChem::records_detail
