// Running a parsed query: the entry point the query commands call.
//
//   auto result = ExecuteQuery(parsedUnion, session);
//   result->Cursor() walks the rows of the result in their final order.
//
// The result is a "TEMPORARY_TABLE_"+GUID table of the TEMP database,
// read-only, deleted when the result is freed. Handled today: one SELECT
// block (query_block.h) over tables of the session's database, joins and
// derived tables. Set operations and HAVING raise "Query shape is not
// supported yet" (10399) until their operators exist.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/exec/query/ao_source.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQSQLUnion;

class TORQQueryResult {
 public:
  // Creates the result table with `fields` (name, advanced type, size) in
  // the TEMP database.
  explicit TORQQueryResult(const std::vector<TORQColumnInfo>& fields);
  ~TORQQueryResult();
  TORQQueryResult(const TORQQueryResult&) = delete;
  TORQQueryResult& operator=(const TORQQueryResult&) = delete;

  TORQLocalCursor& Cursor() { return *cursor_; }
  const std::string& TableName() const { return tableName_; }
  void Append(const std::vector<TORQVariant>& row);

 private:
  std::string tableName_;
  std::unique_ptr<TORQLocalSession> session_;
  std::unique_ptr<TORQLocalCursor> cursor_;
  std::vector<uint8_t> buffer_;
};

std::unique_ptr<TORQQueryResult> ExecuteQuery(TORQSQLUnion& query, TORQLocalSession& session);

// A nested query (derived table): its result columns and rows, in order.
void RunNestedQuery(TORQSQLUnion& query, TORQLocalSession& session, std::vector<TORQColumnInfo>& columns,
                    std::vector<TORQAORow>& rows);

}  // namespace duz
