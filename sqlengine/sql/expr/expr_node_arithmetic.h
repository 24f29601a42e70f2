// Arithmetic: sum (list of terms; subtraction is a negated term), negation,
// product, quotient, ROUND, POWER and the one-argument mathematical functions.
#pragma once

#include "sqlengine/sql/expr/expr_node.h"
#include "sqlengine/sql/expr/round.h"

namespace duz {

class TORQExprNodeArithmetic : public TORQExprNode {
 public:
  explicit TORQExprNodeArithmetic(int op) : TORQExprNode(op) {}
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override;
  // ROUND: the mode word's number.
  int RoundMode = rmHalfEven;

 private:
  void EvaluateMath();
  void SetIntegral(double n);
};

}  // namespace duz
