// The SMILES parser on hostile text. The first byte picks the options (and
// so covers the extended fields, strict mode and skipped Kekule
// assignment); the rest, cut at its first line break, is the line. Every
// input must give a clean result: no crash, no hang, no exit.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/smiles/smiles_parser.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
    return true;
  }();
  (void)silenced;
  if (size == 0) return 0;
  KxChem::KxSmilesParseOptions options;
  options.noKekulize = data[0] & 1;
  options.strict = (data[0] >> 1) & 1;
  options.quiet = (data[0] >> 2) & 1;
  options.extended = ((data[0] >> 3) & 1) || (data[0] & 0x80);
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  line = line.substr(0, std::strcspn(line.c_str(), "\r\n"));
  std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  KxChem::KxParseSmiles(*mol, line, options);
  // A second parse appends to what the first one left.
  KxChem::KxParseSmiles(*mol, line, options);
  return 0;
}
