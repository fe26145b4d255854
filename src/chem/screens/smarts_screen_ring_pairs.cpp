// The SMARTS screen's two-ring patterns answered from the molecule scope's
// ring lists. A pattern of two rings of `*` atoms is matched by the general
// search atom by atom, and in a molecule with rings of both sizes that are
// not arranged as asked it walks every ring path from every start before it
// gives up; the rings of each size are listed once per molecule anyway, and
// the pattern only asks how two of them lie.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>

#include "chem/query/sub_search.h"
#include "chem/screens/screen_paths.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/smarts_screen_counters.h"

namespace KxChem {

namespace {

// The atom sets of one ring list as bit words, and each atom's place on its
// ring.
struct RingBits {
  uint32_t words = 0;
  std::vector<uint64_t> bits;             // ring r: bits[r * words .. (r + 1) * words)
  std::vector<std::vector<uint32_t>> atoms;  // atom indices
  std::vector<std::vector<const KxBondBase*>> bonds;
  // Some ring's atoms have more bonds among them than the ring has (a
  // chord): such an atom set may carry other rings of the size than the
  // one walk the list keeps round it.
  bool chords = false;

  RingBits(const std::vector<KxAtomBondSet>& rings, uint32_t atomCount, const KxScreenAtomGraph& g)
      : words((atomCount + 63) / 64), bits(rings.size() * words, 0) {
    atoms.reserve(rings.size());
    bonds.reserve(rings.size());
    for (size_t r = 0; r < rings.size(); ++r) {
      bonds.emplace_back(rings[r].Bonds().begin(), rings[r].Bonds().end());
      std::vector<uint32_t>& list = atoms.emplace_back();
      for (const KxAtomBase* a : rings[r].Atoms()) {
        const uint32_t i = a->GetIdx();
        list.push_back(i);
        bits[r * words + i / 64] |= uint64_t{1} << (i % 64);
      }
      size_t inside = 0;  // each bond among the ring's atoms twice
      for (uint32_t i : list)
        for (uint32_t s = g.first[i]; s < g.first[i + 1]; ++s) {
          const uint32_t y = g.steps[s].atom;
          inside += (bits[r * words + y / 64] >> (y % 64)) & 1;
        }
      chords = chords || inside != 2 * list.size();
    }
  }
  const uint64_t* Ring(size_t r) const { return bits.data() + r * words; }
  size_t Count() const { return atoms.size(); }
};

// The ring lists' bit sets by ring size, built once per molecule scope: the
// two-ring and ring-chain patterns ask the same few sizes many times.
struct KeptRingBits : KxScreenScopeItem {
  std::unique_ptr<RingBits> bySize[31];
};

const RingBits& RingBitsOf(KxScreenMoleculeScope& scope, unsigned size, const std::vector<KxAtomBondSet>& rings,
                           uint32_t atomCount, const KxScreenAtomGraph& g) {
  std::unique_ptr<RingBits>& bits = scope.KeptItem<KeptRingBits>(KxScreenMoleculeScope::kRingBitsSlot).bySize[size];
  if (!bits) bits = std::make_unique<RingBits>(rings, atomCount, g);
  return *bits;
}

bool Has(const uint64_t* set, uint32_t atom) { return (set[atom / 64] >> (atom % 64) & 1) != 0; }

// The bond between atoms x and y, or null.
const KxBondBase* BondBetween(const KxScreenAtomGraph& g, uint32_t x, uint32_t y) {
  for (uint32_t s = g.first[x]; s < g.first[x + 1]; ++s)
    if (g.steps[s].atom == y) return g.steps[s].bond;
  return nullptr;
}

bool OnRing(const std::vector<const KxBondBase*>& ring, const KxBondBase* bond) {
  return bond && std::find(ring.begin(), ring.end(), bond) != ring.end();
}

// Spends one step of the thread's budget; false once it is spent (the
// searches then answer no match, and so does this).
bool Spend(KxSubSearchBudget* budget) { return !budget || budget->Spend(1); }

// Walks the paths from a ring atom: the atoms stepped through so far, and
// whether the thread's search budget ran out on the way.
struct ChainWalk {
  const KxScreenAtomGraph& g;
  std::vector<uint8_t>& onPath;  // by atom index, the atoms of `path`
  KxSubSearchBudget* budget;
  std::vector<uint32_t> path;  // without the start and the last atom
  bool spent = false;

