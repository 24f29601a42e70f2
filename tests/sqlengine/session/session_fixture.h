// Database files for session and cursor tests: a "Params" table written by
// the storage layer's own table writer, sessions and cursors opened on it,
// and helpers that read a cursor's view back as plain values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/table/table_checker.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/storage/blob/blob_record_hooks.h"
#include "sqlengine/storage/disk_database_data.h"
#include "support/temp_dir.h"
#include "../table/table_fixture.h"

namespace duz::test {

struct ParamRow {
  int Id;
  std::string Name;
  std::string Value;
  std::string Memo;  // "" = NULL
};

// ID_Prm integer (primary index "PK"), Name varchar(20) (index "ByName",
// case-insensitive), Value2 varchar(40), Memo memo, Amount double with
// default 1.5.
inline TORQTableMetadata ParamsDefinition() {
  TORQTableMetadata m;
  m.Fields.Add("ID_Prm", aftInteger);
  m.Fields.Add("Name", aftString, 20);
  m.Fields.Add("Value2", aftString, 40);
  m.Fields.Add("Memo", aftMemo);
  TORQFieldDef& amount = m.Fields.Add("Amount", aftDouble);
  amount.Default.SetAsDouble(1.5);
  TORQIndexOptions primary;
  primary.Primary = true;
  m.Indexes.Add("PK", "ID_Prm", primary, m.Fields);
  TORQIndexOptions ci;
  ci.CaseInsensitive = true;
  m.Indexes.Add("ByName", "Name", ci, m.Fields);
  return m;
}

inline TORQVariant IntValue(int64_t v) {
  TORQVariant x(bftSignedInt32);
  x.SetAsInt64(v);
  return x;
}
inline TORQVariant TextValue(const std::string& v) {
  TORQVariant x(bftVarchar);
  x.SetAsString(v);
  return x;
}

// Writes the rows with the storage's disk table (one commit).
inline void WriteParams(TORQDiskDatabaseData& db, int32_t session, const std::vector<ParamRow>& rows,
                        const std::string& table = "Params") {
  TORQDiskTable::Create(db, table, ParamsDefinition());
  TORQDiskTable t(db, session, table);
  t.InTransaction = true;
  for (const ParamRow& r : rows) {
    auto rec = t.NewRecord();
    t.Layout().SetValue(rec.data(), 0, IntValue(r.Id));
    t.Layout().SetValue(rec.data(), 1, TextValue(r.Name));
    t.Layout().SetValue(rec.data(), 2, TextValue(r.Value));
    if (!r.Memo.empty())
      TORQBlobRecordHooks::SetValue(*t.Blobs(), t.Layout(), rec.data(), 3, TORQBlobValue::Uncompressed(r.Memo));
    t.Insert(rec.data());
  }
  t.Commit();
}

// A database file holding "Params" with the rows.
inline void CreateParamsFile(const std::string& path, const std::vector<ParamRow>& rows, TORQDatabaseCreateParams p = {}) {
  TORQDiskDatabaseData().CreateDatabase(path, p);
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, p.Password, false, false, false);
  const int32_t s = db.ConnectSession(false);
  WriteParams(db, s, rows);
  db.DisconnectSession(s);
  db.CloseDatabase();
}

inline std::vector<ParamRow> SomeParams() {
  return {{3, "gamma", "three", ""},       {1, "Alpha", "one", "first memo"}, {5, "epsilon", "five", ""},
          {2, "beta", "two", "second"},    {4, "Delta", "four", ""},          {6, "zeta", "six", "last memo"}};
}

inline TORQSessionSettings FileSettings(const std::string& path, bool multiUser = false, const std::string& pw = "") {
  TORQSessionSettings s;
  s.DatabaseName = "EXDB";
  s.FileName = path;
  s.MultiUser = multiUser;
  s.SessionName = multiUser ? "Default" : "";
  s.Password.Password = pw;
  return s;
}

// A connected session with an open cursor on a table.
struct OpenTable {
  std::unique_ptr<TORQLocalSession> Session;
  std::unique_ptr<TORQLocalCursor> Cursor;
  std::vector<uint8_t> Buffer;

  OpenTable(const TORQSessionSettings& settings, const std::string& table, TORQCursorSettings cs = {}) {
    Session = std::make_unique<TORQLocalSession>(settings);
    Session->Connect();
    cs.TableName = table;
    Cursor = std::make_unique<TORQLocalCursor>(*Session, cs);
    Cursor->OpenTable();
    Buffer.assign(static_cast<size_t>(Cursor->RecordBufferSize()), 0);
  }
  ~OpenTable() {
    if (Cursor) Cursor->FreeRecordBuffer(Buffer.data());
    Cursor.reset();
    if (Session) Session->Disconnect();
  }
  uint8_t* Buf() { return Buffer.data(); }
  // The value of a visible field of the buffer as text ("NULL" when null).
  std::string Text(int field) {
    TORQVariant v = Cursor->GetFieldValue(Buf(), field);
    return v.IsNull() ? "NULL" : v.AsString();
  }
  int Id() { return static_cast<int>(Cursor->GetFieldValue(Buf(), 0).AsInt64()); }
  // Field 0 of every record of the view, walked forward from the start.
  std::vector<int> Ids() {
    std::vector<int> out;
    Cursor->SetToBegin();
    while (Cursor->GetRecord(Buf(), nmNext) == nrOk) out.push_back(Id());
    return out;
  }
  std::vector<int> IdsBackward() {
    std::vector<int> out;
    Cursor->SetToEnd();
    while (Cursor->GetRecord(Buf(), nmPrior) == nrOk) out.push_back(Id());
    return out;
  }
  // Moves to the record whose field 0 is id (in the current view).
  void GoTo(int id) {
    Cursor->SetToBegin();
    while (Cursor->GetRecord(Buf(), nmNext) == nrOk)
      if (Id() == id) return;
    ADD_FAILURE() << "no record " << id;
  }
};

// Problems of the whole file (tables included), read with a fresh object.
inline std::vector<std::string> CheckFile(const std::string& path, const TORQPassword& password = {}) {
  TORQDiskDatabaseData db;
  db.OpenDatabase(path, password, true, false, false);
  auto problems = TORQTableChecker::CheckDatabase(db);
  db.CloseDatabase();
  return problems;
}

// The result code and message of a failing record operation (0 when it passes).
inline std::pair<int, std::string> EngineErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EORQEngineError& e) {
    return {e.Code(), e.what()};
  }
  return {0, ""};
}

}  // namespace duz::test
