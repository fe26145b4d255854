#pragma once
// The working state of one 2D layout, shared by the driver, the ring
// placement, the ring fallback, the neighbour angles and the walk.
//
// A layout reads the molecule once into a flat graph (neighbours and bonds
// of every atom in the molecule's own neighbour order) so that the inner
// loops never go through the molecule's virtual interface. Local angles are
// radians from 0 below 2*pi, measured clockwise from an atom's first
// neighbour; -1 means unset.
#include <cstdint>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

inline constexpr double kKxTwoPi = 6.283185307179586476925286766559;
inline constexpr double kKxPi = 3.1415926535897932384626433832795;
inline constexpr uint32_t kKxNoIdx = 0xFFFFFFFFu;

struct KxLayoutAtomRecord {
  float* angles;  // one per neighbour, in neighbour order; null for degree 0
  float x;
  float y;
  float preferred;  // substituent direction as a local angle; -1 none
  uint32_t fragment;
  uint16_t degree;
  uint8_t shape;  // 0 none, 1 fusion atom with a preferred angle, 2 cross, 3 two ring and two filled
  uint8_t placed;
};

struct KxLayoutBondRecord {
  float length;
  uint8_t rotatable;
  uint8_t stretchable;
  uint8_t ringMark;
  uint8_t mirror;
};

// The molecule as flat arrays indexed by atom and bond index.
struct KxLayoutGraph {
  explicit KxLayoutGraph(const KxMolBase& mol);

  uint32_t Degree(uint32_t a) const { return nbrStart[a + 1] - nbrStart[a]; }
  uint32_t Nbr(uint32_t a, uint32_t k) const { return nbrAtom[nbrStart[a] + k]; }
  uint32_t NbrBond(uint32_t a, uint32_t k) const { return nbrBond[nbrStart[a] + k]; }
  // Place of `n` among a's neighbours, or -1.
  int NbrIndex(uint32_t a, uint32_t n) const {
    for (uint32_t k = nbrStart[a]; k < nbrStart[a + 1]; ++k)
      if (nbrAtom[k] == n) return int(k - nbrStart[a]);
    return -1;
  }
  uint32_t BondBetween(uint32_t a, uint32_t b) const {
    const int k = NbrIndex(a, b);
    return k < 0 ? kKxNoIdx : NbrBond(a, uint32_t(k));
  }
  uint32_t Other(uint32_t bond, uint32_t a) const { return bgn[bond] == a ? end[bond] : bgn[bond]; }
  unsigned RingBondCount(uint32_t a) const {
    unsigned n = 0;
    for (uint32_t k = nbrStart[a]; k < nbrStart[a + 1]; ++k) n += ringBond[nbrBond[k]];
    return n;
  }

  const KxMolBase* mol;
  uint32_t maxAtoms = 0;
  uint32_t maxBonds = 0;
  std::vector<KxAtomBase*> atomPtr;  // by atom index
  std::vector<uint32_t> atomOrder;   // atom indices in iteration order
  std::vector<uint32_t> nbrStart;    // maxAtoms + 1 offsets
  std::vector<uint32_t> nbrAtom;
  std::vector<uint32_t> nbrBond;
  std::vector<uint16_t> elem;
  std::vector<uint8_t> ringAtom;
  std::vector<KxBondBase*> bondPtr;  // by bond index
  std::vector<uint32_t> bondOrder;   // bond indices in iteration order
  std::vector<uint32_t> bgn;
  std::vector<uint32_t> end;
  std::vector<uint8_t> order;
  std::vector<uint8_t> ringBond;
};

// Buffers of the overlap score, kept between its many calls in one layout.
struct KxOverlapScratch {
  std::vector<uint32_t> atoms, cell, start, fill, sorted;
};

// The graph and the working tables of one component layout.
struct KxLayoutContext {
  explicit KxLayoutContext(KxMolBase& m);

  KxMolBase& mol;
  KxLayoutGraph g;
  std::vector<KxLayoutAtomRecord> atoms;
  std::vector<KxLayoutBondRecord> bonds;
  std::vector<float> pool;
  uint32_t root = kKxNoIdx;
  // How ring systems that hold a stereo ring double bond are drawn: 0 by the
  // usual routes, 1 by the ring fallback (no dictionary, no template), 2 by
  // the macrocycle route where it applies.
  uint8_t stereoRingRoute = 0;
  // The overlap search scores a large layout's trials by the subtree each
  // moves; set, by a whole walk and a whole score each (the reference the
  // subtree trials match exactly).
  bool wholeTrials = false;
  mutable KxOverlapScratch scratch;
};

// --- driver
bool KxIsLinearAtom(const KxLayoutGraph& g, uint32_t a);
bool KxIsStretchedChainAtom(const KxLayoutGraph& g, uint32_t a);
bool KxIsCrowdedAtom(const KxLayoutGraph& g, uint32_t a);
void KxAssignBondLengths(KxLayoutContext& c);
// Depth-first numbering from `atom`: ring bonds keep a fragment, chain bonds
// open a new one. Returns the next free number.
uint32_t KxNumberLayoutFragments(KxLayoutContext& c, uint32_t atom, uint32_t fromBond, uint32_t fragment,
                                 uint32_t next);
