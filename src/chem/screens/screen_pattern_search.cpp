#include "chem/screens/screen_pattern_search.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/graph_mol.h"
#include "chem/query/expr.h"
#include "chem/query/expr_analysis.h"
#include "chem/query/sub_search_internal.h"

namespace KxChem {

namespace {

constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
// Ring lists cover cycles of these sizes.
constexpr uint32_t kMinSeedRing = 3, kMaxSeedRing = 30;
constexpr uint32_t kElementSlots = 119;
// The general search skips 2D-grid-shaped targets of this size and more
// (with a warning): such targets take the general search.
constexpr uint32_t kGridSize = 121;

void Put(std::string& key, uint32_t v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }

// A text that two expressions share only when they evaluate alike on every
// atom or bond: the node types and their fields, operands in order. False
// for a node whose fields are not read here (recursive patterns among
// them): such an expression gets no shared slot.
bool ExprKey(const KxExprBase* e, std::string& key) {
  if (!e) return false;
  const uint32_t type = e->GetType();
  Put(key, type);
  switch (type) {
    case KxExprType::And: {
      const auto* x = static_cast<const KxAndExpr*>(e);
      return ExprKey(x->GetLeft(), key) && ExprKey(x->GetRight(), key);
    }
    case KxExprType::Or: {
      const auto* x = static_cast<const KxOrExpr*>(e);
      return ExprKey(x->GetLeft(), key) && ExprKey(x->GetRight(), key);
    }
    case KxExprType::Not:
      return ExprKey(static_cast<const KxNotExpr*>(e)->GetOperand(), key);
    case KxExprType::Const:
    case KxExprType::DefaultEdge:
      return true;
    case KxExprType::Element:
      Put(key, static_cast<const KxElementExpr*>(e)->GetAtomicNum());
      return true;
    case KxExprType::AromElem: {
      const auto* x = static_cast<const KxAromElemExpr*>(e);
      Put(key, x->GetAtomicNum());
      Put(key, x->GetAromatic());
      return true;
    }
    case KxExprType::Aromatic:
      Put(key, static_cast<const KxAromaticExpr*>(e)->GetAromatic());
      return true;
    case KxExprType::Ring:
      Put(key, static_cast<const KxRingExpr*>(e)->GetInRing());
      return true;
    case KxExprType::Size: {
      const auto* x = static_cast<const KxSizeExpr*>(e);
      Put(key, x->GetSize());
      Put(key, x->GetSmallest());
      return true;
    }
    case KxExprType::Charge:
      Put(key, static_cast<uint32_t>(static_cast<const KxChargeExpr*>(e)->GetValue()));
      return true;
    case KxExprType::BondOrder:
      Put(key, static_cast<const KxBondOrderExpr*>(e)->GetOrder());
      return true;
    case KxExprType::RingElem: {
      const auto* x = static_cast<const KxRingElemExpr*>(e);
      Put(key, x->GetAtomicNum());
      Put(key, x->GetInRing());
      return true;
    }
    case KxExprType::AromRingElem: {
      const auto* x = static_cast<const KxAromRingElemExpr*>(e);
      Put(key, x->GetAtomicNum());
      Put(key, x->GetAromatic());
      Put(key, x->GetInRing());
      return true;
    }
    case KxExprType::RingBondOrder: {
      const auto* x = static_cast<const KxRingBondOrderExpr*>(e);
      Put(key, x->GetOrder());
      Put(key, x->GetInRing());
      return true;
    }
    case KxExprType::AromBondOrder: {
      const auto* x = static_cast<const KxAromBondOrderExpr*>(e);
      Put(key, x->GetOrder());
      Put(key, x->GetAromatic());
      return true;
    }
    case KxExprType::AromRingBondOrder: {
      const auto* x = static_cast<const KxAromRingBondOrderExpr*>(e);
      Put(key, x->GetOrder());
      Put(key, x->GetAromatic());
      Put(key, x->GetInRing());
      return true;
    }
    case KxExprType::MinDegree:
      Put(key, static_cast<const KxMinDegreeExpr*>(e)->GetValue());
      return true;
    case KxExprType::ElemMinDegree: {
      const auto* x = static_cast<const KxElemMinDegreeExpr*>(e);
      Put(key, x->GetAtomicNum());
      Put(key, x->GetMin());
      return true;
    }
    case KxExprType::AromElemMinDegree: {
      const auto* x = static_cast<const KxAromElemMinDegreeExpr*>(e);
      Put(key, x->GetAtomicNum());
      Put(key, x->GetAromatic());
      Put(key, x->GetMin());
      return true;
    }
    case KxExprType::ElemCharge: {
      const auto* x = static_cast<const KxElemChargeExpr*>(e);
      Put(key, x->GetAtomicNum());
      Put(key, static_cast<uint32_t>(x->GetCharge()));
      return true;
    }
    case KxExprType::RingDefaultEdge:
      Put(key, static_cast<const KxRingDefaultEdgeExpr*>(e)->GetInRing());
      return true;
    case KxExprType::AromOrBondOrder: {
      const auto* x = static_cast<const KxAromOrBondOrderExpr*>(e);
      Put(key, x->GetOrder());
      Put(key, x->GetAromatic());
      return true;
    }
    default:
      return false;
  }
}

// Slots of the expression shapes met so far, atoms and bonds apart. Only
// screen patterns register, and they are few and built once, so the table
// stays small.
class SlotTable {
 public:
  static SlotTable& Get() {
    static SlotTable table;
    return table;
  }
  uint32_t Count(bool bond) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>((bond ? bondSlots_ : atomSlots_).size());
  }
  uint32_t Slot(const KxExprBase* e, bool bond) {
    std::string key;
    if (!ExprKey(e, key)) return kNoSlot;
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slots = bond ? bondSlots_ : atomSlots_;
    const auto [it, added] = slots.emplace(std::move(key), static_cast<uint32_t>(slots.size()));
    (void)added;
    return it->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, uint32_t> atomSlots_, bondSlots_;
};

// Numbers of the (atom slot, neighbours, cycle neighbours) triples that
// start a search, each counted once per target whatever plan asks.
class CandidateTable {
 public:
  static CandidateTable& Get() {
    static CandidateTable table;
    return table;
  }
  uint32_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(ids_.size());
  }
  uint32_t Id(uint32_t slot, uint32_t needDegree, uint32_t needCycleDegree) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ids_.emplace(std::make_tuple(slot, needDegree, needCycleDegree), static_cast<uint32_t>(ids_.size()))
        .first->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> ids_;
};

// Which edges of a graph lie on a cycle (are no bridge): edge e joins
// ends[2e] and ends[2e + 1], atoms 0 to n - 1. Parallel edges make a cycle.
std::vector<uint8_t> CycleEdges(uint32_t n, const std::vector<uint32_t>& ends) {
  const uint32_t m = static_cast<uint32_t>(ends.size() / 2);
  std::vector<uint32_t> start(n + 1, 0), incident(2 * size_t{m});
  for (uint32_t v : ends) ++start[v + 1];
  for (uint32_t v = 0; v < n; ++v) start[v + 1] += start[v];
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (uint32_t e = 0; e < m; ++e) {
    incident[fill[ends[2 * e]]++] = e;
    incident[fill[ends[2 * e + 1]]++] = e;
  }
  std::vector<uint8_t> onCycle(m, 1);
  std::vector<uint32_t> order(n, 0), low(n, 0);
  uint32_t counter = 0;
  struct Frame {
    uint32_t v, parentEdge, next;
  };
  std::vector<Frame> stack;
  for (uint32_t root = 0; root < n; ++root) {
    if (order[root]) continue;
    order[root] = low[root] = ++counter;
    stack.push_back({root, UINT32_MAX, start[root]});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < start[f.v + 1]) {
        const uint32_t e = incident[f.next++];
        if (e == f.parentEdge) continue;
        const uint32_t w = ends[2 * e] == f.v ? ends[2 * e + 1] : ends[2 * e];
        if (order[w]) {
          low[f.v] = std::min(low[f.v], order[w]);
        } else {
          order[w] = low[w] = ++counter;
          stack.push_back({w, e, start[w]});
        }
        continue;
      }
      const Frame done = f;
      stack.pop_back();
      if (stack.empty()) break;
      Frame& parent = stack.back();
      low[parent.v] = std::min(low[parent.v], low[done.v]);
      if (low[done.v] > order[parent.v]) onCycle[done.parentEdge] = 0;
    }
  }
  return onCycle;
}

// A rough share of drug-like atoms an atom expression lets through, by the
// elements it names: the search starts from the rarest atom.
double ElementShare(const KxExprBase* e) {
  if (!e) return 1;
  switch (e->GetType()) {
    case KxExprType::Element:
    case KxExprType::AromElem:
    case KxExprType::RingElem:
    case KxExprType::AromRingElem:
    case KxExprType::ElemMinDegree:
    case KxExprType::AromElemMinDegree:
    case KxExprType::ElemCharge: {
      uint32_t n = 0;
      KxExprRequiredElement(e, n);
      return n == 6 ? 0.5 : n == 8 ? 0.09 : n == 7 ? 0.06 : 0.01;
    }
    case KxExprType::And:
      return std::min(ElementShare(static_cast<const KxAndExpr*>(e)->GetLeft()),
                      ElementShare(static_cast<const KxAndExpr*>(e)->GetRight()));
    case KxExprType::Or:
      return std::min(1.0, ElementShare(static_cast<const KxOrExpr*>(e)->GetLeft()) +
                               ElementShare(static_cast<const KxOrExpr*>(e)->GetRight()));
    case KxExprType::Aromatic:
      return static_cast<const KxAromaticExpr*>(e)->GetAromatic() ? 0.3 : 0.7;
    default:
      return 1;
  }
}

