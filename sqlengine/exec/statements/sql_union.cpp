/*
 * Parses a query expression by recursive descent. ParseExpression chains UNION and EXCEPT/MINUS to
 * the left, ParseTerm chains INTERSECT, which binds tighter, and ParsePrimary reads a SELECT block
 * or a parenthesized expression. The constructor then gives a trailing ORDER BY to the whole
 * expression and rejects INTO inside set operations.
 */
#include "sqlengine/exec/statements/sql_union.h"

#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQQueryExprNode::TORQQueryExprNode() = default;
TORQQueryExprNode::~TORQQueryExprNode() = default;

namespace {

// Walks right children, where the parser puts the latest operand: A UNION B INTERSECT C builds
// Union(A, Intersect(B, C)), and this reaches C.
TORQSQLSelect* LastSelect(TORQQueryExprNode& node) {
  return node.Kind == qekSelect ? node.Select.get() : LastSelect(*node.Right);
}

// Checks every leaf, through both children of each operator, for an INTO clause.
bool AnyInto(const TORQQueryExprNode& node) {
  if (node.Kind == qekSelect) return node.Select->Into.Given();
  return AnyInto(*node.Left) || AnyInto(*node.Right);
}

}  // namespace

TORQSQLUnion::~TORQSQLUnion() = default;

TORQSQLUnion::TORQSQLUnion(TORQLexer& lexer, bool nested) : TORQSQLCursorCommand(lexer) {
  NestingGuard guard(*this);
  Root = ParseExpression();
  if (Is(rwORDER)) ParseOrderBy();
  if (IsSetOperation()) {
    // The last block took the ORDER BY that belongs to the whole expression.
    if (OrderBy.empty()) {
      // The vector is cleared after the move because a moved-from vector is left in an unspecified
      // state.
      OrderBy = std::move(LastSelect(*Root)->OrderBy);
      LastSelect(*Root)->OrderBy.clear();
    }
    if (AnyInto(*Root))
      RaiseORQ(20272,
               "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union select ...) "
               "instead");
  } else {
    // Without a set operation the root is the single leaf, so the statement takes over the block's
    // INTO.
    Into = Root->Select->Into;
  }
  // A nested query leaves the lexer on the following token for the enclosing parser.
  if (!nested) RequireEnd();
}

std::unique_ptr<TORQQueryExprNode> TORQSQLUnion::ParseExpression() {
  std::unique_ptr<TORQQueryExprNode> left = ParseTerm();
  for (;;) {
    if (Is(rwUNION)) {
      left = ParseSetOperation(qekUnion, std::move(left), false);
    } else if (Is(rwEXCEPT) || Is(rwMINUS)) {
      left = ParseSetOperation(qekExcept, std::move(left), false);
    } else {
      return left;
    }
  }
}

std::unique_ptr<TORQQueryExprNode> TORQSQLUnion::ParseTerm() {
  std::unique_ptr<TORQQueryExprNode> left = ParsePrimary();
  while (Is(rwINTERSECT)) left = ParseSetOperation(qekIntersect, std::move(left), true);
  return left;
}

std::unique_ptr<TORQQueryExprNode> TORQSQLUnion::ParseSetOperation(TORQQueryExprKind kind,
                                                                   std::unique_ptr<TORQQueryExprNode> left,
                                                                   bool term) {
  auto node = std::make_unique<TORQQueryExprNode>();
  node->Kind = kind;
  node->Left = std::move(left);
  Next();
  if (Is(rwALL)) {
    node->All = true;
    Next();
  }
  if (Is(rwCORRESPONDING)) {
    node->Corresponding = true;
    Next();
    if (Is(rwBY)) {
      Next();
      node->CorrespondingBy = ParseNameList({30193, 30163, 30212});
    }
  }
  // For UNION and EXCEPT the right operand is a whole term, so INTERSECT on that side is grouped
  // under it.
  node->Right = term ? ParsePrimary() : ParseTerm();
  return node;
}

std::unique_ptr<TORQQueryExprNode> TORQSQLUnion::ParsePrimary() {
  NestingGuard guard(*this);
  if (Is(rwSELECT)) {
    auto leaf = std::make_unique<TORQQueryExprNode>();
    // The block reads from the shared lexer_, and Resync follows it to where the block stopped.
    leaf->Select = std::make_unique<TORQSQLSelect>(lexer_);
    Resync();
    return leaf;
  }
  if (!IsKind(tktLeftParenthesis)) FailExpected(30194, "SELECT");
  Next();
  std::unique_ptr<TORQQueryExprNode> inner = ParseExpression();
  // A missing closing parenthesis is not raised here; the token stays for the caller.
  if (IsKind(tktRightParenthesis)) Next();
  return inner;
}

}  // namespace duz
