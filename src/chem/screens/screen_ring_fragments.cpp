#include "chem/screens/screen_ring_fragments.h"

#include <algorithm>
#include <memory>

#include "chem/molecule/geometry.h"
#include "chem/perception/aromaticity.h"
#include "chem/query/expr_analysis.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_paths.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/screens_internal.h"

namespace KxChem {

using screens_internal::CountIf;
using screens_internal::ForEach;
using screens_internal::QueryAtomOf;

namespace {

class InBonds final : public KxUnaryPredicate<KxBondBase> {
 public:
  explicit InBonds(std::vector<const KxBondBase*> bonds) : bonds_(std::move(bonds)) {}
  bool operator()(const KxBondBase& b) const override {
    return std::find(bonds_.begin(), bonds_.end(), &b) != bonds_.end();
  }
  InBonds* CreateCopy() const override { return new InBonds(*this); }

 private:
  std::vector<const KxBondBase*> bonds_;
};

std::vector<const KxAtomBase*> PathAtoms(const KxAtomBase* from, const KxAtomBase* to,
                                         const KxUnaryPredicate<KxBondBase>& avoided) {
  std::vector<const KxAtomBase*> path;
  ForEach(KxGetPathAtoms(from, to, avoided), [&](const KxAtomBase& a) { path.push_back(&a); });
  return path;
}

// How the two sides read an atom: the element it has (molecule) or
// requires (query, 0 when open), and whether it is hetero for sure.
struct MoleculeFragmentSide {
  static constexpr int kId = 0;
  static uint32_t Element(const KxAtomBase& a) { return a.GetAtomicNum(); }
  static bool Hetero(const KxAtomBase& a) { return !a.IsCarbon() && !a.IsHydrogen(); }
};

struct QueryFragmentSide {
  static constexpr int kId = 1;
  static uint32_t Element(const KxAtomBase& a) {
    const KxQAtomBase* q = QueryAtomOf(&a);
    uint32_t value = 0;
    return q && KxExprRequiredElement(q->GetExpr(), value).IsTrue() ? value : 0;
  }
  static bool Hetero(const KxAtomBase& a) {
    const KxQAtomBase* q = QueryAtomOf(&a);
    return q && q->GetExpr() && KxExprWithinElementSet(q->GetExpr(), screens_internal::ElementsNotHC(), true).IsTrue();
  }
};

// The parts of one labelling as the fragment tests walk them: neighbour
// lists by atom index in bond-list order, each part's atoms and branch atoms
// in atom order, and per start atom the breadth-first tree of its part. The
// shortest path a breadth-first search stopping at the end atom takes is the
// path to that atom in the full tree (an atom's predecessor is fixed when it
// is first reached), so every pair from one start shares one tree, and
// within a molecule scope all the tests of one labelling share them all.
// The answers the tests ask again per fragment length and per element are
// kept too: each branch pair's path test, and what each part atom's end
// neighbours hold.
class FragmentGraph final : public KxScreenScopeItem {
 public:
  struct PartAtoms {
    uint32_t size = 0;
    std::vector<const KxAtomBase*> atoms, branches;
  };
  // What the end neighbours of a part atom hold, read by one side: a bit
  // per element below 64 (0, an open query element, included), and
  // whether one is hetero for sure; with the atom's own element.
  struct Ends {
    uint64_t elements = 0;
    bool hetero = false;
    uint32_t element = 0;
  };
  static constexpr uint32_t kMaskedElements = 64;
  // Path test of a branch pair not yet taken.
  static constexpr uint8_t kUntested = 0, kPasses = 1, kFails = 2;

