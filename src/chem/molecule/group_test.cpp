/*
 * Tests for molecule groups: how NewGroup builds them and when it refuses with a warning, how
 * deleted members and deleted groups stay hidden until Sweep, how the group list sits inside
 * holder tag data under the group tag, and how groups are copied or appended through atom and bond
 * maps or follow the active conformer. The helpers build carbon chains, drain iterators into
 * vectors and read the raw list size, so each test can compare what the molecule shows with what
 * it stores.
 */
#include "chem/molecule/group.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/sd_data.h"
#include "test_support.h"

namespace KxChem {
namespace {

// A chain of n carbons: atoms a[0..n-1], bonds b[i] between a[i] and a[i+1].
struct GroupChain {
  KxGraphMolecule mol;
  std::vector<KxAtomBase*> a;
  std::vector<KxBondBase*> b;
  // With n of 0 the molecule stays empty and no bond is made because i + 1 < n fails at once; with
  // n of 3 the bonds are a[0]-a[1] and a[1]-a[2], so deleting a[2] also takes b[1].
  explicit GroupChain(int n) {
    for (int i = 0; i < n; ++i) a.push_back(mol.NewAtom(6u));
    for (int i = 0; i + 1 < n; ++i) b.push_back(mol.NewBond(a[i], a[i + 1], 1));
  }
};

// Takes ownership of the iterator and deletes it on return, so callers pass a freshly created
// iterator straight in; groups come out in walk order.
std::vector<KxGroupBase*> GroupsOf(KxIterBase<KxGroupBase>* it) {
  std::unique_ptr<KxIterBase<KxGroupBase>> owned(it);
  std::vector<KxGroupBase*> out;
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// The same drain for any item type, used on a group's atoms and bonds.
template <class T>
std::vector<T*> Walk(KxIterBase<T>* it) {
  std::unique_ptr<KxIterBase<T>> owned(it);
  std::vector<T*> out;
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// The raw list, deleted and empty groups included.
size_t ListSize(const KxBase& mol) {
  // Only the last holder carrying the group tag is read; with no holder at all the size is 0,
  // which is also what a removed list gives.
  const KxTagData* holder = KxGetLastTagData(mol, KxGroupTagId());
  if (!holder) return 0;
  return holder->GetData<KxGroupList>(KxGroupTagId()).size();
}

// Matches groups whose type code equals t_; CreateCopy returns a new predicate with the same code
// for callers that need their own copy.
class GroupTypeIs : public KxUnaryPredicate<KxGroupBase> {
 public:
  explicit GroupTypeIs(uint32_t t) : t_(t) {}
  bool operator()(const KxGroupBase& g) const override { return g.GetGroupType() == t_; }
  GroupTypeIs* CreateCopy() const override { return new GroupTypeIs(t_); }

 private:
  uint32_t t_;
};

// NewGroup writes these exact lines to stderr, and the tests compare the captured lines with them,
// so any change of wording must be made here too.
const std::string kEmptyGroup = "Warning: KxMolBase::NewGroup() not allowed to create an empty group!";
const std::string kEmptyMol = "Warning: KxMolBase::NewGroup() not allowed to create an group for an empty molecule!";

// Codes 1 to 5 have names; 0, 6, 7 and the all-ones code give the empty string.
TEST(GroupType, NamesAndCodes) {
  const char* names[] = {"", "abs", "or", "and", "comp", "user", "", ""};
  for (uint32_t code = 0; code < 8; ++code) EXPECT_STREQ(KxGroupTypeName(code), names[code]) << code;
  EXPECT_STREQ(KxGroupTypeName(0xFFFFFFFFu), "");

  struct Case {
    const char* name;
    uint32_t code;
  };
  // The lookup is exact: "ABS", "abs " and "ab" all give 0, so there is no case folding, trimming
  // or prefix match.
  const Case cases[] = {{"abs", 1}, {"or", 2},  {"and", 3},  {"comp", 4}, {"user", 5},
                        {"ABS", 0}, {"", 0},    {"abs ", 0}, {"ab", 0},   {"x", 0}};
  for (const Case& c : cases) EXPECT_EQ(KxGroupTypeFromName(c.name), c.code) << '"' << c.name << '"';
  EXPECT_STREQ(KxGroupTag(), "KxGroup");
  EXPECT_STREQ(KxGroupPODTag(), "KxGroupPOD");
  EXPECT_EQ(KxGroupTagId(), KxSystem::KxGetTagId("KxGroup"));
}

// Nine refusals give nine warnings in call order and add neither a group nor a holder.
TEST(NewGroup, RefusalsWarnAndAddNothing) {
  GroupChain m(3), empty(0), other(2);
  ASSERT_TRUE(m.mol.DeleteAtom(m.a[2]));
  const std::vector<KxAtomBase*> none;
  const std::vector<KxBondBase*> noBonds;
  kxtest::StderrCapture err;
  EXPECT_EQ(m.mol.NewGroup(1, none), nullptr);
  EXPECT_EQ(m.mol.NewGroup(1, noBonds), nullptr);
  EXPECT_EQ(m.mol.NewGroup(1, none, noBonds), nullptr);
  // The target molecule has no atoms, so the empty-molecule warning is given even though the
  // members exist in another molecule.
  EXPECT_EQ(empty.mol.NewGroup(1, other.a), nullptr);
  EXPECT_EQ(empty.mol.NewGroup(1, other.a, noBonds), nullptr);
  EXPECT_EQ(empty.mol.NewGroup(1, other.b), nullptr);
  // The null entry and the deleted atom leave nothing live, so this is refused as an empty group.
  EXPECT_EQ(m.mol.NewGroup(1, {m.a[2], nullptr}), nullptr);                // only a deleted atom
  EXPECT_EQ(m.mol.NewGroup(1, std::vector<KxBondBase*>{m.b[1]}), nullptr);  // deleted with a[2]
  EXPECT_EQ(m.mol.NewGroup(1, {m.a[2]}, {m.b[1]}), nullptr);
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{kEmptyGroup, kEmptyGroup, kEmptyGroup, kEmptyMol, kEmptyMol,
                                                   kEmptyMol, kEmptyGroup, kEmptyGroup, kEmptyGroup}));
  EXPECT_EQ(m.mol.NumGroups(), 0u);
  EXPECT_EQ(ListSize(m.mol), 0u);
}

// Each NewGroup form attaches the group to this molecule and lists groups in creation order.
TEST(NewGroup, FormsBuildGroupsOfTheMolecule) {
  GroupChain m(4);
  // a[1] is given twice but stored once, in first-seen order, so the atoms read back as {a[1],
  // a[0]}.
  KxGroupBase* atoms = m.mol.NewGroup(KxGroupType::Abs, {m.a[1], m.a[0], m.a[1]});
  KxGroupBase* bonds = m.mol.NewGroup(KxGroupType::Or, std::vector<KxBondBase*>{m.b[2]});
  KxGroupBase* both = m.mol.NewGroup(KxGroupType::And, {m.a[3]}, {m.b[0], m.b[1]});
  ASSERT_TRUE(atoms && bonds && both);
  EXPECT_EQ(atoms->GetParent(), &m.mol);
  EXPECT_EQ(atoms->GetGroupType(), 1u);
  EXPECT_EQ(Walk(atoms->GetAtoms()), (std::vector<KxAtomBase*>{m.a[1], m.a[0]}));
  EXPECT_EQ(bonds->NumAtoms(), 0u);
  EXPECT_EQ(bonds->NumBonds(), 1u);
  EXPECT_EQ(Walk(both->GetBonds()), (std::vector<KxBondBase*>{m.b[0], m.b[1]}));
  EXPECT_EQ(m.mol.NumGroups(), 3u);
  EXPECT_EQ(GroupsOf(m.mol.GetGroups()), (std::vector<KxGroupBase*>{atoms, bonds, both}));
  // Only the group of type 2 passes the predicate; GetGroup returns the first match, or null when
  // nothing matches.
  EXPECT_EQ(GroupsOf(m.mol.GetGroups(GroupTypeIs(2))), (std::vector<KxGroupBase*>{bonds}));
  EXPECT_EQ(m.mol.GetGroup(GroupTypeIs(3)), both);
  EXPECT_EQ(m.mol.GetGroup(GroupTypeIs(5)), nullptr);
  // Stored as a list inside a holder, both under "KxGroup".
  EXPECT_EQ(ListSize(m.mol), 3u);
}

// The checks run in a fixed order: an empty molecule is reported before an empty set, and an empty
// set before a set from another molecule.
TEST(NewGroup, FromAtomBondSetChecksInOrder) {
  GroupChain m(3), other(2), empty(0);
  KxAtomBondSet set;
  set.AddAtom(m.a[0]);
  set.AddBond(m.b[1]);
  KxAtomBondSet foreign, nothing;
  foreign.AddAtom(other.a[0]);
  kxtest::StderrCapture err;
  // Both the molecule and the set are empty, and the empty-molecule warning is the one given.
  EXPECT_EQ(empty.mol.NewGroup(1, nothing), nullptr);
  EXPECT_EQ(m.mol.NewGroup(1, nothing), nullptr);
  EXPECT_EQ(m.mol.NewGroup(1, foreign), nullptr);
  // A group of type 4 built from one atom and one bond of m.
  KxGroupBase* g = m.mol.NewGroup(4, set);
  m.mol.DeleteAtom(m.a[0]);
  m.mol.DeleteBond(m.b[1]);
  // Nothing live is left in the set, so it has no molecule at all.
  EXPECT_EQ(m.mol.NewGroup(4, set), nullptr);
  const std::string notSame =
      "Warning: KxMolBase::NewGroup() the given molecule is not the same as the molecule of the atoms "
      "and bonds stored in the KxAtomBondSet object!";
  EXPECT_EQ(err.Lines(),
            (std::vector<std::string>{
                kEmptyMol,
                "Warning: KxMolBase::NewGroup() not allowed to create an group from empty KxAtomBondSet object!",
                notSame, notSame}));
  // The group made before the deletions still reports both members, since HasAtom and HasBond
  // check raw membership.
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->HasAtom(m.a[0]));
  EXPECT_TRUE(g->HasBond(m.b[1]));
}

// A group whose members are all deleted counts as deleted: DeleteGroup refuses it and NumGroups
// and GetGroups skip it, yet the raw list keeps it until Sweep.
TEST(Group, GroupWithoutLiveMembersCountsAsDeletedUntilSwept) {
  GroupChain m(3);
  KxGroupBase* dying = m.mol.NewGroup(1, {m.a[0]});
  KxGroupBase* staying = m.mol.NewGroup(2, std::vector<KxAtomBase*>{m.a[1], m.a[2]});
  ASSERT_TRUE(dying && staying);
  m.mol.DeleteAtom(m.a[0]);
  m.mol.DeleteAtom(m.a[2]);
  EXPECT_TRUE(dying->IsDeleted());
  EXPECT_FALSE(m.mol.DeleteGroup(dying));
  EXPECT_EQ(m.mol.NumGroups(), 1u);
  EXPECT_EQ(GroupsOf(m.mol.GetGroups()), (std::vector<KxGroupBase*>{staying}));
  // NumAtoms counts live members only: of a[1] and a[2] only a[1] is live, so 1.
  EXPECT_EQ(staying->NumAtoms(), 1u);
  EXPECT_TRUE(staying->HasAtom(m.a[2]));  // raw membership
  EXPECT_EQ(ListSize(m.mol), 2u);

  ASSERT_TRUE(m.mol.Sweep());
  EXPECT_EQ(ListSize(m.mol), 1u);
  EXPECT_EQ(GroupsOf(m.mol.GetGroups()), (std::vector<KxGroupBase*>{staying}));
  KxAtomBondSet members;
  // GetMembers returns members as stored, so a[1] alone here shows that Sweep also dropped the
  // deleted a[2] from the stored members.
  EXPECT_TRUE(staying->GetMembers(members));
  EXPECT_EQ(members.Atoms(), (std::vector<KxAtomBase*>{m.a[1]}));
}

// A deleted group is marked, not removed: the mark is the Deleted property, the raw list keeps two
// entries until Sweep.
TEST(Group, DeleteGroupMarksOnceAndSweepDropsIt) {
  GroupChain m(2), other(1);
  KxGroupBase* g = m.mol.NewGroup(1, {m.a[0]});
  KxGroupBase* h = m.mol.NewGroup(1, {m.a[1]});
  // Null, another molecule's group and a second delete of the same group all return false.
  EXPECT_FALSE(m.mol.DeleteGroup(nullptr));
  EXPECT_FALSE(other.mol.DeleteGroup(g));  // another molecule's group
  EXPECT_TRUE(m.mol.DeleteGroup(g));
  EXPECT_FALSE(m.mol.DeleteGroup(g));
  EXPECT_EQ(m.mol.NumGroups(), 1u);
  EXPECT_TRUE(g->GetData<bool>(KxProperty::Deleted));
  EXPECT_EQ(ListSize(m.mol), 2u);
  m.mol.Sweep();
  EXPECT_EQ(ListSize(m.mol), 1u);
  // KxIsTrue accepts every group, so GetGroup gives the first visible one, which is h once g is
  // swept.
  EXPECT_EQ(m.mol.GetGroup(KxSystem::KxIsTrue<KxGroupBase>()), h);

  // Once every group is gone, the list goes too.
  m.mol.DeleteGroup(h);
  m.mol.Sweep();
  // Sweeping the last group removes the holder itself, and GetGroups then returns an iterator that
  // is invalid from the start.
  EXPECT_FALSE(KxHasTagDataTag(m.mol, KxGroupTagId(), KxGroupTagId()));
  EXPECT_EQ(m.mol.GetGroup(KxSystem::KxIsTrue<KxGroupBase>()), nullptr);
  std::unique_ptr<KxIterBase<KxGroupBase>> it(m.mol.GetGroups());
  EXPECT_FALSE(it->IsValid());
}

TEST(GroupImpl, IdentityClearCopyAndMembers) {
  GroupChain m(3);
  KxGroupImpl g(&m.mol, 3, {m.a[0], m.a[1]}, {m.b[0]});
  EXPECT_EQ(g.GetType(), 0x39c4df31f878b5b1ull);
  EXPECT_TRUE(g.IsType(0x49dd326d4885c572ull));
  EXPECT_TRUE(g.IsType(KxSystem::KxTypeHashes::Base));
  EXPECT_FALSE(g.IsType(g.GetType()));

  // CreateCopy gives the copy its own generic data: changing the copy's note leaves "kept" on the
  // original, while parent, type and members carry over.
  g.SetData<std::string>("note", "kept");
  std::unique_ptr<KxGroupImpl> copy(g.CreateCopy());
  copy->SetData<std::string>("note", "changed");
  EXPECT_EQ(g.GetData<std::string>(KxSystem::KxGetTagId("note")), "kept");
  EXPECT_EQ(copy->GetParent(), &m.mol);
  EXPECT_EQ(copy->GetGroupType(), 3u);
  EXPECT_EQ(Walk(copy->GetAtoms()), (std::vector<KxAtomBase*>{m.a[0], m.a[1]}));

  // Predicates are asked about live members only.
  m.mol.DeleteAtom(m.a[0]);
  // Fails the test if it is ever called with a deleted atom and accepts every other atom, so the
  // walk result shows which atoms reach it.
  class NotDeletedOrFail : public KxUnaryPredicate<KxAtomBase> {
   public:
    bool operator()(const KxAtomBase& a) const override {
      EXPECT_FALSE(a.IsDeleted());
      return true;
    }
    NotDeletedOrFail* CreateCopy() const override { return new NotDeletedOrFail(); }
  };
  EXPECT_EQ(Walk(g.GetAtoms(NotDeletedOrFail())), (std::vector<KxAtomBase*>{m.a[1]}));
  EXPECT_EQ(g.NumAtoms(), 1u);
  EXPECT_EQ(g.NumBonds(), 0u);  // b[0] went with a[0]

  // GetMembers replaces what out held before (a[2] is gone) and lists the stored members, the
  // deleted a[0] included.
  KxAtomBondSet out;
  out.AddAtom(m.a[2]);
  EXPECT_TRUE(g.GetMembers(out));
  EXPECT_EQ(out.Atoms(), (std::vector<KxAtomBase*>{m.a[0], m.a[1]}));  // as stored

  // Clear resets the type to 0 and empties the members, after which GetMembers returns false and
  // still clears out; generic data such as the Deleted flag are kept.
  g.SetData<bool>(KxProperty::Deleted, true);
  g.Clear();
  EXPECT_EQ(g.GetGroupType(), 0u);
  EXPECT_TRUE(g.IsEmpty());
  EXPECT_FALSE(g.GetMembers(out));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_TRUE(g.GetData<bool>(KxProperty::Deleted));  // generic data survive Clear
}

// A Deleted property stored as an int instead of a bool makes IsDeleted warn about the type
// mismatch and answer false.
TEST(GroupImpl, DeletedPropertyOfAnotherTypeWarnsAndCountsAsUnmarked) {
  GroupChain m(1);
  KxGroupImpl g(&m.mol, 1, m.a);
  g.SetData<int>(KxProperty::Deleted, 1);
  kxtest::StderrCapture err;
  EXPECT_FALSE(g.IsDeleted());
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: data type mismatch found when using generic data"}));
}

// An int stored where the group list belongs makes NewGroup warn about the type mismatch and
// refuse, so no group is added.
TEST(GroupList, WrongItemWhereTheListBelongsIsRefused) {
  GroupChain m(1);
  KxTagData holder;
  holder.SetData<int>(KxGroupTagId(), 1);
  ASSERT_TRUE(KxStoreTagData(m.mol, KxGroupTagId(), holder));
  kxtest::StderrCapture err;
  EXPECT_EQ(m.mol.NewGroup(1, m.a), nullptr);
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: data type mismatch found when using generic data"}));
  EXPECT_EQ(m.mol.NumGroups(), 0u);
}

// AppendData copies the holder and the list in it, so the copy's first entry is the same group
// object g.
TEST(GroupList, PlainDataCopySharesGroupsUntilTheListIsRemoved) {
  GroupChain m(2);
  KxGroupBase* g = m.mol.NewGroup(1, m.a);
  KxTagData other;
  other.AppendData(m.mol);
  EXPECT_EQ(KxGetLastTagData(other, KxGroupTagId())->GetData<KxGroupList>(KxGroupTagId())[0].get(), g);
  // Removing the list from the copy leaves the molecule's list and the copy's holder in place; a
  // second removal finds nothing and returns false, and KxClearGroups then removes the holder as
  // well.
  EXPECT_TRUE(KxRemoveGroupList(other));
  EXPECT_TRUE(KxHasTagDataTag(m.mol, KxGroupTagId(), KxGroupTagId()));
  EXPECT_NE(KxGetLastTagData(other, KxGroupTagId()), nullptr);  // holder stays
  EXPECT_FALSE(KxRemoveGroupList(other));
  EXPECT_TRUE(KxClearGroups(other));
  EXPECT_EQ(KxGetLastTagData(other, KxGroupTagId()), nullptr);
  EXPECT_EQ(m.mol.NumGroups(), 1u);
}

// Counts the molecule's top-level data items tagged with the group tag; each match adds 1 and
// every other item adds 0.
size_t GroupHolders(const KxBase& mol) {
  size_t holders = 0;
  for (const KxBaseData* item : mol.GetImpl()->Items()) holders += item->GetTag() == KxGroupTagId();
  return holders;
}

// An empty holder appended after the list changes nothing visible, and the next group joins the
// existing list.
TEST(GroupList, SeveralHoldersAreWalkedAndMerged) {
  GroupChain m(3);
  KxGroupBase* g = m.mol.NewGroup(1, {m.a[0]});
  KxTagData empty;
  ASSERT_TRUE(KxStoreTagData(empty, KxGroupTagId(), KxTagData()));
  m.mol.AppendData(empty);  // a second, empty holder after the list
  EXPECT_EQ(m.mol.NumGroups(), 1u);
  KxGroupBase* h = m.mol.NewGroup(2, {m.a[1]});
  EXPECT_EQ(GroupsOf(m.mol.GetGroups()), (std::vector<KxGroupBase*>{g, h}));
  // Removing the list leaves exactly one holder where there were two.
  EXPECT_TRUE(KxRemoveGroupList(m.mol));  // merges the holders
  EXPECT_EQ(GroupHolders(m.mol), 1u);
  EXPECT_EQ(m.mol.NumGroups(), 0u);

  // Two holders without a list: the new list goes to the last, then one
  // holder is left.
  m.mol.AppendData(empty);
  ASSERT_EQ(GroupHolders(m.mol), 2u);
  // With two holders and no list, NewGroup places the list in the last holder and one holder is
  // left.
  KxGroupBase* k = m.mol.NewGroup(3, {m.a[2]});
  EXPECT_EQ(GroupHolders(m.mol), 1u);
  EXPECT_EQ(GroupsOf(m.mol.GetGroups()), (std::vector<KxGroupBase*>{k}));
}

// Maps line up with the source items by position; a null image drops the atom, and a bond is kept
// only when it is in the group, has an image and both of its ends are mapped.
TEST(GroupCopy, MapsKeepMappedAtomsAndBondsWithBothEndsMapped) {
  GroupChain src(4), dst(4);
  KxGroupBase* g = src.mol.NewGroup(2, {src.a[0], src.a[1], src.a[2]}, {src.b[0], src.b[1]});
  g->SetData<std::string>("label", "first");
  // Type 5 holds only a[3], whose image is null, so no copy of this group is made.
  src.mol.NewGroup(5, {src.a[3]});  // nothing of it is mapped
  // a[2] is left out, so b[1] (a[1]-a[2]) has one end unmapped.
  KxAtomBase* atomMap[] = {dst.a[0], dst.a[1], nullptr, nullptr};
  KxBondBase* bondMap[] = {dst.b[0], dst.b[1], dst.b[2]};
  // The copy replaces the destination's existing groups instead of adding to them.
  dst.mol.NewGroup(1, {dst.a[3]});  // replaced by the copy
  EXPECT_TRUE(KxCopyGroupsWithMaps(dst.mol, src.mol, atomMap, bondMap));

  const std::vector<KxGroupBase*> copies = GroupsOf(dst.mol.GetGroups());
  ASSERT_EQ(copies.size(), 1u);
  const KxGroupBase* c = copies[0];
  // The copy is a new object owned by dst, with type 2, atoms a[0] and a[1], only b[0], and the
  // source group's generic data.
  EXPECT_NE(c, g);
  EXPECT_EQ(c->GetParent(), &dst.mol);
  EXPECT_EQ(c->GetGroupType(), 2u);
  EXPECT_EQ(Walk(c->GetAtoms()), (std::vector<KxAtomBase*>{dst.a[0], dst.a[1]}));
  EXPECT_EQ(Walk(c->GetBonds()), (std::vector<KxBondBase*>{dst.b[0]}));
  EXPECT_EQ(c->GetData<std::string>(KxSystem::KxGetTagId("label")), "first");

  // A source without groups removes the destination's list.
  GroupChain bare(1);
  // A source with no groups leaves the destination with no list at all.
  EXPECT_TRUE(KxCopyGroupsWithMaps(dst.mol, bare.mol, atomMap, bondMap));
  EXPECT_EQ(dst.mol.NumGroups(), 0u);
  EXPECT_EQ(ListSize(dst.mol), 0u);
}

// Copying a molecule rebuilds its groups on the copy: the deleted a[0] is not copied, so the group
// keeps only the image of a[2], and b[1] (a[1]-a[2]) survives because both ends are live.
TEST(GroupCopy, MoleculeCopiesRebuildGroupsOnTheCopy) {
  GroupChain src(3);
  KxGroupBase* g = src.mol.NewGroup(1, {src.a[2], src.a[0]}, {src.b[1]});
  g->SetData<std::string>("label", "x");
  src.mol.DeleteAtom(src.a[0]);
  KxGraphMolecule copy(src.mol);
  ASSERT_EQ(copy.NumGroups(), 1u);
  const KxGroupBase* c = copy.GetGroup(KxSystem::KxIsTrue<KxGroupBase>());
  EXPECT_EQ(c->GetParent(), &copy);
  const std::vector<KxAtomBase*> atoms = Walk(c->GetAtoms());
  ASSERT_EQ(atoms.size(), 1u);
  EXPECT_EQ(atoms[0]->GetParent(), &copy);
  EXPECT_EQ(c->NumBonds(), 1u);
  EXPECT_EQ(c->GetData<std::string>(KxSystem::KxGetTagId("label")), "x");
  // The copy owns its groups: deleting the source's group leaves it alone.
  src.mol.DeleteGroup(g);
  EXPECT_EQ(copy.NumGroups(), 1u);
}

// Appending keeps the destination's own group first and adds each source group after it through
// NewGroup, with the images from the maps and the source group's generic data.
TEST(GroupAppend, CreatesGroupsThroughNewGroup) {
  GroupChain src(2), dst(3);
  KxGroupBase* g = src.mol.NewGroup(4, src.a, src.b);
  g->SetData<int>("n", 7);
  KxAtomBase* atomMap[] = {dst.a[1], dst.a[2]};
  KxBondBase* bondMap[] = {dst.b[1]};
  KxGroupBase* existing = dst.mol.NewGroup(1, {dst.a[0]});
  EXPECT_TRUE(KxAppendGroupsWithMaps(dst.mol, src.mol, atomMap, bondMap));
  const std::vector<KxGroupBase*> groups = GroupsOf(dst.mol.GetGroups());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], existing);
  EXPECT_EQ(groups[1]->GetGroupType(), 4u);
  EXPECT_EQ(Walk(groups[1]->GetAtoms()), (std::vector<KxAtomBase*>{dst.a[1], dst.a[2]}));
  EXPECT_EQ(Walk(groups[1]->GetBonds()), (std::vector<KxBondBase*>{dst.b[1]}));
  EXPECT_EQ(groups[1]->GetData<int>(KxSystem::KxGetTagId("n")), 7);

  // Images that are all null reach NewGroup and are refused there.
  KxAtomBase* noAtoms[] = {nullptr, nullptr};
  KxBondBase* noBonds[] = {nullptr};
  kxtest::StderrCapture err;
  EXPECT_TRUE(KxAppendGroupsWithMaps(dst.mol, src.mol, noAtoms, noBonds));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{kEmptyGroup}));
  EXPECT_EQ(dst.mol.NumGroups(), 2u);
}

