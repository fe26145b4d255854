#pragma once
// A charge the file states on one nitrogen of an amidinium, a guanidinium or
// an imidazolium is the charge of the whole group. Bond orders from 3D look
// at no charge: they may put the group's double bond on another of its
// nitrogens, which then takes a charge of its own from its hydrogens (an
// =NH2 on an sp2 carbon), while the stated cation keeps single bonds and
// takes a third hydrogen: C(=[NH2+])[NH3+], +2 where the file says +1. The
// double bond goes to the stated cation instead (NC(=[NH2+])N, the charge
// where the file put it), and its partner is left an amine.
//
//   stated = atoms with a charge before perception;
//   KxPerceiveBondOrders(mol);
//   KxSettlePerceivedValences(mol, statedBonds);
//   KxGiveStatedCationsTheirDoubleBonds(mol, stated, statedBonds);
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Each nitrogen of `cations` (atoms of `mol`) whose charge is +1, all of
// whose bonds are single and that can hold one more bond order at that
// charge takes the double bond of a carbon neighbour to another nitrogen,
// where that nitrogen is uncharged and not in `cations`, and neither bond is
// in `statedBonds` (the bonds whose order the file gave). True when some
// bond order changed.
bool KxGiveStatedCationsTheirDoubleBonds(KxMolBase& mol, const std::vector<KxAtomBase*>& cations,
                                         const std::vector<const KxBondBase*>& statedBonds);

}  // namespace KxChem
