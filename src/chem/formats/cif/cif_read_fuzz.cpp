// Fuzz target: CIF and mmCIF blocks read from arbitrary bytes. The first
// byte chooses the stream's format (bit 0: mmCIF from the start, else CIF)
// and whether every alternate location is read (bit 1); blocks are read
// until the input is used up, pending models included.
#include <cstddef>
#include <cstdint>

#include "chem/formats/cif/cif_read.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  KxChem::kxmolistream in;
  in.SetFormat((data[0] & 1) ? KxChem::KxFormat::MMCIF : KxChem::KxFormat::CIF);
  in.SetFlavor(KxChem::KxFormat::MMCIF, (data[0] & 2) ? 0x407f : 0x403f);
  if (!in.openstring(data + 1, size - 1)) return 0;
  for (int records = 0; records < 64 && (in.NumPending() != 0 || in.HasBytes()); ++records) {
    KxChem::KxMol mol(1);
    KxChem::KxReadCIFFile(in, *mol, in.GetFlavor(in.GetFormat()));
  }
  return 0;
}