bool HasRingSizeTest(const KxExprBase* e) {
  if (!e) return false;
  switch (e->GetType()) {
    case KxExprType::And:
      return HasRingSizeTest(static_cast<const KxAndExpr*>(e)->GetLeft()) ||
             HasRingSizeTest(static_cast<const KxAndExpr*>(e)->GetRight());
    case KxExprType::Or:
      return HasRingSizeTest(static_cast<const KxOrExpr*>(e)->GetLeft()) ||
             HasRingSizeTest(static_cast<const KxOrExpr*>(e)->GetRight());
    case KxExprType::Not:
      return HasRingSizeTest(static_cast<const KxNotExpr*>(e)->GetOperand());
    case KxExprType::Size:
      return true;
    default:
      return false;
  }
}

// The automorphisms of a small coloured graph (atoms of one colour onto
// each other, bonds onto bonds of the same colour, `bondColour` per atom
// pair, 0 for none), at most `cap` of them; false when there are more.
bool Automorphisms(const std::vector<uint32_t>& atoms, const std::vector<uint32_t>& colour,
                   const std::vector<std::vector<uint32_t>>& bondColour, size_t cap,
                   std::vector<std::vector<uint32_t>>& out) {
  const size_t n = atoms.size();
  std::vector<uint32_t> image(n, 0);
  std::vector<uint8_t> taken(n, 0);
  bool over = false;
  const auto extend = [&](auto&& self, size_t i) -> void {
    if (over) return;
    if (i == n) {
      if (out.size() == cap) {
        over = true;
        return;
      }
      out.push_back(image);
      return;
    }
    for (size_t j = 0; j < n; ++j) {
      if (taken[j] || colour[j] != colour[i]) continue;
      bool fits = true;
      for (size_t k = 0; k < i && fits; ++k) fits = bondColour[i][k] == bondColour[j][image[k]];
      if (!fits) continue;
      image[i] = static_cast<uint32_t>(j);
      taken[j] = 1;
      self(self, i + 1);
      taken[j] = 0;
    }
  };
  extend(extend, 0);
  return !over;
}

// The atom list of a graph molecule without deleted atoms, else null.
const std::vector<KxAtomBase*>* DirectAtoms(const KxMolBase& mol) {
  if (mol.GetType() != KxMolTypeHashes::GraphMol) return nullptr;
  const KxMolStorage& store = static_cast<const KxGraphMolecule&>(mol).GetStorage();
  return store.GetAtomVector().size() == store.NumAtoms() ? &store.GetAtomVector() : nullptr;
}

}  // namespace

// Target atom sets of unique matches, as bit words, with a hash table over
// them: a new match is compared with the earlier ones at the cost of one
// look-up.
class KxScreenAtomSetTable {
 public:
  explicit KxScreenAtomSetTable(uint32_t words) : words_(words) {}
  size_t Size() const { return count_; }
  void Reset(uint32_t words) {
    words_ = words;
    count_ = 0;
    sets_.clear();
    std::fill(table_.begin(), table_.end(), 0);
  }
  // False when the set is there already.
  bool Add(const uint64_t* set) {
    if ((count_ + 1) * 2 > table_.size()) Grow();
    const size_t mask = table_.size() - 1;
    for (size_t i = Hash(set) & mask;; i = (i + 1) & mask) {
      if (table_[i] == 0) {
        sets_.insert(sets_.end(), set, set + words_);
        table_[i] = static_cast<uint32_t>(++count_);
        return true;
      }
      if (std::equal(set, set + words_, &sets_[(table_[i] - 1) * size_t{words_}])) return false;
    }
  }

 private:
  size_t Hash(const uint64_t* set) const {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t w = 0; w < words_; ++w) h = (h ^ set[w]) * 0xFF51AFD7ED558CCDull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  void Grow() {
    std::vector<uint32_t> old = std::move(table_);
    table_.assign(old.empty() ? 64 : old.size() * 2, 0);
    const size_t mask = table_.size() - 1;
    for (uint32_t entry : old) {
      if (entry == 0) continue;
      size_t i = Hash(&sets_[(entry - 1) * size_t{words_}]) & mask;
      while (table_[i] != 0) i = (i + 1) & mask;
      table_[i] = entry;
    }
  }
  uint32_t words_;
  size_t count_ = 0;
  std::vector<uint64_t> sets_;
  std::vector<uint32_t> table_;
};

// Whether an atom expression is evaluated here node by node: And, Or, Not
// and recursive patterns over leaves that answer only true or false (the
// leaves ExprKey reads). Other leaves may answer unknown, which And and Or
// pass on in their own way: such a tree is evaluated as a whole.
bool FlatEvaluable(const KxExprBase* e) {
  if (!e) return false;
  switch (e->GetType()) {
    case KxExprType::And:
      return FlatEvaluable(static_cast<const KxAndExpr*>(e)->GetLeft()) &&
             FlatEvaluable(static_cast<const KxAndExpr*>(e)->GetRight());
    case KxExprType::Or:
      return FlatEvaluable(static_cast<const KxOrExpr*>(e)->GetLeft()) &&
             FlatEvaluable(static_cast<const KxOrExpr*>(e)->GetRight());
    case KxExprType::Not:
      return FlatEvaluable(static_cast<const KxNotExpr*>(e)->GetOperand());
    case KxExprType::Recurs:
      return true;
    default: {
      std::string key;
      return ExprKey(e, key);
    }
  }
}

// The per-call state of a plan at one nesting level, kept by the target so
// that the thousand searches of a screen allocate nothing.
struct KxScreenPatternFrame {
  std::vector<uint32_t> map;  // pattern atom index -> target atom, or kNoSlot
  std::vector<uint64_t> used;  // the mapped target atoms as bit words
  KxScreenAtomSetTable sets{1};
};

// The rings of one size of a target by position: ring r walks round
// atoms[r * size ..], bond k of it joining its atoms k and k + 1 (the last
// closing the ring).
struct KxScreenRingWalks {
  const std::vector<KxAtomBondSet>* from = nullptr;  // the list read
  bool usable = false;
  uint32_t size = 0, count = 0;
  std::vector<uint32_t> atoms, bonds;
};

// One run of a plan on a target: the general search's recursion over the
// flat lists.
struct __attribute__((visibility("hidden"))) KxScreenPatternRun {
  const KxScreenPatternPlan& plan;
  KxScreenPatternPlan::StepSpan steps;
  KxScreenPatternTarget& t;
  bool unique;  // count unique matches; else stop at the first
  KxSubSearchBudget* budget;
  KxScreenPatternFrame& f;

  KxScreenPatternRun(const KxScreenPatternPlan& p, const std::vector<KxScreenPatternPlan::Step>& s,
                     KxScreenPatternTarget& target, bool u, KxScreenPatternFrame& frame)
      : KxScreenPatternRun(p, {s.data(), s.size()}, target, u, frame) {}
  KxScreenPatternRun(const KxScreenPatternPlan& p, KxScreenPatternPlan::StepSpan s, KxScreenPatternTarget& target,
                     bool u, KxScreenPatternFrame& frame)
      : plan(p), steps(s), t(target), unique(u), budget(KxSubSearchBudget::Current()), f(frame) {
    f.map.assign(p.patternAtoms_, kNoSlot);
    f.used.assign(t.words_, 0);
    if (u) f.sets.Reset(t.words_);
  }

  // Every pattern neighbour needs a target neighbour of its own, and every
  // pattern bond on a cycle a target bond on a cycle: a target atom with
  // fewer cannot take the pattern atom in any match.
  static bool Fits(const KxScreenPatternTarget& t, const KxScreenPatternPlan::Step& step, uint32_t a) {
    return t.degree_[a] >= step.needDegree && t.cycleDegree_[a] >= step.needCycleDegree;
  }
  bool Used(uint32_t a) const { return (f.used[a >> 6] >> (a & 63)) & 1; }
  // The symmetry-breaking order with the atoms already placed.
  bool InOrder(const KxScreenPatternPlan::Step& step, uint32_t a) const {
    return step.orderCount == 0 || InOrderSlow(step, a);
  }
  bool InOrderSlow(const KxScreenPatternPlan::Step& step, uint32_t a) const {
    const KxScreenPatternPlan::OrderCondition* c = plan.orderConditions_.data() + step.orderFirst;
    for (const auto* const end = c + step.orderCount; c != end; ++c) {
      const uint32_t other = f.map[c->other];
      if (c->below ? !(a < other) : !(other < a)) return false;
    }
    return true;
  }
  void Place(uint32_t patternAtom, uint32_t a) {
    f.map[patternAtom] = a;
    f.used[a >> 6] |= uint64_t{1} << (a & 63);
  }
  void Unplace(uint32_t patternAtom, uint32_t a) {
    f.map[patternAtom] = kNoSlot;
    f.used[a >> 6] &= ~(uint64_t{1} << (a & 63));
  }

