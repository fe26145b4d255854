// MDL screen counters of short chains: element paths and neighbour lists
// around carbon, nitrogen, oxygen and sulphur, each family followed by its
// own patterns; and the tertiary and quaternary branch points with their
// uncommon and rare tests.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "chem/screens/mdl_screen_counters.h"
#include "chem/screens/mdl_screen_flows.h"

namespace KxChem {

namespace mdl_screen_internal {

namespace {

// A path (element, order, element, ..., element) when `centre` is 0, else
// a neighbour list of (order, element) pairs around an atom of `centre`
// with at least three heavy neighbours; order 0 is any order.
struct ChainFeature {
  uint32_t feature;
  uint32_t centre;
  KxScreenNumberList list;
  bool ringOnly;
};

const std::vector<ChainFeature>& ChainFeaturesOf(uint32_t family) {
  static const std::vector<ChainFeature> carbon = {
      {367, 6, {2, 6, 1, 6, 1, 6}, false},
      {368, 6, {0, 6, 0, 6, 0, 6, 0, 6}, true},
  };
  static const std::vector<ChainFeature> nitrogen = {
      {369, 0, {7, 1, 6, 1, 6}, false},     {370, 0, {7, 1, 6, 2, 6}, false},
      {371, 0, {7, 1, 6, 1, 7}, false},     {372, 0, {7, 1, 6, 2, 7}, false},
      {373, 0, {6, 1, 7, 1, 7}, false},     {374, 0, {6, 1, 7, 2, 7}, false},
      {375, 6, {1, 6, 1, 6, 1, 7}, false},  {376, 6, {2, 6, 1, 6, 1, 7}, false},
      {377, 6, {0, 6, 0, 6, 2, 7}, false},  {378, 7, {1, 6, 1, 6, 1, 6}, false},
      {379, 6, {0, 6, 0, 6, 0, 7}, true},   {380, 6, {0, 6, 0, 7, 0, 7}, true},
      {381, 7, {0, 6, 0, 6, 0, 6}, true},
  };
  static const std::vector<ChainFeature> oxygen = {
      {382, 0, {8, 1, 6, 1, 6}, false},
      {383, 0, {8, 1, 6, 2, 6}, false},
      {384, 0, {8, 1, 6, 1, 8}, false},
      {385, 0, {8, 1, 6, 2, 8}, false},
      {386, 0, {8, 2, 6, 1, 6, 2, 6}, false},
      {387, 0, {8, 1, 6, 1, 6, 1, 8}, false},
      {388, 0, {8, 2, 6, 1, 6, 2, 8}, false},
      // The only path with a step of any order: its double bonds may be
      // aromatic too.
      {389, 0, {8, 2, 6, 0, 6, 0, 6, 0, 6, 2, 8}, false},
      {390, 6, {1, 6, 1, 6, 1, 8}, false},
      {391, 6, {1, 6, 1, 6, 2, 8}, false},
      {392, 6, {2, 6, 1, 6, 1, 8}, false},
      {393, 6, {1, 6, 2, 8, 1, 8}, false},
      {394, 6, {0, 6, 0, 6, 0, 8}, true},
  };
  static const std::vector<ChainFeature> sulphur = {
      {395, 0, {16, 0, 6, 0, 16}, false},
      {396, 6, {1, 6, 1, 6, 1, 16}, false},
  };
  static const std::vector<ChainFeature> nitrogenOxygen = {
      {397, 0, {7, 1, 6, 1, 8}, false},    {398, 0, {7, 1, 6, 2, 8}, false},
      {399, 0, {7, 2, 6, 2, 8}, false},    {400, 0, {8, 2, 7, 1, 8}, false},
      {401, 0, {8, 1, 7, 1, 6}, false},    {402, 0, {8, 2, 7, 1, 6}, false},
      {403, 6, {1, 7, 2, 8, 1, 8}, false}, {404, 6, {1, 6, 2, 8, 1, 7}, false},
      {405, 7, {1, 6, 2, 8, 1, 8}, false}, {406, 6, {1, 7, 1, 7, 2, 8}, false},
  };
  static const std::vector<ChainFeature> none;
  switch (family) {
    case 6: return carbon;
    case 7: return nitrogen;
    case 8: return oxygen;
    case 16: return sulphur;
    case 78: return nitrogenOxygen;
    default: return none;
  }
}

// The branch point of a tertiary (3) or quaternary (4) atom, built once.
const KxScreenPatternBase& BranchPattern(uint32_t branches) {
  static const KxScreenPattern tertiary("*(~*)(~*)~*");
  static const KxScreenPattern quaternary("*(~*)(~*)(~*)~*");
  return branches == 4 ? quaternary : tertiary;
}

}  // namespace

template <class Side>
void PathFlow(const FeatureScreen& f, const Side& side, uint32_t family, const KxScreenPatternList& patterns) {
  for (const ChainFeature& c : ChainFeaturesOf(family))
    f.SetIf(c.feature, c.centre == 0 ? side.HasPath(c.list) : side.HasNeighbours(c.centre, c.list, c.ringOnly));
  side.Apply(patterns, f.Bits());
}

template <class Side>
void BranchFlow(const FeatureScreen& f, const Side& side, uint32_t branches, bool setOnSmallRing,
                const KxScreenPatternList& patterns, const KxScreenPatternList& common,
                const KxScreenPatternList& uncommon) {
  const uint32_t uncommonFeature = branches == 4 ? 409 : 407;
  side.Apply(patterns, f.Bits());
  if (side.RingsOfSize(3) != 0) {
    f.SetIf(uncommonFeature, setOnSmallRing);
    f.SetIf(uncommonFeature + 1, setOnSmallRing);
    return;
  }
  if (!f.Has(uncommonFeature + 1)) return;
  side.SetUncommonRare(f.Bits(), BranchPattern(branches), f.Bit(uncommonFeature), common, f.Bit(uncommonFeature + 1),
                       uncommon);
}

template void PathFlow(const FeatureScreen&, const MoleculeSide&, uint32_t, const KxScreenPatternList&);
template void PathFlow(const FeatureScreen&, const QuerySide&, uint32_t, const KxScreenPatternList&);
template void BranchFlow(const FeatureScreen&, const MoleculeSide&, uint32_t, bool, const KxScreenPatternList&,
                         const KxScreenPatternList&, const KxScreenPatternList&);
template void BranchFlow(const FeatureScreen&, const QuerySide&, uint32_t, bool, const KxScreenPatternList&,
                         const KxScreenPatternList&, const KxScreenPatternList&);

}  // namespace mdl_screen_internal

using mdl_screen_internal::FeaturesOf;
using mdl_screen_internal::MoleculeSide;
using mdl_screen_internal::QuerySide;

namespace {

// A star pattern read from its SMARTS: elements 0 for `*`.
struct Star {
  bool usable = false;
  uint32_t centre = 0;
  uint32_t ends[4] = {0, 0, 0, 0};
  uint32_t k = 0;
  bool anyEnds = false;
};

// Reads SMARTS of `*` and `[#n]` atoms, `~` bonds and branches only; a
// star when one atom is bonded to all the others and they to it alone.
Star ReadStar(const std::string& smarts) {
  Star star;
  std::vector<uint32_t> elements, degree, branchFrom;
  std::vector<std::pair<uint32_t, uint32_t>> bonds;
  uint32_t previous = UINT32_MAX;
  bool bond = false;
  for (size_t i = 0; i < smarts.size();) {
    const char c = smarts[i];
    uint32_t element = 0;
    if (c == '*') {
      ++i;
    } else if (c == '[' && i + 1 < smarts.size() && smarts[i + 1] == '#') {
      size_t j = i + 2;
      // Held past the largest element so that a long run of digits cannot
      // wrap round to one.
      while (j < smarts.size() && smarts[j] >= '0' && smarts[j] <= '9')
        element = std::min<uint32_t>(element * 10 + static_cast<uint32_t>(smarts[j++] - '0'), 1000);
      if (j == i + 2 || j >= smarts.size() || smarts[j] != ']' || element == 0 || element > 200) return star;
      i = j + 1;
    } else if (c == '~' && previous != UINT32_MAX && !bond) {
      bond = true;
      ++i;
      continue;
    } else if (c == '(' && previous != UINT32_MAX && !bond) {
      branchFrom.push_back(previous);
      ++i;
      continue;
    } else if (c == ')' && !branchFrom.empty() && !bond) {
      previous = branchFrom.back();
      branchFrom.pop_back();
      ++i;
      continue;
    } else {
      return star;
    }
    // An atom: bonded to the previous one by the `~` before it.
    const uint32_t atom = static_cast<uint32_t>(elements.size());
    if ((previous == UINT32_MAX) != !bond) return star;
    elements.push_back(element);
    degree.push_back(0);
    if (bond) {
      ++degree[previous];
      ++degree[atom];
      bonds.push_back({previous, atom});
    }
    previous = atom;
    bond = false;
  }
  const uint32_t n = static_cast<uint32_t>(elements.size());
  if (bond || !branchFrom.empty() || n < 3 || n > 5 || bonds.size() != n - 1) return star;
  uint32_t centre = UINT32_MAX;
  for (uint32_t a = 0; a < n; ++a) {
    if (degree[a] == n - 1 && centre == UINT32_MAX)
      centre = a;
    else if (degree[a] != 1)
      return star;
  }
  if (centre == UINT32_MAX) return star;
  star.centre = elements[centre];
  for (uint32_t a = 0; a < n; ++a)
    if (a != centre) star.ends[star.k++] = elements[a];
  const uint32_t wild = static_cast<uint32_t>(std::count(star.ends, star.ends + star.k, 0u));
  if (wild != 0 && wild != star.k) return star;
  star.anyEnds = wild == star.k;
  star.usable = true;
  return star;
}

// The star of a pattern, read once per thread while no pattern whose id
// falls in the same slot comes between. Pattern ids are never used again,
// so a slot's id tells whether it holds this pattern's star; the slots are
// a fixed number, so that creators made and dropped on a thread cost it
// nothing lasting. One creator's patterns, of consecutive ids, fill
// distinct slots.
struct StarSlot {
  uint64_t id = 0;  // the pattern's id + 1; 0 for none
  Star star;
};
constexpr size_t kStarSlots = 1024;

std::vector<StarSlot>& StarSlots() {
  thread_local std::vector<StarSlot> slots;
  return slots;
}

const Star& StarOf(const KxScreenPatternBase& pattern) {
  std::vector<StarSlot>& slots = StarSlots();
  if (slots.empty()) slots.resize(kStarSlots);
  const uint64_t id = uint64_t{pattern.GetId()} + 1;
  StarSlot& slot = slots[id % kStarSlots];
  if (slot.id != id) {
    slot.star = ReadStar(pattern.GetSmarts());
    slot.id = id;
  }
  return slot.star;
}

// n choose k for k up to 4 (a table for small n, as each centre asks).
uint64_t Choose(uint32_t n, uint32_t k) {
  static constexpr uint32_t kSmall = 16;
  static const auto table = [] {
    std::array<std::array<uint64_t, 5>, kSmall> t{};
    for (uint32_t m = 0; m < kSmall; ++m) {
      t[m][0] = 1;
      for (uint32_t j = 1; j <= 4 && j <= m; ++j) t[m][j] = t[m - 1][j - 1] + (j <= m - 1 ? t[m - 1][j] : 0);
    }
    return t;
  }();
  if (k > n) return 0;
  if (n < kSmall && k <= 4) return table[n][k];
  uint64_t r = 1;
  for (uint32_t i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// What the star counts read of a molecule without a 3-ring, kept in its
// scope: the atoms by element with the elements of their neighbours, and
// per number of ends the count of the all-`*` star. A molecule that has no
// table keeps one marked so, that every pattern need not ask again.
struct StarTable final : KxScreenScopeItem {
  enum class Kind : uint8_t { kTable, kNone, kThreeRingsUnknown };
  static constexpr uint32_t kElements = 256;
  Kind kind = Kind::kTable;
  std::vector<uint32_t> firstOfElement;    // atoms of element e: firstOfElement[e] to [e + 1]
  std::vector<uint32_t> firstNeighbour;    // per listed atom, into neighbourElements
  std::vector<uint32_t> neighbourElements;
  uint64_t anyStars[5] = {0, 0, 0, 0, 0};  // by number of ends
};

// The scope's table of `mol`, null when the molecule may hold a 3-ring or
// has no scope or flat graph.
const StarTable* StarTableOf(const KxMolBase& mol) {
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  if (!scope) return nullptr;
  const auto keep = [scope](StarTable::Kind kind) {
    auto marker = std::make_unique<StarTable>();
    marker->kind = kind;
    scope->KeepItem(KxScreenMoleculeScope::kMDLStarSlot, std::move(marker));
    return nullptr;
  };
  // Fewer than three ring atoms hold no 3-ring; else the scope must have
  // listed the 3-rings and found none (they may be listed later).
  bool ringAtoms = false;
  bool triangle = true;
  if (const auto* kept = dynamic_cast<const StarTable*>(scope->FindItem(KxScreenMoleculeScope::kMDLStarSlot))) {
    if (kept->kind == StarTable::Kind::kTable) return kept;
    if (kept->kind == StarTable::Kind::kNone || !scope->Known(3, triangle)) return nullptr;
    if (triangle) return keep(StarTable::Kind::kNone);
    ringAtoms = true;
  }
  const KxScreenAtomGraph* g = KxScreenKeptAtomGraph(mol);
  if (!g) return nullptr;
  if (!ringAtoms && std::count(g->inRing.begin(), g->inRing.end(), uint8_t{1}) >= 3) {
    if (!scope->Known(3, triangle)) return keep(StarTable::Kind::kThreeRingsUnknown);
    if (triangle) return keep(StarTable::Kind::kNone);
  }
  auto table = std::make_unique<StarTable>();
  const uint32_t n = static_cast<uint32_t>(g->present.size());
  std::vector<uint32_t> order;
  for (uint32_t x = 0; x < n; ++x)
    if (g->present[x]) {
      if (g->element[x] >= StarTable::kElements) return keep(StarTable::Kind::kNone);
      order.push_back(x);
    }
  std::stable_sort(order.begin(), order.end(), [g](uint32_t x, uint32_t y) { return g->element[x] < g->element[y]; });
  table->firstOfElement.assign(StarTable::kElements + 1, 0);
  for (uint32_t x : order) ++table->firstOfElement[g->element[x] + 1];
  for (uint32_t e = 0; e < StarTable::kElements; ++e) table->firstOfElement[e + 1] += table->firstOfElement[e];
  table->firstNeighbour.push_back(0);
  for (uint32_t x : order) {
    const uint32_t degree = g->first[x + 1] - g->first[x];
    for (uint32_t k = 2; k <= 4; ++k) table->anyStars[k] += Choose(degree, k);
    for (uint32_t s = g->first[x]; s < g->first[x + 1]; ++s)
      table->neighbourElements.push_back(g->element[g->steps[s].atom]);
    table->firstNeighbour.push_back(static_cast<uint32_t>(table->neighbourElements.size()));
  }
  const StarTable* kept = table.get();
  scope->KeepItem(KxScreenMoleculeScope::kMDLStarSlot, std::move(table));
  return kept;
}

}  // namespace

bool KxMDLScreenStarCount(const KxScreenPatternBase& pattern, const KxMolBase& mol, uint32_t& count) {
  const Star& star = StarOf(pattern);
  if (!star.usable || pattern.IsFailed()) return false;
  const StarTable* t = StarTableOf(mol);
  if (!t) return false;
  uint64_t total = 0;
  if (star.centre == 0 && star.anyEnds) {
    total = t->anyStars[star.k];
  } else {
    const uint32_t from = star.centre == 0 ? 0 : t->firstOfElement[std::min(star.centre, StarTable::kElements)];
    const uint32_t to = star.centre == 0 ? t->firstOfElement.back()
                                         : t->firstOfElement[std::min(star.centre + 1, StarTable::kElements)];
    for (uint32_t i = from; i < to; ++i) {
      const uint32_t* nbr = t->neighbourElements.data() + t->firstNeighbour[i];
      const uint32_t degree = t->firstNeighbour[i + 1] - t->firstNeighbour[i];
      if (degree < star.k) continue;
      if (star.anyEnds) {
        total += Choose(degree, star.k);
        continue;
      }
      // The k-sets of neighbours with the ends' elements: per element e
      // wanted m times, m of the neighbours of element e.
      uint64_t sets = 1;
      for (uint32_t e = 0; e < star.k && sets != 0; ++e) {
        if (std::find(star.ends, star.ends + e, star.ends[e]) != star.ends + e) continue;  // each element once
        const uint32_t wanted = static_cast<uint32_t>(std::count(star.ends, star.ends + star.k, star.ends[e]));
        sets *= Choose(static_cast<uint32_t>(std::count(nbr, nbr + degree, star.ends[e])), wanted);
      }
      total += sets;
    }
  }
  if (total >= kKxScreenPatternMaxMatches) return false;
  count = static_cast<uint32_t>(total);
  return true;
}

void KxMDLScreenSetUncommonRareBits(KxBitVector& screen, const KxMolBase& mol, const KxScreenPatternBase& general,
                                    uint32_t uncommonBit, const KxScreenPatternList& common, uint32_t rareBit,
                                    const KxScreenPatternList& uncommon) {
  KxScreenSetUncommonRareBitsBy(
      screen,
      [&](const KxScreenPatternBase& p) {
        uint32_t n = 0;
        return KxMDLScreenStarCount(p, mol, n) ? n : KxScreenPatternCountMatches(p, mol);
      },
      general, uncommonBit, common, rareBit, uncommon);
}

void KxMDLScreenSetCarbonBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                              const KxMolBase& mol) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 6, creator.GetCarbonPatterns());
}
void KxMDLScreenQuerySetCarbonBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxQMolBase& query) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), QuerySide{query}, 6, creator.GetCarbonPatterns());
}
void KxMDLScreenSetNitrogenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 7, creator.GetNitrogenPatterns());
}
void KxMDLScreenQuerySetNitrogenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), QuerySide{query}, 7, creator.GetNitrogenPatterns());
}
void KxMDLScreenSetOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                              const KxMolBase& mol) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 8, creator.GetOxygenPatterns());
}
void KxMDLScreenQuerySetOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxQMolBase& query) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), QuerySide{query}, 8, creator.GetOxygenPatterns());
}
void KxMDLScreenSetSulphurBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                               const KxMolBase& mol) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 16, creator.GetSulphurPatterns());
}
void KxMDLScreenQuerySetSulphurBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                    const KxQMolBase& query) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), QuerySide{query}, 16, creator.GetSulphurPatterns());
}
void KxMDLScreenSetNitrogenOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                      const KxMolBase& mol) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 78,
                                creator.GetNitrogenOxygenPatterns());
}
void KxMDLScreenQuerySetNitrogenOxygenBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                           const KxQMolBase& query) {
  mdl_screen_internal::PathFlow(FeaturesOf(creator, screen), QuerySide{query}, 78,
                                creator.GetNitrogenOxygenPatterns());
}
void KxMDLScreenSetTertiaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol, bool setOnSmallRing) {
  mdl_screen_internal::BranchFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 3, setOnSmallRing,
                                  creator.GetTertiaryPatterns(), creator.GetCommonTertiaryPatterns(),
                                  creator.GetUncommonTertiaryPatterns());
}
void KxMDLScreenQuerySetTertiaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query, bool setOnSmallRing) {
  mdl_screen_internal::BranchFlow(FeaturesOf(creator, screen), QuerySide{query}, 3, setOnSmallRing,
                                  creator.GetTertiaryPatterns(), creator.GetCommonTertiaryPatterns(),
                                  creator.GetUncommonTertiaryPatterns());
}
void KxMDLScreenSetQuaternaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxMolBase& mol, bool setOnSmallRing) {
  mdl_screen_internal::BranchFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 4, setOnSmallRing,
                                  creator.GetQuaternaryPatterns(), creator.GetCommonQuaternaryPatterns(),
                                  creator.GetUncommonQuaternaryPatterns());
}
void KxMDLScreenQuerySetQuaternaryBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxQMolBase& query, bool setOnSmallRing) {
  mdl_screen_internal::BranchFlow(FeaturesOf(creator, screen), QuerySide{query}, 4, setOnSmallRing,
                                  creator.GetQuaternaryPatterns(), creator.GetCommonQuaternaryPatterns(),
                                  creator.GetUncommonQuaternaryPatterns());
}

}  // namespace KxChem
