/*
 * Runs each transaction statement by passing it to the execution's session, raising 10644 when no
 * session is connected.
 */
#include "sqlengine/exec/statements/sql_transaction.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/session/local_session.h"

namespace duz {

namespace {
TORQLocalSession& QuerySession(const TORQSQLExecution& execution) {
  if (!execution.Session) RaiseORQ(10644, "Database is not connected");
  return *execution.Session;
}
}  // namespace

void TORQSQLStartTransaction::Execute(TORQSQLExecution& execution) { QuerySession(execution).StartTransaction(); }
// Flush was set while parsing when FLUSH appeared anywhere after COMMIT.
void TORQSQLCommit::Execute(TORQSQLExecution& execution) { QuerySession(execution).Commit(Flush); }
void TORQSQLRollback::Execute(TORQSQLExecution& execution) { QuerySession(execution).Rollback(); }

}  // namespace duz
