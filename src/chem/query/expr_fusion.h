#pragma once
// Query-wide rewrites: after SMARTS parsing (KxOptimizeQueryExprs) and before
// screen making (KxPrepareQueryForScreen). Both add minimum-degree
// requirements the query's graph implies and fuse small And trees into the
// compound node classes; a fused tree replaces its source only when it has
// strictly fewer nodes.
#include "chem/query/expr.h"

namespace KxChem {

// Always true; change the query in place.
bool KxOptimizeQueryExprs(KxQMolBase& query);
bool KxPrepareQueryForScreen(KxQMolBase& query);

// A new fused tree owned by the caller, or null. They may replace operands
// inside `expr`, so callers pass a copy.
KxExprBase* KxFuseAtomExpr(KxExprBase* expr);
KxExprBase* KxFuseBondExpr(KxExprBase* expr);
KxExprBase* KxFuseAtomExprSmarts(KxExprBase* expr);
KxExprBase* KxFuseBondExprSmarts(KxExprBase* expr);

// "__query_source".
const char* KxQuerySourceTagName();

}  // namespace KxChem
