// The SMARTS screen's three-atom and ring-substitution counters, with their
// uncommon and rare features, and the one-ring patterns they and the ring
// counters ask, answered from the molecule scope's ring lists: a pattern of
// one ring with an atom or two hung from it is matched by the general
// search atom by atom, although its matches are only the listed rings,
// turned and flipped, with neighbours off the ring.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "chem/molecule/mol_counts.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen_paths.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/smarts_screen_counters.h"
#include "chem/screens/smarts_screen_sides.h"

namespace KxChem {

using smarts_screen_internal::SmartsApplyAll;
using smarts_screen_internal::SmartsMoleculeSide;
using smarts_screen_internal::SmartsQuerySide;

namespace {

using Shape = KxSMARTSScreenRingShape;

// "*" or "[#n]" at `at` (advanced past it): its element, 0 for `*`.
bool ReadShapeAtom(const std::string& s, size_t& at, uint32_t& element) {
  if (at < s.size() && s[at] == '*') {
    element = 0;
    ++at;
    return true;
  }
  if (s.compare(at, 2, "[#") != 0) return false;
  const size_t close = s.find(']', at);
  if (close == std::string::npos || close - at < 3 || close - at > 5) return false;
  const std::string digits = s.substr(at + 2, close - at - 2);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  element = static_cast<uint32_t>(std::atoi(digits.c_str()));
  if (element == 0 || element > 118) return false;
  at = close + 1;
  return true;
}

// The ring list of one size made ready for the shapes: each ring's atoms
// in walking order with their elements, sorted, whether the bond from atom
// i to the next is single or aromatic (what a bond left out asks), and the
// neighbours off the ring of each atom.
struct ShapeRing {
  std::array<uint32_t, Shape::kMaxSize> atoms{}, element{}, sorted{};
  std::array<bool, Shape::kMaxSize> plain{};
  std::array<uint32_t, Shape::kMaxSize + 1> offFirst{};  // into ShapeRingList::off
  uint64_t elements = 0;  // ElementBit of each atom
};
struct ShapeOff {
  uint32_t atom, element;
};
struct ShapeRingList {
  bool usable = false;
  // Two rings share all but two atoms or more: their atoms with two hung
  // atoms may also be another ring's with two others, so matches are told
  // apart by their atom sets rather than by ring and hung atoms.
  bool overlapping = false;
  std::vector<ShapeRing> rings;
  std::vector<ShapeOff> off;
  uint64_t matchBound = 0;  // ShapeMatchBound
};
struct KeptShapeRings : KxScreenScopeItem {
  std::unique_ptr<ShapeRingList> bySize[Shape::kMaxSize + 1];
};

// Elements past 62 share the last bit.
uint64_t ElementBit(uint32_t element) { return uint64_t{1} << std::min<uint32_t>(element, 63); }

// The elements a shape's ring asks for.
uint64_t RingElementsOf(const Shape& shape) {
  uint64_t bits = 0;
  for (uint32_t i = 0; i < shape.size; ++i)
    if (shape.element[i] != 0) bits |= ElementBit(shape.element[i]);
  return bits;
}

// The most matches a shape of the list's ring size can be told as they
// are laid on the rings: per ring, the ways round it, the atoms off it, or,
// for two hung atoms at some distance round the ring, the pairs of atoms
// off the ring atoms that far apart, met going either way.
uint64_t ShapeMatchBound(const ShapeRingList& list, uint32_t size) {
  uint64_t bound = 0;
  for (const ShapeRing& ring : list.rings) {
    uint64_t off[Shape::kMaxSize];
    for (uint32_t i = 0; i < size; ++i) off[i] = ring.offFirst[i + 1] - ring.offFirst[i];
    uint64_t most = std::max<uint64_t>(size, ring.offFirst[size] - ring.offFirst[0]);
    for (uint32_t d = 0; d < size; ++d) {
      uint64_t pairs = 0;
      for (uint32_t i = 0; i < size; ++i) pairs += off[i] * off[(i + d) % size];
      most = std::max(most, pairs);
    }
    bound += 2 * most;
  }
  return bound;
}

// Ring lists whose shapes may be told more matches than this are left to
// the general search: the shapes gather their matches before removing
// repeats, and the general search's steps (hence where a budget stops it)
// grow with the square of its matches, which the shapes do not follow.
constexpr uint64_t kShapeMatchLimit = 1024;

bool ShapesCanCount(const ShapeRingList& list) { return list.usable && list.matchBound <= kShapeMatchLimit; }

bool InRing(const ShapeRing& ring, uint32_t size, uint32_t atom) {
  return std::binary_search(ring.sorted.begin(), ring.sorted.begin() + size, atom);
}

ShapeRingList MakeShapeRings(KxScreenMoleculeScope& scope, const KxScreenAtomGraph& g, uint32_t size) {
  ShapeRingList list;
  const std::vector<KxAtomBondSet>& rings = scope.Rings(size);
  if (rings.size() >= kKxScreenRingMatchLimit) return list;
  list.rings.reserve(rings.size());
  for (const KxAtomBondSet& r : rings) {
    if (r.Atoms().size() != size || r.Bonds().size() != size) return list;
    ShapeRing& ring = list.rings.emplace_back();
    for (uint32_t i = 0; i < size; ++i) {
      const KxAtomBase* a = r.Atoms()[i];
      const KxBondBase* b = r.Bonds()[i];
      if (!a || !b || a->GetIdx() >= g.atom.size() || g.atom[a->GetIdx()] != a) return list;
      ring.atoms[i] = a->GetIdx();
      ring.element[i] = g.element[a->GetIdx()];
      ring.elements |= ElementBit(ring.element[i]);
      ring.plain[i] = b->GetOrder() == 1 || b->IsAromatic();
    }
    ring.sorted = ring.atoms;
    std::sort(ring.sorted.begin(), ring.sorted.begin() + size);
    // A chord would let other walks round the same atoms (matching other
    // atoms' positions), which the list leaves out.
    for (uint32_t i = 0; i < size; ++i) {
      const uint32_t x = ring.atoms[i];
      uint32_t inside = 0;
      ring.offFirst[i] = static_cast<uint32_t>(list.off.size());
      for (uint32_t k = g.first[x]; k < g.first[x + 1]; ++k) {
        const uint32_t y = g.steps[k].atom;
        if (InRing(ring, size, y))
          ++inside;
        else
          list.off.push_back({y, g.element[y]});
      }
      if (inside != 2) return list;
    }
    ring.offFirst[size] = static_cast<uint32_t>(list.off.size());
  }
  for (size_t i = 0; i < list.rings.size() && !list.overlapping; ++i)
    for (size_t j = i + 1; j < list.rings.size() && !list.overlapping; ++j) {
      uint32_t shared = 0;
      for (uint32_t k = 0; k < size; ++k) shared += InRing(list.rings[j], size, list.rings[i].atoms[k]) ? 1u : 0u;
      list.overlapping = shared + 2 >= size;
    }
  list.matchBound = ShapeMatchBound(list, size);
  list.usable = true;
  return list;
}

const ShapeRingList& ShapeRingsOf(KxScreenMoleculeScope& scope, const KxScreenAtomGraph& g, uint32_t size) {
  std::unique_ptr<ShapeRingList>& list =
      scope.KeptItem<KeptShapeRings>(KxScreenMoleculeScope::kRingShapesSlot).bySize[size];
  if (!list) list = std::make_unique<ShapeRingList>(MakeShapeRings(scope, g, size));
  return *list;
}

bool SpendShapeStep(KxSubSearchBudget* budget) { return !budget || budget->Spend(1); }

using ShapeSet = std::array<uint32_t, Shape::kMaxSize + Shape::kMaxHung>;

// The matches of `shape` round ring `r` laid on it from `start` in
// direction `step` (1 or size - 1), each told to `emit` as its ring and hung
// atoms (UINT32_MAX for none); false once `emit` asks to stop.
template <class Emit>
bool ShapeMatchesOn(const ShapeRingList& list, const Shape& shape, uint32_t r, uint32_t start, uint32_t step,
                    const Emit& emit) {
  const ShapeRing& ring = list.rings[r];
  const uint32_t size = shape.size;
  uint32_t place[Shape::kMaxSize];  // ring position of each pattern position
  for (uint32_t i = 0, at = start; i < size; ++i) {
    if (shape.element[i] != 0 && ring.element[at] != shape.element[i]) return true;
    place[i] = at;
    at += step;
    if (at >= size) at -= size;
  }
  for (uint32_t i = 0; i < size; ++i) {
    // The ring's bond i joins its atoms i and i + 1; walking backwards the
    // pattern bond from i to i + 1 is the ring's bond ending at place[i].
    const uint32_t bond = step == 1 ? place[i] : place[i + 1 == size ? 0 : i + 1];
    if (!shape.anyBond[i] && !ring.plain[bond]) return true;
  }
  if (shape.hung == 0) return emit(r, UINT32_MAX, UINT32_MAX);
  const uint32_t p0 = place[shape.at[0]];
  for (uint32_t k = ring.offFirst[p0]; k < ring.offFirst[p0 + 1]; ++k) {
    const ShapeOff& y0 = list.off[k];
    if (shape.hungElement[0] != 0 && y0.element != shape.hungElement[0]) continue;
    if (shape.hung == 1) {
      if (!emit(r, y0.atom, UINT32_MAX)) return false;
      continue;
    }
    const uint32_t p1 = place[shape.at[1]];
    for (uint32_t j = ring.offFirst[p1]; j < ring.offFirst[p1 + 1]; ++j) {
      const ShapeOff& y1 = list.off[j];
      if (y1.atom == y0.atom || (shape.hungElement[1] != 0 && y1.element != shape.hungElement[1])) continue;
      if (!emit(r, y0.atom, y1.atom)) return false;
    }
  }
  return true;
}

constexpr uint32_t kSmartsPropaneUncommon = 181, kSmartsPropaneRare = 182;

// A chain of three atoms by `~` bonds, "A~B~C" or "B(~A)~C": the elements
// of its ends and centre, 0 for `*`.
struct ChainShape {
  uint32_t end0 = 0, centre = 0, end1 = 0;
};

std::optional<ChainShape> ChainShapeOf(const std::string& smarts) {
  ChainShape shape;
  size_t at = 0;
  uint32_t first = 0;
  if (!ReadShapeAtom(smarts, at, first)) return std::nullopt;
  if (smarts.compare(at, 2, "(~") == 0) {
    at += 2;
    shape.centre = first;
    if (!ReadShapeAtom(smarts, at, shape.end0) || smarts.compare(at, 2, ")~") != 0) return std::nullopt;
    at += 2;
  } else {
    shape.end0 = first;
    if (smarts.compare(at, 1, "~") != 0) return std::nullopt;
    ++at;
    if (!ReadShapeAtom(smarts, at, shape.centre) || smarts.compare(at, 1, "~") != 0) return std::nullopt;
    ++at;
  }
  if (!ReadShapeAtom(smarts, at, shape.end1) || at != smarts.size()) return std::nullopt;
  return shape;
}

// The chain shape of a pattern, read once per thread while no pattern whose
// id falls in the same slot comes between. Pattern ids are never used
// again, so a slot's id tells whether it holds this pattern's shape; the
// slots are a fixed number, so that creators made and dropped on a thread
// cost it nothing lasting. One creator's patterns, of consecutive ids, fill
// distinct slots.
struct ChainShapeSlot {
  uint64_t id = 0;  // the pattern's id + 1; 0 for none
  bool shaped = false;
  ChainShape shape;
};
constexpr size_t kChainShapeSlots = 1024;

const ChainShape* ChainShapeFor(const KxScreenPatternBase& p) {
  thread_local std::vector<ChainShapeSlot> slots;
  if (slots.empty()) slots.resize(kChainShapeSlots);
  const uint64_t id = uint64_t{p.GetId()} + 1;
  ChainShapeSlot& slot = slots[id % kChainShapeSlots];
  if (slot.id != id) {
    const std::optional<ChainShape> shape = ChainShapeOf(p.GetSmarts());
    slot.id = id;
    slot.shaped = shape.has_value();
    slot.shape = shape.value_or(ChainShape{});
  }
  return slot.shaped ? &slot.shape : nullptr;
}

// The chains of a graph without a 3-membered ring by centre element and
// the end elements (the smaller first): a match's atoms then tell its
// centre (the one bonded to both others), so each centre's pairs of
// neighbours are its unique matches, counted from how many neighbours of
// each element it has. Empty when an element does not fit the keys.
struct ChainTable {
  std::vector<std::pair<uint32_t, uint64_t>> counts;  // (centre << 16 | low << 8 | high, chains), by key
  uint64_t chains = 0;                                // all of them
  bool usable = true;
};

ChainTable CountAllChains(const KxScreenAtomGraph& g) {
  ChainTable table;
  const uint32_t atoms = static_cast<uint32_t>(g.atom.size());
  std::vector<uint32_t> seenFrom(atoms, UINT32_MAX);  // the centre that last met the atom
  std::array<uint64_t, 256> ofElement{};              // the centre's neighbours by element
  std::vector<uint32_t> elements;                     // those of the centre's neighbours
  // Gathered keys are merged now and then, so that they stay within a few
  // times the keys met.
  size_t mergeAt = 4096;
  const auto merge = [&] {
    std::sort(table.counts.begin(), table.counts.end());
    size_t kept = 0;
    for (size_t i = 0; i < table.counts.size(); ++i) {
      if (kept > 0 && table.counts[kept - 1].first == table.counts[i].first)
        table.counts[kept - 1].second += table.counts[i].second;
      else
        table.counts[kept++] = table.counts[i];
    }
    table.counts.resize(kept);
  };
  for (uint32_t b = 0; b < atoms; ++b) {
    if (!g.present[b]) continue;
    if (g.element[b] > 255) {
      table.usable = false;
      return table;
    }
    elements.clear();
    for (uint32_t i = g.first[b]; i < g.first[b + 1]; ++i) {
      const uint32_t a = g.steps[i].atom;
      if (a == b || seenFrom[a] == b) continue;
      seenFrom[a] = b;
      if (g.element[a] > 255) {
        table.usable = false;
        return table;
      }
      if (ofElement[g.element[a]]++ == 0) elements.push_back(g.element[a]);
    }
    const uint32_t centre = g.element[b] << 16;
    for (size_t i = 0; i < elements.size(); ++i) {
      const uint32_t e = elements[i];
      const uint64_t n = ofElement[e];
      const auto add = [&](uint32_t low, uint32_t high, uint64_t chains) {
        table.counts.push_back({centre | low << 8 | high, chains});
        table.chains += chains;
      };
      if (n > 1) add(e, e, n * (n - 1) / 2);
      for (size_t j = i + 1; j < elements.size(); ++j) {
        const uint32_t f = elements[j];
        add(std::min(e, f), std::max(e, f), n * ofElement[f]);
      }
    }
    for (const uint32_t e : elements) ofElement[e] = 0;
    if (table.counts.size() >= mergeAt) {
      merge();
      mergeAt = 2 * table.counts.size() + 4096;
    }
  }
  merge();
  return table;
}

// The unique matches of a chain shape (at most the patterns' limit).
uint32_t CountChains(const ChainTable& table, const ChainShape& shape) {
  const auto fits = [](uint32_t want, uint32_t element) { return want == 0 || element == want; };
  uint64_t n = 0;
  for (const auto& [key, chains] : table.counts) {
    const uint32_t centre = key >> 16, low = key >> 8 & 0xFF, high = key & 0xFF;
    if (!fits(shape.centre, centre)) continue;
    if ((fits(shape.end0, low) && fits(shape.end1, high)) || (fits(shape.end0, high) && fits(shape.end1, low)))
      n += chains;
  }
  return static_cast<uint32_t>(std::min<uint64_t>(n, kKxScreenPatternMaxMatches));
}

// What the general search spends at the least to count `n` unique matches
// (one step to reach each and, to tell it from the earlier ones, a step for
// each of those). The chains' count spends it too, so that a screen whose
// other searches have nearly spent the budget still runs out here. The
// general search spends more (a step per node it tries as well), so a long
// chain it would run out on is screened exactly here: the shortcut's answer
// is the search's own, only reached within the budget.
uint64_t CountingSteps(uint64_t n) { return n * (n + 1) / 2; }

// The three-atom bits of a molecule without a 3-membered ring, counted on
// its flat graph; false, nothing set, when some pattern is of another shape
// or the graph is not there.
bool PropaneFromGraph(const KxSMARTSSubSearchScreenCreator& c, KxBitVector& screen, const KxMolBase& mol,
                      const KxScreenPatternBase& any) {
  const KxScreenAtomGraph* g = KxScreenMoleculeScope::For(mol) ? KxScreenKeptAtomGraph(mol) : nullptr;
  if (!g || KxScreenCountRingsOfSize(mol, 3) > 0) return false;
  for (const KxScreenPatternList* list : {&c.GetThreeAtomPatterns(), &c.GetUncommonThreeAtomPatterns()})
    for (const auto& p : *list)
      if (!p->IsFailed() && !ChainShapeFor(*p)) return false;
  if (any.IsFailed() || !ChainShapeFor(any)) return false;
  const ChainTable table = CountAllChains(*g);
  if (!table.usable) return false;
  KxSubSearchBudget* budget = KxSubSearchBudget::Current();
  const uint64_t all = std::min<uint64_t>(table.chains, kKxScreenPatternMaxMatches);
  // Spent out, the screen is set whole; the general search finds that too.
  if (budget && !budget->Spend(CountingSteps(all))) return false;
  const auto count = [&](const KxScreenPatternBase& p) { return p.IsFailed() ? 0u : CountChains(table, *ChainShapeFor(p)); };
  for (const auto& p : c.GetThreeAtomPatterns()) {
    const uint32_t bit = static_cast<const KxScreenPattern&>(*p).GetBit();
    if (bit != kKxScreenNoBit) KxScreenSetBitIf(screen, bit, count(*p) > 0);
  }
  KxScreenSetUncommonRareBitsBy(
      screen, count, any,
      c.FeatureBit(kSmartsPropaneUncommon), c.GetThreeAtomPatterns(), c.FeatureBit(kSmartsPropaneRare),
      c.GetUncommonThreeAtomPatterns());
  return true;
}

template <class Side>
void SmartsPropaneBits(const KxSMARTSSubSearchScreenCreator& c, KxBitVector& screen, const typename Side::Graph& g,
                       bool moleculeScreen) {
  static const KxScreenPattern kAnyThreeAtoms("*~*~*");
  if constexpr (Side::kMolecule) {
    if (PropaneFromGraph(c, screen, g, kAnyThreeAtoms)) return;
  }
  SmartsApplyAll<Side>(c.GetThreeAtomPatterns(), screen, g);
  if (Side::RingsOfSize(g, 3) > 0) {
    if (moleculeScreen) KxScreenSetBits(screen, {c.FeatureBit(kSmartsPropaneUncommon), c.FeatureBit(kSmartsPropaneRare)});
    return;
  }
  Side::SetUncommonRareBits(screen, g, kAnyThreeAtoms, c.FeatureBit(kSmartsPropaneUncommon), c.GetThreeAtomPatterns(),
                            c.FeatureBit(kSmartsPropaneRare), c.GetUncommonThreeAtomPatterns());
}

// A ring atom of five or more heavy neighbours, or one of the bridged
// bicycles: substitution patterns then match in ways their uncommon and
// rare tests do not expect.
template <class Side>
bool SmartsUnusualRingSystem(const typename Side::Graph& g) {
  if constexpr (Side::kMolecule) return KxScreenHasHighDegreeRingSystem(g);
  if (KxCountAtoms(g, KxHighDegreeRingAtom()) > 0) return true;
  for (unsigned i = 0; i < kKxScreenBridgedRingPatterns; ++i)
    if (Side::PatternMatches(KxScreenBridgedRingPattern(i), g)) return true;
  return false;
}

// Two atoms hung from a ring of `*` atoms and `~` bonds: the general
// substitution shape, or one of its element forms.
bool PlainSubstitution(const Shape& shape) {
  if (shape.hung != 2) return false;
  for (uint32_t i = 0; i < shape.size; ++i)
    if (shape.element[i] != 0 || !shape.anyBond[i]) return false;
  return true;
}

// The hung atoms' distance round the ring.
uint32_t HungSeparation(const Shape& shape) {
  const uint32_t d = (shape.at[1] + shape.size - shape.at[0]) % shape.size;
  return std::min(d, shape.size - d);
}

// The matches of a general substitution shape, each as the number of its
// atom set (0 to sets - 1) and the elements of its two hung atoms: every
// element form's matches are among them. Such a pattern is symmetric: a
// ring pair at its separation takes the two hung atoms either way round.
struct HungPair {
  uint32_t set, e0, e1;
};
struct SubstitutionMatches {
  const Shape* general = nullptr;
  uint32_t sets = 0;
  bool spent = false;
  std::vector<HungPair> pairs;
};

// False when the ring list cannot answer (the caller then counts shape by
// shape).
bool MatchSubstitution(const KxMolBase& mol, const Shape& general, SubstitutionMatches& m) {
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  const KxScreenAtomGraph* g = scope ? KxScreenKeptAtomGraph(mol) : nullptr;
  const uint32_t size = general.size, d = HungSeparation(general);
  if (!g || !PlainSubstitution(general) || d == 0) return false;
  m.general = &general;
  if (!scope->HasRing(size)) return true;
  const ShapeRingList& list = ShapeRingsOf(*scope, *g, size);
  if (!ShapesCanCount(list)) return false;
  KxSubSearchBudget* budget = KxSubSearchBudget::Current();
  constexpr uint32_t kNone = (1u << 20) - 1;
  const bool byKey = !list.overlapping && g->atom.size() < kNone;
  std::vector<uint64_t> keys;
  std::vector<ShapeSet> sets;
  for (uint32_t r = 0; r < list.rings.size(); ++r) {
    const ShapeRing& ring = list.rings[r];
    for (uint32_t i = 0; i < size; ++i) {
      if (2 * d == size && i >= d) break;  // each pair once
      const uint32_t j = (i + d) % size;
      for (uint32_t k = ring.offFirst[i]; k < ring.offFirst[i + 1]; ++k) {
        for (uint32_t l = ring.offFirst[j]; l < ring.offFirst[j + 1]; ++l) {
          const ShapeOff& y0 = list.off[k];
          const ShapeOff& y1 = list.off[l];
          if (y0.atom == y1.atom) continue;
          if (!SpendShapeStep(budget)) {
            m.spent = true;
            return true;
          }
          m.pairs.push_back({0, y0.element, y1.element});
          if (byKey) {
            keys.push_back(uint64_t{r} << 40 | uint64_t{std::min(y0.atom, y1.atom)} << 20 | std::max(y0.atom, y1.atom));
            continue;
          }
          ShapeSet set;
          set.fill(UINT32_MAX);
          std::copy(ring.sorted.begin(), ring.sorted.begin() + size, set.begin());
          set[size] = y0.atom;
          set[size + 1] = y1.atom;
          std::sort(set.begin(), set.end());
          sets.push_back(set);
        }
      }
    }
  }
  // Number the atom sets.
  const auto number = [&](auto& all) {
    auto sorted = all;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    m.sets = static_cast<uint32_t>(sorted.size());
    for (size_t p = 0; p < all.size(); ++p)
      m.pairs[p].set = static_cast<uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), all[p]) - sorted.begin());
  };
  if (byKey)
    number(keys);
  else
    number(sets);
  return true;
}

