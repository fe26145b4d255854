#include "chem/screens/screen_rings.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chem/perception/rings.h"
#include "chem/query/expr_analysis.h"
#include "chem/query/match.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_counters.h"
#include "chem/screens/screen_paths.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screens_internal.h"
#include "system/iterator_kinds.h"

namespace KxChem {

using screens_internal::CountIf;
using screens_internal::ForEach;
using screens_internal::Framed;
using screens_internal::QueryAtomOf;
using screens_internal::RequiresElement;
using screens_internal::RequiresOrder;

namespace {

constexpr unsigned kMinRing = 3;
constexpr unsigned kMaxRing = 30;

struct RingTable {
  std::vector<KxSubSearch*> searches = KxScreenMakeRingPatterns();
  ~RingTable() {
    for (KxSubSearch* s : searches) delete s;
  }
};

const RingTable& Table() {
  static const RingTable table;
  return table;
}

KxIterBase<KxAtomBondSet>* Owning(std::vector<KxAtomBondSet>&& rings) {
  return new KxSystem::KxVectorCacheIter<KxAtomBondSet>(new std::vector<KxAtomBondSet>(std::move(rings)), true);
}

uint32_t RingAtomCount(const KxMolBase& mol) {
  return CountIf(mol.GetAtoms(), [](const KxAtomBase& a) { return a.IsInRing(); });
}

uint32_t RingBondsOf(const KxAtomBase& atom) {
  return CountIf(atom.GetBonds(), [](const KxBondBase& b) { return b.IsInRing(); });
}

thread_local KxScreenMoleculeScope* tMoleculeScope = nullptr;

// The rings of `size`: the cached list while a cache scope for `mol` lives,
// else enumerated into `scratch`.
const std::vector<KxAtomBondSet>& RingSets(const KxMolBase& mol, unsigned size,
                                           std::vector<KxAtomBondSet>& scratch) {
  if (KxScreenMoleculeScope* cache = KxScreenMoleculeScope::For(mol)) return cache->Rings(size);
  scratch = KxScreenRingSetsOfSize(mol, size);
  return scratch;
}

template <class Test>
uint32_t CountRings(const KxMolBase& mol, uint32_t size, Test test) {
  uint32_t n = 0;
  std::vector<KxAtomBondSet> scratch;
  for (const KxAtomBondSet& r : RingSets(mol, size, scratch)) n += test(r) ? 1u : 0u;
  return n;
}

template <class Test>
uint32_t AtomsPassing(const KxAtomBondSet& ring, Test test) {
  uint32_t n = 0;
  for (const KxAtomBase* a : ring.Atoms()) n += test(*a) ? 1u : 0u;
  return n;
}

template <class Test>
bool AllBonds(const KxAtomBondSet& ring, Test test) {
  return std::all_of(ring.Bonds().begin(), ring.Bonds().end(), [&](const KxBondBase* b) { return test(*b); });
}

// Query side: the expression of a ring member, null when it is no query item.
const KxExprBase* AtomExpr(const KxAtomBase& a) {
  const KxQAtomBase* q = QueryAtomOf(&a);
  return q ? q->GetExpr() : nullptr;
}
const KxExprBase* BondExpr(const KxBondBase& b) {
  const auto* q = dynamic_cast<const KxQBondBase*>(&b);
  return q ? q->GetExpr() : nullptr;
}

uint32_t AtomsRequiring(const KxAtomBondSet& ring, uint32_t element) {
  return AtomsPassing(ring, [&](const KxAtomBase& a) { return RequiresElement(AtomExpr(a), element); });
}

// Every atomic number but `element`, one set per element, made once.
const KxBitVector& AllElementsBut(uint32_t element) {
  static constexpr uint32_t kNumbers = 256;
  static const std::vector<KxBitVector> sets = [] {
    std::vector<KxBitVector> out(kNumbers, KxBitVector(kNumbers));
    for (uint32_t e = 0; e < kNumbers; ++e)
      for (uint32_t z = 1; z < kNumbers; ++z)
        if (z != e) out[e].SetBit(z);
    return out;
  }();
  static const KxBitVector none{};
  return element < kNumbers ? sets[element] : none;
}

// Exactly k atoms of `element` in every matching molecule's ring: k atoms
// require it and each other atom's expression rules it out. The atoms
// requiring it are only a lower bound where another atom may be the element
// too (a, *, [n,c]).
bool ExactlyRequiring(const KxAtomBondSet& ring, uint32_t element, uint32_t k) {
  uint32_t requiring = 0;
  for (const KxAtomBase* a : ring.Atoms()) {
    const KxExprBase* expr = AtomExpr(*a);
    if (RequiresElement(expr, element)) {
      ++requiring;
      continue;
    }
    uint32_t other = 0;
    if (KxExprRequiredElement(expr, other).IsTrue() && other != element) continue;
    if (!expr || !KxExprWithinElementSet(expr, AllElementsBut(element), false).IsTrue()) return false;
  }
  return requiring == k;
}

bool AllBondsSingle(const KxAtomBondSet& ring) {
  return AllBonds(ring, [](const KxBondBase& b) { return RequiresOrder(BondExpr(b), 1); });
}

const KxBitVector& NOPS() {
  static const KxBitVector set = KxScreenElementsNOPS();
  return set;
}

// Hetero for sure: another element than carbon required, or, with none
// required, an expression confined to N, O, P and S.
bool QueryHetero(const KxExprBase* expr) {
  uint32_t element = 0;
  if (KxExprRequiredElement(expr, element).IsTrue()) return element != 6;
  return expr && KxExprWithinElementSet(expr, NOPS(), false).IsTrue();
}

// A ring of `size` that every matching molecule has although the query
// graph does not show it: an atom outside the query's rings of that size
// requiring the size and passing `test`.
template <class Test>
uint32_t ImpliedRing(const KxQMolBase& query, uint32_t size, Test test) {
  uint32_t found = 0;
  ForEach(query.GetQAtoms(), [&](const KxQAtomBase& a) {
    if (found || KxAtomIsInRingSize(a, size)) return;
    uint32_t ring = 0;
    if (KxExprRequiredRingSize(a.GetExpr(), ring).IsTrue() && ring == size && test(a.GetExpr())) found = 1;
  });
  return found;
}

bool AlternatingBonds(const KxAtomBondSet& ring) {
  uint32_t previous = 0;
  for (const KxBondBase* b : ring.Bonds()) {
    const uint32_t order = b->GetOrder();
    if (order != 1 && order != 2) return false;
    if (previous != 0 && previous + order != 3) return false;
    previous = order;
  }
  return true;
}

bool MoleculeRingAromatic(const KxAtomBondSet& ring, unsigned size, unsigned screenType) {
  if (AtomsPassing(ring, [](const KxAtomBase& a) { return a.IsAromatic(); }) == size) return true;
  if (size != 6 || screenType != KxMDLScreenTypeId) return false;
  if (AlternatingBonds(ring)) return true;
  uint32_t aromatic = 0, single = 0, dbl = 0;
  for (const KxBondBase* b : ring.Bonds()) {
    aromatic += b->IsAromatic() ? 1u : 0u;
    single += (b->IsAromatic() || b->GetOrder() == 1) ? 1u : 0u;
    dbl += (b->IsAromatic() || b->GetOrder() == 2) ? 1u : 0u;
  }
  if (aromatic == 0 || single == 0 || dbl == 0) return false;
  return 2 * single >= 6;
}

// Whether the fold of the aromaticity an expression requires is aromatic,
// and settled for sure (`sure`) or left open.
bool RequiredAromatic(const KxExprBase* expr, bool sure) {
  uint8_t value = 0;
  const KxTriState t = KxExprRequiredAromaticity(expr, value);
  return (sure ? t.IsTrue() : t.IsUnknown()) && value != 0;
}

bool QueryRingAromatic(const KxAtomBondSet& ring, unsigned size, unsigned screenType) {
  if (screenType == KxMoleculeScreenTypeId || screenType == KxSMARTSScreenTypeId) {
    return std::all_of(ring.Atoms().begin(), ring.Atoms().end(),
                       [](const KxAtomBase* a) { return RequiredAromatic(AtomExpr(*a), true); });
  }
  if (screenType != KxMDLScreenTypeId) return false;
  uint32_t bonds = 0, sure = 0, open = 0;
  for (const KxBondBase* b : ring.Bonds()) {
    ++bonds;
    sure += RequiredAromatic(BondExpr(*b), true) ? 1u : 0u;
    if (size == 6) open += RequiredAromatic(BondExpr(*b), false) ? 1u : 0u;
  }
  return bonds == sure + open || bonds == sure + 1;
}

template <class Keep>
std::vector<KxAtomBondSet> KeptRings(const KxMolBase& mol, unsigned size, Keep keep) {
  std::vector<KxAtomBondSet> kept, scratch;
  for (const KxAtomBondSet& r : RingSets(mol, size, scratch))
    if (keep(r)) kept.push_back(r);
  return kept;
}

std::vector<KxAtomBondSet> AromaticRings(const KxMolBase& mol, unsigned size, unsigned type) {
  return KeptRings(mol, size, [&](const KxAtomBondSet& r) { return MoleculeRingAromatic(r, size, type); });
}
std::vector<KxAtomBondSet> QueryAromaticRings(const KxQMolBase& q, unsigned size, unsigned type) {
  return KeptRings(q, size, [&](const KxAtomBondSet& r) { return QueryRingAromatic(r, size, type); });
}

KxBitVector ToBits(const std::vector<bool>& mask) {
  KxBitVector bits(static_cast<uint32_t>(mask.size()));
  for (uint32_t i = 0; i < mask.size(); ++i)
    if (mask[i]) bits.SetBit(i);
  return bits;
}

}  // namespace

std::vector<KxSubSearch*> KxScreenMakeRingPatterns() {
  std::vector<KxSubSearch*> table;
  for (unsigned n = kMinRing; n <= kMaxRing; ++n) {
    std::string text = "*1";
    for (unsigned i = 1; i < n; ++i) text += "~*";
    text += "~1";
    auto* search = new KxSubSearch(text.c_str());
    search->SetMaxMatches(kKxScreenRingMatchLimit);
    table.push_back(search);
  }
  return table;
}

const KxSubSearch* KxScreenRingPattern(unsigned size) {
  if (size < kMinRing || size > kMaxRing) return nullptr;
  return Table().searches[size - kMinRing];
}

// The simple cycles of a molecule by size, walked on demand. A cycle never
// crosses a bridge, so the walk keeps to the other bonds, and to atoms whose
// bridge-free piece holds at least the size asked for. From each start atom
// it follows paths through higher-numbered atoms only, so each cycle is met
// from its lowest atom; every closing bond met marks that cycle size found,
// and a walk of depth `size` that ran to the end has met every cycle of at
// most `size` atoms in the pieces it walked.
class KxScreenCycleFinder {
 public:
  explicit KxScreenCycleFinder(const KxMolBase& mol) {
    // Atoms are numbered in the molecule's atom order, each atom's bonds
    // kept in its own bond-list order: the order a substructure search
    // tries them in.
    std::vector<uint32_t> rank(mol.GetMaxAtomIdx(), UINT32_MAX);
    ForEach(mol.GetAtoms(), [&](KxAtomBase& a) {
      if (a.GetIdx() >= rank.size()) return;
      rank[a.GetIdx()] = static_cast<uint32_t>(atoms_.size());
      atoms_.push_back(&a);
    });
    n_ = static_cast<uint32_t>(atoms_.size());
    first_.assign(n_ + 1, 0);
    piece_.assign(n_, 0);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> nbrs(n_);  // (atom, bond)
    for (uint32_t x = 0; x < n_; ++x)
      ForEach(atoms_[x]->GetBonds(), [&](const KxBondBase& b) {
        const KxAtomBase* y = b.GetNbr(atoms_[x]);
        if (!y || y == atoms_[x] || y->GetIdx() >= rank.size() || rank[y->GetIdx()] == UINT32_MAX) return;
        nbrs[x].push_back({rank[y->GetIdx()], b.GetIdx()});
      });
    const std::vector<bool> bridge = Bridges(nbrs, mol.GetMaxBondIdx());
    for (uint32_t x = 0; x < n_; ++x) {
      uint32_t kept = 0;
      for (const auto& [y, b] : nbrs[x]) kept += bridge[b] ? 0u : 1u;
      first_[x + 1] = first_[x] + kept;
    }
    steps_.reserve(first_[n_]);
    for (uint32_t x = 0; x < n_; ++x)
      for (const auto& [y, b] : nbrs[x])
        if (!bridge[b]) steps_.push_back(y);
    // Bridge-free pieces: their sizes bound the cycles through their atoms.
    std::vector<uint32_t> label(n_, UINT32_MAX), stack;
    for (uint32_t s = 0; s < n_; ++s) {
      if (label[s] != UINT32_MAX) continue;
      std::vector<uint32_t> members;
      label[s] = s;
      stack.assign(1, s);
      while (!stack.empty()) {
        const uint32_t x = stack.back();
        stack.pop_back();
        members.push_back(x);
        for (uint32_t k = first_[x]; k < first_[x + 1]; ++k)
          if (label[steps_[k]] == UINT32_MAX) {
            label[steps_[k]] = s;
            stack.push_back(steps_[k]);
          }
      }
      for (uint32_t x : members) piece_[x] = static_cast<uint32_t>(members.size());
    }
    onPath_.assign(n_, 0);
  }

