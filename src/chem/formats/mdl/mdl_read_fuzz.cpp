// Fuzz target: molfile, SD, RD and RG records (V2000 and V3000) read from
// arbitrary bytes.  The first byte picks the format (MDL, SDF or RDF) and
// an input flavor; records are read until the input is used up, and each
// molecule read is written back, so the writer sees what readers make.
#include <cstddef>
#include <cstdint>

#include "chem/formats/mdl/mdl_read.h"
#include "chem/formats/mdl/mdl_write.h"
#include "chem/molecule/mc_mol.h"
#include "system/byte_stream.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const unsigned kFormats[3] = {2, 8, 17};
  const unsigned format = kFormats[data[0] % 3];
  const unsigned flavor = (data[0] >> 2) & 0xf;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  KxPlatform::kxisstream in;
  if (size < 2 || !in.open(data + 1, size - 1, false)) return 0;
  KxChem::KxMDLInput input{in, format, flavor};
  for (int records = 0; in.peek() >= 0 && records < 64; ++records) {
    KxChem::KxMol mol(1);
    if (!KxChem::KxMDLReadMolfile(input, *mol)) continue;
    KxPlatform::kxosstream out;
    KxChem::KxMDLWriteMolecule(KxChem::KxMDLOutput{out, 0x4917}, *mol, 0x4917);
  }
  return 0;
}