// The unique matches of an element form of the general shape, up to
// `enough`; nullopt for a shape of another kind.
std::optional<uint32_t> CountSubstitution(const SubstitutionMatches& m, const Shape& shape, uint32_t enough) {
  if (!m.general || !PlainSubstitution(shape) || shape.size != m.general->size ||
      HungSeparation(shape) != HungSeparation(*m.general))
    return std::nullopt;
  if (m.spent) return 0u;
  const uint32_t e0 = shape.hungElement[0], e1 = shape.hungElement[1];
  const auto fits = [](uint32_t want, uint32_t element) { return want == 0 || want == element; };
  std::vector<uint8_t> seen(m.sets, 0);
  uint32_t n = 0;
  for (const HungPair& p : m.pairs) {
    if (seen[p.set]) continue;
    if (!(fits(e0, p.e0) && fits(e1, p.e1)) && !(fits(e0, p.e1) && fits(e1, p.e0))) continue;
    seen[p.set] = 1;
    if (++n >= enough) break;
  }
  return std::min<uint32_t>(n, kKxScreenPatternMaxMatches);
}

// Whether every pattern of the group has a shape (or failed) and the ring
// lists of their sizes can answer them.
bool ShapesAnswer(const KxMolBase& mol, const KxSMARTSScreenSubstitutionGroup& group) {
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  const KxScreenAtomGraph* g = scope ? KxScreenKeptAtomGraph(mol) : nullptr;
  if (!g) return false;
  const size_t patterns = 1 + group.elements.size() + group.uncommon.size() + group.atoms.size();
  if (group.shapes.size() != patterns) return false;
  uint32_t sizes = 0;  // bit per ring size
  for (size_t i = 0; i < patterns; ++i) {
    const KxScreenPatternBase& p = i == 0 ? *group.general
                                   : i <= group.elements.size() ? *group.elements[i - 1]
                                   : i <= group.elements.size() + group.uncommon.size()
                                       ? *group.uncommon[i - 1 - group.elements.size()]
                                       : *group.atoms[i - 1 - group.elements.size() - group.uncommon.size()];
    if (p.IsFailed()) continue;
    if (!group.shapes[i]) return false;
    sizes |= 1u << group.shapes[i]->size;
  }
  for (uint32_t size = 3; size <= Shape::kMaxSize; ++size)
    if ((sizes >> size & 1) != 0 && scope->HasRing(size) && !ShapesCanCount(ShapeRingsOf(*scope, *g, size)))
      return false;
  return true;
}

