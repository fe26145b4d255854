// Arbitrary bytes taken as the stored image of a database molecule (first
// byte even) or database multi-conformer molecule (odd): expanded, used,
// compressed and expanded again. An image made by the molecule itself must
// read back to a molecule that writes the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "chem/records/database_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "system/error_handler.h"

namespace {

template <class Mol>
void Touch(Mol& mol) {
  std::unique_ptr<KxChem::KxIterBase<KxChem::KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) it->Current().GetAtomicNum();
  std::string smiles;
  KxChem::KxGenerateSmiles(smiles, mol, 125);
}

template <class Mol>
void Exercise(const uint8_t* data, size_t size) {
  Mol mol;
  mol.SetImage(std::string(reinterpret_cast<const char*>(data), size));
  Touch(mol);
  if (!mol.Compress()) return;
  const std::string first = mol.GetImage();
  if (!mol.UnCompress()) std::abort();  // our own image reads back whole
  Touch(mol);                           // marks it modified: written again
  if (!mol.Compress() || mol.GetImage() != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
  if (data[0] & 1)
    Exercise<KxChem::KxDBMCMolecule>(data + 1, size - 1);
  else
    Exercise<KxChem::KxDBMolecule>(data + 1, size - 1);
  return 0;
}
