#pragma once
// Fixed-size block caches for the small objects the toolkit creates and
// deletes in great numbers (iterators, neighbour functions, compact atoms,
// bonds and molecules). There is one cache family per block size in use:
// 8, 16, 24, 32, 40 and 72 bytes.
//
// A class takes its storage from a cache by deriving from KxCachedObject:
//
//   template <class T>
//   class KxVectorPtrIter : public KxOffsetIterBase<T>, public KxCachedObject<24> { ... };
//
// so `new` and `delete` of that class become a free-list pop and push.
//
// The process-wide memory-pool mode (fixed at 10) makes the thread that loaded
// the library use one global cache per size and every other thread a cache of
// its own; no allocation takes a lock. A block may be released on any thread
// (it joins that thread's free list), and stays valid after the thread that
// took it has ended: a thread's cache is never freed at thread exit, it waits
// for the next new thread to adopt it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace KxSystem {

// The abstract cache: storage for one block of the cache's size.
class KxVirtualCache {
 public:
  virtual void* Get() = 0;
  virtual void Put(void* block) = 0;
  virtual ~KxVirtualCache() = default;
};

// Last template argument of KxUnboundedCache: the form without a virtual
// table, embedded in the locked wrappers.
struct KxNotVirtualCache {};

namespace cache_internal {

// The free-list fields shared by the list-based variants: the inline chunk,
// the head of the free list (each free block's first word points to the next)
// and the heap chunks added later.
template <std::size_t Size, std::size_t N>
class FreeList {
  static_assert(Size >= sizeof(void*) && Size % alignof(void*) == 0,
                "a block must hold the free-list link and keep pointer alignment");
  static_assert(N > 0);

 public:
  // Holds N free blocks at once, without any heap allocation.
  FreeList() { Thread(inline_); }
  ~FreeList() {
    for (void* chunk : chunks_) ::operator delete(chunk);
  }
  FreeList(const FreeList&) = delete;
  FreeList& operator=(const FreeList&) = delete;

  bool Empty() const { return head_ == nullptr; }
  void* Pop() {
    void* block = head_;
    head_ = Link(block);
    return block;
  }
  void Push(void* block) {
    Link(block) = head_;
    head_ = block;
  }
  bool InInline(const void* block) const {
    const auto p = reinterpret_cast<std::uintptr_t>(block);
    const auto begin = reinterpret_cast<std::uintptr_t>(inline_);
    return p >= begin && p < begin + sizeof(inline_);
  }
  // Adds a heap chunk of N blocks. On allocation failure the list is unchanged
  // and std::bad_alloc propagates.
  void AddChunk() {
    chunks_.reserve(chunks_.size() + 1);
    void* chunk = ::operator new(N * Size);
    chunks_.push_back(chunk);  // cannot throw after the reserve
    Thread(static_cast<unsigned char*>(chunk));
  }
  std::size_t NumChunks() const { return chunks_.size(); }

 private:
  static void*& Link(void* block) { return *static_cast<void**>(block); }
  // Blocks linked in address order; the last one links to the old head, and
  // block 0 becomes the head, so a fresh chunk hands out ascending addresses.
  void Thread(unsigned char* chunk) {
    for (std::size_t i = 0; i + 1 < N; ++i) Link(chunk + i * Size) = chunk + (i + 1) * Size;
    Link(chunk + (N - 1) * Size) = head_;
    head_ = chunk;
  }

  alignas(16) unsigned char inline_[N * Size];
  void* head_ = nullptr;
  std::vector<void*> chunks_;
};

// Acquire: exchange 1 into the word until the old value was 0. Release: store 0.
class SpinLock {
 public:
  void lock() {
    while (word_.exchange(1, std::memory_order_acquire) != 0) {
      while (word_.load(std::memory_order_relaxed) != 0) {
      }
    }
  }
  void unlock() { word_.store(0, std::memory_order_release); }

 private:
  std::atomic<uint32_t> word_{0};
};

}  // namespace cache_internal

// A fixed pool of N blocks; past that, single blocks from the general heap,
// which Put recognises by their address and frees.
template <std::size_t Size, std::size_t N = 64>
class KxBoundedCache : public KxVirtualCache {
 public:
  KxBoundedCache() = default;
  void* Get() override { return list_.Empty() ? ::operator new(Size) : list_.Pop(); }
  void Put(void* block) override {
    if (list_.InInline(block))
      list_.Push(block);
    else
      ::operator delete(block);
  }

 private:
  cache_internal::FreeList<Size, N> list_;
};

// Grows by heap chunks of N blocks and keeps every block it is given back,
// whatever its origin. Destroying it frees its chunks: blocks still handed
// out from them become invalid. Base is KxVirtualCache (Get and Put override
// the abstract cache) or KxNotVirtualCache (no virtual table).
template <std::size_t Size, std::size_t N = 64, class Base = KxVirtualCache>
class KxUnboundedCache : public Base {
 public:
  KxUnboundedCache() = default;
  // Propagates std::bad_alloc from a failed chunk; the cache is then unchanged.
  void* Get() {
    if (list_.Empty()) list_.AddChunk();
    return list_.Pop();
  }
  void Put(void* block) { list_.Push(block); }

  // Heap chunks added so far (the inline chunk not counted).
  std::size_t NumChunks() const { return list_.NumChunks(); }

 private:
  cache_internal::FreeList<Size, N> list_;
};

