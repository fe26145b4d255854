/*
 * Tests the iterator kinds over small Item objects. Every index kind is built over the same Data
 * and driven through shared table-driven tests, while the predicate, forwarding, concatenation,
 * empty, const and standard-container kinds get their own tests. Rest and All read values by
 * walking with IsValid and Next, so most expectations are value lists. Static asserts tie each
 * cached kind's size to its cache block. Iterators are deleted through unique_ptr or by hand, and
 * KxCountItems takes ownership of whatever it is given.
 */
#include "system/iterator.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/error_handler.h"
#include "system/iterator_kinds.h"
#include "system/predicate.h"
#include "test_support.h"

namespace {

using namespace KxSystem;

// Element type for every test: value is what the walks record, deleted serves the NotDeleted test,
// and CreateCopy is what KxVectorOwnedPtrIter calls when it copies its elements.
struct Item {
  int value = 0;
  bool deleted = false;
  bool IsDeleted() const { return deleted; }
  Item* CreateCopy() const { return new Item(*this); }
};

// Accepts even values. CreateCopy is needed because the predicate kinds copy their predicate on
// construction and on CreateCopy, then delete those copies.
class IsEven : public KxUnaryPredicate<Item> {
 public:
  bool operator()(const Item& x) const override { return x.value % 2 == 0; }
  IsEven* CreateCopy() const override { return new IsEven(); }
};

// Maps an index to an item of a fixed array: a function object holding one
// pointer, like the neighbour function of an atom.
class PickFrom : public KxUnaryFunction<int*, Item*> {
 public:
  explicit PickFrom(Item* base) : base_(base) {}
  // Index i maps to base_ + i, so index list 0..n-1 yields items of value 1..n.
  Item* operator()(int* const& i) const override { return base_ + *i; }
  PickFrom* CreateCopy() const override { return new PickFrom(*this); }

