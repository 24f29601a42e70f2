/*
 * Decides whether a parsed query is a plain select over one table and, if so, opens that table
 * through a cursor carrying the WHERE filter, a plain-column projection and an ascending index
 * order. RequireSingleTable, ProjectionOf and OrderFieldList each raise 30997 for a shape they
 * cannot serve. Serves runs the same three checks and turns 30997 into false, so it accepts
 * exactly what the constructor would. The constructor moves WHERE out of the select into the
 * cursor, and RowIds then walks that filtered, ordered cursor to list record positions.
 */
#include "sqlengine/exec/statements/single_table_query.h"

#include <string>

#include "sqlengine/exec/query/nested_queries.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/orq_raise.h"

namespace duz {

void RaiseQueryNotSupported(const char* what) {
  RaiseORQFmt(30997, "%s is not supported by this build's statement processor", what);
}

namespace {

// The checks run in this order, so the message names the first unsupported feature met. A null
// SingleSelect means a set-operation tree, and a TOP count or start of zero or more counts as TOP.
TORQSQLSelect& RequireSingleTable(TORQSQLUnion& query) {
  TORQSQLSelect* select = query.SingleSelect();
  if (!select) RaiseQueryNotSupported("A query with UNION, EXCEPT or INTERSECT");
  if (select->From.size() != 1 || select->From[0]->Kind == trkJoin)
    RaiseQueryNotSupported("A query over several tables or a join");
  if (select->From[0]->Kind == trkDerived) RaiseQueryNotSupported("A query over a derived table");
  if (!select->GroupBy.empty() || select->Having) RaiseQueryNotSupported("GROUP BY or HAVING");
  if (select->Distinct) RaiseQueryNotSupported("DISTINCT");
  if (select->TopCount >= 0 || select->TopStart >= 0) RaiseQueryNotSupported("TOP");
  if (query.Into.Given() || select->Into.Given()) RaiseQueryNotSupported("SELECT ... INTO");
  return *select;
}

// Plain column names of the select list; empty for a single *.
std::vector<std::string> ProjectionOf(const TORQSQLSelect& select) {
  std::vector<std::string> names;
  // An empty list means no projection at all, which is also what a lone T.* yields.
  if (select.SelectAll) return names;
  for (const TORQSelectListItem& item : select.Items) {
    if (item.IsExpression || item.Duplicate) RaiseQueryNotSupported("A computed or repeated result column");
    if (item.AllFields) {
      if (select.Items.size() == 1) return {};
      RaiseQueryNotSupported("A table's * beside other columns");
    }
    // A pseudonym equal to its field name renames nothing and is let through.
    if (!item.Pseudonym.empty() && item.Pseudonym != item.FieldName) RaiseQueryNotSupported("A column pseudonym");
    names.push_back(item.FieldName);
  }
  return names;
}

std::string OrderFieldList(const std::vector<TORQSortSpecification>& orderBy, const std::vector<std::string>& projection) {
  std::string list;
  for (const TORQSortSpecification& sort : orderBy) {
    if (sort.Descending) RaiseQueryNotSupported("ORDER BY ... DESC");
    std::string column = sort.Column;
    // A column of digits only is a 1-based select-list position. For example, "2" over {A, B, C}
    // becomes B. Under *, the projection is empty, so any number is refused.
    if (!column.empty() && column.find_first_not_of("0123456789") == std::string::npos) {
      const size_t n = std::stoul(column);
      if (projection.empty() || n < 1 || n > projection.size()) RaiseQueryNotSupported("ORDER BY a column number");
      column = projection[n - 1];
    }
    // Fields are joined with ';'. For example, ORDER BY A, 2 over {A, B} gives "A;B".
    if (!list.empty()) list += ";";
    list += column;
  }
  return list;
}

}  // namespace

TORQSingleTableQuery::TORQSingleTableQuery(TORQSQLExecution& execution, TORQSQLUnion& query,
                                           const char* externalPrefix, bool projection) {
  TORQSQLSelect& select = RequireSingleTable(query);
  const std::vector<std::string> columns = ProjectionOf(select);
  // A single block keeps its own ORDER BY.
  const std::vector<TORQSortSpecification>& orderBy = query.OrderBy.empty() ? select.OrderBy : query.OrderBy;
  // Without projection only "select * from table [where ...]" may pass.
  if (!projection && (!columns.empty() || !orderBy.empty()))
    RaiseQueryNotSupported("A column list or ORDER BY in this statement");
  table_ = std::make_unique<TORQStatementTable>(execution, select.From[0]->Table, externalPrefix);
  TORQLocalCursor& c = table_->Cursor();
  c.OpenTable();
  if (select.Where) {
    // The filter outlives the statement in a live result: its nested
    // queries run now.
    TORQAONestedQueries nested(*execution.Session);
    TORQNestedRunnerScope scope(select.SubqueryHost(), nested);
    RunNestedQueriesOf(*select.Where);
    c.SetFilterExpression(std::move(select.Where));
  }
  // No projection is set for *, so the cursor shows every field.
  if (!columns.empty()) c.SetProjection(columns);
  const std::string order = OrderFieldList(orderBy, columns);
  if (!order.empty()) c.SetIndexByFields(order);
}

bool TORQSingleTableQuery::Serves(TORQSQLUnion& query) {
  try {
    TORQSQLSelect& select = RequireSingleTable(query);
    const std::vector<std::string> columns = ProjectionOf(select);
    OrderFieldList(query.OrderBy.empty() ? select.OrderBy : query.OrderBy, columns);
  } catch (const EORQException& e) {
    // Only 30997 means an unsupported shape; other parse or name errors still propagate.
    if (e.NativeError() == 30997) return false;
    throw;
  }
  return true;
}

bool TORQSingleTableQuery::ReadsOtherDatabase(TORQSQLUnion& query) {
  const TORQSQLSelect* select = query.SingleSelect();
  return select && select->From.size() == 1 && select->From[0]->Kind == trkTable &&
         !select->From[0]->Table.DatabaseName.empty();
}

std::vector<TORQRecordId> TORQSingleTableQuery::RowIds() {
  TORQLocalCursor& c = Cursor();
  std::vector<TORQRecordId> ids;
  std::vector<uint8_t> buffer = c.NewRecordBuffer();
  c.SetToBegin();
  while (c.GetRecord(buffer.data(), nmNext) == nrOk) ids.push_back(TORQCursor::PositionOf(buffer.data() + c.BookmarkOffset()));
  c.FreeRecordBuffer(buffer.data());
  return ids;
}

}  // namespace duz
