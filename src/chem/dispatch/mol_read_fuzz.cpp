// Reading molecules from arbitrary bytes through a molecule stream. The first
// byte picks the format (bits 0-2: binary, compressed binary, SMILES,
// extended SMILES, InChI, canonical SMILES), gzip (bit 3), reading into a
// multi-conformer molecule (bit 4) and stand-in molecule record readers
// (bit 5); the rest is the stream's input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/streams_test_functors.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  if (size < 1) return 0;
  static const bool quiet = [] {
    KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
    return true;
  }();
  (void)quiet;
  static const unsigned int kFormats[8] = {KxFormat::KXB, KxFormat::KXZ,   KxFormat::SMI, KxFormat::CXSMILES,
                                           KxFormat::INCHI, KxFormat::CAN, KxFormat::KXB, KxFormat::KXZ};
  const uint8_t mode = data[0];
  kxmolistream in;
  in.SetFormat(kFormats[mode & 7]);
  if (mode & 0x20) kxtest_streams::InstallTestFunctors(in);
  if (mode & 0x08) in.SetGzip(true, nullptr, false);
  if (!in.openstring(data + 1, size - 1)) return 0;
  // Every call consumes input or ends the reading; the cap only bounds the
  // run time of the harness itself.
  if (mode & 0x10) {
    std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(1));
    for (int i = 0; i < 100000 && KxReadMolecule(in, *mol); ++i) {
    }
  } else {
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    for (int i = 0; i < 100000 && KxReadMolecule(in, *mol); ++i) {
    }
  }
  return 0;
}
