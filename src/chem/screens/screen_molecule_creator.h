#pragma once
// The 768-bit molecule screen (type 1, "Molecule SubSearch Screen"): its
// creator registers 768 named features in a fixed order (the order, through
// the bit-order table, fixes what every bit of a stored screen means) and
// makes screens of molecules and of queries by walking the same features.
//
//   const auto* c = KxSubSearchScreenRegistry::Instance().FindCreator(KxMoleculeScreenTypeId);
//   KxSubSearchScreen ms, qs;
//   KxMakeMoleculeScreenOf(*c, ms, mol);
//   if (KxMakeQueryScreenOf(*c, qs, query, "query") && !qs.IsSubsetOf(ms)) { /* cannot match */ }
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chem/screens/screen_creator.h"
#include "chem/screens/screen_paths.h"

namespace KxChem {

// "4 min neighbors (radius 1) (2X)" for (4, 1, 2).
std::string KxScreenNeighbourDescription(unsigned a, unsigned radius, unsigned count);

class KxMoleculeSubSearchScreenCreator final : public KxSubSearchScreenCreatorBase {
 public:
  KxMoleculeSubSearchScreenCreator();
  ~KxMoleculeSubSearchScreenCreator() override;

  // Refuses (with a warning when `label` is given) queries whose atoms or
  // bonds are not pinned down to one element and one bond order (aromatic
  // bonds excepted), that name hydrogen, or that use primitives the
  // features cannot promise.
  bool CheckQuery(const KxQMolBase& query, const char* label) const override;
  bool PrepareQuery(KxQMolBase& query) const override;
  bool PrepareMolecule(KxMolBase& mol) const override;
  bool MakeQueryScreen(KxSubSearchScreen& screen, const KxQMolBase& query) const override;
  bool MakeMoleculeScreen(KxSubSearchScreen& screen, const KxMolBase& mol) const override;

  // The bit of counted feature n (0 to 139; the rest are 0).
  uint32_t GetFeatureBit(uint32_t n) const { return n < featureBits_.size() ? featureBits_[n] : 0; }

  // Patterns led by a general pattern: a family skips its specific patterns
  // when the general one finds nothing.
  struct RingFamily {
    std::unique_ptr<KxScreenPatternBase> general;
    KxScreenPatternList patterns, uncommon;
  };
  struct SubstitutionFamily {
    std::unique_ptr<KxScreenPatternBase> general;
    KxScreenPatternList patterns, uncommon, atoms;
    uint32_t uncommonFeature = 0;
  };
  // A feature decided by a path test (`centre` unused, `numbers` the path)
  // or by a neighbour test (`numbers` the (order, element) pairs).
  struct ChainTest {
    uint32_t feature;
    bool isPath;
    uint32_t centre;
    KxScreenNumberList numbers;
    bool ringOnly;
  };

 private:
  void RegisterFeature(uint32_t feature, const std::string& description);
  void RegisterRingFamily(RingFamily& family, const std::string& prefix, const std::string& general,
                          const std::vector<uint32_t>& thresholds, const std::vector<std::string>& patterns,
                          const std::vector<std::string>& uncommon);
  void RegisterSubstitutionFamily(SubstitutionFamily& family, const std::string& prefix, const std::string& general,
                                  const std::vector<uint32_t>& thresholds, const std::string& patternPrefix,
                                  const std::vector<std::string>& patterns, const std::vector<std::string>& uncommon,
                                  uint32_t uncommonFeature, const std::string& uncommonText,
                                  const std::string& rareText, const std::vector<std::string>& atoms);
  void RegisterChainTest(std::vector<ChainTest>& tests, uint32_t feature, const std::string& description,
                         bool isPath, uint32_t centre, const KxScreenNumberList& numbers, bool ringOnly);

  void ExocyclicBits(KxSubSearchScreen& screen, const KxMolBase& mol) const;
  template <class Side>
  bool MakeScreen(KxSubSearchScreen& screen, const typename Side::Graph& mol) const;