 private:
  Item* base_;
};

struct Derived : Item {};

// The small kinds must fit the cache blocks they are taken from.
static_assert(sizeof(KxEmptyIter<Item>) == 8);
// A vtable pointer, the 32-bit index padded to 8, and the container pointer make 24 bytes on a
// 64-bit target, with the cache base adding nothing.
static_assert(sizeof(KxVectorPtrIter<Item>) == 24);
static_assert(sizeof(KxDequePtrIter<Item>) == 24);
// The 32-bit count adds another padded 8 bytes: 8 + 8 + 8 + 8 = 32.
static_assert(sizeof(KxPtrArrayIter<Item>) == 32);
static_assert(sizeof(KxDequePtrCacheIter<Item>) == 32);
// The vector is held by value and takes the 24 bytes after the vtable pointer and the index.
static_assert(sizeof(KxVectorPtrCacheIter<Item>) == 40);
// PickFrom holds a vtable pointer and base_, 16 bytes. That gives 8 + 8 + 16 + 8 = 40 here and 8 +
// 16 + 8 = 32 for the forwarding kind, which is the block kDerefBlock picks for F up to 16 bytes.
static_assert(sizeof(KxDerefVectorPtrIter<PickFrom>) == 40);
static_assert(sizeof(KxDerefPtrIter<KxChem::Cast<Derived*, Item*>>) == 24);
static_assert(sizeof(KxDerefPtrIter<PickFrom>) == 32);

// Values from where the iterator stands to the end.
std::vector<int> Rest(KxIterBase<Item>& it) {
  std::vector<int> out;
  // Current is read only while IsValid holds, since no kind but the empty one checks.
  for (; it.IsValid(); it.Next()) out.push_back(it.Current().value);
  return out;
}

std::vector<int> All(KxIterBase<Item>& it) {
  // Rewinding first makes the result independent of where the iterator stood.
  it.SeekFirst();
  return Rest(it);
}

// Items 1..n reachable through every container an index kind can walk.
struct Data {
  explicit Data(int n) {
    for (int i = 0; i < n; ++i) {
      items.push_back(Item{i + 1});
      indices.push_back(i);
    }
    // Pointers are taken in a second loop, once items and indices have stopped growing; a
    // reallocating push_back would leave earlier pointers dangling.
    for (int i = 0; i < n; ++i) {
      ptrs.push_back(&items[i]);
      index_ptrs.push_back(&indices[i]);
    }
    // The deque holds the same item pointers, so every kind reports values 1..n.
    dq.assign(ptrs.begin(), ptrs.end());
  }
  std::vector<Item> items;
  std::vector<int> indices;
  std::vector<Item*> ptrs;
  std::vector<int*> index_ptrs;
  std::deque<Item*> dq;
};

// make builds a kind over a Data and the caller owns the result. copy_stands_on_first marks the
// owned-pointer kind, whose copy starts from its first element.
struct IndexKind {
  const char* name;
  std::function<KxIterBase<Item>*(Data&)> make;
  bool copy_stands_on_first = false;
};

const std::vector<IndexKind>& IndexKinds() {
  static const std::vector<IndexKind> kinds = {
      {"VectorPtr", [](Data& d) { return new KxVectorPtrIter<Item>(d.ptrs); }},
      {"Vector", [](Data& d) { return new KxVectorIter<Item>(d.items); }},
      {"VectorPtrCache", [](Data& d) { return new KxVectorPtrCacheIter<Item>(d.ptrs); }},
      {"VectorCacheBorrowed", [](Data& d) { return new KxVectorCacheIter<Item>(&d.items, false); }},
      {"VectorCacheOwned",
       [](Data& d) { return new KxVectorCacheIter<Item>(new std::vector<Item>(d.items), true); }},
      {"PtrArray", [](Data& d) { return new KxPtrArrayIter<Item>(d.ptrs.data(), uint32_t(d.ptrs.size())); }},
      {"DequePtr", [](Data& d) { return new KxDequePtrIter<Item>(d.dq); }},
      {"DequePtrCache", [](Data& d) { return new KxDequePtrCacheIter<Item>(new std::deque<Item*>(d.dq), true); }},
      {"DerefVectorPtr",
       [](Data& d) { return new KxDerefVectorPtrIter<PickFrom>(PickFrom(d.items.data()), d.index_ptrs); }},
      {"VectorOwnedPtr",
       [](Data& d) {
         std::vector<Item*> own;
         // The owned kind deletes its elements, so it gets fresh copies rather than pointers into
         // d.items.
         for (const Item& i : d.items) own.push_back(i.CreateCopy());
         return new KxVectorOwnedPtrIter<Item>(std::move(own));
       },
       true},
  };
  return kinds;
}

TEST(IndexIterators, WalkMoveAndWrapAroundAlike) {
  for (const IndexKind& kind : IndexKinds()) {
    SCOPED_TRACE(kind.name);
    Data d(5);
    std::unique_ptr<KxIterBase<Item>> it(kind.make(d));
    EXPECT_EQ(Rest(*it), (std::vector<int>{1, 2, 3, 4, 5})) << "a new iterator stands on the first element";

    it->SeekLast();
    ASSERT_TRUE(it->IsValid());
    EXPECT_EQ(it->Current().value, 5);
    // Next from index 4 gives 5, the element count, which is past the end; Prev returns to 4.
    EXPECT_FALSE(it->Next().IsValid());
    EXPECT_EQ(it->Prev().Current().value, 5);

    // Prev on the first element wraps the index; Next comes back.
    it->SeekFirst().Prev();
    EXPECT_FALSE(it->IsValid());
    // Index 0 minus 1 wraps to 2^32 - 1, which is not below any count; one Next wraps it back to
    // 0.
    EXPECT_EQ(dynamic_cast<KxOffsetIterBase<Item>&>(*it).GetIndex(), 0xFFFFFFFFu);
    ASSERT_TRUE(it->Next().IsValid());
    EXPECT_EQ(it->Current().value, 1);

    // From index 0, Advance(3) reaches 3 (value 4). Advance(-2) then adds 0xFFFFFFFE and lands on
    // index 1 (value 2).
    EXPECT_EQ(it->Advance(3).Current().value, 4);
    EXPECT_EQ(it->Advance(-2).Current().value, 2) << "Advance(-2) is Backward(2)";
    EXPECT_EQ(it->Retreat(-2).Current().value, 4) << "Retreat(-2) is Forward(2)";
    EXPECT_EQ(it->Retreat(2).Current().value, 2);
    EXPECT_EQ(it->Forward(1).Current().value, 3);
    EXPECT_EQ(it->Backward(1).CurrentPtr()->value, 2);
    EXPECT_EQ(it->Target(), it->CurrentPtr());
    // From index 1, Forward(10) reaches 11, and Backward(10) subtracts back to 1.
    EXPECT_FALSE(it->Forward(10).IsValid());
    EXPECT_EQ(it->Backward(10).Current().value, 2) << "no bound is tested while moving";

    // At index 2, value 3, every kind's copy stands there too except the owned-pointer kind.
    it->SeekFirst().Forward(2);
    std::unique_ptr<KxIterBase<Item>> copy(it->CreateCopy());
    ASSERT_TRUE(copy->IsValid());
    EXPECT_EQ(copy->Current().value, kind.copy_stands_on_first ? 1 : 3);
    copy->Next();
    EXPECT_EQ(it->Current().value, 3) << "the copy moves independently";
    // Deleting the original must leave the copy's storage intact, whether that storage is borrowed
    // from d or owned by the copy.
    it.reset();
    EXPECT_EQ(All(*copy), (std::vector<int>{1, 2, 3, 4, 5})) << "the copy outlives the original";
  }
}

TEST(IndexIterators, EmptyContainerIsNeverValid) {
  for (const IndexKind& kind : IndexKinds()) {
    SCOPED_TRACE(kind.name);
    Data d(0);
    std::unique_ptr<KxIterBase<Item>> it(kind.make(d));
    EXPECT_FALSE(it->IsValid());
    it->SeekLast();
    // With no elements, SeekLast computes 0 - 1.
    EXPECT_EQ(dynamic_cast<KxOffsetIterBase<Item>&>(*it).GetIndex(), 0xFFFFFFFFu);
    EXPECT_FALSE(it->IsValid());
    EXPECT_FALSE(it->Next().IsValid());
  }
}

TEST(IndexIterators, NoContainerAttachedIsNeverValid) {
  Item item{1};
  // Each kind accepts a null container, and IsValid tests the pointer first. The PtrArray count of
  // 3 shows that the null array alone makes it invalid.
  std::unique_ptr<KxIterBase<Item>> its[] = {
      std::make_unique<KxVectorIter<Item>>(static_cast<std::vector<Item>*>(nullptr)),
      std::unique_ptr<KxIterBase<Item>>(new KxPtrArrayIter<Item>(nullptr, 3)),
      std::unique_ptr<KxIterBase<Item>>(new KxDequePtrIter<Item>(static_cast<const std::deque<Item*>*>(nullptr))),
      std::unique_ptr<KxIterBase<Item>>(
          new KxDerefVectorPtrIter<PickFrom>(PickFrom(&item), static_cast<const std::vector<int*>*>(nullptr))),
  };
  for (auto& it : its) {
    EXPECT_FALSE(it->IsValid());
    EXPECT_FALSE(it->SeekLast().IsValid());
  }
}

TEST(VectorOwnedPtrIter, CopyHoldsCopiesOfTheElementsAndStandsOnTheFirst) {
  std::vector<Item*> own = {new Item{10}, new Item{20}, new Item{30}};
  auto* it = new KxVectorOwnedPtrIter<Item>(own);
  // Index 2; the copy ignores the position.
  it->Next().Next();
  std::unique_ptr<KxIterBase<Item>> copy(it->CreateCopy());
  EXPECT_EQ(copy->Current().value, 10) << "not the third element";
  EXPECT_NE(copy->CurrentPtr(), own[0]) << "elements are copied, not shared";
  // The copy made its own Items through Item::CreateCopy.
  delete it;  // deletes the originals; the copy's elements live on
  EXPECT_EQ(All(*copy), (std::vector<int>{10, 20, 30}));
}

TEST(CacheIterators, CopyOwnsItsOwnContainer) {
  std::vector<Item> items = {Item{1}, Item{2}};
  std::deque<Item*> dq = {&items[0], &items[1]};
  auto* vit = new KxVectorCacheIter<Item>(&items, false);
  auto* dit = new KxDequePtrCacheIter<Item>(&dq, false);
  // Each copy gets a new container, copied from the borrowed one and marked as owned.
  std::unique_ptr<KxIterBase<Item>> vcopy(vit->CreateCopy());
  std::unique_ptr<KxIterBase<Item>> dcopy(dit->CreateCopy());
  delete vit;
  delete dit;
  items[0].value = 99;  // the borrowed containers change; the copies walk their own
  dq.clear();
  EXPECT_EQ(All(*vcopy), (std::vector<int>{1, 2}));
  EXPECT_EQ(vcopy->SeekFirst().CurrentPtr()->value, 1);
  EXPECT_EQ(dcopy->SeekLast().CurrentPtr(), &items[1]) << "the deque copy holds the same pointers";
}

TEST(PredVectorPtrIter, WalksTheAcceptedEntriesBothWays) {
  Data d(6);
  // The constructor scans from index 0 and stops on value 2, the first even value.
  KxPredVectorPtrIter<KxUnaryPredicate<Item>> it(d.ptrs, IsEven());
  EXPECT_EQ(it.Current().value, 2);
  EXPECT_EQ(Rest(it), (std::vector<int>{2, 4, 6}));
  it.SeekLast();
  EXPECT_EQ(it.Current().value, 6);
  EXPECT_EQ(it.Prev().Current().value, 4);
  // Advance takes the StepMoves path and calls Prev once, and Prev skips the odd 3.
  EXPECT_EQ(it.Advance(-1).Current().value, 2) << "Advance(-1) is Backward(1)";
  EXPECT_FALSE(it.Prev().IsValid()) << "the index wraps below 0 and the walk ends";
  // Each of the two Next calls skips one odd value: 2 to 4 to 6.
  EXPECT_EQ(it.SeekFirst().Forward(2).Current().value, 6);
  // Retreat(-1) is Forward(1), and Next from 6 runs off the end.
  EXPECT_EQ(it.Retreat(-1).IsValid(), false);

  it.SeekFirst();
  // The copy shares the borrowed vector but owns a fresh predicate copy.
  std::unique_ptr<KxIterBase<Item>> copy(it.CreateCopy());
  copy->Next();
  EXPECT_EQ(copy->Current().value, 4);
  EXPECT_EQ(it.Current().value, 2);
}

TEST(PredVectorPtrIter, AcceptingNothingRestsOnTheLastEntry) {
  Data d(3);
  d.items[1].value = 3;  // 1, 3, 3: no even value
  // The scan runs to index 3, the size, and the constructor pulls it back to 2.
  KxPredVectorPtrIter<KxUnaryPredicate<Item>> it(d.ptrs, IsEven());
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.GetIndex(), 2u);
  EXPECT_EQ(it.SeekFirst().IsValid(), false);
  EXPECT_EQ(it.GetIndex(), 3u) << "SeekFirst makes no final correction";

