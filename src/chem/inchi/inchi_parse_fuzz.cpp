// InChI reading on arbitrary text: a molecule or a clean failure, and the
// InChI of whatever was built.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "chem/inchi/inchi.h"
#include "chem/molecule/mol_factory.h"
#include "system/error_handler.h"

// The InChI library (1.03) leaks a few bytes of its own on some conversion
// failures; those allocations are its own and out of this code's reach.
// Leaks with a toolkit frame on their allocation stack are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libinchi.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The stream reader hands over one line of at most 32767 characters.
  if (size > 32767) return 0;
  static const bool quiet = [] {
    KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  KxChem::KxParseInChI(*mol, text);
  if (mol->NumAtoms() != 0 && mol->NumAtoms() < 200) {
    std::string out;
    KxChem::KxCreateInChI(out, *mol, KxChem::KxInChIOptions(0x82));
  }
  return 0;
}
