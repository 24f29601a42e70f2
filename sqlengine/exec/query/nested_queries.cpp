/*
 * Caches the rows of each nested query by its address, so repeated evaluation within a run
 * executes it once; std::map keeps the returned references valid as entries are added.
 */
#include "sqlengine/exec/query/nested_queries.h"

#include "sqlengine/exec/query/query_result.h"

namespace duz {

const TORQNestedQueryRows& TORQAONestedQueries::Run(TORQSQLUnion& query) {
  auto found = done_.find(&query);
  if (found != done_.end()) return found->second;
  TORQAORowSet rows = ExecuteQueryRows(query, session_);
  TORQNestedQueryRows& out = done_[&query];
  for (const TORQAOResultColumn& c : rows.Columns) out.Types.push_back(static_cast<TAdvancedFieldType>(c.Type));
  out.Rows = std::move(rows.Rows);
  return out;
}

}  // namespace duz