  std::vector<Item*> none;
  KxPredVectorPtrIter<KxUnaryPredicate<Item>> empty(none, IsEven());
  EXPECT_FALSE(empty.IsValid());
  // With no entries, the constructor's correction computes 0 - 1.
  EXPECT_EQ(empty.GetIndex(), 0xFFFFFFFFu);
  EXPECT_EQ(empty.SeekFirst().IsValid(), false);
  // SeekFirst sets 0, and ScanForward stops at once because 0 is not below the size 0.
  EXPECT_EQ(empty.GetIndex(), 0u);
  EXPECT_FALSE(empty.SeekLast().IsValid());
}

TEST(PredVectorPtrIter, NullEntryEndsTheWalk) {
  Data d(6);
  d.ptrs[2] = nullptr;  // 1, 2, null, 4, 5, 6
  KxPredVectorPtrIter<KxUnaryPredicate<Item>> it(d.ptrs, IsEven());
  // Next from value 2 moves to index 2; the null there ends the skipping loop, and IsValid rejects
  // null.
  EXPECT_EQ(Rest(it), (std::vector<int>{2})) << "stops at the null entry, though 4 and 6 follow";
  EXPECT_EQ(it.GetIndex(), 2u);
  it.SeekLast();
  EXPECT_EQ(it.Current().value, 6);
  EXPECT_EQ(it.Prev().Current().value, 4);
  // Prev from index 3 moves to index 2, the null, and stops.
  EXPECT_FALSE(it.Prev().IsValid()) << "going back stops there too";

  // KxIsTrue accepts everything, so only the null limits the walk.
  KxPredVectorPtrIter<KxUnaryPredicate<Item>> all(d.ptrs, KxIsTrue<Item>());
  EXPECT_EQ(Rest(all), (std::vector<int>{1, 2}));
}

