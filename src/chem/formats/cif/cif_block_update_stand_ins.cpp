// Until the mmCIF data model can parse and regenerate a stored block, the
// block stays as read and yields no PDB header records. Weak definitions:
// the real ones replace them when they are linked in.
#include "chem/formats/cif/cif_block_update.h"
#include "chem/formats/cif/pdb_cif_data.h"

namespace KxChem {

[[gnu::weak]] bool KxUpdateCIFBlock(KxMolBase& mol, const KxCIFOptions&) { return !KxHasCIFBlock(mol); }

[[gnu::weak]] bool KxGetPDBHeaderFromCIFBlock(KxMolBase&) { return false; }

}  // namespace KxChem
