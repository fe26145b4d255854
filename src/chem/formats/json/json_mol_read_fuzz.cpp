// Fuzz target: JSON molecule documents read from arbitrary bytes until the
// input is used up, into single or multi-conformer molecules as the first
// byte says. Each molecule read is written back with every member the
// writer knows, and that text must read again: the writer never writes what
// its reader refuses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/formats/json/json_mol.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  if (size < 1) return 0;
  static KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const uint8_t mode = data[0];
  constexpr unsigned kAllMembers = 0x4FBF;
  kxmolistream in;
  in.SetFormat(KxFormat::JSON);
  if (!in.openstring(data + 1, size - 1)) return 0;
  for (int records = 0; in.HasBytes() && records < 10000; ++records) {
    if (mode & 1) {
      KxMol mol(1);
      if (!KxReadJSONMCMolFile(in, *mol)) continue;
      const std::string text = KxMCMolToJSONText(*mol, kAllMembers);
      KxMol again(1);
      if (!KxParseJSONMCMol(*again, text)) __builtin_trap();
    } else {
      KxGraphMol mol;
      if (!KxReadJSONFile(in, *mol)) continue;
      const std::string text = KxMolToJSONText(*mol, kAllMembers);
      KxGraphMol again;
      if (!KxParseJSONMol(*again, text)) __builtin_trap();
    }
  }
  return 0;
}
