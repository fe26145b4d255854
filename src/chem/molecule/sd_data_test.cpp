/*
 * Tests of the SD-data functions. These keep tag and value string pairs in holder items
 * (KxTagData) stored on any KxBase under a holder tag, which is KxSDDataTag unless another is
 * given. The helpers turn a pair iterator into a vector of string pairs and count the holders on
 * an owner, so each test can check both the visible pairs and how many holders back them. The
 * cases cover deep copies, repeated tags, absent data, iterators that keep a snapshot, and copying
 * between owners. They also cover several holders under one tag (reads walk them in order, while
 * Set and Remove may merge them), type mismatches that warn on stderr, and holders on conformers.
 */
#include "chem/molecule/sd_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/molecule/mc_mol.h"
#include "system/iterator.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace KxChem {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Any KxBase can own holders; a bare holder object is the smallest one.
using Owner = KxTagData;

// Takes ownership of the iterator and deletes it on return, so callers pass the raw result of a
// Get...Pairs call straight in. Walks from the iterator's current position to its end, copying
// each tag and value.
Pairs PairsOf(KxIterBase<KxSDDataPair>* it) {
  std::unique_ptr<KxIterBase<KxSDDataPair>> owned(it);
  Pairs out;
  for (; it->IsValid(); it->Next()) out.emplace_back(it->Current().tag, it->Current().value);
  return out;
}

// The SD pairs of an object in iteration order; where there are several holders they are read
// first to last (see TwoHolders).
Pairs SDPairs(const KxBase& object) { return PairsOf(KxGetSDDataPairs(object)); }

// Number of items the owner keeps under the holder tag.
size_t HolderCount(const KxBase& owner, uint32_t holder) {
  // An owner without an impl holds no items and counts 0; otherwise each item whose tag equals
  // `holder` adds 1 through the bool comparison.
  size_t n = 0;
  if (owner.GetImpl())
    for (const KxBaseData* item : owner.GetImpl()->Items()) n += item->GetTag() == holder;
  return n;
}

// The same name always yields the same registry id, which lets expectations compare item tags
// against names.
uint32_t Tag(const char* name) { return KxSystem::KxGetTagId(name); }

// The exact stderr line expected once for each call refused because of a type mismatch.
const char* kMismatch = "Warning: data type mismatch found when using generic data";

TEST(TagData, IdentityAndDeepCopies) {
  KxTagData h;
  // The holder reports this fixed type hash and also passes the generic base check, but not the
  // molecule group-base check.
  EXPECT_EQ(h.GetType(), 0x05c0e194f225c31cull);
  EXPECT_TRUE(h.IsType(0x05c0e194f225c31cull));
  EXPECT_TRUE(h.IsType(KxSystem::KxTypeHashes::Base));
  EXPECT_FALSE(h.IsType(KxMolTypeHashes::GroupBase));

  Owner owner;
  KxAddSDData(owner, "name", "water");
  // The copy must be deep: setting and adding on it leave the owner's single pair, name = water,
  // unchanged.
  std::unique_ptr<KxTagData> copy(owner.CreateCopy());
  KxSetSDData(*copy, "name", "ice");
  KxAddSDData(*copy, "state", "solid");
  EXPECT_EQ(SDPairs(owner), (Pairs{{"name", "water"}}));
  EXPECT_EQ(SDPairs(*copy), (Pairs{{"name", "ice"}, {"state", "solid"}}));
}

TEST(SDData, RepeatedTagsKeepEveryPairAndSetTouchesOnlyTheFirst) {
  Owner owner;
  // Add appends even when the tag already exists. Get then returns the first MW ("18"), and Set
  // rewrites only that first one, so the order MW, ID, MW is kept and all three pairs stay in a
  // single holder.
  EXPECT_TRUE(KxAddSDData(owner, "MW", "18"));
  EXPECT_TRUE(KxAddSDData(owner, "ID", "w1"));
  EXPECT_TRUE(KxAddSDData(owner, "MW", "18.015"));
  EXPECT_EQ(KxGetSDData(owner, Tag("MW"), KxSDDataTag()), "18");
  EXPECT_TRUE(KxSetSDData(owner, "MW", "18.02"));
  EXPECT_EQ(SDPairs(owner), (Pairs{{"MW", "18.02"}, {"ID", "w1"}, {"MW", "18.015"}}));
  EXPECT_EQ(HolderCount(owner, KxSDDataTag()), 1u);

  // Items iterate with their tag ids, in the same order.
  std::unique_ptr<KxIterBase<KxBaseData>> items(KxGetSDDataItems(owner));
  std::vector<uint32_t> tags;
  for (; items->IsValid(); items->Next()) tags.push_back(items->Current().GetTag());
  EXPECT_EQ(tags, (std::vector<uint32_t>{Tag("MW"), Tag("ID"), Tag("MW")}));
}