  bool Complete() {
    if (!unique) return true;
    if (budget && !budget->Spend(f.sets.Size())) return false;
    return f.sets.Add(f.used.data());
  }

  // The first bond of `x`'s list leading to `y`, as KxAtomBase::GetBond.
  uint32_t BondBetween(uint32_t x, uint32_t y) const {
    for (uint32_t i = t.nbrStart_[x]; i < t.nbrStart_[x + 1]; ++i)
      if (t.nbrs_[i].atom == y) return t.nbrs_[i].bond;
    return kNoSlot;
  }

  bool Try(size_t at, uint32_t patternAtom, uint32_t a) {
    Place(patternAtom, a);
    const bool found = Search(at + 1);
    Unplace(patternAtom, a);
    return found && !unique;
  }

  bool Search(size_t at) {
    if (budget && !budget->Spend(1)) return false;
    if (unique && plan.limit_ != 0 && f.sets.Size() == plan.limit_) return false;
    while (at < steps.size && steps.data[at].kind == KxSubSearchStep::Closure) {
      const KxScreenPatternPlan::Step& step = steps.data[at];
      const uint32_t x = f.map[step.first], y = f.map[step.second];
      const uint32_t b = x != kNoSlot && y != kNoSlot ? BondBetween(x, y) : kNoSlot;
      if (b == kNoSlot || (step.cycleBond && !t.bondOnCycle_[b]) || !t.BondPasses(step.bondSlot, step.bondExpr, b))
        return false;
      ++at;
    }
    if (at == steps.size) return Complete();
    const KxScreenPatternPlan::Step& step = steps.data[at];
    if (step.kind == KxSubSearchStep::Root) {
      if (step.atomSlot != kNoSlot) {
        // The atoms the expression lets through, all evaluated at once.
        const uint64_t* pass = t.SlotAtoms(step.atomSlot, step.atomExpr);
        for (uint32_t w = 0; w < t.words_; ++w)
          for (uint64_t bits = pass[w] & ~f.used[w]; bits; bits &= bits - 1) {
            const uint32_t a = w * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
            if (Used(a) || !Fits(t, step, a) || !InOrder(step, a)) continue;
            if (Try(at, step.first, a)) return true;
          }
        return false;
      }
      const uint32_t n = static_cast<uint32_t>(t.atoms_.size());
      for (uint32_t a = 0; a < n; ++a) {
        if (Used(a) || !Fits(t, step, a) || !InOrder(step, a) ||
            !plan.AtomPasses(t, step.atomSlot, step.flat, step.atomExpr, a))
          continue;
        if (Try(at, step.first, a)) return true;
      }
      return false;
    }
    const uint32_t from = f.map[step.first];
    if (from == kNoSlot) return false;
    // Read once: the calls below could otherwise reload them per neighbour.
    const KxScreenPatternTarget::Nbr* nbr = t.nbrs_.data() + t.nbrStart_[from];
    const KxScreenPatternTarget::Nbr* const end = t.nbrs_.data() + t.nbrStart_[from + 1];
    const uint32_t* degree = t.degree_.data();
    const uint32_t* cycleDegree = t.cycleDegree_.data();
    const uint8_t* onCycle = t.bondOnCycle_.data();
    if (step.whole) {
      // The atoms that pass the expression and have the neighbours, less
      // those placed, as bit words: one test per neighbour, and the
      // expression's answers are shared by every step and pattern asking.
      const uint64_t* pass = t.SlotAtoms(step.atomSlot, step.atomExpr);
      const uint64_t* fit = t.FitAtoms(step.needDegree, step.needCycleDegree);
      const uint64_t* used = f.used.data();
      for (; nbr != end; ++nbr) {
        const uint32_t a = nbr->atom, w = a >> 6;
        if (!(((pass[w] & fit[w] & ~used[w]) >> (a & 63)) & 1) || (step.cycleBond && !onCycle[nbr->bond]) ||
            !InOrder(step, a) || !t.BondPasses(step.bondSlot, step.bondExpr, nbr->bond))
          continue;
        if (Try(at, step.second, a)) return true;
      }
      return false;
    }
    for (; nbr != end; ++nbr) {
      if (Used(nbr->atom) || degree[nbr->atom] < step.needDegree || cycleDegree[nbr->atom] < step.needCycleDegree ||
          (step.cycleBond && !onCycle[nbr->bond]) || !InOrder(step, nbr->atom))
        continue;
      if (!(step.atomSlot != kNoSlot ? t.AtomPasses(step.atomSlot, step.atomExpr, nbr->atom)
                                     : plan.AtomPasses(t, step.atomSlot, step.flat, step.atomExpr, nbr->atom)) ||
          !t.BondPasses(step.bondSlot, step.bondExpr, nbr->bond))
        continue;
      if (Try(at, step.second, nbr->atom)) return true;
    }
    return false;
  }
};

KxScreenPatternPlan::KxScreenPatternPlan(const KxSubSearch& search) : KxScreenPatternPlan(search, false, 0) {}

