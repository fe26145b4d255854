// The small-molecule writer, which the CIF writing entry hands molecules
// without residues to, is not part of the library yet. A weak definition:
// the real one replaces it when it is linked in.
#include "chem/formats/cif/mmcif_write.h"
#include "system/error_handler.h"

namespace KxChem {

// The small-molecule writer: refuses, as every writer not yet built does.
[[gnu::weak]] bool KxWriteCrystalCIFFile(kxmolostream&, KxMolBase&, unsigned int) {
  KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "Output molecule format not correctly defined.");
  return false;
}

}  // namespace KxChem
