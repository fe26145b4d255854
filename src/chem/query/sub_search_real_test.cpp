// The search over molecules no one here wrote: 100 ZINC records (V2000, as
// RDKit writes them), aromaticity perceived as the readers do.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "chem/perception/aromaticity.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/query/build_exprs.h"
#include "chem/query/query_test_util.h"
#include "chem/query/sub_search.h"
#include "test_support.h"

namespace KxChem {
namespace {

std::vector<std::unique_ptr<KxMolBase>> Zinc() {
  std::ifstream in(kxtest::DataPath("inchi/zinc50k_first100.sdf"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto mols = kxtest::ReadV2000Records(text.str());
  for (auto& m : mols) KxAssignAromaticFlags(*m, KxAroModel::Quorvel, true, 0, false);
  return mols;
}

// Each molecule's exact query finds the molecule itself, on one atom set
// only, and every mapping keeps elements.
TEST(SubSearchRealData, MoleculesMatchThemselves) {
  const auto mols = Zinc();
  ASSERT_EQ(mols.size(), 100u);
  for (size_t k = 0; k < mols.size(); ++k) {
    const KxMolBase& m = *mols[k];
    KxSubSearch s(*kxtest::QueryOf(m, KxExprOpts::DefaultAtoms | KxExprOpts::RingMember, KxExprOpts::DefaultBonds));
    EXPECT_TRUE(s.SingleMatch(m)) << "record " << k;
    std::unique_ptr<KxIterBase<KxMatchBase>> unique(s.Match(m, true));
    ASSERT_TRUE(unique->IsValid()) << "record " << k;
    std::unique_ptr<KxIterBase<KxMatchPair<KxAtomBase>>> pairs(unique->Current().GetAtoms());
    for (; pairs->IsValid(); pairs->Next())
      EXPECT_EQ(pairs->Current().pattern->GetAtomicNum(), pairs->Current().target->GetAtomicNum());
    unique->Next();
    EXPECT_FALSE(unique->IsValid()) << "record " << k;
  }
}

// A carbonyl pattern finds each C=O double bond once.
TEST(SubSearchRealData, CarbonylCounts) {
  KxSubSearch carbonyl(*kxtest::QueryOf(*kxtest::Mol("C=O"), KxExprOpts::AtomicNumber, KxExprOpts::BondOrder));
  size_t total = 0;
  for (const auto& m : Zinc()) {
    size_t want = 0;
    for (KxBondBase* b : kxtest::BondsOf(*m)) {
      const unsigned x = b->GetBgn()->GetAtomicNum(), y = b->GetEnd()->GetAtomicNum();
      if (b->GetOrder() == 2 && ((x == 6 && y == 8) || (x == 8 && y == 6))) ++want;
    }
    EXPECT_EQ(kxtest::TargetIdx(carbonyl.Match(*m, true)).size(), want);
    total += want;
  }
  EXPECT_GT(total, 50u);
}

}  // namespace
}  // namespace KxChem