KxScreenPatternPlan::KxScreenPatternPlan(const KxSubSearch& search, bool anchored, uint32_t depth) : depth_(depth) {
  const KxSubSearchImpl& s = KxSubSearchAccess::Impl(search);
  if (s.failed || !(anchored ? s.anchoredPlan : s.fullPlan) || !s.stereoAtoms.empty() || !s.stereoBonds.empty() ||
      !s.groups.empty() || !s.roles.empty() || s.hybFlag ||
      (s.hydrogenStateCheck && s.hydrogenAtomFlag != s.hydrogenCountFlag))
    return;
  // The pattern's own graph: neighbours and cycle bonds per atom.
  const uint32_t na = s.pattern.GetMaxAtomIdx();
  std::vector<uint32_t> ends, bondAt(s.pattern.GetMaxBondIdx(), kNoSlot);
  for (const KxBondBase* b : s.patternBonds) {
    const uint32_t x = b->GetBgnIdx(), y = b->GetEndIdx();
    if (x == y || x >= na || y >= na || b->GetIdx() >= bondAt.size()) return;
    bondAt[b->GetIdx()] = static_cast<uint32_t>(ends.size() / 2);
    ends.push_back(x);
    ends.push_back(y);
  }
  const std::vector<uint8_t> onCycle = CycleEdges(na, ends);
  bool parallel = false;
  {
    std::vector<std::vector<uint32_t>> nbrs(na), cycleNbrs(na);
    for (size_t e = 0; e < onCycle.size(); ++e) {
      const uint32_t x = ends[2 * e], y = ends[2 * e + 1];
      if (std::find(nbrs[x].begin(), nbrs[x].end(), y) != nbrs[x].end()) parallel = true;
      nbrs[x].push_back(y);
      nbrs[y].push_back(x);
      if (onCycle[e]) {
        cycleNbrs[x].push_back(y);
        cycleNbrs[y].push_back(x);
      }
    }
    // Two pattern bonds between one pair of atoms may both take one target
    // bond: such a pattern asks for nothing of that kind.
    needDegree_.assign(na, 0);
    needCycleDegree_.assign(na, 0);
    if (!parallel)
      for (uint32_t a = 0; a < na; ++a) {
        needDegree_[a] = static_cast<uint32_t>(nbrs[a].size());
        needCycleDegree_[a] = static_cast<uint32_t>(cycleNbrs[a].size());
      }
  }
  const KxSubSearchStep* step = anchored ? s.anchoredPlan : s.fullPlan;
  if (anchored) {
    // What KxSubSearch::AtomMatch does: the first atom on the atom asked
    // about, the rest of the plan from there.
    if (step->kind != KxSubSearchStep::Root || step->first >= na || !step->atomExpr) return;
    anchor_ = step->first;
    anchorExpr_ = step->atomExpr;
    single_ = s.pattern.NumAtoms() == 1;
    if (!AddRecursive(step->atomExpr)) return;
    anchorSlot_ = FlatEvaluable(step->atomExpr) ? SlotTable::Get().Slot(step->atomExpr, false) : kNoSlot;
    step = step->next;
  }
  SlotTable& slots = SlotTable::Get();
  for (; step; step = step->next) {
    if (step->first >= na || (step->kind != KxSubSearchStep::Root && (step->second >= na || step->third >= bondAt.size() ||
                                                                        bondAt[step->third] == kNoSlot)))
      return;
    Step out{step->kind, step->first, step->second, kNoSlot, kNoSlot, false, false, step->atomExpr, step->bondExpr};
    if (step->kind != KxSubSearchStep::Root) out.cycleBond = !parallel && onCycle[bondAt[step->third]];
    switch (step->kind) {
      case KxSubSearchStep::Root:
        if (!step->atomExpr || !AddRecursive(step->atomExpr)) return;
        out.atomSlot = slots.Slot(step->atomExpr, false);
        break;
      case KxSubSearchStep::Extend:
        if (!step->atomExpr || !step->bondExpr || !AddRecursive(step->atomExpr)) return;
        out.atomSlot = slots.Slot(step->atomExpr, false);
        out.bondSlot = slots.Slot(step->bondExpr, true);
        break;
      case KxSubSearchStep::Closure:
        if (!step->bondExpr) return;
        out.bondSlot = slots.Slot(step->bondExpr, true);
        break;
      default:
        return;  // a plan the general search would end at
    }
    steps_.push_back(out);
  }
  patternAtoms_ = na;
  steps_ = Reorder(anchored, kNoSlot);
  anchorFlat_ = anchorExpr_ && FlatEvaluable(anchorExpr_);
  limit_ = s.limit;
  if (s.elementTotal != 0)
    for (uint32_t n = 0; n < kElementSlots && n < s.elementCounts.size(); ++n)
      if (s.elementCounts[n] != 0) elements_.push_back({n, s.elementCounts[n]});
  if (anchored) {
    // AtomMatch has no element pre-screen of its own; the inner pattern's
    // elements are still each needed by a match.
    std::vector<uint32_t> counts(kElementSlots, 0);
    for (const KxAtomBase* a : s.patternAtoms) {
      uint32_t n = 0;
      if (KxExprRequiredElement(static_cast<const KxQAtomBase*>(a)->GetExpr(), n).IsTrue() && n >= 2 &&
          n < kElementSlots)
        ++counts[n];
    }
    elements_.clear();
    for (uint32_t n = 0; n < kElementSlots; ++n)
      if (counts[n] != 0) elements_.push_back({n, counts[n]});
  } else if (!parallel) {
    BreakSymmetry(s);
  }
  // `placedBefore`: the atoms placed before the steps (the seed cycle's).
  const auto finish = [&](std::vector<Step>& steps, std::vector<uint8_t> placedBefore) {
    // Order conditions only arise without an anchor, so the steps place
    // every atom.
    placedBefore.resize(patternAtoms_, 0);
    for (Step& out : steps) {
      out.flat = out.atomExpr && FlatEvaluable(out.atomExpr);
      out.whole = out.atomSlot != kNoSlot && out.atomExpr && !HasRingSizeTest(out.atomExpr);
      if (out.kind == KxSubSearchStep::Closure) continue;
      const uint32_t placed = out.kind == KxSubSearchStep::Root ? out.first : out.second;
      out.needDegree = needDegree_[placed];
      out.needCycleDegree = needCycleDegree_[placed];
      out.orderFirst = static_cast<uint32_t>(orderConditions_.size());
      if (ordered_) {
        for (uint32_t v : lessThan_[placed])
          if (placedBefore[v]) orderConditions_.push_back({v, true});
        for (uint32_t u : greaterThan_[placed])
          if (placedBefore[u]) orderConditions_.push_back({u, false});
      }
      out.orderCount = static_cast<uint32_t>(orderConditions_.size()) - out.orderFirst;
      placedBefore[placed] = 1;
    }
  };
  finish(steps_, {});
  if (anchored) BuildFilter();
  // A connected pattern may start from any of its atoms: each start gets
  // its order, and each target the start with the fewest atoms that could
  // take it (none: no match). The first option is the order above, kept
  // on ties.
  const auto roots = std::count_if(steps_.begin(), steps_.end(), [](const Step& x) { return x.kind == KxSubSearchStep::Root; });
  if (!anchored && roots == 1 && s.patternAtoms.size() <= 16) {
    std::vector<uint32_t> starts{steps_[0].first};
    for (const Step& x : steps_)
      if (x.kind == KxSubSearchStep::Extend) starts.push_back(x.second);
    for (uint32_t r : starts) {
      std::vector<Step> steps = r == steps_[0].first ? steps_ : Reorder(false, r);
      if (r != steps_[0].first) finish(steps, {});
      if (steps.empty() || steps[0].kind != KxSubSearchStep::Root || steps[0].atomSlot == kNoSlot) {
        options_.clear();
        break;
      }
      const bool cheap = !HasRingSizeTest(steps[0].atomExpr);
      const uint32_t candidates = CandidateTable::Get().Id(steps[0].atomSlot, steps[0].needDegree, steps[0].needCycleDegree);
      // Starts alike count alike, and the first of equal counts is taken:
      // a later start with the same candidates is never chosen.
      if (std::any_of(options_.begin(), options_.end(),
                      [&](const RootOption& o) { return o.candidates == candidates; }))
        continue;
      options_.push_back({steps[0].atomSlot, steps[0].needDegree, steps[0].needCycleDegree, candidates, cheap,
                          steps[0].atomExpr, static_cast<uint32_t>(optionSteps_.size()),
                          static_cast<uint32_t>(steps.size())});
      optionSteps_.insert(optionSteps_.end(), steps.begin(), steps.end());
    }
  }
  if (!anchored && !parallel) {
    const std::vector<uint32_t> cycle = SeedCycle(ends, onCycle);
    if (!cycle.empty()) {
      // The seed's steps: the cycle's atoms in order, each over the bond
      // from the one before, then the closing bond.
      std::vector<const Step*> placing(patternAtoms_, nullptr);  // the step placing each atom
      for (const Step& st : steps_)
        if (st.kind != KxSubSearchStep::Closure) placing[st.kind == KxSubSearchStep::Root ? st.first : st.second] = &st;
      const auto bondStep = [&](uint32_t kind, uint32_t x, uint32_t y) {
        Step out{kind, x, y, kNoSlot, kNoSlot, true, false, nullptr, nullptr};
        for (const Step& st : steps_)
          if (st.kind != KxSubSearchStep::Root && ((st.first == x && st.second == y) || (st.first == y && st.second == x))) {
            out.bondSlot = st.bondSlot;
            out.bondExpr = st.bondExpr;
          }
        if (kind != KxSubSearchStep::Closure && placing[y]) {
          out.atomSlot = placing[y]->atomSlot;
          out.atomExpr = placing[y]->atomExpr;
        }
        return out;
      };
      const uint32_t n = static_cast<uint32_t>(cycle.size());
      seed_.push_back(bondStep(KxSubSearchStep::Root, kNoSlot, cycle[0]));
      seed_[0] = {KxSubSearchStep::Root, cycle[0], 0, seed_[0].atomSlot, kNoSlot, false, false, seed_[0].atomExpr, nullptr};
      for (uint32_t i = 1; i < n; ++i) seed_.push_back(bondStep(KxSubSearchStep::Extend, cycle[i - 1], cycle[i]));
      seed_.push_back(bondStep(KxSubSearchStep::Closure, cycle[n - 1], cycle[0]));
      const bool complete = seed_.size() == n + 1 && std::all_of(seed_.begin(), seed_.end(), [](const Step& st) {
        return (st.kind == KxSubSearchStep::Closure || st.atomExpr) && (st.kind == KxSubSearchStep::Root || st.bondExpr);
      });
      if (complete) {
        finish(seed_, {});
        seedRest_ = Reorder(false, kNoSlot, &cycle);
        std::vector<uint8_t> placed(patternAtoms_, 0);
        for (uint32_t a : cycle) placed[a] = 1;
        finish(seedRest_, placed);
      } else {
        seed_.clear();
      }
    }
  }
  usable_ = true;
}

std::vector<uint32_t> KxScreenPatternPlan::SeedCycle(const std::vector<uint32_t>& ends,
                                                      const std::vector<uint8_t>& onCycle) const {
  std::vector<std::vector<uint32_t>> nbrs(patternAtoms_);
  for (size_t e = 0; e < onCycle.size(); ++e) {
    if (!onCycle[e]) continue;
    nbrs[ends[2 * e]].push_back(ends[2 * e + 1]);
    nbrs[ends[2 * e + 1]].push_back(ends[2 * e]);
  }
  // A shortest cycle through each cycle bond: the shortest path between
  // its ends without it.
  std::vector<uint32_t> best;
  for (size_t e = 0; e < onCycle.size(); ++e) {
    if (!onCycle[e]) continue;
    const uint32_t x = ends[2 * e], y = ends[2 * e + 1];
    std::vector<uint32_t> from(patternAtoms_, kNoSlot), queue{y};
    from[y] = y;
    for (size_t head = 0; head < queue.size() && from[x] == kNoSlot; ++head) {
      const uint32_t a = queue[head];
      for (uint32_t b : nbrs[a]) {
        if (from[b] != kNoSlot || (a == y && b == x)) continue;
        from[b] = a;
        queue.push_back(b);
      }
    }
    if (from[x] == kNoSlot) continue;
    std::vector<uint32_t> cycle;
    for (uint32_t a = x; a != y; a = from[a]) cycle.push_back(a);
    cycle.push_back(y);
    if (best.empty() || cycle.size() < best.size()) best = std::move(cycle);
  }
  if (best.size() < kMinSeedRing || best.size() > kMaxSeedRing) return {};
  // From the rarest atom, towards its rarer neighbour on the cycle: the
  // placements that fail fail early.
  std::vector<const KxExprBase*> exprs(patternAtoms_, nullptr);
  for (const Step& st : steps_) {
    if (st.kind == KxSubSearchStep::Root) exprs[st.first] = st.atomExpr;
    if (st.kind == KxSubSearchStep::Extend) exprs[st.second] = st.atomExpr;
  }
  const size_t n = best.size();
  size_t start = 0;
  for (size_t i = 1; i < n; ++i)
    if (AtomShare(exprs[best[i]], best[i]) < AtomShare(exprs[best[start]], best[start])) start = i;
  std::rotate(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(start), best.end());
  if (AtomShare(exprs[best[n - 1]], best[n - 1]) < AtomShare(exprs[best[1]], best[1]))
    std::reverse(best.begin() + 1, best.end());
  return best;
}