  // Settles has[size] (1 or 0) and marks found every other size met.
  void Find(unsigned size, std::vector<int8_t>& has) {
    budget_ = KxSubSearchBudget::Current();
    bool stopped = false;
    uint32_t skipped = 0;  // the largest piece passed over
    for (uint32_t s = 0; s < n_ && !stopped; ++s) {
      if (piece_[s] < size) {
        skipped = std::max(skipped, piece_[s]);
        continue;
      }
      Distances(s);
      onPath_[s] = 1;
      stopped = Walk(s, s, 1, size, has);
      onPath_[s] = 0;
    }
    if (has[size] == 1) return;
    if (stopped) {  // the budget ran out
      has[size] = 0;
      return;
    }
    // Pieces passed over may hold cycles up to their size.
    for (unsigned k = std::max<unsigned>(kMinRing, skipped + 1); k <= size; ++k)
      if (has[k] < 0) has[k] = 0;
  }

 private:
  // Bonds on no cycle (lowlink walk, without recursion: a chain may be long).
  static std::vector<bool> Bridges(const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& nbrs,
                                   uint32_t bondCount) {
    const uint32_t n = static_cast<uint32_t>(nbrs.size());
    std::vector<bool> bridge(bondCount, false);
    std::vector<uint32_t> order(n, 0), low(n, 0);
    struct Frame {
      uint32_t atom, viaBond, next;
    };
    std::vector<Frame> frames;
    uint32_t counter = 0;
    for (uint32_t root = 0; root < n; ++root) {
      if (order[root] != 0) continue;
      order[root] = low[root] = ++counter;
      frames.push_back({root, UINT32_MAX, 0});
      while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.next < nbrs[f.atom].size()) {
          const auto [y, b] = nbrs[f.atom][f.next++];
          if (b == f.viaBond) continue;
          if (order[y] == 0) {
            order[y] = low[y] = ++counter;
            frames.push_back({y, b, 0});
          } else {
            low[f.atom] = std::min(low[f.atom], order[y]);
          }
          continue;
        }
        const Frame done = f;
        frames.pop_back();
        if (frames.empty()) break;
        const uint32_t parent = frames.back().atom;
        low[parent] = std::min(low[parent], low[done.atom]);
        if (low[done.atom] > order[parent] && done.viaBond < bondCount) bridge[done.viaBond] = true;
      }
    }
    return bridge;
  }

 public:
  // The cycles of `size` atoms as a unique substructure search of the ring
  // lists them: one per atom set (at most `limit`), as the match it finds
  // first, in the order it finds them. The search roots at each atom in
  // turn and then places the ring's atoms from both sides of the root
  // alternately (the side of the pattern's last atom first), each the next
  // neighbour in its predecessor's bonds; so a
  // cycle is first found from its first atom, and of the walks round one
  // atom set the search meets first the one whose placements come earliest
  // in those bond lists. Stops where the budget runs out.
  void Rings(unsigned size, unsigned limit, std::vector<KxAtomBondSet>& out) {
    budget_ = KxSubSearchBudget::Current();
    found_.clear();
    bool stopped = false;
    for (uint32_t s = 0; s < n_ && !stopped; ++s) {
      if (piece_[s] < size) continue;
      Distances(s);
      onPath_[s] = 1;
      path_.assign(1, s);
      stopped = List(s, s, size);
      onPath_[s] = 0;
    }
    // The first walk of each atom set, then all in the order found.
    std::sort(found_.begin(), found_.end(), [](const Walked& x, const Walked& y) {
      return x.set != y.set ? x.set < y.set : x.key < y.key;
    });
    std::vector<const Walked*> kept;
    for (size_t i = 0; i < found_.size(); ++i)
      if (i == 0 || found_[i].set != found_[i - 1].set) kept.push_back(&found_[i]);
    std::sort(kept.begin(), kept.end(), [](const Walked* x, const Walked* y) { return x->key < y->key; });
    out.clear();
    for (const Walked* w : kept) {
      if (out.size() >= limit) break;
      std::vector<KxAtomBase*> atoms;
      for (uint32_t r : w->path) atoms.push_back(atoms_[r]);
      // The bonds are taken walking round, the closing bond last.
      std::vector<KxBondBase*> bonds;
      for (size_t i = 0; i < atoms.size(); ++i) bonds.push_back(atoms[i]->GetBond(atoms[(i + 1) % atoms.size()]));
      KxAtomBondSet& ring = out.emplace_back();
      ring.AddAtoms(atoms);
      ring.AddBonds(bonds);
    }
    found_.clear();
  }

 private:
  // Bonds from `start` to each atom over atoms numbered from `start` up: a
  // path that cannot get back within the size asked is not followed.
  void Distances(uint32_t start) {
    dist_.assign(n_, UINT32_MAX);
    dist_[start] = 0;
    queue_.assign(1, start);
    for (size_t head = 0; head < queue_.size(); ++head) {
      const uint32_t x = queue_[head];
      for (uint32_t k = first_[x]; k < first_[x + 1]; ++k) {
        const uint32_t y = steps_[k];
        if (y < start || dist_[y] != UINT32_MAX) continue;
        dist_[y] = dist_[x] + 1;
        queue_.push_back(y);
      }
    }
  }

  // True to stop: a cycle of `size` found, or the budget spent.
  bool Walk(uint32_t start, uint32_t at, uint32_t length, unsigned size, std::vector<int8_t>& has) {
    for (uint32_t k = first_[at]; k < first_[at + 1]; ++k) {
      const uint32_t y = steps_[k];
      if (y == start) {
        if (length >= kMinRing) {
          has[length] = 1;
          if (length == size) return true;
        }
        continue;
      }
      // A cycle through y holds at least length + dist_[y] atoms.
      if (y < start || onPath_[y] || dist_[y] > size - length) continue;
      if (budget_ && !budget_->Spend(1)) return true;
      onPath_[y] = 1;
      const bool stop = Walk(start, y, length + 1, size, has);
      onPath_[y] = 0;
      if (stop) return true;
    }
    return false;
  }

  // The position of `y` among the neighbours of `x`, first bond first.
  uint32_t Position(uint32_t x, uint32_t y) const {
    for (uint32_t k = first_[x]; k < first_[x + 1]; ++k)
      if (steps_[k] == y) return k;
    return UINT32_MAX;
  }

  // One walk round a cycle: the atoms from the root, the atom set sorted,
  // and the order key: the root, then the bond-list position of each atom
  // among its predecessor's neighbours, in the order the search places them.
  struct Walked {
    std::vector<uint32_t> path, set, key;
  };
  // Walks kept before the search would stop at its match limit with every
  // atom set met twice over (both ways round).
  static constexpr size_t kMaxWalks = 4 * kKxScreenRingMatchLimit;

  void Keep() {
    const uint32_t size = static_cast<uint32_t>(path_.size());
    Walked w;
    w.path = path_;
    w.set = path_;
    std::sort(w.set.begin(), w.set.end());
    w.key.push_back(path_[0]);
    // The ring pattern's plan: from the root its last atom, then its
    // second, then on from each side in that order; a middle atom comes
    // from the side of the last atom.
    uint32_t left = 1, right = size - 1;
    for (; left < right; ++left, --right) {
      w.key.push_back(Position(path_[(right + 1) % size], path_[right]));
      w.key.push_back(Position(path_[left - 1], path_[left]));
    }
    if (left == right) w.key.push_back(Position(path_[(right + 1) % size], path_[right]));
    found_.push_back(std::move(w));
  }

  // True to stop: too many walks kept, or the budget spent.
  bool List(uint32_t start, uint32_t at, unsigned size) {
    const uint32_t length = static_cast<uint32_t>(path_.size());
    bool closed = false;  // a second bond back to the start closes the same walk
    for (uint32_t k = first_[at]; k < first_[at + 1]; ++k) {
      const uint32_t y = steps_[k];
      if (y == start) {
        if (closed || length != size || length < kMinRing) continue;
        closed = true;
        Keep();
        if (found_.size() >= kMaxWalks) return true;
        continue;
      }
      if (y < start || onPath_[y] || dist_[y] > size - length) continue;
      if (budget_ && !budget_->Spend(1)) return true;
      onPath_[y] = 1;
      path_.push_back(y);
      const bool stop = List(start, y, size);
      path_.pop_back();
      onPath_[y] = 0;
      if (stop) return true;
    }
    return false;
  }

  std::vector<KxAtomBase*> atoms_;  // by number
  uint32_t n_ = 0;
  std::vector<uint32_t> first_;  // neighbours of atom x: steps_[first_[x]] to steps_[first_[x + 1]]
  std::vector<uint32_t> steps_;
  std::vector<uint32_t> piece_;  // atoms of the bridge-free piece of each atom
  std::vector<uint8_t> onPath_;
  std::vector<uint32_t> dist_, queue_, path_;
  std::vector<Walked> found_;
  KxSubSearchBudget* budget_ = nullptr;
};

