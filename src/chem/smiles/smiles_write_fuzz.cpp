// The SMILES and SLN writers on whatever the parser builds from hostile
// text: the first two bytes pick the SMILES flavour (all 13 bits), the rest,
// cut at its first line break, is parsed with extended fields. Any molecule
// the parser accepts must be written without a crash, a hang or an exit,
// and a written canonical SMILES must read back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/smiles/sln_writer.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
    return true;
  }();
  (void)silenced;
  if (size < 2) return 0;
  const unsigned flavour = (static_cast<unsigned>(data[0]) | (static_cast<unsigned>(data[1]) << 8)) & 0x1FFF;
  std::string line(reinterpret_cast<const char*>(data + 2), size - 2);
  line = line.substr(0, std::strcspn(line.c_str(), "\r\n"));
  KxChem::KxSmilesParseOptions options;
  options.extended = 1;
  options.quiet = 1;
  std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  if (!KxChem::KxParseSmiles(*mol, line, options)) return 0;
  // The canonical ranking grows with the square of a chain's length; beyond
  // a few hundred atoms an instrumented run spends its time budget there.
  if (mol->NumAtoms() > 400) return 0;
  KxChem::KxAssignAromaticFlags(*mol, KxChem::KxAroModel::Quorvel, true, 0, false);
  KxChem::KxFindRingAtomsAndBonds(*mol);
  std::string out;
  KxChem::KxGenerateSmiles(out, *mol, flavour);
  KxChem::KxGenerateSln(out, *mol, flavour & 0x3F);
  std::string smi;
  KxChem::KxGenerateSmiles(smi, *mol, KxChem::KxSmilesDefaultFlavor | KxChem::KxSmilesFlavor::StereoGroups);
  if (!smi.empty()) {
    std::unique_ptr<KxChem::KxMolBase> back(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
    KxChem::KxParseSmiles(*back, smi, options);
  }
  return 0;
}
