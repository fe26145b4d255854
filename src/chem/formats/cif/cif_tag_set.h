#pragma once
// A set of CIF tags (or block and frame names) compared without regard to
// ASCII letter case, as CIF and gemmi compare them: the names in one arena
// and an open-addressed table, so that an insert costs one probe and no
// allocation of its own. Plain C++17: the block cutter and the gemmi-side
// parse both use it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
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

  // The slot holding `tag`, or the empty one where it would go; leaves the
  // lower-cased tag in lower_ and its hash in hash_. The table has room.
  Slot& Probe(std::string_view tag) {
    lower_.assign(tag.data(), tag.size());
    for (char& c : lower_)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The library's string hash takes eight bytes a step; a byte-wise hash
    // cost more than the rest of a probe on the long tags of mmCIF.
    const uint64_t hash = std::hash<std::string_view>{}(lower_);
    hash_ = hash;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.used || (slot.hash == hash && arena_.compare(slot.offset, slot.length, lower_) == 0)) return slot;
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
