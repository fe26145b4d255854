#include "system/tag_registry.h"

#include <algorithm>
#include <cstring>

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

struct GlobalRegistry {
  KxTagRegistry registry;
  ~GlobalRegistry() { g_global_gone.store(true, std::memory_order_release); }
};

}  // namespace

KxTagRegistry::KxTagRegistry(uint32_t page_limit)
    : pages_(new std::atomic<std::string*>[kPageCount]),
      page_limit_(std::clamp<uint32_t>(page_limit, 1, kPageCount)),
      serial_(g_next_serial.fetch_add(1, std::memory_order_relaxed)) {
  for (uint32_t i = 0; i < kPageCount; ++i) pages_[i].store(nullptr, std::memory_order_relaxed);
  std::string* page0 = new std::string[kPageSize];
  page0[kBondStereoId] = "KxBondStereo";
  pages_[0].store(page0, std::memory_order_release);
  index_ = {0, kBondStereoId};
}

KxTagRegistry::~KxTagRegistry() {
  for (uint32_t i = 0; i < kPageCount; ++i) delete[] pages_[i].load(std::memory_order_acquire);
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
  const std::string* p = pages_[page].load(std::memory_order_acquire);
  if (p == nullptr) return {};
  return p[slot];
}

const char* KxTagRegistry::GetName(uint32_t id) const {
  const uint32_t page = id >> 16, slot = id & kSlotMask;
  if (slot >= kPageSize) return "";
  if (id >= kFirstFreeId && id >= next_id_.load(std::memory_order_acquire)) return "";
  const std::string* p = pages_[page].load(std::memory_order_acquire);
  return p ? p[slot].c_str() : "";
}

size_t KxTagRegistry::LowerBound(const std::vector<uint32_t>& index, std::string_view name) const {
  // string_view compares bytes as unsigned, common length first, then the
  // shorter name first: the index order.
  const auto it = std::lower_bound(index.begin(), index.end(), name,
                                   [this](uint32_t id, std::string_view n) { return NameView(id) < n; });
  return static_cast<size_t>(it - index.begin());
}

uint32_t KxTagRegistry::Lookup(const char* name) {
  if (name == nullptr) return 0;
  return LookupView(std::string_view(name));
}

uint32_t KxTagRegistry::LookupString(const std::string& name) { return LookupView(name); }

uint32_t KxTagRegistry::LookupView(std::string_view name) {
  ThreadCache* cache = CallingThreadCache();
  if (cache != nullptr) {
    if (cache->serial != serial_) {  // first lookup of this thread here
      cache->index.clear();
      cache->registry = this;
      cache->serial = serial_;
    }
    const size_t pos = LowerBound(cache->index, name);
    if (pos < cache->index.size() && NameView(cache->index[pos]) == name) return cache->index[pos];
  }
  return LookupLocked(name, cache);
}

uint32_t KxTagRegistry::LookupLocked(std::string_view name, ThreadCache* cache) {
  std::scoped_lock lock(mutex_);
  const size_t pos = LowerBound(index_, name);
  uint32_t id;
  if (pos < index_.size() && NameView(index_[pos]) == name) {
    id = index_[pos];
  } else {
    const uint32_t counter = next_id_.load(std::memory_order_relaxed);
    const uint32_t page = counter >> 16;
    if ((counter & kSlotMask) < kPageSize) {
      std::string* p = pages_[page].load(std::memory_order_relaxed);
      p[counter & kSlotMask].assign(name.data(), name.size());
      id = counter;
      next_id_.store(counter + 1, std::memory_order_release);
    } else if (page + 1 < page_limit_) {
      std::string* p = new std::string[kPageSize];
      p[0].assign(name.data(), name.size());
      pages_[page + 1].store(p, std::memory_order_release);
      id = (page + 1) << 16;
      next_id_.store(id | 1, std::memory_order_release);
    } else {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Tag registry full: tag \"%.*s\" not registered.",
                              static_cast<int>(std::min<size_t>(name.size(), 256)), name.data());
      return 0;
    }
    index_.insert(index_.begin() + static_cast<std::ptrdiff_t>(pos), id);
  }
  if (cache != nullptr) {
    // Grow the copy geometrically: assignment alone would reallocate on
    // every registration, the index growing by one each time.
    if (cache->index.capacity() < index_.size()) cache->index.reserve(index_.capacity());
    cache->index = index_;
  }
  return id;
}

uint32_t KxGetTagId(const char* name) {
  if (name == nullptr || g_global_gone.load(std::memory_order_acquire)) return 0;
  return KxTagRegistry::Instance().Lookup(name);
}

uint32_t KxGetTagId(const std::string& name) { return KxGetTagId(name.c_str()); }

const char* KxGetTagName(uint32_t id) {
  if (g_global_gone.load(std::memory_order_acquire)) return "";
  return KxTagRegistry::Instance().GetName(id);
}

}  // namespace KxSystem
