// String functions: UPPER, LOWER, TRIM, LTRIM, RTRIM, SUBSTRING, LENGTH,
// POS/POSITION (through the function library) and concatenation (||).
#pragma once

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeStringFunction : public TORQExprNode {
 public:
  explicit TORQExprNodeStringFunction(int op) : TORQExprNode(op) {}
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override;
  int32_t ResultSize() override;
};

}  // namespace duz