TEST(PredVectorPtrIter, WorksWithAConcretePredicateClass) {
  Data d(4);
  d.items[0].deleted = true;
  d.items[2].deleted = true;
  // The template argument is the concrete predicate class, whose argument_type PredArg reads.
  // Items 1 and 3 are marked deleted.
  KxPredVectorPtrIter<KxChem::NotDeleted<Item>> it(d.ptrs, KxChem::NotDeleted<Item>());
  EXPECT_EQ(Rest(it), (std::vector<int>{2, 4}));
}

TEST(PredIter, FiltersFromWhereTheInnerIteratorStands) {
  Data d(8);
  auto* inner = new KxVectorPtrIter<Item>(d.ptrs);
  inner->Forward(3);  // on 4
  // The constructor runs SkipForward from the inner iterator's position, and value 4 is already
  // accepted.
  KxPredIter<KxUnaryPredicate<Item>> it(IsEven(), inner);
  EXPECT_EQ(it.Current().value, 4) << "not rewound";
  // Counted steps Next until two accepted elements have passed: 5 is rejected, 6 counted, 7
  // rejected, 8 counted.
  EXPECT_EQ(it.Forward(2).Current().value, 8) << "the second accepted element after 4";
  EXPECT_EQ(it.Backward(1).Current().value, 6);
  EXPECT_EQ(it.Advance(-1).CurrentPtr()->value, 4);
  EXPECT_EQ(it.Retreat(-1).Current().value, 6);
  // Counted stops when the inner iterator goes invalid, before five accepted elements are found.
  EXPECT_FALSE(it.Forward(5).IsValid());
  EXPECT_EQ(it.SeekLast().Current().value, 8);
  EXPECT_EQ(it.SeekFirst().Current().value, 2);
  // Prev from 2 moves the inner iterator to rejected value 1 and then wraps it below 0, where
  // SkipBackward stops because the inner iterator is invalid.
  EXPECT_FALSE(it.Prev().IsValid());
  EXPECT_EQ(All(it), (std::vector<int>{2, 4, 6, 8}));

  it.SeekFirst().Next();
  // The copy wraps a copy of the inner iterator, so nothing is skipped again and it stands on 4.
  std::unique_ptr<KxIterBase<Item>> copy(it.CreateCopy());
  EXPECT_EQ(copy->Current().value, 4);
  copy->Next();
  EXPECT_EQ(it.Current().value, 4);
}

