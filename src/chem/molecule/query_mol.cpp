// The query molecule's out-of-line parts: the paired expression copy, the
// plain-molecule copy, the class makers and the holder wrappers.
#include "chem/molecule/query_mol.h"

#include "chem/molecule/mol_factory.h"

namespace KxChem {

// Both walks advance together and stop when either ends. A place whose source atom or bond has no
// expression is skipped, so whatever this molecule already holds there is kept.
template <class Impl>
void KxQMolTmplt<Impl>::CopyExprs(const KxQMolBase& source) {
  // One walk over each side, no lookup by index.
  std::unique_ptr<KxIterBase<KxQAtomBase>> from(source.GetQAtoms());
  std::unique_ptr<KxIterBase<KxQAtomBase>> to(GetQAtoms());
  for (; from->IsValid() && to->IsValid(); from->Next(), to->Next())
    if (const KxExprBase* expr = from->Current().GetExpr()) to->Current().SetExpr(expr);
  std::unique_ptr<KxIterBase<KxQBondBase>> fromBonds(source.GetQBonds());
  std::unique_ptr<KxIterBase<KxQBondBase>> toBonds(GetQBonds());
  for (; fromBonds->IsValid() && toBonds->IsValid(); fromBonds->Next(), toBonds->Next())
    if (const KxExprBase* expr = fromBonds->Current().GetExpr()) toBonds->Current().SetExpr(expr);
}

template <class Impl>
KxMolBase* KxQMolTmplt<Impl>::CreateMolCopy() const {
  // Going through the graph factory makes the plain copy a graph molecule with no query atoms or
  // bonds.
  return KxNewMolBase(*this, KxMolBaseType::Graph);
}

// Explicit instantiations matching the extern template declarations in the header, so other files
// link against these.
template class KxQAtomTmplt<KxAtomBaseImpl>;
template class KxQBondTmplt<KxBondBaseImpl>;
template class KxMolBaseImpl<KxQAtomTmplt<KxAtomBaseImpl>, KxQBondTmplt<KxBondBaseImpl>>;
template class KxQMolTmplt<KxQMolImpl>;

KxQMolBase* KxNewQueryMolecule() { return new KxQueryMolecule(); }

KxQMolBase* KxNewQueryMolecule(const KxMolBase& source) { return new KxQueryMolecule(source); }

// The factory call runs before reset, so the new molecule exists before the one held so far is
// deleted.
KxQMolHolder& KxMakeQMol(KxQMolHolder& holder, unsigned int type) {
  holder.reset(KxNewQMolBase(type));
  return holder;
}

KxQMolHolder& KxMakeQMolFromMol(KxQMolHolder& holder, const KxMolBase& source, unsigned int type) {
  holder.reset(KxNewQMolBase(source, type));
  return holder;
}

}  // namespace KxChem
