#pragma once
// Fragment sizes (the largest connected piece of chosen atoms joined by
// chosen bonds) and neighbourhood counts (atoms within a bond radius) for
// the screens. Each query twin returns a size or count that every molecule
// matching the query reaches.
#include <cstdint>
#include <map>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/screens/screen_paths.h"
#include "system/predicate.h"

namespace KxChem {

// Appends to `fragment` the atoms reachable from `start` through atoms
// accepted by `atoms` and bonds accepted by `bonds`, those already in it
// excepted; returns the fragment's size. Walks with an explicit stack, so
// a long chain cannot exhaust the call stack.
uint32_t KxScreenCollectFragment(const KxAtomBase* start, std::vector<const KxAtomBase*>& fragment,
                                 const KxUnaryPredicate<KxAtomBase>& atoms, const KxUnaryPredicate<KxBondBase>& bonds);
uint32_t KxScreenLargestFragment(const KxMolBase& mol, const KxUnaryPredicate<KxAtomBase>& atoms,
                                 const KxUnaryPredicate<KxBondBase>& bonds);
// Masks by atom and bond index.
uint32_t KxScreenQueryLargestFragment(const KxQMolBase& query, const std::vector<bool>& atomMask,
                                      const std::vector<bool>& bondMask);
// Atoms requiring carbon; bonds single for sure (order 1 required, or a
// default bond between two atoms required aliphatic). Clear the mask first.
uint32_t KxScreenQueryMarkCarbonAtoms(const KxQMolBase& query, std::vector<bool>& atomMask);
uint32_t KxScreenQueryMarkSingleBonds(const KxQMolBase& query, std::vector<bool>& bondMask);

uint32_t KxScreenCarbonFragmentSize(const KxMolBase& mol);
uint32_t KxScreenCarbonRingFragmentSize(const KxMolBase& mol);
uint32_t KxScreenSaturatedCarbonFragmentSize(const KxMolBase& mol);
uint32_t KxScreenSaturatedFragmentSize(const KxMolBase& mol);
uint32_t KxScreenQueryCarbonFragmentSize(const KxQMolBase& query);
uint32_t KxScreenQueryCarbonRingFragmentSize(const KxQMolBase& query);
uint32_t KxScreenQuerySaturatedCarbonFragmentSize(const KxQMolBase& query);
uint32_t KxScreenQuerySaturatedFragmentSize(const KxQMolBase& query);
// Atoms of the largest ring system (molecule or query graph).
uint32_t KxScreenRingSystemSize(const KxMolBase& mol);

// The atoms within `radius` bonds of `centre` (itself excluded) that
// `pred` accepts, into `out`; returns their number.
uint32_t KxScreenAtomsWithinRadius(std::vector<const KxAtomBase*>& out, const KxAtomBase* centre, uint32_t radius,
                                   const KxUnaryPredicate<KxAtomBase>& pred);
// For each count c of accepted atoms within the radius, the number of atoms
// having c; returns the number of keys.
uint32_t KxScreenNeighbourhoodCounts(std::map<uint32_t, uint32_t>& counts, const KxMolBase& mol, uint32_t radius,
                                     const KxUnaryPredicate<KxAtomBase>& pred);

// For each present atom of the flat graph in index order (only those
// `centres` marks, when given), how many atoms within `radius` bonds (the
// atom itself not counted) `counted` marks.
void KxScreenGraphCountsWithin(const KxScreenAtomGraph& g, uint32_t radius, const std::vector<uint8_t>& counted,
                               std::vector<uint32_t>& counts, const std::vector<uint8_t>* centres = nullptr);

// Atoms other than carbon within the radius (hydrogens count).
uint32_t KxScreenCountHeteroWithinRadius(const KxAtomBase* atom, uint32_t radius);
uint32_t KxScreenQueryCountHeteroWithinRadius(const KxQAtomBase* atom, uint32_t radius);
uint32_t KxScreenCountAtomsWithHeteroNeighbours(const KxMolBase& mol, uint32_t k, uint32_t radius);
uint32_t KxScreenQueryCountAtomsWithHeteroNeighbours(const KxQMolBase& query, uint32_t k, uint32_t radius);
uint32_t KxScreenCountRingElementNeighbours(const KxMolBase& mol, uint32_t element, uint32_t k, uint32_t radius);
uint32_t KxScreenQueryCountRingElementNeighbours(const KxQMolBase& query, uint32_t element, uint32_t k,
                                                 uint32_t radius);

}  // namespace KxChem
