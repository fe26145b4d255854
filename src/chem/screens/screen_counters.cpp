/*
 * Counts atoms and bonds by element, charge, bond order, hydrogen count or ring role, on molecules
 * from their actual atoms and on queries from what each atom or bond expression requires. The
 * molecule counters read atom and bond properties directly. The query counters ask
 * expression-analysis helpers whether a value is required and count only on a definite answer.
 * Most query counters go through Framed or FramedAtomCount with a lambda that repeats the same
 * count on recursive patterns. The element-set fold turns an expression into a three-state answer
 * on whether its atoms must lie in a set, and the exocyclic tests look for a bond of a given order
 * leading into a ring atom that keeps a ring without that bond.
 */
#include "chem/screens/screen_counters.h"

#include <algorithm>
#include <vector>

#include "chem/query/expr_analysis.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screens_internal.h"

namespace KxChem {

using screens_internal::CountIf;
using screens_internal::CountQueryAtoms;
using screens_internal::ForEach;
using screens_internal::Framed;
using screens_internal::FramedAtomCount;
using screens_internal::QueryAtomOf;
using screens_internal::RequiresElement;
using screens_internal::RequiresOrder;

namespace {

// Counts the atom's bonds whose order equals order exactly.
uint32_t BondsOfOrder(const KxAtomBase& atom, uint32_t order) {
  return CountIf(atom.GetBonds(), [&](const KxBondBase& b) { return b.GetOrder() == order; });
}

// The element an expression requires, 0 when it leaves it open.
uint32_t RequiredElementOrZero(const KxExprBase* expr) {
  uint32_t value = 0;
  return KxExprRequiredElement(expr, value).IsTrue() ? value : 0;
}

bool RequiresAromaticity(const KxExprBase* expr, bool aromatic) {
  uint8_t value = 0;
  // A nonzero value means the expression requires an aromatic atom; the result is false when
  // aromaticity is left open.
  return KxExprRequiredAromaticity(expr, value).IsTrue() && (value != 0) == aromatic;
}

bool RequiresCharge(const KxExprBase* expr, int32_t charge) {
  int32_t value = 0;
  return KxExprRequiredCharge(expr, value).IsTrue() && value == charge;
}

// Only a definite True counts; both Unknown and False reject.
bool WithinSet(const KxExprBase* expr, const KxBitVector& set) {
  return KxScreenExprWithinElementSet(expr, set).IsTrue();
}

bool IsElementNode(const KxExprBase* e) {
  // A null expression gives false.
  return e && (e->GetType() == KxExprType::Element || e->GetType() == KxExprType::AromElem);
}

template <class Test>
uint32_t CountQueryBonds(const KxQMolBase& query, Test test) {
  return CountIf(query.GetQBonds(), [&](const KxQBondBase& b) { return test(b, b.GetExpr()); });
}

// A query counter of the bonds `test(bond, expression)` accepts, in the
// frame (each pattern counted the same way).
template <class Test>
uint32_t FramedBondCount(const KxQMolBase& query, bool andStep, const Test& test) {
  // The pattern lambda recurses with the same andStep and test, so bonds inside patterns are
  // judged the same way as the outer ones.
  return Framed(
      query, andStep, [&](const KxQMolBase& p) { return FramedBondCount(p, andStep, test); },
      [&](const KxQMolBase& q) { return CountQueryBonds(q, test); });
}

uint32_t RingBondCount(KxIterBase<KxBondBase>* bonds) {
  return CountIf(bonds, [](const KxBondBase& b) { return b.IsInRing(); });
}

// Whether neighbour x, reached over `bond`, makes the bond exocyclic to one
// of x's rings.
bool ExoNeighbour(const KxAtomBase& x, const KxBondBase& bond, uint32_t xRingBonds, uint32_t ringSize,
                  const KxBitVector* ringMask) {
  if (!x.IsInRing()) return false;
  // With a ring size given, x must also be marked in ringMask, so a null mask then rejects every
  // neighbour.
  if (ringSize != 0 && !(ringMask && ringMask->IsSet(x.GetIdx()))) return false;
  // x needs two ring bonds besides this one to lie in a ring that does not use it: 2 when the bond
  // is acyclic, 3 when the bond is itself one of x's ring bonds. Example: a ring bond into a fused
  // atom with three ring bonds passes, while one into an atom of a single ring, with two, does
  // not.
  return xRingBonds >= (bond.IsInRing() ? 3u : 2u);
}

}  // namespace

namespace {

// The element-set fold of the query counters; `halogenNode` is the answer
// of a halogen primitive (true when the set is the four halogens).
KxTriState WithinElements(const KxExprBase* expr, const KxBitVector& set, bool halogenNode) {
  // A null expression says nothing about the element, so it is Unknown, which lets the other side
  // of an enclosing And decide.
  if (!expr) return KxTriUnknown;
  switch (expr->GetType()) {
    case KxExprType::And: {
      const auto* node = static_cast<const KxAndExpr*>(expr);
      const KxTriState l = WithinElements(node->GetLeft(), set, halogenNode);
      const KxTriState r = WithinElements(node->GetRight(), set, halogenNode);
      const KxExprBase* right = node->GetRight();
      // An element followed by a recursive pattern keeps the element's True even when the pattern
      // folds to False.
      if (IsElementNode(node->GetLeft()) && right && right->GetType() == KxExprType::Recurs && l.IsTrue())
        return KxTriTrue;
      // Otherwise a False side rules the And, then a True side. Example: [#7;R] with the set {N,
      // O} gives True from #7 and Unknown from R, so the And is True.
      if (l.IsFalse() || r.IsFalse()) return KxTriFalse;
      if (l.IsTrue() || r.IsTrue()) return KxTriTrue;
      return KxTriUnknown;
    }
    case KxExprType::Or: {
      const auto* node = static_cast<const KxOrExpr*>(expr);
      // Both branches must be True; anything else gives False, never Unknown. Example: [#7,#6]
      // with {N, O} is False because #6 is outside the set.
      return WithinElements(node->GetLeft(), set, halogenNode).IsTrue() &&
                     WithinElements(node->GetRight(), set, halogenNode).IsTrue()
                 ? KxTriTrue
                 : KxTriFalse;
    }
    case KxExprType::Not:
      // A negation never proves membership: it stays Unknown only over an Unknown operand and is
      // False otherwise.
      return WithinElements(static_cast<const KxNotExpr*>(expr)->GetOperand(), set, halogenNode).IsUnknown()
                 ? KxTriUnknown
                 : KxTriFalse;
    case KxExprType::Const:
      // A constant expression gives False, which in an And outweighs a True on the other side.
      return KxTriFalse;
    case KxExprType::Halogen:
      // Only the halogen entry point treats this primitive as inside the set.
      return halogenNode ? KxTriTrue : KxTriUnknown;
    case KxExprType::Recurs: {
      const KxQMolBase* pattern = static_cast<const KxRecursExpr*>(expr)->GetPattern();
      if (!pattern) return KxTriFalse;
      // Only the pattern's first atom is folded; a pattern with no atoms gives False.
      std::unique_ptr<KxIterBase<KxQAtomBase>> first(pattern->GetQAtoms());
      return first->IsValid() && WithinElements(first->Current().GetExpr(), set, halogenNode).IsTrue() ? KxTriTrue
                                                                                                     : KxTriFalse;
    }
    case KxExprType::AllowedElements: {
      const KxBitVector& allowed = static_cast<const KxAllowedElementsExpr*>(expr)->GetAllowed();
      // An empty list admits no element and gives False; otherwise each allowed number must be a
      // member of the set.
      if (allowed.Count() == 0) return KxTriFalse;
      for (int z = allowed.FirstBit(); z >= 0; z = allowed.NextBit(static_cast<uint32_t>(z)))
        if (!set.IsSet(static_cast<uint64_t>(z))) return KxTriFalse;
      return KxTriTrue;
    }
    default: {
      uint32_t element = 0;
      // Non-element primitives, and an element primitive of 0, say nothing about the element and
      // give Unknown.
      if (!KxExprElementPrimitive(expr, element).IsTrue() || element == 0) return KxTriUnknown;
      return set.IsSet(element) ? KxTriTrue : KxTriFalse;
    }
  }
}

}  // namespace

KxTriState KxScreenExprWithinElementSet(const KxExprBase* expr, const KxBitVector& set) {
  return WithinElements(expr, set, false);
}

KxTriState KxScreenExprRequiresHalogen(const KxExprBase* expr) {
  static const KxBitVector halogens = [] {
    KxBitVector s(54);
    for (uint32_t z : {9u, 17u, 35u, 53u}) s.SetBit(z);
    return s;
  }();
  return WithinElements(expr, halogens, true);
}

// ------------------------------------------------------------- molecules

uint32_t KxScreenCountElement(const KxMolBase& mol, uint32_t element) {
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) { return a.GetAtomicNum() == element; });
}