KxScreenMoleculeScope::KxScreenMoleculeScope(const KxMolBase& mol)
    : mol_(mol),
      outer_(tMoleculeScope),
      rings_(kMaxRing + 1),
      known_(kMaxRing + 1, false),
      has_(kMaxRing + 1, -1),
      marks_(kMaxRing + 1),
      items_(kItemSlots),
      ringView_(mol) {
  tMoleculeScope = this;
}

KxScreenMoleculeScope::~KxScreenMoleculeScope() { tMoleculeScope = outer_; }

const std::vector<KxAtomBondSet>& KxScreenMoleculeScope::Rings(unsigned size) {
  if (size > kMaxRing) return rings_[0];  // never filled
  if (!known_[size]) {
    // Most molecules have no ring of the sizes other than 5 and 6: one match
    // settles those before listing them all.
    if (size == 5 || size == 6 || HasRing(size)) {
      if (!cycles_) cycles_ = std::make_unique<KxScreenCycleFinder>(mol_);
      cycles_->Rings(size, kKxScreenRingMatchLimit, rings_[size]);
    }
    known_[size] = true;
  }
  return rings_[size];
}

bool KxScreenMoleculeScope::Known(unsigned size, bool& any) const {
  if (size > kMaxRing || !known_[size]) return false;
  any = !rings_[size].empty();
  return true;
}

