/*
 * Opens a statement's table on a cursor, either through the execution's session or, for a
 * non-memory table qualified by a database, through a session connected just for it. It also
 * evaluates expressions against a given record buffer.
 */
#include "sqlengine/exec/statements/statement_table.h"

#include "sqlengine/exec/query/ao_table.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQStatementTable::TORQStatementTable(TORQSQLExecution& execution, const TORQNamedTable& table,
                                       const char* externalPrefix)
    : exclusive_(execution.ExclusiveDatabase) {
  if (!execution.Session) RaiseORQ(10644, "Database is not connected");
  TORQLocalSession* session = execution.Session;
  settings_.TableName = table.TableName;
  settings_.Alias = table.Alias;
  // execution.InMemory turns every table into a memory table, which also skips the
  // external-database branch.
  settings_.InMemory = table.InMemory || execution.InMemory;
  if (!table.DatabaseName.empty() && !settings_.InMemory) {
    external_ = std::make_unique<TORQLocalSession>(ExternalDatabaseSettings(table, externalPrefix));
    external_->Connect();
    session = external_.get();
    // Exclusive access to the main database does not cover another file, so tables there still
    // take locks.
    exclusive_ = false;
  }
  cursor_ = std::make_unique<TORQLocalCursor>(*session, settings_);
}

TORQStatementTable::~TORQStatementTable() {
  cursor_.reset();  // before the session it works through
  if (external_) external_->Disconnect();
}

std::unique_ptr<TORQLocalCursor> TORQStatementTable::ReleaseCursor() {
  // The external session ends with this object, so a cursor over it cannot be handed out.
  if (external_) RaiseORQ(30997, "A result set over another database file is not supported by this build's statement processor");
  return std::move(cursor_);
}

std::unique_ptr<TORQLocalCursor> TORQStatementTable::SecondCursor() {
  // The second cursor uses the same session as the first, the external one included.
  auto second = std::make_unique<TORQLocalCursor>(cursor_->LocalSession(), settings_);
  second->OpenTable();
  return second;
}

bool TORQStatementTable::NeedsNoLocks() const {
  return exclusive_ || settings_.InMemory || !cursor_->LocalSession().MultiUser();
}

const TORQVariant& EvaluateOn(TORQCursor& cursor, const uint8_t* buffer, TORQExpression& expression) {
  cursor.SetEvaluationRecord(buffer);
  try {
    const TORQVariant& v = expression.Evaluate();
    // The evaluation record is cleared on both the normal and the exception path, so the cursor
    // never keeps the caller's buffer.
    cursor.SetEvaluationRecord(nullptr);
    return v;
  } catch (...) {
    cursor.SetEvaluationRecord(nullptr);
    throw;
  }
}

}  // namespace duz
