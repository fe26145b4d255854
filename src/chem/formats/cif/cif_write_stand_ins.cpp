// Writers that the CIF writer hands molecules to but that are not part of
// the library yet. Weak definitions: the real ones replace them when they
// are linked in.
#include "chem/formats/cif/cif_document.h"
#include "chem/formats/cif/mmcif_write.h"
#include "system/error_handler.h"

namespace KxChem {

// The small-molecule writer: refuses, as every writer not yet built does.
[[gnu::weak]] bool KxWriteCrystalCIFFile(kxmolostream&, KxMolBase&, unsigned int) {
  KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "Output molecule format not correctly defined.");
  return false;
}

// Adds no component loops: the blocks then carry only the _chem_comp rows.
[[gnu::weak]] bool KxMolToChemComp(KxCIFTextBlock&, const KxMolBase&, bool) { return true; }

}  // namespace KxChem
