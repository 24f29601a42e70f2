// UPDATE table SET column = value, ... [WHERE ...] or
// UPDATE table SET ( columns ) = ( SELECT ... ) [WHERE ...]. The rows to
// change are those of an internal query over the table with the same WHERE.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/exec/statements/sql_command.h"

namespace duz {

class TORQSQLUnion;

struct TORQSQLAssignment {
  std::string Column;
  std::unique_ptr<TORQExpression> Value;
};

class TORQSQLUpdate : public TORQSQLCommand {
 public:
  explicit TORQSQLUpdate(TORQLexer& lexer);
  ~TORQSQLUpdate() override;
  void Execute(TORQSQLExecution& execution) override;

  TORQNamedTable Table;
  std::vector<TORQSQLAssignment> Assignments;
  // The sub-query form: its result columns go to these columns in order.
  std::vector<std::string> SubqueryColumns;
  std::unique_ptr<TORQExpression> Subquery;
  int SubqueryLine = 0, SubqueryColumn = 0;  // where it starts
  // SELECT * FROM the table with the statement's WHERE, in tokens of its own.
  std::unique_ptr<TORQLexer> QueryLexer;
  std::unique_ptr<TORQSQLUnion> Query;

 private:
  void ParseSubqueryForm();
  void ParseAssignments();
  void BuildQuery(const TToken& head, int whereToken);
};

}  // namespace duz