uint32_t KxScreenCountAromaticElement(const KxMolBase& mol, uint32_t element) {
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) { return a.GetAtomicNum() == element && a.IsAromatic(); });
}

uint32_t KxScreenCountAliphaticElement(const KxMolBase& mol, uint32_t element) {
  return CountIf(mol.GetAtoms(),
                 [&](const KxAtomBase& a) { return a.GetAtomicNum() == element && !a.IsAromatic(); });
}

uint32_t KxScreenCountRingElement(const KxMolBase& mol, uint32_t element) {
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) { return a.GetAtomicNum() == element && a.IsInRing(); });
}

uint32_t KxScreenCountCharge(const KxMolBase& mol, int32_t charge, uint32_t element) {
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) {
    // An element of 0 counts atoms of any element that carry this charge.
    return a.GetFormalCharge() == charge && (element == 0 || a.GetAtomicNum() == element);
  });
}

uint32_t KxScreenCountElementBondOrder(const KxMolBase& mol, uint32_t element, uint32_t order, uint32_t minBonds) {
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) {
    // A minBonds of 0 accepts every atom of the element.
    return a.GetAtomicNum() == element && BondsOfOrder(a, order) >= minBonds;
  });
}

uint32_t KxScreenCountElementSetBondOrder(const KxMolBase& mol, const KxBitVector& set, uint32_t order,
                                          uint32_t minBonds) {
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) {
    return set.IsSet(a.GetAtomicNum()) && BondsOfOrder(a, order) >= minBonds;
  });
}

