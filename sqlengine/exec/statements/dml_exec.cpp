// Running SELECT, INSERT, UPDATE and DELETE over a single table.
#include <exception>

#include "platform/system.h"
#include "sqlengine/exec/query/nested_queries.h"
#include "sqlengine/exec/query/query_into.h"
#include "sqlengine/exec/query/query_result.h"
#include "sqlengine/exec/statements/single_table_query.h"
#include "sqlengine/exec/statements/statement_locks.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/exec/statements/sql_delete.h"
#include "sqlengine/exec/statements/sql_insert.h"
#include "sqlengine/exec/statements/sql_update.h"
#include "sqlengine/orq_raise.h"

namespace duz {

namespace {

constexpr const char* kExternalTable = "TEMP_DB";

int FieldByName(TORQCursor& c, const std::string& name) {
  const int at = c.VisibleFieldDefs().IndexOf(name);
  if (at < 0) RaiseORQFmt(30259, "Field '%s' not found", name.c_str());
  return at;
}

// A record buffer that gives back what it holds (BLOB values) when it goes.
class TORQStatementRecord {
 public:
  explicit TORQStatementRecord(TORQCursor& cursor) : cursor_(cursor), data_(cursor.NewRecordBuffer()) {}
  ~TORQStatementRecord() { cursor_.FreeRecordBuffer(data_.data()); }
  TORQStatementRecord(const TORQStatementRecord&) = delete;
  TORQStatementRecord& operator=(const TORQStatementRecord&) = delete;
  uint8_t* Data() { return data_.data(); }

 private:
  TORQCursor& cursor_;
  std::vector<uint8_t> data_;
};

// Changes made record by record commit together: within the script's own
// transaction, or in one of their own that a failure rolls back. Memory
// tables have no transactions.
class TORQImplicitTransaction {
 public:
  TORQImplicitTransaction(TORQStatementTable& table) : session_(table.Cursor().LocalSession()) {
    own_ = !table.Cursor().Settings().InMemory && !session_.IsMemory() && !session_.InTransaction();
    if (own_) session_.StartTransaction();
  }
  ~TORQImplicitTransaction() {
    if (own_ && session_.InTransaction()) {
      try {
        session_.Rollback();
      } catch (...) {
      }
    }
  }
  void Commit() {
    if (own_) session_.Commit(false);
    own_ = false;
  }
  bool Own() const { return own_; }

 private:
  TORQLocalSession& session_;
  bool own_ = false;
};

}  // namespace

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

void TORQSQLInsert::Execute(TORQSQLExecution& execution) {
  if (Query) {
    // Rows of the query are gathered first, so that inserting into the
    // table the query reads does not feed the query. A single-table query
    // reads the table itself; any other runs through the query executor.
    std::unique_ptr<TORQSingleTableQuery> source;
    std::unique_ptr<TORQQueryResult> result;
    TORQQueryReadLocks readLocks(execution, *Query);
    if (TORQSingleTableQuery::Serves(*Query)) source = std::make_unique<TORQSingleTableQuery>(execution, *Query, kExternalTable, true);
    else result = ExecuteQuery(*Query, *execution.Session);
    TORQLocalCursor& from = source ? source->Cursor() : result->Cursor();
    TORQStatementTable target(execution, Table, kExternalTable);
    TORQLocalCursor& to = target.Cursor();
    to.OpenTable();
    std::vector<int> targets;
    for (int i = 0; i < from.FieldCount(); ++i) {
      if (!Columns.empty()) {
        if (i >= static_cast<int>(Columns.size())) break;
        targets.push_back(FieldByName(to, Columns[static_cast<size_t>(i)]));
      } else if (i < to.FieldCount()) {
        targets.push_back(i);
      }
    }
    std::vector<std::vector<TORQVariant>> rows;
    auto take = [&](TORQStatementRecord& record) {
      std::vector<TORQVariant> values;
      for (size_t i = 0; i < targets.size(); ++i) values.push_back(from.GetFieldValue(record.Data(), static_cast<int>(i)));
      rows.push_back(std::move(values));
    };
    if (source) {
      for (const TORQRecordId& id : source->RowIds()) {
        if (!from.MoveToRecordId(id)) continue;
        TORQStatementRecord record(from);
        if (from.GetRecord(record.Data(), nmCurrent) == nrOk) take(record);
      }
    } else {
      from.SetToBegin();
      for (;;) {
        TORQStatementRecord record(from);
        if (from.GetRecord(record.Data(), nmNext) != nrOk) break;
        take(record);
      }
    }
    readLocks.Release();
    TORQStatementWriteLock lock(target, 20224);
    {
      TORQImplicitTransaction transaction(target);
      for (const std::vector<TORQVariant>& values : rows) {
        TORQStatementRecord record(to);
        for (size_t i = 0; i < targets.size(); ++i) to.SetFieldValue(record.Data(), targets[i], values[i]);
        to.Post(record.Data(), nullptr, true);
        ++rowsAffected_;
      }
      transaction.Commit();
    }
    lock.Release();
    return;
  }
  TORQStatementTable table(execution, Table, kExternalTable);
  TORQLocalCursor& c = table.Cursor();
  c.OpenTable();
  TORQAONestedQueries nested(*execution.Session);  // nested queries among the values
  TORQNestedRunnerScope scope(host_, nested);
  for (auto& row : Rows) {
    std::vector<int> targets;
    if (Columns.size() == row.size()) {
      for (const std::string& name : Columns) targets.push_back(FieldByName(c, name));
    } else {
      if (static_cast<int>(row.size()) > c.FieldCount())
        RaiseORQFmt(20259, "Number of field names does not equal the number of field values: %d <> %d. Found at line %d, column %d",
                    c.FieldCount(), static_cast<int>(row.size()), Line(), Column());
      for (size_t i = 0; i < row.size(); ++i) targets.push_back(static_cast<int>(i));
    }
    TORQStatementRecord record(c);
    try {
      for (size_t i = 0; i < row.size(); ++i) {
        row[i]->Bind(c);
        c.SetFieldValue(record.Data(), targets[i], EvaluateOn(c, record.Data(), *row[i]));
      }
      c.Post(record.Data(), nullptr, true);
    } catch (...) {
      c.Cancel();
      throw;
    }
    ++rowsAffected_;
  }
}

void TORQSQLUpdate::Execute(TORQSQLExecution& execution) {
  if (Subquery) RaiseQueryNotSupported("UPDATE ... SET ( columns ) = ( SELECT ... )");
  TORQAONestedQueries nested(*execution.Session);  // nested queries among the values
  TORQNestedRunnerScope scope(host_, nested);
  TORQSingleTableQuery query(execution, *Query, kExternalTable, false);
  std::unique_ptr<TORQLocalCursor> second = query.Table().SecondCursor();
  std::vector<int> targets;
  for (TORQSQLAssignment& a : Assignments) {
    targets.push_back(FieldByName(*second, a.Column));
    a.Value->Bind(*second);
  }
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
