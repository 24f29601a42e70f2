// SELECT ... INTO [MEMORY] [database.]table: the rows of a query written
// into a new table of the query's database, of the "MEMORY" database or of
// another database file, with the result's columns and no indexes.
#pragma once

#include <memory>

#include "sqlengine/exec/query/query_row_set.h"
#include "sqlengine/exec/statements/query_records.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"

namespace duz {

// Any failure (the table exists already, a value that does not fit) raises
// "Error importing table. Cannot copy data due to error: %s\r\n" (10403)
// with the cause.
void WriteIntoTarget(const TORQIntoTarget& target, const TORQAORowSet& rows, TORQLocalSession& session);

// INTO IMMEDIATE: the written target itself as the query's result, opened
// through `session`; null for a target in another database file, whose
// session ends with the statement.
std::unique_ptr<TORQLocalCursor> OpenIntoTarget(const TORQIntoTarget& target, TORQLocalSession& session);

}  // namespace duz
