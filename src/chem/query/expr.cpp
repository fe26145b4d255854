// Evaluation rules of the expression classes that need more than one line.
#include "chem/query/expr.h"

#include <cstring>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/rings.h"
#include "chem/query/sub_search.h"
#include "system/error_handler.h"

namespace KxChem {

// Swaps true and false; unknown maps to unknown.
const KxTriState& KxTriStateNot(const KxTriState& a) {
  if (a.IsTrue()) return KxTriFalse;
  if (a.IsFalse()) return KxTriTrue;
  return KxTriUnknown;
}

// False wins over unknown: (false, unknown) gives false, (true, unknown) gives unknown, and only
// two trues give true.
const KxTriState& KxTriStateAnd(const KxTriState& a, const KxTriState& b) {
  if (a.IsFalse() || b.IsFalse()) return KxTriFalse;
  if (a.IsTrue() && b.IsTrue()) return KxTriTrue;
  return KxTriUnknown;
}

// One true is enough, unknown wins over false, and only two falses give false.
const KxTriState& KxTriStateOr(const KxTriState& a, const KxTriState& b) {
  if (a.IsTrue() || b.IsTrue()) return KxTriTrue;
  if (a.IsFalse() && b.IsFalse()) return KxTriFalse;
  return KxTriUnknown;
}

// The old content becomes the left operand, so KxAndExpr evaluates earlier conjuncts first; the
// slot takes ownership of expr.
void KxAppendAndExpr(KxExprBase*& slot, KxExprBase* expr) {
  slot = slot ? new KxAndExpr(slot, expr) : expr;
}

const KxTriState& KxMassExpr::IsEquivalent(const KxAtomBase* a) const {
  const uint32_t iso = a->GetIsotope();
  // Negating through int64_t keeps INT32_MIN from overflowing; for -13 the test accepts isotope 13
  // or isotope 0.
  if (mass_ >= 0) return KxTriStateOf(iso == static_cast<uint32_t>(mass_));
  return KxTriStateOf(iso == 0 || iso == static_cast<uint32_t>(-static_cast<int64_t>(mass_)));
}

const KxTriState& KxHCountExpr::IsEquivalent(const KxAtomBase* a) const {
  const uint32_t h = a->GetTotalHCount();
  // A negative bound is cast to unsigned only after its sign has been tested, so no negative value
  // reaches an unsigned comparison.
  if (min_ < 0 && max_ < 0) return KxTriStateOf(h == 1);
  if (min_ < 0) return KxTriStateOf(h <= static_cast<uint32_t>(max_));
  if (max_ < 0) return KxTriStateOf(h >= static_cast<uint32_t>(min_));
  return KxTriStateOf(static_cast<uint32_t>(min_) <= h && h <= static_cast<uint32_t>(max_));
}

const KxTriState& KxSizeExpr::IsEquivalent(const KxAtomBase* a) const {
  // The all-ones sentinel is checked before size 0, and sizes 1 and 2 answer false without
  // consulting ring perception.
  if (size_ == 0xFFFFFFFFu) return KxTriStateOf(a->IsInRing());
  if (size_ == 0) return KxTriStateOf(!a->IsInRing());
  if (size_ < 3) return KxTriFalse;
  if (smallest_) return KxTriStateOf(KxAtomGetSmallestRingSize(*a) == size_);
  return KxTriStateOf(KxAtomIsInRingSize(*a, size_));
}

const KxTriState& KxRingBondCountExpr::IsEquivalent(const KxAtomBase* a) const {
  // Zero is answered from the atom's ring flag without walking its bonds.
  if (value_ == 0) return KxTriStateOf(!a->IsInRing());
  uint32_t count = 0;
  bool over = false;
  KxForEachLiveBond(*a, [&](KxBondBase* b) {
    // The lambda cannot stop the walk, so the over flag stops further counting once count passes
    // value_; for value 2, a third ring bond sets it and the answer is false.
    if (!over && b->IsInRing() && ++count > value_) over = true;
  });
  return KxTriStateOf(!over && count == value_);
}

const KxTriState& KxMetalExpr::IsEquivalent(const KxAtomBase* a) const {
  const uint32_t n = a->GetAtomicNum();
  // Anything above 86 counts as a metal before the ranges are checked; 0 falls in the first range
  // and so is not a metal.
  if (n > 86) return KxTriTrue;
  const bool nonMetal = n <= 2 || (n >= 5 && n <= 10) || (n >= 14 && n <= 18) || (n >= 33 && n <= 36) ||
                        (n >= 52 && n <= 54) || n == 85 || n == 86;
  return KxTriStateOf(!nonMetal);
}

const KxTriState& KxHalogenExpr::IsEquivalent(const KxAtomBase* a) const {
  const uint32_t n = a->GetAtomicNum();
  return KxTriStateOf(n == 9 || n == 17 || n == 35 || n == 53 || n == 85);
}

const KxTriState& KxStringTypeExpr::Same(const char* s) const {
  // A null type from the item compares as the empty string.
  if (!s) s = "";
  const size_t n = std::strlen(s);
  return KxTriStateOf(n == type_.size() && std::memcmp(s, type_.data(), n) == 0);
}

const KxTriState& KxSymClassExpr::IsEquivalent(const KxBondBase*) const {
  KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                    "KxSymClassExpr::IsEquivalent(const KxBondBase*) called");
  // After the warning the answer is false, so a symmetry-class node inside a bond tree rejects
  // every bond.
  return KxTriFalse;
}

const KxTriState& KxAllowedElementsExpr::IsEquivalent(const KxAtomBase* a) const {
  return KxTriStateOf(allowed_.IsSet(a->GetAtomicNum()));
}

const KxTriState& KxHCountChangeExpr::IsEquivalent(const KxAtomBase* a) const {
  // A negative before count accepts the atom; otherwise before 2 with change -1 needs exactly one
  // hydrogen, summed in int64_t so the addition cannot overflow.
  if (before_ < 0) return KxTriTrue;
  return KxTriStateOf(static_cast<int64_t>(a->GetTotalHCount()) == static_cast<int64_t>(before_) + change_);
}

KxRecursExpr::KxRecursExpr(const KxRecursExpr& other)
    : KxExprNode(), search_(other.search_ ? new KxSubSearch(*other.search_) : nullptr) {
  if (search_) KxSubSearchAccess::SetHydrogenStateCheck(*search_, false);
}

KxRecursExpr::~KxRecursExpr() { delete search_; }

const KxTriState& KxRecursExpr::IsEquivalent(const KxAtomBase* a) const {
  // A null search gives false without any match attempt.
  return KxTriStateOf(search_ && search_->AtomMatch(*a));
}

const KxQMolBase* KxRecursExpr::GetPattern() const { return search_ ? &search_->GetPattern() : nullptr; }

}  // namespace KxChem
