// The SMARTS screen's three-atom and ring-substitution counters, with their
// uncommon and rare features.
#include "chem/molecule/mol_counts.h"
#include "chem/screens/smarts_screen_counters.h"
#include "chem/screens/smarts_screen_sides.h"

namespace KxChem {

using smarts_screen_internal::SmartsApplyAll;
using smarts_screen_internal::SmartsMoleculeSide;
using smarts_screen_internal::SmartsQuerySide;

namespace {

constexpr uint32_t kSmartsPropaneUncommon = 181, kSmartsPropaneRare = 182;

template <class Side>
void SmartsPropaneBits(const KxSMARTSSubSearchScreenCreator& c, KxBitVector& screen, const typename Side::Graph& g,
                       bool moleculeScreen) {
  static const KxScreenPattern kAnyThreeAtoms("*~*~*");
  SmartsApplyAll<Side>(c.GetThreeAtomPatterns(), screen, g);
  if (Side::RingsOfSize(g, 3) > 0) {
    if (moleculeScreen) KxScreenSetBits(screen, {c.FeatureBit(kSmartsPropaneUncommon), c.FeatureBit(kSmartsPropaneRare)});
    return;
  }
  Side::SetUncommonRareBits(screen, g, kAnyThreeAtoms, c.FeatureBit(kSmartsPropaneUncommon), c.GetThreeAtomPatterns(),
                            c.FeatureBit(kSmartsPropaneRare), c.GetUncommonThreeAtomPatterns());
}

// A ring atom of five or more heavy neighbours, or one of the bridged
// bicycles: substitution patterns then match in ways their uncommon and
// rare tests do not expect.
template <class Side>
bool SmartsUnusualRingSystem(const typename Side::Graph& g) {
  if (KxCountAtoms(g, KxHighDegreeRingAtom()) > 0) return true;
  for (unsigned i = 0; i < kKxScreenBridgedRingPatterns; ++i)
    if (Side::PatternMatches(KxScreenBridgedRingPattern(i), g)) return true;
  return false;
}

template <class Side>
void SmartsRingSubstitutionBits(const KxSMARTSSubSearchScreenCreator& c, KxBitVector& screen,
                                const typename Side::Graph& g, bool moleculeScreen) {
  const bool unusual = SmartsUnusualRingSystem<Side>(g);
  if (unusual && moleculeScreen)
    for (uint32_t feature = 133; feature <= 142; ++feature) screen.SetBit(c.FeatureBit(feature));
  for (size_t i = 0; i < KxSMARTSSubSearchScreenCreator::kSubstitutionGroups; ++i) {
    const KxSMARTSScreenSubstitutionGroup& group = c.GetSubstitutionGroup(i);
    if (Side::Apply(*group.general, screen, g)) {
      SmartsApplyAll<Side>(group.elements, screen, g);
      if (!unusual)
        Side::SetUncommonRareBits(screen, g, *group.general, c.FeatureBit(group.uncommonFeature), group.elements,
                                  c.FeatureBit(group.rareFeature), group.uncommon);
    }
    SmartsApplyAll<Side>(group.atoms, screen, g);
  }
}

}  // namespace

void KxSMARTSScreenSetPropaneBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxMolBase& mol, bool moleculeScreen) {
  SmartsPropaneBits<SmartsMoleculeSide>(creator, screen, mol, moleculeScreen);
}

void KxSMARTSScreenQuerySetPropaneBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxQMolBase& query, bool moleculeScreen) {
  SmartsPropaneBits<SmartsQuerySide>(creator, screen, query, moleculeScreen);
}

void KxSMARTSScreenSetRingSubstitutionBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                           const KxMolBase& mol, bool moleculeScreen) {
  SmartsRingSubstitutionBits<SmartsMoleculeSide>(creator, screen, mol, moleculeScreen);
}

void KxSMARTSScreenQuerySetRingSubstitutionBits(const KxSMARTSSubSearchScreenCreator& creator,
                                                KxSubSearchScreen& screen, const KxQMolBase& query,
                                                bool moleculeScreen) {
  SmartsRingSubstitutionBits<SmartsQuerySide>(creator, screen, query, moleculeScreen);
}

}  // namespace KxChem
