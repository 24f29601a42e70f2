// One SELECT block: its clauses in their fixed order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/exec/statements/sql_cursor_command.h"

namespace duz {

class TORQSQLSelect : public TORQSQLCursorCommand {
 public:
  // Parses from the SELECT on which the lexer stands to the first token the
  // block does not take.
  explicit TORQSQLSelect(TORQLexer& lexer);
  ~TORQSQLSelect() override;

  bool Distinct = false;
  int64_t TopCount = -1;  // TOP n: rows in the window
  int64_t TopStart = -1;  // TOP n, m: first row of the window
  bool SelectAll = false;  // a single *
  std::vector<TORQSelectListItem> Items;
  std::vector<std::unique_ptr<TORQTableReference>> From;
  std::unique_ptr<TORQExpression> Where;
  std::vector<TORQSortSpecification> GroupBy;  // qualifier and column of each group column
  std::unique_ptr<TORQExpression> Having;

 private:
  void ParseTop();
  void ParseSelectList();
  void ParseSelectItem();
  void NameDuplicate(TORQSelectListItem& item);
  void ParseInto();
  void ParseFrom();
  std::unique_ptr<TORQTableReference> ParseJoinedReference(int nameCode);
  std::unique_ptr<TORQTableReference> ParsePrimaryReference(int nameCode);
  void ParseJoinSpecification(TORQTableReference& join);
  std::vector<std::string> ParseColumnList(int openCode);
  void ParseGroupBy();
  void ResolvePseudonyms();
  void ResolvePseudonymsIn(TORQTableReference& reference);
  void ResolvePseudonymsIn(TORQExpression& expression);
};

}  // namespace duz
