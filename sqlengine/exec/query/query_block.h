// One SELECT block run on its own: the FROM tree with WHERE pushed in, the
// select list, grouping with aggregates, DISTINCT, ORDER BY and the TOP
// window. Set operations combine the results of blocks.
#pragma once

#include <vector>

#include "sqlengine/exec/query/ao_source.h"
#include "sqlengine/exec/statements/query_records.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQSQLSelect;

struct TORQAOBlockResult {
  std::vector<TORQColumnInfo> Fields;  // result columns: name, type, size
  std::vector<TORQAORow> Rows;         // in the block's final order
};

// `orderBy` is the block's own ORDER BY or, for a lone block, the query's.
TORQAOBlockResult RunSelectBlock(TORQSQLSelect& select, std::vector<TORQSortSpecification>& orderBy,
                                 TORQLocalSession& session);

}  // namespace duz