bool KxScreenMoleculeScope::FindCount(uint32_t pattern, uint32_t& count) const {
  if (pattern >= results_.size() || results_[pattern] < 0) return false;
  count = static_cast<uint32_t>(results_[pattern]);
  return true;
}

bool KxScreenMoleculeScope::FindMatch(uint32_t pattern, bool& matches) const {
  if (pattern >= results_.size() || results_[pattern] == kUnknown) return false;
  matches = results_[pattern] > 0 || results_[pattern] == kMatches;
  return true;
}

void KxScreenMoleculeScope::KeepCount(uint32_t pattern, uint32_t count) {
  if (pattern >= results_.size()) results_.resize(pattern + size_t{1}, kUnknown);
  results_[pattern] = count;
}

void KxScreenMoleculeScope::KeepMatch(uint32_t pattern, bool matches) {
  if (pattern >= results_.size()) results_.resize(pattern + size_t{1}, kUnknown);
  if (results_[pattern] < 0) results_[pattern] = matches ? kMatches : kNoMatch;
}

bool KxScreenMoleculeScope::HasRing(unsigned size) {
  if (!KxScreenRingPattern(size)) return true;  // a size no search covers is not ruled out
  bool any = false;
  if (Known(size, any)) return any;
  if (has_[size] < 0) {
    if (!cycles_) cycles_ = std::make_unique<KxScreenCycleFinder>(mol_);
    cycles_->Find(size, has_);
  }
  return has_[size] == 1;
}

