// A whole query expression: SELECT blocks joined by UNION, EXCEPT (MINUS)
// and INTERSECT. Every query statement is parsed through it.
#pragma once

#include <memory>

#include "sqlengine/exec/statements/sql_cursor_command.h"

namespace duz {

class TORQSQLSelect;

class TORQSQLUnion : public TORQSQLCursorCommand {
 public:
  // A nested query (derived table, sub-query) stops at the first token it
  // does not take; a statement must end after the query.
  explicit TORQSQLUnion(TORQLexer& lexer, bool nested = false);
  ~TORQSQLUnion() override;
  void Execute(TORQSQLExecution& execution) override;

  std::unique_ptr<TORQQueryExprNode> Root;
  bool IsSetOperation() const { return Root->Kind != qekSelect; }
  // The block of a query without set operation; null otherwise.
  TORQSQLSelect* SingleSelect() const { return IsSetOperation() ? nullptr : Root->Select.get(); }

 private:
  std::unique_ptr<TORQQueryExprNode> ParseExpression();
  std::unique_ptr<TORQQueryExprNode> ParseTerm();
  std::unique_ptr<TORQQueryExprNode> ParsePrimary();
  std::unique_ptr<TORQQueryExprNode> ParseSetOperation(TORQQueryExprKind kind, std::unique_ptr<TORQQueryExprNode> left,
                                                       bool term);
};

}  // namespace duz
