// The table a statement acts on, opened through an engine cursor: in the
// query's database, in the process's MEMORY database, or in another database
// file through a session of its own that lives only as long as the statement.
#pragma once

#include <memory>
#include <string>

#include "sqlengine/exec/statements/named_table.h"
#include "sqlengine/exec/statements/sql_command.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQStatementTable {
 public:
  // `externalPrefix` names the temporary database of a `file.table`
  // reference ("TEMP_DB" for data statements, "ExternalDb" for schema ones).
  TORQStatementTable(TORQSQLExecution& execution, const TORQNamedTable& table, const char* externalPrefix);
  ~TORQStatementTable();
  TORQStatementTable(const TORQStatementTable&) = delete;
  TORQStatementTable& operator=(const TORQStatementTable&) = delete;

  TORQLocalCursor& Cursor() { return *cursor_; }
  // Hands the cursor to the caller (a query's result set); a table of another
  // database file cannot outlive the statement.
  std::unique_ptr<TORQLocalCursor> ReleaseCursor();
  // A second cursor on the same table (opened), for walking one view while
  // changing records through another.
  std::unique_ptr<TORQLocalCursor> SecondCursor();
  // Exclusive and memory tables, and single-user databases, take no table
  // locks: nobody else can write them.
  bool NeedsNoLocks() const;

 private:
  TORQCursorSettings settings_;
  bool exclusive_;
  std::unique_ptr<TORQLocalSession> external_;
  std::unique_ptr<TORQLocalCursor> cursor_;
};

// Evaluates an expression against the record in `buffer`.
const TORQVariant& EvaluateOn(TORQCursor& cursor, const uint8_t* buffer, TORQExpression& expression);

}  // namespace duz
