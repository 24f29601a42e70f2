// Executing one SELECT block on its own: its FROM, WHERE, grouping, select
// list, DISTINCT, ORDER BY and TOP window, yielding the block's result
// columns and rows. Set operations combine the row sets of their blocks.
#pragma once

#include <vector>

#include "sqlengine/exec/query/query_row_set.h"
#include "sqlengine/exec/statements/query_records.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQSQLSelect;

// `orderBy` is the block's own ORDER BY, or the one of a query that is this
// block alone.
TORQAORowSet ExecuteSelectBlock(TORQSQLSelect& select, std::vector<TORQSortSpecification>& orderBy,
                                TORQLocalSession& session);

}  // namespace duz
