/*
 * Checks that stereo set on a ring double bond is cleared only when its smallest ring has fewer
 * than 7 atoms, and that the reference atoms are the first other neighbour of each bond end.
 */
#include "chem/perception/small_ring_stereo.h"

#include <gtest/gtest.h>

#include <vector>

#include "chem/perception/mol_builder_test_util.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BuildMol;

TEST(SmallRingBondStereo, ClearedBelowSevenAtoms) {
  struct Case {
    const char* text;  // the marked double bond joins atoms 0 and 1
    bool kept;
  };
  const Case cases[] = {
      {"C1=CCCCC1", false},       // cyclohexene
      {"C1=CCC1", false},         // cyclobutene
      {"C1=CC2CCCCC2CC1", false},  // fused
      {"C1=CCCCCC1", true},       // cycloheptene
      {"C1=CCCCCCC1", true},      // cyclooctene
      {"C(=CC)C", true},          // not in a ring
  };
  for (const Case& c : cases) {
    const auto mol = BuildMol(c.text);  // rings not perceived yet
    const auto atoms = AtomsOf(*mol);
    KxBondBase* bond = mol->GetBond(atoms[0], atoms[1]);
    std::vector<KxAtomBase*> refs;
    ASSERT_TRUE(KxGetBondStereoReferences(refs, bond)) << c.text;
    // Stereo is set first so that the clearing has something to remove.
    ASSERT_TRUE(bond->SetStereo(refs, KxBondStereoTag, KxStereo::Cis)) << c.text;
    EXPECT_TRUE(KxClearSmallRingBondStereo(*mol));
    EXPECT_EQ(bond->HasStereoSpecified(KxBondStereoTag), c.kept) << c.text;
  }
}

TEST(SmallRingBondStereo, ReferencesAreTheFirstOtherNeighbours) {
  // Pre-filled so that the null-bond call is seen to empty it.
  std::vector<KxAtomBase*> refs = {nullptr};
  EXPECT_FALSE(KxGetBondStereoReferences(refs, nullptr));
  EXPECT_TRUE(refs.empty());

  const auto mol = BuildMol("FC(Cl)=C(Br)I");
  const auto a = AtomsOf(*mol);
  EXPECT_TRUE(KxGetBondStereoReferences(refs, mol->GetBond(a[1], a[3])));
  EXPECT_EQ(refs, (std::vector<KxAtomBase*>{a[0], a[4]}));

  const auto bare = BuildMol("C=CC");
  const auto b = AtomsOf(*bare);
  // Atom 0 has no neighbour besides atom 1, so only one reference is found.
  EXPECT_FALSE(KxGetBondStereoReferences(refs, bare->GetBond(b[0], b[1])));
}

}  // namespace
}  // namespace KxChem