const KxScreenRingMarks* KxScreenMoleculeScope::FindRingMarks(unsigned size) const {
  return size <= kMaxRing && marks_[size] ? &*marks_[size] : nullptr;
}

void KxScreenMoleculeScope::KeepRingMarks(unsigned size, KxScreenRingMarks marks) {
  if (size <= kMaxRing) marks_[size] = std::move(marks);
}

KxScreenScopeItem* KxScreenMoleculeScope::FindItem(unsigned slot) const {
  return slot < items_.size() ? items_[slot].get() : nullptr;
}

void KxScreenMoleculeScope::KeepItem(unsigned slot, std::unique_ptr<KxScreenScopeItem> item) {
  if (slot < items_.size()) items_[slot] = std::move(item);
}

KxScreenMoleculeScope* KxScreenMoleculeScope::For(const KxMolBase& mol) {
  return tMoleculeScope && &tMoleculeScope->mol_ == &mol ? tMoleculeScope : nullptr;
}

std::vector<KxAtomBondSet> KxScreenRingSetsOfSize(const KxMolBase& mol, unsigned size) {
  if (KxScreenMoleculeScope* cache = KxScreenMoleculeScope::For(mol)) return cache->Rings(size);
  std::vector<KxAtomBondSet> rings;
  const KxSubSearch* search = KxScreenRingPattern(size);
  if (!search) return rings;
  std::unique_ptr<KxIterBase<KxMatchBase>> matches(search->Match(mol, true));
  for (; matches && matches->IsValid(); matches->Next()) {
    // The bonds are taken walking round the mapped atoms, so the closing
    // bond comes last whatever order the match lists its bonds in.
    KxAtomBondSet& ring = rings.emplace_back(matches->Current().GetTargetAtoms(), nullptr);
    const std::vector<KxAtomBase*>& atoms = ring.Atoms();
    std::vector<KxBondBase*> bonds;
    bonds.reserve(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) bonds.push_back(atoms[i]->GetBond(atoms[(i + 1) % atoms.size()]));
    ring.AddBonds(bonds);
  }
  return rings;
}

KxIterBase<KxAtomBondSet>* KxScreenRingsOfSize(const KxMolBase& mol, unsigned size) {
  if (!KxScreenRingPattern(size)) return new KxSystem::KxEmptyIter<KxAtomBondSet>();
  return Owning(KxScreenRingSetsOfSize(mol, size));
}

bool KxScreenHasRingOfSizes(const KxMolBase& mol, unsigned partCount, const std::vector<unsigned>& parts,
                            const std::vector<unsigned>& sizes) {
  if (partCount == 0 || sizes.empty()) return false;
  const unsigned least = *std::min_element(sizes.begin(), sizes.end());
  if (RingAtomCount(mol) < least) return false;
  std::vector<uint32_t> perPart(partCount + 1, 0);
  ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) {
    const unsigned idx = a.GetIdx();
    if (idx < parts.size() && parts[idx] >= 1 && parts[idx] <= partCount) ++perPart[parts[idx]];
  });
  const uint32_t largest = *std::max_element(perPart.begin() + 1, perPart.end());
  if (largest < least) return false;
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  for (unsigned s : sizes) {
    const KxSubSearch* search = KxScreenRingPattern(s);
    if (s > largest || !search) continue;
    if (scope ? scope->HasRing(s) : search->SingleMatch(mol)) return true;
  }
  return false;
}

KxIterBase<KxAtomBondSet>* KxScreenAromaticRingsOfSize(const KxMolBase& mol, unsigned size, unsigned screenType) {
  return Owning(AromaticRings(mol, size, screenType));
}

KxIterBase<KxAtomBondSet>* KxScreenQueryAromaticRingsOfSize(const KxQMolBase& query, unsigned size,
                                                            unsigned screenType) {
  return Owning(QueryAromaticRings(query, size, screenType));
}

const KxScreenPattern& KxScreenBridgedRingPattern(unsigned i) {
  // Bicyclo [2.2.1], [3.1.1], [2.1.1], [2.2.2], [3.2.1] and [4.3.1].
  static const KxScreenPattern p0("*1~*~*~2~*~*~*~1~*~2");
  if (i == 0) return p0;
  static const KxScreenPattern p1("*1~*2~*~*(~*~2)~*~*1");
  if (i == 1) return p1;
  static const KxScreenPattern p2("*1~*~*~2*~*~1~*~2");
  if (i == 2) return p2;
  static const KxScreenPattern p3("*1~*~*~2~*~*~*~1~*~*~2");
  if (i == 3) return p3;
  static const KxScreenPattern p4("*1~*~*~2~*~*~*(~*~1)~*~2");
  if (i == 4) return p4;
  static const KxScreenPattern p5("*1~*~*~*~~2*~*~*~*(~*~1)~*~2");
  return p5;
}