uint32_t KxScreenCountElementHBondOrder(const KxMolBase& mol, uint32_t element, uint32_t order, uint32_t minH) {
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) {
    // Needs at least one bond of the order, not a given number of them, plus at least minH
    // hydrogens.
    return a.GetAtomicNum() == element && a.GetTotalHCount() >= minH && BondsOfOrder(a, order) > 0;
  });
}

uint32_t KxScreenCountTripleBonds(const KxMolBase& mol) {
  return CountIf(mol.GetBonds(), [](const KxBondBase& b) { return b.GetOrder() == 3; });
}

bool KxScreenBondHasElements(const KxBondBase& bond, uint32_t first, uint32_t second) {
  // Both zero asks for no elements and accepts without looking at the ends; a missing end rejects.
  if (first == 0 && second == 0) return true;
  const KxAtomBase* bgn = bond.GetBgn();
  const KxAtomBase* end = bond.GetEnd();
  if (!bgn || !end) return false;
  return KxScreenEndsHaveElements(bgn->GetAtomicNum(), end->GetAtomicNum(), first, second);
}

// ------------------------------------------------------------- queries

uint32_t KxScreenQueryCountElement(const KxQMolBase& query, uint32_t element) {
  return FramedAtomCount(query, true,
                         [&](const KxQAtomBase&, const KxExprBase* e) { return RequiresElement(e, element); });
}

uint32_t KxScreenQueryCountElementAromaticity(const KxQMolBase& query, uint32_t element, bool aromatic) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase&, const KxExprBase* e) {
    // Both element and aromaticity must be fixed by the expression; an atom left open on either is
    // not counted.
    return RequiresElement(e, element) && RequiresAromaticity(e, aromatic);
  });
}

uint32_t KxScreenQueryCountAromaticElement(const KxQMolBase& query, uint32_t element) {
  return KxScreenQueryCountElementAromaticity(query, element, true);
}

uint32_t KxScreenQueryCountAliphaticElement(const KxQMolBase& query, uint32_t element) {
  return KxScreenQueryCountElementAromaticity(query, element, false);
}

uint32_t KxScreenQueryCountRingElement(const KxQMolBase& query, uint32_t element) {
  // Ring membership comes from the query atom's own IsInRing, not from its expression, and this
  // counter passes false for andStep where the element counters pass true.
  return FramedAtomCount(query, false, [&](const KxQAtomBase& a, const KxExprBase* e) {
    return RequiresElement(e, element) && a.IsInRing();
  });
}

uint32_t KxScreenQueryCountElementSet(const KxQMolBase& query, const KxBitVector& set) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase&, const KxExprBase* e) { return WithinSet(e, set); });
}

