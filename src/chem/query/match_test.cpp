/*
 * Builds a KxMatch from three atom pairs of a three-atom molecule and no bond pairs. It then
 * checks the counts, target and pattern iterators that advance in step, and an empty bond
 * iterator. It also checks that a copy keeps its pairs after Clear empties the source, and that a
 * match made from two nulls is invalid with an empty atom iterator.
 */
#include "chem/query/match.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/query/query_test_util.h"

namespace KxChem {
namespace {

TEST(Match, PairsSidesCopiesAndClear) {
  auto m = kxtest::Mol("CCO");
  const auto a = kxtest::AtomsOf(*m);
  // Pattern atom k is paired with target atom 2 - k, so the loop below expects target indices 2,
  // 1, 0 beside pattern indices 0, 1, 2.
  auto* atoms = new KxMatch::AtomPairs{{a[0], a[2]}, {a[1], a[1]}, {a[2], a[0]}};
  KxMatch match(atoms, nullptr);
  EXPECT_TRUE(match.IsValid());
  EXPECT_EQ(match.NumAtoms(), 3u);
  EXPECT_EQ(match.NumBonds(), 0u);
  std::unique_ptr<KxIterBase<KxAtomBase>> targets(match.GetTargetAtoms());
  std::unique_ptr<KxIterBase<KxAtomBase>> patterns(match.GetPatternAtoms());
  for (unsigned k = 0; k < 3; ++k, targets->Next(), patterns->Next()) {
    ASSERT_TRUE(targets->IsValid());
    EXPECT_EQ(targets->Current().GetIdx(), 2 - k);
    EXPECT_EQ(patterns->Current().GetIdx(), k);
  }
  EXPECT_FALSE(targets->IsValid());
  std::unique_ptr<KxIterBase<KxBondBase>> noBonds(match.GetTargetBonds());
  EXPECT_FALSE(noBonds->IsValid());

  std::unique_ptr<KxMatchBase> copy(match.CreateCopy());
  match.Clear();
  EXPECT_FALSE(match.IsValid());
  std::unique_ptr<KxIterBase<KxMatchPair<KxAtomBase>>> cleared(match.GetAtoms());
  EXPECT_FALSE(cleared->IsValid());
  EXPECT_EQ(copy->NumAtoms(), 3u);
  EXPECT_EQ(copy->NumBonds(), 0u);
  std::unique_ptr<KxIterBase<KxMatchPair<KxBondBase>>> copyBonds(copy->GetBonds());
  EXPECT_FALSE(copyBonds->IsValid());

  KxMatch empty(nullptr, nullptr);
  EXPECT_FALSE(empty.IsValid());
  std::unique_ptr<KxIterBase<KxMatchPair<KxAtomBase>>> none(empty.GetAtoms());
  EXPECT_FALSE(none->IsValid());
}

}  // namespace
}  // namespace KxChem
