// A constant: literal, bound parameter or folded value.
#pragma once

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeConst : public TORQExprNode {
 public:
  TORQExprNodeConst() = default;
  explicit TORQExprNodeConst(const TORQVariant& value) { Value = value; }
  const TORQVariant& Evaluate() override { return Value; }
  TAdvancedFieldType ResultType() override;
  int32_t ResultSize() override;
  bool IsBoolean() const override { return Value.Type() == bftBoolean; }
  bool IsString() const;
  bool IsDateTime() const;
  // Set for the value of a parameter reference.
  bool FromParameter = false;
};

}  // namespace duz