namespace {

// Whether no ring system of the molecule can hold a bridged bicycle: a
// bicycle's two bridgeheads have three ring bonds each and are joined by
// three paths of two bonds or more with no atom in common; a system with
// fewer than two atoms of three ring bonds has no such pair, and one of
// just two fused rings joins its two by the shared bond and the two rims
// only. False when the molecule's ring flags or flat graph are not there
// to read.
bool NoBridgedBicycle(const KxMolBase& mol) {
  if (!mol.HasPerceived(KxPerceived::Rings)) return false;
  const KxScreenAtomGraph* g = KxScreenMoleculeScope::For(mol) ? KxScreenKeptAtomGraph(mol) : nullptr;
  if (!g) return false;
  const uint32_t n = static_cast<uint32_t>(g->atom.size());
  std::vector<uint32_t> root(n);
  for (uint32_t x = 0; x < n; ++x) root[x] = x;
  const auto find = [&](uint32_t x) {
    while (root[x] != x) x = root[x] = root[root[x]];
    return x;
  };
  for (uint32_t x = 0; x < n; ++x)
    for (uint32_t k = g->first[x]; k < g->first[x + 1]; ++k)
      if (g->steps[k].inRing) {
        const uint32_t a = find(x), b = find(g->steps[k].atom);
        if (a != b) root[std::max(a, b)] = std::min(a, b);
      }
  // By system: atoms, ring bonds (each seen from both ends), and the atoms
  // of three or more ring bonds.
  struct System {
    uint32_t atoms = 0, ends = 0, branches = 0, first = 0, second = 0;
  };
  std::vector<System> systems(n);
  for (uint32_t x = 0; x < n; ++x) {
    if (!g->present[x] || g->ringBonds[x] == 0) continue;
    System& s = systems[find(x)];
    ++s.atoms;
    s.ends += g->ringBonds[x];
    if (g->ringBonds[x] < 3) continue;
    (s.branches == 0 ? s.first : s.second) = x;
    ++s.branches;
  }
  for (const System& s : systems) {
    if (s.branches < 2) continue;
    // Two rings and no more: bonds = atoms + 1.
    if (s.branches == 2 && s.ends == 2 * (s.atoms + 1)) {
      bool bonded = false;
      for (uint32_t k = g->first[s.first]; k < g->first[s.first + 1]; ++k) bonded = bonded || g->steps[k].atom == s.second;
      if (bonded) continue;
    }
    return false;
  }
  return true;
}

}  // namespace

bool KxScreenHasHighDegreeRingSystem(const KxMolBase& mol) {
  // In a molecule scope the flat graph holds each atom's ring flag and
  // heavy degree.
  bool crowded = false;
  if (const KxScreenAtomGraph* g = KxScreenMoleculeScope::For(mol) ? KxScreenKeptAtomGraph(mol) : nullptr) {
    for (size_t x = 0; x < g->atom.size() && !crowded; ++x)
      crowded = g->present[x] && g->inRing[x] && g->heavyDegree[x] >= 5;
  } else {
    crowded = CountIf(mol.GetAtoms(), [](const KxAtomBase& a) { return a.IsInRing() && a.GetHvyDegree() >= 5; }) > 0;
  }
  if (crowded) return true;
  if (NoBridgedBicycle(mol)) return false;
  for (unsigned i = 0; i < kKxScreenBridgedRingPatterns; ++i)
    if (KxScreenPatternSingleMatch(KxScreenBridgedRingPattern(i), mol)) return true;
  return false;
}

namespace {

bool MarkRingsOfSize(const KxMolBase& mol, uint32_t size, std::vector<bool>& atomMask, std::vector<bool>& bondMask) {
  atomMask.assign(mol.GetMaxAtomIdx(), false);
  bondMask.assign(mol.GetMaxBondIdx(), false);
  bool marked = false;
  std::vector<KxAtomBase*> ring;
  ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) {
    if (!a.IsInRing() || a.GetIdx() >= atomMask.size() || atomMask[a.GetIdx()]) return;
    if (!KxGetAtomRingOfSize(&a, size, ring)) return;
    for (size_t i = 0; i < ring.size(); ++i) {
      if (ring[i]->GetIdx() < atomMask.size()) atomMask[ring[i]->GetIdx()] = true;
      const KxBondBase* b = ring[i]->GetBond(ring[(i + 1) % ring.size()]);
      if (b && b->GetIdx() < bondMask.size()) bondMask[b->GetIdx()] = true;
    }
    marked = true;
  });
  return marked;
}

}  // namespace

bool KxScreenMarkRingsOfSize(const KxMolBase& mol, uint32_t size, std::vector<bool>& atomMask,
                             std::vector<bool>& bondMask) {
  // The counters of one screen ask for the same size many times; a molecule
  // scope keeps the marks.
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  if (const KxScreenRingMarks* kept = scope ? scope->FindRingMarks(size) : nullptr) {
    atomMask = kept->atoms;
    bondMask = kept->bonds;
    return kept->marked;
  }
  const bool marked = MarkRingsOfSize(mol, size, atomMask, bondMask);
  if (scope) scope->KeepRingMarks(size, {atomMask, bondMask, marked});
  return marked;
}

bool KxScreenMarkRingAtomsOfSize(const KxMolBase& mol, uint32_t size, std::vector<bool>& atomMask) {
  // Each start atom's walk finds a ring through it whenever one exists, so
  // the atoms marked are those of every ring of the size: in a molecule
  // scope the kept ring list gives them without a walk per atom (unless the
  // list reached its limit or disagrees with the ring flags the walks
  // follow).
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  if (scope && !scope->FindRingMarks(size) && KxScreenRingPattern(size)) {
    const std::vector<KxAtomBondSet>& rings = scope->Rings(size);
    bool agrees = rings.size() < kKxScreenRingMatchLimit;
    atomMask.assign(mol.GetMaxAtomIdx(), false);
    for (size_t r = 0; r < rings.size() && agrees; ++r) {
      for (const KxAtomBase* a : rings[r].Atoms()) {
        if (!a || !a->IsInRing() || a->GetIdx() >= atomMask.size()) {
          agrees = false;
          break;
        }
        atomMask[a->GetIdx()] = true;
      }
      for (const KxBondBase* b : rings[r].Bonds()) agrees = agrees && b && b->IsInRing();
    }
    if (agrees) return !rings.empty();
  }
  std::vector<bool> bonds;
  return KxScreenMarkRingsOfSize(mol, size, atomMask, bonds);
}

