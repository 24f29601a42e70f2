// A node of the FROM tree of a query block: a base table, a join or a
// derived table. Every node describes the columns of the rows it produces
// (qualified by table name and alias) and carries the conditions pushed
// down to it, which the rows must pass before they leave the node.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/exec/query/query_row_buffer.h"
#include "sqlengine/exec/query/query_row_set.h"
#include "sqlengine/sql/expr/expression.h"

namespace duz {

class TORQAOSource {
 public:
  virtual ~TORQAOSource() = default;

  // Columns of the produced rows; the values are those of the row being tested.
  TORQAORowBuffer& Row() { return row_; }
  int ColumnCount() const { return static_cast<int>(row_.Columns.size()); }

  // A condition pushed down here (the AND of the factors taken), bound to Row().
  void AddFilter(TORQExprNodePtr condition);
  // A whole condition kept here (one that reads nested queries, which are
  // never pushed further down).
  void AddFilter(std::unique_ptr<TORQExpression> condition);
  bool HasFilters() const { return !filters_.empty(); }
  // The rows of this node that pass its conditions, appended to `out`.
  virtual void Produce(std::vector<TORQAORow>& out) = 0;

  // Inputs a condition over their columns may go to without changing the
  // result: the preserved sides of an outer join, both sides of others.
  virtual std::vector<TORQAOSource*> PushTargets() { return {}; }
  // Every input (for diagnostics and for the base tables of the tree).
  virtual std::vector<TORQAOSource*> Inputs() { return {}; }

 protected:
  // True when Row() as it stands passes every pushed condition.
  bool Passes();
  // Row() takes the values of `row` (same column count).
  void Load(const TORQAORow& row);

  TORQAORowBuffer row_;
  std::vector<std::unique_ptr<TORQExpression>> filters_;
};

// The factors of `condition` that `node` or an input it may push into can
// evaluate go to the lowest such node; the rest stay in `condition`.
void PushConditions(TORQAOSource& node, TORQExpression& condition);

// The column (qualifier, name) designates among the columns of `source`, -1
// when there is none; "Ambiguous field reference to '%s'" (30200) when
// several tables have it.
int ResolveColumn(const IORQRowSource& source, const std::string& qualifier, const std::string& name);

// True when a condition's value lets a row pass (NULL does not).
bool ConditionHolds(const TORQVariant& value);

}  // namespace duz
