#pragma once
// The macrocycle layout: a ring system whose smallest ring of 9 to 64
// atoms is drawn along the boundary of a set of hexagonal lattice cells,
// the smaller rings fused to it as regular polygons, then relaxed.
//
//   if (KxIsMacrocycleLayoutCase(copy, 9) && KxLayoutMacrocycle(copy)) ...
//
// Everything here relies on the in-ring flags being set and reads the
// molecule only, except KxLayoutMacrocycle, which writes coordinates.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "chem/layout/hex_shapes.h"
#include "chem/molecule/mol_base.h"
#include "chem/perception/rings.h"

namespace KxChem {

// --- ring analysis

using KxRingPath = std::vector<KxAtomBase*>;

// One macrocycle atom of a fused ring; `leaves` when the fused ring goes on
// from this atom to an atom off the macrocycle.
struct KxFusionRecord {
  uint32_t ringIndex;
  uint32_t fusedRing;
  bool leaves;
};

struct KxMacrocycleAtomInfo {
  std::vector<uint32_t> hetero;                           // ring indices of non-carbons
  std::vector<std::pair<uint32_t, uint32_t>> branches;  // (ring index, branch size), degree not 2
};

// Every function below that asks ring sizes has a form taking a ring-size
// view of the molecule, built once by the caller who asks many questions
// (the layout builds one per ring system), and a form that builds its own.

// Smallest ring size from 9 up through which some atom runs; 0 for none.
unsigned KxGetMacrocycleSize(const KxMolBase& mol);
// The same, with sizes tried only up to `maxSize`: 0 also when the
// smallest such ring is larger. Sizes are tried upward and each costs a
// walk from every ring atom, so a bound keeps a large ring cheap to refuse.
unsigned KxGetMacrocycleSize(KxRingSizeView& rings, unsigned maxSize);
int KxCountRingBondsOfSize(const KxAtomBase& atom, unsigned size);
int KxCountRingBondsOfSize(KxRingSizeView& rings, const KxAtomBase& atom, unsigned size);
// A cycle of exactly `size` atoms through `start` along bonds in rings of
// that size, start first. False, with `path` empty, when there is none or
// the search outgrows its step budget.
bool KxFindRingPath(KxAtomBase* start, unsigned size, KxRingPath& path);
bool KxFindRingPath(KxRingSizeView& rings, KxAtomBase* start, unsigned size, KxRingPath& path);
void KxCollectFusedRings(const KxMolBase& mol, const KxRingPath& macrocycle, unsigned ringSize,
                         std::vector<KxRingPath>& rings, std::vector<KxFusionRecord>& records);
void KxCollectFusedRings(KxRingSizeView& view, const KxRingPath& macrocycle, unsigned ringSize,
                         std::vector<KxRingPath>& rings, std::vector<KxFusionRecord>& records);
void KxCollectMacrocycleAtomInfo(const KxRingPath& macrocycle, KxMacrocycleAtomInfo& info);
int KxCountBranchAtoms(const KxAtomBase* nbr, const KxAtomBase* ringAtom);

// --- shape choice

inline constexpr int kKxMacrocycleInadmissible = -1000;
// Candidates examined in one layout, counted across generations.
inline constexpr int kKxMacrocycleMaxExamined = 41;

bool KxCheckFusedRingCells(const std::vector<KxFusionRecord>& records, const KxHexShape& shape,
                           const std::vector<KxHexVertex>& perimeter, const std::vector<uint32_t>& counts,
                           uint32_t offset);
int KxScoreMacrocycleShape(const KxMacrocycleAtomInfo& info, const KxHexShape& shape,
                           const std::vector<KxHexVertex>& perimeter, const std::vector<uint32_t>& counts,
                           uint32_t offset);
bool KxChooseMacrocycleShape(const std::vector<KxHexShape>& candidates, const std::vector<KxFusionRecord>& records,
                             const KxMacrocycleAtomInfo& info, size_t& shapeIndex, int& score, uint32_t& offset,
                             int& examined);
// Candidate shapes of a ring of `ringSize` atoms: the compact one, then the
// families, without repeats and only those whose boundary holds the ring.
std::vector<KxHexShape> KxMacrocycleCandidates(unsigned ringSize);
// Shapes with a boundary of exactly `ringSize` vertices, in order.
std::vector<KxHexShape> KxKeepHexShapesOfPerimeter(const std::vector<KxHexShape>& shapes, unsigned ringSize);
// The best (shape, offset) over the candidates and their reductions; false
// when no offset of any candidate examined is admissible.
bool KxSearchMacrocycleShape(std::vector<KxHexShape> candidates, unsigned ringSize,
                             const std::vector<KxFusionRecord>& records, const KxMacrocycleAtomInfo& info,
                             KxHexShape& best, uint32_t& offset, int& score, int& examined);

// --- coordinates

using KxCoordMap = std::map<uint32_t, std::pair<float, float>>;

// Mode 0 chooses the turning direction, 1 counter-clockwise, 2 clockwise.
bool KxPlaceRingPolygon(const KxRingPath& ring, float cx, float cy, KxCoordMap& map, int mode);
int KxCountLayoutClashes(const KxCoordMap& map, const KxMolBase& mol);
// Lays the macrocycle on the chosen shape, the other rings, one outward
// atom per crowded convex corner, repairs and relaxes, then writes the
// coordinates. True when all `atomCount` atoms received some.
bool KxPlaceMacrocycleCoords(KxMolBase& mol, const KxRingPath& path, unsigned ringSize,
                             const std::vector<KxRingPath>& fused, const KxHexShape& shape, uint32_t offset,
                             unsigned atomCount);
// The same with the ring-size view of `mol` (which it does not change).
bool KxPlaceMacrocycleCoords(KxRingSizeView& rings, KxMolBase& mol, const KxRingPath& path, unsigned ringSize,
                             const std::vector<KxRingPath>& fused, const KxHexShape& shape, uint32_t offset,
                             unsigned atomCount);

// --- entry

bool KxIsMacrocycleLayoutCase(const KxMolBase& mol, unsigned minSize);
bool KxLayoutMacrocycle(KxMolBase& mol);

}  // namespace KxChem
