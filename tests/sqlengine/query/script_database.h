// A database file whose tables a script of SQL statements creates and
// fills through the components, and an engine session on it; the same
// script run by SQLite gives the peer the test compares with.
#pragma once

#include <memory>
#include <string>

#include "query_fixture.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_query.h"

namespace duz::test {

inline void RunScriptInNewFile(const std::string& path, const std::string& script) {
  TORQDatabase db;
  db.SetDatabaseName("SCRIPTDB");
  db.SetSilentMode(true);
  db.SetDatabaseFileName(path);
  db.CreateDatabase();
  db.SetConnected(true);
  {
    TORQQuery q;
    q.SetDatabaseName("SCRIPTDB");
    q.SetSQL(script);
    q.ExecSQL();
  }
  db.SetConnected(false);
}

struct ScriptDatabase {
  explicit ScriptDatabase(const std::string& script) : sqlite(script) {
    path = dir / "script.fdb";
    RunScriptInNewFile(path, script);
    session = std::make_unique<TORQLocalSession>(FileSettings(path));
    session->Connect();
  }
  ~ScriptDatabase() { session->Disconnect(); }

  TempDir dir;
  std::string path;
  SQLiteCopy sqlite;
  std::unique_ptr<TORQLocalSession> session;
};

}  // namespace duz::test