TEST(PredIter, SkipsRejectedElementsBackwards) {
  Data d(5);
  KxPredIter<KxUnaryPredicate<Item>> it(IsEven(), new KxVectorPtrIter<Item>(d.ptrs));
  // SeekLast puts the inner iterator on 5, and SkipBackward steps once.
  EXPECT_EQ(it.SeekLast().Current().value, 4) << "5 is skipped going back";
}

TEST(ForwardingIterators, WithoutInnerIteratorAreNeverValidAndIgnoreMoves) {
  // Each move checks for the null inner iterator, and IsValid tests it first.
  KxPredIter<KxUnaryPredicate<Item>> pred(IsEven(), nullptr);
  KxDerefPtrIter<PickFrom> deref(PickFrom(nullptr), nullptr);
  KxConstIter<Item> view(nullptr);
  KxIterBase<Item>* mutable_its[] = {&pred, &deref};
  for (KxIterBase<Item>* it : mutable_its) {
    EXPECT_FALSE(it->IsValid());
    it->Next().Prev().Forward(3).Backward(2).Advance(1).Retreat(1).SeekFirst().SeekLast();
    EXPECT_FALSE(it->IsValid());
    // CreateCopy passes null on instead of copying an inner iterator.
    std::unique_ptr<KxIterBase<Item>> copy(it->CreateCopy());
    EXPECT_FALSE(copy->IsValid());
  }
  EXPECT_FALSE(view.Next().SeekLast().IsValid());
}