KxScreenPatternPlan::~KxScreenPatternPlan() = default;

// The Extend steps make a tree over the pattern atoms (one per Root
// step), each atom a child of the one it is reached from. Read from the
// leaves up, each atom keeps the target atoms that pass its own tests and
// have a neighbour left to each child: every match maps each pattern atom
// into what its atom keeps, so an atom left with none rules a match out.
// Children that are leaves of one kind need that many distinct
// neighbours, as a match maps them onto distinct atoms.
void KxScreenPatternPlan::BuildFilter() {
  filterAtoms_.assign(patternAtoms_, {});
  const auto keep = [&](uint32_t a, uint32_t slot, const KxExprBase* expr) {
    FilterAtom& fa = filterAtoms_[a];
    fa.slot = slot;
    fa.expr = expr;
    fa.needDegree = needDegree_[a];
    fa.needCycleDegree = needCycleDegree_[a];
    fa.whole = slot != kNoSlot && expr && !HasRingSizeTest(expr);
    fa.placed = true;
  };
  if (anchorExpr_) {
    keep(anchor_, anchorSlot_, anchorExpr_);
    static std::atomic<uint32_t> nextAnchorId{0};
    anchorId_ = nextAnchorId++;
  }
  std::vector<std::vector<size_t>> children(patternAtoms_);
  for (size_t i = 0; i < steps_.size(); ++i) {
    const Step& st = steps_[i];
    if (st.kind == KxSubSearchStep::Root) keep(st.first, st.atomSlot, st.atomExpr);
    if (st.kind != KxSubSearchStep::Extend) continue;
    keep(st.second, st.atomSlot, st.atomExpr);
    children[st.first].push_back(i);
  }
  const auto anyBond = [](const KxExprBase* e) { return e && e->GetType() == KxExprType::Const; };
  // The ops that settle atom `p` from its children: leaves of one kind
  // (same tests, same bond test) as one op with their number.
  const auto settle = [&](uint32_t p) {
    std::vector<uint8_t> done(children[p].size(), 0);
    for (size_t i = 0; i < children[p].size(); ++i) {
      if (done[i]) continue;
      const Step& st = steps_[children[p][i]];
      const FilterAtom& fc = filterAtoms_[st.second];
      const bool leaf = children[st.second].empty() && st.bondSlot != kNoSlot;
      uint32_t count = 1;
      for (size_t j = i + 1; j < children[p].size() && leaf; ++j) {
        const Step& other = steps_[children[p][j]];
        const FilterAtom& fo = filterAtoms_[other.second];
        if (done[j] || !children[other.second].empty() || other.bondSlot != st.bondSlot ||
            other.cycleBond != st.cycleBond || fo.whole != fc.whole || (fc.whole && fo.slot != fc.slot) ||
            fo.needDegree != fc.needDegree || fo.needCycleDegree != fc.needCycleDegree)
          continue;
        done[j] = 1;
        ++count;
      }
      filter_.push_back({p, st.second, count, st.bondSlot, anyBond(st.bondExpr) ? nullptr : st.bondExpr, st.cycleBond});
    }
  };
  // Each atom's own op list comes before the op that takes it to its
  // parent: steps from the last, as a child is placed after its parent.
  for (size_t i = steps_.size(); i-- > 0;) {
    const Step& st = steps_[i];
    if (st.kind == KxSubSearchStep::Extend) settle(st.second);
    if (st.kind == KxSubSearchStep::Root) settle(st.first);
  }
  if (anchorExpr_) settle(anchor_);
}

bool KxScreenPatternPlan::Feasible(KxScreenPatternTarget& t) const {
  const uint32_t words = t.words_;
  if (t.filterSets_.size() < size_t{patternAtoms_} * words) t.filterSets_.resize(size_t{patternAtoms_} * words);
  uint64_t* sets = t.filterSets_.data();
  for (uint32_t a = 0; a < patternAtoms_; ++a) {
    const FilterAtom& fa = filterAtoms_[a];
    if (!fa.placed) continue;
    uint64_t* set = sets + size_t{a} * words;
    const uint64_t* fit = t.FitAtoms(fa.needDegree, fa.needCycleDegree);
    uint64_t any = 0;
    if (fa.whole) {
      const uint64_t* pass = t.SlotAtoms(fa.slot, fa.expr);
      for (uint32_t w = 0; w < words; ++w) any |= set[w] = pass[w] & fit[w];
    } else {
      for (uint32_t w = 0; w < words; ++w) any |= set[w] = fit[w];
    }
    if (!any) return false;
  }
  const uint8_t* onCycle = t.bondOnCycle_.data();
  const uint64_t* nbrMask = t.nbrMask_.data();
  for (const FilterOp& op : filter_) {
    uint64_t* parent = sets + size_t{op.parent} * words;
    const uint64_t* child = sets + size_t{op.child} * words;
    const bool plain = !op.bondExpr && !op.cycleBond;
    uint64_t any = 0;
    if (op.count == 1 || t.parallel_) {
      // The atoms next to a child's atom, over a bond the pattern bond
      // lets through.
      uint64_t reach[3] = {0, 0, 0};
      for (uint32_t w = 0; w < words; ++w)
        for (uint64_t bits = child[w]; bits; bits &= bits - 1) {
          const uint32_t c = w * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
          if (plain) {
            for (uint32_t v = 0; v < words; ++v) reach[v] |= nbrMask[size_t{c} * words + v];
            continue;
          }
          for (uint32_t i = t.nbrStart_[c]; i < t.nbrStart_[c + 1]; ++i) {
            const KxScreenPatternTarget::Nbr& nb = t.nbrs_[i];
            if ((op.cycleBond && !onCycle[nb.bond]) || (op.bondExpr && !t.BondPasses(op.bondSlot, op.bondExpr, nb.bond)))
              continue;
            reach[nb.atom >> 6] |= uint64_t{1} << (nb.atom & 63);
          }
        }
      for (uint32_t w = 0; w < words; ++w) any |= parent[w] &= reach[w];
    } else {
      for (uint32_t w = 0; w < words; ++w) {
        for (uint64_t bits = parent[w]; bits; bits &= bits - 1) {
          const uint32_t p = w * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
          uint32_t n = 0;
          if (plain) {
            for (uint32_t v = 0; v < words; ++v) n += static_cast<uint32_t>(std::popcount(nbrMask[size_t{p} * words + v] & child[v]));
          } else {
            for (uint32_t i = t.nbrStart_[p]; i < t.nbrStart_[p + 1]; ++i) {
              const KxScreenPatternTarget::Nbr& nb = t.nbrs_[i];
              if (!((child[nb.atom >> 6] >> (nb.atom & 63)) & 1) || (op.cycleBond && !onCycle[nb.bond]) ||
                  (op.bondExpr && !t.BondPasses(op.bondSlot, op.bondExpr, nb.bond)))
                continue;
              ++n;
            }
          }
          if (n < op.count) parent[w] &= ~(uint64_t{1} << (p & 63));
        }
        any |= parent[w];
      }
    }
    if (!any) return false;
  }
  return true;
}

const uint64_t* KxScreenPatternPlan::AnchorCandidates(KxScreenPatternTarget& t) const {
  if (anchorId_ >= t.anchorAt_.size()) t.anchorAt_.resize(anchorId_ + size_t{64}, -1);
  if (t.anchorAt_[anchorId_] < 0) {
    const size_t at = t.anchorSets_.size();
    t.anchorSets_.resize(at + t.words_, 0);
    if (PassesPreScreen(t) && Feasible(t))
      std::copy_n(t.filterSets_.data() + size_t{anchor_} * t.words_, t.words_, t.anchorSets_.data() + at);
    t.anchorAt_[anchorId_] = static_cast<int32_t>(at);
  }
  return t.anchorSets_.data() + t.anchorAt_[anchorId_];
}

// The general search's order follows its element weights and the pattern's
// own atom order, so a ring with substituents branches on each substituent
// before the ring closes. Any order finds the same matches; this one takes
// first the atom with the most bonds back to those placed (each a closure
// test at once), then the rarest element, then the most cycle and plain
// neighbours, which the pruning above uses.
double KxScreenPatternPlan::AtomShare(const KxExprBase* expr, uint32_t a) const {
  double x = ElementShare(expr);
  if (needCycleDegree_[a] >= 3) x *= 0.1;
  else if (needCycleDegree_[a] >= 2) x *= 0.5;
  if (needDegree_[a] >= 4) x *= 0.05;
  else if (needDegree_[a] >= 3) x *= 0.4;
  return x;
}

