// Aggregates: SUM, AVG, MIN, MAX, COUNT(value), COUNT(*). The grouping
// operator resets them, accumulates every row, then reads the result.
#pragma once

#include <set>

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
  // COUNT(*) of a whole input whose row count is known without reading it.
  void TakeRowCount(int64_t rows) { count_ = rows; }
  bool ApplicableAt(const IORQRowSource&) const override { return false; }

  // COUNT(DISTINCT x), SUM(DISTINCT x), AVG(DISTINCT x): each value of the
  // group is taken once (MIN and MAX are the same either way).
  bool Distinct = false;

 private:
  struct TValueLess {
    bool operator()(const TORQVariant& a, const TORQVariant& b) const { return a.Compare(b) == crLess; }
  };
  std::set<TORQVariant, TValueLess> seen_;  // the values taken, for DISTINCT
  TORQVariant accumulator_;
  int64_t count_ = 0;
  double avgSum_ = 0;
};

}  // namespace duz
