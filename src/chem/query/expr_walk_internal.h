#pragma once
// Operand access shared by the walkers, folds and stereo evaluators.
#include "chem/query/expr.h"

namespace KxChem::expr_internal {

// Operands of And and Or.
inline const KxExprBase* LeftOf(const KxExprBase* e) {
  return e->GetType() == KxExprType::And ? static_cast<const KxAndExpr*>(e)->GetLeft()
                                         : static_cast<const KxOrExpr*>(e)->GetLeft();
}
inline const KxExprBase* RightOf(const KxExprBase* e) {
  return e->GetType() == KxExprType::And ? static_cast<const KxAndExpr*>(e)->GetRight()
                                         : static_cast<const KxOrExpr*>(e)->GetRight();
}
inline const KxExprBase* OperandOf(const KxExprBase* e) { return static_cast<const KxNotExpr*>(e)->GetOperand(); }

}  // namespace KxChem::expr_internal
