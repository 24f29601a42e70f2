/*
 * Computes aggregates over a group in three phases driven from outside: ResetAggregates clears the
 * running state, Accumulate adds the current row, and Evaluate reads the result. The state is an
 * accumulator value for SUM, MIN and MAX, a double sum for AVG, a row counter that every operator
 * uses, and a set of seen values for DISTINCT.
 */
#include "sqlengine/sql/expr/expr_node_aggregated.h"

#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

bool IsNumeric(uint8_t t) { return IsIntegerType(t) || IsFloatType(t) || t == bftCurrency; }

}  // namespace

void TORQExprNodeAggregated::ResetAggregates() {
  accumulator_.Clear();
  count_ = 0;
  avgSum_ = 0;
  seen_.clear();
}

void TORQExprNodeAggregated::Accumulate() {
  // COUNT(*) counts every row without evaluating an operand, so rows with NULLs count too.
  if (Op == opAggCountAll) {
    ++count_;
    return;
  }
  const TORQVariant& v = Operand(0).Evaluate();
  if (v.IsNull()) return;
  if (Distinct && Op != opAggMin && Op != opAggMax && !seen_.insert(v).second) return;
  switch (Op) {
    case opAggSum:
      if (!IsNumeric(v.Type())) RaiseORQFmt(30132, "Not numeric argument in numeric operator '%s'", "SUM");
      // count_ counts only accepted non-NULL values, so zero here means this is the first value of
      // the group.
      if (count_ == 0) {
        accumulator_.Assign(v, true);
        // Integers are summed in 64 bits.
        if (IsIntegerType(v.Type())) accumulator_.CastTo(bftSignedInt64);
      } else {
        accumulator_.Add(v);
      }
      break;
    case opAggAvg:
      if (!IsNumeric(v.Type())) RaiseORQFmt(30133, "Not numeric argument in numeric operator '%s'", "AVG");
      avgSum_ += v.AsDouble();
      break;
    case opAggMin:
    case opAggMax: {
      int c = count_ == 0 ? crEqual : v.Compare(accumulator_);
      if (count_ == 0 || (Op == opAggMin ? c == crLess : c == crGreater)) accumulator_.Assign(v, true);
      break;
    }
    case opAggCount:
      break;
    default:
      RaiseUnknownOperator(30134, Op);
  }
  ++count_;
}

const TORQVariant& TORQExprNodeAggregated::Evaluate() {
  switch (Op) {
    case opAggCount:
    case opAggCountAll:
      Value.Clear(bftSignedInt32);
      Value.SetAsInt32(static_cast<int32_t>(count_));
      break;
    case opAggAvg:
      Value.Clear(bftDouble);
      // Example: AVG over 1, 2 and NULL sums 3 over a count of 2, giving 1.5. An empty group
      // leaves the value as cleared to double.
      if (count_ > 0) Value.SetAsDouble(avgSum_ / static_cast<double>(count_));
      break;
    case opAggSum:
    case opAggMin:
    case opAggMax:
      Value.Assign(accumulator_, true);
      break;
    default:
      RaiseUnknownOperator(30134, Op);
  }
  return Value;
}

TAdvancedFieldType TORQExprNodeAggregated::ResultType() {
  switch (Op) {
    case opAggSum: {
      TAdvancedFieldType arg = Operand(0).ResultType();
      TBaseFieldType base = AdvancedToBaseType(arg);
      // This matches Accumulate: integer sums are widened to 64 bits, so their type is
      // aftLargeint, while float and currency sums keep the argument's type.
      return IsFloatType(base) || base == bftCurrency ? arg : aftLargeint;
    }
    case opAggAvg: return aftDouble;
    case opAggMin: case opAggMax: return Operand(0).ResultType();
    case opAggCount: case opAggCountAll: return aftInteger;
    default: RaiseUnknownOperator(30134, Op);
  }
}

}  // namespace duz
