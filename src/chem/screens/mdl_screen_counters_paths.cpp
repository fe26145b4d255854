// MDL screen counters of short chains: element paths and neighbour lists
// around carbon, nitrogen, oxygen and sulphur, each family followed by its
// own patterns; and the tertiary and quaternary branch points with their
// uncommon and rare tests.
#include <vector>

#include "chem/screens/mdl_screen_counters.h"
#include "chem/screens/mdl_screen_flows.h"

namespace KxChem {

namespace mdl_screen_internal {

namespace {

// A path (element, order, element, ..., element) when `centre` is 0, else
// a neighbour list of (order, element) pairs around an atom of `centre`
// with at least three heavy neighbours; order 0 is any order.
struct ChainFeature {
  uint32_t feature;
  uint32_t centre;
  KxScreenNumberList list;
  bool ringOnly;
};

const std::vector<ChainFeature>& ChainFeaturesOf(uint32_t family) {
  static const std::vector<ChainFeature> carbon = {
      {367, 6, {2, 6, 1, 6, 1, 6}, false},
      {368, 6, {0, 6, 0, 6, 0, 6, 0, 6}, true},
  };
  static const std::vector<ChainFeature> nitrogen = {
      {369, 0, {7, 1, 6, 1, 6}, false},     {370, 0, {7, 1, 6, 2, 6}, false},
      {371, 0, {7, 1, 6, 1, 7}, false},     {372, 0, {7, 1, 6, 2, 7}, false},
      {373, 0, {6, 1, 7, 1, 7}, false},     {374, 0, {6, 1, 7, 2, 7}, false},
      {375, 6, {1, 6, 1, 6, 1, 7}, false},  {376, 6, {2, 6, 1, 6, 1, 7}, false},
      {377, 6, {0, 6, 0, 6, 2, 7}, false},  {378, 7, {1, 6, 1, 6, 1, 6}, false},
      {379, 6, {0, 6, 0, 6, 0, 7}, true},   {380, 6, {0, 6, 0, 7, 0, 7}, true},
      {381, 7, {0, 6, 0, 6, 0, 6}, true},
  };
  static const std::vector<ChainFeature> oxygen = {
      {382, 0, {8, 1, 6, 1, 6}, false},
      {383, 0, {8, 1, 6, 2, 6}, false},
      {384, 0, {8, 1, 6, 1, 8}, false},
      {385, 0, {8, 1, 6, 2, 8}, false},
      {386, 0, {8, 2, 6, 1, 6, 2, 6}, false},
      {387, 0, {8, 1, 6, 1, 6, 1, 8}, false},
      {388, 0, {8, 2, 6, 1, 6, 2, 8}, false},
      // The only path with a step of any order: its double bonds may be
      // aromatic too.
      {389, 0, {8, 2, 6, 0, 6, 0, 6, 0, 6, 2, 8}, false},
      {390, 6, {1, 6, 1, 6, 1, 8}, false},
      {391, 6, {1, 6, 1, 6, 2, 8}, false},
      {392, 6, {2, 6, 1, 6, 1, 8}, false},
      {393, 6, {1, 6, 2, 8, 1, 8}, false},
      {394, 6, {0, 6, 0, 6, 0, 8}, true},
  };
  static const std::vector<ChainFeature> sulphur = {
      {395, 0, {16, 0, 6, 0, 16}, false},
      {396, 6, {1, 6, 1, 6, 1, 16}, false},
  };
  static const std::vector<ChainFeature> nitrogenOxygen = {
      {397, 0, {7, 1, 6, 1, 8}, false},    {398, 0, {7, 1, 6, 2, 8}, false},
      {399, 0, {7, 2, 6, 2, 8}, false},    {400, 0, {8, 2, 7, 1, 8}, false},
      {401, 0, {8, 1, 7, 1, 6}, false},    {402, 0, {8, 2, 7, 1, 6}, false},
      {403, 6, {1, 7, 2, 8, 1, 8}, false}, {404, 6, {1, 6, 2, 8, 1, 7}, false},
      {405, 7, {1, 6, 2, 8, 1, 8}, false}, {406, 6, {1, 7, 1, 7, 2, 8}, false},
  };
  static const std::vector<ChainFeature> none;
  switch (family) {
    case 6: return carbon;
    case 7: return nitrogen;
    case 8: return oxygen;
    case 16: return sulphur;
    case 78: return nitrogenOxygen;
    default: return none;
  }
}

// The branch point of a tertiary (3) or quaternary (4) atom, built once.
const KxScreenPatternBase& BranchPattern(uint32_t branches) {
  static const KxScreenPattern tertiary("*(~*)(~*)~*");
  static const KxScreenPattern quaternary("*(~*)(~*)(~*)~*");
  return branches == 4 ? quaternary : tertiary;
}

}  // namespace

template <class Side>
void PathFlow(const FeatureScreen& f, const Side& side, uint32_t family, const KxScreenPatternList& patterns) {
  for (const ChainFeature& c : ChainFeaturesOf(family))
    f.SetIf(c.feature, c.centre == 0 ? side.HasPath(c.list) : side.HasNeighbours(c.centre, c.list, c.ringOnly));
  side.Apply(patterns, f.Bits());
}

template <class Side>
void BranchFlow(const FeatureScreen& f, const Side& side, uint32_t branches, bool setOnSmallRing,
                const KxScreenPatternList& patterns, const KxScreenPatternList& common,
                const KxScreenPatternList& uncommon) {
  const uint32_t uncommonFeature = branches == 4 ? 409 : 407;
  side.Apply(patterns, f.Bits());
  if (side.RingsOfSize(3) != 0) {
    f.SetIf(uncommonFeature, setOnSmallRing);
    f.SetIf(uncommonFeature + 1, setOnSmallRing);
    return;
  }
  if (!f.Has(uncommonFeature + 1)) return;
  side.SetUncommonRare(f.Bits(), BranchPattern(branches), f.Bit(uncommonFeature), common, f.Bit(uncommonFeature + 1),
                       uncommon);
}

template void PathFlow(const FeatureScreen&, const MoleculeSide&, uint32_t, const KxScreenPatternList&);
template void PathFlow(const FeatureScreen&, const QuerySide&, uint32_t, const KxScreenPatternList&);
template void BranchFlow(const FeatureScreen&, const MoleculeSide&, uint32_t, bool, const KxScreenPatternList&,
                         const KxScreenPatternList&, const KxScreenPatternList&);
template void BranchFlow(const FeatureScreen&, const QuerySide&, uint32_t, bool, const KxScreenPatternList&,
                         const KxScreenPatternList&, const KxScreenPatternList&);

}  // namespace mdl_screen_internal

using mdl_screen_internal::FeaturesOf;
using mdl_screen_internal::MoleculeSide;
using mdl_screen_internal::QuerySide;

void KxMDLScreenSetCarbonBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                              const KxMolBase& mol) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 6, creator.GetCarbonPatterns());
}
void KxMDLScreenQuerySetCarbonBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxQMolBase& query) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), QuerySide{query}, 6, creator.GetCarbonPatterns());
}
void KxMDLScreenSetNitrogenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 7, creator.GetNitrogenPatterns());
}
void KxMDLScreenQuerySetNitrogenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), QuerySide{query}, 7, creator.GetNitrogenPatterns());
}
void KxMDLScreenSetOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                              const KxMolBase& mol) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 8, creator.GetOxygenPatterns());
}
void KxMDLScreenQuerySetOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxQMolBase& query) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), QuerySide{query}, 8, creator.GetOxygenPatterns());
}
void KxMDLScreenSetSulphurBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                               const KxMolBase& mol) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 16, creator.GetSulphurPatterns());
}
void KxMDLScreenQuerySetSulphurBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                    const KxQMolBase& query) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), QuerySide{query}, 16, creator.GetSulphurPatterns());
}
void KxMDLScreenSetNitrogenOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                      const KxMolBase& mol) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 78,
                                creator.GetNitrogenOxygenPatterns());
}
void KxMDLScreenQuerySetNitrogenOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                           const KxQMolBase& query) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), QuerySide{query}, 78,
                                creator.GetNitrogenOxygenPatterns());
}
void KxMDLScreenSetTertiaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol, bool setOnSmallRing) {
  mdl_screen_internal::BranchFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 3, setOnSmallRing,
                                  creator.GetTertiaryPatterns(), creator.GetCommonTertiaryPatterns(),
                                  creator.GetUncommonTertiaryPatterns());
}
void KxMDLScreenQuerySetTertiaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query, bool setOnSmallRing) {
  mdl_screen_internal::BranchFlow(FeaturesOf(creator, screen), QuerySide{query}, 3, setOnSmallRing,
                                  creator.GetTertiaryPatterns(), creator.GetCommonTertiaryPatterns(),
                                  creator.GetUncommonTertiaryPatterns());
}
void KxMDLScreenSetQuaternaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxMolBase& mol, bool setOnSmallRing) {
  mdl_screen_internal::BranchFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 4, setOnSmallRing,
                                  creator.GetQuaternaryPatterns(), creator.GetCommonQuaternaryPatterns(),
                                  creator.GetUncommonQuaternaryPatterns());
}
void KxMDLScreenQuerySetQuaternaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxQMolBase& query, bool setOnSmallRing) {
  mdl_screen_internal::BranchFlow(FeaturesOf(creator, screen), QuerySide{query}, 4, setOnSmallRing,
                                  creator.GetQuaternaryPatterns(), creator.GetCommonQuaternaryPatterns(),
                                  creator.GetUncommonQuaternaryPatterns());
}

}  // namespace KxChem
