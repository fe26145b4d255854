// Fuzz target: MOL2 records read from arbitrary bytes through the molecule
// streams. The bits of the first byte (which is read too, so that real
// files are seeds as they are) pick MOL2 or MOL2H, the input flavor bits
// (explicit hydrogens, substructures as residues) and the output format;
// every record read is written back, so the writer sees what the reader
// makes.
#include <cstddef>
#include <cstdint>

#include "chem/molecule/mc_mol.h"
#include "chem/streams/mol_stream.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned format = (data[0] & 1) ? KxChem::KxFormat::MOL2H : KxChem::KxFormat::MOL2;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  KxChem::kxmolistream in;
  if (!in.openstring(data, size)) return 0;
  in.SetFormat(format);
  in.SetFlavor(KxChem::KxFormat::MOL2, 0x4000 | ((data[0] >> 1) & 0x3));
  KxChem::kxmolostream out;
  out.openstring(false);
  out.SetFormat((data[0] & 8) ? KxChem::KxFormat::MOL2H : KxChem::KxFormat::MOL2);
  for (int records = 0; KxChem::KxMolIStreamHasData(in) && records < 64; ++records) {
    KxChem::KxMol mol(1);
    if (KxChem::KxReadMolecule(in, *mol)) KxChem::KxWriteMolecule(out, *mol);
  }
  return 0;
}
