#pragma once
// The query molecule: a full molecule (atoms, bonds, coordinates, title,
// energy, perceived flags, groups, generic data, answering every KxMolBase
// operation as the graph molecule does) whose atoms and bonds each own at
// most one query expression (expr_base.h), and remember the atom or bond
// they were made from.
//
//   std::unique_ptr<KxQMolBase> q;
//   KxMakeQMolFromMol(q, mol, KxQMolBaseType::Query);  // atoms and bonds of mol
//   q->BuildExpressions(0x240, 0);
//
// Expressions enter only as deep copies of what the caller passes; GetExpr
// hands out the owned tree, valid until the next SetExpr, the destruction of
// the atom or bond (Sweep of a deleted one), or Clear. Source pointers are
// plain references that are never followed here; they dangle once their
// target is destroyed. Atoms and bonds live in the molecule's pooled slots
// (graph_mol.h); every atom of a query molecule is a KxQAtomBase and every
// bond a KxQBondBase. Used by one thread at a time.
#include <memory>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/expr_base.h"
#include "chem/molecule/graph_mol.h"
#include "system/iterator_kinds.h"

namespace KxChem {

namespace query_mol_internal {

using AtomCast = Cast<KxAtomBase*, KxQAtomBase*>;
using BondCast = Cast<KxBondBase*, KxQBondBase*>;

// Atom and bond iterators presented as query atoms and bonds, without any
// check; the wrapper owns `inner` (null gives a wrapper at its end).
inline KxIterBase<KxQAtomBase>* AsQAtoms(KxIterBase<KxAtomBase>* inner) {
  return new KxSystem::KxDerefPtrIter<AtomCast>(AtomCast(), inner);
}
inline KxIterBase<KxQBondBase>* AsQBonds(KxIterBase<KxBondBase>* inner) {
  return new KxSystem::KxDerefPtrIter<BondCast>(BondCast(), inner);
}

// Destroys the owned tree and stores a copy of `expr` (null stores none).
// The copy is made first, so `expr` may be the owned tree itself or a part
// of it.
inline bool ReplaceExpr(KxExprBase*& owned, const KxExprBase* expr) {
  KxExprBase* copy = expr ? expr->CreateCopy() : nullptr;
  delete owned;
  owned = copy;
  return copy != nullptr;
}

}  // namespace query_mol_internal

// The atom of a query molecule: the stored atom fields of the graph atom,
// an owned expression and the source atom.
template <class Impl>
class KxQAtomTmplt final : public KxAtomOps<KxQAtomBase, Impl> {
  using Ops = KxAtomOps<KxQAtomBase, Impl>;

 public:
  // A fresh atom with every field 0, no expression and no source.
  KxQAtomTmplt(KxMolBase* parent, unsigned int idx) : Ops(parent, idx) {}
  // Copy-construction from an atom of any class, which becomes the source;
  // no expression.
  KxQAtomTmplt(const KxAtomBase& src, KxMolBase* parent) : Ops(src, parent), source_(const_cast<KxAtomBase*>(&src)) {
    if (src.GetType() != GetType()) this->TakeForeignProperties(src);
  }
  ~KxQAtomTmplt() override { delete expr_; }

  uint64_t GetType() const override { return KxMolTypeHashes::QAtom; }
  bool IsType(uint64_t hash) const override { return hash == KxMolTypeHashes::QAtom || KxQAtomBase::IsType(hash); }
  // A detached copy (same parent and index) with a copy of the expression;
  // its source is this atom. The caller deletes it.
  KxBase* CreateCopy() const override {
    std::unique_ptr<KxQAtomTmplt> copy(new KxQAtomTmplt(*this, this->GetParent()));
    query_mol_internal::ReplaceExpr(copy->expr_, expr_);
    return copy.release();
  }
  // Records `atom` as the source, then takes over its properties; the
  // expression stays.
  bool Copy(const KxAtomBase& atom) override {
    source_ = const_cast<KxAtomBase*>(&atom);
    return Ops::Copy(atom);
  }

