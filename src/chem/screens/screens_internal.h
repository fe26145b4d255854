#pragma once
// Walks and the query frame shared by the screen counters.
#include <algorithm>
#include <memory>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/query/expr_analysis.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_pattern.h"

namespace KxChem::screens_internal {

template <class T, class Fn>
void ForEach(KxIterBase<T>* items, Fn&& fn) {
  std::unique_ptr<KxIterBase<T>> it(items);
  if (!it) return;
  for (; it->IsValid(); it->Next()) fn(it->Current());
}

template <class T, class Test>
uint32_t CountIf(KxIterBase<T>* items, Test&& test) {
  uint32_t n = 0;
  ForEach(items, [&](const T& x) { n += test(x) ? 1u : 0u; });
  return n;
}

// The end atom of a query bond as a query atom, or null.
inline const KxQAtomBase* QueryAtomOf(const KxAtomBase* atom) { return dynamic_cast<const KxQAtomBase*>(atom); }

template <class Test>
uint32_t CountQueryAtoms(const KxQMolBase& query, Test test) {
  return CountIf(query.GetQAtoms(), [&](const KxQAtomBase& a) { return test(a, a.GetExpr()); });
}

// All elements but hydrogen and carbon, built once per process.
inline const KxSystem::KxBitVector& ElementsNotHC() {
  static const KxSystem::KxBitVector set = KxScreenElementsNotHC();
  return set;
}

inline bool RequiresElement(const KxExprBase* expr, uint32_t element) {
  uint32_t value = 0;
  return KxExprRequiredElement(expr, value).IsTrue() && value == element;
}

inline bool RequiresOrder(const KxExprBase* expr, uint32_t order) {
  uint32_t value = 0;
  return KxExprRequiredBondOrder(expr, value).IsTrue() && value == order;
}

// The frame of the query counters: the minimum over the patterns of a
// one-atom Or of recursive SMARTS, the maximum over those of an And (when
// `andStep`), else `walk` on the query itself. `self` is the counter applied
// to one pattern.
template <class Self, class Walk>
uint32_t Framed(const KxQMolBase& query, bool andStep, Self self, Walk walk) {
  std::vector<const KxQMolBase*> parts;
  if (KxQueryExpandAlternatives(parts, query) > 0) {
    uint32_t least = 0xFFFFFFFFu;
    for (const KxQMolBase* p : parts) least = std::min(least, self(*p));
    return least;
  }
  if (andStep && KxQueryExpandAlternativesAnd(parts, query) > 0) {
    uint32_t most = 0;
    for (const KxQMolBase* p : parts) most = std::max(most, self(*p));
    return most;
  }
  return walk(query);
}

// A query counter of the atoms `test(atom, expression)` accepts, in the
// frame (each pattern counted the same way).
template <class Test>
uint32_t FramedAtomCount(const KxQMolBase& query, bool andStep, const Test& test) {
  return Framed(
      query, andStep, [&](const KxQMolBase& p) { return FramedAtomCount(p, andStep, test); },
      [&](const KxQMolBase& q) { return CountQueryAtoms(q, test); });
}

}  // namespace KxChem::screens_internal
