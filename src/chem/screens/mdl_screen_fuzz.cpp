// Fuzz target: a molecule from the first line (SMILES) and a query from the
// rest (SMARTS), each screened by the MDL screen creator. When the query
// matches the molecule, every bit of the query screen must be in the
// molecule screen: a missing bit would make a search skip a true match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/molecule/query_mol.h"
#include "chem/query/sub_search.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/smiles/smiles_parser.h"
#include "system/error_handler.h"

using namespace KxChem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  // Ring and path enumeration grow fast with size; small inputs reach every
  // counter.
  if (size > 256) return 0;
  static const KxMDLSubSearchScreenCreator creator;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t newline = text.find('\n');
  const std::string smiles = text.substr(0, newline);
  const std::string smarts = newline == std::string::npos ? std::string() : text.substr(newline + 1);

  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  if (!KxParseSmiles(*mol, smiles, KxSmilesParseOptions{}) || mol->NumAtoms() > 48) return 0;
  creator.PrepareMolecule(*mol);
  KxSubSearchScreen molScreen;
  if (!creator.MakeMoleculeScreen(molScreen, *mol)) std::abort();

  KxQMolHolder query;
  KxMakeQMol(query, 1);
  if (smarts.empty() || !KxParseSmarts(*query, smarts.c_str(), 3) || query->NumAtoms() > 24) return 0;
  creator.CheckQuery(*query, nullptr);
  creator.PrepareQuery(*query);
  KxSubSearchScreen queryScreen;
  if (!creator.MakeQueryScreen(queryScreen, *query)) std::abort();
  if (queryScreen.GetSize() != 896 || molScreen.GetSize() != 896) std::abort();

  KxSubSearch search(*query);
  search.SetMaxMatches(1);
  if (search.IsFailed() || !search.SingleMatch(*mol)) return 0;
  for (uint32_t bit = 0; bit < 896; ++bit)
    if (queryScreen.IsSet(bit) && !molScreen.IsSet(bit)) std::abort();
  return 0;
}
