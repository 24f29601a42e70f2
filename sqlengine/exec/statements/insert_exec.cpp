// Running INSERT: the rows of VALUES, or the rows of a query, which are
// gathered in a temporary table first so that inserting into a table the
// query reads does not feed the query.
#include "platform/system.h"
#include "sqlengine/exec/query/nested_queries.h"
#include "sqlengine/exec/query/query_result.h"
#include "sqlengine/exec/statements/single_table_query.h"
#include "sqlengine/exec/statements/sql_insert.h"
#include "sqlengine/exec/statements/statement_locks.h"
#include "sqlengine/exec/statements/statement_rows.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/sql/expr/expr_node_const.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

namespace {

// "TmpTableForInsert" + GUID, in the TEMP database or, for a query
// component in memory, in MEMORY; removed with the object, whatever
// happened in between.
class TORQInsertRows {
 public:
  TORQInsertRows(TORQLocalSession& session, bool inMemory, TORQCursor& from) {
    TORQCursorSettings settings;
    settings.TableName = "TmpTableForInsert" + os::GuidToString(os::CreateGuid());
    settings.Temporary = !inMemory;
    settings.InMemory = inMemory;
    settings.AllowCreate = true;
    settings.NoDefaults = true;
    cursor_ = std::make_unique<TORQLocalCursor>(session, settings);
    const TORQFieldDefs& fields = from.VisibleFieldDefs();
    for (int i = 0; i < fields.Count(); ++i)
      cursor_->FieldDefs().Add(fields[i].Name, PlainIntegerType(fields[i].DeclaredType), fields[i].Size);
    cursor_->OpenTable();
  }
  ~TORQInsertRows() {
    try {
      cursor_->DeleteTable();
    } catch (...) {
    }
  }
  TORQInsertRows(const TORQInsertRows&) = delete;
  TORQInsertRows& operator=(const TORQInsertRows&) = delete;
  TORQLocalCursor& Cursor() { return *cursor_; }

 private:
  std::unique_ptr<TORQLocalCursor> cursor_;
};

// Appends to `to` the record of `from`: column i of the one to column
// targets[i] of the other, by the assignment rules of the column types.
void AppendRecord(TORQLocalCursor& from, uint8_t* record, TORQLocalCursor& to, const std::vector<int>& targets) {
  TORQStatementRecord copy(to);
  for (size_t i = 0; i < targets.size(); ++i)
    to.SetFieldValue(copy.Data(), targets[i], from.GetFieldValue(record, static_cast<int>(i)));
  to.Post(copy.Data(), nullptr, true);
}

// An untyped parameter without value: the statement cannot produce it.
bool IsUndefinedParameter(TORQExpression& expression, const TORQVariant& value) {
  auto* constant = dynamic_cast<TORQExprNodeConst*>(expression.Root());
  return constant && constant->FromParameter && value.IsNull() && value.Type() == bftUnknown;
}

// Copies the rows of the query into a new temporary table under the read
// locks of the tables it reads. A single-table query reads the table
// itself; any other runs through the query executor.
std::unique_ptr<TORQInsertRows> GatherRows(TORQSQLExecution& execution, TORQSQLUnion& query) {
  TORQQueryReadLocks readLocks(execution, query);
  std::unique_ptr<TORQSingleTableQuery> single;
  std::unique_ptr<TORQQueryResult> result;
  if (TORQSingleTableQuery::Serves(query))
    single = std::make_unique<TORQSingleTableQuery>(execution, query, kExternalTable, true);
  else
    result = ExecuteQuery(query, *execution.Session);
  TORQLocalCursor& from = single ? single->Cursor() : result->Cursor();
  auto rows = std::make_unique<TORQInsertRows>(*execution.Session, execution.InMemory, from);
  std::vector<int> all;
  for (int i = 0; i < from.FieldCount(); ++i) all.push_back(i);
  if (single) {
    for (const TORQRecordId& id : single->RowIds()) {
      if (!from.MoveToRecordId(id)) continue;
      TORQStatementRecord record(from);
      if (from.GetRecord(record.Data(), nmCurrent) == nrOk) AppendRecord(from, record.Data(), rows->Cursor(), all);
    }
  } else {
    from.SetToBegin();
    for (;;) {
      TORQStatementRecord record(from);
      if (from.GetRecord(record.Data(), nmNext) != nrOk) break;
      AppendRecord(from, record.Data(), rows->Cursor(), all);
    }
  }
  readLocks.Release();
  return rows;
}

}  // namespace

void TORQSQLInsert::Execute(TORQSQLExecution& execution) {
  if (Query) {
    InsertQueryRows(execution);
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
        const TORQVariant& value = EvaluateOn(c, record.Data(), *row[i]);
        if (IsUndefinedParameter(*row[i], value)) {
          const TORQFieldDef& field = c.VisibleFieldDefs()[targets[i]];
          RaiseORQFmt(30356, "Parameter Value undefined (FieldName='%s', Type='%s')", field.Name.c_str(),
                      AdvancedTypeName(field.DeclaredType).c_str());
        }
        c.SetFieldValue(record.Data(), targets[i], value);
      }
      c.Post(record.Data(), nullptr, true);
    } catch (...) {
      c.Cancel();
      throw;
    }
    ++rowsAffected_;
  }
}

void TORQSQLInsert::InsertQueryRows(TORQSQLExecution& execution) {
  const std::unique_ptr<TORQInsertRows> rows = GatherRows(execution, *Query);
  TORQLocalCursor& source = rows->Cursor();
  TORQStatementTable target(execution, Table, kExternalTable);
  TORQLocalCursor& to = target.Cursor();
  to.OpenTable();
  // With a column list the query's columns go to the listed columns in
  // order, else to the table's columns by position.
  std::vector<int> targets;
  for (int i = 0; i < source.FieldCount(); ++i) {
    if (!Columns.empty()) {
      if (i >= static_cast<int>(Columns.size())) break;
      targets.push_back(FieldByName(to, Columns[static_cast<size_t>(i)]));
    } else if (i < to.FieldCount()) {
      targets.push_back(i);
    }
  }
  TORQStatementWriteLock lock(target, 20224);
  {
    TORQImplicitTransaction transaction(target);
    source.SetToBegin();
    for (;;) {
      TORQStatementRecord record(source);
      if (source.GetRecord(record.Data(), nmNext) != nrOk) break;
      AppendRecord(source, record.Data(), to, targets);
      ++rowsAffected_;
    }
    transaction.Commit();
  }
  lock.Release();
}

}  // namespace duz
