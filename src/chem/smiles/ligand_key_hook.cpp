// Residue perception recognises common ligands by the canonical SMILES of
// their skeletons; it sits below this folder and reaches the writer through
// the hook installed here.
#include "chem/biopolymer/residue_perception.h"
#include "chem/smiles/smiles_writer.h"

namespace KxChem {
namespace {

void LigandKey(std::string& out, const KxMolBase& mol) {
  KxGenerateSmiles(out, mol, KxSmilesFlavor::Canonical);
}

[[maybe_unused]] const bool kLigandKeyHookInstalled = [] {
  KxSetLigandKeyHook(&LigandKey);
  return true;
}();

}  // namespace
}  // namespace KxChem
