#pragma once
// Bond orders from 3D decide by geometry, and where the geometry is unclear
// (a ring C=N, an imine beside an aromatic ring, a guanidinium) they leave
// both atoms of the bond single and short of a closed shell. In a part of
// the molecule whose file lists every hydrogen, no hydrogen may fill that
// gap: the listed hydrogens say the bond is multiple. This pass runs after
// the perception and before implicit hydrogens, on each connected part
// that holds a hydrogen on carbon:
//
//   - a nitrogen the ring step charged +1 that is full uncharged, as it
//     stands or once it gives up its one double bond, is uncharged (a
//     bridgehead N+ of a fused ring system), and so is a ring carbon it
//     charged; the atoms left short are paired as below, and where nothing
//     pairs them the nitrogen takes its double bond and charge back;
//   - bonded atoms that are both short of a closed shell share a multiple
//     bond (the atom with the fewest short neighbours first, each with its
//     nearest one);
//   - two short atoms apart share the double bonds of a path between them
//     that alternates single and double bonds: the double bonds move along
//     it (a quinone that the ring step read as an aromatic ring with two
//     phenolate oxygens; the two pyrrolenine N of a porphyrin, whose path
//     may pass an atom once over each kind of bond on its search);
//   - a carbon still short by one takes a double bond from an uncharged
//     nitrogen of full valence, the nitrogen becoming +1, beside it or over
//     such a path (a guanidinium, an amidinium, an iminium, a pyridinium),
//     else gives its deficit to the oxygen, nitrogen or sulfur at the end of
//     such a path (an enolate's [O-]): the charge the file leaves unstated
//     sits on the heteroatom, never on the carbon. Where the bond lengths
//     along the anion's path fit clearly better than along the onium's (an
//     enolate's C-O of 1.27 angstrom), the anion takes it. No nitrogen that
//     holds a double bond takes a second one over a ring bond (C=[N+]=N
//     cannot bend into a five ring). Where nitrogens compete,
//     the one that keeps an aromatic ring whole, then over a clearly
//     shorter bond, then the usual drawing's (C(=[NH2+])N, [n+](C)c[nH])
//     takes it. An oxygen or nitrogen short by one takes it from a
//     neighbour only (an azoxy group's N=[N+][O-]); otherwise it is the
//     anion that the charges from valence make of it;
//   - two atoms still short beside an uncharged atom whose next closed
//     shell is two bonds up both take a double bond from it (a
//     sulfonimidamide's S(=N)(=N), not [S+2]([NH-])[NH-]);
//   - a carbon short by two (a carbene) takes the triple bond of an atom
//     beside it that holds it as +1, and is the anion ([N+]#[C-], an
//     isocyanide);
//   - of the forms those hydrogens allow, the one with fewest charges: an
//     ion perception charged that its charge leaves short, but that closes
//     its shell uncharged, is uncharged (an N+ of C=N and N-[O-]); an anion
//     and a cation it charged that a path of alternating single and double
//     bonds joins both move a charge nearer to neutral, the double bonds
//     moving along it (a nitroso-enamine read as a nitrone beside an [nH+]
//     ring). A nitro group, an N-oxide or an isocyanide keeps the charges
//     it needs: no such path joins its two ions.
//
// The part keeps the new orders only when no carbon in it is left short:
// a part that lacks hydrogens on some carbons (polar or stereo hydrogens
// only) lists them not, and its bonds stay as perceived. A part with
// hydrogens on hetero atoms only whose carbons all close their shells
// (KxListsEveryPolarHydrogen) has none on carbon to list, and is fitted. A file that lists
// every hydrogen (everyHydrogenListed) means its short carbons: its parts
// keep what was fitted.
//
//   KxPerceiveBondOrders(mol);
//   KxSettlePerceivedValences(mol, stated);
//   KxFitOrdersToListedHydrogens(mol, stated);
//   KxAssignImplicitHydrogens(mol);
#include <cstdint>
#include <span>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/perception/listed_hydrogens.h"

namespace KxChem {

// Bonds in `stated` (those whose order the file gave) are never changed.
// True when some bond order or charge changed. The connected parts, where
// they had to be found, are left in `parts` for the steps that follow.
// With `everyHydrogenListed` (an XYZ file that holds hydrogen atoms lists
// them all) every part with a hydrogen atom is fitted, not only those with
// one on carbon (a guanidinium's hydrogens are all on nitrogen).
// Atoms flagged in `chargeStated` (by index) hold the charge their file
// states; the others' charges are perception's.
bool KxFitOrdersToListedHydrogens(KxMolBase& mol, const std::vector<const KxBondBase*>& stated,
                                  KxMolParts* parts = nullptr, bool everyHydrogenListed = false,
                                  std::span<const uint8_t> chargeStated = {});

}  // namespace KxChem
