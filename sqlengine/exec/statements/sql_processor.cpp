/*
 * Runs a script: BeginScript tokenises the whole text, then each statement is parsed, executed and
 * counted before the next is parsed. Every execution is wrapped in a savepoint on the session,
 * undone with the exception when the statement throws and released when it succeeds. RowsAffected
 * sums the counts of the statements that completed.
 */
#include "sqlengine/exec/statements/sql_processor.h"

#include <exception>

#include "sqlengine/exec/statements/sql_dispatch.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/session/local_session.h"

namespace duz {

void TORQSQLProcessor::BeginScript() {
  rowsAffected_ = 0;
  // The command is freed before the lexer because a command holds a reference to the lexer it was
  // parsed from.
  command_.reset();
  lexer_.reset();
  lexer_ = std::make_unique<TORQLexer>(sql_, false, &params_);
  if (lexer_->CommandCount() == 0) RaiseORQ(30145, "Blank SQL command");
}

bool TORQSQLProcessor::ParseNextStatement() {
  // False when BeginScript has not run or the lexer has no further statement.
  if (!lexer_ || !lexer_->GetNextCommand()) return false;
  command_.reset();
  TToken first;
  if (!lexer_->GetCurrentToken(first)) RaiseORQ(30146, "Blank SQL command");
  command_ = ParseSQLCommand(*lexer_);
  return true;
}

TORQSQLCommand* TORQSQLProcessor::Execute(TORQSQLExecution& execution) {
  BeginScript();
  while (ParseNextStatement()) {
    // Inside an open transaction a statement that fails undoes its own
    // changes and leaves the transaction's earlier work pending.
    TORQStatementSavepoint savepoint(execution.Session);
    try {
      command_->Execute(execution);
    } catch (...) {
      // Undo receives the exception, and the rethrow hands the caller the original error; the
      // failing statement adds nothing to rowsAffected_.
      savepoint.Undo(std::current_exception());
      throw;
    }
    savepoint.Release();
    rowsAffected_ += command_->RowsAffected();
  }
  // Only the last statement's command can be returned, and only when it is a query.
  return command_ && command_->HasResult() ? command_.get() : nullptr;
}

}  // namespace duz
