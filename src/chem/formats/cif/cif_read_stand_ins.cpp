// Until the small-molecule crystal reader is part of the library, CIF blocks
// that are neither macromolecular nor chemical components are refused here.
// A weak definition: the real reader replaces it when it is linked in.
#include "chem/formats/cif/cif_read.h"
#include "system/error_handler.h"

namespace KxChem {

[[gnu::weak]] bool KxReadCrystalCIFDataBlock(kxmolistream&, KxMolBase&, const std::string&, const std::string&,
                                             unsigned int) {
  KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "Small-molecule CIF reading is not available");
  return false;
}

}  // namespace KxChem
