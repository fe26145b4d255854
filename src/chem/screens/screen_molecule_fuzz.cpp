// Molecule screens from arbitrary text: the first line is read as SMILES,
// the rest as SMARTS. Both screens are made through the molecule screen's
// creator; whenever the query matches the molecule, the query screen's bits
// must lie within the molecule screen's (a screen may never reject a true
// match), and every screen stays inside its 768 bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/molecule/query_mol.h"
#include "chem/perception/rings.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen_creator.h"
#include "chem/smiles/smiles_parser.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  // Long inputs only make each pattern search slower, not different.
  if (size > 512) return 0;
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  static const KxSubSearchScreenCreatorBase* creator = KxSubSearchScreenRegistry::Instance().FindCreator(1);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t newline = text.find('\n');
  const std::string smiles = text.substr(0, newline);
  const std::string smarts = newline == std::string::npos ? std::string() : text.substr(newline + 1);

  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  if (!KxParseSmiles(*mol, smiles, KxSmilesParseOptions{})) return 0;
  KxFindRingAtomsAndBonds(*mol);
  KxSubSearchScreen ms;
  if (!KxMakeMoleculeScreenOf(*creator, ms, *mol)) return 0;
  if (ms.GetSize() != 768) std::abort();
  if (smarts.empty()) return 0;

  KxQMolHolder query;
  KxMakeQMol(query, 1);
  if (!KxParseSmarts(*query, smarts.c_str(), 3)) return 0;
  KxFindRingAtomsAndBonds(*query);
  KxSubSearchScreen qs;
  if (!KxMakeQueryScreenOf(*creator, qs, *query, nullptr)) return 0;
  if (qs.GetSize() != 768) std::abort();
  // The molecule the screen describes is the prepared copy.
  std::unique_ptr<KxMolBase> prepared(mol->CreateMolCopy());
  creator->PrepareMolecule(*prepared);
  if (!KxSubSearch(*query).SingleMatch(*prepared)) return 0;
  for (uint32_t b = 0; b < 768; ++b)
    if (qs.IsSet(b) && !ms.IsSet(b)) std::abort();
  return 0;
}
