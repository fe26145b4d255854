#pragma once
// A drawing whose file lists every atom's bonds with their orders (a PDB
// drawing's CONECT records, an mmCIF component record) and every hydrogen
// as an atom may draw radicals: an aromatic ring drawn as single bonds with
// one hydrogen on each carbon, a ring-fusion carbon of three single bonds.
// Its carbons that hold listed hydrogens and are still short of a closed
// shell say so, where they outnumber the short carbons without any (a
// drawing that lists the hydrogens of a few atoms only leaves the others
// short) and two of them are bonded: hydrogens computed for the atoms short of theirs would add
// what the file leaves out on purpose, and charges from valence would make
// ions (or, paired, double bonds) of atoms the file draws neutral.
//
//   KxAssignImplicitHydrogens(mol);
//   KxClearHydrogensOfListedParts(mol, parts);
//   KxKeepRadicalsOfListedParts(mol, parts, keep);   // drawings only
//   KxMergeAdjacentCarbanions(mol, keep);
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/perception/listed_hydrogens.h"

namespace KxChem {

// In each connected part whose carbons short of a closed shell
// (KxNextAllowedValence of their charge) by their bonds alone are more
// often bonded to a hydrogen atom than not, and two such carbons with a
// hydrogen atom are bonded to each other, every atom loses its implicit
// hydrogens, and every atom then short
// whose charge is 0 (the file states none) is flagged in `keep` (by index,
// grown as needed): a radical, which the charges from valence leave as it
// is. Parts without such a carbon are left alone. True when some atom was
// flagged. A molecule without hydrogen on carbon costs one walk over its
// atoms; `parts` are found here when empty.
bool KxKeepRadicalsOfListedParts(KxMolBase& mol, const KxMolParts& parts, std::vector<uint8_t>& keep);

}  // namespace KxChem
