// SELECT ... INTO [MEMORY] table: the rows of a query written into a new
// table of the query's database, or of the "MEMORY" database, with the
// result's columns and no indexes.
#pragma once

#include "sqlengine/exec/query/query_row_set.h"
#include "sqlengine/exec/statements/query_records.h"
#include "sqlengine/session/local_session.h"

namespace duz {

// Any failure (the table exists already, a value that does not fit) raises
// "Error importing table. Cannot copy data due to error: %s\r\n" (10403)
// with the cause.
void WriteIntoTarget(const TORQIntoTarget& target, const TORQAORowSet& rows, TORQLocalSession& session);

}  // namespace duz
