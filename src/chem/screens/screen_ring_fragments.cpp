#include "chem/screens/screen_ring_fragments.h"

#include <algorithm>
#include <memory>

#include "chem/molecule/geometry.h"
#include "chem/perception/aromaticity.h"
#include "chem/query/expr_analysis.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen_bits.h"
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
  static uint32_t Element(const KxAtomBase& a) { return a.GetAtomicNum(); }
  static bool Hetero(const KxAtomBase& a) { return !a.IsCarbon() && !a.IsHydrogen(); }
};

struct QueryFragmentSide {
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
class FragmentGraph final : public KxScreenScopeItem {
 public:
  struct PartAtoms {
    uint32_t size = 0;
    std::vector<const KxAtomBase*> atoms, branches;
  };

  FragmentGraph(const KxMolBase& mol, uint32_t partCount, const std::vector<unsigned>& atomParts,
                const std::vector<unsigned>& bondParts)
      : partCount_(partCount),
        atomParts_(atomParts),
        bondParts_(bondParts),
        n_(mol.GetMaxAtomIdx()),
        first_(n_ + 1, 0),
        parts_(partCount + size_t{1}),
        trees_(n_),
        treePart_(n_, 0) {
    std::vector<std::vector<Step>> lists(n_);
    ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) {
      const uint32_t x = a.GetIdx();
      if (x >= n_) return;
      ForEach(a.GetBonds(), [&](const KxBondBase& b) {
        const KxAtomBase* y = b.GetNbr(&a);
        if (y && y->GetIdx() < n_) lists[x].push_back({y->GetIdx(), b.GetIdx()});
      });
      const unsigned p = x < atomParts.size() ? atomParts[x] : 0;
      if (p < 1 || p > partCount) return;
      PartAtoms& part = parts_[p];
      ++part.size;
      part.atoms.push_back(&a);
      if (a.GetHvyDegree() != 2) part.branches.push_back(&a);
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

 private:
  struct Step {
    uint32_t atom, bond;
  };
  static constexpr int32_t kUnreached = -1;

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
  std::vector<uint32_t> first_;  // steps of atom x: first_[x] to first_[x + 1]
  std::vector<Step> steps_;
  std::vector<PartAtoms> parts_;
  std::vector<std::vector<int32_t>> trees_;
  std::vector<unsigned> treePart_;
  std::vector<uint32_t> queue_, refused_, path_, used_;
  std::vector<int32_t> scratch_;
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
  const std::vector<unsigned>& atomParts;
  FragmentGraph& graph;

  bool Holds(const KxAtomBase& a) const { return a.GetIdx() < atomParts.size() && atomParts[a.GetIdx()] == number; }
  // Neighbours of `a` that count as end substituents: those outside the
  // part when the part is a single ring of the ring size, else all.
  template <class Fn>
  bool AnyEndNeighbour(const KxAtomBase& a, uint32_t ringSize, Fn fn) const {
    bool found = false;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(a.GetAtoms());
    for (; !found && it->IsValid(); it->Next()) {
      const KxAtomBase& x = it->Current();
      if (atoms.size == ringSize && Holds(x)) continue;
      found = fn(x);
    }
    return found;
  }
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
    if (fn(Part{p, graph.Part(p), atomParts, graph})) return true;
  return false;
}

// Calls `fn(b1, b2)` for the branch pairs of a part joined by a fragment
// of n bonds, until it returns true.
// Each path test searches the part breadth first: the part's size is
// spent from the thread's search budget, and the walks stop when that runs
// out (the screen being made then answers for the loss).
bool AffordPathTest(const Part& part) {
  KxSubSearchBudget* budget = KxSubSearchBudget::Current();
  return !budget || budget->Spend(part.atoms.size);
}

template <class Fn>
bool ForEachFragment(const Part& part, uint32_t n, uint32_t ringSize, Fn fn) {
  const auto& b = part.atoms.branches;
  for (size_t i = 0; i < b.size(); ++i)
    for (size_t j = i + 1; j < b.size(); ++j) {
      if (!AffordPathTest(part)) return false;
      if (part.PathTest(*b[i], *b[j], ringSize, n + 1) && fn(*b[i], *b[j])) return true;
    }
  return false;
}

template <class Side>
bool ElementTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t elementA, uint32_t elementB,
                 uint32_t partCount, const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts) {
  return ForEachPart(mol, ringSize, partCount, atomParts, bondParts, [&](const Part& part) {
    std::vector<const KxAtomBase*> ends;
    for (const KxAtomBase* a : part.atoms.atoms)
      if (Side::Element(*a) == elementA) ends.push_back(a);
    for (const KxAtomBase* b : part.atoms.branches)
      for (const KxAtomBase* e : ends)
        if (AffordPathTest(part) && part.PathTest(*b, *e, ringSize, n + 1) &&
            part.AnyEndNeighbour(*b, ringSize, [&](const KxAtomBase& x) { return Side::Element(x) == elementB; }))
          return true;
    return false;
  });
}

template <class Side>
bool HeteroTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t partCount,
                const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts) {
  return ForEachPart(mol, ringSize, partCount, atomParts, bondParts, [&](const Part& part) {
    return ForEachFragment(part, n, ringSize, [&](const KxAtomBase& b1, const KxAtomBase& b2) {
      return part.AnyEndNeighbour(b1, ringSize, Side::Hetero) && part.AnyEndNeighbour(b2, ringSize, Side::Hetero);
    });
  });
}

template <class Side>
bool ElementPairTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t elementA, uint32_t elementB,
                     uint32_t partCount, const std::vector<unsigned>& atomParts,
                     const std::vector<unsigned>& bondParts) {
  return ForEachPart(mol, ringSize, partCount, atomParts, bondParts, [&](const Part& part) {
    return ForEachFragment(part, n, ringSize, [&](const KxAtomBase& b1, const KxAtomBase& b2) {
      return part.AnyEndNeighbour(b1, ringSize, [&](const KxAtomBase& x) {
        const uint32_t ex = Side::Element(x);
        if (ex == 0) return false;
        return part.AnyEndNeighbour(b2, ringSize, [&](const KxAtomBase& y) {
          const uint32_t ey = Side::Element(y);
          return (ex == elementA && ey == elementB) || (ex == elementB && ey == elementA);
        });
      });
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
