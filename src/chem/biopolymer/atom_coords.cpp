/*
 * Builds the squared-distance helper, caching a graph molecule's coordinate array and capacity;
 * any other molecule falls back to KxGetDistance2.
 */
#include "chem/biopolymer/atom_coords.h"

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/live_items.h"

namespace KxChem {

KxAtomCoords::KxAtomCoords(const KxMolBase& mol) : mol_(mol) {
  if (const KxMolStorage* graph = KxGraphStorageOf(mol)) {
    graph_ = true;
    xyz_ = graph->GetCoordArray();
    // With no array the capacity stays 0, so every atom reads as the origin.
    capacity_ = xyz_ ? graph->GetCoordCapacity() : 0;
  }
}

}  // namespace KxChem