// The group on a molecule whose ring lists answer its patterns: the same
// bits as the general path below, each pattern's count or match taken from
// its shape.
void SubstitutionFromShapes(const KxSMARTSSubSearchScreenCreator& c, const KxSMARTSScreenSubstitutionGroup& group,
                            KxBitVector& screen, const KxMolBase& mol, bool unusual) {
  const size_t elements = group.elements.size(), uncommon = group.uncommon.size();
  SubstitutionMatches matches;
  const bool together = !group.general->IsFailed() && MatchSubstitution(mol, *group.shapes[0], matches);
  const auto count = [&](size_t i, const KxScreenPatternBase& p, uint32_t enough) -> uint32_t {
    if (p.IsFailed()) return 0;
    if (together)
      if (const std::optional<uint32_t> n = CountSubstitution(matches, *group.shapes[i], enough)) return *n;
    return KxSMARTSScreenCountRingShapes(mol, *group.shapes[i], enough).value_or(0);
  };
  const auto& general = static_cast<const KxMultiScreenPattern&>(*group.general);
  const uint32_t total = count(0, general, UINT32_MAX);
  general.SetBitsFromCount(screen, total);
  if (total > 0) {
    for (size_t i = 0; i < elements; ++i) {
      const auto& p = static_cast<const KxScreenPattern&>(*group.elements[i]);
      if (p.GetBit() != kKxScreenNoBit) KxScreenSetBitIf(screen, p.GetBit(), count(1 + i, p, 1) > 0);
    }
    if (!unusual) {
      KxScreenSetUncommonRareBitsBy(
          screen,
          [&](const KxScreenPatternBase& p) {
            if (&p == group.general.get()) return total;
            for (size_t i = 0; i < elements; ++i)
              if (&p == group.elements[i].get()) return count(1 + i, p, UINT32_MAX);
            for (size_t i = 0; i < uncommon; ++i)
              if (&p == group.uncommon[i].get()) return count(1 + elements + i, p, UINT32_MAX);
            return KxScreenPatternCountMatches(p, mol);
          },
          *group.general, c.FeatureBit(group.uncommonFeature), group.elements, c.FeatureBit(group.rareFeature),
          group.uncommon);
    }
  }
  for (size_t i = 0; i < group.atoms.size(); ++i) {
    const auto& p = static_cast<const KxScreenPattern&>(*group.atoms[i]);
    if (p.GetBit() != kKxScreenNoBit)
      KxScreenSetBitIf(screen, p.GetBit(), count(1 + elements + uncommon + i, p, 1) > 0);
  }
}

