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
// gone, shows here. Every other graph has even rings only; some have two
// parts.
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

// Graphs large enough that changes wait for the questions: sheets of even
// rings (a ladder with rungs), some with odd rings across, some cut in
// two, vertices leaving and coming back in runs between the questions; the
// answer against a matching made afresh.
TEST(DynamicMatching, LargeGraphsAnswerAsAFreshMatching) {
  std::mt19937 random(11);
  unsigned perfect = 0, questions = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const uint32_t n = 2 * (KxDynamicMatching::kWaitFrom / 2 + random() % 40);
    const bool oddRings = trial % 3 == 1;
    const bool cut = trial % 4 == 3;
    Edges edges;
    // Two rails, 2k and 2k + 1, with rungs between them.
    for (uint32_t v = 0; v + 2 < n; ++v)
      if (!(cut && v / 2 == n / 4)) edges.emplace_back(v, v + 2);
    for (uint32_t v = 0; v + 1 < n; v += 2)
      if (random() % 3 == 0 || v == 0) edges.emplace_back(v, v + 1);
    if (oddRings)
      for (int k = 0; k < 3; ++k) edges.emplace_back(random() % n, random() % n);
    std::vector<uint8_t> present(n, 1);
    KxDynamicMatching matching;
    matching.Assign(n, edges, present);
    for (int step = 0; step < 150; ++step) {
      const uint32_t v = random() % n;
      const bool on = present[v] == 0 || random() % 3 == 0;
      matching.Set(v, on);
      present[v] = on ? 1 : 0;
      if (random() % 4 != 0) continue;
      KxDynamicMatching fresh;
      fresh.Assign(n, edges, present);
      const bool expected = fresh.Perfect();
      ASSERT_EQ(matching.Perfect(), expected) << "trial " << trial << " step " << step;
      ++questions;
      perfect += expected ? 1 : 0;
    }
  }
  // Both answers come up, the mended ones among them.
  EXPECT_GE(perfect, 20u);
  EXPECT_GE(questions - perfect, 20u);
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
