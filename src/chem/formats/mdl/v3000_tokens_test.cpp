/*
 * Checks three MDL V3000 helpers against fixed cases: regrouping of split list tokens, the index
 * map from file numbers to positions, and the dimension chosen from coordinates after a read.
 */
#include "chem/formats/mdl/v3000_tokens.h"

#include <gtest/gtest.h>

#include "chem/molecule/mc_mol.h"

namespace KxChem {
namespace {

TEST(V3000Tokens, ListTokensAreRegrouped) {
  struct Case {
    std::vector<std::string> in, out;
  };
  // Each case pairs split tokens with the expected result. A list opener such as "ATOMS=(3"
  // becomes key, "=(", items and ")", whether the '=' is joined or separate. Empty tokens
  // disappear, and tokens without a list pass unchanged. "KEY=" followed by "x" leaves only "x".
  const Case cases[] = {
      {{"ATOMS=(3", "1", "2", "3)"}, {"ATOMS", "=(", "3", "1", "2", "3", ")"}},
      {{"KEY", "=", "(2", "5", "6)"}, {"KEY", "=(", "2", "5", "6", ")"}},
      {{"CHG=1", "MASS=13"}, {"CHG=1", "MASS=13"}},
      {{"A", "B=(1", "", "4)"}, {"A", "B", "=(", "1", "4", ")"}},
      {{"KEY=", "x"}, {"x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> t = c.in;
    KxNormalizeV3000Tokens(t);
    EXPECT_EQ(t, c.out) << c.in[0];
  }
  EXPECT_FALSE(KxIsV3000ListToken(""));
  EXPECT_FALSE(KxIsV3000ListToken("\"a=(b\""));
  EXPECT_TRUE(KxIsV3000ListToken("(2"));
  EXPECT_TRUE(KxIsV3000ListToken("3)"));
  EXPECT_FALSE(KxIsV3000ListToken("CHG=1"));
}

TEST(V3000IndexMap, SequentialThenMapped) {
  KxMDLIndexMap m;
  EXPECT_TRUE(m.Add(1, 0));
  EXPECT_TRUE(m.Add(2, 1));
  EXPECT_TRUE(m.Add(3, 2));
  // Adding numbers 1, 2, 3 at positions 0, 1, 2 leaves Size() at 0. The out-of-sequence 5 at 3
  // brings it to 4.
  EXPECT_EQ(m.Size(), 0u);
  EXPECT_FALSE(m.Add(2, 3));  // repeated before the map fills
  EXPECT_TRUE(m.Add(5, 3));
  EXPECT_EQ(m.Size(), 4u);
  EXPECT_EQ(m.Find(5), 3u);
  EXPECT_EQ(m.Find(3), 2u);
  EXPECT_EQ(m.Find(4), 4u);  // absent, yet a plausible place
  EXPECT_FALSE(m.Contains(4));
  EXPECT_TRUE(m.Contains(3));
  EXPECT_FALSE(m.Contains(0));
  EXPECT_FALSE(m.Add(5, 4));  // repeated after
  EXPECT_FALSE(m.Add(0, 4));

  KxMDLIndexMap r;
  // Numbers added out of order from the start (2, then 1) still find their positions.
  EXPECT_TRUE(r.Add(2, 0));
  EXPECT_TRUE(r.Add(1, 1));
  EXPECT_EQ(r.Find(2), 0u);
  EXPECT_EQ(r.Find(1), 1u);
  r.Clear();
  EXPECT_FALSE(r.Contains(1));
}

TEST(V3000Dimension, FromCoordinatesAfterRead) {
  KxMol mol = KxNewMCMol(0);
  const float origin[3] = {0, 0, 0};
  mol->SetDimension(1);
  mol->SetCoords(mol->NewAtom(6u), origin);
  KxMDLSetDimensionAfterRead(*mol);
  EXPECT_EQ(mol->GetDimension(), 2u);  // one atom at the origin: 1 becomes 2
  mol->SetCoords(mol->NewAtom(6u), origin);
  KxMDLSetDimensionAfterRead(*mol);
  // Two atoms both at the origin give 0. A third atom with non-zero z gives 3.
  EXPECT_EQ(mol->GetDimension(), 0u);
  const float up[3] = {0, 0, 1};
  mol->SetCoords(mol->NewAtom(6u), up);
  KxMDLSetDimensionAfterRead(*mol);
  EXPECT_EQ(mol->GetDimension(), 3u);
}

}  // namespace
}  // namespace KxChem
