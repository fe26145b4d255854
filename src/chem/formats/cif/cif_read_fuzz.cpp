// Fuzz target: CIF and mmCIF blocks read from arbitrary bytes. The first
// byte chooses the stream's format (bit 0: mmCIF from the start, else CIF)
// and whether every alternate location is read (bit 1); blocks are read
// until the input is used up, pending models included. With bit 2 the bytes
// are read a second time in refills of a few bytes from a stream that cannot
// seek, where the block cutter hands the lines past a cut on instead of going
// back: both reads must give the same records at the same offsets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chem/formats/cif/cif_read.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chopped_stream.h"
#include "system/error_handler.h"

namespace {

std::vector<std::string> ReadAll(KxChem::kxmolistream& in, uint8_t mode) {
  std::vector<std::string> seen;
  in.SetFormat((mode & 1) ? KxChem::KxFormat::MMCIF : KxChem::KxFormat::CIF);
  in.SetFlavor(KxChem::KxFormat::MMCIF, (mode & 2) ? 0x407f : 0x403f);
  for (int records = 0; records < 64 && KxChem::KxMolIStreamHasData(in); ++records) {
    KxChem::KxMol mol(1);
    const bool read = KxChem::KxReadCIFFile(in, *mol, in.GetFlavor(in.GetFormat()));
    seen.push_back(std::to_string(read) + ' ' + mol->GetTitle() + ' ' + std::to_string(mol->NumAtoms()) + ' ' +
                   std::to_string(in.tell()));
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  KxChem::kxmolistream in;
  if (!in.openstring(data + 1, size - 1)) return 0;
  const std::vector<std::string> seen = ReadAll(in, data[0]);
  if (data[0] & 4) {
    KxChem::kxmolistream chopped;
    chopped.SetGzip(false, new kxtest::ChoppedStream(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                                                     1 + data[0] / 8),
                    true);
    if (ReadAll(chopped, data[0]) != seen) __builtin_trap();
  }
  return 0;
}
