/*
 * Looks up visible fields by name and runs an implicit transaction. The transaction starts only
 * when neither the table nor the session is in memory and no transaction is open; unless
 * committed, it rolls back when destroyed.
 */
#include "sqlengine/exec/statements/statement_rows.h"

#include "sqlengine/orq_raise.h"

namespace duz {

int FieldByName(TORQCursor& c, const std::string& name) {
  const int at = c.VisibleFieldDefs().IndexOf(name);
  if (at < 0) RaiseORQFmt(30259, "Field '%s' not found", name.c_str());
  return at;
}

TORQImplicitTransaction::TORQImplicitTransaction(TORQStatementTable& table)
    : session_(table.Cursor().LocalSession()) {
  own_ = !table.Cursor().Settings().InMemory && !session_.IsMemory() && !session_.InTransaction();
  if (own_) session_.StartTransaction();
}

TORQImplicitTransaction::~TORQImplicitTransaction() {
  // A commit or rollback elsewhere may already have ended the transaction; the check skips the
  // rollback then, and errors are swallowed in the destructor.
  if (own_ && session_.InTransaction()) {
    try {
      session_.Rollback();
    } catch (...) {
    }
  }
}

void TORQImplicitTransaction::Commit() {
  if (own_) session_.Commit(false);
  // Clearing own_ makes the destructor roll nothing back, and a second Commit does nothing.
  own_ = false;
}

}  // namespace duz
