#pragma once
// The feature counters of the MDL screen: pairs of a molecule counter
// (called by MakeMoleculeScreen) and a query counter (MakeQueryScreen) with
// one flow, the query side measuring only what the query's expressions
// require. Each names its features by feature index through the creator's
// feature bit array, reads the creator's pattern lists, and only sets bits
// of `screen`, whose type the caller has set.
#include <cstdint>

#include "chem/molecule/mol_base.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_pattern.h"

namespace KxChem {

// Rings of 3, 4, 5 and 6 atoms: features 47 to 124.
void KxMDLScreenSetRing3Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                             const KxMolBase& mol);
void KxMDLScreenQuerySetRing3Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxQMolBase& query);
void KxMDLScreenSetRing4Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                             const KxMolBase& mol);
void KxMDLScreenQuerySetRing4Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxQMolBase& query);
void KxMDLScreenSetRing5Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                             const KxMolBase& mol);
void KxMDLScreenQuerySetRing5Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxQMolBase& query);
void KxMDLScreenSetRing6Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                             const KxMolBase& mol);
void KxMDLScreenQuerySetRing6Bits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxQMolBase& query);
// Bands of large ring sizes, features 136 to 140; one counter for both
// sides (a query is read through its own graph).
void KxMDLScreenSetRingBandBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol);

// Ring substitution (features 141 to 204, then the ring pattern list) and
// exocyclic bonds (205 to 229).
void KxMDLScreenSetRingSubstitutionBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                        const KxMolBase& mol);
void KxMDLScreenQuerySetRingSubstitutionBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                             const KxQMolBase& query);
void KxMDLScreenSetExoBondBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                               const KxMolBase& mol);
void KxMDLScreenQuerySetExoBondBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                    const KxQMolBase& query);

// Element counts: nitrogen 245 to 286, oxygen 287 to 313, sulphur 314 to
// 333, phosphorus 334 to 344; hetero neighbourhoods 345 to 366.
void KxMDLScreenSetNitrogenCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxMolBase& mol);
void KxMDLScreenQuerySetNitrogenCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                          const KxQMolBase& query);
void KxMDLScreenSetOxygenCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxMolBase& mol);
void KxMDLScreenQuerySetOxygenCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                        const KxQMolBase& query);
void KxMDLScreenSetSulphurCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                    const KxMolBase& mol);
void KxMDLScreenQuerySetSulphurCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                         const KxQMolBase& query);
void KxMDLScreenSetPhosphorusCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxMolBase& mol);
void KxMDLScreenQuerySetPhosphorusCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                            const KxQMolBase& query);
void KxMDLScreenSetHeteroNeighbourBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxMolBase& mol);
void KxMDLScreenQuerySetHeteroNeighbourBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                            const KxQMolBase& query);

// Saturated fragments and crowded neighbourhoods, features 17 to 39. The
// MDL and the SMARTS screens register these features under the same
// indices, so the pair takes the feature bit array of either creator
// (GetFeatureBits()).
void KxMDLScreenSetSaturatedFragmentBits(const KxScreenFeatureBits& features, KxSubSearchScreen& screen,
                                         const KxMolBase& mol);
void KxMDLScreenQuerySetSaturatedFragmentBits(const KxScreenFeatureBits& features, KxSubSearchScreen& screen,
                                              const KxQMolBase& query);

// Paths, neighbour lists and the element pattern families: carbon (367,
// 368), nitrogen (369 to 381), oxygen (382 to 394), sulphur (395, 396),
// nitrogen-oxygen (397 to 406), each followed by its pattern list.
void KxMDLScreenSetCarbonBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                              const KxMolBase& mol);
void KxMDLScreenQuerySetCarbonBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxQMolBase& query);
void KxMDLScreenSetNitrogenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol);
void KxMDLScreenQuerySetNitrogenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query);
void KxMDLScreenSetOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                              const KxMolBase& mol);
void KxMDLScreenQuerySetOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxQMolBase& query);
void KxMDLScreenSetSulphurBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                               const KxMolBase& mol);
void KxMDLScreenQuerySetSulphurBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                    const KxQMolBase& query);
void KxMDLScreenSetNitrogenOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                      const KxMolBase& mol);
void KxMDLScreenQuerySetNitrogenOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                           const KxQMolBase& query);

// Branch points: the tertiary (407, 408) and quaternary (409, 410)
// patterns with their uncommon and rare tests. With a 3-membered ring both
// features are set when `setOnSmallRing` is true (MakeMoleculeScreen passes
// true, MakeQueryScreen false) and the test is skipped.
void KxMDLScreenSetTertiaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol, bool setOnSmallRing);
void KxMDLScreenQuerySetTertiaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query, bool setOnSmallRing);
void KxMDLScreenSetQuaternaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxMolBase& mol, bool setOnSmallRing);
void KxMDLScreenQuerySetQuaternaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxQMolBase& query, bool setOnSmallRing);

// Unique matches of a star pattern (one centre atom bonded by any-bonds
// to 2 to 4 end atoms, each `*` or one element, the ends all `*` or all
// elements: the path, branch and general patterns of the uncommon tests)
// on a molecule with a molecule scope that found no 3-membered ring,
// counted from the neighbours of each centre on the scope's flat graph:
// without a 3-ring each match's atom set has one centre. False (and the
// pattern must be searched) for any other pattern or molecule, or a count
// that reaches the pattern's match limit.
bool KxMDLScreenStarCount(const KxScreenPatternBase& pattern, const KxMolBase& mol, uint32_t& count);
// KxScreenSetUncommonRareBits with the star patterns counted so.
void KxMDLScreenSetUncommonRareBits(KxBitVector& screen, const KxMolBase& mol, const KxScreenPatternBase& general,
                                    uint32_t uncommonBit, const KxScreenPatternList& common, uint32_t rareBit,
                                    const KxScreenPatternList& uncommon);

}  // namespace KxChem
