#pragma once
// A maximum matching of a fixed graph whose vertices come and go, for
// asking again and again whether the vertices present can all be paired
// (a Kekule structure exists) while a few of them change between the
// questions. In a small graph a change is mended at once, by a search from
// the vertex it leaves single. In a large one changes wait for a question
// that needs them: one that the
// graph's own counts answer does not (a connected part, of all the
// vertices present or not, with an odd number of vertices present, or,
// with no odd cycle, more of one colour than of the other, cannot pair
// whatever the matching), and a vertex that comes back before then costs
// nothing. The matching is then mended from what is left of it, a search
// from each vertex left single; a search that fails leaves its vertices
// out of the later ones, so that a large sheet of rings that cannot all
// pair is searched through once per mending, not once per single vertex.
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

  // Adds or removes a vertex; the matching is mended at once, or in a large
  // graph when a question needs it.
  void Set(uint32_t v, bool present);

  bool Present(uint32_t v) const { return present_[v] != 0; }
  // Whether every vertex present can be paired.
  bool Perfect() { return numChanged_ == 0 ? single_ == 0 : Mended(); }

  // Graphs of this many vertices or more wait for the questions.
  static constexpr uint32_t kWaitFrom = 64;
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
  // Makes the matching maximum: a search from every vertex left single.
  void MendAll();
  // Perfect() after changes that waited.
  bool Mended();

  void MakeParts();
  // Counts of the part of `v` with `v` present or not.
  void Count(uint32_t v, bool present);

  std::vector<uint32_t> first_, nbrs_;
  std::vector<uint8_t> present_;
  // A maximum matching of the vertices present when it was last mended,
  // which are those present now but for the ones whose `changed_` has bit
  // 1 (bit 2: listed in `changes_`).
  std::vector<uint32_t> mate_;
  uint32_t single_ = 0;  // vertices present then and unpaired
  // The vertices of the searches that failed in this mending, out of every
  // later search in it (listed in `left_`).
  std::vector<uint8_t> leftOut_;
  std::vector<uint32_t> left_;
  std::vector<uint8_t> changed_;
  std::vector<uint32_t> changes_;
  uint32_t numChanged_ = 0;
  // Each vertex's part and colour (+1 or -1, by the parity of a spanning
  // tree's depth); per part, the colours of its vertices present summed,
  // their number, and whether an odd cycle makes its colours no bound.
  std::vector<uint32_t> part_;
  std::vector<int8_t> colour_;
  std::vector<int64_t> colourSum_;
  std::vector<uint32_t> partCount_;
  std::vector<uint8_t> oddCycle_;
  uint32_t unpairable_ = 0;  // parts whose counts alone rule pairing out
  bool wait_ = false;         // changes wait for the questions
  // The search's state; only the entries of `reached_` are reset.
  std::vector<uint32_t> parent_, base_, queue_, reached_, path_;
  std::vector<uint8_t> inQueue_, inBlossom_, onPath_, wasReached_;
};

}  // namespace KxChem