TEST(DerefPtrIter, AppliesTheFunctionToEachInnerElementAndForwardsMoves) {
  Data d(4);
  std::vector<Derived> derived(3);
  for (int i = 0; i < 3; ++i) derived[i].value = 10 * (i + 1);
  std::vector<Derived*> dptrs = {&derived[0], &derived[1], &derived[2]};

  // Cast is applied to the inner iterator's Target, turning each Derived* into an Item*.
  KxDerefPtrIter<KxChem::Cast<Derived*, Item*>> cast({}, new KxVectorPtrIter<Derived>(dptrs));
  EXPECT_EQ(Rest(cast), (std::vector<int>{10, 20, 30}));

  KxDerefPtrIter<PickFrom> pick(PickFrom(d.items.data()), new KxVectorPtrIter<int>(d.index_ptrs));
  EXPECT_EQ(pick.SeekLast().Current().value, 4);
  // Advance goes straight to the inner iterator: index 3 plus -2 gives 1, value 2.
  EXPECT_EQ(pick.Advance(-2).Current().value, 2);
  // Retreat(-1) subtracts 0xFFFFFFFF, which adds 1: index 2.
  EXPECT_EQ(pick.Retreat(-1).CurrentPtr(), &d.items[2]);
  std::unique_ptr<KxIterBase<Item>> copy(pick.CreateCopy());
  EXPECT_EQ(Rest(*copy), (std::vector<int>{3, 4}));
  EXPECT_EQ(pick.Current().value, 3);
}

TEST(ConcatIter, EmptyFirstPartMovesOnIntoTheSecond) {
  Data a(0), b(2);
  KxIterBase<Item>* first = new KxVectorPtrIter<Item>(a.ptrs);
  // Concat on a plain iterator builds a KxConcatIter. Its constructor finds part 0 invalid, and
  // Next seeks the first element of part 1.
  std::unique_ptr<KxIterBase<Item>> it(first->Concat(new KxVectorPtrIter<Item>(b.ptrs)));
  ASSERT_TRUE(it->IsValid());
  EXPECT_EQ(it->Current().value, 1);
  EXPECT_EQ(dynamic_cast<KxConcatIter<Item>&>(*it).ActivePart(), 1u);
}

TEST(ConcatIter, WalksThePartsInOrderBothWays) {
  Data a(2), b(0), c(3);
  for (Item& i : c.items) i.value += 10;
  // The empty part b is skipped both ways, because its SeekFirst and SeekLast leave it invalid.
  KxIterBase<Item>* it = (new KxVectorPtrIter<Item>(a.ptrs))->Concat(new KxVectorPtrIter<Item>(b.ptrs));
  KxIterBase<Item>* same = it->Concat(new KxVectorPtrIter<Item>(c.ptrs));
  EXPECT_EQ(same, it) << "appending to a concatenation returns it";
  std::unique_ptr<KxIterBase<Item>> owner(it);

  EXPECT_EQ(Rest(*it), (std::vector<int>{1, 2, 11, 12, 13}));
  it->SeekLast();
  std::vector<int> back;
  // Prev off the first element of part 0 leaves active_ at 0 with that part invalid, which ends
  // the loop.
  for (; it->IsValid(); it->Prev()) back.push_back(it->Current().value);
  EXPECT_EQ(back, (std::vector<int>{13, 12, 11, 2, 1}));
  // Three Next calls go 1 to 2 to 11 to 12.
  EXPECT_EQ(it->SeekFirst().Forward(3).Current().value, 12);
  // Two Prev calls go 12 to 11, then through empty b to part 0's last element, 2.
  EXPECT_EQ(it->Advance(-2).Current().value, 2);
  EXPECT_EQ(it->Retreat(-1).CurrentPtr()->value, 11);
  // KxCountItems rewinds and deletes the copy, so it leaves it untouched.
  EXPECT_EQ(KxCountItems(it->CreateCopy()), 5u);
}

TEST(ConcatIter, AllPartsEmpty) {
  Data a(0), b(0);
  KxIterBase<Item>* it = (new KxVectorPtrIter<Item>(a.ptrs))->Concat(new KxVectorPtrIter<Item>(b.ptrs));
  std::unique_ptr<KxIterBase<Item>> owner(it);
  auto& cat = dynamic_cast<KxConcatIter<Item>&>(*it);
  EXPECT_FALSE(cat.SeekFirst().IsValid());
  // No part is valid, so SeekFirst resets active_ to 0.
  EXPECT_EQ(cat.ActivePart(), 0u);
  EXPECT_FALSE(cat.SeekLast().IsValid());
  // SeekLast ends on k - 1, the last part.
  EXPECT_EQ(cat.ActivePart(), 1u);
  EXPECT_FALSE(cat.Next().IsValid());
}

