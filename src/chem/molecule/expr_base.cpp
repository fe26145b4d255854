// Building a query molecule's expressions, the query-source tag and the
// stereo-group predicate.
#include "chem/molecule/expr_base.h"

#include <memory>

#include "system/tag_registry.h"

namespace KxChem {

// Weak so that the query-expression code supplies the real builders from its
// own files; without them no property maps to a node and every atom and bond
// is left without an expression.
[[gnu::weak]] KxExprBase* KxBuildAtomExpr(const KxQAtomBase&, unsigned int) { return nullptr; }
[[gnu::weak]] KxExprBase* KxBuildBondExpr(const KxQBondBase&, unsigned int) { return nullptr; }

uint32_t KxQuerySourceTag() {
  static const uint32_t id = KxSystem::KxGetTagId("__query_source");
  return id;
}

bool KxQMolBase::BuildExpressions(unsigned int atomOptions, unsigned int bondOptions) {
  SetData<unsigned int>(KxQuerySourceTag(), 1u);
  std::unique_ptr<KxIterBase<KxQAtomBase>> atoms(GetQAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    KxQAtomBase& atom = atoms->Current();
    const std::unique_ptr<KxExprBase> expr(KxBuildAtomExpr(atom, atomOptions));
    atom.SetExpr(expr.get());
  }
  std::unique_ptr<KxIterBase<KxQBondBase>> bonds(GetQBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    KxQBondBase& bond = bonds->Current();
    const std::unique_ptr<KxExprBase> expr(KxBuildBondExpr(bond, bondOptions));
    bond.SetExpr(expr.get());
  }
  return true;
}

bool KxIsMDLStereoGroup::operator()(const KxGroupBase& group) const {
  const uint32_t type = group.GetGroupType();
  return type >= 1 && type <= 3;
}

}  // namespace KxChem
