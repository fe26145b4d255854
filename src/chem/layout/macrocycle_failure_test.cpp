// A macrocycle route that always gives up, put in place of the library's
// own for this test program: the layout must then fail without having moved
// any atom (also of components laid out before the failing one).
#include <gtest/gtest.h>

#include <memory>

#include "chem/dispatch/read_dispatch.h"
#include "chem/layout/layout.h"
#include "chem/layout/layout_internal.h"
#include "chem/molecule/mol_factory.h"

namespace KxChem {
bool KxIsMacrocycleLayoutCase(const KxMolBase& mol, unsigned minSize) { return mol.NumAtoms() >= minSize; }
bool KxLayoutMacrocycle(KxMolBase&) { return false; }
}  // namespace KxChem

namespace {

using namespace KxChem;

TEST(LayoutFailure, FailedComponentLeavesEveryAtomInPlace) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  ASSERT_TRUE(KxSmilesToMol(*mol, "CCO.C1CCCCCCCCCCC1"));
  mol->SetDimension(3);
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const double xyz[3] = {7.0, 8.0, 9.0};
    mol->SetCoords(&it->Current(), xyz);
  }
  EXPECT_FALSE(KxGenerate2DCoordinates(*mol, true));
  EXPECT_EQ(mol->GetDimension(), 3u);
  std::unique_ptr<KxIterBase<KxAtomBase>> check(mol->GetAtoms());
  for (; check->IsValid(); check->Next()) {
    double xyz[3];
    mol->GetCoords(&check->Current(), xyz);
    EXPECT_EQ(xyz[0], 7.0);
    EXPECT_EQ(xyz[1], 8.0);
    EXPECT_EQ(xyz[2], 9.0);
  }
  // Without the macrocycle route the same molecule lays out.
  EXPECT_TRUE(KxGenerate2DCoordinates(*mol, false));
}

}  // namespace
