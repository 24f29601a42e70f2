/*
 * Turns one SELECT block's FROM list and WHERE into a tree of sources. Build joins the comma items
 * left to right as cross joins over nodes from BuildReference, which picks a base-table,
 * derived-table or join builder for each reference. WHERE is bound against the whole tree first.
 * Its equi-join pairs then go to the inner and cross joins reachable through PushTargets,
 * PushConditions places other factors, and whatever WHERE still holds becomes a filter on the
 * root. BuildJoin gathers join columns from USING, NATURAL and ON in that order, and an outer
 * join's leftover ON becomes a residual condition rather than a filter.
 */
#include "sqlengine/exec/query/ao_from.h"

#include <set>

#include "platform/text.h"
#include "sqlengine/exec/query/ao_join.h"
#include "sqlengine/exec/query/ao_table.h"
#include "sqlengine/exec/query/query_errors.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/sql/expr/expr_errors.h"
#include "sqlengine/sql/expr/expr_node_field.h"

namespace duz {

namespace {

// Source node over the already computed rows of a nested query; rows_ is kept, so every Produce
// replays the same stored rows.
class TORQAODerived : public TORQAOSource {
 public:
  TORQAODerived(std::vector<TORQColumnInfo> columns, std::vector<TORQAORow> rows) : rows_(std::move(rows)) {
    row_.Columns = std::move(columns);
    row_.Values.resize(row_.Columns.size());
  }
  void Produce(std::vector<TORQAORow>& out) override {
    for (const TORQAORow& r : rows_) {
      // Each stored row is loaded into Row() and tested with the filters pushed onto this node;
      // rows that pass are copied out.
      Load(r);
      if (Passes()) out.push_back(r);
    }
  }

