// Running the table and index statements through an engine cursor.
#include <exception>

#include "platform/text.h"
#include "sqlengine/exec/statements/ddl_index.h"
#include "sqlengine/exec/statements/ddl_table.h"
#include "sqlengine/exec/statements/statement_table.h"
#include "sqlengine/orq_raise.h"

namespace duz {

namespace {

constexpr const char* kExternalDb = "ExternalDb";

// Runs `body`, raising any failure as the statement's own message with the
// inner message quoted.
template <typename Body>
void Wrapped(int code, const char* fmt, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    // Only std::exception is caught, and its what() text fills the single %s of fmt.
    RaiseORQFmt(code, fmt, e.what());
  }
}

// Copies the open table's field, index and constraint definitions. Temporary indexes are removed
// from the copy, scanning backwards so that a delete does not shift entries not yet visited.
TORQTableMetadata CurrentMetadata(TORQCursor& c) {
  TORQTableMetadata m;
  m.Fields.Assign(c.FieldDefs());
  m.Indexes.Assign(c.IndexDefs());
  m.Constraints.Assign(c.ConstraintDefs());
  for (int i = m.Indexes.Count() - 1; i >= 0; --i)
    if (m.Indexes[i].Temporary) m.Indexes.Delete(i);
  return m;
}

// A dropped column takes its indexes and constraints with it.
void DropColumn(TORQTableMetadata& m, const std::string& name) {
  const int at = m.Fields.IndexOf(name);
  if (at < 0) RaiseORQFmt(30259, "Field '%s' not found", name.c_str());
  m.Fields.Delete(at);
  // The inner loop breaks after a delete, so an index is deleted once even if it names the column
  // twice.
  for (int i = m.Indexes.Count() - 1; i >= 0; --i)
    for (const TORQIndexColumn& c : m.Indexes[i].Columns)
      if (SameText(c.FieldName, name)) {
        m.Indexes.Delete(i);
        break;
      }
  for (int i = m.Constraints.Count() - 1; i >= 0; --i)
    if (SameText(m.Constraints[i].Names[2], name)) m.Constraints.Delete(i);
}

}  // namespace

void TORQDDLCreateTable::Execute(TORQSQLExecution& execution) {
  TORQStatementTable table(execution, Table, kExternalDb);
  // With IF NOT EXISTS an existing table is silently left alone; without it, 30247 is raised.
  if (table.Cursor().TableExists()) {
    if (IfNotExists) return;
    RaiseORQFmt(30247, "Cannot create table. Table '%s' already exists", Table.TableName.c_str());
  }
  Wrapped(30248, "Error creating table: '%s'", [&] {
    // The metadata is built inside Wrapped, so a definition error such as a duplicate field is
    // raised as 30248 with the inner message.
    const TORQTableMetadata m = TableMetadata();
    TORQLocalCursor& c = table.Cursor();
    c.FieldDefs().Assign(m.Fields);
    c.IndexDefs().Assign(m.Indexes);
    c.ConstraintDefs().Assign(m.Constraints);
    c.CreateTable();
  });
}

void TORQDDLDropTable::Execute(TORQSQLExecution& execution) {
  TORQStatementTable table(execution, Table, kExternalDb);
  // Dropping a table that does not exist succeeds silently, with or without IF EXISTS.
  if (!table.Cursor().TableExists()) return;
  Wrapped(30250, "Error dropping table: '%s'", [&] { table.Cursor().DeleteTable(); });
}

void TORQDDLTruncateTable::Execute(TORQSQLExecution& execution) {
  Wrapped(30491, "Error truncating table: '%s'", [&] {
    // The table is constructed inside Wrapped, so its failures are raised under 30491 too.
    TORQStatementTable table(execution, Table, kExternalDb);
    table.Cursor().EmptyTable();
  });
}

void TORQDDLAlterTable::Execute(TORQSQLExecution& execution) {
  Wrapped(30265, "Error altering table: '%s'", [&] {
    TORQStatementTable table(execution, Table, kExternalDb);
    TORQLocalCursor& c = table.Cursor();
    c.OpenTable();
    switch (Action) {
      case aaRenameTable:
        // Renaming a table closes it first, while renaming a column works on the open table.
        c.CloseTable();
        c.RenameTable(NewTableName);
        return;
      case aaRenameColumn:
        c.RenameField(OldColumnName, NewColumnName);
        c.CloseTable();
        return;
      default:
        break;
    }
    TORQTableMetadata m = CurrentMetadata(c);
    if (Action == aaAdd) {
      std::vector<TSQLFieldDef> added;
      for (const TSQLFieldDef& f : Fields) {
        // Only fields not yet present are added. An existing field is skipped under IF NOT EXISTS
        // and otherwise raises 30351; the parsed indexes are all added regardless.
        if (m.Fields.IndexOf(f.Name) < 0) {
          added.push_back(f);
          continue;
        }
        if (!f.IfNotExists) RaiseORQFmt(30351, "Field by name '%s' already exists", f.Name.c_str());
      }
      AppendDefinitions(m, added, Indexes);
    } else if (Action == aaDrop) {
      for (const std::string& name : DropColumns) DropColumn(m, name);
    } else {
      // Each modified field must already exist. Its definition is changed in place and its
      // constraints are adjusted; the parsed indexes are added afterwards.
      for (const TSQLFieldDef& f : Fields) {
        TORQFieldDef* def = m.Fields.Find(f.Name);
        if (!def) RaiseORQFmt(30259, "Field '%s' not found", f.Name.c_str());
        f.ApplyTo(*def);
        ApplyConstraints(m, f);
      }
      for (const TORQIndex& index : Indexes) AddIndexDefinition(m, index);
      m.Fields.Update();
    }
    Wrapped(30347, "Restructure table error: '%s'", [&] { c.RestructureTable(m, TORQRestructureMap{}); });
    c.CloseTable();
  });
}

void TORQDDLCreateIndex::Execute(TORQSQLExecution& execution) {
  // The table name is copied so that an index password can be placed on it.
  TORQNamedTable named = Table;
  if (!Index.Password.empty()) named.Password = Index.Password;
  TORQStatementTable table(execution, named, kExternalDb);
  TORQLocalCursor& c = table.Cursor();
  c.OpenTable();
  TORQTableMetadata m = CurrentMetadata(c);
  // AddIndexDefinition appends, so the new index sits at the old count. For example, with 2
  // existing indexes it is m.Indexes[2].
  const int before = m.Indexes.Count();
  AddIndexDefinition(m, Index);
  c.AddIndex(m.Indexes[before]);
  c.CloseTable();
}

void TORQDDLDropIndex::Execute(TORQSQLExecution& execution) {
  TORQStatementTable table(execution, Table, kExternalDb);
  TORQLocalCursor& c = table.Cursor();
  c.OpenTable();
  c.DeleteIndex(IndexName);
  c.CloseTable();
}

}  // namespace duz