  void SetFiveRingBits(KxSubSearchScreen& screen, const KxMolBase& mol) const;
  void SetQueryFiveRingBits(KxSubSearchScreen& screen, const KxQMolBase& query) const;
  void SetSixRingBits(KxSubSearchScreen& screen, const KxMolBase& mol) const;
  void SetQuerySixRingBits(KxSubSearchScreen& screen, const KxQMolBase& query) const;
  void SetLargeRingBits(KxSubSearchScreen& screen, const KxMolBase& mol) const;
  void SetQueryLargeRingBits(KxSubSearchScreen& screen, const KxQMolBase& query) const;
  void SetRingSubstitutionBits(KxSubSearchScreen& screen, const KxMolBase& mol, bool override) const;
  void SetQueryRingSubstitutionBits(KxSubSearchScreen& screen, const KxQMolBase& query, bool override) const;
  void SetCarbonPatternBits(KxSubSearchScreen& screen, const KxMolBase& mol) const;
  void SetQueryCarbonPatternBits(KxSubSearchScreen& screen, const KxQMolBase& query) const;
  void SetNitrogenPatternBits(KxSubSearchScreen& screen, const KxMolBase& mol) const;
  void SetQueryNitrogenPatternBits(KxSubSearchScreen& screen, const KxQMolBase& query) const;
  void SetOxygenPatternBits(KxSubSearchScreen& screen, const KxMolBase& mol) const;
  void SetQueryOxygenPatternBits(KxSubSearchScreen& screen, const KxQMolBase& query) const;
  void SetSulfurPatternBits(KxSubSearchScreen& screen, const KxMolBase& mol) const;
  void SetQuerySulfurPatternBits(KxSubSearchScreen& screen, const KxQMolBase& query) const;
  void SetNitrogenOxygenPatternBits(KxSubSearchScreen& screen, const KxMolBase& mol) const;
  void SetQueryNitrogenOxygenPatternBits(KxSubSearchScreen& screen, const KxQMolBase& query) const;
  void SetTertiaryBits(KxSubSearchScreen& screen, const KxMolBase& mol, bool override) const;
  void SetQueryTertiaryBits(KxSubSearchScreen& screen, const KxQMolBase& query, bool override) const;
  void SetQuaternaryBits(KxSubSearchScreen& screen, const KxMolBase& mol, bool override) const;
  void SetQueryQuaternaryBits(KxSubSearchScreen& screen, const KxQMolBase& query, bool override) const;
  void SetPropaneBits(KxSubSearchScreen& screen, const KxMolBase& mol, bool override) const;
  void SetQueryPropaneBits(KxSubSearchScreen& screen, const KxQMolBase& query, bool override) const;

  template <class Side>
  void RingFamilyBits(KxSubSearchScreen& screen, const typename Side::Graph& mol, uint32_t size,
                      const RingFamily& all, const RingFamily& aromatic, const RingFamily& saturated,
                      uint32_t firstFeature, uint32_t heteroFeature) const;
  template <class Side>
  void LargeRingBits(KxSubSearchScreen& screen, const typename Side::Graph& mol) const;
  template <class Side>
  void RingSubstitutionBits(KxSubSearchScreen& screen, const typename Side::Graph& mol, bool override) const;
  template <class Side>
  void ChainBits(KxSubSearchScreen& screen, const typename Side::Graph& mol, const std::vector<ChainTest>& tests,
                 const KxScreenPatternList& patterns) const;
  template <class Side>
  void BranchBits(KxSubSearchScreen& screen, const typename Side::Graph& mol, bool override,
                  const KxScreenPatternList& patterns, const KxScreenPatternBase& general, uint32_t uncommonFeature,
                  const KxScreenPatternList& common, const KxScreenPatternList& uncommon) const;

  // Counted-feature bits, by feature number.
  std::vector<uint32_t> featureBits_;
  KxScreenPatternList fusedRing_, ringFramework_;
  RingFamily fiveRing_, aromaticFiveRing_, saturatedFiveRing_;
  RingFamily sixRing_, aromaticSixRing_, saturatedSixRing_;
  KxScreenPatternList sixAliphatic_;
  SubstitutionFamily fiveOrto_, fiveMeta_, sixOrto_, sixMeta_, sixPara_;
  KxScreenPatternList exocyclic_;
  std::vector<bool> exocyclicOddRing_;  // led by [r3,r4,r7,r8]
  std::vector<std::unique_ptr<KxScreenSetterBase>> bondSetters_, chargeSetters_;
  std::unique_ptr<KxScreenSetterBase> halideSetter_;
  std::vector<std::unique_ptr<KxScreenSetterBase>> halogenSetters_, elementSetters_;
  std::vector<ChainTest> carbonTests_, nitrogenTests_, oxygenTests_, sulphurTests_, nitrogenOxygenTests_;
  KxScreenPatternList carbon_, nitrogen_, oxygen_, sulphur_, nitrogenOxygen_, nitrogenSulphur_, oxygenSulphur_,
      phosphorusOxygen_, nitrogenOxygenSulphur_, halide_;
  KxScreenPatternList tertiary_, tertiaryCommon_, tertiaryUncommon_;
  KxScreenPatternList quaternary_, quaternaryCommon_, quaternaryUncommon_;
  KxScreenPatternList ethaneCommon_, ethaneUncommon_;
  KxScreenPatternList propane_, propaneUncommon_;
  KxScreenPatternList butane_;
};

}  // namespace KxChem
