/*
 * Implements TORQTable. Opening builds a local engine cursor from the table's settings, opens it,
 * attaches it to the dataset and applies the chosen index. Table-level operations go through
 * WithCursor, which needs a closed dataset. It acquires the database for the life of one fresh
 * cursor and releases it even when the operation raises.
 */
#include "sqlengine/api/orq_table.h"

#include "sqlengine/api/orq_database.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

TORQTable::TORQTable(std::string name) { SetName(std::move(name)); }

TORQTable::~TORQTable() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; the cursor is freed with the object.
  }
}

void TORQTable::SetTableName(const std::string& name) {
  CheckInactive();
  tableName_ = name;
}

void TORQTable::SetExclusive(bool value) {
  CheckInactive();
  exclusive_ = value;
}

void TORQTable::SetIndexName(const std::string& name) {
  indexName_ = name;
  indexFieldNames_.clear();
  // On an open table the change needs browse mode, reorders the cursor and moves to the first
  // record. On a closed table the setting is only stored for the next open.
  if (Active()) {
    CheckBrowseMode();
    ApplyIndex();
    First();
  }
}

void TORQTable::SetIndexFieldNames(const std::string& names) {
  indexFieldNames_ = names;
  indexName_.clear();
  if (Active()) {
    CheckBrowseMode();
    ApplyIndex();
    First();
  }
}

const TORQIndexDefs& TORQTable::EngineIndexDefs() const {
  CheckActive();
  return cursor_->IndexDefs();
}

void TORQTable::ApplyIndex() {
  // Index fields take precedence. A non-empty index name is checked against the cursor's
  // definitions first, so an unknown name raises "Cannot find index". An empty name selects
  // physical order.
  if (!indexFieldNames_.empty()) {
    cursor_->SetIndexByFields(indexFieldNames_);
    return;
  }
  if (!indexName_.empty() && cursor_->IndexDefs().IndexOf(indexName_) < 0)
    RaiseORQFmt(10640, "Cannot find index %s", indexName_.c_str());
  cursor_->SetIndexByName(indexName_);
}

std::unique_ptr<TORQCursor> TORQTable::NewCursor(TORQDatabase& db) {
  auto* session = dynamic_cast<TORQLocalSession*>(&db.Handle());
  if (!session) RaiseORQ(10641, "Error creating table handle");
  TORQCursorSettings s;
  s.TableName = tableName_;
  s.Exclusive = exclusive_;
  // The cursor is read-only when either the dataset or its database is.
  s.ReadOnly = ReadOnly() || db.ReadOnly();
  s.InMemory = InMemory();
  return std::make_unique<TORQLocalCursor>(*session, std::move(s));
}

void TORQTable::InternalOpen() {
  TORQDatabase& db = AcquireDatabase();
  try {
    if (tableName_.empty()) RaiseORQ(10642, "Missing TableName property");
    std::unique_ptr<TORQCursor> cursor = NewCursor(db);
    // An in-memory table gets its own field definitions before opening, but only when TableDefs
    // has fields.
    if (InMemory() && defs_.Fields.Count() > 0) cursor->FieldDefs().Assign(defs_.Fields);
    cursor->OpenTable();
    AttachCursor(std::move(cursor));
    // The index is applied after AttachCursor because ApplyIndex works on cursor_.
    ApplyIndex();
  } catch (...) {
    cursor_.reset();
    ReleaseDatabase();
    throw;
  }
}

template <typename Op>
void TORQTable::WithCursor(Op&& op) {
  CheckInactive();
  if (tableName_.empty()) RaiseORQ(10642, "Missing TableName property");
  TORQDatabase& db = AcquireDatabase();
  try {
    std::unique_ptr<TORQCursor> cursor = NewCursor(db);
    // The cursor is destroyed at the end of the try block, before the database is released.
    op(*cursor);
  } catch (...) {
    ReleaseDatabase();
    throw;
  }
  ReleaseDatabase();
}

bool TORQTable::Exists() {
  // An open table counts as existing without asking the database; an empty name answers false
  // without acquiring it.
  if (Active()) return true;
  if (tableName_.empty()) return false;
  bool exists = false;
  TORQDatabase& db = AcquireDatabase();
  try {
    exists = db.TableExists(tableName_);
  } catch (...) {
    ReleaseDatabase();
    throw;
  }
  ReleaseDatabase();
  return exists;
}

void TORQTable::CreateTable() {
  WithCursor([&](TORQCursor& c) {
    // TableDefs with fields wins and also supplies indexes and constraints. Otherwise only names,
    // converted types and sizes come from FieldDefs, with no indexes.
    if (defs_.Fields.Count() > 0) {
      c.FieldDefs().Assign(defs_.Fields);
      c.IndexDefs().Assign(defs_.Indexes);
      c.ConstraintDefs().Assign(defs_.Constraints);
    } else {
      for (int i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef& d = FieldDefs()[i];
        c.FieldDefs().Add(d.Name(), DatasetToAdvancedType(d.DataType()), d.Size());
      }
    }
    c.CreateTable();
  });
}

void TORQTable::DeleteTable() {
  WithCursor([](TORQCursor& c) { c.DeleteTable(); });
}

void TORQTable::EmptyTable() {
  // An open table is emptied through its own cursor and repositioned; a closed one is opened on a
  // temporary cursor just for the call.
  if (Active()) {
    CheckBrowseMode();
    cursor_->EmptyTable();
    First();
    return;
  }
  WithCursor([](TORQCursor& c) {
    c.OpenTable();
    c.EmptyTable();
    c.CloseTable();
  });
}

void TORQTable::RenameTable(const std::string& newName) {
  WithCursor([&](TORQCursor& c) { c.RenameTable(newName); });
  // The stored name changes only after the rename has succeeded.
  tableName_ = newName;
}

void TORQTable::AddIndex(const TORQIndexDef& index) {
  WithCursor([&](TORQCursor& c) {
    // Index changes need the table opened on the temporary cursor, which is closed again
    // afterwards.
    c.OpenTable();
    c.AddIndex(index);
    c.CloseTable();
  });
}

void TORQTable::DeleteIndex(const std::string& name) {
  WithCursor([&](TORQCursor& c) {
    c.OpenTable();
    c.DeleteIndex(name);
    c.CloseTable();
  });
}

}  // namespace duz
