// The SMARTS screen over real molecules and real queries: whenever a query
// matches a molecule, the query screen's bits are all in the molecule
// screen, so the screen never rejects a true match.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/screens/screen_creator.h"
#include "chem/screens/screens_test_util.h"
#include "chem/screens/smarts_screen_creator.h"

namespace KxChem {
namespace {

// Every bit of `query` is set in `mol` (both of one screen type).
bool SmartsScreenContained(const KxSubSearchScreen& query, const KxSubSearchScreen& mol) {
  for (size_t w = 0; w < query.WordCount(); ++w)
    if ((query.Words()[w] & ~mol.Words()[w]) != 0) return false;
  return true;
}

TEST(SmartsScreenOverZinc, QueryScreensAreContainedInThoseOfMatchingMolecules) {
  const auto* creator = KxSubSearchScreenRegistry::Instance().FindCreator(KxSMARTSScreenTypeId);
  ASSERT_NE(dynamic_cast<const KxSMARTSSubSearchScreenCreator*>(creator), nullptr);
  auto mols = kxtest_screens::ZincRecords(300);
  ASSERT_EQ(mols.size(), 300u);
  std::vector<KxSubSearchScreen> screens(mols.size());
  for (size_t i = 0; i < mols.size(); ++i) {
    creator->PrepareMolecule(*mols[i]);
    ASSERT_TRUE(creator->MakeMoleculeScreen(screens[i], *mols[i]));
  }
  size_t pairs = 0, screened = 0, bitsRequired = 0, rejected = 0, nonMatching = 0;
  std::string failures;
  for (const std::string& p : kxtest_screens::PatternSmarts()) {
    auto query = kxtest_screens::Smarts(p);
    KxSubSearch search(*query);
    if (search.IsFailed()) continue;
    KxSubSearchScreen q;
    if (!KxMakeQueryScreenOf(*creator, q, *query, nullptr)) continue;
    ++screened;
    bitsRequired += static_cast<size_t>(q.Count());
    for (size_t i = 0; i < mols.size(); ++i) {
      const bool contained = SmartsScreenContained(q, screens[i]);
      if (!search.SingleMatch(*mols[i])) {
        ++nonMatching;
        rejected += contained ? 0 : 1;
        continue;
      }
      ++pairs;
      if (contained) continue;
      for (uint32_t b = 0; b < 896; ++b)
        if (q.IsSet(b) && !screens[i].IsSet(b) && failures.size() < 4000)
          failures += p + " / " + mols[i]->GetTitle() + ": bit " + std::to_string(b) + "\n";
    }
  }
  EXPECT_EQ(failures, "");
  // The check has teeth: many screened queries and matching pairs, queries
  // that require bits, and a screen that rejects most non-matching pairs.
  EXPECT_GT(screened, 350u);
  EXPECT_GT(pairs, 10000u);
  EXPECT_GT(bitsRequired, 5000u);
  EXPECT_GT(rejected * 2, nonMatching);
}

}  // namespace
}  // namespace KxChem
