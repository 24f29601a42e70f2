// The logical operators and the predicates: NOT, AND (list), OR, IN, NOT IN,
// EXISTS, BETWEEN, NOT BETWEEN, LIKE, NOT LIKE, IS NULL, IS NOT NULL.
#pragma once

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeBoolean : public TORQExprNode {
 public:
  explicit TORQExprNodeBoolean(int op) : TORQExprNode(op) { Value.Clear(bftBoolean); }
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override { return aftBoolean; }
  int32_t ResultSize() override { return 0; }
  bool IsBoolean() const override { return true; }

  bool CaseInsensitive = false;
  // LIKE: the escape character, -1 for none.
  int Escape = -1;

 private:
  void SetResult(int truth);  // 0 false, 1 true, -1 NULL
  int EvaluateLogical();
  bool EvaluateIn();
  bool EvaluateBetween();
  bool EvaluateLike();
};

}  // namespace duz
