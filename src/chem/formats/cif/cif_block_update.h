#pragma once
// The stored CIF block of a molecule brought up to date with the molecule,
// and PDB header records made from it. Writers of PDB files call these; the
// mmCIF data model provides them.
#include "chem/formats/cif/cif_options.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Rebuilds the CIF block (and PDB tag data) stored on `mol` from the
// molecule, regenerating the category groups that `options` switch on.
// False when the block could not be rebuilt; it is then left as it was.
bool KxUpdateCIFBlock(KxMolBase& mol, const KxCIFOptions& options);

// Adds the PDB header records made from the stored CIF block to the
// molecule's PDB tag data; false when that fails.
bool KxGetPDBHeaderFromCIFBlock(KxMolBase& mol);

}  // namespace KxChem