TEST(SDData, AbsentDataAndClearing) {
  Owner owner;
  EXPECT_FALSE(KxHasSDData(owner));
  EXPECT_TRUE(SDPairs(owner).empty());
  // A missing value comes back as a reference to the shared empty string, so addresses are
  // compared rather than contents.
  EXPECT_EQ(&KxGetSDData(owner, Tag("nothing"), KxSDDataTag()), &KxSystem::KxGetEmptyString());
  // Clear reports false when there was nothing to delete.
  EXPECT_FALSE(KxClearSDData(owner));

  EXPECT_TRUE(KxSetSDData(owner, "a", "1"));  // creates the holder
  EXPECT_EQ(HolderCount(owner, KxSDDataTag()), 1u);
  EXPECT_TRUE(KxHasSDData(owner));
  // Clear removes the holder item itself, not only its pairs, which is why the holder count drops
  // to 0.
  EXPECT_TRUE(KxClearSDData(owner));
  EXPECT_FALSE(KxHasSDData(owner));
  EXPECT_EQ(HolderCount(owner, KxSDDataTag()), 0u);
}

TEST(SDData, PairsAreASnapshot) {
  Owner owner;
  KxAddSDData(owner, "a", "1");
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(owner));
  // The iterator copied the pairs when it was made. The later Set and Clear leave it reading "1",
  // and a copy of it stays usable after the original is destroyed.
  KxSetSDData(owner, "a", "2");
  KxClearSDData(owner);
  ASSERT_TRUE(it->IsValid());
  EXPECT_EQ(it->Current().value, "1");
  std::unique_ptr<KxIterBase<KxSDDataPair>> copy(it->CreateCopy());
  it.reset();
  EXPECT_EQ(copy->Current().tag, "a");
}

TEST(SDData, CopyAppendsAndRefusesTheSameObject) {
  Owner src, dst;
  KxAddSDData(src, "a", "1");
  KxAddSDData(src, "b", "2");
  KxAddSDData(dst, "a", "0");
  // Copying an object onto itself is refused and leaves the source with its two pairs.
  EXPECT_FALSE(KxCopySDData(src, src));
  EXPECT_EQ(SDPairs(src).size(), 2u);
  // Copy appends after the destination's pairs and keeps duplicate tags: dst's a = 0 stays first,
  // followed by a = 1 and b = 2.
  EXPECT_TRUE(KxCopySDData(dst, src));
  EXPECT_EQ(SDPairs(dst), (Pairs{{"a", "0"}, {"a", "1"}, {"b", "2"}}));

  Owner fresh, none;
  EXPECT_TRUE(KxCopySDDataAlways(fresh, src));
  EXPECT_EQ(SDPairs(fresh), SDPairs(src));
  // A source without SD data counts as success and changes nothing; a destination with no data of
  // its own does not even get an impl.
  EXPECT_TRUE(KxCopySDData(fresh, none));  // nothing to copy
  EXPECT_EQ(SDPairs(fresh).size(), 2u);
  Owner untouched;
  EXPECT_TRUE(KxCopySDData(untouched, none));
  EXPECT_EQ(untouched.GetImpl(), nullptr);
}

// Two owners appended into one leave two holders under the same tag.
class TwoHolders : public testing::Test {
 protected:
  // Each owner gets its own holder, and appending both leaves two holders under KxSDDataTag. Tag b
  // sits in both (values 2 and 3).
  void SetUp() override {
    Owner first, second;
    KxAddSDData(first, "a", "1");
    KxAddSDData(first, "b", "2");
    KxAddSDData(second, "b", "3");
    KxAddSDData(second, "c", "4");
    owner.AppendData(first);
    owner.AppendData(second);
    ASSERT_EQ(HolderCount(owner, KxSDDataTag()), 2u);
  }
  Owner owner;
};

TEST_F(TwoHolders, ReadsWalkBothFirstHolderFirst) {
  EXPECT_EQ(SDPairs(owner), (Pairs{{"a", "1"}, {"b", "2"}, {"b", "3"}, {"c", "4"}}));
  EXPECT_EQ(KxGetSDData(owner, Tag("c"), KxSDDataTag()), "4");
  // Lookups return the first match across holders in order, so b gives the first holder's "2".
  EXPECT_EQ(KxGetSDData(owner, Tag("b"), KxSDDataTag()), "2");
  EXPECT_TRUE(KxHasTagDataTag(owner, Tag("c"), KxSDDataTag()));
  EXPECT_FALSE(KxHasTagDataTag(owner, Tag("z"), KxSDDataTag()));
  // The last holder is the second one appended, the only one that holds c.
  ASSERT_NE(KxGetLastTagData(owner, KxSDDataTag()), nullptr);
  EXPECT_TRUE(KxGetLastTagData(owner, KxSDDataTag())->HasData(Tag("c")));
}

