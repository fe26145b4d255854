// Fuzz target: CDX documents read from arbitrary bytes until the input is
// used up, failed ones too; each molecule read is written back.
#include <cstddef>
#include <cstdint>

#include "chem/formats/cdx/cdx.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  kxmolistream in;
  in.SetFormat(KxFormat::CDX);
  if (!in.openstring(data, size)) return 0;
  // A failed document does not end the input: reading goes on after it,
  // through the bytes handed on to the next read, as the read dispatch does.
  for (int records = 0; (in.HasBytes() || in.CarriedLeft() != 0) && records < 1000; ++records) {
    KxMol mol(1);
    const bool ok = KxReadCDXFile(in, *mol, records % 2 == 0 ? 0x4001u : 0x4000u);
    if (!ok) continue;
    kxmolostream out;
    if (!out.openstring(false)) return 0;
    KxWriteCDXFile(out, *mol);
  }
  return 0;
}
