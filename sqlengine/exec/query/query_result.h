// Running a parsed query: the entry point the query commands call.
//
//   auto result = ExecuteQuery(parsedUnion, session);
//   result->Cursor() walks the rows of the result in their final order.
//
// The result is a "TEMPORARY_TABLE_"+GUID table of the TEMP database,
// read-only, deleted when the result is freed. Each SELECT block runs on its
// own (select_block.h) and set operations combine the blocks' rows
// (set_operation.h). Shapes whose operators do not exist yet raise "Query
// shape is not supported yet" (10399).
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
