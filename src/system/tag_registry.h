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
// lock-free probe of the thread's own hash table; any other lookup takes the
// registry mutex once and finds the name in the shared table (then adds it
// to the thread's table) or registers it there. Each costs amortised
// constant time, however many names there are.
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
  // As LookupString for any text.
  uint32_t LookupView(std::string_view name);
  // Name of `id`: "" for a reserved id without a name, an unused slot or an
  // id on a page never opened. The pointer stays valid for the process.
  const char* GetName(uint32_t id) const;
  // The same, with its whole length (bytes after a NUL included).
  std::string_view NameView(uint32_t id) const;

  // Ids keyed by their names: open addressing over (hash, id) pairs, the
  // names themselves read back from the registry's pages. Only ids already
  // issued are entered.
  class IdTable {
   public:
    // The id of `name` (whose hash is `hash`), or kNone.
    uint32_t Find(const KxTagRegistry& registry, std::string_view name, uint32_t hash) const;
    // Enters an id known to be absent.
    void Insert(uint32_t id, uint32_t hash);
    void Clear();

    static constexpr uint32_t kNone = 0xFFFFFFFFu;  // above every id a page can give

   private:
    void Grow();

    std::vector<uint64_t> slots_;  // hash << 32 | id; id kNone marks a free slot
    size_t count_ = 0;
  };

  // The calling thread's table of the names it has looked up; made empty on
  // the thread's first lookup, added to when a lookup finds a name already
  // registered, freed with the thread.
  struct ThreadCache {
    IdTable ids;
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
  uint32_t LookupLocked(std::string_view name, uint32_t hash, ThreadCache* cache);

  // Page `page` (of kPageCount), null until opened: published with release
  // after the page's first slot is filled, read with acquire without the
  // lock. A page holds made strings only in its issued slots (and page 0 in
  // its reserved ones): see the destructor.
  std::atomic_ref<std::string*> Page(uint32_t page) const { return std::atomic_ref<std::string*>(pages_[page]); }

  std::string** const pages_;  // from calloc
  IdTable ids_;                     // guarded by mutex_
  std::atomic<uint32_t> next_id_{kFirstFreeId};
  const uint32_t page_limit_;
  const uint64_t serial_;
  mutable std::mutex mutex_;
};

// Id of `name`; 0 for null and for "".
uint32_t KxGetTagId(const char* name);
// Id of the string's text up to its first NUL.
uint32_t KxGetTagId(const std::string& name);
// Id of the whole text, bytes after a NUL included: for names taken from
// parsed documents, where "a" and "a\0x" are different members.
uint32_t KxGetTagIdWhole(std::string_view name);
// Name of `id`, never null (see KxTagRegistry::GetName).
const char* KxGetTagName(uint32_t id);
// The same with its whole length.
std::string_view KxGetTagNameView(uint32_t id);

}  // namespace KxSystem
