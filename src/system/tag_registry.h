#pragma once
// The process-wide table of tag names. Generic data items are keyed by
// unsigned 32-bit tag ids; `KxGetTagId` interns a name (registering it on
// first sight) and `KxGetTagName` gives it back.
//
// Ids are never released and names never change. Ids below 1024 are reserved
// (55 is "KxBondStereo"; the others are property ids used without names). The
// first name registered at run time gets 1024, the next 1025 and so on, so ids
// depend on the order of first use and are never written to files.
//
// Id layout: bits 16-31 page, bits 0-15 slot (0 to 32767). When a page's last
// slot has been used, the next name opens the following page at slot 0
// (page 1 starts at 65536).
//
// Thread-safe. A lookup of a name the calling thread has seen before is a
// lock-free binary search over the thread's own copy of the sorted index;
// registration takes the registry mutex.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace KxSystem {

class KxTagRegistry {
 public:
  static constexpr uint32_t kPageCount = 32768;
  static constexpr uint32_t kPageSize = 32768;
  static constexpr uint32_t kFirstFreeId = 1024;

  // The one registry, created on first call (with page 0, id 0 as the empty
  // name and 55 as "KxBondStereo"); destroyed at process exit.
  static KxTagRegistry& Instance();

  // Id of the NUL-terminated `name`, registered when new. Null gives 0.
  // When all 32768 pages are full a new name is refused with a warning and 0.
  uint32_t Lookup(const char* name);
  // As Lookup, comparing the whole string, bytes after a NUL included; for
  // names taken from parsed documents.
  uint32_t LookupString(const std::string& name);
  // Name of `id`: "" for a reserved id without a name, an unused slot or an
  // id on a page never opened. The pointer stays valid for the process.
  const char* GetName(uint32_t id) const;

  // The calling thread's copy of the sorted index; made empty on the thread's
  // first lookup, refreshed under the lock after each miss, freed with the
  // thread.
  struct ThreadCache {
    std::vector<uint32_t> index;
    const KxTagRegistry* registry = nullptr;
    uint64_t serial = 0;  // tells a new registry from a dead one at the same address
  };

  // A registry of its own, in the initial state above. `page_limit` (at most
  // kPageCount, at least 1) caps the pages it may open; the process-wide one
  // uses them all.
  explicit KxTagRegistry(uint32_t page_limit = kPageCount);
  ~KxTagRegistry();
  KxTagRegistry(const KxTagRegistry&) = delete;
  KxTagRegistry& operator=(const KxTagRegistry&) = delete;

 private:
  uint32_t LookupView(std::string_view name);
  uint32_t LookupLocked(std::string_view name, ThreadCache* cache);
  std::string_view NameView(uint32_t id) const;
  size_t LowerBound(const std::vector<uint32_t>& index, std::string_view name) const;

  // Published with release after the page's slots are filled; read with
  // acquire without the lock.
  std::unique_ptr<std::atomic<std::string*>[]> pages_;
  std::vector<uint32_t> index_;     // guarded by mutex_
  std::atomic<uint32_t> next_id_{kFirstFreeId};
  const uint32_t page_limit_;
  const uint64_t serial_;
  mutable std::mutex mutex_;
};

// Id of `name`; 0 for null and for "".
uint32_t KxGetTagId(const char* name);
// Id of the string's text up to its first NUL.
uint32_t KxGetTagId(const std::string& name);
// Name of `id`, never null (see KxTagRegistry::GetName).
const char* KxGetTagName(uint32_t id);

}  // namespace KxSystem
