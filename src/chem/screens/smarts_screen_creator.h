#pragma once
// The creator of the 896-bit SMARTS screen (type 3): ring, fragment and
// substitution features, SMARTS-style atom properties (H, X, D, heavy
// valence), aliphatic and chain bonds, charges, element groups and path
// patterns. The constructor registers all 876 features; making a screen
// afterwards only reads the creator, so one creator serves every thread.
//
//   const auto* c = KxSubSearchScreenRegistry::Instance().FindCreator(KxSMARTSScreenTypeId);
//   KxSubSearchScreen screen;
//   KxMakeMoleculeScreenOf(*c, screen, mol);
//
// Features named by feature index (0 to 182) keep their bit in the feature
// bit array; the others keep it in their pattern or setter.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chem/screens/screen_creator.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_setters.h"

namespace KxChem {

using KxScreenSetterList = std::vector<std::unique_ptr<KxScreenSetterBase>>;

// One ring of `size` atoms, each `*` (element 0) or one element, whose bond
// from position i to the next (the last back to 0) is `~` (`anyBond`) or
// left out (single or aromatic), with `hung` atoms (`*` or one element)
// hanging by `~` bonds from ring positions `at`.
struct KxSMARTSScreenRingShape {
  static constexpr uint32_t kMaxSize = 8, kMaxHung = 2;
  uint32_t size = 0;
  std::array<uint32_t, kMaxSize> element{};
  std::array<bool, kMaxSize> anyBond{};
  uint32_t hung = 0;
  std::array<uint32_t, kMaxHung> at{}, hungElement{};
};

// Two substituents on a 5- or 6-membered ring: the general pattern (its
// count features), single-bit element patterns, uncommon patterns that only
// count, and single-bit atom patterns; `uncommonFeature` and `rareFeature`
// are feature indices.
struct KxSMARTSScreenSubstitutionGroup {
  std::unique_ptr<KxScreenPatternBase> general;
  KxScreenPatternList elements;
  KxScreenPatternList uncommon;
  KxScreenPatternList atoms;
  uint32_t uncommonFeature = 0;
  uint32_t rareFeature = 0;
  // The ring shape of each pattern (KxSMARTSScreenRingShapeOf): general,
  // elements, uncommon, then atoms.
  std::vector<std::optional<KxSMARTSScreenRingShape>> shapes;
};

// Two rings of `*` atoms and `~` bonds, of `first` and `second` atoms,
// sharing one bond (`fused`) or joined by a chain of `chain` bonds.
struct KxSMARTSScreenRingPair {
  uint32_t first = 0, second = 0;
  bool fused = false;
  uint32_t chain = 0;
};
// A ring of `ring` atoms and a chain of `chain` bonds from one of them to an
// atom of `element` (0: any atom), all bonds `~`.
struct KxSMARTSScreenRingChain {
  uint32_t ring = 0, chain = 0, element = 0;
};

// The shapes of a pattern list, by position: set for a single-bit pattern
// of two rings and for a counted one of two fused rings.
using KxSMARTSScreenRingPairs = std::vector<std::optional<KxSMARTSScreenRingPair>>;

// A setter list applied only when its gate counts something.
struct KxSMARTSScreenGatedSetters {
  std::unique_ptr<KxScreenSetterBase> gate;
  KxScreenSetterList setters;
};

class KxSMARTSSubSearchScreenCreator final : public KxSubSearchScreenCreatorBase {
 public:
  static constexpr uint32_t kFeatureCount = 896;
  // Substitution groups in their order: 5-membered orto and meta, then
  // 6-membered orto, meta and para.
  static constexpr size_t kSubstitutionGroups = 5;

  KxSMARTSSubSearchScreenCreator();
  ~KxSMARTSSubSearchScreenCreator() override;

  // False, with a warning naming `label` when it is not null, for a query
  // without atoms or expressions, with a hydrogen atom, or using an
  // expression type the screen cannot read.
  bool CheckQuery(const KxQMolBase& query, const char* label) const override;
  // Writes the element and bond order each expression requires into its
  // atom or bond, then perceives the query's rings. True.
  bool PrepareQuery(KxQMolBase& query) const override;
  bool PrepareMolecule(KxMolBase& mol) const override;
  bool MakeQueryScreen(KxSubSearchScreen& screen, const KxQMolBase& query) const override;
  bool MakeMoleculeScreen(KxSubSearchScreen& screen, const KxMolBase& mol) const override;

  // The bit of the feature with feature index `index`.
  uint32_t FeatureBit(uint32_t index) const { return featureBits_[index]; }
  const std::vector<uint32_t>& GetFeatureBits() const { return featureBits_; }

