// Fuzz target: Macromodel records read from arbitrary bytes until the input
// is used up; each molecule read is written back.
#include <cstddef>
#include <cstdint>

#include "chem/formats/mmod/mmod.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  kxmolistream in;
  in.SetFormat(KxFormat::MMOD);
  if (!in.openstring(data, size)) return 0;
  for (int records = 0; in.HasBytes() && records < 10000; ++records) {
    KxMol mol(1);
    if (!KxReadMMODFile(in, *mol)) continue;
    kxmolostream out;
    if (!out.openstring(false)) return 0;
    KxWriteMMODFile(out, *mol);
  }
  return 0;
}