  FragmentGraph(const KxMolBase& mol, uint32_t partCount, const std::vector<unsigned>& atomParts,
                const std::vector<unsigned>& bondParts)
      : partCount_(partCount),
        atomParts_(atomParts),
        bondParts_(bondParts),
        n_(mol.GetMaxAtomIdx()),
        atoms_(n_, nullptr),
        first_(n_ + 1, 0),
        parts_(partCount + size_t{1}),
        trees_(n_),
        treePart_(n_, 0) {
    const auto addToPart = [&](const KxAtomBase& a, uint32_t heavyDegree) {
      const uint32_t x = a.GetIdx();
      atoms_[x] = &a;
      const unsigned p = x < atomParts.size() ? atomParts[x] : 0;
      if (p < 1 || p > partCount) return;
      PartAtoms& part = parts_[p];
      ++part.size;
      part.atoms.push_back(&a);
      if (heavyDegree != 2) part.branches.push_back(&a);
    };
    // The scope's flat graph lists the same neighbours in the same order.
    if (const KxScreenAtomGraph* g = KxScreenKeptAtomGraph(mol); g && g->first.size() == n_ + size_t{1}) {
      first_ = g->first;
      steps_.reserve(g->steps.size());
      for (const KxScreenAtomGraph::Step& s : g->steps) steps_.push_back({s.atom, s.bond->GetIdx()});
      for (uint32_t x = 0; x < n_; ++x)
        if (g->present[x]) addToPart(*g->atom[x], g->heavyDegree[x]);
      return;
    }
    std::vector<std::vector<Step>> lists(n_);
    ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) {
      const uint32_t x = a.GetIdx();
      if (x >= n_) return;
      ForEach(a.GetBonds(), [&](const KxBondBase& b) {
        const KxAtomBase* y = b.GetNbr(&a);
        if (y && y->GetIdx() < n_) lists[x].push_back({y->GetIdx(), b.GetIdx()});
      });
      addToPart(a, a.GetHvyDegree());
    });
    for (uint32_t x = 0; x < n_; ++x) first_[x + 1] = first_[x] + static_cast<uint32_t>(lists[x].size());
    steps_.reserve(first_[n_]);
    for (const std::vector<Step>& l : lists) steps_.insert(steps_.end(), l.begin(), l.end());
  }

  bool Same(uint32_t partCount, const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts) const {
    return partCount == partCount_ && atomParts == atomParts_ && bondParts == bondParts_;
  }
  const PartAtoms& Part(unsigned p) const { return parts_[p]; }

  // KxScreenRingFragmentPathTest within part `part` (bonds of other parts
  // avoided).
  bool PathTest(const KxAtomBase& first, const KxAtomBase& second, unsigned part, uint32_t ringSize,
                uint32_t wanted) {
    const uint32_t f = first.GetIdx(), s = second.GetIdx();
    if (f >= n_ || s >= n_) return wanted == 0;
    if (trees_[f].empty() || treePart_[f] != part) {
      Search(f, part, nullptr, n_, trees_[f]);
      treePart_[f] = part;
    }
    PathTo(trees_[f], f, s);
    const size_t c = path_.size();
    if (c == wanted) return true;
    if (c == 0 || c > wanted || wanted < 4 || ringSize < 6) return false;
    used_.clear();
    for (size_t i = 0; i + 1 < c; ++i) used_.push_back(BondBetween(path_[i], path_[i + 1]));
    Search(f, part, &used_, s, scratch_);
    PathTo(scratch_, f, s);
    return path_.size() == wanted;
  }

  // The kept path tests of the branch pairs (i < j, in order) of `part`,
  // kUntested until taken; empty for a part with more pairs than are kept
  // (a byte per pair grows with the square of the branches, whatever few
  // pairs the budget lets a walk test), whose pairs are tested afresh.
  std::vector<uint8_t>& PairTests(unsigned part, uint32_t ringSize, uint32_t wanted) {
    PairTestSet* found = nullptr;
    for (PairTestSet& set : pairTests_)
      if (set.ringSize == ringSize && set.wanted == wanted) found = &set;
    if (!found) {
      found = &pairTests_.emplace_back();
      found->ringSize = ringSize;
      found->wanted = wanted;
      found->parts.resize(parts_.size());
    }
    std::vector<uint8_t>& tests = found->parts[part];
    const size_t b = parts_[part].branches.size();
    const size_t pairs = b * (b - (b > 0 ? 1 : 0)) / 2;
    if (tests.empty() && pairs <= kKeptPairs) tests.assign(pairs, kUntested);
    return tests;
  }

  // The end neighbours of each part atom by index as `Side` reads them:
  // the neighbours outside the part when the part is a single ring of
  // `ringSize` atoms, else all.
  template <class Side>
  const std::vector<Ends>& EndsOf(uint32_t ringSize) {
    if (endsSide_ == Side::kId && endsRingSize_ == ringSize) return ends_;
    endsSide_ = Side::kId;
    endsRingSize_ = ringSize;
    ends_.assign(n_, Ends{});
    for (unsigned p = 1; p < parts_.size(); ++p)
      for (const KxAtomBase* a : parts_[p].atoms) {
        Ends& e = ends_[a->GetIdx()];
        e.element = Side::Element(*a);
        AnyEnd(a->GetIdx(), p, ringSize, [&](const KxAtomBase& y) {
          const uint32_t ey = Side::Element(y);
          if (ey < kMaskedElements) e.elements |= uint64_t{1} << ey;
          e.hetero = e.hetero || Side::Hetero(y);
          return false;
        });
      }
    return ends_;
  }
  // Whether an end neighbour of part atom `x` (of part `part`) has
  // `element` as `Side` reads it; elements beyond the mask are looked up.
  template <class Side>
  bool EndHas(const std::vector<Ends>& ends, uint32_t x, unsigned part, uint32_t ringSize, uint32_t element) const {
    if (element < kMaskedElements) return (ends[x].elements >> element) & 1u;
    return AnyEnd(x, part, ringSize, [element](const KxAtomBase& y) { return Side::Element(y) == element; });
  }

