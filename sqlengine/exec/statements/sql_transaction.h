// START TRANSACTION, COMMIT [... FLUSH], ROLLBACK.
#pragma once

#include "sqlengine/exec/statements/sql_command.h"

namespace duz {

class TORQSQLStartTransaction : public TORQSQLCommand {
 public:
  explicit TORQSQLStartTransaction(TORQLexer& lexer);
  void Execute(TORQSQLExecution& execution) override;
};

class TORQSQLCommit : public TORQSQLCommand {
 public:
  explicit TORQSQLCommit(TORQLexer& lexer);
  void Execute(TORQSQLExecution& execution) override;
  bool Flush = false;  // also write the database file through to disk
};

class TORQSQLRollback : public TORQSQLCommand {
 public:
  explicit TORQSQLRollback(TORQLexer& lexer);
  void Execute(TORQSQLExecution& execution) override;
};

}  // namespace duz