TEST(ConcatIter, CopyWalksIndependentlyAndOutlivesTheOriginal) {
  Data a(2), b(2);
  KxIterBase<Item>* it = (new KxVectorPtrIter<Item>(a.ptrs))->Concat(new KxVectorPtrIter<Item>(b.ptrs));
  // The first Next moves within part 0; the second seeks part 1's first element.
  it->Forward(2);  // first element of the second part
  // The parts and the active index are copied, so the copy also stands in part 1.
  KxIterBase<Item>* copy = it->CreateCopy();
  EXPECT_EQ(copy->Current().value, 1);
  EXPECT_EQ(dynamic_cast<KxConcatIter<Item>&>(*copy).ActivePart(), 1u);
  copy->Next();
  EXPECT_EQ(it->Current().value, 1);
  delete it;
  EXPECT_EQ(copy->Current().value, 2);
  EXPECT_EQ(All(*copy), (std::vector<int>{1, 2, 1, 2}));
  delete copy;
}

TEST(ConcatIter, NullPartIsSkipped) {
  Data a(1), c(1);
  // The null part is stored as it is; Next, Prev and IsValid test for it, and CreateCopy copies it
  // as null.
  KxIterBase<Item>* it = (new KxVectorPtrIter<Item>(a.ptrs))->Concat(nullptr);
  it->Concat(new KxVectorPtrIter<Item>(c.ptrs));
  std::unique_ptr<KxIterBase<Item>> owner(it);
  // a and c each hold a single item of value 1.
  EXPECT_EQ(All(*it), (std::vector<int>{1, 1}));
  std::unique_ptr<KxIterBase<Item>> copy(it->CreateCopy());
  EXPECT_EQ(KxCountItems(copy.release()), 2u);
}

TEST(EmptyIter, IsNeverValidAndIgnoresMoves) {
  std::unique_ptr<KxIterBase<Item>> it(new KxEmptyIter<Item>());
  EXPECT_FALSE(it->IsValid());
  EXPECT_FALSE(it->Next().Prev().Forward(2).Backward(2).Advance(-1).Retreat(1).SeekFirst().SeekLast().IsValid());
  std::unique_ptr<KxIterBase<Item>> copy(it->CreateCopy());
  // The copy is another empty iterator.
  EXPECT_NE(dynamic_cast<KxEmptyIter<Item>*>(copy.get()), nullptr);
  EXPECT_EQ(KxCountItems(copy.release()), 0u);
}

TEST(EmptyIter, DereferencingIsFatal) {
  // Runs in a child process: the global handler ends it with exit code 1 at error level, and the
  // text is matched against its stderr. Current reaches the report through CurrentPtr.
  EXPECT_EXIT(
      {
        KxEmptyIter<Item> it;
        it.Current();
      },
      testing::ExitedWithCode(1), "Fatal: Dereferencing empty iterator");
  EXPECT_EXIT(
      {
        KxEmptyIter<Item> it;
        it.CurrentPtr();
      },
      testing::ExitedWithCode(1), "Fatal: Dereferencing empty iterator");
}

TEST(EmptyIter, DereferencingGivesNullSilentlyAboveTheErrorThreshold) {
  // Raises the threshold to Fatal for this scope, so the error-level report returns instead of
  // ending the process.
  KxErrorLevelScope quiet(KxGlobalErrorHandler, KxErrorLevel::Fatal);
  kxtest::StderrCapture err;
  KxEmptyIter<Item> it;
  EXPECT_EQ(it.CurrentPtr(), nullptr);
  // Target falls back to the base's CurrentPtr.
  EXPECT_EQ(it.Target(), nullptr);
  EXPECT_EQ(err.Text(), "");
}