std::vector<KxScreenPatternPlan::Step> KxScreenPatternPlan::Reorder(bool anchored, uint32_t root,
                                                                     const std::vector<uint32_t>* cycle) const {
  struct AtomInfo {
    const KxExprBase* expr = nullptr;
    uint32_t slot = kNoSlot;
    bool known = false;
  };
  struct BondInfo {
    uint32_t x, y, slot;
    bool cycle;
    const KxExprBase* expr;
  };
  std::vector<AtomInfo> atoms(patternAtoms_);
  std::vector<BondInfo> bonds;
  for (const Step& step : steps_) {
    if (step.kind == KxSubSearchStep::Root || step.kind == KxSubSearchStep::Extend) {
      const uint32_t a = step.kind == KxSubSearchStep::Root ? step.first : step.second;
      atoms[a] = {step.atomExpr, step.atomSlot, true};
    }
    if (step.kind != KxSubSearchStep::Root) bonds.push_back({step.first, step.second, step.bondSlot, step.cycleBond, step.bondExpr});
  }
  const auto share = [&](uint32_t a) { return AtomShare(atoms[a].expr, a); };
  std::vector<uint8_t> placed(patternAtoms_, 0), bondPlaced(bonds.size(), 0);
  if (anchored) placed[anchor_] = 1;
  std::vector<Step> out;
  if (cycle) {
    const size_t n = cycle->size();
    for (uint32_t a : *cycle) placed[a] = 1;
    for (size_t i = 0; i < bonds.size(); ++i) {
      const BondInfo& b = bonds[i];
      if (!placed[b.x] || !placed[b.y]) continue;
      bondPlaced[i] = 1;
      bool round = false;  // a bond of the cycle itself
      for (size_t k = 0; k < n && !round; ++k) {
        const uint32_t u = (*cycle)[k], v = (*cycle)[(k + 1) % n];
        round = (b.x == u && b.y == v) || (b.x == v && b.y == u);
      }
      if (!round) out.push_back({KxSubSearchStep::Closure, b.x, b.y, kNoSlot, b.slot, b.cycle, false, nullptr, b.expr});
    }
  }
  for (;;) {
    // The best unplaced atom: bonds back to placed atoms, rarity, cycle
    // neighbours, neighbours, then the lowest index.
    uint32_t best = kNoSlot;
    uint32_t bestBack = 0;
    for (uint32_t a = 0; a < patternAtoms_; ++a) {
      if (!atoms[a].known || placed[a]) continue;
      uint32_t back = 0;
      for (const BondInfo& b : bonds)
        if ((b.x == a && placed[b.y]) || (b.y == a && placed[b.x])) ++back;
      if (best == kNoSlot) {
        best = a;
        bestBack = back;
        continue;
      }
      const auto key = [&](uint32_t x, uint32_t xBack) {
        return std::make_tuple(xBack, -share(x));
      };
      if (key(a, back) > key(best, bestBack)) {
        best = a;
        bestBack = back;
      }
    }
    if (out.empty() && !anchored && root != kNoSlot) best = root;
    if (best == kNoSlot) break;
    placed[best] = 1;
    bool extended = false;
    if (bestBack != 0) {
      for (size_t i = 0; i < bonds.size(); ++i) {
        const BondInfo& b = bonds[i];
        if (bondPlaced[i] || !(b.x == best || b.y == best)) continue;
        const uint32_t other = b.x == best ? b.y : b.x;
        if (!placed[other] || other == best) continue;
        bondPlaced[i] = 1;
        out.push_back({KxSubSearchStep::Extend, other, best, atoms[best].slot, b.slot, b.cycle, false, atoms[best].expr,
                       b.expr});
        extended = true;
        break;
      }
    }
    if (!extended)
      out.push_back({KxSubSearchStep::Root, best, 0, atoms[best].slot, kNoSlot, false, false, atoms[best].expr, nullptr});
    for (size_t i = 0; i < bonds.size(); ++i) {
      const BondInfo& b = bonds[i];
      if (bondPlaced[i] || !placed[b.x] || !placed[b.y]) continue;
      bondPlaced[i] = 1;
      out.push_back({KxSubSearchStep::Closure, b.x, b.y, kNoSlot, b.slot, b.cycle, false, nullptr, b.expr});
    }
  }
  return out;
}

// A symmetric pattern maps onto one set of target atoms and bonds in as
// many ways as it has automorphisms (twelve for a six-ring of equal atoms
// and bonds), and a search that fails retries each failure as often. The
// order conditions of Grochow and Kellis keep exactly one mapping of each
// such family: repeatedly, the first atom u whose orbit under the group
// left has other atoms v takes f(u) < f(v) for each of them, and the group
// shrinks to the automorphisms fixing u. The mappings left reach every set
// of target atoms the full search reaches, so counts and answers stay the
// same. Automorphisms here map atoms and bonds only onto equal
// expressions, so a mapping's partners match exactly when it does.
void KxScreenPatternPlan::BreakSymmetry(const KxSubSearchImpl& s) {
  const size_t n = s.patternAtoms.size();
  if (n < 2 || n > 24) return;
  std::vector<uint32_t> atoms(n), colour(n), position(s.pattern.GetMaxAtomIdx(), kNoSlot);
  std::map<std::string, uint32_t> colours;
  for (size_t i = 0; i < n; ++i) {
    const KxAtomBase* a = s.patternAtoms[i];
    std::string key;
    if (!ExprKey(static_cast<const KxQAtomBase*>(a)->GetExpr(), key)) return;
    atoms[i] = a->GetIdx();
    position[a->GetIdx()] = static_cast<uint32_t>(i);
    colour[i] = colours.emplace(std::move(key), static_cast<uint32_t>(colours.size())).first->second;
  }
  std::vector<std::vector<uint32_t>> bondColour(n, std::vector<uint32_t>(n, 0));
  std::map<std::string, uint32_t> bondColours;
  for (const KxBondBase* b : s.patternBonds) {
    std::string key;
    if (!ExprKey(static_cast<const KxQBondBase*>(b)->GetExpr(), key)) return;
    const uint32_t x = position[b->GetBgnIdx()], y = position[b->GetEndIdx()];
    if (x == kNoSlot || y == kNoSlot) return;
    const uint32_t c = bondColours.emplace(std::move(key), static_cast<uint32_t>(bondColours.size() + 1)).first->second;
    bondColour[x][y] = bondColour[y][x] = c;
  }
  std::vector<std::vector<uint32_t>> group;
  if (!Automorphisms(atoms, colour, bondColour, 5000, group) || group.size() < 2) return;
  lessThan_.assign(patternAtoms_, {});
  greaterThan_.assign(patternAtoms_, {});
  for (size_t u = 0; u < n && group.size() > 1; ++u) {
    std::vector<uint8_t> inOrbit(n, 0);
    for (const std::vector<uint32_t>& g : group) inOrbit[g[u]] = 1;
    bool moved = false;
    for (size_t v = 0; v < n; ++v) {
      if (v == u || !inOrbit[v]) continue;
      lessThan_[atoms[u]].push_back(atoms[v]);
      greaterThan_[atoms[v]].push_back(atoms[u]);
      moved = true;
    }
    if (!moved) continue;
    group.erase(std::remove_if(group.begin(), group.end(), [&](const std::vector<uint32_t>& g) { return g[u] != u; }),
                group.end());
  }
  ordered_ = true;
}

bool KxScreenPatternPlan::AddRecursive(const KxExprBase* e) {
  if (!e) return true;
  switch (e->GetType()) {
    case KxExprType::And:
      return AddRecursive(static_cast<const KxAndExpr*>(e)->GetLeft()) &&
             AddRecursive(static_cast<const KxAndExpr*>(e)->GetRight());
    case KxExprType::Or:
      return AddRecursive(static_cast<const KxOrExpr*>(e)->GetLeft()) &&
             AddRecursive(static_cast<const KxOrExpr*>(e)->GetRight());
    case KxExprType::Not:
      return AddRecursive(static_cast<const KxNotExpr*>(e)->GetOperand());
    case KxExprType::Recurs: {
      const KxSubSearch* inner = static_cast<const KxRecursExpr*>(e)->GetSearch();
      // Deeper nesting is evaluated by the general search.
      if (inner && depth_ < 4) recursive_.push_back({e, std::make_unique<KxScreenPatternPlan>(*inner, true, depth_ + 1)});
      return true;
    }
    default:
      return true;
  }
}

bool KxScreenPatternPlan::EvalAtom(KxScreenPatternTarget& t, const KxExprBase* e, uint32_t a) const {
  switch (e->GetType()) {
    case KxExprType::And:
      return EvalAtom(t, static_cast<const KxAndExpr*>(e)->GetLeft(), a) &&
             EvalAtom(t, static_cast<const KxAndExpr*>(e)->GetRight(), a);
    case KxExprType::Or:
      return EvalAtom(t, static_cast<const KxOrExpr*>(e)->GetLeft(), a) ||
             EvalAtom(t, static_cast<const KxOrExpr*>(e)->GetRight(), a);
    case KxExprType::Not:
      return !EvalAtom(t, static_cast<const KxNotExpr*>(e)->GetOperand(), a);
    case KxExprType::Recurs:
      for (const auto& [expr, plan] : recursive_)
        if (expr == e && plan->IsUsable()) return plan->AnchoredMatch(t, a);
      return !e->IsEquivalent(t.atoms_[a]).IsFalse();
    default:
      return !e->IsEquivalent(t.atoms_[a]).IsFalse();
  }
}

