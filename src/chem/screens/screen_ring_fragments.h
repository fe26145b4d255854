#pragma once
// Ring fragments: stretches of a ring system of n bonds between two atoms of
// the system, at least one of them a branch atom (a ring atom whose heavy
// degree is not 2: it carries a substituent or joins a fusion), counted and
// tested for the elements on their ends. The caller numbers the systems
// (parts 1..partCount, 0 for none) by atom index and by bond index. Each
// query twin reads elements from the query expressions and counts an end
// only where the expression requires it.
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "system/predicate.h"

namespace KxChem {

// Whether the shortest path from `first` to `second` avoiding `avoided`
// bonds has `wanted` atoms; for wanted >= 4 in rings of 6 or more atoms a
// shorter path may be replaced by the shortest one sharing no bond with it
// (the other way round a ring).
bool KxScreenRingFragmentPathTest(const KxAtomBase* first, const KxAtomBase* second,
                                  const KxUnaryPredicate<KxBondBase>& avoided, uint32_t ringSize, uint32_t wanted);

// Pairs of branch atoms of one part joined by a fragment of n bonds.
uint32_t KxScreenRingFragmentWalk(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t partCount,
                                  const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts);
bool KxScreenRingFragmentWalkEntry(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t partCount,
                                   const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts);

// A fragment from an atom of element A to a branch atom with a neighbour of
// element B (outside the part when the part is a single ring).
bool KxScreenRingFragmentElementTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t elementA,
                                     uint32_t elementB, uint32_t partCount, const std::vector<unsigned>& atomParts,
                                     const std::vector<unsigned>& bondParts);
bool KxScreenQueryRingFragmentElementTest(const KxQMolBase& query, uint32_t n, uint32_t ringSize,
                                          uint32_t elementA, uint32_t elementB, uint32_t partCount,
                                          const std::vector<unsigned>& atomParts,
                                          const std::vector<unsigned>& bondParts);
// A fragment between two branch atoms that both carry a hetero neighbour.
bool KxScreenRingFragmentHeteroTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t partCount,
                                    const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts);
bool KxScreenQueryRingFragmentHeteroTest(const KxQMolBase& query, uint32_t n, uint32_t ringSize, uint32_t partCount,
                                         const std::vector<unsigned>& atomParts,
                                         const std::vector<unsigned>& bondParts);
// A fragment between two branch atoms whose neighbours are of elements A
// and B, in either order. Grid-shaped carbon sheets give false at once.
bool KxScreenRingFragmentElementPairTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t elementA,
                                         uint32_t elementB, uint32_t partCount,
                                         const std::vector<unsigned>& atomParts,
                                         const std::vector<unsigned>& bondParts);
bool KxScreenQueryRingFragmentElementPairTest(const KxQMolBase& query, uint32_t n, uint32_t ringSize,
                                              uint32_t elementA, uint32_t elementB, uint32_t partCount,
                                              const std::vector<unsigned>& atomParts,
                                              const std::vector<unsigned>& bondParts);

}  // namespace KxChem
