/*
 * Keeps a maximum matching over the present vertices of a fixed graph stored as adjacency arrays,
 * where first_[v] to first_[v+1] bounds v's neighbours in nbrs_. Assign builds the arrays, pairs
 * vertices greedily, then MendAll runs an Edmonds blossom search from each vertex still single;
 * Search, CommonBase, MarkBlossom and Reach share the per-search arrays, and Augment flips the
 * path that Search leaves in parent_. Set either mends at once through Mend, or, when wait_ holds,
 * only records the change and updates per-part counts through Count. Perfect then answers from
 * unpairable_ or calls Mended, which undoes stale pairs and runs MendAll.
 */
#include "chem/perception/dynamic_matching.h"

#include <algorithm>

namespace KxChem {

void KxDynamicMatching::Assign(uint32_t numVertices, std::span<const std::pair<uint32_t, uint32_t>> edges,
                               std::span<const uint8_t> present) {
  // Counting pass: first_[v+1] counts v's entries, with loops left out, so the prefix sum below
  // turns first_[v] into the start of v's list and first_[n] into the total. For edges (0,1),(1,2)
  // the counts 0,1,2,1 become 0,1,3,4.
  first_.assign(numVertices + size_t{1}, 0);
  for (const auto& e : edges) {
    if (e.first == e.second) continue;
    ++first_[e.first + 1];
    ++first_[e.second + 1];
  }
  for (uint32_t v = 0; v < numVertices; ++v) first_[v + 1] += first_[v];
  nbrs_.resize(first_[numVertices]);
  // Filled back to front from each list's end, so every list keeps the
  // order of `edges`.
  std::vector<uint32_t>& fill = queue_;
  // queue_ is borrowed as one fill cursor per vertex, each starting at its list's end; it is
  // cleared further down, before any search uses it.
  fill.assign(first_.begin() + 1, first_.end());
  // k-- > 0 walks from the last edge to the first without an unsigned index wrapping below zero.
  for (size_t k = edges.size(); k-- > 0;) {
    const auto& e = edges[k];
    if (e.first == e.second) continue;
    nbrs_[--fill[e.first]] = e.second;
    nbrs_[--fill[e.second]] = e.first;
  }
  present_.assign(present.begin(), present.end());
  mate_.assign(numVertices, kNone);
  parent_.assign(numVertices, kNone);
  // Search resets only the entries it reached last time, so every per-search array must start
  // fully reset here.
  base_.resize(numVertices);
  for (uint32_t v = 0; v < numVertices; ++v) base_[v] = v;
  inQueue_.assign(numVertices, 0);
  inBlossom_.assign(numVertices, 0);
  onPath_.assign(numVertices, 0);
  wasReached_.assign(numVertices, 0);
  reached_.clear();
  queue_.clear();
  changed_.assign(numVertices, 0);
  leftOut_.assign(numVertices, 0);
  changes_.clear();
  numChanged_ = 0;
  // Fixed for the whole graph: with kWaitFrom 64, a graph of 63 vertices mends on every Set, and
  // one of 64 defers its changes.
  wait_ = numVertices >= kWaitFrom;
  unpairable_ = 0;
  // MakeParts reads present_ and reuses queue_, so it runs after both are ready; it relies on
  // unpairable_ having just been zeroed.
  if (wait_) MakeParts();
  // Greedy first.
  for (uint32_t v = 0; v < numVertices; ++v) {
    if (!present_[v] || mate_[v] != kNone) continue;
    for (uint32_t k = first_[v]; k < first_[v + 1]; ++k) {
      const uint32_t to = nbrs_[k];
      if (!present_[to] || mate_[to] != kNone) continue;
      mate_[v] = to;
      mate_[to] = v;
      break;
    }
  }
  MendAll();
}

// Edmonds: where the search from a single vertex fails, no augmenting path
// ever passes through the vertices it reached, so they are left out of
// the searches after it, and each vertex is searched through by one failed
// search at most. Its root stays single.
void KxDynamicMatching::MendAll() {
  // single_ is recounted from scratch, so it never depends on the counts kept by Set.
  const auto n = static_cast<uint32_t>(mate_.size());
  single_ = 0;
  for (uint32_t v = 0; v < n; ++v) {
    if (!present_[v] || mate_[v] != kNone) continue;
    // A vertex left out by an earlier failed search is still single and is counted, but is not
    // searched from again.
    if (!leftOut_[v]) {
      const uint32_t end = Search(v);
      if (end != kNone) {
        // Augment pairs the root with the found end, so neither is counted as single.
        Augment(end);
        continue;
      }
      // In a small graph the searches cost less than the marks.
      if (wait_) {
        for (const uint32_t x : reached_) {
          leftOut_[x] = 1;
          left_.push_back(x);
        }
      }
    }
    ++single_;
  }
  // Only the entries listed in left_ are cleared, so the next mending starts with no vertex left
  // out.
  for (const uint32_t x : left_) leftOut_[x] = 0;
  left_.clear();
}

// The parts, coloured breadth first, and their counts of the vertices
// present.
void KxDynamicMatching::MakeParts() {
  const auto n = static_cast<uint32_t>(present_.size());
  part_.assign(n, kNone);
  colour_.assign(n, 1);
  colourSum_.clear();
  partCount_.clear();
  oddCycle_.clear();
  // Every vertex, present or not, gets a part; each new BFS root r opens part p with colour 1.
  for (uint32_t r = 0; r < n; ++r) {
    if (part_[r] != kNone) continue;
    const auto p = static_cast<uint32_t>(oddCycle_.size());
    oddCycle_.push_back(0);
    part_[r] = p;
    queue_.assign(1, r);
    for (size_t head = 0; head < queue_.size(); ++head) {
      const uint32_t v = queue_[head];
      for (uint32_t k = first_[v]; k < first_[v + 1]; ++k) {
        const uint32_t to = nbrs_[k];
        if (part_[to] == kNone) {
          part_[to] = p;
          // Colours alternate with BFS depth, so a neighbour already coloured alike means an odd
          // cycle.
          colour_[to] = static_cast<int8_t>(-colour_[v]);
          queue_.push_back(to);
        } else if (colour_[to] == colour_[v]) {
          oddCycle_[p] = 1;
        }
      }
    }
  }
  queue_.clear();
  colourSum_.assign(oddCycle_.size(), 0);
  partCount_.assign(oddCycle_.size(), 0);
  // unpairable_ accrues through Count as the present vertices are counted in.
  for (uint32_t v = 0; v < n; ++v)
    if (present_[v]) Count(v, true);
}

void KxDynamicMatching::Count(uint32_t v, bool present) {
  const uint32_t p = part_[v];
  // A part rules pairing out when it has an odd cycle and an odd count, or has none and a nonzero
  // colour sum. Present colours +1,+1,-1 in a bipartite part sum to 1, so it counts as unpairable.
  const bool before = oddCycle_[p] ? partCount_[p] % 2 != 0 : colourSum_[p] != 0;
  partCount_[p] += present ? 1 : -1;
  colourSum_[p] += present ? colour_[v] : -colour_[v];
  const bool after = oddCycle_[p] ? partCount_[p] % 2 != 0 : colourSum_[p] != 0;
  // Unsigned arithmetic: going from 1 to 0 adds UINT32_MAX, which wraps to a decrement of one.
  unpairable_ += static_cast<uint32_t>(after) - static_cast<uint32_t>(before);
}

void KxDynamicMatching::Set(uint32_t v, bool present) {
  // Setting the same state is a no-op, so bit 1 of changed_ flips only on a real change.
  if ((present_[v] != 0) == present) return;
  present_[v] = present ? 1 : 0;
  if (!wait_) {
    if (present) {
      // The new vertex is single until Mend finds it a partner; Mend subtracts two on success.
      ++single_;
      Mend(v);
      return;
    }
    const uint32_t mate = mate_[v];
    if (mate == kNone) {
      // v was single, so only the count drops.
      --single_;
      return;
    }
    // The matching without v is one short of maximum at most, and any path
    // that would lengthen it ends at v's partner.
    mate_[v] = mate_[mate] = kNone;
    // v was paired, so it was never counted; its partner now is.
    ++single_;
    Mend(mate);
    return;
  }
  // In a large graph the counts are updated now and the matching later.
  Count(v, present);
  // Bit 1 flips with each change, so removing then restoring v gives changed_ 0 to 3 to 2 and
  // numChanged_ back at 0, and Perfect answers from single_ without mending. Bit 2 keeps v listed
  // once.
  changed_[v] ^= 1;
  numChanged_ += (changed_[v] & 1) != 0 ? 1 : -1;
  if ((changed_[v] & 2) == 0) {
    changed_[v] |= 2;
    changes_.push_back(v);
  }
}

bool KxDynamicMatching::Mended() {
  // The counts alone answer; changes_ stays as it is for a later question.
  if (unpairable_ != 0) return false;
  // The pairs of the vertices gone are undone; what is left is a matching
  // of the vertices present, made maximum.
  for (const uint32_t v : changes_) {
    const uint8_t changed = changed_[v];
    // Clearing bit 2 as well lets the next change list v again.
    changed_[v] = 0;
    // Only vertices now absent and still paired are unpaired; newly present ones are already
    // single and are found by MendAll.
    if ((changed & 1) == 0 || present_[v] || mate_[v] == kNone) continue;
    mate_[mate_[v]] = kNone;
    mate_[v] = kNone;
  }
  changes_.clear();
  numChanged_ = 0;
  MendAll();
  return single_ == 0;
}

void KxDynamicMatching::Mend(uint32_t v) {
  if (mate_[v] != kNone) return;
  const uint32_t end = Search(v);
  if (end == kNone) return;
  Augment(end);
  // Both v and the end of the path were counted single.
  single_ -= 2;
}

void KxDynamicMatching::Reach(uint32_t x) {
  // wasReached_ keeps reached_ free of duplicates, since it is the list that the next Search
  // resets.
  if (wasReached_[x]) return;
  wasReached_[x] = 1;
  reached_.push_back(x);
}

// Walks a's bases up the alternating tree to the root, marking them, then walks b's until a marked
// base: the nearest common base of the two.
uint32_t KxDynamicMatching::CommonBase(uint32_t a, uint32_t b) {
  path_.clear();
  for (;;) {
    a = base_[a];
    onPath_[a] = 1;
    path_.push_back(a);
    // The root is the only single vertex on the path.
    if (mate_[a] == kNone) break;
    a = parent_[mate_[a]];
  }
  for (;;) {
    b = base_[b];
    if (onPath_[b]) break;
    b = parent_[mate_[b]];
  }
  // onPath_ is reset through path_ alone.
  for (const uint32_t x : path_) onPath_[x] = 0;
  return b;
}

// Flags the bases of v and its partner up to base, and points parent_ back across the closing edge
// (child), so that Augment can cross the blossom the other way.
void KxDynamicMatching::MarkBlossom(uint32_t v, uint32_t base, uint32_t child) {
  while (base_[v] != base) {
    inBlossom_[base_[v]] = inBlossom_[base_[mate_[v]]] = 1;
    parent_[v] = child;
    child = mate_[v];
    v = parent_[mate_[v]];
  }
}

uint32_t KxDynamicMatching::Search(uint32_t root) {
  // Only vertices the previous search touched are reset, so the cost follows that search's size.
  for (const uint32_t x : reached_) {
    parent_[x] = kNone;
    base_[x] = x;
    inQueue_[x] = 0;
    wasReached_[x] = 0;
  }
  reached_.clear();
  queue_.clear();
  Reach(root);
  inQueue_[root] = 1;
  queue_.push_back(root);
  for (size_t head = 0; head < queue_.size(); ++head) {
    const uint32_t v = queue_[head];
    for (uint32_t k = first_[v]; k < first_[v + 1]; ++k) {
      const uint32_t to = nbrs_[k];
      // Skips absent and left-out vertices, edges inside one blossom, and v's own matched edge.
      if (!present_[to] || leftOut_[to] || base_[v] == base_[to] || mate_[v] == to) continue;
      // to is an outer vertex, either the root or one whose partner has a parent: an edge between
      // two outer vertices closes a blossom.
      if (to == root || (mate_[to] != kNone && parent_[mate_[to]] != kNone)) {
        const uint32_t base = CommonBase(v, to);
        for (const uint32_t x : reached_) inBlossom_[x] = 0;
        MarkBlossom(v, base, to);
        MarkBlossom(to, base, v);
        // Every reached vertex whose base lies in the blossom takes the new base; inner vertices
        // turn outer and are queued.
        for (const uint32_t x : reached_) {
          if (!inBlossom_[base_[x]]) continue;
          base_[x] = base;
          if (!inQueue_[x]) {
            inQueue_[x] = 1;
            queue_.push_back(x);
          }
        }
      } else if (parent_[to] == kNone) {
        Reach(to);
        parent_[to] = v;
        if (mate_[to] == kNone) return to;
        const uint32_t next = mate_[to];
        // Its partner becomes outer and is searched from.
        Reach(next);
        inQueue_[next] = 1;
        queue_.push_back(next);
      }
    }
  }
  return kNone;
}

// For r, a=b, e with parent_ a=r and e=b: e pairs with b and moves to a, then a pairs with r and
// moves to r's old partner kNone, which stops the loop.
void KxDynamicMatching::Augment(uint32_t end) {
  while (end != kNone) {
    const uint32_t prev = parent_[end];
    const uint32_t next = mate_[prev];
    mate_[end] = prev;
    mate_[prev] = end;
    end = next;
  }
}

}  // namespace KxChem
