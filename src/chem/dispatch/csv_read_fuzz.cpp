// Fuzz target: CSV records read from arbitrary bytes through the molecule
// streams, with header detection picked by the first byte's low bit (the
// byte is read too, so that real files are seeds as they are); every record
// read is written back as CSV, so the writer sees what the reader makes.
#include <cstddef>
#include <cstdint>

#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  if (size < 1) return 0;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  kxmolistream in;
  if (!in.openstring(data, size)) return 0;
  in.SetFormat(KxFormat::CSV);
  in.SetFlavor(KxFormat::CSV, 0x4000 | (data[0] & 1));
  kxmolostream out;
  out.openstring(false);
  out.SetFormat(KxFormat::CSV);
  for (int records = 0; KxMolIStreamHasData(in) && records < 256; ++records) {
    KxMol mol(1);
    if (KxReadMolecule(in, *mol)) KxWriteMolecule(out, *mol);
  }
  return 0;
}