template <class Side>
void SmartsRingSubstitutionBits(const KxSMARTSSubSearchScreenCreator& c, KxBitVector& screen,
                                const typename Side::Graph& g, bool moleculeScreen) {
  const bool unusual = SmartsUnusualRingSystem<Side>(g);
  if (unusual && moleculeScreen)
    for (uint32_t feature = 133; feature <= 142; ++feature) screen.SetBit(c.FeatureBit(feature));
  for (size_t i = 0; i < KxSMARTSSubSearchScreenCreator::kSubstitutionGroups; ++i) {
    const KxSMARTSScreenSubstitutionGroup& group = c.GetSubstitutionGroup(i);
    if constexpr (Side::kMolecule) {
      if (ShapesAnswer(g, group)) {
        SubstitutionFromShapes(c, group, screen, g, unusual);
        continue;
      }
    }
    if (Side::Apply(*group.general, screen, g)) {
      SmartsApplyAll<Side>(group.elements, screen, g);
      if (!unusual)
        Side::SetUncommonRareBits(screen, g, *group.general, c.FeatureBit(group.uncommonFeature), group.elements,
                                  c.FeatureBit(group.rareFeature), group.uncommon);
    }
    SmartsApplyAll<Side>(group.atoms, screen, g);
  }
}

}  // namespace

