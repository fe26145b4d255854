#pragma once
// Helpers shared by the molecule record functors of this folder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "binaryio/binary_framing.h"
#include "chem/molecule/mol_base.h"
#include "system/byte_stream.h"

namespace KxChem::records_detail {

// Bytes a memory stream still holds.
inline size_t Remaining(const KxPlatform::kxistream& s) {
  return static_cast<size_t>(s.BufferEnd() - s.BufferCursor());
}

// The next `n` bytes of a memory stream, consumed; null (nothing consumed)
// when fewer remain.
inline const unsigned char* TakeBytes(KxPlatform::kxistream& s, uint64_t n) {
  if (n > Remaining(s)) return nullptr;
  const unsigned char* at = s.BufferCursor();
  s.SetBufferCursor(at + n);
  return at;
}

// A number in the length encoding, at most 4294967295; false (after the
// length reader's warning) when none can be read.
inline bool ReadNumber32(KxPlatform::kxistream& s, uint64_t& value) {
  return KxSystem::KxBReadDataLengthChecked(s, 0xFFFFFFFFu, value);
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
