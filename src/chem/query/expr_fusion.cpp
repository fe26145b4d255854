// Expression fusion and the two query-wide passes built on it.
#include "chem/query/expr_fusion.h"

#include <memory>

#include "chem/perception/rings.h"
#include "chem/query/expr_analysis.h"

namespace KxChem {

const char* KxQuerySourceTagName() { return "__query_source"; }

namespace {

namespace ET = KxExprType;

// Returns `e` cast to `T` only when it is non-null and its type code equals `code`, otherwise
// null. The caller must pass the code that belongs to `T`, since the cast is static and nothing
// else is checked.
template <class T>
const T* Is(const KxExprBase* e, uint32_t code) {
  return e && e->GetType() == code ? static_cast<const T*>(e) : nullptr;
}

// A rule: the fused node for leaves (a, b) in this order, or null.
using Rule = KxExprBase* (*)(const KxExprBase* a, const KxExprBase* b);

// Every rule reads its leaves in a fixed role order and builds nothing for any other pair. `Fuse`
// tries both orders, so And(Aromatic(true), Element(6)) still becomes an AromElem.
KxExprBase* FuseElemArom(const KxExprBase* a, const KxExprBase* b) {
  const auto* e = Is<KxElementExpr>(a, ET::Element);
  const auto* r = Is<KxAromaticExpr>(b, ET::Aromatic);
  return e && r ? new KxAromElemExpr(r->GetAromatic(), e->GetAtomicNum()) : nullptr;
}
KxExprBase* FuseElemMinDegree(const KxExprBase* a, const KxExprBase* b) {
  const auto* e = Is<KxElementExpr>(a, ET::Element);
  const auto* d = Is<KxMinDegreeExpr>(b, ET::MinDegree);
  return e && d ? new KxElemMinDegreeExpr(e->GetAtomicNum(), d->GetValue()) : nullptr;
}
KxExprBase* FuseElemCharge(const KxExprBase* a, const KxExprBase* b) {
  const auto* e = Is<KxElementExpr>(a, ET::Element);
  const auto* c = Is<KxChargeExpr>(b, ET::Charge);
  return e && c ? new KxElemChargeExpr(e->GetAtomicNum(), c->GetValue()) : nullptr;
}
KxExprBase* FuseAromElemRing(const KxExprBase* a, const KxExprBase* b) {
  const auto* e = Is<KxAromElemExpr>(a, ET::AromElem);
  const auto* r = Is<KxRingExpr>(b, ET::Ring);
  return e && r ? new KxAromRingElemExpr(e->GetAtomicNum(), e->GetAromatic(), r->GetInRing()) : nullptr;
}
KxExprBase* FuseAromElemMinDegree(const KxExprBase* a, const KxExprBase* b) {
  const auto* e = Is<KxAromElemExpr>(a, ET::AromElem);
  const auto* d = Is<KxMinDegreeExpr>(b, ET::MinDegree);
  return e && d ? new KxAromElemMinDegreeExpr(e->GetAtomicNum(), e->GetAromatic(), d->GetValue()) : nullptr;
}
KxExprBase* FuseElemRing(const KxExprBase* a, const KxExprBase* b) {
  const auto* e = Is<KxElementExpr>(a, ET::Element);
  const auto* r = Is<KxRingExpr>(b, ET::Ring);
  return e && r ? new KxRingElemExpr(e->GetAtomicNum(), r->GetInRing()) : nullptr;
}
// Only an open-ended range fuses: the minimum is at least 0 and the maximum is negative. HCount(2,
// -1) with Element(6) gives ElemMinHCount(6, 2). HCount(1, 2) returns null, so that pair stays an
// And.
KxExprBase* FuseElemOpenHCount(const KxExprBase* a, const KxExprBase* b) {
  const auto* e = Is<KxElementExpr>(a, ET::Element);
  const auto* h = Is<KxHCountExpr>(b, ET::HCount);
  if (!e || !h || h->GetMin() < 0 || h->GetMax() >= 0) return nullptr;
  return new KxElemMinHCountExpr(e->GetAtomicNum(), static_cast<uint32_t>(h->GetMin()));
}
KxExprBase* FuseElemMinHCount(const KxExprBase* a, const KxExprBase* b) {
  const auto* e = Is<KxElementExpr>(a, ET::Element);
  const auto* h = Is<KxMinHCountExpr>(b, ET::MinHCount);
  return e && h ? new KxElemMinHCountExpr(e->GetAtomicNum(), h->GetValue()) : nullptr;
}
KxExprBase* FuseOrderArom(const KxExprBase* a, const KxExprBase* b) {
  const auto* o = Is<KxBondOrderExpr>(a, ET::BondOrder);
  const auto* r = Is<KxAromaticExpr>(b, ET::Aromatic);
  return o && r ? new KxAromBondOrderExpr(o->GetOrder(), r->GetAromatic()) : nullptr;
}
KxExprBase* FuseOrderRing(const KxExprBase* a, const KxExprBase* b) {
  const auto* o = Is<KxBondOrderExpr>(a, ET::BondOrder);
  const auto* r = Is<KxRingExpr>(b, ET::Ring);
  return o && r ? new KxRingBondOrderExpr(o->GetOrder(), r->GetInRing()) : nullptr;
}
// The AromBondOrder leaf comes from `FuseOrderArom` run on an inner And. For And(And(order 1,
// aromatic false), ring true), the inner pair fuses first, and this rule then gives
// AromRingBondOrder(1, false, true).
KxExprBase* FuseRingAromOrder(const KxExprBase* a, const KxExprBase* b) {
  const auto* r = Is<KxRingExpr>(a, ET::Ring);
  const auto* o = Is<KxAromBondOrderExpr>(b, ET::AromBondOrder);
  return r && o ? new KxAromRingBondOrderExpr(o->GetOrder(), o->GetAromatic(), r->GetInRing()) : nullptr;
}
KxExprBase* FuseRingDefaultEdge(const KxExprBase* a, const KxExprBase* b) {
  const auto* r = Is<KxRingExpr>(a, ET::Ring);
  return r && Is<KxDefaultEdgeExpr>(b, ET::DefaultEdge) ? new KxRingDefaultEdgeExpr(r->GetInRing()) : nullptr;
}

// `rules` holds `count` entries that are tried in array order, and the first rule to build a node
// wins.
struct RuleSet {
  const Rule* rules;
  size_t count;
  // The SMARTS bond rules first drop a Const operand (order matters there).
  bool dropConst;
  // The Not handling of the SMARTS variants: 0 none, 1 atoms, 2 bonds.
  int notRules;
};

// The SMARTS atom list has no `FuseElemArom`, so Element and Aromatic stay an And under it. It is
// also the only atom list with the hydrogen-count and ring-with-element rules.
constexpr Rule kAtomRules[] = {FuseElemArom, FuseElemMinDegree, FuseElemCharge, FuseAromElemRing, FuseAromElemMinDegree};
constexpr Rule kAtomSmartsRules[] = {FuseElemRing,   FuseElemOpenHCount, FuseElemMinHCount,    FuseElemCharge,
                                     FuseElemMinDegree, FuseAromElemMinDegree, FuseAromElemRing};
// Only the screen bond list has `FuseRingAromOrder`, so SMARTS fusion of -@ stops at
// And(AromBondOrder, Ring).
constexpr Rule kBondRules[] = {FuseOrderArom, FuseOrderRing, FuseRingAromOrder};
constexpr Rule kBondSmartsRules[] = {FuseRingDefaultEdge, FuseOrderRing, FuseOrderArom};

constexpr RuleSet kAtom{kAtomRules, std::size(kAtomRules), false, 0};
constexpr RuleSet kAtomSmarts{kAtomSmartsRules, std::size(kAtomSmartsRules), false, 1};
constexpr RuleSet kBond{kBondRules, std::size(kBondRules), false, 0};
constexpr RuleSet kBondSmarts{kBondSmartsRules, std::size(kBondSmartsRules), true, 2};

KxExprBase* Fuse(KxExprBase* n, const RuleSet& set);

// A count of 2 means Not over a single leaf. A Ring leaf is replaced by its negation under either
// SMARTS set, and an Aromatic leaf only under the bond set. Under the atom set, Not(Ring(true))
// becomes Ring(false), which the enclosing And then fuses into RingElem.
KxExprBase* FuseNot(KxNotExpr* n, const RuleSet& set) {
  const KxExprBase* op = n->GetOperand();
  if (!op) return nullptr;
  if (KxExprNodeCount(n) == 2) {
    if (const auto* r = Is<KxRingExpr>(op, ET::Ring)) return new KxRingExpr(!r->GetInRing());
    if (set.notRules == 2)
      if (const auto* a = Is<KxAromaticExpr>(op, ET::Aromatic)) return new KxAromaticExpr(!a->GetAromatic());
    return nullptr;
  }
  // Larger operands are fused only for bonds. Not(And(order 2, ring true)) has 4 nodes, its
  // operand fuses to a single RingBondOrder, and the result is Not(RingBondOrder).
  if (set.notRules != 2) return nullptr;
  // The operand is fused through a copy because `Fuse` may swap operands inside the tree it is
  // given.
  std::unique_ptr<KxExprBase> copy(op->CreateCopy());
  KxExprBase* r = Fuse(copy.get(), set);
  if (r && KxExprNodeCount(r) < KxExprNodeCount(op)) return new KxNotExpr(r);
  delete r;
  return nullptr;
}

// A Not is handled here only when the set has Not rules, and any other non-And node yields null.
// Each side with more than one node is fused first and replaced inside `n` when it gets strictly
// smaller. After that, a three-node And (two leaves) goes through the Const drop and the rules.
// Anything else comes back as a new And of copies with the same node count, which callers reject
// by comparing counts.
KxExprBase* Fuse(KxExprBase* n, const RuleSet& set) {
  if (!n) return nullptr;
  if (n->GetType() == ET::Not && set.notRules) return FuseNot(static_cast<KxNotExpr*>(n), set);
  if (n->GetType() != ET::And) return nullptr;
  auto* node = static_cast<KxAndExpr*>(n);
  if (!node->GetLeft() || !node->GetRight()) return nullptr;
  for (int side = 0; side < 2; ++side) {
    KxExprBase* op = side == 0 ? node->GetLeft() : node->GetRight();
    const unsigned int before = KxExprNodeCount(op);
    if (before <= 1) continue;
    KxExprBase* r = Fuse(op, set);
    if (r && KxExprNodeCount(r) < before) {
      if (side == 0) node->SetLeft(r);
      else node->SetRight(r);
    } else {
      delete r;
    }
  }
  const KxExprBase* l = node->GetLeft();
  const KxExprBase* r = node->GetRight();
  // Three nodes means both sides are now single leaves. This can only happen after the inner
  // fusions above have collapsed them.
  if (KxExprNodeCount(node) == 3) {
    if (set.dropConst) {
      // The check on the right side runs first, so And(Const, Const) keeps its left copy.
      if (r->GetType() == ET::Const) return l->CreateCopy();
      if (l->GetType() == ET::Const) return r->CreateCopy();
    }
    for (size_t i = 0; i < set.count; ++i) {
      if (KxExprBase* f = set.rules[i](l, r)) return f;
      if (KxExprBase* f = set.rules[i](r, l)) return f;
    }
  }
  return new KxAndExpr(l->CreateCopy(), r->CreateCopy());
}

// Stores the fused form of the item's expression when it has fewer nodes.
template <class Q>
void Rewrite(Q& item, const RuleSet& set) {
  const KxExprBase* cur = item.GetExpr();
  if (!cur) return;
  std::unique_ptr<KxExprBase> copy(cur->CreateCopy());
  std::unique_ptr<KxExprBase> fused(Fuse(copy.get(), set));
  if (fused && KxExprNodeCount(fused.get()) < KxExprNodeCount(cur)) item.SetExpr(fused.get());
}

// And(copy of the expression, extra); takes `extra`.
template <class Q>
void AppendToExpr(Q& item, KxExprBase* extra) {
  std::unique_ptr<KxExprBase> joined(new KxAndExpr(item.GetExpr()->CreateCopy(), extra));
  item.SetExpr(joined.get());
}

// The number of neighbours is found by walking the atom's neighbour iterator. An atom with more
// than two neighbours whose expression has no MinDegree node anywhere, even inside an Or, gets
// And(expr, MinDegree(count)). The centre of CC(C)C gains MinDegree(3), while its one-neighbour
// ends are left unchanged.
void MinDegreeStep(KxQMolBase& query) {
  std::unique_ptr<KxIterBase<KxQAtomBase>> atoms(query.GetQAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    KxQAtomBase& atom = atoms->Current();
    if (!atom.GetExpr()) continue;
    unsigned int count = 0;
    std::unique_ptr<KxIterBase<KxQAtomBase>> nbrs(atom.GetQAtoms());
    for (; nbrs->IsValid(); nbrs->Next()) ++count;
    if (count > 2 && !KxExprHasType(atom.GetExpr(), ET::MinDegree)) AppendToExpr(atom, new KxMinDegreeExpr(count));
  }
}

template <class Fn>
void ForAtoms(KxQMolBase& q, Fn&& fn) {
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(q.GetQAtoms());
  for (; it->IsValid(); it->Next()) fn(it->Current());
}
template <class Fn>
void ForBonds(KxQMolBase& q, Fn&& fn) {
  std::unique_ptr<KxIterBase<KxQBondBase>> it(q.GetQBonds());
  for (; it->IsValid(); it->Next()) fn(it->Current());
}

// True when `KxExprRequiredAromaticity` reports a requirement and leaves `flag` at 0.
bool RequiresAliphatic(const KxExprBase* e) {
  uint8_t flag = 0;
  return KxExprRequiredAromaticity(e, flag).IsTrue() && flag == 0;
}

}  // namespace

// The screen sets have no Not handling, so a Not tree fused with them always yields null.
KxExprBase* KxFuseAtomExpr(KxExprBase* expr) { return Fuse(expr, kAtom); }
KxExprBase* KxFuseBondExpr(KxExprBase* expr) { return Fuse(expr, kBond); }
KxExprBase* KxFuseAtomExprSmarts(KxExprBase* expr) { return Fuse(expr, kAtomSmarts); }
KxExprBase* KxFuseBondExprSmarts(KxExprBase* expr) { return Fuse(expr, kBondSmarts); }

// The minimum-degree step runs first so that the MinDegree it appends is in place when SMARTS
// fusion can merge it with an element. The function always returns true.
bool KxOptimizeQueryExprs(KxQMolBase& query) {
  MinDegreeStep(query);
  ForAtoms(query, [](KxQAtomBase& a) { Rewrite(a, kAtomSmarts); });
  ForBonds(query, [](KxQBondBase& b) { Rewrite(b, kBondSmarts); });
  return true;
}

bool KxPrepareQueryForScreen(KxQMolBase& query) {
  MinDegreeStep(query);
  // Ring perception has to run before the `IsInRing` tests below.
  KxFindRingAtomsAndBonds(query);
  // C1CCCCC1 built with element and aromaticity tests gives And(And(E, A), Ring(true)). The inner
  // pair fuses to AromElem, and the outer And then fuses to AromRingElem.
  ForAtoms(query, [](KxQAtomBase& a) {
    if (a.IsInRing() && a.GetExpr() && RequiresAliphatic(a.GetExpr())) AppendToExpr(a, new KxRingExpr(true));
  });
  ForBonds(query, [](KxQBondBase& b) {
    if (!b.IsInRing() || !b.GetExpr()) return;
    // A ring bond gets Ring(true) unless its expression has an Aromatic node and does not require
    // aliphatic. Benzene bonds tested only for order therefore become RingBondOrder, while bonds
    // tested for aromaticity keep their Aromatic node.
    if (!KxExprHasType(b.GetExpr(), ET::Aromatic) || RequiresAliphatic(b.GetExpr()))
      AppendToExpr(b, new KxRingExpr(true));
  });
  ForAtoms(query, [](KxQAtomBase& a) {
    if (KxExprNodeCount(a.GetExpr()) > 1) Rewrite(a, kAtom);
  });
  ForBonds(query, [](KxQBondBase& b) {
    if (KxExprNodeCount(b.GetExpr()) > 1) Rewrite(b, kBond);
  });
  KxFindRingAtomsAndBonds(query);
  return true;
}

}  // namespace KxChem