std::optional<KxSMARTSScreenRingShape> KxSMARTSScreenRingShapeOf(const std::string& smarts) {
  Shape shape;
  size_t at = 0;
  if (!ReadShapeAtom(smarts, at, shape.element[0])) return std::nullopt;
  shape.size = 1;
  bool openAny = false;
  if (at < smarts.size() && smarts[at] == '~') {
    openAny = true;
    ++at;
  }
  if (at >= smarts.size() || smarts[at] != '1') return std::nullopt;
  ++at;
  const auto hang = [&](uint32_t position) {
    uint32_t element = 0;
    if (shape.hung == Shape::kMaxHung || !ReadShapeAtom(smarts, at, element)) return false;
    shape.at[shape.hung] = position;
    shape.hungElement[shape.hung++] = element;
    return true;
  };
  bool closed = false;
  while (!closed) {
    if (at >= smarts.size()) return std::nullopt;
    if (smarts[at] == '(') {
      if (smarts.compare(at, 2, "(~") != 0) return std::nullopt;
      at += 2;
      if (!hang(shape.size - 1) || at >= smarts.size() || smarts[at] != ')') return std::nullopt;
      ++at;
      continue;
    }
    bool any = false;
    if (smarts[at] == '~') {
      any = true;
      ++at;
    }
    if (at < smarts.size() && smarts[at] == '1') {
      ++at;
      shape.anyBond[shape.size - 1] = openAny || any;
      closed = true;
      continue;
    }
    if (shape.size == Shape::kMaxSize) return std::nullopt;
    shape.anyBond[shape.size - 1] = any;
    if (!ReadShapeAtom(smarts, at, shape.element[shape.size])) return std::nullopt;
    ++shape.size;
  }
  if (shape.size < 3) return std::nullopt;
  if (at < smarts.size()) {
    if (smarts[at] != '~') return std::nullopt;
    ++at;
    if (!hang(shape.size - 1) || at != smarts.size()) return std::nullopt;
  }
  return shape;
}

