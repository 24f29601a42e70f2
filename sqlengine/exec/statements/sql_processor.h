// The statement processor: a script is split by the lexer, then parsed and
// run statement by statement, so a failing statement leaves the earlier ones
// done and the later ones unparsed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sqlengine/exec/statements/sql_command.h"
#include "sqlengine/sql/lexer/sql_params.h"

namespace duz {

class TORQSQLProcessor {
 public:
  virtual ~TORQSQLProcessor() = default;

  void SetSQL(std::string text) { sql_ = std::move(text); }
  const std::string& SQL() const { return sql_; }
  TORQSQLParams& Params() { return params_; }
  const TORQSQLParams& Params() const { return params_; }

  // Tokenises the whole text with the parameters bound now and resets the
  // count; "Blank SQL command" (30145) when it holds no statement.
  void BeginScript();
  // Frees the previous command and parses the next statement into the
  // current one; false after the last statement, whose command stays.
  bool ParseNextStatement();
  TORQSQLCommand* CurrentCommand() const { return command_.get(); }
  // The tokens of the script since BeginScript (null before).
  const TORQLexer* Lexer() const { return lexer_.get(); }

  // Runs the script: each statement parsed, then executed, then the next.
  // Returns the last command when it has a result, else null.
  TORQSQLCommand* Execute(TORQSQLExecution& execution);
  int64_t RowsAffected() const { return rowsAffected_; }

 private:
  std::string sql_;
  TORQSQLParams params_;
  std::unique_ptr<TORQLexer> lexer_;
  std::unique_ptr<TORQSQLCommand> command_;
  int64_t rowsAffected_ = 0;
};

// The processor the local engine creates.
class TORQLocalSQLProcessor : public TORQSQLProcessor {};

}  // namespace duz