// KxBoundedCache with the free list under a lock (a std::mutex or a spin
// lock); Put's address test needs no lock.
template <class Lock, std::size_t Size, std::size_t N = 64>
class KxLockedBoundedCache : public KxVirtualCache {
 public:
  KxLockedBoundedCache() = default;
  void* Get() override {
    {
      std::scoped_lock lock(lock_);
      if (!list_.Empty()) return list_.Pop();
    }
    return ::operator new(Size);
  }
  void Put(void* block) override {
    if (!list_.InInline(block)) {
      ::operator delete(block);
      return;
    }
    std::scoped_lock lock(lock_);
    list_.Push(block);
  }

 private:
  Lock lock_;
  cache_internal::FreeList<Size, N> list_;
};

template <std::size_t Size, std::size_t N = 64>
using KxMutexedBoundedCache = KxLockedBoundedCache<std::mutex, Size, N>;
template <std::size_t Size, std::size_t N = 64>
using KxSpinlockedBoundedCache = KxLockedBoundedCache<cache_internal::SpinLock, Size, N>;

// An embedded cache (normally KxUnboundedCache<Size, 64, KxNotVirtualCache>)
// with every Get and Put, chunk allocation included, under a lock.
template <class Lock, class Inner, class Base = KxVirtualCache>
class KxLockedCache : public Base {
 public:
  KxLockedCache() = default;
  void* Get() {
    std::scoped_lock lock(lock_);
    return inner_.Get();
  }
  void Put(void* block) {
    std::scoped_lock lock(lock_);
    inner_.Put(block);
  }

 private:
  Lock lock_;
  Inner inner_;
};

template <class Inner, class Base = KxVirtualCache>
using KxMutexedCache = KxLockedCache<std::mutex, Inner, Base>;
template <class Inner, class Base = KxVirtualCache>
using KxSpinlockedCache = KxLockedCache<cache_internal::SpinLock, Inner, Base>;

// No cache at all: every block from the general heap.
template <std::size_t Size>
class KxSystemAlloc : public KxVirtualCache {
 public:
  void* Get() override { return ::operator new(Size); }
  void Put(void* block) override { ::operator delete(block); }
};

// The process-wide memory-pool mode. Bits: 1 mutexed, 2 per-thread,
// 4 bounded, 8 unbounded, 16 plain heap, 32 spin-locked. Nothing changes it.
inline constexpr uint32_t KxMemPoolMode = 10;
constexpr uint32_t KxGetMemPoolMode() { return KxMemPoolMode; }

// The cache that serves the calling thread under `mode`, for Size = 8, 16, 24,
// 32, 40 or 72:
//   4, 8, 16: the one process-wide bounded, unbounded or plain-heap cache;
//   5, 9: the process-wide bounded or unbounded cache under a mutex;
//   36, 40: the same under a spin lock;
//   6, 10: on the loading thread the cache of mode 4 or 8; on any other thread
//          a bounded or unbounded cache of its own.
// Process-wide caches are made on first request and never destroyed. Any
// other mode reports "Unrecognized KxMemPoolMode (%u)" at error level (which
// ends the process) and gives null when the handler returns. Thread-safe.
//
// Under mode 10 a thread's own cache outlives the thread: at thread exit it
// is set aside (never freed) and the next new thread takes it over, so blocks
// handed out on a thread stay valid after it ends. Under mode 6 a block must
// still be released on the thread that took it.
template <std::size_t Size>
KxVirtualCache* KxSelectObjectCache(uint32_t mode);

// KxSelectObjectCache<Size>(KxGetMemPoolMode()): under the fixed mode one
// thread-local read once the thread has its cache.
template <std::size_t Size>
KxVirtualCache* KxGetObjectCache();

// Class-level allocation through the cache of `Size`-byte blocks. Throws
// std::bad_alloc when no cache serves the thread (an unrecognised mode whose
// error the handler survived).
template <std::size_t Size>
void* KxCachedAlloc() {
  KxVirtualCache* cache = KxGetObjectCache<Size>();
  if (!cache) throw std::bad_alloc();
  return cache->Get();
}

template <std::size_t Size>
void KxCachedFree(void* block) noexcept {
  if (!block) return;
  if (KxVirtualCache* cache = KxGetObjectCache<Size>()) cache->Put(block);
}

// Base that routes class-level new and delete of a small class through the
// cache of `Size`-byte blocks. A class derived further that no longer fits a
// block goes to the general heap (the sized delete tells the two apart).
// Size 0 means the general heap. Blocks are 8-byte aligned.
template <std::size_t Size>
class KxCachedObject {
 public:
  static void* operator new(std::size_t n) { return n <= Size ? KxCachedAlloc<Size>() : ::operator new(n); }
  static void operator delete(void* p, std::size_t n) noexcept {
    if (n <= Size)
      KxCachedFree<Size>(p);
    else
      ::operator delete(p);
  }
};

template <>
class KxCachedObject<0> {};

extern template KxVirtualCache* KxSelectObjectCache<8>(uint32_t);
extern template KxVirtualCache* KxSelectObjectCache<16>(uint32_t);
extern template KxVirtualCache* KxSelectObjectCache<24>(uint32_t);
extern template KxVirtualCache* KxSelectObjectCache<32>(uint32_t);
extern template KxVirtualCache* KxSelectObjectCache<40>(uint32_t);
extern template KxVirtualCache* KxSelectObjectCache<72>(uint32_t);
extern template KxVirtualCache* KxGetObjectCache<8>();
extern template KxVirtualCache* KxGetObjectCache<16>();
extern template KxVirtualCache* KxGetObjectCache<24>();
extern template KxVirtualCache* KxGetObjectCache<32>();
extern template KxVirtualCache* KxGetObjectCache<40>();
extern template KxVirtualCache* KxGetObjectCache<72>();

}  // namespace KxSystem
