// Fuzz target of the style JSON reader: any bytes are read as the styles of a
// small molecule and of a multi-conformer molecule. What reads must write
// text that reads back to the same text, and merging the result into another
// styled molecule must leave every atom id inside the merged list.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_copy.h"
#include "chem/styles/style_json.h"
#include "system/error_handler.h"

namespace {

using namespace KxChem;

void AddAtoms(KxMolBase& mol, unsigned n) {
  for (unsigned i = 0; i < n; ++i) mol.NewAtom(6u);
}

void Check(bool ok) {
  if (!ok) std::abort();
}

// Written text of `mol` reads back into a fresh molecule of the same shape
// and writes the same text again. A list of one empty style is not stored,
// so there may be nothing to write; an empty list (every style failed) is
// written as an empty "stylelist", which reads as no styles at all.
void CheckRoundTrip(const KxMolBase& mol, KxMolBase& fresh) {
  const std::string text = KxStyleListToJSONText(mol);
  if (!KxHasStyles(mol)) {
    Check(text.empty());
    return;
  }
  if (KxGetStyleList(mol).empty()) {
    Check(text == R"({"stylelist":[]})" && !KxStyleListFromJSONText(fresh, text, true) && !KxHasStyles(fresh));
    return;
  }
  Check(KxStyleListFromJSONText(fresh, text, true));
  Check(KxStyleListToJSONText(fresh) == text);
}

void CheckIdsInList(const KxMolBase& mol) {
  const size_t count = KxGetStyleList(mol).size();
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().HasData(KxStyleAtomIDTag())) Check(KxGetStyleID(it->Current()) < count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Warnings are the expected outcome of bad input; error and fatal levels
  // still end the process, which is what the fuzzer must find.
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const std::string text(reinterpret_cast<const char*>(data), size);

  KxGraphMolecule mol;
  AddAtoms(mol, 4);
  if (KxStyleListFromJSONText(mol, text, true)) {
    KxGraphMolecule fresh;
    AddAtoms(fresh, 4);
    CheckRoundTrip(mol, fresh);

    KxGraphMolecule target;
    AddAtoms(target, 2);
    Check(KxStyleListFromJSONText(
        target, R"({"atomstylemap":[{"styleid":1,"atoms":[1]}],"stylelist":[{"hydrogenvis":"all"},{"atomstyle":"cpk"}]})",
        false));
    KxAppendMol(target, mol);
    CheckIdsInList(target);
    KxAppendMol(mol, mol);
    CheckIdsInList(mol);
  }

  KxMol mc(1);
  AddAtoms(*mc, 4);
  for (int i = 0; i < 2; ++i) mc->NewConf();  // three with the first
  if (KxStyleListFromJSONText(*mc, text, false)) {
    KxMol fresh(1);
    AddAtoms(*fresh, 4);
    for (int i = 0; i < 2; ++i) fresh->NewConf();
    CheckRoundTrip(*mc, *fresh);
  }
  return 0;
}
