#pragma once
// A set of CIF tags (or block and frame names) compared without regard to
// ASCII letter case, as CIF and gemmi compare them: the names in one arena
// and an open-addressed table, so that an insert costs one probe and no
// allocation of its own. Plain C++17: the block cutter and the gemmi-side
// parse both use it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace KxChem {

class KxCIFTagSet {
 public:
  // False when the set already holds `tag` in some letter case.
  bool Insert(std::string_view tag) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Slot& slot = Probe(tag);
    if (slot.used) return false;
    slot = {hash_, arena_.size(), lower_.size(), true};
    arena_.append(lower_);
    ++count_;
    return true;
  }

  bool Contains(std::string_view tag) {
    return count_ != 0 && Probe(tag).used;
  }

  // Empties the set, keeping its memory.
  void Clear() {
    if (count_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), Slot{});
    arena_.clear();
    count_ = 0;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    size_t offset = 0;
    size_t length = 0;
    bool used = false;  // the empty name is a name too
  };

  // Eight bytes lower-cased at once: a byte of "A".."Z" (its top bit clear)
  // gains 0x20, every other byte stays as it is.
  static uint64_t LowerWord(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    const uint64_t seven = w & ~kHigh;
    const uint64_t atLeastA = seven + kOnes * (0x80 - 'A');
    const uint64_t pastZ = seven + kOnes * (0x80 - 'Z' - 1);
    return w | ((atLeastA & ~pastZ & ~w & kHigh) >> 2);
  }

  // The slot holding `tag`, or the empty one where it would go; leaves the
  // lower-cased tag in lower_ and its hash in hash_. The table has room.
  // Tags are lower-cased and hashed eight bytes a step: byte by byte, that
  // cost more than the rest of a probe on the long tags of mmCIF.
  Slot& Probe(std::string_view tag) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    const size_t n = tag.size();
    lower_.resize(n);
    char* out = lower_.data();
    uint64_t hash = n * kMul;
    for (size_t i = 0; i < n; i += 8) {
      const size_t k = n - i < 8 ? n - i : 8;
      uint64_t w = 0;
      std::memcpy(&w, tag.data() + i, k);
      w = LowerWord(w);
      std::memcpy(out + i, &w, k);
      hash = (hash ^ w) * kMul;
      hash ^= hash >> 29;
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    hash_ = hash;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.used || (slot.hash == hash && slot.length == n &&
                         (n == 0 || std::memcmp(arena_.data() + slot.offset, out, n) == 0)))
        return slot;
    }
  }

  void Grow() {
    std::vector<Slot> old(std::max<size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (!slot.used) continue;
      size_t i = slot.hash & mask;
      while (slots_[i].used) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::string arena_, lower_;
  std::vector<Slot> slots_;
  uint64_t hash_ = 0;
  size_t count_ = 0;
};

}  // namespace KxChem
