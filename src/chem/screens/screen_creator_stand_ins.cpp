// Placeholders for the creators of the MDL and SMARTS screen types until their
// feature tables are part of the library: each defines its screen type (id,
// bit count, name, version) so that screen records can be read and written,
// registers no feature and makes no screen. Every definition is weak, so a
// creator's real definition replaces its placeholder.
#include <numeric>
#include <vector>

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

[[gnu::weak]] KxSubSearchScreenCreatorBase* KxNewSMARTSSubSearchScreenCreator() {
  return new StandInScreenCreator(KxSMARTSScreenTypeId, 896, "SMARTS SubSearch Screen");
}

}  // namespace KxChem
