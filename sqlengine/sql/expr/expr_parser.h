// Recursive-descent parser from the lexer's tokens to an expression tree.
// Alternatives are tried in a fixed order; a failed alternative restores the
// saved token position.
#pragma once

#include "sqlengine/sql/expr/expr_host.h"
#include "sqlengine/sql/expr/expr_node.h"
#include "sqlengine/sql/lexer/lexer.h"

namespace duz {

struct TORQExprParseOptions {
  bool CaseInsensitive = false;
  // Filters: a string constant ending in "*" compares as a prefix.
  bool Partial = false;
  IORQExpressionHost* Host = nullptr;
};

class TORQExprParser {
 public:
  TORQExprParser(TORQLexer& lexer, const TORQExprParseOptions& options);

  // A search condition (WHERE, HAVING, ON, filters): OR of ANDs of factors.
  // Raises `emptyError` ("Unexpected end of SQL command") on an empty input
  // and 30066 when the result is not a boolean expression.
  TORQExprNodePtr SearchCondition(int emptyError);
  // A value expression; null when the tokens start none. 30136 when empty.
  TORQExprNodePtr Value(int emptyError);

 private:
  // Grammar levels.
  TORQExprNodePtr OrCondition();
  TORQExprNodePtr AndCondition();
  TORQExprNodePtr Factor();
  TORQExprNodePtr Test();
  TORQExprNodePtr Predicate();
  TORQExprNodePtr ParenthesizedCondition();
  TORQExprNodePtr ComparisonRest(TORQExprNodePtr left);
  TORQExprNodePtr LikeRest(TORQExprNodePtr value, bool negated);
  TORQExprNodePtr BetweenRest(TORQExprNodePtr value, bool negated);
  TORQExprNodePtr InRest(TORQExprNodePtr value, bool negated);
  TORQExprNodePtr ValueExpression();
  TORQExprNodePtr Additive();
  TORQExprNodePtr Multiplicative();
  TORQExprNodePtr Unary();
  TORQExprNodePtr Primary();
  TORQExprNodePtr NumberLiteral();
  TORQExprNodePtr ColumnReference();
  TORQExprNodePtr ReservedPrimary();
  TORQExprNodePtr TypedLiteral(uint8_t type, int missingError);
  TORQExprNodePtr Aggregate(int op);
  TORQExprNodePtr CaseExpression();
  TORQExprNodePtr Coalesce();
  TORQExprNodePtr Cast();
  TORQExprNodePtr StringFunction(int op);
  TORQExprNodePtr Substring();
  TORQExprNodePtr Position(bool sqlForm);
  TORQExprNodePtr Extract();
  TORQExprNodePtr DateFunction(int op);
  TORQExprNodePtr LastAutoInc();
  TORQExprNodePtr MimeToBin();
  TORQExprNodePtr MathFunction(int op);
  TORQExprNodePtr Round();
  TORQExprNodePtr Subquery();

  // Token cursor.
  void Next();
  int Mark() const;
  void Restore(int mark);
  bool AtEnd() const { return tok_.TokenType == tktNone; }
  bool IsWord(uint16_t word) const { return IsReservedWord(tok_, word); }
  bool IsSymbol(const char* text) const;
  bool IsComparisonOperator() const;
  bool NextIsSelect() const;

  // Errors at the current token.
  [[noreturn]] void RaiseExpected(int code, const char* expected);
  [[noreturn]] void RaiseUnexpected(int code);
  [[noreturn]] void RaiseArgumentExpected(int code, const char* function);
  void Expect(TTokenType type, const char* text, int code);
  TORQExprNodePtr Argument(const char* function, int code);
  std::string TokenText() const;
  int Line() const;
  int Column() const;

  // Nesting of parentheses, signs and sub-conditions; bounded so that a
  // hostile text ends in an error rather than exhausting the stack. Shared
  // by the parsers of nested queries, whose expressions stack on the outer ones.
  class NestingGuard;
  static thread_local int depth_;

  TORQLexer& lexer_;
  TORQExprParseOptions options_;
  TToken tok_;
  int lastLine_ = 1;
  int lastColumn_ = 1;
};

}  // namespace duz
