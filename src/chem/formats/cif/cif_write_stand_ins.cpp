// Writers that the CIF writer hands molecules to but that are not part of
// the library yet. Weak definitions: the real ones replace them when they
// are linked in.
#include "chem/formats/cif/cif_document.h"
#include "chem/formats/cif/mmcif_write.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace KxChem {

// Refuses every molecule, as the writer does one without crystal data.
[[gnu::weak]] bool KxWriteCrystalCIFFile(kxmolostream& out, KxMolBase& mol, unsigned int) {
  const char* title = mol.GetTitle();
  KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "Unable to write %s to a %s",
                                    title != nullptr ? title : "", KxFormatName(out.GetFormat()));
  return false;
}

// Adds no component loops: the blocks then carry only the _chem_comp rows.
[[gnu::weak]] bool KxMolToChemComp(KxCIFTextBlock&, const KxMolBase&, bool) { return true; }

}  // namespace KxChem
