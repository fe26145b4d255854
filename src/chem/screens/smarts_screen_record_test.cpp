// A stored SMARTS screen read back from a binary molecule file. This is a
// program of its own so that the read is what first builds the screen
// registry: the registry's creators, and every SMARTS they parse, are built
// inside the capture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/screen_creator.h"
#include "chem/screens/screen_molecule_creator.h"
#include "chem/screens/screen_records.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

TEST(SmartsScreenRecord, ReadingAStoredScreenBuildsTheRegistryOnce) {
  kxtest::StderrCapture err;
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("screens/smarts_screens.kxb").c_str()));
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  const KxSubSearchScreenType* type = nullptr;
  int read = 0;
  while (KxReadMolecule(in, *mol)) {
    ++read;
    const auto* stored = KxSystem::KxFindDataValue<KxPrimarySubSearchScreen>(*mol, KxPrimarySubSearchScreenTag());
    ASSERT_NE(stored, nullptr) << mol->GetTitle();
    ASSERT_TRUE(stored->HasScreenType());
    // One registry: both molecules point at the same type.
    if (!type) type = stored->GetScreenType();
    EXPECT_EQ(stored->GetScreenType(), type);
    EXPECT_EQ(type->GetType(), 3u);
    // The stored bits are the ones the creator makes for the molecule.
    KxSubSearchScreen fresh;
    ASSERT_TRUE(KxMakeMoleculeScreenOf(*KxSubSearchScreenRegistry::Instance().FindCreator(3), fresh, *mol));
    EXPECT_TRUE(static_cast<const KxBitVector&>(fresh) == *stored) << mol->GetTitle();
  }
  EXPECT_EQ(read, 2);

  const auto& creators = KxSubSearchScreenRegistry::Instance().GetCreators();
  ASSERT_EQ(creators.size(), 3u);
  for (uint32_t id = 1; id <= 3; ++id) EXPECT_EQ(creators[id - 1]->GetScreenType().GetType(), id);
  EXPECT_EQ(&creators[2]->GetScreenType(), type);
  // The real creators of the three types, not placeholders.
  EXPECT_NE(dynamic_cast<const KxMoleculeSubSearchScreenCreator*>(creators[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<const KxMDLSubSearchScreenCreator*>(creators[1].get()), nullptr);
  const auto* smarts = dynamic_cast<const KxSMARTSSubSearchScreenCreator*>(creators[2].get());
  ASSERT_NE(smarts, nullptr);
  EXPECT_EQ(smarts->GetBitTable().GetRegisteredCount(), 876u);
  EXPECT_EQ(err.CountStartingWith("Warning: Unable to parse SMARTS"), 0) << err.Text();
  EXPECT_EQ(err.Text(), "");
}

}  // namespace
}  // namespace KxChem