uint32_t KxScreenQueryCountCharge(const KxQMolBase& query, int32_t charge, uint32_t element) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase&, const KxExprBase* e) {
    // An element of 0 skips the element test, so the required charge alone decides.
    return (element == 0 || RequiresElement(e, element)) && RequiresCharge(e, charge);
  });
}

uint32_t KxScreenQueryCountAnyCharge(const KxQMolBase& query) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase&, const KxExprBase* e) {
    int32_t value = 0;
    // Counts atoms whose required charge is nonzero; a charge left open does not count.
    return KxExprRequiredCharge(e, value).IsTrue() && value != 0;
  });
}

uint32_t KxScreenQueryCountElementBondOrder(const KxQMolBase& query, uint32_t element, uint32_t order,
                                           uint32_t minBonds) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase& a, const KxExprBase* e) {
    // The bond count uses only the atom's query bonds that require this order.
    return RequiresElement(e, element) && KxScreenQueryCountAtomBondsOfOrder(a, order) >= minBonds;
  });
}

uint32_t KxScreenQueryCountElementSetBondOrder(const KxQMolBase& query, const KxBitVector& set, uint32_t order,
                                              uint32_t minBonds) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase& a, const KxExprBase* e) {
    return WithinSet(e, set) && KxScreenQueryCountAtomBondsOfOrder(a, order) >= minBonds;
  });
}

uint32_t KxScreenQueryCountElementHBondOrder(const KxQMolBase& query, uint32_t element, uint32_t order,
                                            uint32_t minH) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase& a, const KxExprBase* e) {
    uint32_t h = 0;
    // The minimum H count must be fixed by the expression and reach minH, and at least one query
    // bond must require the order.
    return RequiresElement(e, element) && KxExprRequiredMinHCount(e, h).IsTrue() && h >= minH &&
           KxScreenQueryCountAtomBondsOfOrder(a, order) != 0;
  });
}

uint32_t KxScreenQueryCountTripleBonds(const KxQMolBase& query) {
  return FramedBondCount(query, true, [&](const KxQBondBase&, const KxExprBase* e) { return RequiresOrder(e, 3); });
}

uint32_t KxScreenQueryCountAliphaticBonds(const KxQMolBase& query, uint32_t order, uint32_t first, uint32_t second) {
  return FramedBondCount(query, true, [&](const KxQBondBase& b, const KxExprBase* e) {
    // An order of 0 drops the order test. The bond must be required non-aromatic, and its ends
    // must match first and second.
    return RequiresAromaticity(e, false) && (order == 0 || RequiresOrder(e, order)) &&
           KxScreenQueryBondHasElements(b, first, second);
  });
}

uint32_t KxScreenQueryCountChainBonds(const KxQMolBase& query, uint32_t order, uint32_t first, uint32_t second) {
  return FramedBondCount(query, true, [&](const KxQBondBase& b, const KxExprBase* e) {
    // Starts at 1 so that only a definite answer of 0, meaning ring membership is forbidden,
    // passes.
    uint8_t inRing = 1;
    return KxExprRequiredRingMembership(e, inRing).IsTrue() && inRing == 0 && (order == 0 || RequiresOrder(e, order)) &&
           KxScreenQueryBondHasElements(b, first, second);
  });
}

uint32_t KxScreenQueryCountAtomsByFold(const KxQMolBase& query, KxExprTest test) {
  uint32_t n = 0;
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(query.GetQAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxExprBase* e = it->Current().GetExpr();
    // The first atom with a recursive expression ends the walk. Its pattern's count becomes the
    // result, replacing the atoms counted before it, and a null pattern gives 0.
    if (e && e->GetType() == KxExprType::Recurs) {
      const KxQMolBase* pattern = static_cast<const KxRecursExpr*>(e)->GetPattern();
      return pattern ? KxScreenQueryCountAtomsByFold(*pattern, test) : 0;
    }
    // An atom with no expression is skipped.
    if (e && test(e).IsTrue()) ++n;
  }
  return n;
}

bool KxScreenQueryBondHasElements(const KxBondBase& bond, uint32_t first, uint32_t second) {
  if (first == 0 && second == 0) return true;
  const KxQAtomBase* bgn = QueryAtomOf(bond.GetBgn());
  const KxQAtomBase* end = QueryAtomOf(bond.GetEnd());
  if (!bgn || !end) return false;
  const uint32_t x = RequiredElementOrZero(bgn->GetExpr());
  const uint32_t y = RequiredElementOrZero(end->GetExpr());
  // When neither end fixes its element the bond is rejected; with only one fixed, the open end
  // reaches KxScreenEndsHaveElements as 0.
  if (x == 0 && y == 0) return false;
  return KxScreenEndsHaveElements(x, y, first, second);
}

