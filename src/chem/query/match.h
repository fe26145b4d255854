#pragma once
// One mapping of a substructure pattern onto a target: (pattern, target)
// pairs of atoms and of bonds in the pattern's order, as KxSubSearch::Match
// hands them out.
//
//   std::unique_ptr<KxIterBase<KxMatchBase>> m(search.Match(mol, true));
//   for (; m->IsValid(); m->Next()) {
//     std::unique_ptr<KxIterBase<KxAtomBase>> t(m->Current().GetTargetAtoms());
//     ...
//   }
//
// A match points at atoms and bonds of the pattern and of the target, which
// must outlive it; every iterator it returns reads its vectors and must not
// outlive it (nor a Clear).
#include <vector>

#include "chem/molecule/atom_bond_set.h"
#include "chem/molecule/mol_base.h"
#include "system/object_cache.h"
#include "system/predicate.h"

namespace KxChem {

template <class T>
struct KxMatchPair {
  T* pattern;
  T* target;
};

class KxMatchBase : public KxSystem::KxRoleSet {
 public:
  ~KxMatchBase() override = default;
  // Empties the roles and both pair lists (their storage stays).
  virtual void Clear() = 0;
  virtual bool IsValid() const = 0;
  virtual unsigned int NumAtoms() const = 0;
  virtual unsigned int NumBonds() const = 0;
  virtual KxIterBase<KxMatchPair<KxAtomBase>>* GetAtoms() const = 0;
  virtual KxIterBase<KxMatchPair<KxBondBase>>* GetBonds() const = 0;
  virtual KxIterBase<KxAtomBase>* GetPatternAtoms() const = 0;
  virtual KxIterBase<KxBondBase>* GetPatternBonds() const = 0;
  virtual KxIterBase<KxAtomBase>* GetTargetAtoms() const = 0;
  virtual KxIterBase<KxBondBase>* GetTargetBonds() const = 0;
  virtual KxMatchBase* CreateCopy() const = 0;

 protected:
  KxMatchBase() = default;
  KxMatchBase(const KxMatchBase&) = default;
  KxMatchBase& operator=(const KxMatchBase&) = default;
};

// A pair to its pattern element (P) or target element (T).
template <class T>
class MatchConvertP : public KxSystem::KxUnaryFunction<KxMatchPair<T>*, T*> {
 public:
  T* operator()(KxMatchPair<T>* const& pair) const override { return pair->pattern; }
  MatchConvertP* CreateCopy() const override { return new MatchConvertP(); }
};
template <class T>
class MatchConvertT : public KxSystem::KxUnaryFunction<KxMatchPair<T>*, T*> {
 public:
  T* operator()(KxMatchPair<T>* const& pair) const override { return pair->target; }
  MatchConvertT* CreateCopy() const override { return new MatchConvertT(); }
};

// The match; it and its pair record come from the small-object caches.
class KxMatch final : public KxMatchBase, public KxSystem::KxCachedObject<24> {
 public:
  using AtomPairs = std::vector<KxMatchPair<KxAtomBase>>;
  using BondPairs = std::vector<KxMatchPair<KxBondBase>>;

  // Takes ownership of both vectors (either may be null).
  KxMatch(AtomPairs* atoms, BondPairs* bonds);
  ~KxMatch() override;
  KxMatch(const KxMatch&) = delete;
  KxMatch& operator=(const KxMatch&) = delete;

  void Clear() override;
  bool IsValid() const override { return NumAtoms() != 0 || NumBonds() != 0; }
  unsigned int NumAtoms() const override { return pairs_->atoms ? static_cast<unsigned int>(pairs_->atoms->size()) : 0; }
  unsigned int NumBonds() const override { return pairs_->bonds ? static_cast<unsigned int>(pairs_->bonds->size()) : 0; }
  KxIterBase<KxMatchPair<KxAtomBase>>* GetAtoms() const override;
  KxIterBase<KxMatchPair<KxBondBase>>* GetBonds() const override;
  KxIterBase<KxAtomBase>* GetPatternAtoms() const override;
  KxIterBase<KxBondBase>* GetPatternBonds() const override;
  KxIterBase<KxAtomBase>* GetTargetAtoms() const override;
  KxIterBase<KxBondBase>* GetTargetBonds() const override;
  KxMatchBase* CreateCopy() const override;

  // Direct reads for the search's own uniqueness test.
  const AtomPairs* AtomPairList() const { return pairs_->atoms; }

 private:
  struct PairRecord : KxSystem::KxCachedObject<16> {
    AtomPairs* atoms;
    BondPairs* bonds;
  };
  PairRecord* pairs_;
};

}  // namespace KxChem
