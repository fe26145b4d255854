#pragma once
// Bond orders from 3D decide by geometry, and where the geometry is unclear
// (a ring C=N, an imine beside an aromatic ring, a guanidinium) they leave
// both atoms of the bond single and short of a closed shell. In a part of
// the molecule whose file lists every hydrogen, no hydrogen may fill that
// gap: the listed hydrogens say the bond is multiple. This pass runs after
// the perception and before implicit hydrogens, on each connected part
// that holds a hydrogen on carbon:
//
//   - bonded atoms that are both short of a closed shell share a multiple
//     bond (the atom with the fewest short neighbours first, each with its
//     nearest one);
//   - an atom still short by one beside an uncharged nitrogen of full
//     valence takes the double bond to it, the nitrogen becoming +1 (a
//     guanidinium, an amidinium, an N-oxide's nitrogen): the charge the
//     file leaves unstated sits on the atom that can hold it.
//
// The part keeps the new orders only when no carbon in it is left short:
// a part that lacks hydrogens on some carbons (polar or stereo hydrogens
// only) lists them not, and its bonds stay as perceived.
//
//   KxPerceiveBondOrders(mol);
//   KxSettlePerceivedValences(mol, stated);
//   KxFitOrdersToListedHydrogens(mol, stated);
//   KxAssignImplicitHydrogens(mol);
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/perception/listed_hydrogens.h"

namespace KxChem {

// Bonds in `stated` (those whose order the file gave) are never changed.
// True when some bond order or charge changed. The connected parts, where
// they had to be found, are left in `parts` for the steps that follow.
bool KxFitOrdersToListedHydrogens(KxMolBase& mol, const std::vector<const KxBondBase*>& stated,
                                  KxMolParts* parts = nullptr);

}  // namespace KxChem
