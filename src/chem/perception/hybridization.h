#pragma once
// Hybridisation codes of atoms, from element, formal charge, valence,
// degree and the aromatic flag (valence and degree count implicit
// hydrogens; aromatic bonds count with their Kekule orders).
#include "chem/molecule/mol_base.h"

namespace KxChem {

namespace KxHybridization {
inline constexpr unsigned int Unknown = 0;      // no rule applies
inline constexpr unsigned int SP = 1;           // linear
inline constexpr unsigned int SP2 = 2;          // trigonal
inline constexpr unsigned int SP3 = 3;          // tetrahedral
inline constexpr unsigned int Hypervalent1 = 4;  // halogens of valence 3 or 5, halide of valence 2
inline constexpr unsigned int Hypervalent2 = 5;  // halogen of valence 7
}  // namespace KxHybridization

// Stores the code of every atom (SetHyb). Returns at once when
// KxPerceived::Hybridization is set; perceives aromaticity with the default
// model first when KxPerceived::Aromaticity is not. Always true.
bool KxAssignHybridization(KxMolBase& mol);

// The code of one atom, computed and not stored.
unsigned int KxGetHybridization(const KxAtomBase& atom);

// Whether a three-connected neutral (or two-connected anionic) atom of the
// nitrogen group is held planar by its neighbours: a neighbouring
// carbocation, a neighbour double-bonded to N, O or S, or more than one
// contact with double bonds or aromatic rings.
bool KxHasConjugatedNeighbours(const KxAtomBase& atom);

}  // namespace KxChem
