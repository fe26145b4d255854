#include "system/tag_registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "system/error_handler.h"

namespace KxSystem {

namespace {

constexpr uint32_t kSlotMask = 0xFFFF;
constexpr uint32_t kBondStereoId = 55;

std::atomic<uint64_t> g_next_serial{1};

// Set once the process-wide registry has begun its destruction; lookups from
// later static destructors then get 0 and "" instead of a dead object.
std::atomic<bool> g_global_gone{false};

// One per thread. Its flag is trivially destructible so that it can still be
// read after the thread's cache is gone (static destructors at process exit).
thread_local bool t_cache_gone = false;
struct ThreadCacheOwner {
  KxTagRegistry::ThreadCache cache;
  ~ThreadCacheOwner() { t_cache_gone = true; }
};
KxTagRegistry::ThreadCache* CallingThreadCache() {
  if (t_cache_gone) return nullptr;
  static thread_local ThreadCacheOwner owner;
  return &owner.cache;
}

uint32_t NameHash(std::string_view name) {
  const size_t h = std::hash<std::string_view>{}(name);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// A page's storage. Its names are made only as their ids are issued (and the
// reserved ones of page 0 with the page): 32768 made and destroyed strings
// would cost the start and end of every process more than a small read.
std::string* NewPage() {
  return static_cast<std::string*>(::operator new(sizeof(std::string) * KxTagRegistry::kPageSize));
}

struct GlobalRegistry {
  KxTagRegistry registry;
  ~GlobalRegistry() { g_global_gone.store(true, std::memory_order_release); }
};

}  // namespace

// The page table comes zeroed from calloc, which leaves the pages of memory
// it maps untouched: most of the table is never read.
KxTagRegistry::KxTagRegistry(uint32_t page_limit)
    : pages_(static_cast<std::string**>(std::calloc(kPageCount, sizeof(std::string*)))),
      page_limit_(std::clamp<uint32_t>(page_limit, 1, kPageCount)),
      serial_(g_next_serial.fetch_add(1, std::memory_order_relaxed)) {
  if (!pages_) throw std::bad_alloc();
  std::string* page0;
  try {
    page0 = NewPage();
  } catch (...) {
    std::free(pages_);
    throw;
  }
  std::uninitialized_value_construct_n(page0, kFirstFreeId);
  page0[kBondStereoId] = "KxBondStereo";
  Page(0).store(page0, std::memory_order_release);
  ids_.Insert(0, NameHash({}));
  ids_.Insert(kBondStereoId, NameHash("KxBondStereo"));
}

// Every page before the counter's is full; the counter's holds its slots
// below the counter (page 0 at least the reserved ones, which it starts at).
KxTagRegistry::~KxTagRegistry() {
  const uint32_t counter = next_id_.load(std::memory_order_acquire);
  const uint32_t last = counter >> 16;
  for (uint32_t i = 0; i <= last; ++i) {
    std::string* p = Page(i).load(std::memory_order_acquire);
    if (p == nullptr) continue;
    std::destroy_n(p, i < last ? kPageSize : (counter & kSlotMask));
    ::operator delete(p);
  }
  std::free(pages_);
}

KxTagRegistry& KxTagRegistry::Instance() {
  static GlobalRegistry global;
  return global.registry;
}

// Names of ids not yet issued read as "" without touching their slot, which
// another thread may be filling: an id is issued once the counter, stored
// after the slot, has passed it.
std::string_view KxTagRegistry::NameView(uint32_t id) const {
  const uint32_t page = id >> 16, slot = id & kSlotMask;
  if (slot >= kPageSize) return {};
  if (id >= kFirstFreeId && id >= next_id_.load(std::memory_order_acquire)) return {};
  const std::string* p = Page(page).load(std::memory_order_acquire);
  if (p == nullptr) return {};
  return p[slot];
}

const char* KxTagRegistry::GetName(uint32_t id) const {
  const uint32_t page = id >> 16, slot = id & kSlotMask;
  if (slot >= kPageSize) return "";
  if (id >= kFirstFreeId && id >= next_id_.load(std::memory_order_acquire)) return "";
  const std::string* p = Page(page).load(std::memory_order_acquire);
  return p ? p[slot].c_str() : "";
}

// ---------------------------------------------------------------- IdTable

uint32_t KxTagRegistry::IdTable::Find(const KxTagRegistry& registry, std::string_view name, uint32_t hash) const {
  if (slots_.empty()) return kNone;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t slot = slots_[i];
    const uint32_t id = static_cast<uint32_t>(slot);
    if (id == kNone) return kNone;
    if (static_cast<uint32_t>(slot >> 32) == hash && registry.NameView(id) == name) return id;
  }
}

void KxTagRegistry::IdTable::Insert(uint32_t id, uint32_t hash) {
  // At most half full, so probes stay short and always end at a free slot.
  if (2 * (count_ + 1) > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (static_cast<uint32_t>(slots_[i]) != kNone) i = (i + 1) & mask;
  slots_[i] = static_cast<uint64_t>(hash) << 32 | id;
  ++count_;
}

void KxTagRegistry::IdTable::Grow() {
  std::vector<uint64_t> old(std::max<size_t>(16, 2 * slots_.size()), uint64_t{kNone});
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const uint64_t slot : old) {
    if (static_cast<uint32_t>(slot) == kNone) continue;
    size_t i = static_cast<uint32_t>(slot >> 32) & mask;
    while (static_cast<uint32_t>(slots_[i]) != kNone) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void KxTagRegistry::IdTable::Clear() {
  std::vector<uint64_t>().swap(slots_);
  count_ = 0;
}

// ---------------------------------------------------------------- lookups

uint32_t KxTagRegistry::Lookup(const char* name) {
  if (name == nullptr) return 0;
  return LookupView(std::string_view(name));
}

uint32_t KxTagRegistry::LookupString(const std::string& name) { return LookupView(name); }

uint32_t KxTagRegistry::LookupView(std::string_view name) {
  const uint32_t hash = NameHash(name);
  ThreadCache* cache = CallingThreadCache();
  if (cache != nullptr) {
    if (cache->serial != serial_) {  // first lookup of this thread here
      cache->ids.Clear();
      cache->registry = this;
      cache->serial = serial_;
    }
    const uint32_t id = cache->ids.Find(*this, name, hash);
    if (id != IdTable::kNone) return id;
  }
  return LookupLocked(name, hash, cache);
}

uint32_t KxTagRegistry::LookupLocked(std::string_view name, uint32_t hash, ThreadCache* cache) {
  uint32_t id;
  {
    std::scoped_lock lock(mutex_);
    id = ids_.Find(*this, name, hash);
    if (id != IdTable::kNone) {
      // Known: the thread remembers it (its own table needs no lock, and the
      // id is issued). A name just registered is left out until it is asked
      // for again: most names read from documents are asked for once, and
      // one table to grow instead of two halves their cost.
      if (cache != nullptr) cache->ids.Insert(id, hash);
    } else {
      const uint32_t counter = next_id_.load(std::memory_order_relaxed);
      const uint32_t page = counter >> 16;
      if ((counter & kSlotMask) < kPageSize) {
        std::string* p = Page(page).load(std::memory_order_relaxed);
        new (p + (counter & kSlotMask)) std::string(name);
        id = counter;
        next_id_.store(counter + 1, std::memory_order_release);
      } else if (page + 1 < page_limit_) {
        std::string* p = NewPage();
        try {
          new (p) std::string(name);
        } catch (...) {
          ::operator delete(p);
          throw;
        }
        Page(page + 1).store(p, std::memory_order_release);
        id = (page + 1) << 16;
        next_id_.store(id | 1, std::memory_order_release);
      } else {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Tag registry full: tag \"%.*s\" not registered.",
                                static_cast<int>(std::min<size_t>(name.size(), 256)), name.data());
        return 0;
      }
      ids_.Insert(id, hash);
    }
  }
  return id;
}

uint32_t KxGetTagId(const char* name) {
  if (name == nullptr || g_global_gone.load(std::memory_order_acquire)) return 0;
  return KxTagRegistry::Instance().Lookup(name);
}

uint32_t KxGetTagId(const std::string& name) { return KxGetTagId(name.c_str()); }

uint32_t KxGetTagIdWhole(std::string_view name) {
  if (g_global_gone.load(std::memory_order_acquire)) return 0;
  return KxTagRegistry::Instance().LookupView(name);
}

const char* KxGetTagName(uint32_t id) {
  if (g_global_gone.load(std::memory_order_acquire)) return "";
  return KxTagRegistry::Instance().GetName(id);
}

std::string_view KxGetTagNameView(uint32_t id) {
  if (g_global_gone.load(std::memory_order_acquire)) return {};
  return KxTagRegistry::Instance().NameView(id);
}

}  // namespace KxSystem
