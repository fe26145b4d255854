#pragma once
// Stereo-aware canonical labelling: the stereo steps of the SMILES writer's
// ranking and the bounded search that labels each connected component when
// a stereo centre or stereo double bond still has tied substituents.
//
//   KxSmilesState state(mol, flavour);  // hydrogen counts and list filled
//   if (!KxSmilesRankAtoms(state, flavour) && !KxSmilesSearchLabelling(state))
//     KxSmilesBreakTies(state, KxSmilesCompareNeighbours);
//
// The search is exponential in the size of tied neighbour groups, so each
// component has a work budget (KxSmilesLabellingWorkLimit atom visits for
// components with stereo); adjacency is read from neighbour lists, so memory
// stays linear in the molecule size.
#include <cstdint>

#include "chem/perception/canonical_rank.h"

namespace KxChem {

inline constexpr uint32_t KxSmilesLabellingWorkLimit = 200000;

// Chirality code of a stereo centre whose neighbours are not told apart by
// rank; never written as a mark.
inline constexpr uint32_t KxSmilesAmbiguousCentre = 8;

// The writer's ranking: invariants (with isotopes under Isotopes), neighbour
// ranks, ring signatures, then with AtomStereo/BondStereo and stereo present
// the stereo refinements. True when no stereo ambiguity remains; false asks
// for KxSmilesSearchLabelling. Ambiguous stereo centres get chirality code 8.
bool KxSmilesRankAtoms(KxSmilesState& state, uint32_t flavour);

// Refinement comparators (negative: a first): neighbour ranks, then the
// atoms' first stereo double bond (trans first), respectively their
// tetrahedral stereo over rank-ordered neighbours (value 2 first).
int KxSmilesCompareBondStereo(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b);
int KxSmilesCompareAtomStereo(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b);

// A stereo double bond with tied substituents at one end, or two stereo
// double bonds whose ends have the same ranks.
bool KxSmilesHasAmbiguousBondStereo(const KxSmilesState& state);

// Gives chirality code 8 to every stereo centre with two neighbours of equal
// rank or two unlisted hydrogens; returns how many.
uint32_t KxSmilesMarkAmbiguousCentres(KxSmilesState& state);

// True when an atom of component `component` (numbers from
// KxDetermineComponents in `parts`) has stereo specified, or a bond with
// stereo specified has both ends in it.
bool KxSmilesComponentHasStereo(const KxSmilesState& state, const unsigned int* parts, unsigned int component);

// Labels every component by the smallest of its depth-first labellings over
// the relevant neighbour orders. On success the list is the new order, every
// atom a class of its own (rank = list index) and no chirality code 8 is
// left; false leaves list, ranks and codes unchanged.
bool KxSmilesSearchLabelling(KxSmilesState& state);

}  // namespace KxChem