uint32_t KxScreenLabelRingSystemsOfSize(const KxMolBase& mol, uint32_t size, std::vector<uint32_t>& atomLabels,
                                        std::vector<uint32_t>& bondLabels) {
  atomLabels.assign(mol.GetMaxAtomIdx(), 0);
  std::vector<bool> atomMask, bondMask;
  if (!KxScreenMarkRingsOfSize(mol, size, atomMask, bondMask)) return 0;
  uint32_t count = 0;
  std::vector<const KxAtomBase*> stack;
  ForEach(mol.GetAtoms(), [&](const KxAtomBase& start) {
    if (!start.IsInRing() || atomLabels[start.GetIdx()] != 0 || !atomMask[start.GetIdx()]) return;
    ++count;
    stack.assign(1, &start);
    while (!stack.empty()) {
      const KxAtomBase* a = stack.back();
      stack.pop_back();
      if (atomLabels[a->GetIdx()] != 0) continue;
      atomLabels[a->GetIdx()] = count;
      ForEach(a->GetBonds(), [&](const KxBondBase& b) {
        if (b.GetIdx() >= bondMask.size() || !bondMask[b.GetIdx()]) return;
        const KxAtomBase* other = b.GetNbr(a);
        if (other && other->GetIdx() < atomMask.size() && atomMask[other->GetIdx()]) stack.push_back(other);
      });
    }
  });
  bondLabels.assign(mol.GetMaxBondIdx(), 0);
  ForEach(mol.GetBonds(), [&](const KxBondBase& b) {
    if (!b.IsInRing()) return;
    const uint32_t l = atomLabels[b.GetBgn()->GetIdx()];
    if (l != 0 && l == atomLabels[b.GetEnd()->GetIdx()]) bondLabels[b.GetIdx()] = l;
  });
  return count;
}

uint32_t KxScreenCountRingsOfSize(const KxMolBase& mol, uint32_t size) {
  // A list kept already answers without counting the ring atoms again.
  bool any = false;
  if (KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol); scope && scope->Known(size, any))
    return static_cast<uint32_t>(scope->Rings(size).size());
  if (RingAtomCount(mol) < size) return 0;
  std::vector<KxAtomBondSet> scratch;
  return static_cast<uint32_t>(RingSets(mol, size, scratch).size());
}

uint32_t KxScreenCountRingsWithHetero(const KxMolBase& mol, uint32_t size, uint32_t k) {
  return CountRings(mol, size, [&](const KxAtomBondSet& r) {
    return AtomsPassing(r, [](const KxAtomBase& a) { return !a.IsCarbon() && !a.IsHydrogen(); }) >= k;
  });
}

uint32_t KxScreenCountRingsWithCarbons(const KxMolBase& mol, uint32_t size, uint32_t k) {
  return KxScreenCountRingsWithElement(mol, size, 6, k);
}

uint32_t KxScreenCountRingsWithElement(const KxMolBase& mol, uint32_t size, uint32_t element, uint32_t k) {
  return CountRings(mol, size, [&](const KxAtomBondSet& r) {
    return AtomsPassing(r, [&](const KxAtomBase& a) { return a.GetAtomicNum() == element; }) >= k;
  });
}

uint32_t KxScreenCountCarbonRings(const KxMolBase& mol, uint32_t size) {
  return KxScreenCountRingsWithElement(mol, size, 6, size);
}

uint32_t KxScreenCountSaturatedRings(const KxMolBase& mol, uint32_t size) {
  return CountRings(mol, size,
                    [](const KxAtomBondSet& r) { return AllBonds(r, [](const KxBondBase& b) { return b.GetOrder() == 1; }); });
}

uint32_t KxScreenCountSaturatedRingsWithElement(const KxMolBase& mol, uint32_t size, uint32_t element, uint32_t k) {
  return CountRings(mol, size, [&](const KxAtomBondSet& r) {
    return AllBonds(r, [](const KxBondBase& b) { return b.GetOrder() == 1; }) &&
           AtomsPassing(r, [&](const KxAtomBase& a) { return a.GetAtomicNum() == element; }) >= k;
  });
}

// The aromatic rings are counted on the ring list itself: no copy of it.
uint32_t KxScreenCountAromaticRings(const KxMolBase& mol, uint32_t size, uint32_t screenType) {
  return CountRings(mol, size, [&](const KxAtomBondSet& r) { return MoleculeRingAromatic(r, size, screenType); });
}

uint32_t KxScreenCountAromaticRingsExactElement(const KxMolBase& mol, uint32_t size, uint32_t element, uint32_t k,
                                                uint32_t screenType) {
  return CountRings(mol, size, [&](const KxAtomBondSet& r) {
    return MoleculeRingAromatic(r, size, screenType) &&
           AtomsPassing(r, [&](const KxAtomBase& a) { return a.GetAtomicNum() == element; }) == k;
  });
}

uint32_t KxScreenCountAromaticRingsWithElement(const KxMolBase& mol, uint32_t size, uint32_t element, uint32_t k,
                                               uint32_t screenType) {
  return CountRings(mol, size, [&](const KxAtomBondSet& r) {
    return MoleculeRingAromatic(r, size, screenType) &&
           AtomsPassing(r, [&](const KxAtomBase& a) { return a.GetAtomicNum() == element; }) >= k;
  });
}

uint32_t KxScreenQueryCountRingsOfSize(const KxQMolBase& query, uint32_t size) {
  return Framed(
      query, false, [&](const KxQMolBase& p) { return KxScreenQueryCountRingsOfSize(p, size); },
      [&](const KxQMolBase& q) { return KxScreenCountRingsOfSize(q, size); });
}

uint32_t KxScreenQueryCountRingsWithHetero(const KxQMolBase& query, uint32_t size, uint32_t k) {
  return Framed(
      query, false, [&](const KxQMolBase& p) { return KxScreenQueryCountRingsWithHetero(p, size, k); },
      [&](const KxQMolBase& q) {
        const uint32_t extra = k == 1 ? ImpliedRing(q, size, QueryHetero) : 0u;
        return extra + CountRings(q, size, [&](const KxAtomBondSet& r) {
                 return AtomsPassing(r, [](const KxAtomBase& a) { return QueryHetero(AtomExpr(a)); }) >= k;
               });
      });
}