  const KxScreenPatternList& GetFusedRingPatterns() const { return fusedRings_; }
  const KxScreenPatternList& GetRingFrameworkPatterns() const { return ringFrameworks_; }
  const KxSMARTSScreenRingPairs& GetFusedRingPairs() const { return fusedRingPairs_; }
  const KxSMARTSScreenRingPairs& GetRingFrameworkPairs() const { return ringFrameworkPairs_; }
  // The patterns of the common rings of `size` (3 to 6), without bits.
  const KxScreenPatternList& GetCommonRingPatterns(uint32_t size) const { return commonRings_[size - 3]; }
  // Their ring shapes, by position.
  const std::vector<std::optional<KxSMARTSScreenRingShape>>& GetCommonRingShapes(uint32_t size) const {
    return commonRingShapes_[size - 3];
  }
  const KxSMARTSScreenSubstitutionGroup& GetSubstitutionGroup(size_t i) const { return substitution_[i]; }
  const KxScreenPatternList& GetRingExoPatterns() const { return ringExo_; }
  // Whether ring-exo pattern i can match only atoms on rings of 3, 4, 7 or
  // 8 atoms.
  bool RingExoNeedsOddRing(size_t i) const { return ringExoNeedsOddRing_[i]; }
  // By ring-exo pattern: its ring and chain, for a pattern of that shape.
  const std::vector<std::optional<KxSMARTSScreenRingChain>>& GetRingExoChains() const { return ringExoChains_; }
  const KxScreenSetterList& GetBondSetters() const { return bondSetters_; }
  const KxScreenSetterList& GetChargeSetters() const { return chargeSetters_; }
  const KxScreenSetterList& GetCarbonSetters() const { return carbonSetters_; }
  // Nitrogen, oxygen, sulphur, phosphorus and halide groups, in this order.
  const std::array<KxSMARTSScreenGatedSetters, 5>& GetElementGroups() const { return elementGroups_; }
  const KxScreenSetterList& GetFurtherElementSetters() const { return furtherSetters_; }
  // [N,O], [O,S] and [N,O,S] groups, in this order.
  const std::array<KxSMARTSScreenGatedSetters, 3>& GetElementSetGroups() const { return elementSetGroups_; }
  const KxScreenPatternList& GetNitrogenPathPatterns() const { return nPaths_; }
  const KxScreenPatternList& GetOxygenPathPatterns() const { return oPaths_; }
  const KxScreenPatternList& GetSulphurPathPatterns() const { return sPaths_; }
  const KxScreenPatternList& GetNitrogenOxygenPathPatterns() const { return noPaths_; }
  const KxScreenPatternList& GetNitrogenSulphurPathPatterns() const { return nsPaths_; }
  const KxScreenPatternList& GetOxygenSulphurPathPatterns() const { return osPaths_; }
  const KxScreenPatternList& GetPhosphorusOxygenPathPatterns() const { return poPaths_; }
  const KxScreenPatternList& GetNitrogenOxygenSulphurPathPatterns() const { return nosPaths_; }
  const KxScreenPatternList& GetHalidePathPatterns() const { return halidePaths_; }
  const KxScreenPatternList& GetThreeAtomPatterns() const { return threeAtoms_; }
  const KxScreenPatternList& GetUncommonThreeAtomPatterns() const { return uncommonThreeAtoms_; }
  const KxScreenPatternList& GetFourAtomPatterns() const { return fourAtoms_; }

 private:
  // Registration numbers 0 to 314: fragments, neighbourhoods, rings,
  // substitution and exocyclic patterns.
  void RegisterRingFeatures();
  // Registration numbers 315 to 875: bond and atom setters, element groups
  // and path patterns.
  void RegisterAtomFeatures();
  // Registers `description` and keeps its bit at feature index `index`.
  void AddFeature(uint32_t index, const std::string& description);

  std::vector<uint32_t> featureBits_;
  KxScreenPatternList fusedRings_;
  KxScreenPatternList ringFrameworks_;
  KxSMARTSScreenRingPairs fusedRingPairs_, ringFrameworkPairs_;
  std::array<KxScreenPatternList, 4> commonRings_;
  std::array<std::vector<std::optional<KxSMARTSScreenRingShape>>, 4> commonRingShapes_;
  std::array<KxSMARTSScreenSubstitutionGroup, kSubstitutionGroups> substitution_;
  KxScreenPatternList ringExo_;
  std::vector<bool> ringExoNeedsOddRing_;
  std::vector<std::optional<KxSMARTSScreenRingChain>> ringExoChains_;
  KxScreenSetterList bondSetters_;
  KxScreenSetterList chargeSetters_;
  KxScreenSetterList carbonSetters_;
  std::array<KxSMARTSScreenGatedSetters, 5> elementGroups_;
  KxScreenSetterList furtherSetters_;
  KxScreenPatternList nPaths_;
  KxScreenPatternList oPaths_;
  KxScreenPatternList sPaths_;
  std::array<KxSMARTSScreenGatedSetters, 3> elementSetGroups_;
  KxScreenPatternList noPaths_;
  KxScreenPatternList nsPaths_;
  KxScreenPatternList osPaths_;
  KxScreenPatternList poPaths_;
  KxScreenPatternList nosPaths_;
  KxScreenPatternList halidePaths_;
  KxScreenPatternList threeAtoms_;
  KxScreenPatternList uncommonThreeAtoms_;
  KxScreenPatternList fourAtoms_;
};

}  // namespace KxChem
