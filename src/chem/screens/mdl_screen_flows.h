#pragma once
// The flows behind the MDL screen counters, one template per counter pair,
// instantiated for MoleculeSide and QuerySide (mdl_screen_sides.h). The
// public counters (mdl_screen_counters.h) call them with the creator's
// feature bit array and lists; tests may call them with a feature array of
// their own to read features by index.
#include <cstdint>

#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/mdl_screen_sides.h"
#include "chem/screens/screen_pattern.h"

namespace KxChem::mdl_screen_internal {

inline FeatureScreen FeaturesOf(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen) {
  return FeatureScreen(creator.GetFeatureBits(), screen);
}

// Element counts: nitrogen, oxygen, sulphur, phosphorus (7, 8, 16, 15).
template <class Side>
void ElementCountFlow(const FeatureScreen& f, const Side& side, uint32_t element);
template <class Side>
void HeteroNeighbourFlow(const FeatureScreen& f, const Side& side);
template <class Side>
void SaturatedFragmentFlow(const FeatureScreen& f, const Side& side);

// Rings of 3 to 6 atoms with the common ring patterns of the size; the
// screen type decides which rings count as aromatic.
template <class Side>
void RingFlow(const FeatureScreen& f, const Side& side, uint32_t size, uint32_t screenType,
              const KxScreenPatternList& common);
void RingBandFlow(const FeatureScreen& f, const KxMolBase& graph);
template <class Side>
void RingSubstitutionFlow(const FeatureScreen& f, const Side& side, const KxScreenPatternList& ringPatterns);
template <class Side>
void ExoBondFlow(const FeatureScreen& f, const Side& side);

// Paths and neighbour lists of one family (carbon 6, nitrogen 7, oxygen 8,
// sulphur 16, nitrogen-oxygen 78), then the family's patterns.
template <class Side>
void PathFlow(const FeatureScreen& f, const Side& side, uint32_t family, const KxScreenPatternList& patterns);
// Branch points of 3 (tertiary) or 4 (quaternary) neighbours.
template <class Side>
void BranchFlow(const FeatureScreen& f, const Side& side, uint32_t branches, bool setOnSmallRing,
                const KxScreenPatternList& patterns, const KxScreenPatternList& common,
                const KxScreenPatternList& uncommon);

}  // namespace KxChem::mdl_screen_internal
