// Executing one SELECT block on its own: its FROM, WHERE, grouping, select
// list, DISTINCT, ORDER BY and TOP window, yielding the block's result
// columns and rows. Set operations combine the row sets of their blocks.
#pragma once

#include <memory>
#include <vector>

#include "sqlengine/exec/query/query_row_set.h"
#include "sqlengine/exec/statements/query_records.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQSQLSelect;
class TORQAOTable;

// A block built once (its FROM tree with the conditions pushed in and the
// base tables open, its columns, grouping and order) and run as often as
// wanted: each run reads the tables as they are then, with the values the
// parameter constants of its expressions hold then. The parsed block and
// `orderBy` must outlive the plan; building takes WHERE out of the block.
class TORQAOSelectPlan {
 public:
  TORQAOSelectPlan(TORQSQLSelect& select, std::vector<TORQSortSpecification>& orderBy, TORQLocalSession& session);
  ~TORQAOSelectPlan();
  TORQAOSelectPlan(const TORQAOSelectPlan&) = delete;
  TORQAOSelectPlan& operator=(const TORQAOSelectPlan&) = delete;
  TORQAORowSet Run();
  // Readies the plan to be kept and run many times (see
  // TORQAOTable::AllowTemporaryIndexes); false when a table cannot be read
  // again through the same cursor.
  bool KeepForReuse();

 private:
  class Block;
  TORQSQLSelect& select_;
  TORQLocalSession& session_;
  std::unique_ptr<Block> block_;
  std::vector<TORQAOTable*> tables_;  // the base tables under the block
};

// `orderBy` is the block's own ORDER BY, or the one of a query that is this
// block alone.
TORQAORowSet ExecuteSelectBlock(TORQSQLSelect& select, std::vector<TORQSortSpecification>& orderBy,
                                TORQLocalSession& session);

}  // namespace duz
