/*
 * Tests the fixed-size block caches and the selection of one per mode. It checks unbounded growth
 * and address order, bounded fallback to the heap, and the locked variants under four threads. For
 * each mode it checks which cache serves the loading thread and which serves the others. It also
 * checks how KxCachedObject routes new and delete, and what becomes of a thread's cache after the
 * thread ends. Caches that ended threads set aside are kept for the whole process, so later tests
 * may adopt caches left by earlier ones. The test that needs none runs in a fresh process.
 */
#include "system/object_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "system/error_handler.h"
#include "test_support.h"

namespace {

using namespace KxSystem;

char* AsBytes(void* p) { return static_cast<char*>(p); }

// Joining waits for the thread's thread-local destructors, so its cache has been set aside by the
// time this returns.
void RunOnThread(const std::function<void()>& f) {
  std::thread t(f);
  t.join();
}

// The first 64 Gets come from the inline chunk in ascending order, since block 0 heads the
// threaded list. Get 65 adds one heap chunk and Get 129 a second.
TEST(UnboundedCache, HandsOutChunksInAddressOrderAndGrowsByWholeChunks) {
  KxUnboundedCache<24, 64> cache;
  std::vector<char*> blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(AsBytes(cache.Get()));
  EXPECT_EQ(cache.NumChunks(), 0u) << "the first 64 blocks come from the inline chunk";
  for (int i = 1; i < 64; ++i) ASSERT_EQ(blocks[i], blocks[0] + 24 * i) << i;

  blocks.push_back(AsBytes(cache.Get()));  // 65th
  EXPECT_EQ(cache.NumChunks(), 1u);
  for (int i = 65; i < 128; ++i) blocks.push_back(AsBytes(cache.Get()));
  EXPECT_EQ(cache.NumChunks(), 1u);
  for (int i = 65; i < 128; ++i) ASSERT_EQ(blocks[i], blocks[64] + 24 * (i - 64)) << i;
  blocks.push_back(AsBytes(cache.Get()));  // 129th
  EXPECT_EQ(cache.NumChunks(), 2u);

  // Last in, first out, whatever the block's origin.
  cache.Put(blocks[70]);
  cache.Put(blocks[3]);
  EXPECT_EQ(cache.Get(), blocks[3]);
  EXPECT_EQ(cache.Get(), blocks[70]);
  EXPECT_EQ(cache.NumChunks(), 2u);
}

TEST(UnboundedCache, NotVirtualFormHasNoVirtualTable) {
  static_assert(!std::is_polymorphic_v<KxUnboundedCache<16, 64, KxNotVirtualCache>>);
  static_assert(std::is_base_of_v<KxVirtualCache, KxUnboundedCache<16, 64>>);
  KxUnboundedCache<16, 64, KxNotVirtualCache> cache;
  void* p = cache.Get();
  cache.Put(p);
  EXPECT_EQ(cache.Get(), p);
}

TEST(BoundedCache, FallsBackToTheHeapWhenTheInlineChunkIsUsedUp) {
  KxBoundedCache<32, 64> cache;
  std::vector<char*> inline_blocks;
  for (int i = 0; i < 64; ++i) inline_blocks.push_back(AsBytes(cache.Get()));
  const auto inside = [&](char* p) { return p >= inline_blocks[0] && p < inline_blocks[0] + 64 * 32; };

  // The 65th Get finds the list empty and takes a single heap block. Its address lies outside the
  // inline chunk, so Put deletes it.
  char* heap = AsBytes(cache.Get());
  EXPECT_FALSE(inside(heap));
  std::memset(heap, 0x5a, 32);  // real storage of the full size
  cache.Put(heap);              // freed at once (ASan reports a leak or double free otherwise)
  char* again = AsBytes(cache.Get());
  EXPECT_FALSE(inside(again)) << "the heap block must not have joined the free list";
  cache.Put(again);

  cache.Put(inline_blocks[10]);
  EXPECT_EQ(cache.Get(), inline_blocks[10]);
  // Returning every inline block restores the full free list before the cache is destroyed.
  for (char* p : inline_blocks) cache.Put(p);
}

// Several threads take and return blocks; a block must never be handed to two
// holders at once.
void HammerFromThreads(KxVirtualCache& cache, size_t size) {
  // Each thread fills its blocks with its own byte t+1 and holds up to 100 at a time. A changed
  // byte at check time means another thread was given the same block.
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  std::atomic<int> clashes{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<unsigned char*> held;
      for (int r = 0; r < kRounds; ++r) {
        auto* p = static_cast<unsigned char*>(cache.Get());
        std::memset(p, t + 1, size);
        held.push_back(p);
        if (held.size() == 100 || r + 1 == kRounds) {
          for (unsigned char* h : held) {
            for (size_t i = 0; i < size; ++i)
              if (h[i] != t + 1) ++clashes;
            cache.Put(h);
          }
          held.clear();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(clashes.load(), 0);
}

TEST(LockedCaches, ServeConcurrentThreadsWithoutSharingABlock) {
  KxMutexedBoundedCache<40, 64> mutexed_bounded;
  KxSpinlockedBoundedCache<40, 64> spin_bounded;
  KxMutexedCache<KxUnboundedCache<40, 64, KxNotVirtualCache>, KxVirtualCache> mutexed;
  KxSpinlockedCache<KxUnboundedCache<40, 64, KxNotVirtualCache>, KxVirtualCache> spin;
  KxSystemAlloc<40> heap;
  // The plain heap variant is run too, as a baseline with no list.
  KxVirtualCache* caches[] = {&mutexed_bounded, &spin_bounded, &mutexed, &spin, &heap};
  for (KxVirtualCache* c : caches) HammerFromThreads(*c, 40);
}

TEST(ObjectCacheSelection, ProcessWideModesGiveOneCacheToEveryThread) {
  // Each process-wide mode returns one pointer on every call and on every thread.
  for (uint32_t mode : {4u, 5u, 8u, 9u, 16u, 36u, 40u}) {
    KxVirtualCache* here = KxSelectObjectCache<24>(mode);
    ASSERT_NE(here, nullptr) << mode;
    EXPECT_EQ(KxSelectObjectCache<24>(mode), here) << mode;
    KxVirtualCache* there = nullptr;
    RunOnThread([&] { there = KxSelectObjectCache<24>(mode); });
    EXPECT_EQ(there, here) << mode;
    void* p = here->Get();
    here->Put(p);
  }
  EXPECT_NE(KxSelectObjectCache<24>(8), KxSelectObjectCache<32>(8)) << "one cache per block size";
}

TEST(ObjectCacheSelection, PerThreadModesGiveTheLoadingThreadTheGlobalCache) {
  EXPECT_EQ(KxGetMemPoolMode(), 10u);
  // The test program's main thread ran the library's static initialisation.
  EXPECT_EQ(KxSelectObjectCache<16>(10), KxSelectObjectCache<16>(8));
  EXPECT_EQ(KxSelectObjectCache<16>(6), KxSelectObjectCache<16>(4));
  EXPECT_EQ(KxGetObjectCache<16>(), KxSelectObjectCache<16>(8));

  KxVirtualCache* a10 = nullptr;
  KxVirtualCache* a6 = nullptr;
  KxVirtualCache* fixed = nullptr;
  // The worker's cache stays in its slot while it lives, so the nested thread has to adopt or make
  // another.
  std::thread first([&] {
    a10 = KxSelectObjectCache<16>(10);
    a6 = KxSelectObjectCache<16>(6);
    fixed = KxGetObjectCache<16>();
    std::thread second([&] {
      // Both threads alive: their caches must differ.
      EXPECT_NE(KxSelectObjectCache<16>(10), a10);
      EXPECT_NE(KxSelectObjectCache<16>(6), a6);
    });
    second.join();
    EXPECT_EQ(KxSelectObjectCache<16>(10), a10) << "the same cache on every call";
  });
  first.join();
  // The worker's caches differ from the global ones, and KxGetObjectCache gave the same cache as
  // mode 10.
  EXPECT_NE(a10, KxSelectObjectCache<16>(8));
  EXPECT_NE(a6, KxSelectObjectCache<16>(4));
  EXPECT_EQ(fixed, a10);
}

TEST(ObjectCacheSelection, NewThreadStartsOnItsOwnInlineChunk) {
  // Run in a fresh process, where no thread has ended and left a cache.
  const std::string saved = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style re-runs the test binary for this test alone, so no ended thread has left
  // a cache to adopt.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread t([] {
          KxVirtualCache* cache = KxGetObjectCache<72>();
          char* a = AsBytes(cache->Get());
          char* b = AsBytes(cache->Get());
          // Two Gets 72 bytes apart, from a cache other than the global one, mean a freshly made
          // cache serving its inline chunk.
          std::_Exit(b == a + 72 && cache != KxSelectObjectCache<72>(8) ? 0 : 2);
        });
        t.join();
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, saved.c_str());
}

TEST(ObjectCacheSelection, UnrecognizedModeIsFatal) {
  for (uint32_t mode : {0u, 7u, 41u}) {
    // The parentheses are escaped because the expected text is matched as a regular expression.
    const std::string expected = "Fatal: Unrecognized KxMemPoolMode \\(" + std::to_string(mode) + "\\)";
    EXPECT_EXIT(KxSelectObjectCache<16>(mode), testing::ExitedWithCode(1), expected) << mode;
  }
}

TEST(ObjectCacheSelection, UnrecognizedModeGivesNullSilentlyAboveTheErrorThreshold) {
  // With the scope at Fatal the error neither ends the process nor prints, and selection returns
  // null.
  KxErrorLevelScope quiet(KxGlobalErrorHandler, KxErrorLevel::Fatal);
  kxtest::StderrCapture err;
  EXPECT_EQ(KxSelectObjectCache<16>(7), nullptr);
  EXPECT_EQ(KxSelectObjectCache<72>(0), nullptr);
  EXPECT_EQ(err.Text(), "");
}

// A small object that takes its storage from the 72-byte cache.
struct Payload : KxCachedObject<72> {
  explicit Payload(int v) {
    for (int& x : values) x = v;
  }
  bool Holds(int v) const {
    for (int x : values)
      if (x != v) return false;
    return true;
  }
  int values[18];
};
// 18 ints of 4 bytes fill the block exactly, so n <= Size and new takes the cache.
static_assert(sizeof(Payload) == 72);

TEST(CachedObject, NewAndDeleteGoThroughTheCacheOfItsSize) {
  auto* p = new Payload(1);
  delete p;
  void* block = KxGetObjectCache<72>()->Get();
  // Delete pushed the block on this thread's list, and the next Get pops it again.
  EXPECT_EQ(block, static_cast<void*>(p)) << "delete put the block back on this thread's list";
  KxCachedFree<72>(block);
  KxCachedFree<72>(nullptr);  // ignored
}

struct Throws : KxCachedObject<32> {
  Throws() { throw std::runtime_error("no"); }
  char data[32];
};

// The probe is left on top of the list. New Throws takes it, the constructor throws, and the block
// is released, so the next allocation gets the probe again.
TEST(CachedObject, FailedConstructorReturnsTheBlock) {
  void* probe = KxCachedAlloc<32>();
  KxCachedFree<32>(probe);  // now on top of the list
  EXPECT_THROW(new Throws(), std::runtime_error);
  void* next = KxCachedAlloc<32>();
  EXPECT_EQ(next, probe);
  KxCachedFree<32>(next);
}

struct Bigger : Payload {
  // 72 + 40 = 112 bytes exceeds the block, so operator new takes the general heap.
  Bigger() : Payload(7) { std::memset(extra, 7, sizeof(extra)); }
  char extra[40];
};

TEST(CachedObject, DerivedClassTooBigForTheBlockUsesTheHeap) {
  // Under ASan a mix-up of the two routes shows as a heap error.
  std::unique_ptr<Payload> p(new Bigger());
  EXPECT_TRUE(p->Holds(7));
}

// The fault this design exists to avoid: a thread's cache torn down at thread
// exit while its blocks are still in use elsewhere.
TEST(ThreadCaches, ObjectsMadeOnAnEndedThreadStayValid) {
  std::vector<Payload*> made;
  RunOnThread([&] {
    // 200 blocks use the 64 inline ones and then heap chunks of 64.
    for (int i = 0; i < 200; ++i) made.push_back(new Payload(i));  // inline chunk and heap chunks
  });
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(made[i]->Holds(i)) << i;
  // Deleting here pushes the blocks on the main thread's list, not the ended worker's.
  for (Payload* p : made) delete p;  // onto the main thread's list

  // Reusing those blocks here, and the ended thread's cache on a new thread,
  // touches only live memory.
  std::vector<Payload*> again;
  for (int i = 0; i < 200; ++i) again.push_back(new Payload(-i));
  // This thread may adopt the ended worker's cache; its allocations must not disturb the blocks
  // that the main thread reused.
  RunOnThread([] {
    std::vector<Payload*> local;
    for (int i = 0; i < 300; ++i) local.push_back(new Payload(i));
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(local[i]->Holds(i));
    for (Payload* p : local) delete p;
  });
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(again[i]->Holds(-i)) << i;
  for (Payload* p : again) delete p;
}

TEST(ThreadCaches, BlocksFreedOnAnotherThreadStayUsable) {
  // Main-thread blocks released on a worker sit on the worker's list; that
  // list outlives the worker and is handed to the next new thread.
  std::vector<Payload*> made;
  for (int i = 0; i < 100; ++i) made.push_back(new Payload(i));
  std::set<void*> main_blocks(made.begin(), made.end());
  RunOnThread([&] {
    // The worker's list now holds the 100 main-thread blocks; at its end the cache is set aside
    // with that list.
    for (Payload* p : made) delete p;
  });
  std::vector<Payload*> reused;
  RunOnThread([&] {
    // AdoptOrMake takes the cache set aside last, so this thread pops exactly those 100 blocks.
    for (int i = 0; i < 100; ++i) reused.push_back(new Payload(1000 + i));
  });
  int from_main = 0;
  for (Payload* p : reused) from_main += main_blocks.count(p) ? 1 : 0;
  EXPECT_EQ(from_main, 100) << "the new thread took over the ended thread's free list";
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(reused[i]->Holds(1000 + i));

  // Worker blocks released on another worker, both threads then gone.
  std::vector<Payload*> cross;
  RunOnThread([&] {
    for (int i = 0; i < 100; ++i) cross.push_back(new Payload(i));
  });
  RunOnThread([&] {
    for (Payload* p : cross) delete p;
  });
  for (Payload* p : reused) delete p;
  // This thread adopts a cache whose list holds blocks from two ended workers; using 500 of them
  // must touch only live memory.
  RunOnThread([] {
    for (int i = 0; i < 500; ++i) {
      auto* p = new Payload(i);
      EXPECT_TRUE(p->Holds(i));
      delete p;
    }
  });
}

TEST(ThreadCaches, AnEndedThreadsCacheIsReusedNotLeaked) {
  void* first = nullptr;
  RunOnThread([&] {
    // The single block returns to the top of the worker's list. The second thread adopts that
    // cache, as the last one set aside, and gets the same block.
    first = KxCachedAlloc<40>();
    KxCachedFree<40>(first);
  });
  void* second = nullptr;
  RunOnThread([&] {
    second = KxCachedAlloc<40>();
    KxCachedFree<40>(second);
  });
  EXPECT_EQ(second, first);
}

}  // namespace
