#pragma once
// The backbone points that the secondary-structure search reads, for the
// tests of this folder.
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem::secondary_structure_internal {

// The points of one residue that the hydrogen-bond energy reads: N and its
// hydrogen when the residue can donate, C and O when it can accept.
struct KxBackbonePoints {
  bool donor = false;
  bool acceptor = false;
  float n[3] = {0, 0, 0};
  float h[3] = {0, 0, 0};
  float c[3] = {0, 0, 0};
  float o[3] = {0, 0, 0};
};

// The points of the residue of each alpha carbon, in atom order. With
// `copied`, from a working copy that polar hydrogens are added to and placed
// on; else worked out on `mol` itself. False when that way gives none (the
// direct way declines the cases it does not follow).
bool KxBackbonePointsOf(const KxMolBase& mol, bool copied, std::vector<KxBackbonePoints>& out);

// For each residue, the residues whose N-H its C=O takes a hydrogen bond
// from, in residue order: candidates found through the dense box of cells
// (`dense`) or through the sorted cells alone.
std::vector<std::vector<uint32_t>> KxHydrogenBondsOf(const std::vector<KxBackbonePoints>& bb, bool dense);

}  // namespace KxChem::secondary_structure_internal