  // Every path of `left` more bonds from `at` through atoms `through`
  // accepts, none twice; `last` is told the atom each ends on and answers
  // whether to stop. True once stopped or spent.
  template <class Through, class Last>
  bool From(uint32_t at, uint32_t left, const Through& through, const Last& last) {
    for (uint32_t k = g.first[at]; k < g.first[at + 1]; ++k) {
      const uint32_t next = g.steps[k].atom;
      if (!Spend(budget)) {
        spent = true;
        return true;
      }
      if (left == 1) {
        if (last(next)) return true;
        continue;
      }
      if (onPath[next] || !through(next)) continue;
      onPath[next] = 1;
      path.push_back(next);
      const bool stop = From(next, left - 1, through, last);
      path.pop_back();
      onPath[next] = 0;
      if (stop) return true;
    }
    return false;
  }
};

}  // namespace

std::optional<KxSMARTSScreenRingChain> KxSMARTSScreenRingChainOf(const std::string& smarts) {
  // "*1", then "~*" for each further ring atom, "~1", then "~*" for each
  // chain atom and "~[#n]" (or "~*") for the last.
  if (smarts.rfind("*1", 0) != 0) return std::nullopt;
  size_t at = 2;
  KxSMARTSScreenRingChain shape;
  shape.ring = 1;
  while (smarts.compare(at, 2, "~*") == 0) {
    ++shape.ring;
    at += 2;
  }
  if (shape.ring < 3 || smarts.compare(at, 2, "~1") != 0) return std::nullopt;
  at += 2;
  while (smarts.compare(at, 2, "~*") == 0 && at + 2 < smarts.size()) {
    ++shape.chain;
    at += 2;
  }
  ++shape.chain;
  const std::string last = smarts.substr(at);
  if (last == "~*") return shape;
  if (last.size() < 5 || last.compare(0, 3, "~[#") != 0 || last.back() != ']') return std::nullopt;
  const std::string digits = last.substr(3, last.size() - 4);
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  shape.element = static_cast<uint32_t>(std::atoi(digits.c_str()));
  if (shape.element == 0) return std::nullopt;
  return shape;
}

std::optional<uint32_t> KxSMARTSScreenCountRingChains(const KxMolBase& mol, const KxSMARTSScreenRingChain& shape,
                                                     uint32_t enough) {
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  const KxScreenAtomGraph* g = scope ? KxScreenKeptAtomGraph(mol) : nullptr;
  if (!g || !KxScreenRingPattern(shape.ring) || enough == 0) return std::nullopt;
  if (!scope->HasRing(shape.ring)) return 0u;
  const std::vector<KxAtomBondSet>& rings = scope->Rings(shape.ring);
  if (rings.size() >= kKxScreenRingMatchLimit) return std::nullopt;
  const uint32_t atomCount = static_cast<uint32_t>(g->atom.size());
  const RingBits& r = RingBitsOf(*scope, shape.ring, rings, atomCount, *g);
  std::vector<uint8_t> onPath(atomCount, 0);
  // A match's atom set is its ring's with the chain's; one chain can hang
  // from two rings of the same atoms with another atom each, so sets are
  // compared, not rings and chains.
  std::vector<std::vector<uint32_t>> sets;
  ChainWalk walk{*g, onPath, KxSubSearchBudget::Current(), {}};
  for (size_t i = 0; i < r.Count(); ++i) {
    const uint64_t* ring = r.Ring(i);
    const auto offRing = [ring](uint32_t x) { return !Has(ring, x); };
    const auto found = [&](uint32_t end) {
      if (Has(ring, end) || onPath[end] || (shape.element != 0 && g->element[end] != shape.element)) return false;
      std::vector<uint32_t> set = r.atoms[i];
      set.insert(set.end(), walk.path.begin(), walk.path.end());
      set.push_back(end);
      std::sort(set.begin(), set.end());
      if (std::find(sets.begin(), sets.end(), set) == sets.end()) sets.push_back(std::move(set));
      return sets.size() >= enough;
    };
    for (uint32_t start : r.atoms[i])
      if (walk.From(start, shape.chain, offRing, found)) break;
    if (walk.spent) return 0u;
    if (sets.size() >= enough) break;
  }
  return static_cast<uint32_t>(sets.size());
}

std::optional<KxSMARTSScreenRingPair> KxSMARTSScreenRingPairOf(const std::string& smarts) {
  // Atoms in order; each ring closure digit names its two atoms. Every bond,
  // chain or closure, must be written `~` (a bond left out would be single
  // or aromatic).
  struct Closure {
    int open = -1, close = -1;
    bool anyBond = false;
  };
  Closure closures[2];
  int atoms = 0;
  bool pendingAny = false;
  for (char ch : smarts) {
    if (ch == '*') {
      if (atoms > 0 && !pendingAny) return std::nullopt;
      pendingAny = false;
      ++atoms;
    } else if (ch == '~') {
      if (atoms == 0 || pendingAny) return std::nullopt;
      pendingAny = true;
    } else if (ch == '1' || ch == '2') {
      if (atoms == 0) return std::nullopt;
      Closure& c = closures[ch - '1'];
      if (c.close >= 0) return std::nullopt;
      (c.open < 0 ? c.open : c.close) = atoms - 1;
      c.anyBond = c.anyBond || pendingAny;
      pendingAny = false;
    } else {
      return std::nullopt;
    }
  }
  const Closure& r1 = closures[0];
  const Closure& r2 = closures[1];
  if (pendingAny || r1.close < 0 || r2.close < 0 || !r1.anyBond || !r2.anyBond) return std::nullopt;
  // No atoms outside the two rings and the chain between them.
  if (r1.open != 0 || r2.close != atoms - 1 || r2.open <= r1.open || r2.close <= r1.close) return std::nullopt;
  KxSMARTSScreenRingPair pair;
  pair.first = static_cast<uint32_t>(r1.close - r1.open + 1);
  pair.second = static_cast<uint32_t>(r2.close - r2.open + 1);
  if (pair.first < 3 || pair.second < 3) return std::nullopt;
  if (r2.open == r1.close - 1) {
    pair.fused = true;  // the rings share the bond from r2.open to r1.close
  } else if (r2.open > r1.close) {
    pair.chain = static_cast<uint32_t>(r2.open - r1.close);
  } else {
    return std::nullopt;
  }
  return pair;
}

std::optional<bool> KxSMARTSScreenHasRingPair(const KxMolBase& mol, const KxSMARTSScreenRingPair& pair) {
  const std::optional<uint32_t> n = KxSMARTSScreenCountRingPairs(mol, pair, 1);
  if (!n) return std::nullopt;
  return *n > 0;
}

std::optional<uint32_t> KxSMARTSScreenCountRingPairs(const KxMolBase& mol, const KxSMARTSScreenRingPair& pair,
                                                    uint32_t enough) {
  if (enough == 0 || (!pair.fused && enough > 1)) return std::nullopt;
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  const KxScreenAtomGraph* g = scope ? KxScreenKeptAtomGraph(mol) : nullptr;
  if (!g || !KxScreenRingPattern(pair.first) || !KxScreenRingPattern(pair.second)) return std::nullopt;
  if (!scope->HasRing(pair.first) || !scope->HasRing(pair.second)) return 0u;
  const std::vector<KxAtomBondSet>& first = scope->Rings(pair.first);
  const std::vector<KxAtomBondSet>& second = scope->Rings(pair.second);
  // A list at its limit may have lost the rings the pattern needs.
  if (first.size() >= kKxScreenRingMatchLimit || second.size() >= kKxScreenRingMatchLimit) return std::nullopt;
  const uint32_t atomCount = static_cast<uint32_t>(g->atom.size());
  const RingBits& a = RingBitsOf(*scope, pair.first, first, atomCount, *g);
  const RingBits& b = RingBitsOf(*scope, pair.second, second, atomCount, *g);
  // The shared bond must lie on some ring of each atom set, not only on
  // the walk kept: with a chord that takes the general search.
  if (pair.fused && (a.chords || b.chords)) return std::nullopt;
  KxSubSearchBudget* budget = KxSubSearchBudget::Current();
  std::vector<uint8_t> onPath(pair.fused ? 0 : atomCount, 0);
  ChainWalk walk{*g, onPath, budget, {}};
  // Fused matches by their atom sets (two pairs of rings may cover the
  // same atoms), each once.
  std::vector<std::vector<uint64_t>> unions;
  for (size_t i = 0; i < a.Count(); ++i) {
    const uint64_t* x = a.Ring(i);
    for (size_t j = 0; j < b.Count(); ++j) {
      if (!Spend(budget)) return 0u;
      const uint64_t* y = b.Ring(j);
      uint32_t shared = 0;
      for (uint32_t w = 0; w < a.words; ++w) shared += static_cast<uint32_t>(std::popcount(x[w] & y[w]));
      if (pair.fused) {
        if (shared != 2) continue;
        uint32_t ends[2], n = 0;
        for (uint32_t v : a.atoms[i])
          if (Has(y, v)) ends[n++] = v;
        // Both rings take the bond between the two (a chord of one would not do).
        const KxBondBase* bond = BondBetween(*g, ends[0], ends[1]);
        if (!OnRing(a.bonds[i], bond) || !OnRing(b.bonds[j], bond)) continue;
        std::vector<uint64_t> both(x, x + a.words);
        for (uint32_t w = 0; w < a.words; ++w) both[w] |= y[w];
        if (std::find(unions.begin(), unions.end(), both) == unions.end()) unions.push_back(std::move(both));
        if (unions.size() >= enough) return static_cast<uint32_t>(unions.size());
        continue;
      }
      if (shared != 0) continue;
      // A path through atoms of neither ring to an atom of the second.
      const auto offRings = [x, y](uint32_t v) { return !Has(x, v) && !Has(y, v); };
      const auto onSecond = [y](uint32_t v) { return Has(y, v); };
      for (uint32_t start : a.atoms[i])
        if (walk.From(start, pair.chain, offRings, onSecond)) return walk.spent ? 0u : 1u;
    }
  }
  if (unions.size() >= kKxScreenPatternMaxMatches) return std::nullopt;
  return static_cast<uint32_t>(unions.size());
}

}  // namespace KxChem
