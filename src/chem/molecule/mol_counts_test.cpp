/*
 * Tests the counting and dimension functions on graph molecules built in place. It checks
 * predicate counts before and after a deletion, and runs a table of coordinate cases against the
 * computed dimension, the axis count and the stored dimension. It also checks that deleted atoms
 * are left out of the coordinate scan.
 */
#include "chem/molecule/mol_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/group.h"

namespace KxChem {
namespace {

using Mol = KxGraphMolecule;

// Each of the three predicate classes matches one integer field against the value given at
// construction, and CreateCopy builds an equal predicate.
class AtomicNumIs : public KxUnaryPredicate<KxAtomBase> {
 public:
  explicit AtomicNumIs(unsigned n) : n_(n) {}
  bool operator()(const KxAtomBase& atom) const override { return atom.GetAtomicNum() == n_; }
  AtomicNumIs* CreateCopy() const override { return new AtomicNumIs(n_); }

 private:
  unsigned n_;
};

class OrderIs : public KxUnaryPredicate<KxBondBase> {
 public:
  explicit OrderIs(unsigned n) : n_(n) {}
  bool operator()(const KxBondBase& bond) const override { return bond.GetOrder() == n_; }
  OrderIs* CreateCopy() const override { return new OrderIs(n_); }

 private:
  unsigned n_;
};

class GroupTypeIs : public KxUnaryPredicate<KxGroupBase> {
 public:
  explicit GroupTypeIs(unsigned n) : n_(n) {}
  bool operator()(const KxGroupBase& group) const override { return group.GetGroupType() == n_; }
  GroupTypeIs* CreateCopy() const override { return new GroupTypeIs(n_); }

 private:
  unsigned n_;
};

TEST(MolCounts, CountByPredicateSkippingDeletedItems) {
  Mol mol;
  KxAtomBase* c1 = mol.NewAtom(6u);
  KxAtomBase* o = mol.NewAtom(8u);
  KxAtomBase* c2 = mol.NewAtom(6u);
  KxAtomBase* c3 = mol.NewAtom(6u);
  mol.NewBond(c1, o, 2);
  mol.NewBond(o, c2, 1);
  mol.NewBond(c2, c3, 2);
  mol.NewGroup(1, std::vector<KxAtomBase*>{c1, o});
  mol.NewGroup(5, std::vector<KxAtomBase*>{c3});
  mol.NewGroup(1, std::vector<KxAtomBase*>{c2});

  EXPECT_EQ(KxCountAtoms(mol, AtomicNumIs(6)), 3u);
  EXPECT_EQ(KxCountAtoms(mol, KxSystem::KxIsFalse<KxAtomBase>()), 0u);
  // Order 2 matches c1=o and c2=c3, so 2; the o-c2 bond has order 1.
  EXPECT_EQ(KxCountBonds(mol, OrderIs(2)), 2u);
  EXPECT_EQ(KxCountBonds(mol, KxSystem::KxIsFalse<KxBondBase>()), 0u);
  EXPECT_EQ(KxCountGroups(mol, GroupTypeIs(1)), 2u);
  EXPECT_EQ(KxCountGroups(mol, KxSystem::KxIsTrue<KxGroupBase>()), 3u);

  mol.DeleteAtom(c3);  // also its bond; its group is left without members
  EXPECT_EQ(KxCountAtoms(mol, AtomicNumIs(6)), 2u);
  // c1, o and c2 remain, so there are three live atoms, two of them carbon.
  EXPECT_EQ(KxCountAtoms(mol, KxSystem::KxIsTrue<KxAtomBase>()), 3u);
  EXPECT_EQ(KxCountBonds(mol, OrderIs(2)), 1u);
  // Three groups fall to two, so the group whose only member was c3 is no longer yielded.
  EXPECT_EQ(KxCountGroups(mol, KxSystem::KxIsTrue<KxGroupBase>()), 2u);

  Mol empty;
  EXPECT_EQ(KxCountAtoms(empty, KxSystem::KxIsTrue<KxAtomBase>()), 0u);
  EXPECT_EQ(KxCountBonds(empty, KxSystem::KxIsTrue<KxBondBase>()), 0u);
  EXPECT_EQ(KxCountGroups(empty, KxSystem::KxIsTrue<KxGroupBase>()), 0u);
}

TEST(MolCounts, DimensionAndAxesFromCoordinates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> xyz;  // three per atom
    unsigned stored;
    unsigned dimension;
    unsigned axes;
  };
  // In "one z anywhere", x and y come from the first atom and z=0.001 from the third, giving
  // dimension 3 and 3 axes; in "NaN z in a plane" the NaN z reads as zero, giving 2 and 2.
  const Case cases[] = {
      {"empty", {}, 3, 0, 0},
      {"one atom at origin keeps 3", {0, 0, 0}, 3, 3, 0},
      {"one atom at origin keeps 2", {0, 0, 0}, 2, 2, 0},
      {"one atom off origin", {0, 1, 0}, 3, 2, 1},
      {"two atoms at origin", {0, 0, 0, 0, 0, 0}, 3, 0, 0},
      {"along x", {0, 0, 0, 1.5f, 0, 0}, 0, 2, 1},
      {"negative y", {0, -2, 0, 0, 0, 0}, 0, 2, 1},
      {"plane z=0", {1, 0, 0, 0, 1, 0, 1, 1, 0}, 0, 2, 2},
      {"one z anywhere", {1, 1, 0, 0, 0, 0, 0, 0, 0.001f}, 2, 3, 3},
      {"only z", {0, 0, 4, 0, 0, 0}, 0, 3, 1},
      {"NaN counts as zero", {nan, nan, nan, 0, 0, 0}, 3, 0, 0},
      {"NaN z in a plane", {1, 0, nan, 0, 1, 0}, 0, 2, 2},
  };
  for (const Case& c : cases) {
    Mol mol;
    for (size_t i = 0; i < c.xyz.size() / 3; ++i) mol.NewAtom(6u);
    if (!c.xyz.empty()) mol.SetCoords(c.xyz.data());
    // The stored dimension matters only for one atom at the origin: stored 2 gives 2, while two
    // atoms at the origin give 0.
    mol.SetDimension(c.stored);
    EXPECT_EQ(KxGetDimensionFromCoords(mol), c.dimension) << c.name;
    EXPECT_EQ(KxCountNonZeroAxes(mol), c.axes) << c.name;
    KxSetDimensionFromCoords(mol);
    EXPECT_EQ(mol.GetDimension(), c.dimension) << c.name;
  }
}

TEST(MolCounts, DeletedAtomsDoNotLendTheirCoordinates) {
  Mol mol;
  mol.NewAtom(6u);
  KxAtomBase* gone = mol.NewAtom(6u);
  mol.NewAtom(6u);
  const float xyz[9] = {1, 0, 0, 0, 0, 5, 0, 1, 0};
  mol.SetCoords(xyz);
  EXPECT_EQ(KxGetDimensionFromCoords(mol), 3u);
  // Only the deleted middle atom has z=5; once it is gone, the remaining (1,0,0) and (0,1,0) give
  // dimension 2, with x and y as the only axes.
  mol.DeleteAtom(gone);
  EXPECT_EQ(KxGetDimensionFromCoords(mol), 2u);
  EXPECT_EQ(KxCountNonZeroAxes(mol), 2u);
}

}  // namespace
}  // namespace KxChem