uint32_t KxScreenQueryCountAtomBondsOfOrder(const KxQAtomBase& atom, uint32_t order) {
  // Counts only bonds whose expression requires exactly this order.
  return CountIf(atom.GetQBonds(), [&](const KxQBondBase& b) { return RequiresOrder(b.GetExpr(), order); });
}

uint32_t KxScreenCountAdjacentElements(const KxMolBase& mol, const KxBitVector& first, const KxBitVector& second) {
  uint32_t n = 0;
  ForEach(mol.GetAtoms(), [&](const KxAtomBase& a) {
    if (!first.IsSet(a.GetAtomicNum())) return;
    n += CountIf(a.GetAtoms(), [&](const KxAtomBase& b) {
      // A pair counts only from the end whose index is not below the other's, so a bond with both
      // ends in both sets counts once. With disjoint sets, such as first {N} and second {O}, an
      // N-O bond counts only when N has the larger index.
      return second.IsSet(b.GetAtomicNum()) && a.GetIdx() >= b.GetIdx();
    });
  });
  return n;
}

uint32_t KxScreenQueryCountAdjacentElements(const KxQMolBase& query, const KxBitVector& first,
                                            const KxBitVector& second) {
  // Uses the same index rule as on molecules, with set membership decided by the element fold;
  // patterns are counted through the frame with andStep false.
  return Framed(
      query, false, [&](const KxQMolBase& p) { return KxScreenQueryCountAdjacentElements(p, first, second); },
      [&](const KxQMolBase& q) {
        uint32_t n = 0;
        ForEach(q.GetQAtoms(), [&](const KxQAtomBase& a) {
          if (!WithinSet(a.GetExpr(), first)) return;
          n += CountIf(a.GetQAtoms(), [&](const KxQAtomBase& b) {
            return a.GetIdx() >= b.GetIdx() && WithinSet(b.GetExpr(), second);
          });
        });
        return n;
      });
}

// ------------------------------------------------------------- exocyclic bonds

bool KxScreenAtomExoBondTest(const KxMolBase& mol, const KxAtomBase* atom, uint32_t order, uint32_t ringSize,
                             const KxBitVector* ringMask) {
  if (!atom) return false;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(atom->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& x = it->Current();
    const KxBondBase* bond = mol.GetBond(atom, &x);
    // The bond must have this order and lead into a ring atom.
    if (!bond || bond->GetOrder() != order || !x.IsInRing()) continue;
    // x's ring bonds are counted afresh for each candidate, and the first qualifying neighbour
    // ends the search.
    if (ExoNeighbour(x, *bond, RingBondCount(x.GetBonds()), ringSize, ringMask)) return true;
  }
  return false;
}

bool KxScreenQueryAtomExoBondTest(const KxQMolBase& query, const KxQAtomBase* atom, uint32_t order,
                                  uint32_t ringSize, const KxBitVector* ringMask) {
  if (!atom) return false;
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(atom->GetQAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxQAtomBase& x = it->Current();
    const KxBondBase* bond = query.GetBond(atom, &x);
    // Bonds that are not query bonds are skipped.
    const KxQBondBase* qbond = dynamic_cast<const KxQBondBase*>(bond);
    if (!qbond || !x.IsInRing() || !RequiresOrder(qbond->GetExpr(), order)) continue;
    uint32_t ringBonds = 0;
    // x's ring bonds are counted from the IsInRing of its query bonds.
    ForEach(x.GetQBonds(), [&](const KxQBondBase& b) { ringBonds += b.IsInRing() ? 1u : 0u; });
    if (ExoNeighbour(x, *bond, ringBonds, ringSize, ringMask)) return true;
  }
  return false;
}

uint32_t KxScreenQueryCountElementAtoms(const KxQMolBase& query, const KxUnaryPredicate<KxAtomBase>& pred,
                                       uint32_t element) {
  // Counts the query's own atoms directly rather than through Framed, taking those that pred
  // accepts and whose expression requires the element.
  return CountIf(query.GetQAtoms(),
                 [&](const KxQAtomBase& a) { return pred(a) && RequiresElement(a.GetExpr(), element); });
}

}  // namespace KxChem
