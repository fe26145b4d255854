// Fuzz target: a SMILES line and a SMARTS line. The molecule gets its MDL
// screen and every MDL counter, the query its query screen; when the query
// matches the molecule, no bit of the query screen may be missing from the
// molecule's (a screen must never turn away a true match).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/molecule/query_mol.h"
#include "chem/perception/rings.h"
#include "chem/query/sub_search.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/smiles/smiles_parser.h"
#include "system/error_handler.h"

using namespace KxChem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  // Ring enumeration grows fast with fused rings; small inputs find the
  // faults as well.
  if (size > 200) return 0;
  static const KxMDLSubSearchScreenCreator creator;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find('\n');
  if (cut == std::string::npos) return 0;

  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  if (!KxParseSmiles(*mol, text.substr(0, cut), KxSmilesParseOptions{}) || mol->NumAtoms() > 40) return 0;
  creator.PrepareMolecule(*mol);
  KxSubSearchScreen molScreen;
  creator.MakeMoleculeScreen(molScreen, *mol);

  KxQMolHolder query;
  KxMakeQMol(query, 1);
  if (!KxParseSmarts(*query, text.substr(cut + 1).c_str(), 3) || query->NumAtoms() > 20) return 0;
  creator.PrepareQuery(*query);
  KxSubSearchScreen queryScreen;
  creator.MakeQueryScreen(queryScreen, *query);

  KxSubSearch search(*query);
  if (search.IsFailed() || !search.SingleMatch(*mol)) return 0;
  for (uint32_t b = 0; b < 896; ++b)
    if (queryScreen.IsSet(b) && !molScreen.IsSet(b)) std::abort();
  return 0;
}
