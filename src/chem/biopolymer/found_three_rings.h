#pragma once
// A bond the distances found between two atoms that are already neighbours
// of one atom closes a three ring. In every real three ring (an epoxide, an
// aziridine, a phosphirane) the angle at each atom is near 60 degrees and
// the bonds near their usual lengths; where the angle at the shared
// neighbour is wider than a right angle and the pair stands out near the
// edge of the distance tolerance, the two atoms are that neighbour's
// partners across it, not bonded (the two phosphorus atoms of a P-N-P
// 2.5 angstrom apart, within the reach of their radii). The read of a
// structure file drops such a found bond after the bond search; the file's
// bonds, and boron, hydrogen and metals, which bond by more centres than
// two, are left as they are.
//
//   const uint32_t firstNew = mol.GetMaxBondIdx();
//   KxDetermineConnectivity(mol, true);
//   KxDropWideThreeRingBonds(mol, firstNew);
#include <cstdint>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Drops every bond from index `firstNew` on that stands more than 0.3
// angstrom beyond its atoms' covalent radii (usual bonds, C-C of 1.54
// angstrom among them, fall short of that) and whose atoms share a
// neighbour at an angle wider than 90 degrees. Every bond is judged on the
// bonds as found, so neither the order of the atoms nor that of the bonds
// decides. True when one went.
bool KxDropWideThreeRingBonds(KxMolBase& mol, uint32_t firstNew);

}  // namespace KxChem
