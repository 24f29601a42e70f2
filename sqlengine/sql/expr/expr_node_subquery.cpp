/*
 * Runs a sub-query through IORQSubquery as a single scalar, as a stream of first-column values, or
 * as an existence test. Each of these opens the query and closes it on every way out, raised
 * errors included.
 */
#include "sqlengine/sql/expr/expr_node_subquery.h"

#include "sqlengine/sql/expr/expr_errors.h"
#include "sqlengine/sql/value/orq_variant.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

// Closes the query however the visit ends.
struct CloseOnExit {
  IORQSubquery& q;
  ~CloseOnExit() { q.Close(); }
};

}  // namespace

const TORQVariant& TORQExprNodeSubquery::Evaluate() {
  query_->Open();
  CloseOnExit guard{*query_};
  if (query_->FieldCount() != 1)
    RaiseORQFmt(kErrSubqueryFields, "Subquery must have only one result field, but subquery's FieldCount=%d",
                query_->FieldCount());
  if (!query_->Next()) RaiseORQ(kErrSubqueryNoRow, "Subquery must have one row, but it contains 0 rows");
  // Value takes the cell before the second Next checks that no further row exists.
  Value.Assign(query_->FieldValue(0), true);
  if (query_->Next()) RaiseORQ(kErrSubqueryManyRows, "Subquery must have only one row");
  return Value;
}

TAdvancedFieldType TORQExprNodeSubquery::ResultType() {
  return query_->FieldCount() > 0 ? query_->FieldType(0) : aftUnknown;
}

void TORQExprNodeSubquery::ForEachValue(const std::function<bool(const TORQVariant&)>& visit) {
  query_->Open();
  CloseOnExit guard{*query_};
  if (query_->FieldCount() != 1)
    RaiseORQFmt(kErrSubqueryListFields, "Subquery must have only one result field, but subquery's FieldCount=%d",
                query_->FieldCount());
  // Stopping early leaves the remaining rows unread, and the guard still closes the query.
  while (query_->Next())
    if (!visit(query_->FieldValue(0))) break;
}

bool TORQExprNodeSubquery::HasRow() {
  query_->Open();
  CloseOnExit guard{*query_};
  // Only the first row is fetched, since one row settles existence.
  return query_->Next();
}

}  // namespace duz