// With an identity map and a null bond map the one group is appended once, giving 2 and not more,
// so groups added during the walk are not walked again.
TEST(GroupAppend, SelfAppendDoesNotRevisitNewGroups) {
  GroupChain m(2);
  m.mol.NewGroup(1, {m.a[0]});
  KxAtomBase* identity[] = {m.a[0], m.a[1]};
  EXPECT_TRUE(KxAppendGroupsWithMaps(m.mol, m.mol, identity, nullptr));
  EXPECT_EQ(m.mol.NumGroups(), 2u);
}

// Groups belong to the active conformer: g is made on the first conformer, the second shows none,
// and g is back once the first is active again, while its parent stays the multi-conformer
// molecule.
TEST(GroupOnConformers, GroupsBelongToTheActiveConformer) {
  KxMCMolOf<double> mol;
  KxAtomBase* a = mol.NewAtom(6u);
  KxConfBase* first = mol.GetActive();
  KxConfBase* second = mol.NewConf();
  KxGroupBase* g = mol.NewGroup(1, {a});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetParent(), &mol);
  EXPECT_EQ(first->NumGroups(), 1u);
  ASSERT_TRUE(mol.SetActive(second));
  EXPECT_EQ(mol.NumGroups(), 0u);
  EXPECT_EQ(mol.GetGroup(KxSystem::KxIsTrue<KxGroupBase>()), nullptr);
  ASSERT_TRUE(mol.SetActive(first));
  EXPECT_EQ(mol.GetGroup(KxSystem::KxIsTrue<KxGroupBase>()), g);
}

}  // namespace
}  // namespace KxChem
