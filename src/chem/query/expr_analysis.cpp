// Walkers and folds over expression trees.
#include "chem/query/expr_analysis.h"

#include <memory>

#include "chem/query/expr_walk_internal.h"

namespace KxChem {

namespace {

namespace ET = KxExprType;
using expr_internal::LeftOf;
using expr_internal::OperandOf;
using expr_internal::RightOf;

// Checked downcast that yields null when the node is not a T. The other casts in this file are
// static_casts that rely on the type code alone.
template <class T>
const T* As(const KxExprBase* e) {
  return dynamic_cast<const T*>(e);
}

// Precondition: e must carry the Recurs code, because the cast is unchecked. The pattern may be
// null, so every caller tests the result before dereferencing it.
const KxQMolBase* InnerOf(const KxExprBase* e) { return static_cast<const KxRecursExpr*>(e)->GetPattern(); }
// And and Or are the only two-operand codes. The looping walkers recurse into the right operand
// and loop on the left, so a long left-leaning chain adds no stack depth.
bool IsBinary(uint32_t code) { return code == ET::And || code == ET::Or; }

template <class Fn>
void ForEachAtomExpr(const KxQMolBase& q, Fn&& fn) {
  // The iterator is owned here and released on return, including when the scan ends early.
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(q.GetQAtoms());
  // Stops at the first expression for which fn returns false; callers return !found to end the
  // scan once the answer is known. Expressions are passed as they are, so fn may receive null.
  for (; it->IsValid(); it->Next())
    if (!fn(it->Current().GetExpr())) return;
}
template <class Fn>
void ForEachBondExpr(const KxQMolBase& q, Fn&& fn) {
  // Same early-exit contract as ForEachAtomExpr, over bond expressions.
  std::unique_ptr<KxIterBase<KxQBondBase>> it(q.GetQBonds());
  for (; it->IsValid(); it->Next())
    if (!fn(it->Current().GetExpr())) return;
}

}  // namespace

// Inserts the code of every node reached into set, which is never cleared, so repeated calls
// accumulate. The inner query of a recursive pattern goes to recurse, which decides whether its
// atoms or bonds are visited. With the atom collector, a pattern whose bond holds Aromatic adds no
// Aromatic.
void KxCollectExprTypes(const KxExprBase* expr, KxExprTypeSet& set, KxCollectQueryFn recurse) {
  while (expr) {
    const uint32_t code = expr->GetType();
    set.insert(code);
    if (IsBinary(code)) {
      KxCollectExprTypes(RightOf(expr), set, recurse);
      expr = LeftOf(expr);
    } else if (code == ET::Not) {
      expr = OperandOf(expr);
    } else {
      // Recurs ends this walk. Its inner query is reached only through recurse, and a null recurse
      // or null pattern records the Recurs node alone.
      if (code == ET::Recurs && recurse && InnerOf(expr)) recurse(*InnerOf(expr), set);
      return;
    }
  }
}

// Returns the size of the whole set, including codes it held before the call, not the number
// added. Passing itself as recurse keeps nested patterns on their atom expressions only.
unsigned int KxCollectQueryAtomExprTypes(const KxQMolBase& query, KxExprTypeSet& set) {
  ForEachAtomExpr(query, [&](const KxExprBase* e) {
    KxCollectExprTypes(e, set, KxCollectQueryAtomExprTypes);
    return true;
  });
  return static_cast<unsigned int>(set.size());
}

// Bond counterpart: nested patterns are also searched only through their bond expressions.
unsigned int KxCollectQueryBondExprTypes(const KxQMolBase& query, KxExprTypeSet& set) {
  ForEachBondExpr(query, [&](const KxExprBase* e) {
    KxCollectExprTypes(e, set, KxCollectQueryBondExprTypes);
    return true;
  });
  return static_cast<unsigned int>(set.size());
}

// Returns at the first node whose code matches, without looking below it, and the test decides for
// that node alone. A false answer from the right operand still lets the left operand be tried, so
// And(Stereo 5, Stereo 0) passes the nonzero test through its left side.
bool KxExprHasType(const KxExprBase* expr, uint32_t code, KxExprNodeTest test) {
  while (expr) {
    const uint32_t c = expr->GetType();
    if (c == code) return test ? test(*expr) : true;
    if (IsBinary(c)) {
      if (KxExprHasType(RightOf(expr), code, test)) return true;
      expr = LeftOf(expr);
    } else if (c == ET::Not) {
      expr = OperandOf(expr);
    } else if (c == ET::Recurs) {
      // A nested pattern is searched through both its atoms and its bonds with the same node test.
      // Asking for the Recurs code itself already matched above.
      return InnerOf(expr) && KxQueryHasExprType(*InnerOf(expr), code, true, true, test);
    } else {
      return false;
    }
  }
  return false;
}

// Visits atom expressions before bond expressions, skips null ones and stops at the first hit.
// With both flags false the answer is false.
bool KxQueryHasExprType(const KxQMolBase& query, uint32_t code, bool atoms, bool bonds, KxExprNodeTest test) {
  bool found = false;
  auto visit = [&](const KxExprBase* e) {
    if (e && KxExprHasType(e, code, test)) found = true;
    return !found;
  };
  if (atoms) ForEachAtomExpr(query, visit);
  if (!found && bonds) ForEachBondExpr(query, visit);
  return found;
}

bool KxExprHasHyb(const KxExprBase* expr) { return KxExprHasType(expr, ET::Hyb); }
bool KxExprHasTypeCode32(const KxExprBase* expr) { return KxExprHasType(expr, 32); }
bool KxExprHasStereo(const KxExprBase* expr) {
  return KxExprHasType(expr, ET::Stereo, [](const KxExprBase& n) {
    return static_cast<const KxStereoExpr&>(n).GetStereo() != 0;
  });
}
bool KxExprHasStereoKind(const KxExprBase* expr) {
  return KxExprHasType(expr, ET::Stereo, [](const KxExprBase& n) {
    const uint32_t v = static_cast<const KxStereoExpr&>(n).GetStereo();
    return v == 3 || v == 4 || v == 7 || v == 8;
  });
}

namespace {
// Only a plain Element node counts, so an aromatic or other element-bearing node with atomic
// number 1 is not hydrogen here.
bool IsHydrogenElement(const KxExprBase* e) {
  return e && e->GetType() == ET::Element && static_cast<const KxElementExpr*>(e)->GetAtomicNum() == 1;
}
}  // namespace

// Asks whether hydrogen is mentioned as a possibility rather than evaluating the logic. And and Or
// both accept either operand, and Not only cancels hydrogen it negates directly.
bool KxExprMatchesHydrogen(const KxExprBase* expr) {
  if (!expr) return false;
  switch (expr->GetType()) {
    case ET::And:
    case ET::Or:
      return KxExprMatchesHydrogen(RightOf(expr)) || KxExprMatchesHydrogen(LeftOf(expr));
    // Not(H), and Not of an Or of two Element leaves where one is hydrogen, answer false. Any
    // other negation falls through to its operand, so Not(And(H, charge 0)) still answers true.
    case ET::Not: {
      const KxExprBase* op = OperandOf(expr);
      if (IsHydrogenElement(op)) return false;
      if (op && op->GetType() == ET::Or) {
        const KxExprBase* l = LeftOf(op);
        const KxExprBase* r = RightOf(op);
        if (l && r && l->GetType() == ET::Element && r->GetType() == ET::Element &&
            (IsHydrogenElement(l) || IsHydrogenElement(r)))
          return false;
      }
      return KxExprMatchesHydrogen(op);
    }
    case ET::Element:
      return IsHydrogenElement(expr);
    case ET::Recurs:
      // True when any atom of the nested pattern mentions hydrogen; its bonds are not examined.
      return InnerOf(expr) && KxQueryHasHydrogenAtom(*InnerOf(expr));
    case ET::AllowedElements:
      // Bit n of the allowed set stands for element n, so bit 1 is hydrogen.
      return static_cast<const KxAllowedElementsExpr*>(expr)->GetAllowed().IsSet(1);
    default:
      return false;
  }
}

// Stops at the first atom expression mentioning hydrogen, so found keeps the last value written.
bool KxQueryHasHydrogenAtom(const KxQMolBase& query) {
  bool found = false;
  ForEachAtomExpr(query, [&](const KxExprBase* e) {
    found = KxExprMatchesHydrogen(e);
    return !found;
  });
  return found;
}

// Reports whether some node sets a lower bound on hydrogens. Like the hydrogen walker, it treats
// And, Or and Not alike and searches every operand.
bool KxExprConstrainsHCount(const KxExprBase* expr) {
  if (!expr) return false;
  switch (expr->GetType()) {
    case ET::And:
    case ET::Or:
      return KxExprConstrainsHCount(RightOf(expr)) || KxExprConstrainsHCount(LeftOf(expr));
    case ET::Not:
      return KxExprConstrainsHCount(OperandOf(expr));
    case ET::HCount: {
      const auto* h = static_cast<const KxHCountExpr*>(expr);
      // Qualifies only with a non-negative minimum and a negative, open maximum: HCount(1, -1)
      // does, HCount(1, 1) does not.
      return h->GetMin() >= 0 && h->GetMax() < 0;
    }
    case ET::MinHCount:
    case ET::ElemMinHCount:
      return true;
    case ET::Implicit:
      // An Implicit node with value 0 constrains nothing.
      return static_cast<const KxImplicitExpr*>(expr)->GetValue() != 0;
    case ET::Recurs:
      return InnerOf(expr) && KxQueryConstrainsHCount(*InnerOf(expr));
    default:
      return false;
  }
}

// Only atom expressions are examined, stopping at the first one with a constraint.
bool KxQueryConstrainsHCount(const KxQMolBase& query) {
  bool found = false;
  ForEachAtomExpr(query, [&](const KxExprBase* e) {
    found = KxExprConstrainsHCount(e);
    return !found;
  });
  return found;
}

// Adds one per node to counter without resetting it. A nested pattern adds the node count of its
// whole query, atoms and bonds. Example: the two-atom pattern in the test counts 1 Recurs + 2 atom
// leaves + 3 bond nodes = 6.
void KxCountExprNodes(const KxExprBase* expr, unsigned int& counter) {
  while (expr) {
    ++counter;
    const uint32_t c = expr->GetType();
    if (IsBinary(c)) {
      KxCountExprNodes(RightOf(expr), counter);
      expr = LeftOf(expr);
    } else if (c == ET::Not) {
      expr = OperandOf(expr);
    } else {
      if (c == ET::Recurs && InnerOf(expr)) counter += KxCountQueryExprNodes(*InnerOf(expr));
      return;
    }
  }
}

// Sums over the atom and then the bond expressions of the query; null expressions add nothing.
unsigned int KxCountQueryExprNodes(const KxQMolBase& query) {
  unsigned int n = 0;
  ForEachAtomExpr(query, [&](const KxExprBase* e) {
    KxCountExprNodes(e, n);
    return true;
  });
  ForEachBondExpr(query, [&](const KxExprBase* e) {
    KxCountExprNodes(e, n);
    return true;
  });
  return n;
}

// A null tree gives 0.
unsigned int KxExprNodeCount(const KxExprBase* expr) {
  unsigned int n = 0;
  KxCountExprNodes(expr, n);
  return n;
}

// ---------------------------------------------------------------------------
// Fold combinators. Operand folds always run right first, then left.

namespace {

// Each operand folds into a fresh value-initialized slot, so a failing operand writes nothing to
// value. Both false gives false, and both true with different values is a contradiction, also
// false. Otherwise the result is true if either side is true, else unknown, so one false side with
// one unknown side gives unknown. Example: element And(6, charge 1) gives true with 6; And(6, 7)
// gives false.
template <class V>
KxTriState FoldAnd(const KxExprBase* node, KxTriState (*fold)(const KxExprBase*, V&), V& value) {
  if (!node || node->GetType() != ET::And) return KxTriFalse;
  V rv{}, lv{};
  const KxTriState r = fold(RightOf(node), rv);
  const KxTriState l = fold(LeftOf(node), lv);
  if (r.IsFalse() && l.IsFalse()) return KxTriFalse;
  if (r.IsTrue() && l.IsTrue() && rv != lv) return KxTriFalse;
  // When both sides are true their values are equal here, so the order of these two writes does
  // not matter.
  if (r.IsTrue()) value = rv;
  if (l.IsTrue()) value = lv;
  return (r.IsTrue() || l.IsTrue()) ? KxTriTrue : KxTriUnknown;
}

// Both true gives true when the values agree and false when they differ, and both unknown gives
// unknown. With partial set, one true side and one unknown side writes the true side's value but
// answers unknown. Every other mix is false with value untouched, so strict Or(6, charge) leaves
// value alone.
template <class V>
KxTriState FoldOr(const KxExprBase* node, KxTriState (*fold)(const KxExprBase*, V&), V& value, bool partial) {
  if (!node || node->GetType() != ET::Or) return KxTriFalse;
  V rv{}, lv{};
  const KxTriState r = fold(RightOf(node), rv);
  const KxTriState l = fold(LeftOf(node), lv);
  if (r.IsTrue() && l.IsTrue()) {
    if (rv != lv) return KxTriFalse;
    value = rv;
    return KxTriTrue;
  }
  if (r.IsUnknown() && l.IsUnknown()) return KxTriUnknown;
  if (partial && r.IsTrue() && l.IsUnknown()) {
    value = rv;
    return KxTriUnknown;
  }
  if (partial && l.IsTrue() && r.IsUnknown()) {
    value = lv;
    return KxTriUnknown;
  }
  return KxTriFalse;
}

// The operand writes into value directly, so a negated leaf leaves its own value written whatever
// the negated answer is.
template <class V>
KxTriState FoldNot(const KxExprBase* node, KxTriState (*fold)(const KxExprBase*, V&), V& value) {
  if (!node || node->GetType() != ET::Not) return KxTriFalse;
  return KxTriStateNot(fold(OperandOf(node), value));
}

}  // namespace

// The public wrappers instantiate the folds for 32-bit values and 8-bit flags. The strict and
// partial Or differ only in the flag they pass.
KxTriState KxFoldAndExpr(const KxExprBase* node, KxFoldU32 fold, uint32_t& value) { return FoldAnd(node, fold, value); }
KxTriState KxFoldAndExprFlag(const KxExprBase* node, KxFoldFlag fold, uint8_t& value) {
  return FoldAnd(node, fold, value);
}
KxTriState KxFoldOrExpr(const KxExprBase* node, KxFoldU32 fold, uint32_t& value) {
  return FoldOr(node, fold, value, false);
}
KxTriState KxFoldOrExprPartial(const KxExprBase* node, KxFoldU32 fold, uint32_t& value) {
  return FoldOr(node, fold, value, true);
}
KxTriState KxFoldNotExprFlag(const KxExprBase* node, KxFoldFlag fold, uint8_t& value) {
  return FoldNot(node, fold, value);
}

// Leaves atomicNum unchanged when the node carries no element, and never descends into And, Or or
// Not.
KxTriState KxExprElementPrimitive(const KxExprBase* expr, uint32_t& atomicNum) {
  if (!expr) return KxTriFalse;
  switch (expr->GetType()) {
    case ET::Element: atomicNum = static_cast<const KxElementExpr*>(expr)->GetAtomicNum(); return KxTriTrue;
    case ET::AromElem: atomicNum = static_cast<const KxAromElemExpr*>(expr)->GetAtomicNum(); return KxTriTrue;
    case ET::RingElem: atomicNum = static_cast<const KxRingElemExpr*>(expr)->GetAtomicNum(); return KxTriTrue;
    case ET::AromRingElem: atomicNum = static_cast<const KxAromRingElemExpr*>(expr)->GetAtomicNum(); return KxTriTrue;
    case ET::ElemMinHCount: atomicNum = static_cast<const KxElemMinHCountExpr*>(expr)->GetAtomicNum(); return KxTriTrue;
    case ET::ElemCharge: atomicNum = static_cast<const KxElemChargeExpr*>(expr)->GetAtomicNum(); return KxTriTrue;
    case ET::ElemMinDegree: atomicNum = static_cast<const KxElemMinDegreeExpr*>(expr)->GetAtomicNum(); return KxTriTrue;
    case ET::AromElemMinDegree:
      atomicNum = static_cast<const KxAromElemMinDegreeExpr*>(expr)->GetAtomicNum();
      return KxTriTrue;
    default: return KxTriFalse;
  }
}

// Negations and allowed-element lists give false, so they never yield a required element. Other
// nodes without an element are unknown, which lets them pass through And. Example: Or(6, 6) gives
// true with 6, Or(6, 7) gives false.
KxTriState KxExprRequiredElement(const KxExprBase* expr, uint32_t& atomicNum) {
  if (!expr) return KxTriFalse;
  if (KxExprElementPrimitive(expr, atomicNum).IsTrue()) return KxTriTrue;
  switch (expr->GetType()) {
    case ET::And: return KxFoldAndExpr(expr, KxExprRequiredElement, atomicNum);
    case ET::Or: return KxFoldOrExpr(expr, KxExprRequiredElement, atomicNum);
    case ET::Not: return KxTriFalse;
    case ET::AllowedElements: return KxTriFalse;
    default: return KxTriUnknown;
  }
}

// Uses the partial Or rule, and Const gives false. AromOrBondOrder writes its flag yet answers
// unknown. Example: And(bond order 1, aromatic false) is true with 0, because the right side is
// true with 0 and the left side is unknown.
KxTriState KxExprRequiredAromaticity(const KxExprBase* expr, uint8_t& aromatic) {
  if (!expr) return KxTriFalse;
  auto put = [&](bool f) {
    aromatic = f ? 1 : 0;
    return KxTriTrue;
  };
  switch (expr->GetType()) {
    case ET::And: return KxFoldAndExprFlag(expr, KxExprRequiredAromaticity, aromatic);
    case ET::Or: return FoldOr(expr, KxExprRequiredAromaticity, aromatic, true);
    case ET::Not: return KxFoldNotExprFlag(expr, KxExprRequiredAromaticity, aromatic);
    case ET::Const: return KxTriFalse;
    case ET::AromElem: return put(As<KxAromElemExpr>(expr)->GetAromatic());
    case ET::Aromatic: return put(As<KxAromaticExpr>(expr)->GetAromatic());
    case ET::AromRingElem: return put(As<KxAromRingElemExpr>(expr)->GetAromatic());
    case ET::AromElemMinDegree: return put(As<KxAromElemMinDegreeExpr>(expr)->GetAromatic());
    case ET::AromBondOrder: return put(As<KxAromBondOrderExpr>(expr)->GetAromatic());
    case ET::AromRingBondOrder: return put(As<KxAromRingBondOrderExpr>(expr)->GetAromatic());
    case ET::AromOrBondOrder:
      aromatic = As<KxAromOrBondOrderExpr>(expr)->GetAromatic() ? 1 : 0;
      return KxTriUnknown;
    default: return KxTriUnknown;
  }
}

// Partial Or; Not and Const give false. AromOrBondOrder writes its order yet answers unknown.
KxTriState KxExprRequiredBondOrder(const KxExprBase* expr, uint32_t& order) {
  if (!expr) return KxTriFalse;
  auto put = [&](uint32_t v) {
    order = v;
    return KxTriTrue;
  };
  switch (expr->GetType()) {
    case ET::And: return KxFoldAndExpr(expr, KxExprRequiredBondOrder, order);
    case ET::Or: return KxFoldOrExprPartial(expr, KxExprRequiredBondOrder, order);
    case ET::Not:
    case ET::Const: return KxTriFalse;
    case ET::BondOrder: return put(As<KxBondOrderExpr>(expr)->GetOrder());
    case ET::RingBondOrder: return put(As<KxRingBondOrderExpr>(expr)->GetOrder());
    case ET::AromBondOrder: return put(As<KxAromBondOrderExpr>(expr)->GetOrder());
    case ET::AromRingBondOrder: return put(As<KxAromRingBondOrderExpr>(expr)->GetOrder());
    case ET::AromOrBondOrder: order = As<KxAromOrBondOrderExpr>(expr)->GetOrder(); return KxTriUnknown;
    default: return KxTriUnknown;
  }
}

namespace {

// The strict (or partial) folds whose leaves are one or two classes.
template <class V, class Leaf>
KxTriState SimpleFold(const KxExprBase* expr, V& value, KxTriState (*self)(const KxExprBase*, V&), bool partial,
                      Leaf&& leaf) {
  // The leaf callback both tests the node and writes value before returning true. Non-matching
  // leaves are unknown so they pass through And, Not is always false and Const is unknown. self is
  // the public fold, so operands recurse through it.
  if (!expr) return KxTriFalse;
  switch (expr->GetType()) {
    case ET::And: return FoldAnd(expr, self, value);
    case ET::Or: return FoldOr(expr, self, value, partial);
    case ET::Not: return KxTriFalse;
    case ET::Const: return KxTriUnknown;
    default: return leaf(expr) ? KxTriTrue : KxTriUnknown;
  }
}

}  // namespace

// Strict Or: Or(connect 3, connect 3) gives true with 3.
KxTriState KxExprRequiredConnectivity(const KxExprBase* expr, uint32_t& value) {
  return SimpleFold(expr, value, KxExprRequiredConnectivity, false, [&](const KxExprBase* e) {
    if (e->GetType() != ET::Connect) return false;
    value = static_cast<const KxConnectExpr*>(e)->GetValue();
    return true;
  });
}

KxTriState KxExprRequiredDegree(const KxExprBase* expr, uint32_t& value) {
  // Applies at every level, since the folds recurse through this function. A node reporting the
  // Degree code that is not a KxDegreeExpr answers false instead of being read through the
  // unchecked cast. The test expects false for a KxHvyDegreeExpr.
  if (expr && expr->GetType() == ET::Degree && !As<KxDegreeExpr>(expr)) return KxTriFalse;
  return SimpleFold(expr, value, KxExprRequiredDegree, false, [&](const KxExprBase* e) {
    if (e->GetType() != ET::Degree) return false;
    value = static_cast<const KxDegreeExpr*>(e)->GetValue();
    return true;
  });
}

// Reads either a plain charge or the charge of an element-with-charge node. Example: And(O, charge
// -1) gives true with -1, because the right side is true and the left side is unknown.
KxTriState KxExprRequiredCharge(const KxExprBase* expr, int32_t& charge) {
  return SimpleFold(expr, charge, KxExprRequiredCharge, false, [&](const KxExprBase* e) {
    if (e->GetType() == ET::Charge) charge = static_cast<const KxChargeExpr*>(e)->GetValue();
    else if (e->GetType() == ET::ElemCharge) charge = static_cast<const KxElemChargeExpr*>(e)->GetCharge();
    else return false;
    return true;
  });
}

// The only partial fold among these, and ElemMinHCount supplies its minimum. Or(min H 2, C)
// answers unknown but keeps the value 2.
KxTriState KxExprRequiredMinHCount(const KxExprBase* expr, uint32_t& value) {
  return SimpleFold(expr, value, KxExprRequiredMinHCount, true, [&](const KxExprBase* e) {
    if (e->GetType() == ET::MinHCount) value = static_cast<const KxMinHCountExpr*>(e)->GetValue();
    else if (e->GetType() == ET::ElemMinHCount) value = static_cast<const KxElemMinHCountExpr*>(e)->GetMin();
    else return false;
    return true;
  });
}

// Strict: Or(size 6, C) is false and leaves value untouched.
KxTriState KxExprRequiredRingSize(const KxExprBase* expr, uint32_t& value) {
  return SimpleFold(expr, value, KxExprRequiredRingSize, false, [&](const KxExprBase* e) {
    if (e->GetType() != ET::Size) return false;
    value = static_cast<const KxSizeExpr*>(e)->GetSize();
    return true;
  });
}

// Strict Or. Here Not negates the operand's answer instead of giving false, and Const is unknown.
// Example: Not(ring true) gives false.
KxTriState KxExprRequiredRingMembership(const KxExprBase* expr, uint8_t& inRing) {
  if (!expr) return KxTriFalse;
  auto put = [&](bool f) {
    inRing = f ? 1 : 0;
    return KxTriTrue;
  };
  switch (expr->GetType()) {
    case ET::And: return KxFoldAndExprFlag(expr, KxExprRequiredRingMembership, inRing);
    case ET::Or: return FoldOr(expr, KxExprRequiredRingMembership, inRing, false);
    case ET::Not: return KxFoldNotExprFlag(expr, KxExprRequiredRingMembership, inRing);
    case ET::Const: return KxTriUnknown;
    case ET::Ring: return put(As<KxRingExpr>(expr)->GetInRing());
    case ET::RingElem: return put(As<KxRingElemExpr>(expr)->GetInRing());
    case ET::AromRingElem: return put(As<KxAromRingElemExpr>(expr)->GetInRing());
    case ET::RingBondOrder: return put(As<KxRingBondOrderExpr>(expr)->GetInRing());
    case ET::AromRingBondOrder: return put(As<KxAromRingBondOrderExpr>(expr)->GetInRing());
    case ET::RingDefaultEdge: return put(As<KxRingDefaultEdgeExpr>(expr)->GetInRing());
    default: return KxTriUnknown;
  }
}

// Hand-written rather than built on FoldAnd. Under And both operands write the same count, so the
// left one wins when both set it, no agreement is required, and any false operand makes the And
// false. open is shared by every HCount leaf and holds the last one visited.
KxTriState KxExprRequiredHCount(const KxExprBase* expr, uint32_t& count, uint8_t* open) {
  if (!expr) return KxTriFalse;
  switch (expr->GetType()) {
    case ET::HCount: {
      const auto* h = static_cast<const KxHCountExpr*>(expr);
      // Both bounds at -1 gives count 1 with open set; otherwise the minimum is the count.
      // Example: HCount(2, -1) gives 2 with open 0.
      const bool bothOpen = h->GetMin() == -1 && h->GetMax() == -1;
      if (open) *open = bothOpen ? 1 : 0;
      count = bothOpen ? 1u : static_cast<uint32_t>(h->GetMin());
      return KxTriTrue;
    }
    case ET::And: {
      const KxTriState r = KxExprRequiredHCount(RightOf(expr), count, open);
      const KxTriState l = KxExprRequiredHCount(LeftOf(expr), count, open);
      if (r.IsFalse() || l.IsFalse()) return KxTriFalse;
      return (r.IsTrue() || l.IsTrue()) ? KxTriTrue : KxTriUnknown;
    }
    // Or is strict and folds into separate slots. open is passed straight through, so an operand
    // of a failed Or may still have written it.
    case ET::Or: {
      uint32_t rv = 0, lv = 0;
      const KxTriState r = KxExprRequiredHCount(RightOf(expr), rv, open);
      const KxTriState l = KxExprRequiredHCount(LeftOf(expr), lv, open);
      if (r.IsTrue() && l.IsTrue()) {
        if (rv != lv) return KxTriFalse;
        count = rv;
        return KxTriTrue;
      }
      if (r.IsUnknown() && l.IsUnknown()) return KxTriUnknown;
      return KxTriFalse;
    }
    // Negates the operand's answer and keeps whatever the operand wrote.
    case ET::Not: return KxTriStateNot(KxExprRequiredHCount(OperandOf(expr), count, open));
    default: return KxTriUnknown;
  }
}

// ---------------------------------------------------------------------------
// Element tests.

namespace {

// Unlike the folds, this visits left before right. The answer is true when every element the node
// allows passes leaf, false when one fails or nothing is allowed, and unknown when the node names
// no element. halogenMode makes a Halogen node true and every Not false.
template <class Leaf, class Recurse>
KxTriState ElementSetTest(const KxExprBase* expr, Leaf&& leaf, Recurse&& recurse, bool halogenMode) {
  if (!expr) return KxTriFalse;
  const uint32_t code = expr->GetType();
  auto self = [&](const KxExprBase* e) { return ElementSetTest(e, leaf, recurse, halogenMode); };
  if (IsBinary(code)) {
    const KxExprBase* left = LeftOf(expr);
    const KxExprBase* right = RightOf(expr);
    const KxTriState l = self(left);
    const KxTriState r = self(right);
    // Or needs both operands proven, and any other mix is false, never unknown. Example with set
    // {7, 8}: Or(6, 7) is false, Or(8, 7) is true.
    if (code == ET::Or) return (l.IsTrue() && r.IsTrue()) ? KxTriTrue : KxTriFalse;
    // Under And, an element leaf beside a recursive pattern decides alone, so And(N, pattern) is
    // true even when the pattern is not followed.
    if (left && right && (left->GetType() == ET::Element || left->GetType() == ET::AromElem) && right->GetType() == ET::Recurs &&
        l.IsTrue())
      return KxTriTrue;
    if (l.IsFalse() || r.IsFalse()) return KxTriFalse;
    if (l.IsTrue() || r.IsTrue()) return KxTriTrue;
    return KxTriUnknown;
  }
  if (code == ET::Not) {
    // Outside halogen mode, a negation over a node naming no element stays unknown; a negated
    // element or element set is false.
    if (!halogenMode && self(OperandOf(expr)).IsUnknown()) return KxTriUnknown;
    return KxTriFalse;
  }
  if (code == ET::Const) return KxTriFalse;
  if (code == ET::Halogen && halogenMode) return KxTriTrue;
  if (code == ET::Recurs) return recurse(expr);
  // Every set bit must pass leaf, and a vector with no bits set is false. Example: the halogen
  // test with bits 9 and 85 fails at 85.
  if (code == ET::AllowedElements) {
    const KxSystem::KxBitVector& allowed = static_cast<const KxAllowedElementsExpr*>(expr)->GetAllowed();
    bool any = false;
    for (uint64_t n = 0; n < allowed.GetSize(); ++n) {
      if (!allowed.IsSet(n)) continue;
      any = true;
      if (!leaf(static_cast<uint32_t>(n))) return KxTriFalse;
    }
    return any ? KxTriTrue : KxTriFalse;
  }
  uint32_t num = 0;
  // Atomic number 0 is unknown, so El(0) gives code 2 in the test.
  if (!KxExprElementPrimitive(expr, num).IsTrue() || num == 0) return KxTriUnknown;
  return KxTriStateOf(leaf(num));
}

bool IsHalogen4(uint32_t n) { return n == 9 || n == 17 || n == 35 || n == 53; }

}  // namespace

// A recursive pattern is true when any atom of its inner query lies within the set, followed to
// any depth. With following off, or a null pattern, it is false, though an And with an element
// left operand still decides by that element.
KxTriState KxExprWithinElementSet(const KxExprBase* expr, const KxSystem::KxBitVector& set, bool followRecursive) {
  return ElementSetTest(
      expr, [&](uint32_t n) { return set.IsSet(n); },
      [&](const KxExprBase* e) -> KxTriState {
        const KxQMolBase* inner = InnerOf(e);
        if (!followRecursive || !inner) return KxTriFalse;
        bool found = false;
        ForEachAtomExpr(*inner, [&](const KxExprBase* a) {
          found = KxExprWithinElementSetCall(a, set, true).IsTrue();
          return !found;
        });
        return KxTriStateOf(found);
      },
      false);
}

// Forwards unchanged; the recursive callback above calls through it.
KxTriState KxExprWithinElementSetCall(const KxExprBase* expr, const KxSystem::KxBitVector& set, bool followRecursive) {
  return KxExprWithinElementSet(expr, set, followRecursive);
}

// Nested patterns are always followed here and are true when any inner atom requires a halogen.
// Example: Or(Cl, Halogen) is true, element 85 is false.
KxTriState KxExprRequiresHalogen(const KxExprBase* expr) {
  return ElementSetTest(
      expr, IsHalogen4,
      [](const KxExprBase* e) -> KxTriState {
        const KxQMolBase* inner = InnerOf(e);
        if (!inner) return KxTriFalse;
        return KxAnyQueryAtomExpr(*inner, KxExprRequiresHalogen);
      },
      true);
}

// Unknown results count as not found, and the scan stops at the first true.
KxTriState KxAnyQueryAtomExpr(const KxQMolBase& query, KxExprTest test) {
  bool found = false;
  ForEachAtomExpr(query, [&](const KxExprBase* e) {
    found = test(e).IsTrue();
    return !found;
  });
  return KxTriStateOf(found);
}

// Null is false.
bool KxExprIsDefaultEdge(const KxExprBase* expr) {
  return expr && (expr->GetType() == ET::DefaultEdge || expr->GetType() == ET::RingDefaultEdge);
}

}  // namespace KxChem
