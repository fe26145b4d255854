#pragma once
// Bond orders from 3D (KxPerceiveBondOrders) decide by geometry alone and
// look at no charge: a nitro group or an N-oxide comes out with a neutral
// nitrogen of five bonds, and an oxygen whose file gave it a charge of -1
// may take the double bond of its carboxylate or phosphate. This pass runs
// after it and leaves no atom beyond every valence its element and charge
// allow (KxIsAllowedValence; hydrogens are still to come) through a
// multiple bond that it placed:
//
//   - an oxygen, sulfur ... of one bond whose charge forbids its multiple
//     bond gets a single bond; its partner, short of a closed shell then,
//     takes the double bond to another one-bond neighbour of that element
//     that can hold it (C(=O)[O-], P(=O)([O-])...);
//   - an uncharged atom that can exist with a charge of +1 once one of its
//     multiple bonds to a one-bond neighbour is single, that neighbour with
//     -1, is charge-separated: N(=O)=O becomes [N+](=O)[O-], n=O [n+][O-];
//   - any other such atom gives up multiple bonds until it can exist.
//
//   KxPerceiveBondOrders(mol);
//   KxSettlePerceivedValences(mol, stated);   // stated: the file's own bonds
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Bonds in `stated` (those whose order the file gave) are never changed.
// `lowered` are stated bonds that perception had given a higher order (a
// component record's single C-OXT where the shorter bond drew the carbonyl):
// their atoms, short of a closed shell, take the double bond to another
// one-bond neighbour of the same element in the same way. True when some
// bond order or charge changed.
// Atoms flagged in `neutral` (by index: their file states them uncharged)
// are never charge-separated; they give up the multiple bond instead.
bool KxSettlePerceivedValences(KxMolBase& mol, const std::vector<const KxBondBase*>& stated,
                               const std::vector<const KxBondBase*>& lowered = {},
                               const std::vector<uint8_t>& neutral = {});

}  // namespace KxChem
