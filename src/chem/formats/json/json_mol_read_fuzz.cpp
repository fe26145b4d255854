// Fuzz target: JSON molecule documents read from arbitrary bytes until the
// input is used up, once into single and once into multi-conformer
// molecules (so the seeds are plain JSON files). Each molecule read is
// written back with every member the writer knows, and that text must read
// again: the writer never writes what its reader refuses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/formats/json/json_mol.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace {

template <class Mol, class Read, class Write, class Parse>
void ReadAll(const uint8_t* data, size_t size, Read read, Write write, Parse parse) {
  // Every member the writer knows (markup escaping included).
  constexpr unsigned kAllMembers = 0x4FBF;
  KxChem::kxmolistream in;
  in.SetFormat(KxChem::KxFormat::JSON);
  if (!in.openstring(data, size)) return;
  for (int records = 0; in.HasBytes() && records < 10000; ++records) {
    Mol mol;
    if (!read(in, *mol)) continue;
    const std::string text = write(*mol, kAllMembers);
    Mol again;
    if (!parse(*again, text)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  static KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  ReadAll<KxGraphMol>(
      data, size, [](kxmolistream& in, KxMolBase& m) { return KxReadJSONFile(in, m); },
      [](const KxMolBase& m, unsigned f) { return KxMolToJSONText(m, f); },
      [](KxMolBase& m, const std::string& t) { return KxParseJSONMol(m, t); });
  ReadAll<KxMol>(
      data, size, [](kxmolistream& in, KxMCMolBase& m) { return KxReadJSONMCMolFile(in, m); },
      [](const KxMCMolBase& m, unsigned f) { return KxMCMolToJSONText(m, f); },
      [](KxMCMolBase& m, const std::string& t) { return KxParseJSONMCMol(m, t); });
  return 0;
}
