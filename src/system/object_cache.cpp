#include "system/object_cache.h"

#include <array>

#include "system/error_handler.h"
#include "system/platform.h"

namespace KxSystem {
namespace {

constexpr std::size_t kChunk = 64;

template <std::size_t Size>
using Bounded = KxBoundedCache<Size, kChunk>;
template <std::size_t Size>
using Unbounded = KxUnboundedCache<Size, kChunk>;
template <std::size_t Size>
using Mutexed = KxMutexedCache<KxUnboundedCache<Size, kChunk, KxNotVirtualCache>, KxVirtualCache>;
template <std::size_t Size>
using Spinlocked = KxSpinlockedCache<KxUnboundedCache<Size, kChunk, KxNotVirtualCache>, KxVirtualCache>;

// Process-wide caches: one per class and size, made on first request and
// never destroyed (blocks may be in use until the process ends).
template <class Cache>
KxVirtualCache* ProcessWide() {
  static Cache* const cache = new Cache;
  return cache;
}

// Per-thread caches of threads that have ended. A thread's cache cannot be
// freed when the thread ends: its blocks may still be in use elsewhere, or
// sit on another thread's free list. So it waits here, with its free list
// intact, for the next new thread, which adopts it; memory stays bounded by
// the peak number of threads.
template <class Cache>
struct Orphans {
  std::mutex mutex;
  std::vector<Cache*> caches;
  std::size_t made = 0;  // capacity kept for every cache ever made
};

template <class Cache>
Orphans<Cache>& OrphansOf() {
  static Orphans<Cache>* const orphans = new Orphans<Cache>;
  return *orphans;
}

template <class Cache>
Cache* AdoptOrMake() {
  Orphans<Cache>& o = OrphansOf<Cache>();
  {
    std::scoped_lock lock(o.mutex);
    if (!o.caches.empty()) {
      Cache* cache = o.caches.back();
      o.caches.pop_back();
      return cache;
    }
    // Room for this cache's return, so that setting it aside at thread exit
    // never allocates.
    o.caches.reserve(o.made + 1);
    ++o.made;
  }
  return new Cache;
}

template <class Cache>
void SetAside(KxVirtualCache* cache) {
  Orphans<Cache>& o = OrphansOf<Cache>();
  std::scoped_lock lock(o.mutex);
  o.caches.push_back(static_cast<Cache*>(cache));
}

// One slot per size and per-thread class; trivially destructible, so it can
// be read during and after the thread's own teardown.
template <std::size_t Size, class Cache>
constinit thread_local KxVirtualCache* t_slot = nullptr;

// Set once the thread's caches have been set aside.
constinit thread_local bool t_torn_down = false;

// Sets the thread's caches aside when the thread ends.
class ThreadCaches {
 public:
  ThreadCaches() = default;
  ThreadCaches(const ThreadCaches&) = delete;
  ThreadCaches& operator=(const ThreadCaches&) = delete;
  ~ThreadCaches() {
    t_torn_down = true;
    for (std::size_t i = 0; i < count_; ++i) {
      *entries_[i].slot = nullptr;
      entries_[i].set_aside(entries_[i].cache);
    }
  }

  void Add(KxVirtualCache** slot, KxVirtualCache* cache, void (*set_aside)(KxVirtualCache*)) {
    entries_[count_++] = Entry{slot, cache, set_aside};
  }

 private:
  struct Entry {
    KxVirtualCache** slot;
    KxVirtualCache* cache;
    void (*set_aside)(KxVirtualCache*);
  };
  // Six sizes for each of the two per-thread modes.
  std::array<Entry, 12> entries_{};
  std::size_t count_ = 0;
};

ThreadCaches& ThisThreadCaches() {
  static thread_local ThreadCaches caches;
  return caches;
}

// The calling thread's cache of class Cache; `loading` serves the loading
// thread. Requests made after the thread's caches were set aside (from other
// thread-local destructors) go to a process-wide locked cache.
template <std::size_t Size, class Cache>
[[gnu::noinline]] KxVirtualCache* ThreadCache(KxVirtualCache* loading) {
  KxVirtualCache*& slot = t_slot<Size, Cache>;
  if (slot) return slot;
  if (KxPlatform::KxThreadId() == KxPlatform::KxLoadingThreadId()) return slot = loading;
  if (t_torn_down) return ProcessWide<Mutexed<Size>>();
  ThreadCaches& mine = ThisThreadCaches();
  Cache* cache = AdoptOrMake<Cache>();
  mine.Add(&slot, cache, &SetAside<Cache>);
  return slot = cache;
}

[[gnu::cold]] KxVirtualCache* Unrecognized(uint32_t mode) {
  KxErrorHandler::Error(KxGlobalErrorHandler, "Unrecognized KxMemPoolMode (%u)", mode);
  return nullptr;
}

}  // namespace

template <std::size_t Size>
KxVirtualCache* KxSelectObjectCache(uint32_t mode) {
  switch (mode) {
    case 4:
      return ProcessWide<Bounded<Size>>();
    case 5:
      return ProcessWide<KxMutexedBoundedCache<Size, kChunk>>();
    case 6:
      return ThreadCache<Size, Bounded<Size>>(ProcessWide<Bounded<Size>>());
    case 8:
      return ProcessWide<Unbounded<Size>>();
    case 9:
      return ProcessWide<Mutexed<Size>>();
    case 10:
      return ThreadCache<Size, Unbounded<Size>>(ProcessWide<Unbounded<Size>>());
    case 16:
      return ProcessWide<KxSystemAlloc<Size>>();
    case 36:
      return ProcessWide<KxSpinlockedBoundedCache<Size, kChunk>>();
    case 40:
      return ProcessWide<Spinlocked<Size>>();
    default:
      return Unrecognized(mode);
  }
}

template <std::size_t Size>
KxVirtualCache* KxGetObjectCache() {
  if constexpr (KxMemPoolMode == 10) {
    if (KxVirtualCache* cache = t_slot<Size, Unbounded<Size>>) return cache;
  }
  return KxSelectObjectCache<Size>(KxGetMemPoolMode());
}

template KxVirtualCache* KxSelectObjectCache<8>(uint32_t);
template KxVirtualCache* KxSelectObjectCache<16>(uint32_t);
template KxVirtualCache* KxSelectObjectCache<24>(uint32_t);
template KxVirtualCache* KxSelectObjectCache<32>(uint32_t);
template KxVirtualCache* KxSelectObjectCache<40>(uint32_t);
template KxVirtualCache* KxSelectObjectCache<72>(uint32_t);
template KxVirtualCache* KxGetObjectCache<8>();
template KxVirtualCache* KxGetObjectCache<16>();
template KxVirtualCache* KxGetObjectCache<24>();
template KxVirtualCache* KxGetObjectCache<32>();
template KxVirtualCache* KxGetObjectCache<40>();
template KxVirtualCache* KxGetObjectCache<72>();

}  // namespace KxSystem