  bool SetExpr(const KxExprBase& expr) override { return query_mol_internal::ReplaceExpr(expr_, &expr); }
  bool SetExpr(const KxExprBase* expr) override { return query_mol_internal::ReplaceExpr(expr_, expr); }
  const KxExprBase* GetExpr() const override { return expr_; }
  KxExprBase* GetExpr() override { return expr_; }

  KxAtomBase* GetSourceAtom() const override { return source_; }
  KxIterBase<KxQAtomBase>* GetQAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const override {
    return query_mol_internal::AsQAtoms(this->GetAtoms(pred));
  }
  KxIterBase<KxQAtomBase>* GetQAtoms() const override { return query_mol_internal::AsQAtoms(this->GetAtoms()); }
  KxIterBase<KxQBondBase>* GetQBonds(const KxUnaryPredicate<KxBondBase>& pred) const override {
    return query_mol_internal::AsQBonds(this->GetBonds(pred));
  }
  KxIterBase<KxQBondBase>* GetQBonds() const override { return query_mol_internal::AsQBonds(this->GetBonds()); }

 private:
  KxExprBase* expr_ = nullptr;
  KxAtomBase* source_ = nullptr;
};

// The bond of a query molecule: the stored bond fields of the graph bond, an
// owned expression and the source bond.
template <class Impl>
class KxQBondTmplt final : public KxBondOps<KxQBondBase, Impl> {
  using Ops = KxBondOps<KxQBondBase, Impl>;

 public:
  // A fresh bond (order, types and flags 0), no expression and no source.
  KxQBondTmplt(KxMolBase* parent, unsigned int idx, KxAtomBase* bgn = nullptr, KxAtomBase* end = nullptr)
      : Ops(parent, idx, bgn, end) {}
  ~KxQBondTmplt() override { delete expr_; }

  uint64_t GetType() const override { return KxMolTypeHashes::QBond; }
  bool IsType(uint64_t hash) const override { return hash == KxMolTypeHashes::QBond || KxQBondBase::IsType(hash); }
  // A detached copy with a copy of the expression; unlike the atom copy its
  // source is this bond's own source. The caller deletes it.
  KxBase* CreateCopy() const override {
    std::unique_ptr<KxQBondTmplt> copy(new KxQBondTmplt(*this, 0));
    query_mol_internal::ReplaceExpr(copy->expr_, expr_);
    return copy.release();
  }
  // Records `bond` as the source, then takes over its properties; the
  // expression stays.
  bool Copy(const KxBondBase& bond) override {
    source_ = const_cast<KxBondBase*>(&bond);
    return Ops::Copy(bond);
  }

  bool SetExpr(const KxExprBase& expr) override { return query_mol_internal::ReplaceExpr(expr_, &expr); }
  bool SetExpr(const KxExprBase* expr) override { return query_mol_internal::ReplaceExpr(expr_, expr); }
  const KxExprBase* GetExpr() const override { return expr_; }
  KxExprBase* GetExpr() override { return expr_; }

  KxBondBase* GetSourceBond() const override { return source_; }

 private:
  KxQBondTmplt(const KxQBondTmplt& src, int) : Ops(src, 0), source_(src.source_) {}

  KxExprBase* expr_ = nullptr;
  KxBondBase* source_ = nullptr;
};

// The query molecule over a graph storage Impl of query atoms and bonds.
template <class Impl>
class KxQMolTmplt final : public KxMolStorageForward<KxQMolBase, Impl> {
  using Forward = KxMolStorageForward<KxQMolBase, Impl>;
  using Forward::impl_;

 public:
  // An empty query molecule without generic data.
  KxQMolTmplt() = default;
  // The graph of any molecule (its generic data, atoms, bonds, coordinates,
  // perceived flags and groups); no expressions, even from a query source.
  explicit KxQMolTmplt(const KxMolBase& source) { Impl::CopyGraph(impl_, source, true, true); }
  // The graph and the expressions of `source`; the copy's atoms and bonds
  // have source's as their sources.
  KxQMolTmplt(const KxQMolTmplt& source) : Forward(source) {
    Impl::CopyGraph(impl_, source, true, true);
    CopyExprs(source);
  }
  KxQMolTmplt& operator=(const KxQMolTmplt& source) {
    CopyFrom(static_cast<const KxQMolBase&>(source));
    return *this;
  }
  ~KxQMolTmplt() override = default;

