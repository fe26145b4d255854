#pragma once
// The MDL screen (type 2, 896 bits, "MDL SubSearch Screen"): rings and ring
// systems, carbon fragments, ring substitution, exocyclic bonds, element
// counts and neighbourhoods, and short element paths given as SMARTS.
//
//   KxMDLSubSearchScreenCreator creator;
//   KxSubSearchScreen screen;
//   creator.PrepareMolecule(mol);              // changes mol
//   creator.MakeMoleculeScreen(screen, mol);
//
// The constructor registers 893 feature descriptions; the k-th new one gets
// entry k of the bit-order table (mdl_screen_bit_order.cpp), so the order of
// registration is part of the stored screen format. Features registered by
// description alone are named by their feature index (0 to 412) in the
// feature bit array; the others keep their bits in the patterns and setters
// below. The creator never changes after construction and may serve several
// threads, each with its own screen.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/screens/screen_creator.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_setters.h"

namespace KxChem {

using KxScreenSetterList = std::vector<std::unique_ptr<KxScreenSetterBase>>;
// Bit of each feature index; 896 entries, unused ones 0.
using KxScreenFeatureBits = std::vector<uint32_t>;

// Number of entries of the feature bit array and of the bit-order table.
inline constexpr uint32_t kKxMDLScreenBitCount = 896;
// Feature indices 0 .. kKxMDLScreenFeatureCount - 1 are registered by
// description alone.
inline constexpr uint32_t kKxMDLScreenFeatureCount = 413;
// Distinct descriptions the constructor registers.
inline constexpr uint32_t kKxMDLScreenDescriptionCount = 893;

// The bit-order table of the type: a permutation of 0 .. 895.
const uint32_t* KxMDLScreenBitOrder();

class KxMDLSubSearchScreenCreator final : public KxSubSearchScreenCreatorBase {
 public:
  KxMDLSubSearchScreenCreator();
  ~KxMDLSubSearchScreenCreator() override;

  // Whether a query screen can be made: the query has an expression on
  // every atom and bond, no explicit hydrogen atom, and uses only the
  // expression types of the screen's two allowed sets. With a `caller` text
  // a refusal is warned about; the result does not depend on it.
  bool CheckQuery(const KxQMolBase& query, const char* caller) const override;
  // Perceives the rings of the query graph; the expressions stay as they
  // are. True.
  bool PrepareQuery(KxQMolBase& query) const override;
  // The preparation every creator shares (KxScreenPrepareMolecule). True.
  bool PrepareMolecule(KxMolBase& mol) const override;
  // Types the screen (896 clear bits) and sets the bits every match of the
  // query must have. Expects a query that passed CheckQuery and PrepareQuery.
  bool MakeQueryScreen(KxSubSearchScreen& screen, const KxQMolBase& query) const override;
  // Types the screen and sets the molecule's bits. Expects a prepared
  // molecule.
  bool MakeMoleculeScreen(KxSubSearchScreen& screen, const KxMolBase& mol) const override;

  // The bit of feature index `index` (0 for an index that names no
  // feature).
  uint32_t GetFeatureBit(uint32_t index) const { return index < features_.size() ? features_[index] : 0; }
  const KxScreenFeatureBits& GetFeatureBits() const { return features_; }

  const KxScreenPatternList& GetFusedRingPatterns() const { return fusedRingPatterns_; }
  const KxScreenPatternList& GetRingFrameworkPatterns() const { return ringFrameworkPatterns_; }
  // The common rings of `size` (3 to 6; any other size gives an empty
  // list), patterns without a bit.
  const KxScreenPatternList& GetCommonRingPatterns(uint32_t size) const;
  // "ring pattern: " features, read by the ring-substitution counters.
  const KxScreenPatternList& GetRingPatterns() const { return ringPatterns_; }

  const KxScreenSetterBase& GetHalideGate() const { return *halideGate_; }
  const KxScreenSetterList& GetHalideSetters() const { return halideSetters_; }
  const KxScreenSetterList& GetFurtherElementSetters() const { return furtherElementSetters_; }
  const KxScreenSetterBase& GetNOGate() const { return *noGate_; }
  const KxScreenSetterList& GetNOSetters() const { return noSetters_; }
  const KxScreenSetterBase& GetOSGate() const { return *osGate_; }
  const KxScreenSetterList& GetOSSetters() const { return osSetters_; }
  const KxScreenSetterBase& GetNOSGate() const { return *nosGate_; }
  const KxScreenSetterList& GetNOSSetters() const { return nosSetters_; }

