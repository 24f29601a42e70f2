// Set operations of a query expression: UNION, INTERSECT and EXCEPT (MINUS),
// with or without ALL and CORRESPONDING [BY (...)], over the row sets of
// their members, and the ORDER BY of the whole expression.
#pragma once

#include <memory>
#include <vector>

#include "sqlengine/exec/query/query_row_set.h"
#include "sqlengine/exec/statements/query_records.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQAOSelectPlan;

// The blocks of the tree under `node`, built once and run together as often
// as wanted (as TORQAOSelectPlan). A run combines the blocks' rows: both
// inputs of a node are brought into the order of all their columns and
// merged; the result comes out in that order.
class TORQAOExpressionPlan {
 public:
  TORQAOExpressionPlan(TORQQueryExprNode& node, TORQLocalSession& session);
  ~TORQAOExpressionPlan();
  TORQAOExpressionPlan(const TORQAOExpressionPlan&) = delete;
  TORQAOExpressionPlan& operator=(const TORQAOExpressionPlan&) = delete;
  TORQAORowSet Run();
  bool KeepForReuse();  // as TORQAOSelectPlan

 private:
  TORQQueryExprNode& node_;
  std::unique_ptr<TORQAOSelectPlan> block_;
  std::unique_ptr<TORQAOExpressionPlan> left_, right_;
};

// Combines two row sets by the operation of `node` (its kind, ALL and
// CORRESPONDING settings). Result columns take the left input's names and
// the type both inputs' types fold to.
TORQAORowSet CombineRowSets(const TORQQueryExprNode& node, TORQAORowSet left, TORQAORowSet right);

// Sorts a whole expression's rows by result column numbers or names.
void SortRowSet(TORQAORowSet& rows, const std::vector<TORQSortSpecification>& orderBy);

}  // namespace duz
