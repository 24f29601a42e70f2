// INSERT INTO table [( columns )] VALUES ( values ), ... | query.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/exec/statements/sql_command.h"

namespace duz {

class TORQSQLUnion;

class TORQSQLInsert : public TORQSQLCommand {
 public:
  explicit TORQSQLInsert(TORQLexer& lexer);
  ~TORQSQLInsert() override;
  void Execute(TORQSQLExecution& execution) override;

  TORQNamedTable Table;
  std::vector<std::string> Columns;  // empty: values go to the columns by position
  std::vector<std::vector<std::unique_ptr<TORQExpression>>> Rows;
  std::unique_ptr<TORQSQLUnion> Query;  // INSERT ... SELECT

 private:
  void ParseRows();
  void ParseQuery();
  // INSERT ... SELECT: the query's rows, gathered first, appended under the
  // table's write lock in one transaction.
  void InsertQueryRows(TORQSQLExecution& execution);
};

}  // namespace duz
