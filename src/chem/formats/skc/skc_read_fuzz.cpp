// Fuzz target: an ISIS sketch read from arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "chem/formats/skc/skc.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

// Reads the fuzzer's bytes as one SKC sketch into a fresh molecule while the global error handler
// is silenced for the call; bytes the stream cannot open, and the read's result, are ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  kxmolistream in;
  in.SetFormat(KxFormat::SKC);
  if (!in.openstring(data, size)) return 0;
  KxMol mol(1);
  KxReadSKCFile(in, *mol);
  return 0;
}
