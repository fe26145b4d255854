// Match records and their iterators.
#include "chem/query/match.h"

#include "system/iterator_kinds.h"

namespace KxChem {

using KxSystem::KxDerefPtrIter;
using KxSystem::KxEmptyIter;
using KxSystem::KxVectorIter;

// The pair record is a separate allocation holding the two vector pointers; a null pointer means
// no pairs of that kind.
KxMatch::KxMatch(AtomPairs* atoms, BondPairs* bonds) : pairs_(new PairRecord) {
  pairs_->atoms = atoms;
  pairs_->bonds = bonds;
}

// Frees both owned vectors, then the record; deleting a null pointer does nothing.
KxMatch::~KxMatch() {
  delete pairs_->atoms;
  delete pairs_->bonds;
  delete pairs_;
}

// Null lists stay null; the others are emptied but kept allocated, so NumAtoms and NumBonds drop
// to zero and IsValid turns false.
void KxMatch::Clear() {
  KxRoleSet::Clear();
  if (pairs_->atoms) pairs_->atoms->clear();
  if (pairs_->bonds) pairs_->bonds->clear();
}

namespace {

// A null list gives an empty iterator, so callers never test for null; otherwise the iterator
// walks the match's own vector.
template <class T>
KxIterBase<KxMatchPair<T>>* PairIter(std::vector<KxMatchPair<T>>* v) {
  if (!v) return new KxEmptyIter<KxMatchPair<T>>();
  return new KxVectorIter<KxMatchPair<T>>(v);
}

// Applies F to each pair the iterator yields, picking its pattern or its target side.
template <class F, class T>
KxIterBase<T>* SideIter(KxIterBase<KxMatchPair<T>>* pairs) {
  return new KxDerefPtrIter<F>(F(), pairs);
}

}  // namespace

KxIterBase<KxMatchPair<KxAtomBase>>* KxMatch::GetAtoms() const { return PairIter(pairs_->atoms); }
KxIterBase<KxMatchPair<KxBondBase>>* KxMatch::GetBonds() const { return PairIter(pairs_->bonds); }
KxIterBase<KxAtomBase>* KxMatch::GetPatternAtoms() const {
  return SideIter<MatchConvertP<KxAtomBase>>(GetAtoms());
}
KxIterBase<KxBondBase>* KxMatch::GetPatternBonds() const {
  return SideIter<MatchConvertP<KxBondBase>>(GetBonds());
}
KxIterBase<KxAtomBase>* KxMatch::GetTargetAtoms() const {
  return SideIter<MatchConvertT<KxAtomBase>>(GetAtoms());
}
KxIterBase<KxBondBase>* KxMatch::GetTargetBonds() const {
  return SideIter<MatchConvertT<KxBondBase>>(GetBonds());
}

// Only non-empty lists are copied; an empty one becomes null in the copy, which counts as empty
// all the same. The role set is then copied through the base assignment.
KxMatchBase* KxMatch::CreateCopy() const {
  AtomPairs* atoms = nullptr;
  BondPairs* bonds = nullptr;
  if (NumAtoms() != 0) atoms = new AtomPairs(*pairs_->atoms);
  if (NumBonds() != 0) bonds = new BondPairs(*pairs_->bonds);
  KxMatch* copy = new KxMatch(atoms, bonds);
  static_cast<KxRoleSet&>(*copy) = *this;
  return copy;
}

}  // namespace KxChem
