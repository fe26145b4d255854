#pragma once
// Bonds that a structure file names explicitly between residues (PDB LINK
// records, mmCIF connections), formed after a plausibility check. Both atoms
// of an accepted record, and a bond formed here, carry the boolean mark
// "__LINK_BOND_FLAG__" so that the connectivity perception's degree caps
// leave the bond alone.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// The mark set on the atoms and bond of an accepted link record.
inline constexpr const char* KxLinkBondFlag = "__LINK_BOND_FLAG__";

// Forms a single bond between `a` and `b` when their distance lies strictly
// between 0.5 and 1.5 times the sum of their covalent radii. Metal atoms and
// pairs of standard amino acids other than two cysteines are skipped (true);
// an existing bond is kept as it is (true, the atoms are marked). False only
// for a distance out of range (NaN included); the molecule is then unchanged.
// Every outcome is reported at debug level. Null atoms: true, nothing done.
bool KxFormLinkBond(KxAtomBase* a, KxAtomBase* b, KxMolBase& mol);

}  // namespace KxChem
