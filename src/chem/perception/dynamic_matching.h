#pragma once
// A maximum matching of a fixed graph whose vertices come and go, for
// asking again and again whether the vertices present can all be paired
// (a Kekule structure exists) while a few of them change between the
// questions. After one vertex changes, a maximum matching needs at most one
// augmenting path, and that path ends at the vertex added or at the
// partner a removed vertex left single: one search per change, where a
// fresh matching would search the whole graph again.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace KxChem {

class KxDynamicMatching {
 public:
  // The graph on vertices 0..numVertices-1 (an edge may be listed twice;
  // one joining a vertex to itself is never used), with the vertices for
  // which `present` is nonzero; a maximum matching over those. Buffers are
  // kept from one graph to the next.
  void Assign(uint32_t numVertices, std::span<const std::pair<uint32_t, uint32_t>> edges,
              std::span<const uint8_t> present);

  // Adds or removes a vertex, and mends the matching.
  void Set(uint32_t v, bool present);

  bool Present(uint32_t v) const { return present_[v] != 0; }
  // Whether every vertex present is paired.
  bool Perfect() const { return single_ == 0; }
  // The edge entries the kept buffers hold room for.
  size_t Capacity() const { return nbrs_.capacity(); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Edmonds' search from the single vertex `root`; the single vertex it
  // reaches (the path then lies in parent_), or kNone.
  uint32_t Search(uint32_t root);
  uint32_t CommonBase(uint32_t a, uint32_t b);
  void MarkBlossom(uint32_t v, uint32_t base, uint32_t child);
  void Augment(uint32_t end);
  void Reach(uint32_t x);
  // Mends the matching from a vertex left single.
  void Mend(uint32_t v);

  std::vector<uint32_t> first_, nbrs_;
  std::vector<uint8_t> present_;
  std::vector<uint32_t> mate_;
  uint32_t single_ = 0;  // vertices present and unpaired
  // The search's state; only the entries of `reached_` are reset.
  std::vector<uint32_t> parent_, base_, queue_, reached_, path_;
  std::vector<uint8_t> inQueue_, inBlossom_, onPath_, wasReached_;
};

}  // namespace KxChem
