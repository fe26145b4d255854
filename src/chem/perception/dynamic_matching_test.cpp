#include "chem/perception/dynamic_matching.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace KxChem {
namespace {

using Edges = std::vector<std::pair<uint32_t, uint32_t>>;

// Whether the vertices in `present` can all be paired over `edges`, tried
// exhaustively: the lowest unpaired vertex takes each neighbour in turn.
bool PerfectByHand(const Edges& edges, uint32_t present) {
  if (present == 0) return true;
  const uint32_t v = static_cast<uint32_t>(__builtin_ctz(present));
  for (const auto& e : edges) {
    if (e.first == e.second) continue;
    const uint32_t other = e.first == v ? e.second : e.second == v ? e.first : v;
    if (other == v || !(present >> other & 1)) continue;
    if (PerfectByHand(edges, present & ~(1u << v) & ~(1u << other))) return true;
  }
  return false;
}

// Fused rings of odd size (blossoms), a vertex that leaves and comes back,
// and the answer against the exhaustive one, asked after some changes
// only: a mended matching that missed a path, kept one through a vertex
// gone, or a change left unmended, shows here. Every other graph has even
// rings only, where the colour counts answer without a search; some have
// two parts.
TEST(DynamicMatching, AnswersAsAFreshSearchAfterEveryChange) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 800; ++trial) {
    const uint32_t n = 4 + random() % 11;
    const bool evenRings = trial % 2 != 0;
    const uint32_t cut = trial % 3 == 0 ? n / 2 : 0;  // no chain bond there
    Edges edges;
    // A chain through every vertex with chords, so odd cycles abound, or
    // chords between places of unlike parity only.
    for (uint32_t v = 1; v < n; ++v)
      if (v != cut) edges.emplace_back(v - 1, v);
    const uint32_t chords = random() % (n + 1);
    for (uint32_t c = 0; c < chords; ++c) {
      const uint32_t a = random() % n, b = random() % n;
      if (evenRings && a % 2 == b % 2) continue;
      edges.emplace_back(a, b);
    }
    uint32_t mask = 0;
    std::vector<uint8_t> present(n);
    for (uint32_t v = 0; v < n; ++v) {
      present[v] = random() % 4 != 0;
      if (present[v]) mask |= 1u << v;
    }
    KxDynamicMatching matching;
    matching.Assign(n, edges, present);
    ASSERT_EQ(matching.Perfect(), PerfectByHand(edges, mask)) << "trial " << trial << " assigned";
    for (int step = 0; step < 30; ++step) {
      const uint32_t v = random() % n;
      const bool on = random() % 2 != 0;
      matching.Set(v, on);
      mask = on ? mask | 1u << v : mask & ~(1u << v);
      ASSERT_EQ(matching.Present(v), on);
      if (step % 3 == 2 || random() % 2 != 0) {
        ASSERT_EQ(matching.Perfect(), PerfectByHand(edges, mask)) << "trial " << trial << " step " << step;
      }
    }
  }
}

TEST(DynamicMatching, CasesByHand) {
  KxDynamicMatching matching;
  // A five-membered ring with a tail (0-1-2-3-4-0, 4-5): pairs only
  // through the ring's odd cycle; without 5 its five atoms cannot pair.
  const Edges ring = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {4, 5}};
  const std::vector<uint8_t> all(6, 1);
  matching.Assign(6, ring, all);
  EXPECT_TRUE(matching.Perfect());
  matching.Set(5, false);
  EXPECT_FALSE(matching.Perfect());
  matching.Set(0, false);  // 1-2, 3-4
  EXPECT_TRUE(matching.Perfect());
  matching.Set(5, true);
  EXPECT_FALSE(matching.Perfect());
  matching.Set(0, true);
  EXPECT_TRUE(matching.Perfect());
  // No vertices, and a loop that pairs nothing.
  matching.Assign(0, {}, {});
  EXPECT_TRUE(matching.Perfect());
  const Edges loop = {{0, 0}};
  const std::vector<uint8_t> one(1, 1);
  matching.Assign(1, loop, one);
  EXPECT_FALSE(matching.Perfect());
}

}  // namespace
}  // namespace KxChem
