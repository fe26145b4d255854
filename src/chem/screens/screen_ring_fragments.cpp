#include "chem/screens/screen_ring_fragments.h"

#include <algorithm>
#include <memory>

#include "chem/molecule/geometry.h"
#include "chem/perception/aromaticity.h"
#include "chem/query/expr_analysis.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screens_internal.h"

namespace KxChem {

using screens_internal::CountIf;
using screens_internal::ForEach;
using screens_internal::QueryAtomOf;

namespace {

// Bonds outside one part of the caller's numbering.
class OutsidePart final : public KxUnaryPredicate<KxBondBase> {
 public:
  OutsidePart(const std::vector<unsigned>& parts, unsigned part) : parts_(&parts), part_(part) {}
  bool operator()(const KxBondBase& b) const override {
    return b.GetIdx() >= parts_->size() || (*parts_)[b.GetIdx()] != part_;
  }
  OutsidePart* CreateCopy() const override { return new OutsidePart(*this); }

 private:
  const std::vector<unsigned>* parts_;
  unsigned part_;
};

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

// One part as the fragment functions see it.
struct Part {
  unsigned number;
  uint32_t size;
  std::vector<const KxAtomBase*> branches;
  OutsidePart outside;
  const std::vector<unsigned>& atomParts;

  bool Holds(const KxAtomBase& a) const { return a.GetIdx() < atomParts.size() && atomParts[a.GetIdx()] == number; }
  // Neighbours of `a` that count as end substituents: those outside the
  // part when the part is a single ring of the ring size, else all.
  template <class Fn>
  bool AnyEndNeighbour(const KxAtomBase& a, uint32_t ringSize, Fn fn) const {
    bool found = false;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(a.GetAtoms());
    for (; !found && it->IsValid(); it->Next()) {
      const KxAtomBase& x = it->Current();
      if (size == ringSize && Holds(x)) continue;
      found = fn(x);
    }
    return found;
  }
};

// Calls `fn(part)` for parts 1..partCount until it returns true.
template <class Fn>
bool ForEachPart(const KxMolBase& mol, uint32_t partCount, const std::vector<unsigned>& atomParts,
                 const std::vector<unsigned>& bondParts, Fn fn) {
  for (unsigned p = 1; p <= partCount; ++p) {
    Part part{p, 0, {}, OutsidePart(bondParts, p), atomParts};
    ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) {
      if (!part.Holds(a)) return;
      ++part.size;
      if (a.GetHvyDegree() != 2) part.branches.push_back(&a);
    });
    if (fn(part)) return true;
  }
  return false;
}

// Calls `fn(b1, b2)` for the branch pairs of a part joined by a fragment
// of n bonds, until it returns true.
// Each path test searches the part breadth first: the part's size is
// spent from the thread's search budget, and the walks stop when that runs
// out (the screen being made then answers for the loss).
bool AffordPathTest(const Part& part) {
  KxSubSearchBudget* budget = KxSubSearchBudget::Current();
  return !budget || budget->Spend(part.size);
}

template <class Fn>
bool ForEachFragment(const Part& part, uint32_t n, uint32_t ringSize, Fn fn) {
  const auto& b = part.branches;
  for (size_t i = 0; i < b.size(); ++i)
    for (size_t j = i + 1; j < b.size(); ++j) {
      if (!AffordPathTest(part)) return false;
      if (KxScreenRingFragmentPathTest(b[i], b[j], part.outside, ringSize, n + 1) && fn(*b[i], *b[j])) return true;
    }
  return false;
}

template <class Side>
bool ElementTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t elementA, uint32_t elementB,
                 uint32_t partCount, const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts) {
  return ForEachPart(mol, partCount, atomParts, bondParts, [&](const Part& part) {
    std::vector<const KxAtomBase*> ends;
    ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) {
      if (part.Holds(a) && Side::Element(a) == elementA) ends.push_back(&a);
    });
    for (const KxAtomBase* b : part.branches)
      for (const KxAtomBase* e : ends)
        if (AffordPathTest(part) && KxScreenRingFragmentPathTest(b, e, part.outside, ringSize, n + 1) &&
            part.AnyEndNeighbour(*b, ringSize, [&](const KxAtomBase& x) { return Side::Element(x) == elementB; }))
          return true;
    return false;
  });
}

template <class Side>
bool HeteroTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t partCount,
                const std::vector<unsigned>& atomParts, const std::vector<unsigned>& bondParts) {
  return ForEachPart(mol, partCount, atomParts, bondParts, [&](const Part& part) {
    return ForEachFragment(part, n, ringSize, [&](const KxAtomBase& b1, const KxAtomBase& b2) {
      return part.AnyEndNeighbour(b1, ringSize, Side::Hetero) && part.AnyEndNeighbour(b2, ringSize, Side::Hetero);
    });
  });
}

template <class Side>
bool ElementPairTest(const KxMolBase& mol, uint32_t n, uint32_t ringSize, uint32_t elementA, uint32_t elementB,
                     uint32_t partCount, const std::vector<unsigned>& atomParts,
                     const std::vector<unsigned>& bondParts) {
  return ForEachPart(mol, partCount, atomParts, bondParts, [&](const Part& part) {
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
  ForEachPart(mol, partCount, atomParts, bondParts, [&](const Part& part) {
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