TEST_F(TwoHolders, SetOfANewTagGoesToTheLastHolderThenMerges) {
  // A tag found in no holder is added to the last holder, after which the holders merge into one
  // with pair order kept: 4 + 1 = 5 pairs.
  EXPECT_TRUE(KxSetSDData(owner, "d", "5"));
  EXPECT_EQ(HolderCount(owner, KxSDDataTag()), 1u);
  EXPECT_EQ(SDPairs(owner), (Pairs{{"a", "1"}, {"b", "2"}, {"b", "3"}, {"c", "4"}, {"d", "5"}}));
}

TEST_F(TwoHolders, SetFoundInTheSecondHolderDoesNotMerge) {
  // Only one holder is passed over before the tag is found.
  EXPECT_TRUE(KxSetSDData(owner, "c", "9"));
  // Because c is set in place, the holders stay apart and only its value changes.
  EXPECT_EQ(HolderCount(owner, KxSDDataTag()), 2u);
  EXPECT_EQ(SDPairs(owner), (Pairs{{"a", "1"}, {"b", "2"}, {"b", "3"}, {"c", "9"}}));
}

TEST_F(TwoHolders, RemoveDeletesFromEveryHolderAndMerges) {
  // Remove deletes b from both holders (values 2 and 3) and then merges them, leaving a and c.
  // Repeating the call finds nothing and returns false.
  EXPECT_TRUE(KxRemoveTagDataItems(owner, Tag("b"), KxSDDataTag()));
  EXPECT_EQ(HolderCount(owner, KxSDDataTag()), 1u);
  EXPECT_EQ(SDPairs(owner), (Pairs{{"a", "1"}, {"c", "4"}}));
  EXPECT_FALSE(KxRemoveTagDataItems(owner, Tag("b"), KxSDDataTag()));
}

TEST_F(TwoHolders, AddGoesToTheLastHolder) {
  // Add does not merge: two holders remain until KxMergeTagData joins them, with 4 + 1 = 5 pairs.
  EXPECT_TRUE(KxAddSDData(owner, "a", "6"));
  EXPECT_EQ(HolderCount(owner, KxSDDataTag()), 2u);
  EXPECT_EQ(SDPairs(owner).back(), (std::pair<std::string, std::string>{"a", "6"}));
  EXPECT_TRUE(KxMergeTagData(owner, KxSDDataTag()));
  EXPECT_EQ(HolderCount(owner, KxSDDataTag()), 1u);
  EXPECT_EQ(SDPairs(owner).size(), 5u);
}

TEST(TagDataHolder, WrongTypesWarnAndChangeNothing) {
  const uint32_t holder = Tag("TestHolder");
  Owner owner;
  // An int item under the holder tag is not a holder. Each of the three calls below warns once,
  // returns false and leaves the int 3 in place.
  owner.SetData<int>(holder, 3);  // not a holder
  {
    kxtest::StderrCapture err;
    EXPECT_FALSE(KxStoreTagData(owner, holder, KxTagData()));
    EXPECT_FALSE(KxAddSDData(owner, Tag("x"), "1", holder));
    EXPECT_FALSE(KxSetSDData(owner, Tag("x"), "1", holder));
    EXPECT_EQ(err.Lines(), (std::vector<std::string>(3, kMismatch)));
  }
  EXPECT_EQ(owner.GetData<int>(holder), 3);
  EXPECT_EQ(KxGetLastTagData(owner, holder), nullptr);

  // An inner item of another type: the set fails, the item stays.
  Owner mixed;
  KxTagData h;
  h.SetData<int>(Tag("n"), 7);
  ASSERT_TRUE(KxStoreTagData(mixed, holder, h));
  kxtest::StderrCapture err;
  // A string cannot overwrite the int item inside the holder: the call warns once and the 7 stays.
  EXPECT_FALSE(KxSetSDData(mixed, Tag("n"), "seven", holder));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{kMismatch}));
  EXPECT_EQ(KxGetLastTagData(mixed, holder)->GetData<int>(Tag("n")), 7);
}

