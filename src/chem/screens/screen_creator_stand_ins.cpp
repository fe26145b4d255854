// Placeholders for the creators of the three screen types until their
// feature tables are part of the library: each defines its screen type (id,
// bit count, name, version) so that screen records can be read and written,
// registers no feature and makes no screen. Every definition is weak, so a
// creator's real definition replaces its placeholder.
#include <numeric>
#include <vector>

#include "chem/screens/mdl_screen_counters.h"
#include "chem/screens/screen_creator.h"
#include "chem/screens/screen_prepare.h"

namespace KxChem {

namespace {

class StandInScreenCreator final : public KxSubSearchScreenCreatorBase {
 public:
  StandInScreenCreator(uint32_t type, uint32_t bits, const char* name)
      : KxSubSearchScreenCreatorBase(type, bits, 0, 0, Identity(bits).data(), name, "0.9.0") {}
  bool CheckQuery(const KxQMolBase&, const char*) const override { return false; }
  bool PrepareQuery(KxQMolBase&) const override { return true; }
  bool PrepareMolecule(KxMolBase& mol) const override { return KxScreenPrepareMolecule(mol); }
  bool MakeQueryScreen(KxSubSearchScreen&, const KxQMolBase&) const override { return false; }
  bool MakeMoleculeScreen(KxSubSearchScreen&, const KxMolBase&) const override { return false; }

 private:
  static std::vector<uint32_t> Identity(uint32_t n) {
    std::vector<uint32_t> v(n);
    std::iota(v.begin(), v.end(), 0u);
    return v;
  }
};

}  // namespace

[[gnu::weak]] KxSubSearchScreenCreatorBase* KxNewMoleculeSubSearchScreenCreator() {
  return new StandInScreenCreator(KxMoleculeScreenTypeId, 768, "Molecule SubSearch Screen");
}
[[gnu::weak]] KxSubSearchScreenCreatorBase* KxNewSMARTSSubSearchScreenCreator() {
  return new StandInScreenCreator(KxSMARTSScreenTypeId, 896, "SMARTS SubSearch Screen");
}

// The MDL screen's feature counters, until they are built: each sets no bit.
[[gnu::weak]] void KxMDLScreenSetRing3Bits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetRing3Bits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetRing4Bits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetRing4Bits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetRing5Bits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetRing5Bits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetRing6Bits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetRing6Bits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetRingBandBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetRingSubstitutionBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetRingSubstitutionBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetExoBondBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetExoBondBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetNitrogenCountBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetNitrogenCountBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetOxygenCountBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetOxygenCountBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetSulphurCountBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetSulphurCountBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetPhosphorusCountBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetPhosphorusCountBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetHeteroNeighbourBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetHeteroNeighbourBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetSaturatedFragmentBits(const KxScreenFeatureBits&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetSaturatedFragmentBits(const KxScreenFeatureBits&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetCarbonBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetCarbonBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetNitrogenBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetNitrogenBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetOxygenBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetOxygenBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetSulphurBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetSulphurBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetNitrogenOxygenBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&) {}
[[gnu::weak]] void KxMDLScreenQuerySetNitrogenOxygenBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&) {}
[[gnu::weak]] void KxMDLScreenSetTertiaryBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&, bool) {}
[[gnu::weak]] void KxMDLScreenQuerySetTertiaryBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&, bool) {}
[[gnu::weak]] void KxMDLScreenSetQuaternaryBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxMolBase&, bool) {}
[[gnu::weak]] void KxMDLScreenQuerySetQuaternaryBits(const KxMDLSubSearchScreenCreator&, KxSubSearchScreen&, const KxQMolBase&, bool) {}

}  // namespace KxChem
