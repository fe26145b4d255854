// The query graph that counted screen patterns match.
#include <memory>

#include "chem/query/expr_analysis.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/mdl_screen_sides.h"

namespace KxChem {

std::unique_ptr<KxQMolBase> KxScreenQueryWithRequiredElements(const KxQMolBase& query) {
  std::unique_ptr<KxQMolBase> copy(query.CreateCopy());
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(copy->GetQAtoms());
  for (; it->IsValid(); it->Next()) {
    KxQAtomBase& atom = it->Current();
    uint32_t element = 0;
    if (KxExprRequiredElement(atom.GetExpr(), element).IsTrue()) atom.SetAtomicNum(element);
  }
  return copy;
}

void mdl_screen_internal::QuerySide::Apply(const KxScreenPatternList& patterns, KxSubSearchScreen& screen) const {
  KxMDLScreenQueryApplyPatterns(patterns, screen, query);
}

}  // namespace KxChem
