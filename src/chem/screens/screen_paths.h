#pragma once
// Small connected patterns given as number lists: a chain of elements and
// bond orders (e0, o1, e1, ..., on, en), a ring (e0, o1, ..., e(n-1), on,
// the last order closing the ring) on atoms allowed by a mask, and a
// central atom with (order, element) neighbour pairs. Order 0 is any order;
// a path with an order-0 bond and no triple bond lets aromatic bonds stand
// for any order it names. The query forms answer from what the query's
// expressions require.
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

using KxScreenNumberList = std::vector<uint32_t>;

bool KxScreenPathMayBeAromatic(const KxScreenNumberList& path);
// Whether a query bond requires `order` (0: any); lenient, an aromatic
// bond of open order passes too.
bool KxScreenQueryBondHasOrder(const KxQBondBase* bond, uint32_t order, bool lenient);

bool KxScreenHasPath(const KxMolBase& mol, const KxScreenNumberList& path);
// Every alternative of a one-atom choice of recursive SMARTS must hold it.
bool KxScreenQueryHasPath(const KxQMolBase& query, const KxScreenNumberList& path);
// `mask`: by atom index, the atoms the ring may use.
bool KxScreenHasRingPath(const KxMolBase& mol, const KxScreenNumberList& ring, const std::vector<bool>& mask);
bool KxScreenQueryHasRingPath(const KxQMolBase& query, const KxScreenNumberList& ring, const std::vector<bool>& mask);
// An atom of the central element with heavy degree 3 or more whose
// neighbours can be assigned to the pairs (ordered pairs first, greedily).
bool KxScreenHasNeighbourElements(const KxMolBase& mol, uint32_t central, const KxScreenNumberList& neighbours,
                                  bool ringOnly);
bool KxScreenQueryHasNeighbourElements(const KxQMolBase& query, uint32_t central,
                                       const KxScreenNumberList& neighbours, bool ringOnly);

// The molecule's atoms and neighbours as flat arrays by atom index, for the
// walks the counters repeat on one molecule: neighbours in each atom's own
// order (the order of its bond list), each with the bond between.
struct KxScreenAtomGraph {
  struct Step {
    uint32_t atom;
    uint32_t order;
    const KxBondBase* bond;
    bool aromatic, inRing;
  };
  std::vector<const KxAtomBase*> atom;  // by atom index; gaps hold null
  std::vector<uint32_t> element;
  std::vector<uint8_t> present, inRing;
  std::vector<uint32_t> heavyDegree, ringBonds;
  std::vector<uint32_t> first;  // steps of atom x: first[x] to first[x + 1]
  std::vector<Step> steps;
};
// The graph the molecule scope of `mol` keeps (made on first use), or null
// without a scope.
const KxScreenAtomGraph* KxScreenKeptAtomGraph(const KxMolBase& mol);

}  // namespace KxChem