 private:
  struct Step {
    uint32_t atom, bond;
  };
  struct PairTestSet {
    uint32_t ringSize = 0, wanted = 0;
    std::vector<std::vector<uint8_t>> parts;
  };
  static constexpr int32_t kUnreached = -1;
  static constexpr size_t kKeptPairs = size_t{1} << 16;

  // Whether `test` holds for an end neighbour of part atom `x` (of part
  // `part`), as EndsOf picks them; the neighbours after the first it holds
  // for are not tested.
  template <class Test>
  bool AnyEnd(uint32_t x, unsigned part, uint32_t ringSize, const Test& test) const {
    const bool singleRing = parts_[part].size == ringSize;
    for (uint32_t k = first_[x]; k < first_[x + 1]; ++k) {
      const uint32_t y = steps_[k].atom;
      if (!atoms_[y] || (singleRing && y < atomParts_.size() && atomParts_[y] == part)) continue;
      if (test(*atoms_[y])) return true;
    }
    return false;
  }

  bool Outside(uint32_t bond, unsigned part) const { return bond >= bondParts_.size() || bondParts_[bond] != part; }

  // The first bond in `x`'s list to `y` (the atom's own bond lookup).
  uint32_t BondBetween(uint32_t x, uint32_t y) const {
    for (uint32_t k = first_[x]; k < first_[x + 1]; ++k)
      if (steps_[k].atom == y) return steps_[k].bond;
    return UINT32_MAX;
  }

  // Breadth first from `from` over the bonds of `part` not in `avoided`,
  // predecessors into `pred`; stops once `stop` is taken from the queue. A
  // second bond to a neighbour whose first bond was refused is refused too.
  void Search(uint32_t from, unsigned part, const std::vector<uint32_t>* avoided, uint32_t stop,
              std::vector<int32_t>& pred) {
    pred.assign(n_, kUnreached);
    pred[from] = static_cast<int32_t>(from);
    queue_.assign(1, from);
    for (size_t head = 0; head < queue_.size(); ++head) {
      const uint32_t x = queue_[head];
      if (x == stop) break;
      refused_.clear();
      for (uint32_t k = first_[x]; k < first_[x + 1]; ++k) {
        const auto [y, bond] = steps_[k];
        if (pred[y] != kUnreached) continue;
        if (std::find(refused_.begin(), refused_.end(), y) != refused_.end()) continue;
        if (Outside(bond, part) || (avoided && std::find(avoided->begin(), avoided->end(), bond) != avoided->end())) {
          refused_.push_back(y);
          continue;
        }
        pred[y] = static_cast<int32_t>(x);
        queue_.push_back(y);
      }
    }
  }

  // The atoms from `from` to `to` along `pred`, or none when `to` was not
  // reached.
  void PathTo(const std::vector<int32_t>& pred, uint32_t from, uint32_t to) {
    path_.clear();
    if (pred[to] == kUnreached) return;
    for (uint32_t a = to;; a = static_cast<uint32_t>(pred[a])) {
      path_.push_back(a);
      if (a == from) break;
    }
    std::reverse(path_.begin(), path_.end());
  }

  uint32_t partCount_;
  std::vector<unsigned> atomParts_, bondParts_;
  uint32_t n_;
  std::vector<const KxAtomBase*> atoms_;  // by atom index
  std::vector<uint32_t> first_;           // steps of atom x: first_[x] to first_[x + 1]
  std::vector<Step> steps_;
  std::vector<PartAtoms> parts_;
  std::vector<std::vector<int32_t>> trees_;
  std::vector<unsigned> treePart_;
  std::vector<uint32_t> queue_, refused_, path_, used_;
  std::vector<int32_t> scratch_;
  std::vector<PairTestSet> pairTests_;
  std::vector<Ends> ends_;
  int endsSide_ = -1;
  uint32_t endsRingSize_ = 0;
};

