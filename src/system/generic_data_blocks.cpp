/*
 * Opens and closes the blocks that KxItemBlocks cuts items from; a block whose maker lets go of it
 * is freed right away only if none of its items lives, otherwise the last Give frees it.
 */
#include "system/generic_data_blocks.h"

#include <algorithm>

namespace KxSystem {

KxItemBlocks::~KxItemBlocks() { Close(); }

void KxItemBlocks::Free(Block* block) noexcept {
  block->~Block();
  ::operator delete(static_cast<void*>(block));
}

void KxItemBlocks::Close() noexcept {
  if (!open_) return;
  open_->open = false;
  if (open_->live == 0) Free(open_);
  open_ = nullptr;
  next_ = end_ = nullptr;
}

void KxItemBlocks::NewBlock() {
  // Blocks grow from 272 payload bytes, doubling each time (272, 544, 1088, ...) until capped at
  // 15360.
  const std::size_t bytes = kHeader + nextSize_;
  auto* raw = static_cast<unsigned char*>(::operator new(bytes));
  // The new room is allocated before the open block is closed, so a bad_alloc thrown by operator
  // new leaves open_, next_ and end_ as they were.
  Close();
  open_ = ::new (raw) Block;
  next_ = raw + kHeader;
  end_ = raw + bytes;
  nextSize_ = std::min(2 * nextSize_, kLastBlock);
}

}  // namespace KxSystem
