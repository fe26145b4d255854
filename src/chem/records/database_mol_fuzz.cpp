// Arbitrary bytes taken as the stored image of a database molecule (first
// byte even) or database multi-conformer molecule (odd): expanded, used,
// compressed and expanded again. An image made by the molecule itself must
// read back to a molecule that writes the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include "binaryio/binary_functor.h"
#include "chem/molecule/mol_factory.h"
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

// The image read into a plain molecule of the same kind.
template <class Mol>
bool ReadsWhole(const std::string& image) {
  if (image.empty()) return true;
  KxPlatform::kxisstream in;
  in.open(image.data(), image.size(), false);
  if constexpr (std::is_same_v<Mol, KxChem::KxDBMolecule>) {
    std::unique_ptr<KxChem::KxMolBase> plain(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
    return KxSystem::KxBReadObject<KxChem::KxMolBase>(in, *plain, KxChem::KxDBMolReadHandler()) == 0;
  } else {
    std::unique_ptr<KxChem::KxMCMolBase> plain(KxChem::KxNewMCMolBase(KxChem::KxMCMolBaseType::Float));
    return KxSystem::KxBReadObject<KxChem::KxMCMolBase>(in, *plain, KxChem::KxDBMolReadHandler()) == 0;
  }
}

template <class Mol>
void Exercise(const uint8_t* data, size_t size) {
  Mol mol;
  mol.SetImage(std::string(reinterpret_cast<const char*>(data), size));
  Touch(mol);
  // A multi-conformer record without atoms has no conformer record, so the
  // conformers' dimension does not travel: only the reading is checked.
  const bool exact = std::is_same_v<Mol, KxChem::KxDBMolecule> || mol.NumAtoms() != 0;
  if (!mol.Compress()) return;
  const std::string first = mol.GetImage();
  // Whether the records read back whole is the record layer's business (its
  // own fuzz target); expanding must agree with a plain molecule reading it.
  const bool readable = ReadsWhole<Mol>(first);
  if (mol.UnCompress() != readable) std::abort();
  if (!readable) return;
  Touch(mol);  // marks it modified: written again
  if (!mol.Compress() || (exact && mol.GetImage() != first)) std::abort();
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