TEST(TagDataHolder, StoreReplacesTheFirstHolderContent) {
  const uint32_t holder = Tag("TestHolder");
  Owner owner;
  KxAddSDData(owner, Tag("old"), "1", holder);
  KxTagData replacement;
  KxAddSDDataItem(replacement, Tag("new"), "2");
  // Store replaces the content of the first holder instead of adding a new one: "old" is gone and
  // a single holder holds "new".
  EXPECT_TRUE(KxStoreTagData(owner, holder, replacement));
  EXPECT_EQ(HolderCount(owner, holder), 1u);
  EXPECT_EQ(PairsOf(KxGetTagDataPairs(owner, holder)), (Pairs{{"new", "2"}}));
  EXPECT_TRUE(KxHasTagDataItems(owner, holder));
  EXPECT_FALSE(KxHasTagDataItems(owner, Tag("OtherHolder")));
}

TEST(TagDataHolder, CopyAppendsToTheDestinationsLastHolder) {
  const uint32_t holder = Tag("TestHolder");
  Owner src, dst, first;
  KxAddSDData(src, Tag("s"), "1", holder);
  KxAddSDData(first, Tag("d1"), "a", holder);
  dst.AppendData(first);
  // Appending the same owner twice gives two holders, each with its own d1 = a.
  dst.AppendData(first);  // two destination holders
  ASSERT_EQ(HolderCount(dst, holder), 2u);
  // Source pairs go only into the destination's last holder, which ends up with d1 and s, two
  // items.
  EXPECT_TRUE(KxCopyTagDataHolder(dst, src, holder));
  EXPECT_EQ(PairsOf(KxGetTagDataPairs(dst, holder)), (Pairs{{"d1", "a"}, {"d1", "a"}, {"s", "1"}}));
  EXPECT_EQ(KxGetLastTagData(dst, holder)->GetImpl()->Items().size(), 2u);
}

TEST(SDDataOnConformers, ClearAllReportsWhetherEveryLevelHadData) {
  KxMCMolOf<float> mol;
  mol.NewAtom(6u);
  KxConfBase* first = mol.GetActive();
  KxConfBase* second = mol.NewConf();
  ASSERT_TRUE(first && second);
  KxAddSDData(*first, "e", "1");
  KxAddSDData(*second, "e", "2");
  // The result is false because the molecule itself had no SD data, yet the conformers' data is
  // still cleared.
  EXPECT_FALSE(KxClearSDDataAll(mol));  // the molecule level had none
  EXPECT_FALSE(KxHasSDData(*first));
  EXPECT_FALSE(KxHasSDData(*second));

  KxAddSDData(mol, "m", "0");
  KxAddSDData(*first, "e", "1");
  KxAddSDData(*second, "e", "2");
  // With SD data on the molecule and on both conformers, the result is true and the molecule keeps
  // no SD items.
  EXPECT_TRUE(KxClearSDDataAll(mol));
  EXPECT_FALSE(KxHasTagDataItems(mol, KxSDDataTag()));
}

TEST(SDDataOnConformers, PdbAndCifItemsMoveToTheMoleculeInConformerOrder) {
  const uint32_t pdb = Tag("PDBTagData");
  const uint32_t cif = Tag("CIFBlockTagData");
  KxMCMolOf<float> mol;
  mol.NewAtom(8u);
  KxConfBase* first = mol.GetActive();
  KxConfBase* second = mol.NewConf();
  KxConfBase* dropped = mol.NewConf();
  KxAddSDData(mol, Tag("HEADER"), "mol", pdb);
  KxAddSDData(*first, Tag("REMARK"), "one", pdb);
  KxAddSDData(*second, Tag("REMARK"), "two", pdb);
  KxAddSDData(*second, Tag("CIFBlock"), "data_x", cif);
  KxAddSDData(*dropped, Tag("REMARK"), "three", pdb);
  // The third conformer's REMARK three must not reach the molecule once that conformer is deleted.
  ASSERT_TRUE(mol.DeleteConf(dropped));

  // The PDB and CIF holders of each remaining conformer are appended after the molecule's own
  // pairs, in conformer order, and are removed from the conformers.
  KxMoveConfTagDataToMol(mol);
  EXPECT_EQ(PairsOf(KxGetTagDataPairs(mol, pdb)), (Pairs{{"HEADER", "mol"}, {"REMARK", "one"}, {"REMARK", "two"}}));
  EXPECT_EQ(PairsOf(KxGetTagDataPairs(mol, cif)), (Pairs{{"CIFBlock", "data_x"}}));
  for (const KxConfBase* c : {first, second}) {
    EXPECT_FALSE(c->HasData(pdb));
    EXPECT_FALSE(c->HasData(cif));
  }
  EXPECT_TRUE(KxHasTagDataItems(*dropped, pdb));  // deleted, not yet swept
}

}  // namespace
}  // namespace KxChem
