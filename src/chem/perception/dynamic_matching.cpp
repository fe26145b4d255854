#include "chem/perception/dynamic_matching.h"

#include <algorithm>

namespace KxChem {

void KxDynamicMatching::Assign(uint32_t numVertices, std::span<const std::pair<uint32_t, uint32_t>> edges,
                               std::span<const uint8_t> present) {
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
  fill.assign(first_.begin() + 1, first_.end());
  for (size_t k = edges.size(); k-- > 0;) {
    const auto& e = edges[k];
    if (e.first == e.second) continue;
    nbrs_[--fill[e.first]] = e.second;
    nbrs_[--fill[e.second]] = e.first;
  }
  present_.assign(present.begin(), present.end());
  mate_.assign(numVertices, kNone);
  parent_.assign(numVertices, kNone);
  base_.resize(numVertices);
  for (uint32_t v = 0; v < numVertices; ++v) base_[v] = v;
  inQueue_.assign(numVertices, 0);
  inBlossom_.assign(numVertices, 0);
  onPath_.assign(numVertices, 0);
  wasReached_.assign(numVertices, 0);
  reached_.clear();
  queue_.clear();
  // Greedy first, then one search from each vertex left single: a search
  // that fails finds nothing after later augmentations either.
  single_ = 0;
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
  for (uint32_t v = 0; v < numVertices; ++v)
    if (present_[v] && mate_[v] == kNone) ++single_;
  for (uint32_t v = 0; v < numVertices; ++v)
    if (present_[v] && mate_[v] == kNone) Mend(v);
}

void KxDynamicMatching::Set(uint32_t v, bool present) {
  if ((present_[v] != 0) == present) return;
  present_[v] = present ? 1 : 0;
  if (present) {
    ++single_;
    Mend(v);
    return;
  }
  const uint32_t mate = mate_[v];
  if (mate == kNone) {
    --single_;
    return;
  }
  // The matching without v is one short of maximum at most, and any path
  // that would lengthen it ends at v's partner.
  mate_[v] = mate_[mate] = kNone;
  ++single_;
  Mend(mate);
}

void KxDynamicMatching::Mend(uint32_t v) {
  if (mate_[v] != kNone) return;
  const uint32_t end = Search(v);
  if (end == kNone) return;
  Augment(end);
  single_ -= 2;
}

void KxDynamicMatching::Reach(uint32_t x) {
  if (wasReached_[x]) return;
  wasReached_[x] = 1;
  reached_.push_back(x);
}

uint32_t KxDynamicMatching::CommonBase(uint32_t a, uint32_t b) {
  path_.clear();
  for (;;) {
    a = base_[a];
    onPath_[a] = 1;
    path_.push_back(a);
    if (mate_[a] == kNone) break;
    a = parent_[mate_[a]];
  }
  for (;;) {
    b = base_[b];
    if (onPath_[b]) break;
    b = parent_[mate_[b]];
  }
  for (const uint32_t x : path_) onPath_[x] = 0;
  return b;
}

void KxDynamicMatching::MarkBlossom(uint32_t v, uint32_t base, uint32_t child) {
  while (base_[v] != base) {
    inBlossom_[base_[v]] = inBlossom_[base_[mate_[v]]] = 1;
    parent_[v] = child;
    child = mate_[v];
    v = parent_[mate_[v]];
  }
}

uint32_t KxDynamicMatching::Search(uint32_t root) {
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
      if (!present_[to] || base_[v] == base_[to] || mate_[v] == to) continue;
      if (to == root || (mate_[to] != kNone && parent_[mate_[to]] != kNone)) {
        const uint32_t base = CommonBase(v, to);
        for (const uint32_t x : reached_) inBlossom_[x] = 0;
        MarkBlossom(v, base, to);
        MarkBlossom(to, base, v);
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
        Reach(next);
        inQueue_[next] = 1;
        queue_.push_back(next);
      }
    }
  }
  return kNone;
}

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