 private:
  std::vector<TORQAORow> rows_;
};

// A column of one join input named without qualifier.
int JoinColumn(TORQAOSource& side, const std::string& name, int i) {
  // Only an unqualified lookup is made on this one side, so the name must resolve there without a
  // table qualifier.
  const int index = ResolveColumn(side.Row(), "", name);
  if (index >= 0) return index;
  // The error names the side by its first column's table, or an empty name for a side without
  // columns; i is the name's position in the join list.
  const std::string table = side.ColumnCount() > 0 ? side.Row().Columns[0].TableName : "";
  RaiseORQFmt(kErrJoinField, "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
              table.c_str(), name.c_str(), i, 0);
}

// Equi-join pairs of WHERE for the inner and cross joins WHERE may reach.
void TakeWherePairs(TORQAOSource& node, TORQExpression& where) {
  if (where.IsEmpty()) return;
  // Only inner and cross joins take pairs from WHERE: an equality applied inside an outer join
  // would change which rows get NULL padding.
  if (auto* join = dynamic_cast<TORQAOJoin*>(&node)) {
    if (join->Type() == jtInner || join->Type() == jtCross) {
      std::vector<int> l, r;
      if (where.ExtractEquiJoin(join->Left().Row(), join->Right().Row(), l, r)) join->AddPairs(l, r);
    }
  }
  // Recursion follows PushTargets, so it never descends below the NULL-supplying side of an outer
  // join.
  for (TORQAOSource* input : node.PushTargets()) TakeWherePairs(*input, where);
}

// Binds the condition to the node's columns: false when a name is unknown there.
bool Binds(TORQExpression& condition, TORQAOSource& node) {
  try {
    condition.Bind(node.Row());
  } catch (const EORQException& e) {
    // Only an unknown-field error means the condition cannot bind here; any other bind error
    // propagates.
    if (e.NativeError() != kErrFieldNotFound) throw;
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TORQAOSource> TORQAOFromBuilder::Build(TORQSQLSelect& select) {
  // From must hold at least one reference; FROM a, b, c becomes ((a CROSS b) CROSS c), and pairs
  // from WHERE can later give these cross joins join columns.
  std::unique_ptr<TORQAOSource> root = BuildReference(*select.From[0]);
  for (size_t i = 1; i < select.From.size(); ++i)
    root = std::make_unique<TORQAOJoin>(std::move(root), BuildReference(*select.From[i]), jtCross);
  if (select.Where && !select.Where->IsEmpty()) {
    // Names are resolved in the whole FROM clause first, so that a name
    // several tables have is reported even where one input alone has it.
    const bool known = Binds(*select.Where, *root);
    TakeWherePairs(*root, *select.Where);
    PushConditions(*root, *select.Where);
    // What is left reads nested queries: the whole FROM result takes it.
    if (!select.Where->IsEmpty()) {
      // The bind result from before the pushing decides: a leftover factor whose names the whole
      // FROM tree cannot resolve raises, otherwise the root filters on it.
      if (!known) RaiseORQ(kErrWhereNotApplicable, "Search condition is not applicable");
      root->AddFilter(std::move(select.Where));
    }
  }
  return root;
}

std::unique_ptr<TORQAOSource> TORQAOFromBuilder::BuildReference(TORQTableReference& reference) {
  switch (reference.Kind) {
    case trkJoin:
      return BuildJoin(reference);
    case trkDerived:
      return BuildDerived(reference);
    case trkTable:
      break;
  }
  // A plain table reference falls out of the switch and becomes a base-table node read through the
  // session.
  return std::make_unique<TORQAOTable>(session_, reference.Table);
}

std::unique_ptr<TORQAOSource> TORQAOFromBuilder::BuildDerived(TORQTableReference& reference) {
  std::vector<TORQColumnInfo> columns;
  std::vector<TORQAORow> rows;
  // The nested query runs in full now, filling columns and rows before any row of this block is
  // read.
  nested_(*reference.Derived, columns, rows);
  // Every column takes the derived table's alias as both table name and alias, so qualified names
  // such as d.x resolve to it.
  for (TORQColumnInfo& c : columns) {
    c.TableName = reference.Table.Alias;
    c.Alias = reference.Table.Alias;
  }
  return std::make_unique<TORQAODerived>(std::move(columns), std::move(rows));
}

std::unique_ptr<TORQAOSource> TORQAOFromBuilder::BuildJoin(TORQTableReference& reference) {
  auto join = std::make_unique<TORQAOJoin>(BuildReference(*reference.Left), BuildReference(*reference.Right),
                                           reference.JoinType);
  // USING names come first; NATURAL then appends the common columns.
  std::vector<std::string> names = reference.Using;
  if (reference.Natural) {
    std::set<std::string> seen;
    for (const TORQColumnInfo& c : join->Left().Row().Columns) {
      int index = -1;
      // Columns reached only by qualifier are skipped, and names are compared upper-cased, so a
      // name seen twice on the left is taken once.
      if (c.QualifiedOnly || !seen.insert(AnsiUpperCase(c.Name)).second) continue;
      // Any lookup result other than NotFound counts as common; JoinColumn then resolves the name
      // on each side.
      if (FindColumn(join->Right().Row(), "", c.Name, index) != TColumnLookup::NotFound) names.push_back(c.Name);
    }
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const int l = JoinColumn(join->Left(), names[i], static_cast<int>(i));
    const int r = JoinColumn(join->Right(), names[i], static_cast<int>(i));
    // A table joined to itself under one name: its sides cannot be told apart.
    const TORQColumnInfo& lc = join->Left().Row().Columns[static_cast<size_t>(l)];
    const TORQColumnInfo& rc = join->Right().Row().Columns[static_cast<size_t>(r)];
    // Columns without a table name are never checked; the check needs matching table name and
    // alias on both sides.
    if (!lc.TableName.empty() && SameText(lc.TableName, rc.TableName) && SameText(lc.Alias, rc.Alias))
      RaiseORQFmt(kErrSameTableJoin, "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d.",
                  lc.Name.c_str(), rc.Name.c_str(), l, r);
    // Example: t1 JOIN t2 USING (id) with id first on each side adds the pair (0, 0), and
    // MergeColumn(0) makes combined column leftWidth+0 qualified-only, so a bare id names t1's
    // column.
    join->AddPairs({l}, {r});
    join->MergeColumn(r);
  }
  if (reference.On && !reference.On->IsEmpty()) {
    TORQExpression& on = *reference.On;
    std::vector<int> l, r;
    // Equalities between the two sides become join pairs for every join type, since for an outer
    // join a pair only decides which rows match.
    if (on.ExtractEquiJoin(join->Left().Row(), join->Right().Row(), l, r)) join->AddPairs(l, r);
    const bool inner = reference.JoinType == jtInner || reference.JoinType == jtCross;
    // Only inner and cross joins push ON factors into their inputs; for an outer join such a
    // factor would remove rows that must instead be padded.
    if (inner) PushConditions(*join, on);
    if (!on.IsEmpty()) {
      // What is left must bind to the join's combined columns; an inner join then filters its
      // output, while an outer join keeps it as the residual that decides matching, so failing
      // pairs still yield padded rows.
      if (!Binds(on, *join)) RaiseORQ(kErrOnNotApplicable, "ON condition for JOIN is not applicable");
      if (inner) join->AddFilter(std::move(reference.On));
      else join->SetResidual(std::move(reference.On));
    }
  }
  return join;
}

}  // namespace duz
