/*
 * Exercises the generic data store of KxBase through small KxBase subclasses. It covers typed set,
 * get, add and delete by tag id or name, type mismatch warnings captured from stderr, deep copies,
 * moves and assignments, and stores built in an object's own room or with items in a KxItemArena.
 * It also covers inline and heap arrays, the format accessors, rotor coordinate replacement,
 * holder walks and the predefined binary tag table. Layout and Tags turn a store's iterator into
 * plain vectors that the tests compare with expected tag and type lists.
 */
#include "system/generic_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/binary_io_iface.h"
#include "system/generic_data_holder.h"
#include "system/half_float.h"
#include "system/iterator.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace {

using namespace KxSystem;

// The line the store writes to stderr on each type mismatch; tests count captured lines that start
// with it.
constexpr const char* kMismatch = "Warning: data type mismatch found when using generic data";

// The plainest object that carries generic data.
class Plain : public KxBase {
 public:
  static constexpr uint64_t kHash = 0x1111222233334444ull;
  uint64_t GetType() const override { return kHash; }
  // Falls back to KxBase::IsType, so the base hash also matches, as the first test checks.
  bool IsType(uint64_t h) const override { return h == kHash || KxBase::IsType(h); }
  KxBase* CreateCopy() const override { return new Plain(*this); }
};

// A class value with data of its own, held by value in another object's item
// (as grids and molecules are).
class Box : public KxBase {
 public:
  static constexpr uint64_t kHash = 0x5555666677778888ull;
  // A plain member outside the generic data, used to show that copies of a held Box are deep.
  int payload = 0;
  uint64_t GetType() const override { return kHash; }
  bool IsType(uint64_t h) const override { return h == kHash || KxBase::IsType(h); }
  KxBase* CreateCopy() const override { return new Box(*this); }
};

// Keeps its store in room of its own, as atoms and bonds do.
class Roomy : public KxBase {
 public:
  Roomy() = default;
  // Copies through KxBase, whose copy builds its store on the heap, not in this object's room.
  Roomy(const Roomy& other) : KxBase(other) {}
  Roomy(Roomy&& other) noexcept : KxBase(std::move(other)) {}
  Roomy& operator=(Roomy&& other) noexcept {
    KxBase::operator=(std::move(other));
    return *this;
  }
  uint64_t GetType() const override { return Plain::kHash; }
  bool IsType(uint64_t h) const override { return h == Plain::kHash || KxBase::IsType(h); }
  KxBase* CreateCopy() const override { return new Roomy(*this); }
  bool StoreIsInRoom() const { return static_cast<const void*>(GetImpl()) == static_cast<const void*>(room_); }

 private:
  // Builds the store inside room_, so GetImpl then points at room_, which StoreIsInRoom compares.
  KxBaseImpl* NewStore() override { return KxBaseImpl::NewInPlace(room_); }
  // Aligned for KxBaseImpl so a store can be constructed in place in this buffer.
  alignas(KxBaseImpl) unsigned char room_[sizeof(KxBaseImpl)];
};

// Keeps its store in room of its own with its larger first items in an
// arena, as the atoms and bonds of a molecule do.
class ArenaRoomy : public KxBase {
 public:
  // Only a reference is kept, so the arena must outlive the object; the arena test destroys the
  // object before Release.
  explicit ArenaRoomy(KxItemArena& arena) : arena_(arena) {}
  uint64_t GetType() const override { return Plain::kHash; }
  bool IsType(uint64_t h) const override { return h == Plain::kHash || KxBase::IsType(h); }
  // Returns a Plain without data; the arena test copies items with UpdateData instead.
  KxBase* CreateCopy() const override { return new Plain(); }

 private:
  // Same in-place store as Roomy, but given the arena so its first larger items are placed there.
  KxBaseImpl* NewStore() override { return KxBaseImpl::NewInPlace(room_, &arena_); }
  KxItemArena& arena_;
  alignas(KxBaseImpl) unsigned char room_[sizeof(KxBaseImpl)];
};

// Stands in for the molecule model's tag-data holder: what counts is its hash.
class Holder : public KxBase {
 public:
  // Only this hash matters: KxForEachHolder skips holder-tag items of any other type.
  uint64_t GetType() const override { return KxTypeHashes::TagData; }
  bool IsType(uint64_t h) const override { return h == KxTypeHashes::TagData || KxBase::IsType(h); }
  KxBase* CreateCopy() const override { return new Holder(*this); }
};

}  // namespace

// Makes SetData<Box> and GetData<Box> stamp and check items with Box::kHash.
template <>
struct KxSystem::KxTypeHashOf<Box> : KxSystem::KxTypeHashIs<Box::kHash> {};
// Makes AddData<Holder> stamp items with the TagData hash that the holder walks look for.
template <>
struct KxSystem::KxTypeHashOf<Holder> : KxSystem::KxTypeHashIs<KxSystem::KxTypeHashes::TagData> {};

