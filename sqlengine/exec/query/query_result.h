// Running a parsed query: the entry point the query commands call.
//
//   auto result = ExecuteQuery(parsedUnion, session);
//   result->Cursor() walks the rows of the result in their final order.
//
// The result is a "TEMPORARY_TABLE_"+GUID table of the TEMP database,
// read-only, deleted when the result is freed. Handled today: one SELECT
// block over one table of the session's database with WHERE, computed
// select items, DISTINCT, ORDER BY (column number or name, DESC), TOP n /
// TOP n, m and grouping with aggregates (without HAVING). Other shapes
// (joins, derived tables, HAVING, set operations) raise "Query shape is not supported yet" (10399) until
// their operators exist.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQSQLUnion;

class TORQQueryResult {
 public:
  // Creates the result table with `fields` in the TEMP database.
  explicit TORQQueryResult(const TORQFieldDefs& fields);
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

}  // namespace duz
