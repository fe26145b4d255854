/*
 * Unit tests for KxAtomBondSet and its KxRoleSet base, built on small carbon chains of
 * KxGraphMolecule. Every Chain is a separate molecule, so members of a second chain act as foreign
 * members. RoledSet reaches the protected role tree, letting tests check how roles are copied,
 * assigned and cleared. Warnings are captured from stderr so that tests can check their exact text
 * and how many appear.
 */
#include "chem/molecule/atom_bond_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "system/iterator_kinds.h"
#include "test_support.h"

namespace KxChem {
namespace {

// A chain of n carbons: atoms a[0..n-1], bonds b[i] between a[i] and a[i+1].
struct Chain {
  KxGraphMolecule mol;
  std::vector<KxAtomBase*> a;
  std::vector<KxBondBase*> b;
  explicit Chain(int n) {
    // Each atom has atomic number 6 and each bond has order 1; n = 1 gives one atom and no bonds.
    for (int i = 0; i < n; ++i) a.push_back(mol.NewAtom(6u));
    for (int i = 0; i + 1 < n; ++i) b.push_back(mol.NewBond(a[i], a[i + 1], 1));
  }
};

// Exposes the role tree, as a substructure match would fill it.
class RoledSet : public KxAtomBondSet {
 public:
  void AddRole(uint32_t r) { RoleTree().insert(r); }
};

// Walk does not rewind; it reads from wherever the new iterator starts and deletes the iterator
// when done.
std::vector<KxAtomBase*> Walk(KxIterBase<KxAtomBase>* it) {
  std::unique_ptr<KxIterBase<KxAtomBase>> owned(it);
  std::vector<KxAtomBase*> out;
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

TEST(AtomBondSet, AddingRefusesNullDuplicateDeletedAndForeignMembers) {
  Chain m(4), other(1);
  KxAtomBondSet set;
  EXPECT_FALSE(set.AddAtom(nullptr));
  EXPECT_TRUE(set.AddAtom(m.a[2]));
  EXPECT_TRUE(set.AddAtom(m.a[0]));
  EXPECT_FALSE(set.AddAtom(m.a[2]));
  // Refused because a[2] has already tied the set to m's molecule.
  EXPECT_FALSE(set.AddAtom(other.a[0]));
  ASSERT_TRUE(m.mol.DeleteAtom(m.a[3]));
  // Refused for being deleted, although it belongs to the set's molecule.
  EXPECT_FALSE(set.AddAtom(m.a[3]));
  EXPECT_EQ(set.Atoms(), (std::vector<KxAtomBase*>{m.a[2], m.a[0]}));

  // The set already has atoms from m, so GetParent is m and a bond from the other chain is
  // refused.
  EXPECT_FALSE(set.AddBond(other.mol.NewBond(other.a[0], other.mol.NewAtom(8u), 1)));
  EXPECT_TRUE(set.AddBond(m.b[0]));
  EXPECT_FALSE(set.AddBond(m.b[0]));
  EXPECT_EQ(set.NumBonds(), 1u);
  EXPECT_EQ(set.GetParent(), &m.mol);
}

TEST(AtomBondSet, BulkAddFixesTheMoleculeFromTheFirstAcceptedEntry) {
  Chain m(2), other(2);
  KxAtomBondSet set;
  // Trace: null is refused; other.a[1] is accepted and fixes the molecule; m.a[0] is refused as
  // foreign; other.a[0] is accepted; the repeated other.a[1] is refused.
  EXPECT_TRUE(set.AddAtoms({nullptr, other.a[1], m.a[0], other.a[0], other.a[1]}));
  EXPECT_EQ(set.Atoms(), (std::vector<KxAtomBase*>{other.a[1], other.a[0]}));
  // Both entries are foreign, so nothing is appended and the result is false.
  EXPECT_FALSE(set.AddAtoms({m.a[0], m.a[1]}));
  // An empty list tries nothing and returns false.
  EXPECT_FALSE(set.AddBonds({}));
}

TEST(AtomBondSet, OnlyAtomDeletedLeavesTheSetWithoutMoleculeUntilSwept) {
  Chain m(2), other(1);
  KxAtomBondSet set;
  ASSERT_TRUE(set.AddAtom(m.a[0]));
  ASSERT_TRUE(set.AddBond(m.b[0]));
  ASSERT_TRUE(m.mol.DeleteAtom(m.a[0]));  // also deletes b[0]
  // The atom list is non-empty but holds only a deleted atom, so the parent is null and the bond
  // list is not consulted.
  EXPECT_EQ(set.GetParent(), nullptr);
  EXPECT_EQ(set.NumAtoms(), 1u);
  EXPECT_TRUE(set.HasAtom(m.a[0]));
  EXPECT_TRUE(set.AddAtom(other.a[0]));  // any molecule now
  EXPECT_EQ(set.GetParent(), &other.mol);
  // Drops the deleted a[0] and the deleted b[0].
  EXPECT_TRUE(set.Sweep());
  EXPECT_EQ(set.Atoms(), (std::vector<KxAtomBase*>{other.a[0]}));
  EXPECT_EQ(set.NumBonds(), 0u);
}

TEST(AtomBondSet, ParentFallsBackToBondsOnlyWhenThereAreNoAtoms) {
  Chain m(3);
  KxAtomBondSet set;
  EXPECT_EQ(set.GetParent(), nullptr);
  ASSERT_TRUE(set.AddBond(m.b[1]));
  EXPECT_EQ(set.GetParent(), &m.mol);
  ASSERT_TRUE(m.mol.DeleteBond(m.b[1]));
  // The set's only bond is now deleted, so it has no molecule.
  EXPECT_EQ(set.GetParent(), nullptr);
}

TEST(AtomBondSet, RemoveTakesCommonMembersAndKeepsTheOrderOfTheRest) {
  Chain m(5);
  KxAtomBondSet set, take;
  set.AddAtoms({m.a[0], m.a[1], m.a[2], m.a[3]});
  set.AddBonds({m.b[0], m.b[1], m.b[2]});
  take.AddAtoms({m.a[1], m.a[4], m.a[3]});
  take.AddBonds({m.b[1]});
  // The capture proves that removals within one molecule print no warning.
  kxtest::StderrCapture err;
  EXPECT_TRUE(set.Remove(take));
  EXPECT_EQ(set.Atoms(), (std::vector<KxAtomBase*>{m.a[0], m.a[2]}));
  EXPECT_EQ(set.Bonds(), (std::vector<KxBondBase*>{m.b[0], m.b[2]}));
  EXPECT_FALSE(set.Remove(take));  // nothing left in common
  // Works because Remove iterates over copies of the lists it erases from.
  EXPECT_TRUE(set.Remove(set));    // a set removes itself entirely
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(err.Text(), "");
}

TEST(AtomBondSet, RemoveAcrossMoleculesWarnsAndChangesNothing) {
  Chain m(2), other(1);
  KxAtomBondSet set, foreign, empty, emptyToo;
  set.AddAtoms(m.a);
  foreign.AddAtom(other.a[0]);
  const std::string line =
      "Warning: KxAtomBondSet::Remove() KxAtomBondSet collection objects are not from the same molecules!";
  kxtest::StderrCapture err;
  EXPECT_FALSE(set.Remove(foreign));
  EXPECT_FALSE(set.Remove(empty));  // an empty set has no molecule
  // emptyToo has no molecule, so the check passes silently and nothing is removed. That gives two
  // warning lines, not three.
  EXPECT_FALSE(emptyToo.Remove(empty));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{line, line}));
  EXPECT_EQ(set.NumAtoms(), 2u);
}

TEST(AtomBondSet, SingleRemovalChecksMoleculeAndMembership) {
  Chain m(3), other(1);
  KxAtomBondSet set;
  EXPECT_FALSE(set.RemoveAtom(m.a[0]));  // no atoms
  set.AddAtoms({m.a[0], m.a[1]});
  EXPECT_FALSE(set.RemoveAtom(nullptr));
  // Refused because the atom's parent differs from the set's.
  EXPECT_FALSE(set.RemoveAtom(other.a[0]));
  // Same molecule but not a member, so EraseMember finds nothing.
  EXPECT_FALSE(set.RemoveAtom(m.a[2]));
  EXPECT_TRUE(set.RemoveAtom(m.a[0]));
  EXPECT_FALSE(set.RemoveBond(m.b[0]));  // no bonds
}

TEST(RoleSet, CopiesAreDeepAndAssignmentFollowsTheSource) {
  RoledSet with;
  with.AddRole(7);
  with.AddRole(3);
  // Copies only the KxAtomBondSet part; the roles are deep-copied, so adding 9 afterwards does not
  // reach the copy.
  KxAtomBondSet copy(with);
  with.AddRole(9);
  ASSERT_NE(copy.GetRoles(), nullptr);
  EXPECT_EQ(*copy.GetRoles(), (std::set<uint32_t>{3, 7}));

  KxAtomBondSet none;
  EXPECT_EQ(none.GetRoles(), nullptr);
  copy = none;
  EXPECT_EQ(copy.GetRoles(), nullptr);  // freed
  copy = with;
  EXPECT_EQ(*copy.GetRoles(), (std::set<uint32_t>{3, 7, 9}));
  const KxAtomBondSet& alias = copy;
  // Assigns through an alias to test the self-assignment guard; the three roles survive.
  copy = alias;
  EXPECT_EQ(copy.GetRoles()->size(), 3u);
  std::unique_ptr<KxAtomBondSet> heap(with.CreateCopy());
  EXPECT_EQ(*heap->GetRoles(), *with.GetRoles());
}

TEST(RoleSet, ClearDropsRolesButClearAtomsAndBondsKeepsThem) {
  Chain m(2);
  RoledSet set;
  set.AddRole(1);
  set.AddAtom(m.a[0]);
  set.AddBond(m.b[0]);
  // Empties both lists but leaves the role tree as it was.
  set.ClearAtomsAndBonds();
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(set.GetRoles()->size(), 1u);
  set.AddAtom(m.a[1]);
  set.Clear();
  EXPECT_TRUE(set.IsEmpty());
  ASSERT_NE(set.GetRoles(), nullptr);  // emptied, still allocated
  EXPECT_TRUE(set.GetRoles()->empty());
}

TEST(AtomBondSet, IteratorsAndCounts) {
  Chain m(4);
  KxAtomBondSet set;
  std::unique_ptr<KxIterBase<KxAtomBase>> none(set.GetAtoms());
  EXPECT_FALSE(none->IsValid());
  // An empty list gives an empty iterator even with a predicate.
  std::unique_ptr<KxIterBase<KxBondBase>> noBonds(set.GetBonds(KxSystem::KxIsTrue<KxBondBase>()));
  EXPECT_FALSE(noBonds->IsValid());

  set.AddAtoms({m.a[3], m.a[1], m.a[2]});
  EXPECT_EQ(set.CountAtoms(KxSystem::KxIsTrue<KxAtomBase>()), set.NumAtoms());
  EXPECT_EQ(Walk(set.GetAtoms()), set.Atoms());
  m.mol.DeleteAtom(m.a[1]);
  // The plain iterator would still yield a[1]; the predicate form skips it, while NumAtoms keeps
  // counting it.
  EXPECT_EQ(Walk(set.GetAtoms(KxNotDeleted<KxAtomBase>())), (std::vector<KxAtomBase*>{m.a[3], m.a[2]}));
  EXPECT_EQ(set.CountAtoms(KxNotDeleted<KxAtomBase>()), 2u);
  EXPECT_EQ(set.NumAtoms(), 3u);
}

TEST(AtomBondSet, ConstructionFromIteratorsUsesTheAddRules) {
  Chain m(3);
  m.mol.DeleteBond(m.b[1]);
  // The deleted b[1] and the second b[0] are both refused by AddBond, leaving one bond.
  KxAtomBondSet set(m.mol.GetAtoms(), new KxSystem::KxVectorPtrCacheIter<KxBondBase>(
                                          std::vector<KxBondBase*>{m.b[1], m.b[0], m.b[0]}, 1));
  EXPECT_EQ(set.Atoms(), m.a);  // rewound before the walk
  EXPECT_EQ(set.Bonds(), (std::vector<KxBondBase*>{m.b[0]}));
  EXPECT_EQ(set.GetRoles(), nullptr);
  // Null iterators are allowed and leave the set empty.
  KxAtomBondSet nothing(nullptr, nullptr);
  EXPECT_TRUE(nothing.IsEmpty());
}

TEST(AtomBondSet, CopyWithMapsTranslatesMembersAndDropsMissingImages) {
  Chain src(4), dst(4), stray(1);
  RoledSet set;
  set.AddRole(5);
  set.AddAtoms({src.a[2], src.a[0], src.a[3], src.a[1]});
  set.AddBonds({src.b[2], src.b[0]});
  dst.mol.DeleteAtom(dst.a[3]);
  // Images by source index: a[0] -> dst a[1], a[1] -> nothing, a[2] -> dst a[0],
  // a[3] -> a deleted atom.
  KxAtomBase* atomMap[] = {dst.a[1], nullptr, dst.a[0], dst.a[3]};
  KxAtomBondSet mapped(set, atomMap, nullptr);
  // Trace in source order a2, a0, a3, a1: images dst.a0 and dst.a1 are accepted, the deleted
  // dst.a3 is refused, and the null image is skipped.
  EXPECT_EQ(mapped.Atoms(), (std::vector<KxAtomBase*>{dst.a[0], dst.a[1]}));
  EXPECT_EQ(mapped.Bonds(), set.Bonds());  // no bond map: copied as they are
  EXPECT_EQ(*mapped.GetRoles(), (std::set<uint32_t>{5}));

  // Images of a second molecule and repeated images are skipped too.
  KxAtomBase* mixed[] = {dst.a[1], stray.a[0], dst.a[1], dst.a[2]};
  KxBondBase* bondMap[] = {dst.b[1], nullptr, dst.b[0]};
  // Atoms: a2→dst.a1 is accepted first, a0→dst.a1 is a repeat, a3→dst.a2 is accepted, a1→stray.a0
  // is foreign. Bonds: b2→dst.b0 and b0→dst.b1 are both accepted.
  KxAtomBondSet both(set, mixed, bondMap);
  EXPECT_EQ(both.Atoms(), (std::vector<KxAtomBase*>{dst.a[1], dst.a[2]}));
  EXPECT_EQ(both.Bonds(), (std::vector<KxBondBase*>{dst.b[0], dst.b[1]}));
}

}  // namespace
}  // namespace KxChem
