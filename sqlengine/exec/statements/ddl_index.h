// CREATE [UNIQUE] INDEX name ON table ( columns ) and
// DROP INDEX [database .] table . index [PASSWORD 'text'].
#pragma once

#include <string>

#include "sqlengine/exec/statements/sql_command.h"
#include "sqlengine/exec/statements/sql_field_defs.h"

namespace duz {

class TORQDDLCreateIndex : public TORQSQLCommand {
 public:
  explicit TORQDDLCreateIndex(TORQLexer& lexer);
  void Execute(TORQSQLExecution& execution) override;
  TORQNamedTable Table;
  TORQIndex Index;
};

class TORQDDLDropIndex : public TORQSQLCommand {
 public:
  explicit TORQDDLDropIndex(TORQLexer& lexer);
  void Execute(TORQSQLExecution& execution) override;
  TORQNamedTable Table;  // database, table and password
  std::string IndexName;
};

}  // namespace duz
