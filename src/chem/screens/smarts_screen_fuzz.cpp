// The SMARTS screen made for arbitrary text, read both as a SMARTS query
// (checked, prepared and screened) and as a SMILES molecule (prepared and
// screened). Every screen made has the type's 896 bits with the unused ones
// clear, and when the query matches the molecule the query screen lies
// within the molecule screen: a screen must never reject a true match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/molecule/query_mol.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen_creator.h"
#include "chem/screens/smarts_screen_bit_order.h"
#include "chem/smiles/smiles_parser.h"
#include "system/error_handler.h"

namespace {

using namespace KxChem;

void CheckShape(const KxSubSearchScreen& screen) {
  if (!screen.HasScreenType() || screen.GetSize() != 896) std::abort();
  for (uint32_t k = 876; k < 896; ++k)
    if (screen.IsSet(kKxSMARTSScreenBitOrder[k])) std::abort();
}

bool Contained(const KxSubSearchScreen& query, const KxSubSearchScreen& mol) {
  for (size_t w = 0; w < query.WordCount(); ++w)
    if ((query.Words()[w] & ~mol.Words()[w]) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Short texts keep every substructure search small.
  if (size == 0 || size > 120) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
  const KxSubSearchScreenCreatorBase& creator = *KxSubSearchScreenRegistry::Instance().FindCreator(3);

  KxQMolHolder query;
  KxMakeQMol(query, 1);
  KxSubSearchScreen queryScreen;
  const bool queryMade =
      KxParseSmarts(*query, text.c_str(), 3) && KxMakeQueryScreenOf(creator, queryScreen, *query, nullptr);
  if (queryMade) CheckShape(queryScreen);

  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  if (!KxParseSmiles(*mol, text, KxSmilesParseOptions{}) || mol->NumAtoms() == 0) return 0;
  creator.PrepareMolecule(*mol);
  KxSubSearchScreen molScreen;
  if (!creator.MakeMoleculeScreen(molScreen, *mol)) std::abort();
  CheckShape(molScreen);
  if (!queryMade) return 0;
  KxSubSearch search(*query);
  if (!search.IsFailed() && search.SingleMatch(*mol) && !Contained(queryScreen, molScreen)) std::abort();
  return 0;
}