uint32_t KxScreenQueryCountRingsWithElement(const KxQMolBase& query, uint32_t size, uint32_t element, uint32_t k) {
  return Framed(
      query, false, [&](const KxQMolBase& p) { return KxScreenQueryCountRingsWithElement(p, size, element, k); },
      [&](const KxQMolBase& q) {
        const uint32_t extra =
            k == 1 ? ImpliedRing(q, size, [&](const KxExprBase* e) { return RequiresElement(e, element); }) : 0u;
        return extra + CountRings(q, size, [&](const KxAtomBondSet& r) { return AtomsRequiring(r, element) >= k; });
      });
}

uint32_t KxScreenQueryCountRingsWithCarbons(const KxQMolBase& query, uint32_t size, uint32_t k) {
  return CountRings(query, size, [&](const KxAtomBondSet& r) { return AtomsRequiring(r, 6) >= k; });
}

uint32_t KxScreenQueryCountCarbonRings(const KxQMolBase& query, uint32_t size) {
  return CountRings(query, size, [&](const KxAtomBondSet& r) { return AtomsRequiring(r, 6) == size; });
}

uint32_t KxScreenQueryCountSaturatedRings(const KxQMolBase& query, uint32_t size) {
  return CountRings(query, size, AllBondsSingle);
}

uint32_t KxScreenQueryCountSaturatedRingsWithElement(const KxQMolBase& query, uint32_t size, uint32_t element,
                                                     uint32_t k) {
  return CountRings(query, size,
                    [&](const KxAtomBondSet& r) { return AllBondsSingle(r) && AtomsRequiring(r, element) >= k; });
}

uint32_t KxScreenQueryCountAromaticRings(const KxQMolBase& query, uint32_t size, uint32_t screenType) {
  const auto walk = [&](const KxQMolBase& q) {
    return static_cast<uint32_t>(QueryAromaticRings(q, size, screenType).size());
  };
  if (screenType != KxSMARTSScreenTypeId) return walk(query);
  return Framed(
      query, false, [&](const KxQMolBase& p) { return KxScreenQueryCountAromaticRings(p, size, screenType); }, walk);
}

uint32_t KxScreenQueryCountAromaticRingsExactElement(const KxQMolBase& query, uint32_t size, uint32_t element,
                                                     uint32_t k, uint32_t screenType) {
  uint32_t n = 0;
  for (const KxAtomBondSet& r : QueryAromaticRings(query, size, screenType))
    n += ExactlyRequiring(r, element, k) ? 1u : 0u;
  return n;
}

uint32_t KxScreenQueryCountAromaticRingsWithElement(const KxQMolBase& query, uint32_t size, uint32_t element,
                                                    uint32_t k, uint32_t screenType) {
  uint32_t n = 0;
  for (const KxAtomBondSet& r : QueryAromaticRings(query, size, screenType))
    n += AtomsRequiring(r, element) >= k ? 1u : 0u;
  return n;
}

uint32_t KxScreenCountMaskedExoBonds(const KxMolBase& mol, uint32_t element, uint32_t order, uint32_t size,
                                     const std::vector<bool>& atomMask) {
  if (const KxScreenAtomGraph* g = KxScreenKeptAtomGraph(mol)) {
    // KxScreenAtomExoBondTest on the flat graph: a bond of `order` to a ring
    // atom of the mask that has another ring bond to leave by (two more
    // when the bond itself is a ring bond).
    uint32_t n = 0;
    for (uint32_t a = 0; a < g->element.size(); ++a) {
      if (!g->present[a] || g->element[a] != element) continue;
      for (uint32_t s = g->first[a]; s < g->first[a + 1]; ++s) {
        const KxScreenAtomGraph::Step& x = g->steps[s];
        if (x.order != order || !g->inRing[x.atom]) continue;
        if (size != 0 && !(x.atom < atomMask.size() && atomMask[x.atom])) continue;
        if (g->ringBonds[x.atom] >= (x.inRing ? 3u : 2u)) {
          ++n;
          break;
        }
      }
    }
    return n;
  }
  const KxBitVector mask = ToBits(atomMask);
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) {
    return a.GetAtomicNum() == element && KxScreenAtomExoBondTest(mol, &a, order, size, &mask);
  });
}

uint32_t KxScreenCountExoBonds(const KxMolBase& mol, uint32_t element, uint32_t order, uint32_t size) {
  std::vector<bool> mask;
  if (size != 0 && !KxScreenMarkRingAtomsOfSize(mol, size, mask)) return 0;
  return KxScreenCountMaskedExoBonds(mol, element, order, size, mask);
}

uint32_t KxScreenQueryCountMaskedExoBonds(const KxQMolBase& query, uint32_t element, uint32_t order, uint32_t size,
                                          const std::vector<bool>& atomMask) {
  const KxBitVector mask = ToBits(atomMask);
  return CountIf(query.GetQAtoms(), [&](const KxQAtomBase& a) {
    return RequiresElement(a.GetExpr(), element) && KxScreenQueryAtomExoBondTest(query, &a, order, size, &mask);
  });
}

uint32_t KxScreenQueryCountExoBonds(const KxQMolBase& query, uint32_t element, uint32_t order, uint32_t size) {
  std::vector<bool> mask;
  if (size != 0 && !KxScreenMarkRingAtomsOfSize(query, size, mask)) return 0;
  return KxScreenQueryCountMaskedExoBonds(query, element, order, size, mask);
}

uint32_t KxScreenCountRingAtoms4RingBonds(const KxMolBase& mol) {
  return CountIf(mol.GetAtoms(), [](const KxAtomBase& a) { return a.IsInRing() && RingBondsOf(a) >= 4; });
}

uint32_t KxScreenCountRingAtoms3RingBonds(const KxMolBase& mol) {
  return CountIf(mol.GetAtoms(), [](const KxAtomBase& a) { return a.IsInRing() && RingBondsOf(a) >= 3; });
}

}  // namespace KxChem