TEST(ConstIter, IsAReadOnlyViewThatForwardsEverything) {
  Data d(3);
  KxConstIter<Item> view(new KxVectorPtrIter<Item>(d.ptrs));
  KxIterBase<const Item>& base = view;
  // Through the base, Current yields const Item&, so the view cannot change elements.
  static_assert(std::is_same_v<decltype(base.Current()), const Item&>);
  EXPECT_EQ(base.Current().value, 1);
  EXPECT_EQ(base.SeekLast().CurrentPtr(), &d.items[2]);
  // Counted moves go straight to the inner iterator: index 2 plus -2 gives 0.
  EXPECT_EQ(base.Advance(-2).Current().value, 1);
  EXPECT_EQ(base.Retreat(-1).Current().value, 2);
  // The copy wraps a copy of the inner iterator and stands on value 2.
  std::unique_ptr<KxIterBase<const Item>> copy(base.CreateCopy());
  EXPECT_EQ(copy->Next().Current().value, 3);
  EXPECT_EQ(base.Current().value, 2);
  EXPECT_EQ(KxCountItems(copy.release()), 3u);
}

TEST(STLIter, WalksTextsAndStepsBackOntoTheSameElement) {
  std::vector<std::string> texts = {"a", "b", "c"};
  KxSTLIter<std::vector<std::string>> it(texts);
  std::string seen;
  for (; it.IsValid(); it.Next()) seen += it.Current();
  EXPECT_EQ(seen, "abc");
  // The Next that left the end moved only the index to 3, while the standard iterator stayed on c;
  // Prev only moves the index back.
  EXPECT_EQ(it.Prev().Current(), "c") << "stepping off the end and back";
  // Prev wraps the index to 2^32 - 1 without moving the standard iterator off begin.
  it.SeekFirst().Prev();
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.Next().Current(), "a") << "stepping off the front and back";
  EXPECT_EQ(it.Advance(2).Current(), "c");
  EXPECT_EQ(it.Retreat(1).CurrentPtr(), &texts[1]);
  std::unique_ptr<KxIterBase<const std::string>> copy(it.CreateCopy());
  EXPECT_EQ(copy->Next().Current(), "c");
  EXPECT_EQ(it.Current(), "b");
}

TEST(STLIter, WalkLengthIsFixedWhenTheIteratorIsMade) {
  std::vector<std::pair<std::string, std::string>> pairs = {{"k1", "v1"}, {"k2", "v2"}};
  pairs.reserve(8);  // no reallocation below, so the iterator stays usable
  KxSTLIter<std::vector<std::pair<std::string, std::string>>> it(pairs);
  pairs.push_back({"k3", "v3"});
  // SeekLast starts at the container's last index, 2, and steps back until the index is below the
  // length 2.
  EXPECT_EQ(it.SeekLast().Current().first, "k2") << "the later element is beyond the walk";
  EXPECT_FALSE(it.Next().IsValid());

  std::vector<std::string> none;
  KxSTLIter<std::vector<std::string>> empty(none);
  EXPECT_FALSE(empty.IsValid());
  // With an empty container, SeekLast falls back to SeekFirst, and index 0 is not below length 0.
  EXPECT_FALSE(empty.SeekLast().IsValid());
}

TEST(STLIter, BoolElementsHaveNoPointerAccess) {
  std::deque<bool> flags = {true, false, true};
  // T is const bool, so this uses the specialisation that has no CurrentPtr.
  KxIterBase<const bool>* it = new KxSTLIter<std::deque<bool>>(flags);
  std::vector<bool> seen;
  for (; it->IsValid(); it->Next()) seen.push_back(it->Current());
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
  std::deque<bool> more = {false};
  // it stands past the end of flags, so the concatenation's constructor moves into more.
  KxIterBase<const bool>* cat = it->Concat(new KxSTLIter<std::deque<bool>>(more));
  cat->SeekFirst();
  // Counts 3 + 1 and deletes the concatenation together with both parts.
  EXPECT_EQ(KxCountItems(cat), 4u);
}

TEST(CountItems, CountsFromTheFirstElementAndDeletesTheIterator) {
  Data d(5);
  auto* it = new KxVectorPtrIter<Item>(d.ptrs);
  // Index 3, but the count restarts from SeekFirst.
  it->Forward(3);
  EXPECT_EQ(KxCountItems<Item>(it), 5u);  // ASan reports a leak if it was not deleted
  EXPECT_EQ(KxCountItems<Item>(nullptr), 0u);
}

}  // namespace
