#include "system/generic_data_blocks.h"

#include <algorithm>
#include <cstring>

namespace KxSystem {

// A block starts with its header; each item in it is preceded by a pointer
// to the header, which its deletion follows.
struct KxItemBlocks::Block {
  std::size_t live = 0;  // items made and not yet deleted
  bool open = true;      // its maker may still add items
};

namespace {

constexpr std::size_t kWord = sizeof(void*);
constexpr std::size_t RoundUp(std::size_t n) { return (n + kWord - 1) / kWord * kWord; }

}  // namespace

KxItemBlocks::~KxItemBlocks() { Close(); }

void KxItemBlocks::Close() noexcept {
  if (!open_) return;
  open_->open = false;
  if (open_->live == 0) {
    open_->~Block();
    ::operator delete(static_cast<void*>(open_));
  }
  open_ = nullptr;
  next_ = end_ = nullptr;
}

void* KxItemBlocks::Take(std::size_t size) {
  static_assert(sizeof(Block) <= kHeader && kHeader % kWord == 0);
  const std::size_t need = kWord + RoundUp(size);
  if (static_cast<std::size_t>(end_ - next_) < need) {
    const std::size_t bytes = kHeader + nextSize_;
    auto* raw = static_cast<unsigned char*>(::operator new(bytes));
    Close();
    open_ = ::new (raw) Block;
    next_ = raw + kHeader;
    end_ = raw + bytes;
    if (nextSize_ < kLastBlock) nextSize_ = std::min(2 * nextSize_, kLastBlock);
  }
  std::memcpy(next_, &open_, kWord);
  void* room = next_ + kWord;
  next_ += need;
  ++open_->live;
  return room;
}

void KxItemBlocks::Give(void* room) noexcept {
  Block* block;
  std::memcpy(&block, static_cast<unsigned char*>(room) - kWord, kWord);
  if (--block->live != 0 || block->open) return;
  block->~Block();
  ::operator delete(static_cast<void*>(block));
}

}  // namespace KxSystem
