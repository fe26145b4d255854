#pragma once
// Items made by the hundred for one store in one go: a structure's kept
// header lines are as many string items as it has lines of text. Made one by
// one on the heap, each costs an allocation and a free, and their frees fill
// malloc's small-chunk lists that the next large request of the process then
// has to sort. Here they are cut from a few blocks instead.
//
// Each item remembers its block; the block counts its living items and goes
// when the last of them is deleted after the maker has moved on (or ended).
// Such items are ordinary items otherwise: a store deletes them as any other,
// one at a time, in any order, and copies of them are plain heap items.
//
//   KxItemBlocks blocks;                                  // one per read
//   store.AdoptData(KxMakeBlockItem<std::string>(blocks, tag, text));
//
// The items of one maker belong to one owner's objects (as one molecule), used
// by one thread at a time: the count is not atomic.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "system/generic_data.h"

namespace KxSystem {

class KxItemBlocks {
 public:
  // Items up to this size (bytes) are served.
  static constexpr std::size_t kMaxItem = 256;

  KxItemBlocks() = default;
  // Lets go of the block being filled: freed now when none of its items
  // lives, else with the last of them.
  ~KxItemBlocks();
  KxItemBlocks(const KxItemBlocks&) = delete;
  KxItemBlocks& operator=(const KxItemBlocks&) = delete;

  // Room for an item of `size` bytes (at most kMaxItem), aligned for
  // anything up to a pointer. std::bad_alloc leaves nothing changed.
  void* Take(std::size_t size) {
    const std::size_t need = kWord + (size + kWord - 1) / kWord * kWord;
    if (static_cast<std::size_t>(end_ - next_) < need) NewBlock();
    std::memcpy(next_, &open_, kWord);
    void* room = next_ + kWord;
    next_ += need;
    ++open_->live;
    return room;
  }
  // The item that lived in `room` (from Take) is gone.
  static void Give(void* room) noexcept {
    Block* block;
    std::memcpy(&block, static_cast<unsigned char*>(room) - kWord, kWord);
    if (--block->live == 0 && !block->open) Free(block);
  }

 private:
  // A block starts with its header; each item in it is preceded by a
  // pointer to the header, which its deletion follows.
  struct Block {
    std::size_t live = 0;  // items made and not yet deleted
    bool open = true;      // its maker may still add items
  };
  static constexpr std::size_t kWord = sizeof(void*);
  // Room for the block's header, before its first item.
  static constexpr std::size_t kHeader = 2 * kWord;
  static_assert(sizeof(Block) <= kHeader);
  // Block payload sizes: the first holds a few items (a read of a header
  // line or two keeps little beside them), later ones double up to the last.
  // Every block has room for the largest item.
  static constexpr std::size_t kFirstBlock = 272;
  static constexpr std::size_t kLastBlock = 15 * 1024;
  static_assert(kFirstBlock >= kWord + kMaxItem);

  // Closes the open block and opens a new one.
  void NewBlock();
  void Close() noexcept;
  static void Free(Block* block) noexcept;

  Block* open_ = nullptr;
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
  std::size_t nextSize_ = kFirstBlock;
};

// An item of type KxBaseDataT<T> made in a KxItemBlocks. Only made through
// KxMakeBlockItem; deleting it through any item pointer gives its room back.
template <class T>
class KxBlockItem final : public KxBaseDataT<T> {
 public:
  using KxBaseDataT<T>::KxBaseDataT;

  static void* operator new(std::size_t size, KxItemBlocks& blocks) { return blocks.Take(size); }
  // Called when the constructor throws.
  static void operator delete(void* room, KxItemBlocks&) noexcept { KxItemBlocks::Give(room); }
  static void operator delete(void* room) noexcept { KxItemBlocks::Give(room); }
};

// A new KxBlockItem<T> (tag, value built from `args`) in `blocks`.
template <class T, class... Args>
std::unique_ptr<KxBaseData> KxMakeBlockItem(KxItemBlocks& blocks, uint32_t tag, Args&&... args) {
  static_assert(sizeof(KxBlockItem<T>) <= KxItemBlocks::kMaxItem);
  static_assert(alignof(KxBlockItem<T>) <= alignof(void*));
  return std::unique_ptr<KxBaseData>(new (blocks) KxBlockItem<T>(tag, T(std::forward<Args>(args)...)));
}

}  // namespace KxSystem
