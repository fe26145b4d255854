#pragma once
// Room for the generic-data items of the atoms and bonds of one molecule.
// A structure's atoms each carry a name and a residue record: taken from the
// heap one by one they cost an allocation and a free each and scatter over
// the heap. Here they are cut from a few large blocks in the order made,
// freed items wait on a list per size for the next item of that size, and
// the blocks go all at once with the molecule.
//
// Used by one thread at a time, as the molecule that owns it.
#include <cstddef>
#include <cstdint>

namespace KxSystem {

class KxItemArena {
 public:
  // Item sizes are rounded up to a multiple of kGrain (which is also the
  // alignment given); sizes above kMaxSize are not served.
  static constexpr std::size_t kGrain = 16;
  static constexpr std::size_t kMaxSize = 256;

  // The size class of an item of `size` bytes: 1 to kMaxSize / kGrain, or 0
  // when the arena does not serve that size.
  static constexpr uint8_t ClassOf(std::size_t size) {
    return size == 0 || size > kMaxSize ? 0 : static_cast<uint8_t>((size + kGrain - 1) / kGrain);
  }

  KxItemArena() = default;
  ~KxItemArena() { Release(); }
  KxItemArena(const KxItemArena&) = delete;
  KxItemArena& operator=(const KxItemArena&) = delete;

  // Uninitialised room for an item of class `cls` (not 0). A new block is
  // added when nothing of that class is free and the last block is used up;
  // std::bad_alloc then propagates and the arena is unchanged.
  void* Take(uint8_t cls) {
    if (void* room = free_[cls]) {
      free_[cls] = Link(room);
      return room;
    }
    const std::size_t bytes = std::size_t{cls} * kGrain;
    if (bytes > static_cast<std::size_t>(end_ - next_)) AddBlock();
    void* room = next_;
    next_ += bytes;
    return room;
  }
  // `room` (taken with class `cls`, its item destroyed) waits for the next
  // item of that class.
  void Give(void* room, uint8_t cls) {
    Link(room) = free_[cls];
    free_[cls] = room;
  }
  // Frees every block. Only while no item lives in the arena.
  void Release();
  std::size_t NumBlocks() const;

 private:
  static constexpr std::size_t kClasses = kMaxSize / kGrain + 1;
  // The first blocks are small enough for malloc's per-thread caches (a
  // request of 1,000 bytes or more makes glibc sort its free lists first,
  // several microseconds for a molecule of a few atoms): together they hold
  // the items of 32 structure atoms, as many as the molecule holds in itself.
  // Further blocks start at kLargeBlock, each twice the one before, up to a
  // size that malloc keeps on its heap.
  static constexpr std::size_t kSmallBlock = 992;
  static constexpr unsigned kSmallBlocks = 8;
  static constexpr std::size_t kLargeBlock = 8 * 1024;
  static constexpr std::size_t kLargestBlock = 64 * 1024;
  // Each block starts with a link to the block made before it.
  static constexpr std::size_t kBlockHeader = kGrain;

  static void*& Link(void* room) { return *static_cast<void**>(room); }
  void AddBlock();

  void* free_[kClasses] = {};
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
  void* blocks_ = nullptr;  // the newest block
  unsigned smallBlocks_ = 0;  // small blocks made
  std::size_t nextBlock_ = kLargeBlock;  // once kSmallBlocks are made
};

}  // namespace KxSystem