bool KxScreenPatternPlan::AtomPasses(KxScreenPatternTarget& t, uint32_t slot, bool flat, const KxExprBase* e,
                                     uint32_t a) const {
  if (slot != kNoSlot) return t.AtomPasses(slot, e, a);
  return flat ? EvalAtom(t, e, a) : !e->IsEquivalent(t.atoms_[a]).IsFalse();
}

bool KxScreenPatternPlan::AnchoredMatch(KxScreenPatternTarget& t, uint32_t a) const {
  // The target atoms left to the anchor, the element pre-screen included,
  // turn most atoms away at one bit test.
  if (!filter_.empty() ? !((AnchorCandidates(t)[a >> 6] >> (a & 63)) & 1) : !PassesPreScreen(t)) return false;
  if (t.degree_[a] < needDegree_[anchor_] || t.cycleDegree_[a] < needCycleDegree_[anchor_] ||
      !AtomPasses(t, anchorSlot_, anchorFlat_, anchorExpr_, a))
    return false;
  if (single_) return true;
  KxScreenPatternRun run(*this, steps_, t, false, t.Frame(depth_));
  run.Place(anchor_, a);
  return run.Search(0);
}

bool KxScreenPatternPlan::PassesPreScreen(const KxScreenPatternTarget& target) const {
  for (const auto& [element, count] : elements_)
    if (target.elementCounts_[element] < count) return false;
  return true;
}

bool KxScreenPatternPlan::ChooseSteps(KxScreenPatternTarget& t, StepSpan& steps) const {
  if (options_.empty()) {
    steps = {steps_.data(), steps_.size()};
    return true;
  }
  const RootOption* best = nullptr;
  uint32_t bestCount = 0;
  for (const RootOption& option : options_) {
    // Ring-size tests cost ring searches on every atom: such a start is
    // taken only as the first option, uncounted.
    if (!option.cheap) {
      if (!best) {
        best = &option;
        bestCount = UINT32_MAX;
      }
      continue;
    }
    uint32_t count = 0;
    if (const int32_t known = t.CandidateCount(option.candidates); known >= 0) {
      count = static_cast<uint32_t>(known);
    } else {
      const uint64_t* pass = t.SlotAtoms(option.slot, option.expr);
      const uint64_t* fit = t.FitAtoms(option.needDegree, option.needCycleDegree);
      for (uint32_t w = 0; w < t.words_; ++w) count += static_cast<uint32_t>(std::popcount(pass[w] & fit[w]));
      t.CandidateCount(option.candidates) = static_cast<int32_t>(count);
    }
    if (count == 0) return false;  // that pattern atom has nowhere to go
    if (!best || count < bestCount) {
      best = &option;
      bestCount = count;
    }
  }
  steps = {optionSteps_.data() + best->stepFirst, best->stepCount};
  return true;
}

const KxScreenRingWalks* KxScreenPatternPlan::SeedWalks(KxScreenPatternTarget& t,
                                                          const std::vector<KxAtomBondSet>* rings) const {
  if (!rings || seed_.empty()) return nullptr;
  return t.Walks(SeedRingSize(), *rings);
}

bool KxScreenPatternPlan::SeededSearch(KxScreenPatternRun& run, const KxScreenRingWalks& walks) const {
  KxScreenPatternTarget& t = run.t;
  const uint32_t n = walks.size;
  const Step* seed = seed_.data();
  const Step& closing = seed_[n];
  // Per position, the atoms that pass its expression and have its
  // neighbours, as bit words (null: tested atom by atom).
  const uint64_t* pass[kMaxSeedRing + 1];
  const uint64_t* fit[kMaxSeedRing + 1];
  for (uint32_t i = 0; i < n; ++i) {
    pass[i] = seed[i].whole ? t.SlotAtoms(seed[i].atomSlot, seed[i].atomExpr) : nullptr;
    fit[i] = seed[i].whole ? t.FitAtoms(seed[i].needDegree, seed[i].needCycleDegree) : nullptr;
  }
  // Whether target atom `a` may take the atom of seed position `i`.
  const auto takes = [&](uint32_t i, uint32_t a) {
    const Step& st = seed[i];
    if (pass[i]) {
      const uint32_t w = a >> 6;
      if (!(((pass[i][w] & fit[i][w] & ~run.f.used[w]) >> (a & 63)) & 1)) return false;
      return run.InOrder(st, a);
    }
    return !run.Used(a) && KxScreenPatternRun::Fits(t, st, a) && run.InOrder(st, a) &&
           AtomPasses(t, st.atomSlot, st.flat, st.atomExpr, a);
  };
  for (uint32_t r = 0; r < walks.count; ++r) {
    const uint32_t* w = walks.atoms.data() + size_t{r} * n;
    const uint32_t* b = walks.bonds.data() + size_t{r} * n;
    for (uint32_t s = 0; s < n; ++s) {
      if (!takes(0, w[s])) continue;
      for (const uint32_t back : {0u, 1u}) {
        // Round the ring forwards (bond k joins atoms k and k + 1) or
        // backwards.
        if (run.budget && !run.budget->Spend(1)) return false;
        if (run.unique && limit_ != 0 && run.f.sets.Size() == limit_) return false;
        run.Place(seed[0].first, w[s]);
        uint32_t placed = 1, k = s;
        for (; placed < n; ++placed) {
          const uint32_t next = back ? (k == 0 ? n - 1 : k - 1) : (k + 1 == n ? 0 : k + 1);
          const Step& st = seed[placed];
          if (!takes(placed, w[next]) || !t.BondPasses(st.bondSlot, st.bondExpr, back ? b[next] : b[k])) break;
          run.Place(st.second, w[next]);
          k = next;
        }
        bool found = false;
        if (placed == n && t.BondPasses(closing.bondSlot, closing.bondExpr, back ? b[s] : b[k])) found = run.Search(0);
        for (uint32_t i = 0; i < placed; ++i) {
          const uint32_t atom = i == 0 ? seed[0].first : seed[i].second;
          run.Unplace(atom, run.f.map[atom]);
        }
        if (found && !run.unique) return true;
      }
    }
  }
  return false;
}

void KxScreenPatternPlan::Prefetch() const {
  // Asked for together, the first cache lines arrive together rather than
  // one after another.
  __builtin_prefetch(elements_.data());
  __builtin_prefetch(options_.data());
  __builtin_prefetch(optionSteps_.data());
  __builtin_prefetch(steps_.data());
  __builtin_prefetch(seed_.data());
  __builtin_prefetch(seedRest_.data());
  __builtin_prefetch(orderConditions_.data());
}

bool KxScreenPatternPlan::SingleMatch(KxScreenPatternTarget& target, const std::vector<KxAtomBondSet>* rings) const {
  if (target.atoms_.empty() || !PassesPreScreen(target)) return false;
  StepSpan steps;
  if (!ChooseSteps(target, steps)) return false;
  if (const KxScreenRingWalks* walks = SeedWalks(target, rings)) {
    KxScreenPatternRun run(*this, seedRest_, target, false, target.Frame(depth_));
    return SeededSearch(run, *walks);
  }
  KxScreenPatternRun run(*this, steps, target, false, target.Frame(depth_));
  return run.Search(0);
}

uint32_t KxScreenPatternPlan::CountUnique(KxScreenPatternTarget& target,
                                          const std::vector<KxAtomBondSet>* rings) const {
  if (target.atoms_.empty() || !PassesPreScreen(target)) return 0;
  StepSpan steps;
  if (!ChooseSteps(target, steps)) return 0;
  if (const KxScreenRingWalks* walks = SeedWalks(target, rings)) {
    KxScreenPatternRun run(*this, seedRest_, target, true, target.Frame(depth_));
    SeededSearch(run, *walks);
    return static_cast<uint32_t>(run.f.sets.Size());
  }
  KxScreenPatternRun run(*this, steps, target, true, target.Frame(depth_));
  run.Search(0);
  return static_cast<uint32_t>(run.f.sets.Size());
}

const KxScreenRingWalks* KxScreenPatternTarget::Walks(uint32_t size, const std::vector<KxAtomBondSet>& rings) {
  if (size >= walks_.size()) walks_.resize(size + size_t{1});
  std::unique_ptr<KxScreenRingWalks>& kept = walks_[size];
  if (kept && kept->from == &rings) return kept->usable ? kept.get() : nullptr;
  if (!kept) kept = std::make_unique<KxScreenRingWalks>();
  KxScreenRingWalks& w = *kept;
  w.from = &rings;
  w.usable = false;
  w.size = size;
  w.count = static_cast<uint32_t>(rings.size());
  w.atoms.clear();
  w.bonds.clear();
  if (parallel_) return nullptr;
  std::vector<uint64_t> in(words_, 0);
  for (const KxAtomBondSet& ring : rings) {
    if (ring.Atoms().size() != size || ring.Bonds().size() != size) return nullptr;
    for (const KxAtomBase* a : ring.Atoms()) {
      if (!a || a->GetIdx() >= atomPosition_.size() || atomPosition_[a->GetIdx()] == kNoSlot) return nullptr;
      const uint32_t x = atomPosition_[a->GetIdx()];
      w.atoms.push_back(x);
      in[x >> 6] |= uint64_t{1} << (x & 63);
    }
    for (const KxBondBase* b : ring.Bonds()) {
      if (!b || b->GetIdx() >= bondPosition_.size() || bondPosition_[b->GetIdx()] == kNoSlot) return nullptr;
      w.bonds.push_back(bondPosition_[b->GetIdx()]);
    }
    // A bond between two of its atoms other than the walk's (a chord)
    // would let other walks round the same atoms, which the list leaves
    // out.
    uint32_t inside = 0;
    for (size_t k = w.atoms.size() - size; k < w.atoms.size(); ++k) {
      const uint32_t x = w.atoms[k];
      for (uint32_t i = nbrStart_[x]; i < nbrStart_[x + 1]; ++i) inside += (in[nbrs_[i].atom >> 6] >> (nbrs_[i].atom & 63)) & 1;
      in[x >> 6] &= ~(uint64_t{1} << (x & 63));
    }
    if (inside != size) return nullptr;
  }
  w.usable = true;
  return &w;
}

