#include "sqlengine/exec/statements/sql_processor.h"

#include "sqlengine/exec/statements/sql_dispatch.h"
#include "sqlengine/orq_raise.h"

namespace duz {

void TORQSQLProcessor::BeginScript() {
  rowsAffected_ = 0;
  command_.reset();
  lexer_.reset();
  lexer_ = std::make_unique<TORQLexer>(sql_, false, &params_);
  if (lexer_->CommandCount() == 0) RaiseORQ(30145, "Blank SQL command");
}

bool TORQSQLProcessor::ParseNextStatement() {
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
    command_->Execute(execution);
    rowsAffected_ += command_->RowsAffected();
  }
  return command_ && command_->HasResult() ? command_.get() : nullptr;
}

}  // namespace duz