namespace {

// Tags and their item types in store order.
std::vector<std::pair<uint32_t, uint64_t>> Layout(const KxBase& obj) {
  std::vector<std::pair<uint32_t, uint64_t>> out;
  // GetDataItems returns a new iterator that the caller must delete, hence the unique_ptr.
  std::unique_ptr<KxIterBase<KxBaseData>> it(obj.GetDataItems());
  for (; it->IsValid(); it->Next()) out.emplace_back(it->Current().GetTag(), it->Current().GetType());
  return out;
}

std::vector<uint32_t> Tags(KxIterBase<KxBaseData>* raw) {
  // Takes ownership of an iterator from GetDataItems or KxGetHolderItems and deletes it on return.
  std::unique_ptr<KxIterBase<KxBaseData>> it(raw);
  std::vector<uint32_t> out;
  for (; it->IsValid(); it->Next()) out.push_back(it->Current().GetTag());
  return out;
}

TEST(GenericData, EmptyObjectCostsOnePointerAndGettersCreateNoStore) {
  // Beside its vtable pointer, an object carries only its store pointer.
  static_assert(sizeof(Plain) == 2 * sizeof(void*));
  Plain obj;
  kxtest::StderrCapture err;
  // Reads of a missing tag give the type's default value without creating a store, as the null
  // GetImpl check below confirms.
  EXPECT_EQ(obj.GetData<int>(3), 0);
  EXPECT_EQ(obj.GetData<double>(3), 0.0);
  EXPECT_FALSE(obj.GetData<bool>(3));
  EXPECT_EQ(obj.GetData<std::string>(3), "");
  EXPECT_FALSE(obj.HasData(3u));
  EXPECT_FALSE(obj.DeleteData(3u));
  EXPECT_FALSE(obj.HasData("gd.never.stored"));
  EXPECT_FALSE(obj.DeleteData("gd.never.stored"));
  EXPECT_FALSE(std::unique_ptr<KxIterBase<KxBaseData>>(obj.GetDataItems())->IsValid());
  EXPECT_FALSE(std::unique_ptr<KxIterBase<KxBaseData>>(obj.GetDataItems(3))->IsValid());
  // Clearing an object that never stored anything still leaves it without a store.
  obj.Clear();
  EXPECT_EQ(obj.GetImpl(), nullptr);
  // A missing tag is not a type mismatch, so nothing is written to stderr.
  EXPECT_EQ(err.Text(), "");
  EXPECT_TRUE(obj.IsType(KxTypeHashes::Base));
  EXPECT_TRUE(obj.IsType(Plain::kHash));
  EXPECT_FALSE(obj.IsType(KxTypeHashes::Container));
}

// Set, overwrite in place, read back, copy and delete one value type.
template <class T>
void RoundTrip(const T& first, const T& second) {
  // Tags any failure with the value type's hash, since one call of RoundTrip is made per type.
  SCOPED_TRACE(testing::Message() << "hash " << std::hex << KxTypeHashOf<T>::value);
  Plain obj;
  const uint32_t tag = 42;
  ASSERT_TRUE(obj.SetData<T>(tag, first));
  EXPECT_TRUE(obj.GetData<T>(tag) == first);
  // The reference is taken before the second SetData, to show the item is overwritten in place,
  // not replaced.
  const T& seen = obj.GetData<T>(tag);
  ASSERT_TRUE(obj.SetData<T>(tag, second));
  EXPECT_TRUE(seen == second) << "a reference follows SetData on its item";
  ASSERT_EQ(Layout(obj), (std::vector<std::pair<uint32_t, uint64_t>>{{tag, KxTypeHashOf<T>::value}}));
  // Every non-array item reports size 1, vectors included: {1, -2} still gives 1.
  EXPECT_EQ(obj.GetImpl()->FindData(tag)->GetSize(), 1u);

  // The copy must keep `second` after obj is set back to `first`, so items are not shared.
  Plain copy(obj);
  ASSERT_TRUE(obj.SetData<T>(tag, first));
  EXPECT_TRUE(copy.GetData<T>(tag) == second);

  // AddData appends a second item under the same tag; reads still see the first.
  ASSERT_TRUE(obj.AddData<T>(tag, second));
  EXPECT_TRUE(obj.GetData<T>(tag) == first) << "the first item wins";
  // One DeleteData removes both items of the tag; afterwards reads give T{}.
  EXPECT_TRUE(obj.DeleteData(tag));
  EXPECT_FALSE(obj.HasData(tag));
  EXPECT_TRUE(obj.GetData<T>(tag) == T{});
}

TEST(GenericData, EveryListedValueTypeRoundTrips) {
  kxtest::StderrCapture err;
  RoundTrip<int>(-7, 1 << 30);
  RoundTrip<unsigned int>(7u, 4294967295u);
  RoundTrip<unsigned short>(1, 65535);
  RoundTrip<float>(1.5f, -2.25f);
  RoundTrip<double>(1e300, -0.5);
  RoundTrip<bool>(true, false);
  // A three-byte string with an embedded NUL checks that strings keep their length, not only their
  // C-string part.
  RoundTrip<std::string>("abc", std::string("a\0b", 3));
  RoundTrip<std::pair<unsigned int, unsigned int>>({1, 2}, {3, 4});
  // A borrowed pointer: stored and copied as it is, never dereferenced.
  RoundTrip<KxChem::KxAtomBase*>(reinterpret_cast<KxChem::KxAtomBase*>(&err), nullptr);
  RoundTrip<std::vector<int>>({1, -2}, {3});
  RoundTrip<std::vector<unsigned int>>({1, 2}, {});
  RoundTrip<std::vector<short>>({-1}, {2, 3});
  RoundTrip<std::vector<unsigned short>>({1}, {2, 3});
  RoundTrip<std::vector<char>>({'a'}, {'b', 'c'});
  RoundTrip<std::vector<unsigned char>>({200}, {1});
  RoundTrip<std::vector<float>>({1.f}, {2.f, 3.f});
  RoundTrip<std::vector<double>>({1.0, 2.0}, {3.0});
  RoundTrip<std::vector<bool>>({true, false}, {true});
  RoundTrip<std::vector<std::string>>({"x", "y"}, {"z"});
  RoundTrip<std::vector<KxPlatform::KxHalfFloat>>(
      {KxPlatform::KxHalfFloat(1.0f)}, {KxPlatform::KxHalfFloat(2.0f), KxPlatform::KxHalfFloat(0.5f)});
  EXPECT_EQ(err.Text(), "");
}

TEST(GenericData, TypeMismatchWarnsOnceAndChangesNothing) {
  Plain obj;
  // Tag 5 holds an int; every following access with another type is a mismatch.
  ASSERT_TRUE(obj.SetData<int>(5u, 17));
  kxtest::StderrCapture err;
  // The failed set is the first warning; Lines shows it is exactly one line.
  EXPECT_FALSE(obj.SetData<double>(5u, 2.5));
  EXPECT_EQ(err.Lines(), std::vector<std::string>{kMismatch});
  // A mistyped read returns the default and warns too: two warnings so far.
  EXPECT_EQ(obj.GetData<double>(5u), 0.0);
  EXPECT_EQ(err.CountStartingWith(kMismatch), 2);
  // Third warning; the string read yields "".
  EXPECT_EQ(obj.GetData<std::string>(5u), "");
  EXPECT_TRUE(obj.SetData<std::string>("gd.by.name", "x"));
  // Fourth warning: an int set on the string item created by the name form.
  EXPECT_FALSE(obj.SetData<int>("gd.by.name", 1));
  // An int array has a hash other than int, so even an empty array set is a mismatch: fifth
  // warning.
  EXPECT_FALSE(obj.SetArrayData<int>(5u, nullptr, 0));
  EXPECT_EQ(err.CountStartingWith(kMismatch), 5);
  EXPECT_EQ(err.Lines().size(), 5u);
  // None of the failed calls changed either stored value.
  EXPECT_EQ(obj.GetData<int>(5u), 17);
  EXPECT_EQ(obj.GetData<std::string>(KxGetTagId("gd.by.name")), "x");
}

TEST(GenericData, IntAndUnsignedShareOneHashAndTheirBits) {
  Plain obj;
  kxtest::StderrCapture err;
  ASSERT_TRUE(obj.SetData<int>(1u, -1));
  // Int and unsigned int items share a hash and bits, so -1 reads back as 4294967295.
  EXPECT_EQ(obj.GetData<unsigned int>(1u), 4294967295u);
  ASSERT_TRUE(obj.SetData<unsigned int>(1u, 0x80000000u));
  // 0x80000000 read as int is the same bit pattern, the most negative int.
  EXPECT_EQ(obj.GetData<int>(1u), static_cast<int>(0x80000000u));
  ASSERT_TRUE(obj.AddData<unsigned int>(2u, 3000000000u));
  EXPECT_EQ(obj.GetData<int>(2u), static_cast<int>(3000000000u));
  std::unique_ptr<KxBaseData> copy(obj.GetImpl()->FindData(2u)->CreateCopy());
  // An item added as unsigned int still copies as an Int item, since the two share one hash.
  EXPECT_EQ(copy->GetType(), KxTypeHashes::Int);
  EXPECT_EQ(err.Text(), "");
}

TEST(GenericData, FirstItemOfATagIsTheOnlyOneTypedOperationsSee) {
  Plain obj;
  obj.AddData<int>(7u, 1);
  // Only the first item of a tag is type-checked, so a string behind it never triggers a warning.
  obj.AddData<std::string>(7u, "later");  // another type behind the first: never checked
  kxtest::StderrCapture err;
  // SetData touches only the first item; the string item stays, as the layout shows.
  EXPECT_TRUE(obj.SetData<int>(7u, 9));
  EXPECT_EQ(obj.GetData<int>(7u), 9);
  EXPECT_EQ(err.Text(), "");
  EXPECT_EQ(Layout(obj), (std::vector<std::pair<uint32_t, uint64_t>>{{7u, KxTypeHashes::Int},
                                                                     {7u, KxTypeHashes::String}}));
  // DeleteData removes every item of the tag, whatever its type; a second call finds none and
  // returns false.
  EXPECT_TRUE(obj.DeleteData(7));
  EXPECT_EQ(obj.GetImpl()->Items().size(), 0u);
  EXPECT_FALSE(obj.DeleteData(7));
}

// Large stores find items through an index of each tag's first item; every
// kind of change must leave it agreeing with a plain scan of the items.
TEST(GenericData, LargeStoresFindTheFirstItemOfEachTagAfterAnyEdit) {
  Plain obj;
  // A reference model: for each tag, the value the store must return is that of the tag's first
  // entry here.
  std::vector<std::pair<uint32_t, int>> model;  // (tag, value) in item order
  auto expectAgrees = [&](int step) {
    for (uint32_t tag = 0; tag < 64; ++tag) {
      const auto first = std::find_if(model.begin(), model.end(), [&](const auto& m) { return m.first == tag; });
      // Before the first stored item the object has no store, so a null GetImpl stands for
      // "nothing found".
      const KxBaseData* found = obj.GetImpl() ? obj.GetImpl()->FindData(tag) : nullptr;
      ASSERT_EQ(found != nullptr, first != model.end()) << "step " << step << " tag " << tag;
      if (found) {
        ASSERT_EQ(static_cast<const KxBaseDataT<int>*>(found)->GetValue(), first->second) << step;
      }
    }
  };
  uint32_t seed = 12345;
  // A fixed-seed generator makes every run do the same 3000 edits, so a failure can be reproduced;
  // each value is 16 bits, 0 to 65535.
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  for (int step = 0; step < 3000; ++step) {
    // Runs of one tag (as a structure's REMARK lines) now and then.
    const uint32_t tag = next() % 4 == 0 && !model.empty() ? model.back().first : next() % 64;
    const int value = static_cast<int>(next());
    // Odds per step: delete 1/8, clear 1/128 (case 1 then 1/16), set 1/4, add 1/2.
    switch (next() % 8) {
      case 0:  // a whole tag goes; the places behind it move
        obj.DeleteData(tag);
        // Mirrors DeleteData, which drops every item of the tag, not only the first.
        std::erase_if(model, [&](const auto& m) { return m.first == tag; });
        break;
      case 1:
        if (next() % 16 == 0) {
          obj.Clear();
          model.clear();
        }
        break;
      case 2:
      case 3: {  // set: the first item of the tag, or a new one
        obj.SetData<int>(tag, value);
        const auto first = std::find_if(model.begin(), model.end(), [&](const auto& m) { return m.first == tag; });
        if (first != model.end())
          first->second = value;
        else
          model.emplace_back(tag, value);
        break;
      }
      default:  // add: always a new item behind the others
        obj.AddData<int>(tag, value);
        model.emplace_back(tag, value);
    }
    // The full check over 64 tags runs every seventh step and once more after the loop.
    if (step % 7 == 0) expectAgrees(step);
  }
  expectAgrees(-1);
  // Both copies are read after obj is cleared, so they must hold their own items and index.
  Plain copy(obj);  // copies and assignments index their own items
  Plain assigned;
  assigned = obj;
  obj.Clear();
  for (const Plain* o : {&copy, &assigned})
    for (const auto& item : model) {
      const uint32_t tag = item.first;
      // For a repeated tag the expected value is that of the tag's first model entry, not of the
      // entry being visited.
      const auto first = std::find_if(model.begin(), model.end(), [&](const auto& m) { return m.first == tag; });
      EXPECT_EQ(o->GetData<int>(tag), first->second) << tag;
    }
}

TEST(GenericData, SmallAndLargeItemsKeepOrderValuesAndReferences) {
  // Flags and numbers are held in the store itself while it has room, the
  // rest on the heap: neither order, values, references nor copies show it.
  Plain obj;
  obj.SetData<bool>(1u, true);
  // This reference must keep naming tag 1's value after the list grows below.
  const bool& flag = obj.GetData<bool>(1u);
  obj.SetData<int>(2u, 7);
  obj.SetData<std::string>(3u, std::string(40, 's'));
  // Three items (a PDB atom's usual name, residue and ANISOU) need no list
  // of their own.
  EXPECT_EQ(obj.GetImpl()->Items().capacity(), 3u);
  obj.SetData<double>(4u, 2.5);
  obj.SetData<float>(5u, 1.5f);
  EXPECT_TRUE(obj.DeleteData(2u));
  // Tag 6 goes last in item order even though it reuses the room tag 2 left.
  obj.SetData<unsigned int>(6u, 9u);  // takes the room the deleted item left
  // Ten more items take the list past the three the store holds without one of its own.
  for (uint32_t tag = 10; tag < 20; ++tag) obj.AddData<bool>(tag, tag % 2 == 0);
  obj.SetData<bool>(1u, false);
  EXPECT_FALSE(flag);  // still the first item, after the list grew
  obj.SetData<bool>(1u, true);
  EXPECT_TRUE(flag);

  // Expected order: tag 2 was deleted, 6 follows 5, then 10 to 19.
  std::vector<uint32_t> tags{1, 3, 4, 5, 6};
  for (uint32_t tag = 10; tag < 20; ++tag) tags.push_back(tag);
  auto check = [&](const Plain& x) {
    EXPECT_EQ(Tags(x.GetDataItems()), tags);
    EXPECT_TRUE(x.GetData<bool>(1u));
    EXPECT_EQ(x.GetData<std::string>(3u), std::string(40, 's'));
    EXPECT_EQ(x.GetData<double>(4u), 2.5);
    EXPECT_EQ(x.GetData<float>(5u), 1.5f);
    EXPECT_EQ(x.GetData<unsigned int>(6u), 9u);
    for (uint32_t tag = 10; tag < 20; ++tag) EXPECT_EQ(x.GetData<bool>(tag), tag % 2 == 0) << tag;
  };
  check(obj);
  Plain copy(obj);
  check(copy);
  Plain assigned;
  // The assigned object's earlier tag 7 must vanish; check compares the whole tag list.
  assigned.SetData<bool>(7u, true);
  assigned = obj;
  check(assigned);
  for (uint32_t tag : tags) obj.DeleteData(tag);
  EXPECT_TRUE(obj.GetImpl()->Items().empty());
  // After every item is deleted, new items of several sizes can be stored again, in insertion
  // order.
  obj.SetData<bool>(1u, true);  // every room is free again
  obj.SetData<int>(2u, 3);
  obj.SetData<int>(3u, 4);
  EXPECT_EQ(Tags(obj.GetDataItems()), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(obj.GetData<int>(3u), 4);
}

TEST(GenericData, DeletionIsStableAndTagIteratorsFilter) {
  Plain obj;
  // Tags 5, 9, 5, 4, 9 with values tag*10, so tags 5 and 9 each appear twice.
  for (uint32_t tag : {5u, 9u, 5u, 4u, 9u}) obj.AddData<unsigned int>(tag, tag * 10);
  EXPECT_EQ(Tags(obj.GetDataItems(5)), (std::vector<uint32_t>{5, 5}));
  EXPECT_EQ(Tags(obj.GetDataItems(8)), std::vector<uint32_t>{});
  // Both items of tag 9 go, and the rest keep their relative order: 5, 5, 4.
  EXPECT_TRUE(obj.DeleteData(9u));
  EXPECT_EQ(Tags(obj.GetDataItems()), (std::vector<uint32_t>{5, 5, 4}));
  // The tag iterator yields the very items of the store.
  std::unique_ptr<KxIterBase<KxBaseData>> it(obj.GetDataItems(4));
  ASSERT_TRUE(it->IsValid());
  // The tag iterator hands out the stored item itself (Items()[2] is the tag 4 item), not a copy.
  EXPECT_EQ(&it->Current(), obj.GetImpl()->Items()[2]);
}

TEST(GenericData, AppendAndUpdateCloneItemsInOrder) {
  Plain a, b;
  a.SetData<int>(1u, 1);
  a.SetData<int>(2u, 2);
  b.SetData<int>(2u, 20);
  b.SetData<std::string>(3u, "three");

  Plain appended(a);
  // AppendData clones b's items behind a's without merging tags, so tag 2 appears twice.
  appended.AppendData(b);
  EXPECT_EQ(Tags(appended.GetDataItems()), (std::vector<uint32_t>{1, 2, 2, 3}));
  // Appending an object to itself copies only the four items present before the call: four become
  // eight.
  appended.AppendData(appended);
  EXPECT_EQ(Tags(appended.GetDataItems()), (std::vector<uint32_t>{1, 2, 2, 3, 1, 2, 2, 3}));

  // UpdateData leaves a with clones of b's items only; tag 1 is gone and tag 2 reads 20.
  a.UpdateData(b);
  EXPECT_EQ(Tags(a.GetDataItems()), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(a.GetData<int>(2u), 20);
  // The updated items are clones, not b's own item objects.
  EXPECT_NE(a.GetImpl()->Items()[0], b.GetImpl()->Items()[0]);
  a.UpdateData(a);
  EXPECT_EQ(Tags(a.GetDataItems()), (std::vector<uint32_t>{2, 3}));

  Plain none;
  // Updating from an object without data empties a.
  a.UpdateData(none);
  EXPECT_EQ(Tags(a.GetDataItems()), std::vector<uint32_t>{});
  // Appending an object without data does not create a store.
  none.AppendData(Plain());
  EXPECT_EQ(none.GetImpl(), nullptr);
}

TEST(GenericData, CopyAndAssignmentAreDeep) {
  Plain src;
  Box box;
  box.payload = 1;
  box.SetData<std::string>(1u, "inner");
  // The Box, with its own generic data, is held by value in src's item.
  src.SetData<Box>(10u, box);
  src.SetData<double>(11u, 2.0);

  Plain copy(src);
  // ValueOf gives a writable reference to the copy's held Box; changing it and its data must leave
  // src untouched.
  generic_data_detail::ValueOf<Box>(*copy.GetImpl()->FindData(10u)).payload = 2;
  generic_data_detail::ValueOf<Box>(*copy.GetImpl()->FindData(10u)).SetData<std::string>(1u, "changed");
  EXPECT_EQ(src.GetData<Box>(10u).payload, 1);
  EXPECT_EQ(src.GetData<Box>(10u).GetData<std::string>(1u), "inner");
  EXPECT_EQ(copy.GetImpl()->FindData(10u)->GetBaseValue()->GetData<std::string>(1u), "changed");

  Plain target;
  target.SetData<int>(99u, 1);
  // Remembered to show the assignment below fills the existing store instead of making a new one.
  KxBaseImpl* store = target.GetImpl();
  target = src;
  EXPECT_EQ(target.GetImpl(), store) << "the target's store is reused";
  EXPECT_EQ(Layout(target), Layout(src));
  // Self-assignment must not empty the store before copying from it.
  target = target;
  EXPECT_EQ(Layout(target), Layout(src));

  target = Plain();
  EXPECT_EQ(target.GetImpl(), store) << "assigning an object without data empties and keeps the store";
  EXPECT_TRUE(target.GetImpl()->Items().empty());

  std::unique_ptr<KxBase> heap(src.CreateCopy());
  EXPECT_EQ(Layout(*heap), Layout(src));
  // The move hands the heap store over and leaves the source without one.
  Plain moved(std::move(copy));
  EXPECT_EQ(copy.GetImpl(), nullptr);
  EXPECT_EQ(moved.GetData<double>(11u), 2.0);
}

// A store built in its object's room behaves as a heap store, and moves
// out of it clone (the room cannot change hands) and leave the source empty.
TEST(GenericData, StoresInTheObjectsOwnRoomCloneOnMoves) {
  Roomy roomy;
  // Room for a store exists inside the object, but it is built only with the first item.
  EXPECT_EQ(roomy.GetImpl(), nullptr) << "no store before the first item";
  roomy.SetData<bool>(1u, true);
  EXPECT_TRUE(roomy.StoreIsInRoom());
  for (uint32_t tag = 2; tag < 12; ++tag) roomy.SetData<std::string>(tag, "value " + std::to_string(tag));
  const auto layout = Layout(roomy);

  Roomy copied(roomy);
  // A copy of a Roomy builds its store on the heap, not in the copy's own room.
  EXPECT_TRUE(copied.GetImpl() && !copied.GetImpl()->IsInPlace()) << "base copies build on the heap";
  EXPECT_EQ(Layout(copied), layout);

  Plain target;
  target.SetData<int>(99u, 1);
  // Moving out of an in-room store clones its items into the target and leaves the source empty;
  // the target's earlier item 99 is gone.
  static_cast<KxBase&>(target) = std::move(static_cast<KxBase&>(roomy));
  EXPECT_EQ(Layout(target), layout);
  EXPECT_EQ(roomy.GetImpl(), nullptr);
  roomy.SetData<int>(5u, 7);
  // With its store moved out, the next item rebuilds the store in the same room.
  EXPECT_TRUE(roomy.StoreIsInRoom()) << "the room is reused after the move";

  Roomy constructed(std::move(roomy));
  EXPECT_EQ(roomy.GetImpl(), nullptr);
  ASSERT_NE(constructed.GetImpl(), nullptr);
  // Move construction also clones, and the new store is on the heap, not in constructed's room.
  EXPECT_FALSE(constructed.GetImpl()->IsInPlace());
  EXPECT_EQ(constructed.GetData<int>(5u), 7);

  // A heap store moved into an object with a store in its room replaces it.
  Roomy holder;
  holder.SetData<double>(3u, 1.5);
  Plain heap;
  heap.SetData<int>(4u, 8);
  KxBaseImpl* store = heap.GetImpl();
  static_cast<KxBase&>(holder) = std::move(static_cast<KxBase&>(heap));
  // A heap store moving into a Roomy is taken over as is, and the Roomy's in-room store with tag 3
  // is dropped.
  EXPECT_EQ(holder.GetImpl(), store);
  EXPECT_FALSE(holder.HasData(3u));
  EXPECT_EQ(holder.GetData<int>(4u), 8);

  Roomy other;
  other.SetData<int>(6u, 2);
  // Roomy's move assignment forwards to KxBase, so holder ends with only other's item and other
  // has no store.
  holder = std::move(other);
  EXPECT_EQ(holder.GetData<int>(6u), 2);
  EXPECT_FALSE(holder.HasData(4u));
  EXPECT_EQ(other.GetImpl(), nullptr);
}

TEST(GenericData, ArenaItemsKeepTheirSizeClassWhenOthersAreDeleted) {
  KxItemArena arena;
  {
    ArenaRoomy obj(arena);
    // Forty characters are longer than the string's in-object buffer, so the text has a buffer of
    // its own.
    const std::string longText(40, 'x');  // held outside the string object
    const float six[6] = {1, 2, 3, 4, 5, 6};
    // The address of the first item under a tag, used to see which room an item occupies.
    auto at = [&](uint32_t tag) { return static_cast<const void*>(obj.GetImpl()->FindData(tag)); };
    obj.SetData<std::string>(1u, "first");
    obj.SetArrayData<float>(2u, six, 6);
    obj.SetData<std::string>(3u, longText);
    obj.SetData<std::vector<double>>(4u, {1.0, 2.0});
    obj.SetData<int>(5u, 5);  // in the store itself
    obj.SetData<std::string>(6u, "past the arena places");
    // All the arena-placed items fit in one arena block.
    EXPECT_EQ(arena.NumBlocks(), 1u);
    // Rooms remembered to show later items of the same size reuse them.
    const void* arrayRoom = at(2u);
    const void* textRoom = at(3u);

    // The items behind move forward with their classes; the heap item that
    // moves into an arena place is still freed as a heap item.
    EXPECT_TRUE(obj.DeleteData(2u));
    EXPECT_TRUE(obj.DeleteData(6u));
    EXPECT_TRUE(obj.DeleteData(3u));
    EXPECT_TRUE(obj.DeleteData(5u));
    EXPECT_EQ((Layout(obj)), (std::vector<std::pair<uint32_t, uint64_t>>{
                                 {1u, KxTypeHashOf<std::string>::value},
                                 {4u, KxTypeHashOf<std::vector<double>>::value}}));
    // Freed rooms are taken again by items of their own size.
    obj.SetData<std::string>(7u, longText);
    // The new long-text item lands in the room the deleted long-text item left.
    EXPECT_EQ(at(7u), textRoom);
    obj.SetArrayData<float>(8u, six, 6);
    // Likewise the new six-float array takes the room of the deleted array.
    EXPECT_EQ(at(8u), arrayRoom);
    EXPECT_EQ(obj.GetData<std::string>(1u), "first");
    EXPECT_EQ(obj.GetData<std::string>(7u), longText);
    EXPECT_EQ(obj.GetData<std::vector<double>>(4u), (std::vector<double>{1.0, 2.0}));
    const auto& array = static_cast<const KxBaseDataTPtr<float*>&>(*obj.GetImpl()->FindData(8u));
    EXPECT_EQ(std::vector<float>(array.GetArray(), array.GetArray() + 6), std::vector<float>(six, six + 6));

    // Copies are made on the heap and outlive the arena's items.
    Plain copy;
    // UpdateData makes heap clones, so the copy must still read after obj is cleared.
    copy.UpdateData(obj);
    obj.Clear();
    EXPECT_TRUE(Layout(obj).empty());
    EXPECT_EQ(copy.GetData<std::string>(7u), longText);
    // The long text reuses a room freed by Clear, so the arena still has one block.
    obj.SetData<std::string>(9u, longText);  // a freed room, no new block
    EXPECT_EQ(arena.NumBlocks(), 1u);
  }
  // Released only after obj's scope has ended, since the object's items live in the arena;
  // afterwards no blocks remain.
  arena.Release();
  EXPECT_EQ(arena.NumBlocks(), 0u);
}

TEST(GenericData, ClassValuesAreAddedNotReplaced) {
  Plain obj;
  Box box;
  box.payload = 1;
  obj.AddData<Box>(3u, box);
  box.payload = 2;
  // A second AddData of a class value appends a new item; the first, with payload 1, is still the
  // one read.
  obj.AddData<Box>(3u, box);
  EXPECT_EQ(obj.GetImpl()->Items().size(), 2u);
  EXPECT_EQ(obj.GetData<Box>(3u).payload, 1);
  // Items holding a KxBase value expose it through GetBaseValue; plain values such as the int at
  // index 2 give null.
  EXPECT_NE(obj.GetImpl()->Items()[0]->GetBaseValue(), nullptr);
  obj.SetData<int>(4u, 0);
  EXPECT_EQ(obj.GetImpl()->Items()[2]->GetBaseValue(), nullptr);
}

TEST(GenericData, ArrayItemsOwnTheirCopy) {
  Plain obj;
  const int values[] = {1, 2, 3};
  ASSERT_TRUE(obj.SetArrayData<int>(6u, values, 3));
  KxBaseData* item = obj.GetImpl()->FindData(6u);
  EXPECT_EQ(item->GetType(), KxTypeHashes::IntArray);
  EXPECT_EQ(item->GetSize(), 3u);
  auto& array = static_cast<KxBaseDataTPtr<int*>&>(*item);
  // The array is copied in, so the item never points at the caller's buffer.
  EXPECT_NE(array.GetArray(), values);
  EXPECT_EQ(array.GetArray()[2], 3);

  Plain copy(obj);
  const float floats[] = {0.5f};
  ASSERT_TRUE(obj.SetArrayData<int>(6u, values + 1, 2));
  // A refill of the same element type reuses the item object, so the earlier pointer and reference
  // stay valid.
  EXPECT_EQ(obj.GetImpl()->FindData(6u), item) << "refilled in place";
  EXPECT_EQ(array.GetSize(), 2u);
  EXPECT_EQ(array.GetArray()[0], 2);
  // The copy made before the refill keeps its own elements, starting with 1.
  EXPECT_EQ(static_cast<KxBaseDataTPtr<int*>&>(*copy.GetImpl()->FindData(6u)).GetArray()[0], 1);

  // Both a null source with count 4 and a zero count with data leave the array empty with a null
  // pointer.
  for (auto [data, count] : {std::pair<const int*, uint32_t>{nullptr, 4}, {values, 0}}) {
    ASSERT_TRUE(obj.SetArrayData<int>(6u, data, count));
    EXPECT_EQ(array.GetSize(), 0u);
    EXPECT_EQ(array.GetArray(), nullptr);
  }
  ASSERT_TRUE(obj.SetArrayData<float>(7u, floats, 1));
  EXPECT_EQ(obj.GetImpl()->FindData(7u)->GetType(), KxTypeHashes::FloatArray);

  // Half-precision arrays made without data are zero.
  KxBaseDataTPtr<KxPlatform::KxHalfFloat*> halves(1u, nullptr, 3);
  EXPECT_EQ(halves.GetSize(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(halves.GetArray()[i].Bits(), 0);
  KxBaseDataTPtr<unsigned int*> none(1u, nullptr, 0);
  EXPECT_EQ(none.GetArray(), nullptr);
  // Copying an empty array gives an empty array.
  std::unique_ptr<KxBaseData> noneCopy(none.CreateCopy());
  EXPECT_EQ(noneCopy->GetSize(), 0u);
}

// Short arrays live in the item, longer ones on the heap; refills cross the
// boundary both ways and copies never share the elements.
TEST(GenericData, ShortAndLongArraysKeepTheirValuesAcrossRefills) {
  using Ints = KxBaseDataTPtr<unsigned int*>;
  // The largest element count an item holds inline; longer arrays go to the heap.
  constexpr uint32_t kShort = Ints::kInlineCount;
  static_assert(kShort >= 6, "six ANISOU factors fit in the item");
  std::vector<unsigned int> values(2 * kShort + 3);
  // Elements have the top bit set and differ by 7, so misplaced or mis-copied elements show.
  for (size_t i = 0; i < values.size(); ++i) values[i] = 0x80000000u + static_cast<unsigned int>(i) * 7u;

  Plain obj;
  // Filled from values[0]; every later refill starts at values[1].
  ASSERT_TRUE(obj.SetArrayData<unsigned int>(9u, values.data(), kShort));
  auto& array = static_cast<Ints&>(*obj.GetImpl()->FindData(9u));
  size_t prevStart = 0;
  uint32_t prevCount = kShort;
  // Counts that cross the inline limit both ways: kShort+1 (heap), 1 (inline), 2*kShort+2 (heap),
  // kShort (inline), 0 (empty), and so on.
  for (uint32_t count : {kShort + 1, 1u, uint32_t(values.size() - 1), kShort, 0u, kShort - 1, kShort + 1, 6u}) {
    SCOPED_TRACE(count);
    // A copy taken before the refill, checked afterwards against the previous fill.
    Plain before(obj);
    ASSERT_TRUE(obj.SetArrayData<unsigned int>(9u, values.data() + 1, count));
    EXPECT_EQ(&static_cast<Ints&>(*obj.GetImpl()->FindData(9u)), &array) << "refilled in place";
    ASSERT_EQ(array.GetSize(), count);
    // Only counts from 1 to kShort are inline; an empty array is neither inline nor on the heap.
    EXPECT_EQ(array.IsInline(), count > 0 && count <= kShort);
    EXPECT_TRUE(count == 0 ? array.GetArray() == nullptr
                           : std::equal(array.GetArray(), array.GetArray() + count, values.begin() + 1));
    Plain copy(obj);
    const auto& copied = static_cast<const Ints&>(*copy.GetImpl()->FindData(9u));
    ASSERT_EQ(copied.GetSize(), count);
    if (count) {
      // A copy never shares elements with the original, inline or not.
      EXPECT_NE(copied.GetArray(), array.GetArray());
    }
    EXPECT_TRUE(std::equal(copied.GetArray(), copied.GetArray() + count, values.begin() + 1));
    const auto& old = static_cast<const Ints&>(*before.GetImpl()->FindData(9u));
    ASSERT_EQ(old.GetSize(), prevCount) << "a copy keeps its elements after the original is refilled";
    // The first pass compares against values from index 0, later passes from index 1.
    EXPECT_TRUE(std::equal(old.GetArray(), old.GetArray() + prevCount, values.begin() + prevStart));
    prevStart = 1, prevCount = count;
  }
  // Unset elements of a short array are default-initialised as on the heap.
  Ints doubles(1u, nullptr, 1);
  EXPECT_TRUE(doubles.IsInline());
  static_assert(KxBaseDataTPtr<double*>::kInlineCount >= 3, "a point fits in the item");
}

TEST(GenericData, NameFormsRegisterAndTranslateTheName) {
  Plain obj;
  // The name form registers the name, so KxGetTagId returns the same id afterwards.
  ASSERT_TRUE(obj.SetData<bool>("gd.flag", true));
  const uint32_t id = KxGetTagId("gd.flag");
  EXPECT_TRUE(obj.GetData<bool>(id));
  EXPECT_TRUE(obj.HasData("gd.flag"));
  EXPECT_TRUE(obj.DeleteData("gd.flag"));
  EXPECT_FALSE(obj.HasData(id));
  // A null name maps to tag 0 instead of failing.
  ASSERT_TRUE(obj.SetData<int>(static_cast<const char*>(nullptr), 4));
  EXPECT_EQ(obj.GetData<int>(0), 4) << "a null name is tag 0";
}

TEST(GenericData, FormatAccessors) {
  Plain obj;
  kxtest::StderrCapture err;
  // A missing uint reads as 0 through the returned pointer.
  EXPECT_EQ(*KxGetUIntDataByName(obj, "gd.count"), 0u);
  EXPECT_EQ(KxGetStringDataByName(obj, "gd.text"), "");
  EXPECT_TRUE(KxSetUIntDataByName(obj, "gd.count", 12));
  EXPECT_TRUE(KxSetStringDataByName(obj, "gd.text", "hello"));
  EXPECT_EQ(*KxGetUIntDataByName(obj, "gd.count"), 12u);
  EXPECT_EQ(KxGetUIntData(obj, KxGetTagId("gd.count")), 12u);
  EXPECT_EQ(KxGetStringDataByName(obj, "gd.text"), "hello");
  EXPECT_TRUE(KxSetBoolData(obj, 20u, true));
  EXPECT_TRUE(KxSetDoubleVectorData(obj, 21u, {1.0, 2.0}));
  // A second vector set replaces the whole vector, leaving just {3.0}.
  EXPECT_TRUE(KxSetDoubleVectorData(obj, 21u, {3.0}));
  EXPECT_EQ(obj.GetData<std::vector<double>>(21u), std::vector<double>{3.0});
  const unsigned int ids[] = {4, 5};
  EXPECT_TRUE(KxSetUIntArrayData(obj, 22u, ids, 2));
  EXPECT_EQ(obj.GetImpl()->FindData(22u)->GetType(), KxTypeHashes::UIntArray);
  EXPECT_EQ(err.Text(), "");

  // Five mismatches follow: uint on a bool, uint on a string, string on a uint, double vector on a
  // bool, uint array on a double vector.
  EXPECT_EQ(KxGetUIntData(obj, 20u), 0u);
  EXPECT_EQ(*KxGetUIntDataByName(obj, "gd.text"), 0u);
  EXPECT_EQ(KxGetStringDataByName(obj, "gd.count"), "");
  EXPECT_FALSE(KxSetDoubleVectorData(obj, 20u, {}));
  EXPECT_FALSE(KxSetUIntArrayData(obj, 21u, ids, 1));
  EXPECT_EQ(err.CountStartingWith(kMismatch), 5);
  EXPECT_TRUE(KxGetEmptyDoubleVector().empty());
  // A read of a missing string returns a reference to the one shared empty string.
  EXPECT_EQ(&KxGetEmptyString(), &obj.GetData<std::string>(12345u));
}

TEST(GenericData, CachedTagIds) {
  EXPECT_EQ(KxChem::KxMCMolRotorCartTag(), KxGetTagId("KxMCMolRotorCart"));
  // Repeated calls return the same cached id.
  EXPECT_EQ(KxChem::KxMCMolRotorCartTag(), KxChem::KxMCMolRotorCartTag());
  EXPECT_EQ(KxChem::KxMDLParityTag(), KxGetTagId("MDLParity"));
  EXPECT_NE(KxChem::KxMDLParityTag(), KxChem::KxMCMolRotorCartTag());
}

// The least a type needs for KxHasIdx: a GetIdx method.
struct Indexed {
  uint32_t idx;
  uint32_t GetIdx() const { return idx; }
};

TEST(GenericData, HasIdxAcceptsOnlyItsIndex) {
  KxChem::KxHasIdx<Indexed> four(4);
  std::unique_ptr<KxUnaryPredicate<Indexed>> copy(four.CreateCopy());
  // The original predicate and its copy accept only index 4, including at the ends of the unsigned
  // range.
  for (uint32_t i : {0u, 3u, 4u, 5u, 4294967295u}) {
    EXPECT_EQ(four(Indexed{i}), i == 4) << i;
    EXPECT_EQ((*copy)(Indexed{i}), i == 4) << i;
  }
  KxEqualTag tag(9);
  KxBaseDataT<int> item(9u, 0);
  std::unique_ptr<KxUnaryPredicate<KxBaseData>> tagCopy(tag.CreateCopy());
  EXPECT_TRUE((*tagCopy)(item));
  item.SetTag(8);
  // KxEqualTag compares against the item's current tag, so a changed tag no longer matches.
  EXPECT_FALSE(tag(item));
}

// Reference values held as doubles, exported in any precision.
class FakeConverter : public KxBaseDataConvertorBase {
 public:
  explicit FakeConverter(std::vector<double> v) : values_(std::move(v)) {}
  // An empty value list stands for "no reference", so every export then fails.
  bool HasReference() const override { return !values_.empty(); }
  bool GetReferenceConf(double*, uint32_t) const override { return false; }
  bool GetReferenceConf(float*, uint32_t) const override { return false; }
  bool GetReferenceConf(KxPlatform::KxHalfFloat*, uint32_t) const override { return false; }
  bool GetReferenceAtomCoords(std::vector<double>&, const std::vector<uint32_t>&) const override { return false; }
  bool GetReferenceAtomCoords(std::vector<float>&, const std::vector<uint32_t>&) const override { return false; }
  bool GetReferenceAtomCoords(std::vector<KxPlatform::KxHalfFloat>&,
                              const std::vector<uint32_t>&) const override {
    return false;
  }
  bool GetReferenceCoords(std::vector<double>& out) const override { return Export(out); }
  bool GetReferenceCoords(std::vector<float>& out) const override { return Export(out); }
  bool GetReferenceCoords(std::vector<KxPlatform::KxHalfFloat>& out) const override { return Export(out); }
  uint32_t GetCoordType() const override { return 2; }
  uint32_t NumReferenceConfs() const override { return 1; }

 private:
  template <class T>
  bool Export(std::vector<T>& out) const {
    // Each double is converted to the requested element type; nothing is written on failure.
    if (values_.empty()) return false;
    out.assign(values_.begin(), values_.end());
    return true;
  }
  std::vector<double> values_;
};

TEST(GenericData, RotorCartDataIsReplacedInTheWantedPrecision) {
  const uint32_t tag = KxChem::KxMCMolRotorCartTag();
  auto converter = std::make_shared<FakeConverter>(std::vector<double>{1.0, 2.5, -4.0});
  Plain mol;
  // With no item under the tag there is nothing to replace, so the call fails and adds nothing.
  EXPECT_FALSE(KxSetRotorCartData<double>(mol, converter)) << "nothing to replace";
  EXPECT_FALSE(mol.HasData(tag));

  const float stored[] = {9.f};
  mol.SetArrayData<float>(tag, stored, 1);
  mol.SetData<int>(5u, 1);
  // Two items of different types under the tag; the replacement must remove both.
  mol.AddData<int>(tag, 0);  // every item under the tag goes
  ASSERT_TRUE(KxSetRotorCartData<double>(mol, converter));
  // The new double array is appended after the surviving tag 5 item, not put where the old items
  // were.
  EXPECT_EQ(Layout(mol), (std::vector<std::pair<uint32_t, uint64_t>>{{5u, KxTypeHashes::Int},
                                                                     {tag, KxTypeHashes::DoubleArray}}));
  auto& doubles = static_cast<KxBaseDataTPtr<double*>&>(*mol.GetImpl()->FindData(tag));
  ASSERT_EQ(doubles.GetSize(), 3u);
  EXPECT_EQ(doubles.GetArray()[1], 2.5);

  // Each call replaces the array with one of the requested precision, shown by the item's type
  // hash.
  ASSERT_TRUE(KxSetRotorCartData<KxPlatform::KxHalfFloat>(mol, converter));
  EXPECT_EQ(mol.GetImpl()->FindData(tag)->GetType(), KxTypeHashes::HalfFloatArray);
  ASSERT_TRUE(KxSetRotorCartData<float>(mol, converter));
  auto& floats = static_cast<KxBaseDataTPtr<float*>&>(*mol.GetImpl()->FindData(tag));
  EXPECT_EQ(floats.GetArray()[2], -4.0f);

  // A converter without reference values, or none at all, makes the call fail.
  EXPECT_FALSE(KxSetRotorCartData<double>(mol, std::make_shared<FakeConverter>(std::vector<double>{})));
  EXPECT_FALSE(KxSetRotorCartData<double>(mol, nullptr));
  // After the failed calls the same float item is still in place.
  EXPECT_EQ(mol.GetImpl()->FindData(tag), &floats) << "a failed export changes nothing";
}

TEST(GenericData, HolderWalksVisitEveryHolderInOrder) {
  const uint32_t holderTag = KxGetTagId("gd.holder");
  const uint32_t a = KxGetTagId("gd.a"), b = KxGetTagId("gd.b");
  Plain owner;
  EXPECT_FALSE(KxHasHolderItems(owner, holderTag));
  EXPECT_FALSE(std::unique_ptr<KxIterBase<KxBaseData>>(KxGetHolderItems(owner, holderTag))->IsValid());

  Holder first, second, empty;
  first.AddData<std::string>(a, "1");
  first.AddData<std::string>(b, "2");
  second.AddData<std::string>(a, "3");
  // A holder with no items counts as a holder but does not make KxHasHolderItems true.
  owner.AddData<Holder>(holderTag, empty);
  EXPECT_FALSE(KxHasHolderItems(owner, holderTag));
  // An unrelated item between the holders; the walks pass over it.
  owner.SetData<int>(holderTag + 1, 0);
  owner.AddData<Holder>(holderTag, first);
  owner.AddData<Holder>(holderTag, second);
  EXPECT_TRUE(KxHasHolderItems(owner, holderTag));
  // Items come holder by holder: first's a and b, then second's a.
  EXPECT_EQ(Tags(KxGetHolderItems(owner, holderTag)), (std::vector<uint32_t>{a, b, a}));

  std::unique_ptr<KxIterBase<KxChem::KxSDDataPair>> pairs(KxGetHolderPairs(owner, holderTag));
  std::vector<std::string> text;
  for (; pairs->IsValid(); pairs->Next()) text.push_back(pairs->Current().tag + "=" + pairs->Current().value);
  // Pairs carry the registered tag name and the string value.
  EXPECT_EQ(text, (std::vector<std::string>{"gd.a=1", "gd.b=2", "gd.a=3"}));

  // An item under the holder tag that is not a holder is passed over.
  Plain other;
  // An int under the holder tag lacks the TagData hash, so it is not walked.
  other.SetData<int>(holderTag, 5);
  EXPECT_FALSE(KxHasHolderItems(other, holderTag));
}

TEST(GenericData, HolderPairsOfNonStringItemsAreEmptyAfterAWarning) {
  const uint32_t holderTag = KxGetTagId("gd.holder2");
  Holder h;
  // A non-string item in a holder yields a pair with an empty value and one mismatch warning.
  h.AddData<int>(KxGetTagId("gd.num"), 4);
  Plain owner;
  owner.AddData<Holder>(holderTag, h);
  kxtest::StderrCapture err;
  std::unique_ptr<KxIterBase<KxChem::KxSDDataPair>> pairs(KxGetHolderPairs(owner, holderTag));
  ASSERT_TRUE(pairs->IsValid());
  EXPECT_EQ(pairs->Current().tag, "gd.num");
  EXPECT_EQ(pairs->Current().value, "");
  EXPECT_EQ(err.Lines(), std::vector<std::string>{kMismatch});
}

TEST(BinaryTags, PredefinedNamesAndIds) {
  struct Case {
    const char* name;
    int64_t length;
    uint8_t id;
  };
  // Names must match exactly within `length` bytes: a nine-byte prefix, a zero or negative length,
  // other letter case, an unknown name and a null name all give 0.
  const Case cases[] = {
      {"KxBasePOD", 9, 1},         {"KxMolBase", 9, 10},
      {"MDLParity", 9, 27},        {"KxBondStereo", 12, 28},
      {"KxMCMolRotorCart", 16, 39}, {"zstdKxMCMolBase", 15, 55},
      {"KxPrimarySubSearchScreen", 24, 56},
      {"KxMolTitleX", 10, 25},     // only `length` bytes count
      {"KxMolTitle", 9, 0},        {"KxMolTitle", 0, 0},
      {"kxmoltitle", 10, 0},       {"KxUnknownKxBData", 16, 0},
      {nullptr, 5, 0},             {"KxMolTitle", -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KxBGetPredefinedTagId(c.name, c.length), c.id) << (c.name ? c.name : "(null)") << " " << c.length;
    EXPECT_EQ(KxBIsPredefinedTag(c.name, c.length), c.id != 0);
  }
  char buffer[1024];
  int named = 0;
  // Every id with a name must map back to itself through its name and length.
  for (uint32_t id = 0; id < 256; ++id) {
    KxBGetPredefinedTagName(buffer, id);
    if (buffer[0] == '\0') {
      // Unnamed ids are 0, 2 to 9 and above 56.
      EXPECT_TRUE(id == 0 || (id >= 2 && id <= 9) || id > 56) << id;
      continue;
    }
    ++named;
    EXPECT_EQ(KxBGetPredefinedTagId(buffer, static_cast<int64_t>(std::strlen(buffer))), id) << buffer;
  }
  // Ids 1 and 10 to 56 carry names: 1 + 47 = 48.
  EXPECT_EQ(named, 48);
}

}  // namespace
