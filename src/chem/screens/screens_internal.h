#pragma once
// Walks shared by the screen counters: each runs `fn` on every live item.
#include <memory>

#include "chem/molecule/mol_base.h"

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

}  // namespace KxChem::screens_internal
