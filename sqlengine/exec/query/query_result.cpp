/*
 * Runs a parsed query and turns its rows into a temporary result table. ExecuteQueryRows builds a
 * TORQAOQueryPlan and runs it once. That plan holds either a single-block plan, which sorts its
 * own rows, or an expression plan over set operations, whose combined rows it then sorts by the
 * query's ORDER BY. ExecuteQuery copies those rows into a TORQQueryResult, whose table is named
 * from a fresh GUID and owned by a TORQQueryResultCursor that deletes it when destroyed. It then
 * writes the INTO target if one is given. RunNestedQuery returns the columns and rows directly,
 * without a table.
 */
#include "sqlengine/exec/query/query_result.h"

#include "platform/system.h"
#include "sqlengine/exec/query/query_into.h"
#include "sqlengine/exec/query/select_block.h"
#include "sqlengine/exec/query/set_operation.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/exec/statements/sql_union.h"

namespace duz {

// The settings are built by a lambda called in place because the base class takes them in its
// initializer; they mark the table temporary and allow it to be created.
TORQQueryResultCursor::TORQQueryResultCursor(TORQLocalSession& session, const std::string& tableName)
    : TORQLocalCursor(session, [&] {
        TORQCursorSettings cs;
        cs.TableName = tableName;
        cs.Temporary = true;
        cs.AllowCreate = true;
        cs.NoDefaults = true;
        return cs;
      }()) {}

TORQQueryResultCursor::~TORQQueryResultCursor() {
  // A result that cannot be removed is garbage of the TEMP database only.
  try {
    // Exceptions are swallowed so that destroying a result never throws.
    DeleteTable();
  } catch (...) {
  }
}

TORQQueryResult::TORQQueryResult(TORQLocalSession& session, const std::vector<TORQAOResultColumn>& fields)
    : tableName_("TEMPORARY_TABLE_" + os::GuidToString(os::CreateGuid())) {
  // The fields are defined before OpenTable, and the record buffer is taken only once the table is
  // open.
  cursor_ = std::make_unique<TORQQueryResultCursor>(session, tableName_);
  for (const TORQAOResultColumn& f : fields) cursor_->FieldDefs().Add(f.Name, f.Type, f.Size);
  cursor_->OpenTable();
  buffer_ = cursor_->NewRecordBuffer();
}

TORQQueryResult::~TORQQueryResult() {
  // After ReleaseCursor has moved the cursor out, its buffer was already freed there, so there is
  // nothing left to release.
  if (!cursor_) return;
  try {
    cursor_->FreeRecordBuffer(buffer_.data());
  } catch (...) {
  }
}

void TORQQueryResult::Append(const std::vector<TORQVariant>& row) {
  // The buffer is reset for every row so that values of the previous row do not carry over; values
  // are set by position, so `row` must follow the field order.
  cursor_->InitRecordBuffer(buffer_.data());
  for (size_t i = 0; i < row.size(); ++i) cursor_->SetFieldValue(buffer_.data(), static_cast<int>(i), row[i]);
  cursor_->Post(buffer_.data(), nullptr, true);
}

std::unique_ptr<TORQLocalCursor> TORQQueryResult::ReleaseCursor() {
  // Once the cursor is moved out, cursor_ is null, and Cursor, Append, Clear and OpenView must not
  // be called on this result again.
  cursor_->FreeRecordBuffer(buffer_.data());
  cursor_->SetToBegin();
  return std::move(cursor_);
}

void TORQQueryResult::Clear() { cursor_->EmptyTable(); }

std::unique_ptr<TORQLocalCursor> TORQQueryResult::OpenView(std::unique_ptr<TORQLocalCursor> closed) {
  // A view that rewinds is reused as it is; otherwise it is dropped and a fresh cursor is opened
  // on the same table name, without AllowCreate.
  if (closed && closed->RewindForReuse()) return closed;
  closed.reset();
  TORQCursorSettings cs;
  cs.TableName = tableName_;
  cs.Temporary = true;
  cs.NoDefaults = true;
  auto view = std::make_unique<TORQLocalCursor>(cursor_->LocalSession(), cs);
  view->OpenTable();
  return view;
}

TORQAOQueryPlan::TORQAOQueryPlan(TORQSQLUnion& query, TORQLocalSession& session) : query_(query) {
  // SingleSelect yields the block when the query is one SELECT; otherwise the whole tree under
  // Root is planned.
  if (TORQSQLSelect* select = query.SingleSelect()) {
    // A lone block keeps the ORDER BY it parsed itself; a trailing one may sit on the query.
    std::vector<TORQSortSpecification>& orderBy = select->OrderBy.empty() ? query.OrderBy : select->OrderBy;
    single_ = std::make_unique<TORQAOSelectPlan>(*select, orderBy, session);
  } else {
    expression_ = std::make_unique<TORQAOExpressionPlan>(*query.Root, session);
  }
}

TORQAOQueryPlan::~TORQAOQueryPlan() = default;

bool TORQAOQueryPlan::KeepForReuse() { return single_ ? single_->KeepForReuse() : expression_->KeepForReuse(); }

TORQAORowSet TORQAOQueryPlan::Run() {
  // A single-block plan has already applied the ORDER BY chosen in the constructor; only the
  // combined rows of a set operation are sorted here.
  if (single_) return single_->Run();
  TORQAORowSet rows = expression_->Run();
  SortRowSet(rows, query_.OrderBy);
  return rows;
}

TORQAORowSet ExecuteQueryRows(TORQSQLUnion& query, TORQLocalSession& session) {
  return TORQAOQueryPlan(query, session).Run();
}

void RunNestedQuery(TORQSQLUnion& query, TORQLocalSession& session, std::vector<TORQColumnInfo>& columns,
                    std::vector<TORQAORow>& rows) {
  TORQAORowSet result = ExecuteQueryRows(query, session);
  for (const TORQAOResultColumn& c : result.Columns) {
    TORQColumnInfo info;
    info.Name = c.Name;
    // Result column types are stored as raw advanced-type bytes and are cast back for the column
    // descriptions.
    info.Type = static_cast<TAdvancedFieldType>(c.Type);
    info.Size = c.Size;
    columns.push_back(info);
  }
  rows = std::move(result.Rows);
}

std::unique_ptr<TORQQueryResult> ExecuteQuery(TORQSQLUnion& query, TORQLocalSession& session) {
  // The rows are run once and then used twice: copied row by row into the result table, and
  // written to the INTO target after the table is filled.
  const TORQAORowSet rows = ExecuteQueryRows(query, session);
  auto result = std::make_unique<TORQQueryResult>(session, rows.Columns);
  for (const TORQAORow& row : rows.Rows) result->Append(row);
  if (query.Into.Given()) WriteIntoTarget(query.Into, rows, session);
  return result;
}

}  // namespace duz
