// A two-operand comparison (= <> > < >= <=), possibly quantified (ALL, ANY)
// against the rows of a sub-query.
#pragma once

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

enum class TQuantifier { None, All, Any };

class TORQExprNodeComparison : public TORQExprNode {
 public:
  TORQExprNodeComparison(int op, TORQExprNodePtr left, TORQExprNodePtr right);
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override { return aftBoolean; }
  int32_t ResultSize() override { return 0; }
  bool IsBoolean() const override { return true; }

  // The outcome of the operator for a Compare result (crEqual, crLess, ...).
  bool Holds(int compareResult) const;
  // Compares two values under this node's switches and null rule.
  bool Test(const TORQVariant& left, const TORQVariant& right) const;

  // For index ranges: the column and the constant of a plain "column op
  // constant" comparison, in either order; false for any other comparison.
  bool ColumnAgainstConstant(class TORQExprNodeField*& field, class TORQExprNodeConst*& constant,
                             bool& columnOnLeft) const;

  bool CaseInsensitive = false;
  // Prefix comparison: only as many characters as the right side has.
  bool Partial = false;
  // When set, NULL sorts below every value (NULL = NULL holds); otherwise a
  // NULL on either side makes the comparison false, whatever the operator.
  bool NullsOrdered = false;
  TQuantifier Quantifier = TQuantifier::None;
};

}  // namespace duz
