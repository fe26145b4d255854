#pragma once
// KxThreadLocal<T>: one instance of T per thread and per holder object.
//
// Unlike a `thread_local` variable, a holder is an ordinary object: it can be
// a member (each error handler has its own per-thread thresholds) and it can
// be destroyed while threads still run. Ownership:
//   - the holder shares an InterThreadMap that records, per thread id, the
//     slot holding that thread's instance;
//   - each thread keeps, per T, a map from the holder's InterThreadMap (weak,
//     ordered by ownership) to the same slot.
// A thread's instance is destroyed when the thread ends, or when the holder is
// destroyed, whichever comes first. A holder destroyed while another thread
// is still using the instance it got from `Get` is the caller's error.
//
// Thread-safe: any thread may call `Get` on a shared holder. The holder's map
// is locked only when a thread creates its instance and when a thread ends.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "system/platform.h"

namespace KxPlatform {

template <class T>
class KxThreadLocal {
  // One thread's instance. The pointer is atomic because the holder empties it
  // from the destroying thread while the owning thread may be purging.
  struct Slot {
    std::atomic<T*> instance{nullptr};
    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { delete instance.load(std::memory_order_acquire); }
  };
  using SlotPtr = std::shared_ptr<Slot>;

  struct InterThreadMap {
    std::mutex mutex;
    std::map<uint32_t, SlotPtr> threads;
    // Nobody can reach this map any more (weak pointers to it have expired),
    // so no lock: empty every recorded slot so each thread's instance goes
    // now; the threads purge their empty entries later.
    ~InterThreadMap() {
      for (auto& [id, slot] : threads) delete slot->instance.exchange(nullptr, std::memory_order_acq_rel);
    }
  };

  // owner_less<> is transparent: lookups by the holder's shared pointer make
  // no weak pointer (no reference-count traffic) on the hot path.
  using ThreadMapBase = std::map<std::weak_ptr<InterThreadMap>, SlotPtr, std::owner_less<>>;

  // The calling thread's map for this T; its destructor runs when the thread
  // ends and withdraws the thread's records from every holder still alive.
  struct ThreadMap : ThreadMapBase {
    ThreadMap() = default;
    ThreadMap(const ThreadMap&) = delete;
    ThreadMap& operator=(const ThreadMap&) = delete;
    ~ThreadMap() {
      const uint32_t self = KxThreadId();
      for (auto& [weak, slot] : *this) {
        if (std::shared_ptr<InterThreadMap> holder = weak.lock()) {
          std::scoped_lock lock(holder->mutex);
          holder->threads.erase(self);
        }
      }
      Gone() = true;
    }
  };

  // Trivially destructible, so it can still be read after the thread's map
  // is gone (messages issued from static destructors at process exit).
  static bool& Gone() {
    static thread_local bool gone = false;
    return gone;
  }
  static ThreadMap& Threads() {
    static thread_local ThreadMap map;
    return map;
  }

 public:
  KxThreadLocal() : map_(std::make_shared<InterThreadMap>()) {}
  // Copies share the inter-thread map (and so the per-thread instances).
  KxThreadLocal(const KxThreadLocal&) = default;
  KxThreadLocal& operator=(const KxThreadLocal&) = default;

  // The calling thread's instance, value-initialised on first use. The
  // reference stays valid until the thread ends or the last copy of this
  // holder is destroyed.
  T& Get() const {
    if (Gone()) return GetAfterThreadTeardown();
    ThreadMap& mine = Threads();
    auto found = mine.find(map_);
    if (found == mine.end()) found = mine.emplace(std::weak_ptr<InterThreadMap>(map_), std::make_shared<Slot>()).first;
    if (T* t = found->second->instance.load(std::memory_order_acquire)) return *t;

    T* created = new T();
    SlotPtr keep = found->second;
    keep->instance.store(created, std::memory_order_release);
    for (auto it = mine.begin(); it != mine.end();) {
      if (it->first.expired() || it->second->instance.load(std::memory_order_acquire) == nullptr)
        it = mine.erase(it);
      else
        ++it;
    }
    {
      std::scoped_lock lock(map_->mutex);
      map_->threads.emplace(KxThreadId(), keep);  // kept when the id is present
    }
    return *created;
  }

 private:
  // The thread's own map has been destroyed (its thread-local destructors
  // ran); the instance is kept in the holder's map instead and lives as long
  // as the holder.
  T& GetAfterThreadTeardown() const {
    std::scoped_lock lock(map_->mutex);
    SlotPtr& slot = map_->threads[KxThreadId()];
    if (!slot) slot = std::make_shared<Slot>();
    T* t = slot->instance.load(std::memory_order_acquire);
    if (!t) {
      t = new T();
      slot->instance.store(t, std::memory_order_release);
    }
    return *t;
  }

  std::shared_ptr<InterThreadMap> map_;
};

}  // namespace KxPlatform
