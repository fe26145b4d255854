// The 2D layout on whatever molecule a SMILES line describes: every input
// must lay out without a crash or hang and give finite coordinates. The
// input, cut at its first line break and at 2,000 bytes (the parser, not the
// layout, is slow beyond that), is one SMILES line; a first byte '!' asks
// for the macrocycle route.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "chem/layout/layout.h"
#include "chem/molecule/mol_factory.h"
#include "chem/smiles/smiles_parser.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
    return true;
  }();
  (void)silenced;
  const bool macrocycle = size > 0 && data[0] == '!';
  std::string line(reinterpret_cast<const char*>(data), size < 2000 ? size : 2000);
  line = line.substr(macrocycle ? 1 : 0);
  line = line.substr(0, std::strcspn(line.c_str(), "\r\n"));
  std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  KxChem::KxSmilesParseOptions options;
  options.quiet = true;
  KxChem::KxParseSmiles(*mol, line, options);
  if (!KxChem::KxGenerate2DCoordinates(*mol, macrocycle)) return 0;
  std::unique_ptr<KxChem::KxIterBase<KxChem::KxAtomBase>> it(mol->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    double xyz[3];
    mol->GetCoords(&it->Current(), xyz);
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || xyz[2] != 0.0) __builtin_trap();
  }
  return 0;
}