std::optional<uint32_t> KxSMARTSScreenCountRingShapes(const KxMolBase& mol, const KxSMARTSScreenRingShape& shape,
                                                     uint32_t enough) {
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  const KxScreenAtomGraph* g = scope ? KxScreenKeptAtomGraph(mol) : nullptr;
  if (!g || enough == 0 || shape.size < 3 || shape.size > Shape::kMaxSize || shape.hung > Shape::kMaxHung)
    return std::nullopt;
  if (!scope->HasRing(shape.size)) return 0u;
  const ShapeRingList& list = ShapeRingsOf(*scope, *g, shape.size);
  if (!ShapesCanCount(list)) return std::nullopt;
  KxSubSearchBudget* budget = KxSubSearchBudget::Current();
  // Without overlapping rings a match's atom set is told by its ring and its
  // hung atoms; keys pack those while atom numbers fit 20 bits.
  constexpr uint32_t kNone = (1u << 20) - 1;
  const bool byKey = !list.overlapping && g->atom.size() < kNone;
  std::vector<uint64_t> keys;
  std::vector<ShapeSet> sets;
  bool spent = false;
  const auto emit = [&](uint32_t r, uint32_t y0, uint32_t y1) {
    if (!SpendShapeStep(budget)) {
      spent = true;
      return false;
    }
    if (enough == 1) return false;
    if (byKey) {
      const uint64_t lo = std::min(y0, y1) == UINT32_MAX ? kNone : std::min(y0, y1);
      const uint64_t hi = std::max(y0, y1) == UINT32_MAX ? kNone : std::max(y0, y1);
      keys.push_back(uint64_t{r} << 40 | lo << 20 | hi);
      return true;
    }
    ShapeSet set;
    set.fill(UINT32_MAX);
    std::copy(list.rings[r].sorted.begin(), list.rings[r].sorted.begin() + shape.size, set.begin());
    set[shape.size] = y0;
    set[shape.size + 1] = y1;
    std::sort(set.begin(), set.end());
    sets.push_back(set);
    return true;
  };
  const uint64_t needed = RingElementsOf(shape);
  for (uint32_t r = 0; r < list.rings.size(); ++r) {
    if ((list.rings[r].elements & needed) != needed) continue;
    for (uint32_t start = 0; start < shape.size; ++start) {
      for (const uint32_t step : {1u, shape.size - 1}) {
        if (!SpendShapeStep(budget)) return 0u;
        if (!ShapeMatchesOn(list, shape, r, start, step, emit)) return spent ? 0u : 1u;
      }
    }
  }
  size_t unique = 0;
  if (byKey) {
    std::sort(keys.begin(), keys.end());
    unique = static_cast<size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
  } else {
    std::sort(sets.begin(), sets.end());
    unique = static_cast<size_t>(std::unique(sets.begin(), sets.end()) - sets.begin());
  }
  return static_cast<uint32_t>(std::min<size_t>(unique, kKxScreenPatternMaxMatches));
}