  // Element pattern families, each pattern with its own bit.
  const KxScreenPatternList& GetCarbonPatterns() const { return carbonPatterns_; }
  const KxScreenPatternList& GetNitrogenPatterns() const { return nitrogenPatterns_; }
  const KxScreenPatternList& GetOxygenPatterns() const { return oxygenPatterns_; }
  const KxScreenPatternList& GetSulphurPatterns() const { return sulphurPatterns_; }
  const KxScreenPatternList& GetNitrogenOxygenPatterns() const { return nitrogenOxygenPatterns_; }
  const KxScreenPatternList& GetNitrogenSulphurPatterns() const { return nitrogenSulphurPatterns_; }
  const KxScreenPatternList& GetOxygenSulphurPatterns() const { return oxygenSulphurPatterns_; }
  const KxScreenPatternList& GetPhosphorusOxygenPatterns() const { return phosphorusOxygenPatterns_; }
  const KxScreenPatternList& GetNitrogenOxygenSulphurPatterns() const { return nitrogenOxygenSulphurPatterns_; }
  const KxScreenPatternList& GetHalidePatterns() const { return halidePatterns_; }

  // Branch-point features and the patterns (without a bit) of their
  // uncommon and rare tests.
  const KxScreenPatternList& GetTertiaryPatterns() const { return tertiaryPatterns_; }
  const KxScreenPatternList& GetCommonTertiaryPatterns() const { return commonTertiaryPatterns_; }
  const KxScreenPatternList& GetUncommonTertiaryPatterns() const { return uncommonTertiaryPatterns_; }
  const KxScreenPatternList& GetQuaternaryPatterns() const { return quaternaryPatterns_; }
  const KxScreenPatternList& GetCommonQuaternaryPatterns() const { return commonQuaternaryPatterns_; }
  const KxScreenPatternList& GetUncommonQuaternaryPatterns() const { return uncommonQuaternaryPatterns_; }
  const KxScreenPatternList& GetCommonPathPatterns() const { return commonPathPatterns_; }
  const KxScreenPatternList& GetUncommonPathPatterns() const { return uncommonPathPatterns_; }

  // The expression type codes CheckQuery allows on atoms and on bonds.
  static const std::set<uint32_t>& AllowedAtomExprTypes();
  static const std::set<uint32_t>& AllowedBondExprTypes();

 private:
  // Registers `description` as feature `index`.
  void AddFeature(uint32_t index, const std::string& description);
  // Registers the table's texts of feature indices first .. end - 1.
  void AddFeatures(uint32_t first, uint32_t end);

  KxScreenFeatureBits features_;
  KxScreenPatternList fusedRingPatterns_;
  KxScreenPatternList ringFrameworkPatterns_;
  KxScreenPatternList common3RingPatterns_;
  KxScreenPatternList common4RingPatterns_;
  KxScreenPatternList common5RingPatterns_;
  KxScreenPatternList common6RingPatterns_;
  KxScreenPatternList ringPatterns_;
  std::unique_ptr<KxScreenSetterBase> halideGate_;
  KxScreenSetterList halideSetters_;
  KxScreenSetterList furtherElementSetters_;
  KxScreenPatternList carbonPatterns_;
  KxScreenPatternList nitrogenPatterns_;
  KxScreenPatternList oxygenPatterns_;
  KxScreenPatternList sulphurPatterns_;
  std::unique_ptr<KxScreenSetterBase> noGate_;
  KxScreenSetterList noSetters_;
  std::unique_ptr<KxScreenSetterBase> osGate_;
  KxScreenSetterList osSetters_;
  std::unique_ptr<KxScreenSetterBase> nosGate_;
  KxScreenSetterList nosSetters_;
  KxScreenPatternList nitrogenOxygenPatterns_;
  KxScreenPatternList nitrogenSulphurPatterns_;
  KxScreenPatternList oxygenSulphurPatterns_;
  KxScreenPatternList phosphorusOxygenPatterns_;
  KxScreenPatternList nitrogenOxygenSulphurPatterns_;
  KxScreenPatternList halidePatterns_;
  KxScreenPatternList tertiaryPatterns_;
  KxScreenPatternList commonTertiaryPatterns_;
  KxScreenPatternList uncommonTertiaryPatterns_;
  KxScreenPatternList quaternaryPatterns_;
  KxScreenPatternList commonQuaternaryPatterns_;
  KxScreenPatternList uncommonQuaternaryPatterns_;
  KxScreenPatternList commonPathPatterns_;
  KxScreenPatternList uncommonPathPatterns_;
};

// Lets every pattern of the list set its bits from its matches on `mol`.
void KxMDLScreenApplyPatterns(const KxScreenPatternList& patterns, KxSubSearchScreen& screen, const KxMolBase& mol);
// The same on a query graph. A pattern that tests elements counts only
// matches whose query atoms all have a determined element, on a copy whose
// atoms carry it: a query atom that allows several elements stands in the
// graph with one of them (or none), and a match through it promises nothing
// to the molecules the query matches. A pattern of wildcards counts every
// match.
void KxMDLScreenQueryApplyPatterns(const KxScreenPatternList& patterns, KxSubSearchScreen& screen,
                                   const KxQMolBase& query);

}  // namespace KxChem
