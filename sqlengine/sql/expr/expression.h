// TORQExpression: an expression parsed from the lexer's tokens (or from a
// filter text), bound to a row source and evaluated against its current row.
// The conjuncts of a condition can be handed to the operators that produce
// the rows (push-down), and equi-join column pairs extracted from it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/sql/expr/expr_host.h"
#include "sqlengine/sql/expr/expr_node.h"
#include "sqlengine/sql/expr/expr_parser.h"
#include "sqlengine/sql/lexer/lexer.h"

namespace duz {

struct TORQExpressionOptions {
  bool CaseInsensitive = false;  // filters
  bool Partial = false;          // filters: 'abc*' compares as a prefix
  bool InMemory = false;         // sub-queries create their tables in memory
  IORQExpressionHost* Host = nullptr;
};

class TORQExpression {
 public:
  explicit TORQExpression(TORQExpressionOptions options = {}) : options_(options) {}

  // WHERE, HAVING, ON: must be a boolean expression (30066); an empty
  // statement raises 30118. The lexer is left after the expression.
  void ParseSearchCondition(TORQLexer& lexer);
  // Select-list item, SET value, VALUES item, DEFAULT: false when the
  // tokens start no value (the caller reports it); empty input raises 30136.
  bool ParseValue(TORQLexer& lexer);
  // A sub-query expression; 30497 at the end of input.
  bool ParseSubqueryExpression(TORQLexer& lexer);
  // A filter text: its own lexer, parameters disabled; "Blank SQL command"
  // (30119) for an empty text. The switches of the options apply.
  void ParseFilter(std::string_view text);
  // True when `text` is exactly one valid value expression; never raises.
  static bool IsValidValueExpression(std::string_view text);
  // field1 = value1 AND field2 = value2 ... (locate and key searches); NULL
  // values match NULL fields. Raises when the counts differ.
  void BuildKeyCondition(const std::vector<std::string>& fieldNames, const std::vector<TORQVariant>& values);

  void Bind(IORQRowSource& source);
  const TORQVariant& Evaluate();
  // "Value is Null" (30110) for a NULL result.
  bool EvaluateBoolean();
  void ResetAggregates();
  void Accumulate();
  bool IsAggregate() const;
  bool IsCountAll() const;
  TAdvancedFieldType ResultType();
  int32_t ResultSize();

  // The root as a plain column: "Node is not a field" (30198) otherwise.
  bool IsField() const;
  const std::string& FieldQualifier() const;
  const std::string& FieldName() const;

  bool IsEmpty() const { return root_ == nullptr; }
  // The nested query when the root is a sub-query (its result columns), else null.
  IORQSubquery* Subquery();
  TORQExprNode* Root() { return root_.get(); }
  void SetRoot(TORQExprNodePtr root) { root_ = std::move(root); }

  // Push-down: removes every factor of the top-level AND (or the whole
  // condition) that `source` can evaluate by itself and returns them joined
  // by AND (null when none). The expression becomes empty when nothing is left.
  TORQExprNodePtr ExtractApplicable(const IORQRowSource& source);
  // Equi-join extraction: removes the factors "left column = right column"
  // whose sides belong one to `left`, one to `right`, and returns the column
  // index pairs in factor order. False when there is none.
  bool ExtractEquiJoin(const IORQRowSource& left, const IORQRowSource& right, std::vector<int>& leftColumns,
                       std::vector<int>& rightColumns);
  // Column references to a select-list pseudonym become references to the
  // column it names.
  void ResolvePseudonym(const std::string& pseudonym, const std::string& qualifier, const std::string& name);

 private:
  TORQExprParseOptions ParseOptions() const;
  std::vector<TORQExprNodePtr> TakeFactors();
  void PutBackFactors(std::vector<TORQExprNodePtr> factors);
  const class TORQExprNodeField& FieldRoot() const;

  TORQExpressionOptions options_;
  TORQExprNodePtr root_;
  // A filter's own lexer (its tokens hold the parsed text).
  std::unique_ptr<TORQLexer> ownLexer_;
};

}  // namespace duz