// The fragment graph of a labelling: the one a molecule scope keeps for
// the ring size (made and kept on first use), else `local`.
FragmentGraph& GraphFor(const KxMolBase& mol, uint32_t ringSize, uint32_t partCount,
                        const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts,
                        std::unique_ptr<FragmentGraph>& local) {
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  if (scope && ringSize < KxScreenMoleculeScope::kFragmentSlots) {
    auto* kept = dynamic_cast<FragmentGraph*>(scope->FindItem(ringSize));
    if (kept && kept->Same(partCount, atomParts, bondParts)) return *kept;
    auto made = std::make_unique<FragmentGraph>(mol, partCount, atomParts, bondParts);
    FragmentGraph& graph = *made;
    scope->KeepItem(ringSize, std::move(made));
    return graph;
  }
  local = std::make_unique<FragmentGraph>(mol, partCount, atomParts, bondParts);
  return *local;
}

// One part as the fragment functions see it.
struct Part {
  unsigned number;
  const FragmentGraph::PartAtoms& atoms;
  FragmentGraph& graph;

  bool PathTest(const KxAtomBase& first, const KxAtomBase& second, uint32_t ringSize, uint32_t wanted) const {
    return graph.PathTest(first, second, number, ringSize, wanted);
  }
};

// Calls `fn(part)` for parts 1..partCount until it returns true.
template <class Fn>
bool ForEachPart(const KxMolBase& mol, uint32_t ringSize, uint32_t partCount, const std::vector<unsigned>& atomParts,
                 const std::vector<unsigned>& bondParts, Fn fn) {
  if (partCount == 0) return false;
  std::unique_ptr<FragmentGraph> local;
  FragmentGraph& graph = GraphFor(mol, ringSize, partCount, atomParts, bondParts, local);
  for (unsigned p = 1; p <= partCount; ++p)
    if (fn(Part{p, graph.Part(p), graph})) return true;
  return false;
}

// Each path test searches the part breadth first: the part's size is
// spent from the thread's search budget, and the walks stop when that runs
// out (the screen being made then answers for the loss). A kept test is
// spent for again, so the budget runs out where it would without the kept
// answers.
bool AffordPathTest(KxSubSearchBudget* budget, const Part& part) { return !budget || budget->Spend(part.atoms.size); }

// Calls `fn(b1, b2)` for the branch pairs of a part joined by a fragment
// of n bonds, until it returns true.
template <class Fn>
bool ForEachFragment(const Part& part, uint32_t n, uint32_t ringSize, Fn fn) {
  KxSubSearchBudget* budget = KxSubSearchBudget::Current();
  const auto& b = part.atoms.branches;
  std::vector<uint8_t>& tests = part.graph.PairTests(part.number, ringSize, n + 1);
  size_t k = 0;
  for (size_t i = 0; i < b.size(); ++i)
    for (size_t j = i + 1; j < b.size(); ++j, ++k) {
      if (!AffordPathTest(budget, part)) return false;
      uint8_t fresh = FragmentGraph::kUntested;
      uint8_t& t = tests.empty() ? fresh : tests[k];
      if (t == FragmentGraph::kUntested)
        t = part.PathTest(*b[i], *b[j], ringSize, n + 1) ? FragmentGraph::kPasses : FragmentGraph::kFails;
      if (t == FragmentGraph::kPasses && fn(*b[i], *b[j])) return true;
    }
  return false;
}

template <class Side>
bool ElementTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t elementA, uint32_t elementB,
                 uint32_t partCount, const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts) {
  KxSubSearchBudget* budget = KxSubSearchBudget::Current();
  return ForEachPart(mol, ringSize, partCount, atomParts, bondParts, [&](const Part& part) {
    const auto& info = part.graph.EndsOf<Side>(ringSize);
    std::vector<const KxAtomBase*> ends;
    for (const KxAtomBase* a : part.atoms.atoms)
      if (info[a->GetIdx()].element == elementA) ends.push_back(a);
    for (const KxAtomBase* b : part.atoms.branches) {
      const bool endB = part.graph.EndHas<Side>(info, b->GetIdx(), part.number, ringSize, elementB);
      for (const KxAtomBase* e : ends)
        if (AffordPathTest(budget, part) && endB && part.PathTest(*b, *e, ringSize, n + 1)) return true;
    }
    return false;
  });
}

template <class Side>
bool HeteroTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t partCount,
                const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts) {
  return ForEachPart(mol, ringSize, partCount, atomParts, bondParts, [&](const Part& part) {
    const auto& info = part.graph.EndsOf<Side>(ringSize);
    return ForEachFragment(part, n, ringSize, [&](const KxAtomBase& b1, const KxAtomBase& b2) {
      return info[b1.GetIdx()].hetero && info[b2.GetIdx()].hetero;
    });
  });
}

