#pragma once
// The stored CIF block of a molecule brought up to date with the molecule,
// and PDB header records made from it. Writers of PDB files call these; the
// mmCIF data model provides them.
#include "chem/formats/cif/cif_options.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

class KxCIFMetadata;

// Rebuilds the CIF block (and PDB tag data) stored on `mol` from the
// molecule, regenerating the category groups that `options` switch on.
// False when the block could not be rebuilt; it is then left as it was.
bool KxUpdateCIFBlock(KxMolBase& mol, const KxCIFOptions& options);

// Adds the PDB header records made from the stored CIF block to the
// molecule's PDB tag data; false when that fails.
bool KxGetPDBHeaderFromCIFBlock(KxMolBase& mol);

// The update proper on metadata made from the molecule: the block stored as
// carried over, the mmCIF text generated from the molecule, its categories
// taken back with the entry ids set to the title and the entities in numeric
// order, then stored again. True when the final block was stored; false when
// generation failed (the carried-over block stays, PDB tag data untouched).
bool KxUpdateCIFMetadata(KxCIFMetadata& metadata, KxMolBase& mol, const KxCIFOptions& options);
// Block name and every entry_id value set to the title (blanks as "_").
void KxSetCIFEntryIds(KxCIFMetadata& metadata, const KxMolBase& mol);
// With "-perceive_chem_comp": type_energy of _chem_comp_atom and the three
// distance attributes of _chem_comp_bond removed.
void KxDropChemCompExtraItems(KxCIFMetadata& metadata, const KxCIFOptions& options);

}  // namespace KxChem
