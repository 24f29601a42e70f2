/*
 * Evaluates the logical operators and predicates in three-valued logic. Each outcome is coded as 1
 * for true, 0 for false or -1 for NULL before SetResult stores it in the node's boolean value. The
 * Evaluate switch sends each case to a helper for logic, IN, BETWEEN or LIKE. Those helpers return
 * false when a tested value is NULL, so the negated forms check operand 0 for NULL themselves.
 */
#include "sqlengine/sql/expr/expr_node_boolean.h"

#include "sqlengine/sql/expr/expr_node_subquery.h"
#include "sqlengine/sql/expr/like_match.h"
#include "sqlengine/sql/value/common_type.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

// -1 for a NULL operand, else its truth.
int Truth(const TORQVariant& v) { return v.IsNull() ? -1 : v.AsBoolean() ? 1 : 0; }

}  // namespace

void TORQExprNodeBoolean::SetResult(int truth) {
  if (truth < 0) {
    Value.SetNull();
  } else {
    Value.SetAsBoolean(truth == 1);
  }
}

const TORQVariant& TORQExprNodeBoolean::Evaluate() {
  switch (Op) {
    case opNot: case opAnd: case opOr:
      SetResult(EvaluateLogical());
      break;
    case opIn:
      SetResult(EvaluateIn());
      break;
    case opNotIn: {
      // A NULL value is in no list and outside none: both tests are false.
      bool isNull = Operand(0).Evaluate().IsNull();
      SetResult(!isNull && !EvaluateIn());
      break;
    }
    case opExists:
      // EXISTS relies on operand 0 being a sub-query node; the result is whether that node yields
      // a row.
      SetResult(static_cast<TORQExprNodeSubquery&>(Operand(0)).HasRow());
      break;
    case opBetween:
      SetResult(EvaluateBetween());
      break;
    case opNotBetween: {
      bool isNull = Operand(0).Evaluate().IsNull();
      SetResult(!isNull && !EvaluateBetween());
      break;
    }
    case opLike:
      SetResult(EvaluateLike());
      break;
    case opNotLike:
      SetResult(!EvaluateLike());
      break;
    case opIsNull:
      SetResult(Operand(0).Evaluate().IsNull());
      break;
    case opIsNotNull:
      SetResult(!Operand(0).Evaluate().IsNull());
      break;
    default:
      RaiseUnknownOperator(30287, Op);
  }
  return Value;
}

// Three-valued logic; AND stops at the first false, OR at the first true.
int TORQExprNodeBoolean::EvaluateLogical() {
  if (Op == opNot) {
    int t = Truth(Operand(0).Evaluate());
    return t < 0 ? -1 : 1 - t;
  }
  // stopAt is the short-circuit truth: 0 for AND, 1 for OR. Example: AND(true, NULL) sees no false
  // but does see a NULL, so it gives -1. AND(NULL, false) stops at the false and gives 0.
  const int stopAt = Op == opAnd ? 0 : 1;
  bool sawNull = false;
  for (auto& o : Operands) {
    int t = Truth(o->Evaluate());
    if (t == stopAt) return stopAt;
    if (t < 0) sawNull = true;
  }
  return sawNull ? -1 : 1 - stopAt;
}

bool TORQExprNodeBoolean::EvaluateIn() {
  // Copied: evaluating the list or running a sub-query may move its row.
  TORQVariant value(Operand(0).Evaluate());
  if (value.IsNull()) return false;
  auto equal = [&](const TORQVariant& v) {
    return !v.IsNull() && value.Compare(v, false, false, CaseInsensitive) == crEqual;
  };
  // A single list operand that is a sub-query is walked row by row. The callback returns !found so
  // that the walk can end at the first match. NULL list items never match.
  if (Operands.size() == 2) {
    if (auto* sub = dynamic_cast<TORQExprNodeSubquery*>(Operands[1].get())) {
      bool found = false;
      sub->ForEachValue([&](const TORQVariant& v) {
        found = equal(v);
        return !found;
      });
      return found;
    }
  }
  for (size_t i = 1; i < Operands.size(); ++i)
    if (equal(Operands[i]->Evaluate())) return true;
  return false;
}

bool TORQExprNodeBoolean::EvaluateBetween() {
  TORQVariant value(Operand(0).Evaluate());
  TORQVariant low(Operand(1).Evaluate());
  const TORQVariant& high = Operand(2).Evaluate();
  if (value.IsNull() || low.IsNull() || high.IsNull()) return false;
  // Both bounds are inclusive: in 5 BETWEEN 1 AND 5, 5 compares equal to the high bound, which is
  // not crGreater, so the result is true.
  return value.Compare(low, false, false, CaseInsensitive) != crLess &&
         value.Compare(high, false, false, CaseInsensitive) != crGreater;
}

bool TORQExprNodeBoolean::EvaluateLike() {
  TORQVariant text(Operand(0).Evaluate());
  const TORQVariant& pattern = Operand(1).Evaluate();
  if (text.IsNull() || pattern.IsNull()) return false;  // NULL never matches
  // The common type of the two operands decides whether LIKE applies; a pairing that is not a
  // string type raises 30120 instead of converting.
  uint8_t common = CommonArithmeticType(text.Type(), pattern.Type());
  if (!IsStringType(common) && common != bftClob && common != bftWideClob)
    RaiseORQFmt(30120, "Not string argument in function '%s'", "LIKE");
  return LikeMatch(text.AsString(), pattern.AsString(), Escape, CaseInsensitive);
}

}  // namespace duz
