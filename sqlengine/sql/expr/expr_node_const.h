// A constant: literal, bound parameter or folded value.
#pragma once

#include <memory>

#include "sqlengine/sql/expr/expr_node.h"
#include "sqlengine/sql/lexer/sql_params.h"

namespace duz {

class TORQExprNodeConst : public TORQExprNode {
 public:
  TORQExprNodeConst() = default;
  explicit TORQExprNodeConst(const TORQVariant& value) { Value = value; }
  // The value of a parameter reference, kept up to date by the reference.
  explicit TORQExprNodeConst(std::shared_ptr<TORQParamUse> use);
  ~TORQExprNodeConst() override;
  const TORQVariant& Evaluate() override { return Value; }
  TAdvancedFieldType ResultType() override;
  int32_t ResultSize() override;
  bool IsBoolean() const override { return Value.Type() == bftBoolean; }
  bool IsString() const;
  bool IsDateTime() const;
  // Set for the value of a parameter reference.
  bool FromParameter = false;
  // The reference whose value this is (parameters only). Whoever decides
  // something by the value itself marks it as shaping the statement.
  std::shared_ptr<TORQParamUse> Use;
  void ValueShapesStatement() {
    if (Use) Use->ShapesStatement = true;
  }
};

}  // namespace duz