  // Clear removes atoms, bonds (and so every expression), coordinates, title
  // and every generic-data item.
  uint64_t GetType() const override { return KxMolTypeHashes::QMol; }
  bool IsType(uint64_t hash) const override { return hash == KxMolTypeHashes::QMol || KxQMolBase::IsType(hash); }
  KxQMolBase* CreateCopy() const override { return new KxQMolTmplt(*this); }
  // A graph molecule copied from this one: no query classes, no
  // expressions.
  KxMolBase* CreateMolCopy() const override;
  // CopyFrom(KxMolBase) is the graph copy (true); afterwards no atom or bond
  // has an expression and each has its counterpart in `mol` as source.
  using Forward::CopyFrom;
  // The graph copy, then the expressions paired by place. True when an atom
  // is live (the expressions are copied either way). Copying from itself
  // changes nothing.
  bool CopyFrom(const KxQMolBase& mol) override {
    if (&mol == this) return this->IsValid();
    Impl::CopyGraph(impl_, mol, true, true);
    CopyExprs(mol);
    return this->IsValid();
  }

  // NewAtom(atom) gives a new atom with `atom`'s properties and coordinates
  // and `atom` as its source, without expression; NewAtom(number) and
  // NewBond give atoms and bonds without source or expression (either bond
  // end may be null). Sweep destroys deleted atoms and bonds with their
  // expressions.

  KxIterBase<KxQAtomBase>* GetQAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const override {
    return query_mol_internal::AsQAtoms(impl_.GetAtoms(pred));
  }
  KxIterBase<KxQAtomBase>* GetQAtoms() const override { return query_mol_internal::AsQAtoms(impl_.GetAtoms()); }
  KxIterBase<KxQBondBase>* GetQBonds(const KxUnaryPredicate<KxBondBase>& pred) const override {
    return query_mol_internal::AsQBonds(impl_.GetBonds(pred));
  }
  KxIterBase<KxQBondBase>* GetQBonds() const override { return query_mol_internal::AsQBonds(impl_.GetBonds()); }

 private:
  // The expressions of `source`, whose graph was just copied into this one,
  // paired by place in the two walks (the graph copy keeps the order of live
  // atoms and bonds); atoms and bonds without one are left alone.
  void CopyExprs(const KxQMolBase& source);
};

// The query molecule's storage and class.
using KxQMolImpl = KxMolBaseImpl<KxQAtomTmplt<KxAtomBaseImpl>, KxQBondTmplt<KxBondBaseImpl>>;
using KxQueryMolecule = KxQMolTmplt<KxQMolImpl>;

extern template class KxQAtomTmplt<KxAtomBaseImpl>;
extern template class KxQBondTmplt<KxBondBaseImpl>;
extern template class KxMolBaseImpl<KxQAtomTmplt<KxAtomBaseImpl>, KxQBondTmplt<KxBondBaseImpl>>;
extern template class KxQMolTmplt<KxQMolImpl>;

// The classes behind KxNewQMolBase for its one type code: an empty query
// molecule, and one built from `source` (its generic data and graph, no
// expressions). New objects owned by the caller.
KxQMolBase* KxNewQueryMolecule();
KxQMolBase* KxNewQueryMolecule(const KxMolBase& source);

// An owning holder of a query molecule; deletes it through its virtual
// destructor.
using KxQMolHolder = std::unique_ptr<KxQMolBase>;

// The holder takes KxNewQMolBase(type) (the molecule held so far is
// deleted); returns the holder.
KxQMolHolder& KxMakeQMol(KxQMolHolder& holder, unsigned int type);
// The holder takes KxNewQMolBase(source, type); returns the holder.
KxQMolHolder& KxMakeQMolFromMol(KxQMolHolder& holder, const KxMolBase& source, unsigned int type);

}  // namespace KxChem