void KxStoreLayoutCoords(KxLayoutContext& c);
// Stereo ring double bonds whose placed atoms show the other isomer (or
// none): some pair of neighbours lies on the wrong side of the bond line.
unsigned KxCountMisdrawnRingBondStereo(const KxLayoutContext& c);

// --- neighbour angles
void KxAssignNeighbourAngles(KxLayoutContext& c, const uint8_t* mask);
void KxZigZagChainAngles(KxLayoutContext& c, uint32_t x, uint32_t from, float angle);
void KxFindAngularGap(unsigned n, const float* angles, float& low, float& high, float wanted);
int KxCompareAngles(float a, float b);
void KxFixChainDoubleBondStereo(KxLayoutContext& c);

// --- walk and overlap repair
void KxPlaceAllAtoms(KxLayoutContext& c, uint32_t root, float dirX, float dirY);
unsigned KxLayoutOverlapScore(const KxLayoutContext& c);
void KxResolveLayoutOverlaps(KxLayoutContext& c, uint32_t root, float dirX, float dirY);

// --- ring fallback
struct KxLayoutRing {
  std::vector<uint32_t> atoms;
  int size = 0;
  uint8_t done = 0;
};
using KxLayoutRingList = std::vector<KxLayoutRing>;

// Scratch of the smallest-ring search, reused across calls.
struct KxRingSearch {
  explicit KxRingSearch(const KxLayoutGraph& graph) : g(graph), pred(graph.maxAtoms, kKxNoIdx) {}
  const KxLayoutGraph& g;
  std::vector<uint32_t> pred;
  std::vector<uint32_t> queue;
};

void KxAssignRingAnglesFromRings(KxLayoutContext& c);
void KxCollectRingSystemRings(KxLayoutContext& c, uint32_t atom, KxRingSearch& search, KxLayoutRingList& list);
void KxFindSmallestRingsThroughBond(KxRingSearch& search, uint32_t bond, KxLayoutRingList& list);
KxLayoutRing KxMakeLayoutRing(unsigned n, uint32_t x, const std::vector<uint32_t>& pred);
void KxAssignRegularRingAngles(KxLayoutContext& c, KxLayoutRing& ring, bool direction);
void KxAssignSpiroRingAngles(KxLayoutContext& c, KxLayoutRing& ring, uint32_t spiro);
uint32_t KxFindRingFusionBond(const KxLayoutGraph& g, const KxLayoutRing& a, const KxLayoutRing& b,
                              const KxLayoutRingList& list);
bool KxFusionAtomIsSimple(const KxLayoutGraph& g, uint32_t atom, uint32_t bond, const KxLayoutRing& a,
                          const KxLayoutRing& b, const KxLayoutRingList& list);
uint32_t KxFindSpiroAtom(const KxLayoutGraph& g, const KxLayoutRing& a, const KxLayoutRing& b);
bool KxIsTwoRingFusionBond(const KxLayoutGraph& g, uint32_t bond);
int KxRingEdgeIndex(const KxLayoutGraph& g, const KxLayoutRing& ring, uint32_t bond);
void KxSetPreferredAngleAwayFrom(KxLayoutContext& c, uint32_t atom, uint32_t nbr);

// --- ring-system placement
struct KxRingPlacementResult {
  uint32_t root;
  float dirX;
  float dirY;
  bool failed;  // a macrocycle layout gave up
};
// The atoms of a placed ring-system copy in its order, with the source atom
// each stands for (its map index) and its coordinates; `copyPlace` maps copy
// atom indices to places in the list.
struct KxRingCopyAtom {
  KxAtomBase* atom;
  uint32_t source;
  float x, y;
};
std::vector<KxRingCopyAtom> KxRingCopyAtoms(const KxMolBase& copy, std::vector<uint32_t>& copyPlace);
// Turns the copy's coordinates into local angles (clockwise from each atom's
// first ring neighbour), bond lengths and placed marks of the source atoms;
// with `takeRoot`, the first atom becomes the root and its first bond the
// root direction. False, with nothing recorded, when two bonded atoms
// coincide or a coordinate is not finite: such a shape cannot give angles,
// and the ring system is left to the ring fallback.
bool KxTakeOverRingGeometry(KxLayoutContext& c, const std::vector<KxRingCopyAtom>& atoms,
                            const std::vector<uint32_t>& copyPlace, bool takeRoot, uint32_t& root, float& dirX,
                            float& dirY);
KxRingPlacementResult KxPlaceRingSystems(KxLayoutContext& c, uint32_t root, float dirX, float dirY,
                                         const uint8_t* mask, bool macrocycle);

// --- macrocycle route (macrocycle.h)
bool KxIsMacrocycleLayoutCase(const KxMolBase& mol, unsigned minSize);
bool KxLayoutMacrocycle(KxMolBase& mol);

}  // namespace KxChem