std::vector<std::optional<KxSMARTSScreenRingShape>> KxSMARTSScreenRingShapesOf(const KxScreenPatternList& patterns) {
  std::vector<std::optional<KxSMARTSScreenRingShape>> shapes;
  shapes.reserve(patterns.size());
  for (const auto& p : patterns)
    shapes.push_back(p->IsFailed() ? std::nullopt : KxSMARTSScreenRingShapeOf(p->GetSmarts()));
  return shapes;
}

void KxSMARTSScreenSetPropaneBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxMolBase& mol, bool moleculeScreen) {
  SmartsPropaneBits<SmartsMoleculeSide>(creator, screen, mol, moleculeScreen);
}

void KxSMARTSScreenQuerySetPropaneBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxQMolBase& query, bool moleculeScreen) {
  SmartsPropaneBits<SmartsQuerySide>(creator, screen, query, moleculeScreen);
}

void KxSMARTSScreenSetRingSubstitutionBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                           const KxMolBase& mol, bool moleculeScreen) {
  SmartsRingSubstitutionBits<SmartsMoleculeSide>(creator, screen, mol, moleculeScreen);
}

void KxSMARTSScreenQuerySetRingSubstitutionBits(const KxSMARTSSubSearchScreenCreator& creator,
                                                KxSubSearchScreen& screen, const KxQMolBase& query,
                                                bool moleculeScreen) {
  SmartsRingSubstitutionBits<SmartsQuerySide>(creator, screen, query, moleculeScreen);
}

}  // namespace KxChem
