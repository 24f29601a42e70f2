// CASE in both forms, and COALESCE.
//   simple:   operands = case value, then WHEN/THEN pairs, then the ELSE value
//   searched: operands = WHEN condition/THEN pairs, then the ELSE value
//   COALESCE: operands = the arguments
#pragma once

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeCase : public TORQExprNode {
 public:
  enum class Form { Simple, Searched, Coalesce };
  TORQExprNodeCase(Form form, bool hasElse) : form_(form), hasElse_(hasElse) {}
  const TORQVariant& Evaluate() override;
  // Folds the types of the THEN values and the ELSE value (COALESCE: the
  // arguments), left to right.
  TAdvancedFieldType ResultType() override;
  int32_t ResultSize() override;

 private:
  std::vector<TORQExprNode*> ResultOperands();
  void SetResult(TORQExprNode* node);
  Form form_;
  bool hasElse_;
};

}  // namespace duz
