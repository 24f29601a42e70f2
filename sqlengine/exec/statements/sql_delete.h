// DELETE FROM ... [WHERE ...]: the rows to delete are those of the query
// SELECT * FROM ... [WHERE ...] made from the statement's own tokens.
#pragma once

#include <memory>

#include "sqlengine/exec/statements/sql_command.h"

namespace duz {

class TORQSQLUnion;

class TORQSQLDelete : public TORQSQLCommand {
 public:
  explicit TORQSQLDelete(TORQLexer& lexer);
  ~TORQSQLDelete() override;
  void Execute(TORQSQLExecution& execution) override;

  std::unique_ptr<TORQLexer> QueryLexer;
  std::unique_ptr<TORQSQLUnion> Query;
};

}  // namespace duz
