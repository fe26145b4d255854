#include "chem/biopolymer/stated_bonds.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/biopolymer/connectivity.h"
#include "chem/molecule/mol_factory.h"

namespace KxChem {
namespace {

// Two carbons 1.5 angstrom apart in one residue (no residue records: the
// default one), marked as a record would mark them: the bond search bonds
// them unless the record states them apart (both its atoms, one of them
// its residue's own); the marks go with KxClearStatedBondMarks.
TEST(StatedBonds, BondSearchAddsNoBondTheRecordStatesAbsent) {
  enum Mark { None, Shared, Own };
  const struct {
    Mark a, b;
    bool bonded;
  } cases[] = {{None, None, true}, {Own, None, true},  {Shared, Shared, true},
               {Own, Shared, false}, {Own, Own, false}, {Shared, Own, false}};
  for (const auto& c : cases) {
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    mol->SetDimension(3);
    std::vector<KxAtomBase*> atoms;
    for (double x : {0.0, 1.5}) {
      atoms.push_back(mol->NewAtom(6u));
      const double xyz[3] = {x, 0.0, 0.0};
      mol->SetCoords(atoms.back(), xyz);
    }
    const Mark marks[2] = {c.a, c.b};
    for (int i = 0; i < 2; ++i)
      if (marks[i] != None) KxMarkStatedBonds(*atoms[i], marks[i] == Own);
    KxDetermineConnectivity(*mol, true);
    EXPECT_EQ(mol->NumBonds(), c.bonded ? 1u : 0u) << c.a << " " << c.b;
    KxClearStatedBondMarks(*mol);
    EXPECT_TRUE(KxStatedBondLevels(*mol).empty());
  }
}

}  // namespace
}  // namespace KxChem
