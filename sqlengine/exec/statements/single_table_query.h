// The one query shape the statements run themselves: a single table filtered
// by WHERE, seen through the cursor's record bitmap (the live single-table
// result), optionally projected on plain columns and ordered by ascending
// columns. Joins, grouping, set operations, TOP, DISTINCT and computed
// columns belong to the query executor and are refused with a message that
// names them, never answered wrongly.
#pragma once

#include <memory>
#include <vector>

#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/exec/statements/statement_table.h"

namespace duz {

class TORQSingleTableQuery {
 public:
  // Opens the table with the query's WHERE as the cursor's filter. With
  // `projection`, the select list and ORDER BY are applied too; without it
  // the query must be "select * from table [where ...]".
  TORQSingleTableQuery(TORQSQLExecution& execution, TORQSQLUnion& query, const char* externalPrefix, bool projection);
  // The query has the shape above (with the select list and ORDER BY).
  static bool Serves(TORQSQLUnion& query);
  // It reads a table of another database or of MEMORY, which only this
  // path opens.
  static bool ReadsOtherDatabase(TORQSQLUnion& query);

  TORQStatementTable& Table() { return *table_; }
  TORQLocalCursor& Cursor() { return table_->Cursor(); }
  // Positions of the records in the result, in its order.
  std::vector<TORQRecordId> RowIds();

 private:
  std::unique_ptr<TORQStatementTable> table_;
};

// "<what> is not supported by this build's statement processor" (30997).
[[noreturn]] void RaiseQueryNotSupported(const char* what);

}  // namespace duz
