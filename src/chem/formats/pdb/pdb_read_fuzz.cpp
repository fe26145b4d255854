// Fuzz target: PDB records read from arbitrary bytes. The first byte is the
// reader's input flavour; molecules are read until the input is used up and
// each one is written back, so the writer sees what the reader makes.
#include <cstddef>
#include <cstdint>

#include "chem/formats/pdb/pdb_read.h"
#include "chem/formats/pdb/pdb_write.h"
#include "chem/molecule/mc_mol.h"
#include "system/byte_stream.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned flavor = data[0];
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  KxPlatform::kxisstream in;
  if (!in.open(data + 1, size - 1, false)) return 0;
  for (int records = 0; in.peek() >= 0 && records < 64; ++records) {
    KxChem::KxMol mol(1);
    mol->SetDimension(3);
    if (!KxChem::KxReadPDBRecords(in, *mol, flavor)) continue;
    KxPlatform::kxosstream out;
    KxChem::KxWritePDBFile(out, *mol, 0x2ff);
  }
  return 0;
}
