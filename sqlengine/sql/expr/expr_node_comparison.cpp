/*
 * Evaluates a two-operand comparison. Compare yields an ordering code, Holds maps it through the
 * operator, and Test applies the null rule before either. A quantified form walks the sub-query's
 * values and stops at the first row that decides ALL or ANY. ColumnAgainstConstant picks out plain
 * column-versus-constant shapes for index ranges.
 */
#include "sqlengine/sql/expr/expr_node_comparison.h"

#include "sqlengine/sql/expr/expr_node_const.h"
#include "sqlengine/sql/expr/expr_node_field.h"
#include "sqlengine/sql/expr/expr_node_subquery.h"

namespace duz {

TORQExprNodeComparison::TORQExprNodeComparison(int op, TORQExprNodePtr left, TORQExprNodePtr right)
    : TORQExprNode(op) {
  Add(std::move(left));
  Add(std::move(right));
  // The result is always boolean, so the type is set once here and Evaluate only stores the flag.
  Value.Clear(bftBoolean);
}

bool TORQExprNodeComparison::Holds(int c) const {
  switch (Op) {
    case opEqual: return c == crEqual;
    case opNotEqual: return c != crEqual;
    case opGreater: return c == crGreater;
    case opLess: return c == crLess;
    // For example >= holds on crGreater and on crEqual, that is whenever the compare did not say
    // less.
    case opGreaterEqual: return c != crLess;
    case opLessEqual: return c != crGreater;
    default: RaiseUnknownOperator(30287, Op);
  }
}

bool TORQExprNodeComparison::ColumnAgainstConstant(TORQExprNodeField*& field, TORQExprNodeConst*& constant,
                                                   bool& columnOnLeft) const {
  // A quantified comparison has a sub-query on the right, so it never gives an index range.
  if (Quantifier != TQuantifier::None) return false;
  auto* lf = dynamic_cast<TORQExprNodeField*>(Operands[0].get());
  auto* rf = dynamic_cast<TORQExprNodeField*>(Operands[1].get());
  auto* lc = dynamic_cast<TORQExprNodeConst*>(Operands[0].get());
  auto* rc = dynamic_cast<TORQExprNodeConst*>(Operands[1].get());
  if (lf && rc) {
    field = lf;
    constant = rc;
    columnOnLeft = true;
    return true;
  }
  if (rf && lc) {
    field = rf;
    constant = lc;
    columnOnLeft = false;
    return true;
  }
  return false;
}

bool TORQExprNodeComparison::Test(const TORQVariant& left, const TORQVariant& right) const {
  // Without NullsOrdered, NULL = NULL and NULL <> 5 are both false; with it, NULL goes on to
  // Compare and sorts below the other value.
  if (!NullsOrdered && (left.IsNull() || right.IsNull())) return false;
  return Holds(left.Compare(right, false, Partial, CaseInsensitive));
}

const TORQVariant& TORQExprNodeComparison::Evaluate() {
  bool result;
  if (Quantifier == TQuantifier::None) {
    const TORQVariant& left = Operand(0).Evaluate();
    result = Test(left, Operand(1).Evaluate());
  } else {
    // The left value is copied: running the sub-query may move the row it
    // was read from.
    TORQVariant left(Operand(0).Evaluate());
    auto& sub = static_cast<TORQExprNodeSubquery&>(Operand(1));
    // ALL starts true and ANY false, so an empty sub-query makes ALL true and ANY false.
    result = Quantifier == TQuantifier::All;
    sub.ForEachValue([&](const TORQVariant& v) {
      bool holds = Test(left, v);
      if (Quantifier == TQuantifier::All && !holds) {
        result = false;
        return false;
      }
      if (Quantifier == TQuantifier::Any && holds) {
        result = true;
        return false;
      }
      return true;
    });
  }
  Value.SetAsBoolean(result);
  return Value;
}

}  // namespace duz
