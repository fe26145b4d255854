// SMARTS searches against molecules read from SMILES: stereo written in
// both texts decides the match, end to end.
#include <gtest/gtest.h>

#include <memory>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/query/sub_search.h"

namespace KxChem {
namespace {

bool Hits(const char* smarts, const char* smiles) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  EXPECT_TRUE(KxSmilesToMol(*mol, smiles)) << smiles;
  return KxSubSearch(smarts).SingleMatch(*mol);
}

TEST(SmartsSearch, StereoFromBothTexts) {
  const struct {
    const char* smarts;
    const char* smiles;
    bool hit;
  } cases[] = {
      {"N[C@@H](C)C(=O)O", "N[C@@H](C)C(=O)O", true},
      {"N[C@H](C)C(=O)O", "N[C@@H](C)C(=O)O", false},
      {"[C@@H](N)(C)C(=O)O", "N[C@@H](C)C(=O)O", false},  // first atom: @@ read from the hydrogen
      {"[C@H](N)(C)C(=O)O", "N[C@@H](C)C(=O)O", true},
      {"C[C@H](F)Cl", "C[C@H](F)Cl", true},
      {"C[C@@H](F)Cl", "C[C@H](F)Cl", false},
      {"[C@]", "C[C@H](F)Cl", true},  // too few neighbours to compare: either
      {"F/C=C/F", "F/C=C/F", true},
      {"F/C=C\\F", "F/C=C/F", false},
      {"F/C=C/?F", "F/C=C/F", true},
      {"F/C=C/?F", "FC=CF", false},  // the search accepts "/?" exactly where it accepts "/"
      {"F/C(\\F)=C/F", "FC(F)=CF", false},  // contradictory marks match nothing
  };
  for (const auto& c : cases) EXPECT_EQ(Hits(c.smarts, c.smiles), c.hit) << c.smarts << " on " << c.smiles;
}

}  // namespace
}  // namespace KxChem