KxScreenPatternFrame& KxScreenPatternTarget::Frame(uint32_t depth) {
  while (frames_.size() <= depth) frames_.push_back(std::make_unique<KxScreenPatternFrame>());
  return *frames_[depth];
}

KxScreenPatternTarget::~KxScreenPatternTarget() = default;

const uint64_t* KxScreenPatternTarget::SlotAtomsSlow(uint32_t slot, const KxExprBase* expr) {
  if (slot >= slotAtomsKnown_.size()) slotAtomsKnown_.resize(slot + size_t{16}, nullptr);
  if (const uint64_t* known = slotAtomsKnown_[slot]) return known;
  // Searches hold one slot's bits while deeper steps ask for others, so
  // bits once made never move: the slots there were when the target was
  // made share one block, later ones get a block each.
  uint64_t* bits;
  if (size_t{slot} * words_ < slotAtoms_.size()) {
    bits = &slotAtoms_[size_t{slot} * words_];
  } else {
    const size_t later = slot - slotAtoms_.size() / words_;
    if (later >= laterSlotAtoms_.size()) laterSlotAtoms_.resize(later + 16);
    laterSlotAtoms_[later] = std::make_unique<uint64_t[]>(words_);
    bits = laterSlotAtoms_[later].get();
  }
  const bool any = expr->GetType() == KxExprType::Const;  // '*' takes every atom
  for (uint32_t a = 0; a < atoms_.size(); ++a)
    if (any || AtomPasses(slot, expr, a)) bits[a >> 6] |= uint64_t{1} << (a & 63);
  slotAtomsKnown_[slot] = bits;
  return bits;
}

const uint64_t* KxScreenPatternTarget::FitAtomsSlow(uint32_t needDegree, uint32_t needCycleDegree) {
  const uint32_t key = std::min(needDegree, 15u) * 16 + std::min(needCycleDegree, 15u);
  if (fitAtoms_.empty()) fitAtoms_.assign(256 * size_t{words_} + 256, 0);  // the bits, then a known flag per key
  uint64_t* bits = &fitAtoms_[size_t{key} * words_];
  uint64_t& known = fitAtoms_[256 * size_t{words_} + key];
  if (!known) {
    for (uint32_t a = 0; a < atoms_.size(); ++a)
      if (degree_[a] >= needDegree && cycleDegree_[a] >= needCycleDegree) bits[a >> 6] |= uint64_t{1} << (a & 63);
    known = 1;
  }
  return bits;
}

KxScreenPatternTarget::KxScreenPatternTarget(const KxMolBase& mol) : elementCounts_(kElementSlots, 0) {
  const std::vector<KxAtomBase*>* atoms = DirectAtoms(mol);
  if (!atoms || atoms->size() >= kGridSize) return;
  atoms_ = *atoms;
  std::vector<uint32_t>& position = atomPosition_;
  position.assign(mol.GetMaxAtomIdx(), kNoSlot);
  for (uint32_t i = 0; i < atoms_.size(); ++i) {
    const KxAtomBase* a = atoms_[i];
    if (!a || a->GetType() != KxMolTypeHashes::Atom || a->GetIdx() >= position.size()) return;
    position[a->GetIdx()] = i;
    const uint32_t n = a->GetAtomicNum();
    if (n < kElementSlots) ++elementCounts_[n];
  }
  std::vector<uint32_t>& bondPosition = bondPosition_;
  bondPosition.assign(mol.GetMaxBondIdx(), kNoSlot);
  nbrStart_.reserve(atoms_.size() + 1);
  for (const KxAtomBase* a : atoms_) {
    nbrStart_.push_back(static_cast<uint32_t>(nbrs_.size()));
    const auto& graphAtom = static_cast<const KxAtomTmplt<KxAtomBaseImpl>&>(*a);
    const bool skipDeleted = graphAtom.GetDeletedBondCount() != 0;
    for (KxBondBase* bond : graphAtom.GetBondList()) {
      if (!bond) break;
      if (skipDeleted && bond->IsDeleted()) continue;
      const KxAtomBase* nbr = bond->GetNbr(a);
      // A neighbour outside the list would be a broken graph: the general
      // search decides what happens there.
      if (!nbr || nbr->GetIdx() >= position.size() || position[nbr->GetIdx()] == kNoSlot ||
          bond->GetIdx() >= bondPosition.size())
        return;
      uint32_t& b = bondPosition[bond->GetIdx()];
      if (b == kNoSlot) {
        b = static_cast<uint32_t>(bonds_.size());
        bonds_.push_back(bond);
      }
      nbrs_.push_back({position[nbr->GetIdx()], b});
    }
  }
  nbrStart_.push_back(static_cast<uint32_t>(nbrs_.size()));
  const uint32_t n = static_cast<uint32_t>(atoms_.size());
  words_ = n / 64 + 1;
  std::vector<uint32_t> ends(2 * bonds_.size(), 0);
  for (uint32_t a = 0; a < n; ++a)
    for (uint32_t i = nbrStart_[a]; i < nbrStart_[a + 1]; ++i) {
      ends[2 * size_t{nbrs_[i].bond}] = a;
      ends[2 * size_t{nbrs_[i].bond} + 1] = nbrs_[i].atom;
    }
  bondOnCycle_ = CycleEdges(n, ends);
  nbrMask_.assign(size_t{n} * words_, 0);
  for (uint32_t a = 0; a < n; ++a)
    for (uint32_t i = nbrStart_[a]; i < nbrStart_[a + 1]; ++i)
      nbrMask_[size_t{a} * words_ + (nbrs_[i].atom >> 6)] |= uint64_t{1} << (nbrs_[i].atom & 63);
  atomSlots_ = SlotTable::Get().Count(false) + 16;
  atomPasses_.assign(size_t{atomSlots_} * n, -1);
  slotAtoms_.assign(size_t{atomSlots_} * words_, 0);
  bondSlots_ = SlotTable::Get().Count(true) + 16;
  bondPasses_.assign(size_t{bondSlots_} * bonds_.size(), -1);
  candidateCounts_.assign(CandidateTable::Get().Count() + size_t{64}, -1);
  degree_.assign(n, 0);
  cycleDegree_.assign(n, 0);
  for (uint32_t a = 0; a < n; ++a)
    for (uint32_t i = nbrStart_[a]; i < nbrStart_[a + 1]; ++i) {
      // Distinct neighbours only: the pattern side counts them so too.
      bool seen = false, seenOnCycle = false;
      for (uint32_t j = nbrStart_[a]; j < i; ++j)
        if (nbrs_[j].atom == nbrs_[i].atom) {
          seen = true;
          seenOnCycle = seenOnCycle || bondOnCycle_[nbrs_[j].bond];
        }
      if (!seen) ++degree_[a];
      parallel_ = parallel_ || seen;
      if (bondOnCycle_[nbrs_[i].bond] && !seenOnCycle) ++cycleDegree_[a];
    }
  usable_ = true;
}

bool KxScreenPatternTarget::AtomPassesSlow(uint32_t slot, const KxExprBase* expr, uint32_t a) {
  if (slot == kNoSlot) return !expr->IsEquivalent(atoms_[a]).IsFalse();
  if (slot >= atomSlots_) {
    atomSlots_ = slot + 16;
    atomPasses_.resize(size_t{atomSlots_} * atoms_.size(), -1);
  }
  int8_t& known = atomPasses_[size_t{slot} * atoms_.size() + a];
  if (known < 0) known = expr->IsEquivalent(atoms_[a]).IsFalse() ? 0 : 1;
  return known != 0;
}

bool KxScreenPatternTarget::BondPassesSlow(uint32_t slot, const KxExprBase* expr, uint32_t b) {
  if (slot == kNoSlot) return !expr->IsEquivalent(bonds_[b]).IsFalse();
  if (slot >= bondSlots_) {
    bondSlots_ = slot + 16;
    bondPasses_.resize(size_t{bondSlots_} * bonds_.size(), -1);
  }
  int8_t& known = bondPasses_[size_t{slot} * bonds_.size() + b];
  if (known < 0) known = expr->IsEquivalent(bonds_[b]).IsFalse() ? 0 : 1;
  return known != 0;
}

}  // namespace KxChem
