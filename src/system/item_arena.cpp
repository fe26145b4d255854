/*
 * Keeps the arena's blocks as a chain, newest first: AddBlock links a block and restarts the bump
 * range in it, Release frees the chain and NumBlocks counts it.
 */
#include "system/item_arena.h"

#include <new>

namespace KxSystem {

void KxItemArena::AddBlock() {
  const bool small = smallBlocks_ < kSmallBlocks;
  // Eight 992-byte blocks come first, then 8, 16, 32 and 64 KiB, staying at 64 KiB.
  const std::size_t size = small ? kSmallBlock : nextBlock_;
  auto* block = static_cast<unsigned char*>(::operator new(size));
  Link(block) = blocks_;
  blocks_ = block;
  // The rest of the old block (less than one item) is left unused.
  next_ = block + kBlockHeader;
  end_ = block + size;
  if (small)
    ++smallBlocks_;
  else if (nextBlock_ < kLargestBlock)
    nextBlock_ *= 2;
}

void KxItemArena::Release() {
  while (blocks_) {
    void* older = Link(blocks_);
    ::operator delete(blocks_);
    blocks_ = older;
  }
  for (void*& head : free_) head = nullptr;
  next_ = end_ = nullptr;
  smallBlocks_ = 0;
  // A reused arena starts again with small blocks.
  nextBlock_ = kLargeBlock;
}

std::size_t KxItemArena::NumBlocks() const {
  std::size_t n = 0;
  for (void* block = blocks_; block; block = Link(block)) ++n;
  return n;
}

}  // namespace KxSystem
