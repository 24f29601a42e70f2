// Arithmetic: sum (list of terms; subtraction is a negated term), negation,
// product, quotient, and ROUND, POWER and the one-argument mathematical
// functions (through the function library).
#pragma once

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeArithmetic : public TORQExprNode {
 public:
  explicit TORQExprNodeArithmetic(int op) : TORQExprNode(op) {}
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override;
  // ROUND: the mode word's number (1 HALFEVEN .. 9 RNDUP), 0 when not given.
  int RoundMode = 0;

 private:
  struct TLibraryExtras Extras() const;
};

}  // namespace duz
