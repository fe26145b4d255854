// Fuzz target: small-molecule CIF blocks from arbitrary bytes, given to the
// crystal reader as the CIF entry would (block name from the first line).
// The first byte is the input flavor's filter bits (0x10, 0x20, 0x100).
#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/formats/cif/cif_read.h"
#include "chem/formats/cif/crystal_data.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  const unsigned int flavor = (data[0] & 0x30u) | ((data[0] & 1u) << 8);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string name = text.substr(0, std::min(text.find('\n'), size_t{32}));
  KxChem::kxmolistream in;
  KxChem::KxMol mol(1);
  if (KxChem::KxReadCrystalCIFDataBlock(in, *mol, name, text, flavor) && mol->NumAtoms() != 0) {
    // What was stored must read back whole.
    const KxChem::KxCifFileEntry entry(*mol);
    if (!entry.valid) __builtin_trap();
  }
  return 0;
}
