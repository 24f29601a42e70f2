#include "sqlengine/exec/query/query_result.h"

#include "platform/system.h"
#include "sqlengine/exec/query/select_block.h"
#include "sqlengine/exec/query/set_operation.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/exec/statements/sql_union.h"

namespace duz {

TORQQueryResult::TORQQueryResult(const TORQFieldDefs& fields)
    : tableName_("TEMPORARY_TABLE_" + os::GuidToString(os::CreateGuid())) {
  TORQSessionSettings s;
  s.DatabaseName = "TEMP";
  session_ = std::make_unique<TORQLocalSession>(s);
  session_->Connect();
  TORQCursorSettings cs;
  cs.TableName = tableName_;
  cs.AllowCreate = true;
  cs.NoDefaults = true;
  cursor_ = std::make_unique<TORQLocalCursor>(*session_, cs);
  for (int i = 0; i < fields.Count(); ++i)
    cursor_->FieldDefs().Add(fields[i].Name, fields[i].DeclaredType, fields[i].Size);
  cursor_->OpenTable();
  buffer_ = cursor_->NewRecordBuffer();
}

TORQQueryResult::~TORQQueryResult() {
  // A result that cannot be removed is garbage of the TEMP database only.
  try {
    cursor_->FreeRecordBuffer(buffer_.data());
    cursor_->DeleteTable();
  } catch (...) {
  }
  cursor_.reset();
  try {
    session_->Disconnect();
  } catch (...) {
  }
}

void TORQQueryResult::Append(const std::vector<TORQVariant>& row) {
  cursor_->InitRecordBuffer(buffer_.data());
  for (size_t i = 0; i < row.size(); ++i) cursor_->SetFieldValue(buffer_.data(), static_cast<int>(i), row[i]);
  cursor_->Post(buffer_.data(), nullptr, true);
}

std::unique_ptr<TORQQueryResult> ExecuteQuery(TORQSQLUnion& query, TORQLocalSession& session) {
  TORQAORowSet rows;
  if (TORQSQLSelect* select = query.SingleSelect()) {
    // A lone block keeps the ORDER BY it parsed itself; a trailing one may sit on the query.
    std::vector<TORQSortSpecification>& orderBy = select->OrderBy.empty() ? query.OrderBy : select->OrderBy;
    rows = ExecuteSelectBlock(*select, orderBy, session);
  } else {
    rows = ExecuteQueryExpression(*query.Root, session);
    SortRowSet(rows, query.OrderBy);
  }
  TORQFieldDefs fields;
  for (const TORQAOResultColumn& c : rows.Columns) fields.Add(c.Name, c.Type, c.Size);
  auto result = std::make_unique<TORQQueryResult>(fields);
  for (const TORQAORow& row : rows.Rows) result->Append(row);
  return result;
}

}  // namespace duz
