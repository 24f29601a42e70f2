// Running queries, UPDATE and DELETE.
#include <exception>

#include "platform/system.h"
#include "sqlengine/exec/query/nested_queries.h"
#include "sqlengine/exec/query/query_into.h"
#include "sqlengine/exec/query/query_result.h"
#include "sqlengine/exec/statements/single_table_query.h"
#include "sqlengine/exec/statements/statement_locks.h"
#include "sqlengine/exec/statements/statement_rows.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/exec/statements/sql_delete.h"
#include "sqlengine/exec/statements/sql_update.h"
#include "sqlengine/orq_raise.h"

namespace duz {

void TORQSQLUnion::Execute(TORQSQLExecution& execution) {
  // Only a single-table block can be live: the table itself seen through the
  // rows that pass WHERE. Every other result is a read-only copy.
  // A table of another database file is read through a session that ends
  // with the statement: its result is always a copy.
  const bool live = execution.LiveRequested && TORQSingleTableQuery::Serves(*this) &&
                    !TORQSingleTableQuery::ReadsOtherDatabase(*this);
  TORQQueryReadLocks locks(execution, *this);
  if (live) {
    TORQSingleTableQuery query(execution, *this, kExternalTable, true);
    std::unique_ptr<TORQLocalCursor> cursor = query.Table().ReleaseCursor();
    locks.Release();
    execution.ReadOnlyResult = !execution.LiveRequested;
    execution.ResultCursor = std::move(cursor);
    return;
  }
  std::unique_ptr<TORQQueryResult> result = ExecuteQuery(*this, *execution.Session);
  locks.Release();
  // INTO IMMEDIATE opened for a result shows the written table itself.
  if (Into.Immediate && execution.OpenResult) {
    if (std::unique_ptr<TORQLocalCursor> target = OpenIntoTarget(Into, *execution.Session)) {
      execution.ReadOnlyResult = !execution.LiveRequested;
      execution.ResultCursor = std::move(target);
      return;
    }
  }
  execution.ReadOnlyResult = true;
  execution.ResultCursor = result->ReleaseCursor();
}

namespace {

// The sub-query of SET ( columns ) = ( sub-query ), opened: it must give as
// many columns as are listed (20259), whether or not a row is changed.
IORQSubquery& OpenSubquery(TORQExpression& subquery, size_t columns, int line, int column) {
  IORQSubquery& rows = *subquery.Subquery();
  rows.Open();
  if (static_cast<size_t>(rows.FieldCount()) != columns) {
    rows.Close();
    RaiseORQFmt(20259, "Number of field names does not equal the number of field values: %d <> %d. Found at line %d, column %d",
                static_cast<int>(columns), rows.FieldCount(), line, column);
  }
  return rows;
}

// Its row, the values of the listed columns; "Value is Null" (30359) when it
// gives none.
std::vector<TORQVariant> SubqueryRow(TORQExpression& subquery, size_t columns, int line, int column) {
  IORQSubquery& rows = OpenSubquery(subquery, columns, line, column);
  std::vector<TORQVariant> values;
  if (rows.Next())
    for (size_t i = 0; i < columns; ++i) values.push_back(rows.FieldValue(static_cast<int>(i)));
  rows.Close();
  if (values.empty()) RaiseORQ(30359, "Value is Null");
  return values;
}

}  // namespace

void TORQSQLUpdate::Execute(TORQSQLExecution& execution) {
  TORQAONestedQueries nested(*execution.Session);  // nested queries among the values
  TORQNestedRunnerScope scope(host_, nested);
  TORQSingleTableQuery query(execution, *Query, kExternalTable, false);
  std::unique_ptr<TORQLocalCursor> second = query.Table().SecondCursor();
  std::vector<int> targets;
  for (TORQSQLAssignment& a : Assignments) {
    targets.push_back(FieldByName(*second, a.Column));
    a.Value->Bind(*second);
  }
  for (const std::string& name : SubqueryColumns) targets.push_back(FieldByName(*second, name));
  if (Subquery) OpenSubquery(*Subquery, SubqueryColumns.size(), SubqueryLine, SubqueryColumn).Close();
  const TORQStatementLockWaits& waits = TORQStatementLockWaits::Current();
  for (int attempt = 1;; ++attempt) {
    rowsAffected_ = 0;
    {
      // The rows are chosen and changed under the table's write lock, so
      // that no other process changes them in between.
      TORQStatementWriteLock lock(query.Table(), 20223);
      TORQImplicitTransaction transaction(query.Table());
      try {
        for (const TORQRecordId& id : query.RowIds()) {
          if (!second->MoveToRecordId(id)) continue;
          TORQStatementRecord record(*second);
          if (second->GetRecord(record.Data(), nmCurrent) != nrOk) continue;
          std::vector<TORQVariant> values;
          for (TORQSQLAssignment& a : Assignments) values.push_back(EvaluateOn(*second, record.Data(), *a.Value));
          if (Subquery) values = SubqueryRow(*Subquery, SubqueryColumns.size(), SubqueryLine, SubqueryColumn);
          second->PrepareEdit(record.Data());
          std::vector<uint8_t> previous(record.Data(), record.Data() + second->RecordBufferSize());
          try {
            for (size_t i = 0; i < targets.size(); ++i) second->SetFieldValue(record.Data(), targets[i], values[i]);
            second->Post(record.Data(), previous.data(), false);
          } catch (...) {
            second->Cancel();
            throw;
          }
          ++rowsAffected_;
        }
        transaction.Commit();
        lock.Release();
        return;
      } catch (const std::exception&) {
        // Only a walk that a transaction rolled back can be run again.
        if (!transaction.Own() || attempt >= waits.WalkAttempts) throw;
      }
    }  // rolled back, then the locks go
    os::Sleep(waits.WalkDelayMs);
  }
}

void TORQSQLDelete::Execute(TORQSQLExecution& execution) {
  TORQSingleTableQuery query(execution, *Query, kExternalTable, false);
  std::unique_ptr<TORQLocalCursor> second = query.Table().SecondCursor();
  TORQStatementWriteLock lock(query.Table(), 20223);
  const std::vector<TORQRecordId> ids = query.RowIds();
  {
    TORQImplicitTransaction transaction(query.Table());
    for (const TORQRecordId& id : ids) {
      if (!second->MoveToRecordId(id)) continue;
      TORQStatementRecord record(*second);
      if (second->GetRecord(record.Data(), nmCurrent) != nrOk) continue;
      second->Delete(record.Data());
      ++rowsAffected_;
    }
    transaction.Commit();
  }
  lock.Release();
}

}  // namespace duz
