// Running a parsed query: the entry point the query commands call.
//
//   auto result = ExecuteQuery(parsedUnion, session);
//   result->Cursor() walks the rows of the result in their final order.
//
// The result is a "TEMPORARY_TABLE_"+GUID table of the TEMP database,
// read-only, deleted when the result is freed. Each SELECT block runs on its
// own (select_block.h), running its nested queries (nested_queries.h), and
// set operations combine the blocks' rows (set_operation.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/exec/query/query_row_set.h"
#include "sqlengine/sql/expr/row_source.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQSQLUnion;

// The cursor over a result table; the table goes with the cursor.
class TORQQueryResultCursor : public TORQLocalCursor {
 public:
  TORQQueryResultCursor(TORQLocalSession& session, const std::string& tableName);
  ~TORQQueryResultCursor() override;
};

class TORQQueryResult {
 public:
  // Creates the result table with `fields` in the TEMP database, seen
  // through a cursor of `session`.
  TORQQueryResult(TORQLocalSession& session, const std::vector<TORQAOResultColumn>& fields);
  ~TORQQueryResult();
  TORQQueryResult(const TORQQueryResult&) = delete;
  TORQQueryResult& operator=(const TORQQueryResult&) = delete;

  TORQLocalCursor& Cursor() { return *cursor_; }
  const std::string& TableName() const { return tableName_; }
  void Append(const std::vector<TORQVariant>& row);
  // The cursor for a query component's result set (read-only).
  std::unique_ptr<TORQLocalCursor> ReleaseCursor();
  // A result kept to be filled again: its rows go, and a view of the table
  // for a query component (which must close it before the next Clear).
  void Clear();
  // A view handed back by the component that closed it (see
  // TORQLocalCursor::RewindForReuse) is handed out again.
  std::unique_ptr<TORQLocalCursor> OpenView(std::unique_ptr<TORQLocalCursor> closed = nullptr);

 private:
  std::string tableName_;
  std::unique_ptr<TORQQueryResultCursor> cursor_;
  std::vector<uint8_t> buffer_;
};

class TORQAOSelectPlan;
class TORQAOExpressionPlan;

// A whole query built once and run as often as wanted (as TORQAOSelectPlan):
// its rows in their final order.
class TORQAOQueryPlan {
 public:
  TORQAOQueryPlan(TORQSQLUnion& query, TORQLocalSession& session);
  ~TORQAOQueryPlan();
  TORQAOQueryPlan(const TORQAOQueryPlan&) = delete;
  TORQAOQueryPlan& operator=(const TORQAOQueryPlan&) = delete;
  TORQAORowSet Run();
  bool KeepForReuse();  // as TORQAOSelectPlan

 private:
  TORQSQLUnion& query_;
  std::unique_ptr<TORQAOSelectPlan> single_;
  std::unique_ptr<TORQAOExpressionPlan> expression_;
};

std::unique_ptr<TORQQueryResult> ExecuteQuery(TORQSQLUnion& query, TORQLocalSession& session);
// The rows of the query in their final order, without a result table.
TORQAORowSet ExecuteQueryRows(TORQSQLUnion& query, TORQLocalSession& session);

// A nested query (derived table): its result columns and rows, in order.
void RunNestedQuery(TORQSQLUnion& query, TORQLocalSession& session, std::vector<TORQColumnInfo>& columns,
                    std::vector<TORQAORow>& rows);

}  // namespace duz