// An end neighbour of b1 of a determined element (not 0) and one of b2
// make the pair (A, B) in either order.
template <class Side>
bool ElementPairTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t elementA, uint32_t elementB,
                     uint32_t partCount, const std::vector<unsigned>& atomParts,
                     const std::vector<unsigned>& bondParts) {
  return ForEachPart(mol, ringSize, partCount, atomParts, bondParts, [&](const Part& part) {
    const auto& info = part.graph.EndsOf<Side>(ringSize);
    const auto has = [&](const KxAtomBase& a, uint32_t element) {
      return part.graph.EndHas<Side>(info, a.GetIdx(), part.number, ringSize, element);
    };
    return ForEachFragment(part, n, ringSize, [&](const KxAtomBase& b1, const KxAtomBase& b2) {
      return (elementA != 0 && has(b1, elementA) && has(b2, elementB)) ||
             (elementB != 0 && has(b1, elementB) && has(b2, elementA));
    });
  });
}

}  // namespace

bool KxScreenRingFragmentPathTest(const KxAtomBase* first, const KxAtomBase* second,
                                  const KxUnaryPredicate<KxBondBase>& avoided, uint32_t ringSize, uint32_t wanted) {
  const std::vector<const KxAtomBase*> path = PathAtoms(first, second, avoided);
  const size_t c = path.size();
  if (c == wanted) return true;
  if (c == 0 || c > wanted || wanted < 4 || ringSize < 6) return false;
  std::vector<const KxBondBase*> used;
  for (size_t i = 0; i + 1 < c; ++i) used.push_back(path[i]->GetBond(path[i + 1]));
  return PathAtoms(first, second, KxSystem::KxOr<KxBondBase>(avoided, InBonds(std::move(used)))).size() == wanted;
}

uint32_t KxScreenRingFragmentWalk(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t partCount,
                                  const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts) {
  uint32_t total = 0;
  ForEachPart(mol, ringSize, partCount, atomParts, bondParts, [&](const Part& part) {
    ForEachFragment(part, n, ringSize, [&](const KxAtomBase&, const KxAtomBase&) {
      ++total;
      return false;
    });
    return false;
  });
  return total;
}

bool KxScreenRingFragmentWalkEntry(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t partCount,
                                   const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts) {
  return KxScreenRingFragmentWalk(mol, n, ringSize, partCount, atomParts, bondParts) != 0;
}

bool KxScreenRingFragmentElementTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t elementA,
                                     uint32_t elementB, uint32_t partCount, const std::vector<unsigned>& atomParts,
                                     const std::vector<unsigned>& bondParts) {
  return ElementTest<MoleculeFragmentSide>(mol, n, ringSize, elementA, elementB, partCount, atomParts, bondParts);
}

bool KxScreenQueryRingFragmentElementTest(const KxQMolBase& query, uint32_t n, uint32_t ringSize,
                                          uint32_t elementA, uint32_t elementB, uint32_t partCount,
                                          const std::vector<unsigned>& atomParts,
                                          const std::vector<unsigned>& bondParts) {
  return ElementTest<QueryFragmentSide>(query, n, ringSize, elementA, elementB, partCount, atomParts, bondParts);
}

bool KxScreenRingFragmentHeteroTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t partCount,
                                    const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts) {
  return HeteroTest<MoleculeFragmentSide>(mol, n, ringSize, partCount, atomParts, bondParts);
}

bool KxScreenQueryRingFragmentHeteroTest(const KxQMolBase& query, uint32_t n, uint32_t ringSize, uint32_t partCount,
                                         const std::vector<unsigned>& atomParts,
                                         const std::vector<unsigned>& bondParts) {
  return HeteroTest<QueryFragmentSide>(query, n, ringSize, partCount, atomParts, bondParts);
}

bool KxScreenRingFragmentElementPairTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t elementA,
                                         uint32_t elementB, uint32_t partCount,
                                         const std::vector<unsigned>& atomParts,
                                         const std::vector<unsigned>& bondParts) {
  if (KxIsGridShapedMolecule(mol)) return false;
  return ElementPairTest<MoleculeFragmentSide>(mol, n, ringSize, elementA, elementB, partCount, atomParts, bondParts);
}

bool KxScreenQueryRingFragmentElementPairTest(const KxQMolBase& query, uint32_t n, uint32_t ringSize,
                                              uint32_t elementA, uint32_t elementB, uint32_t partCount,
                                              const std::vector<unsigned>& atomParts,
                                              const std::vector<unsigned>& bondParts) {
  return ElementPairTest<QueryFragmentSide>(query, n, ringSize, elementA, elementB, partCount, atomParts, bondParts);
}

}  // namespace KxChem
