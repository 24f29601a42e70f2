// Aggregates: SUM, AVG, MIN, MAX, COUNT(value), COUNT(*). The grouping
// operator resets them, accumulates every row, then reads the result.
#pragma once

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeAggregated : public TORQExprNode {
 public:
  explicit TORQExprNodeAggregated(int op) : TORQExprNode(op) {}
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override;
  bool IsAggregate() const override { return true; }
  bool IsCountAll() const override { return Op == opAggCountAll; }
  void ResetAggregates() override;
  void Accumulate() override;
  bool ApplicableAt(const IORQRowSource&) const override { return false; }

  // Recorded from the statement; accumulation counts every non-null value.
  bool Distinct = false;

 private:
  TORQVariant accumulator_;
  int64_t count_ = 0;
  double avgSum_ = 0;
};

}  // namespace duz
