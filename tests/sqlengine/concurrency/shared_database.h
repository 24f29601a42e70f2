// A database file that several processes use at once, and this process's
// own multi-user connection to it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/field.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_query.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/table/table_checker.h"
#include "support/temp_dir.h"

namespace duz::test {

// A connection through the components, as the program opens its databases.
class SharedUser {
 public:
  explicit SharedUser(const std::string& path, bool multiUser = true) {
    db_.SetDatabaseName("MINE");
    db_.SetDatabaseFileName(path);
    db_.SetMultiUser(multiUser);
    db_.SetSilentMode(true);
    db_.Open();
    query_.SetDatabaseName("MINE");
    query_.SetParamCheck(false);
  }
  ~SharedUser() {
    query_.Close();
    db_.Close();
  }
  SharedUser(const SharedUser&) = delete;
  SharedUser& operator=(const SharedUser&) = delete;

  TORQDatabase& Db() { return db_; }
  TORQQuery& Query() { return query_; }
  int64_t Exec(const std::string& sql) {
    query_.SetSQL(sql);
    query_.ExecSQL();
    return query_.RowsAffected();
  }
  // Fields joined by "|", NULL as "NULL".
  std::vector<std::string> Rows(const std::string& sql) {
    query_.SetSQL(sql);
    query_.Open();
    std::vector<std::string> rows;
    for (query_.First(); !query_.Eof(); query_.Next()) {
      std::string row;
      for (int i = 0; i < query_.FieldCount(); ++i) {
        TField& f = query_.Fields()[i];
        row += (i ? "|" : "") + (f.IsNull() ? std::string("NULL") : f.AsString());
      }
      rows.push_back(row);
    }
    query_.Close();
    return rows;
  }

 private:
  TORQDatabase db_;
  TORQQuery query_;
};

struct SharedDatabase {
  TempDir dir;
  std::string path = dir / "shared.fdb";

  // A new file holding what the script makes.
  explicit SharedDatabase(const std::string& script) {
    {
      TORQDatabase db;
      db.SetDatabaseName("NEW");
      db.SetDatabaseFileName(path);
      db.CreateDatabase();
    }
    SharedUser user(path, false);
    user.Exec(script);
  }

  // What a structure walk of the closed file finds wrong.
  std::vector<std::string> Check() const {
    TORQDiskDatabaseData data;
    data.OpenDatabase(path, TORQPassword{}, true, false, true);
    std::vector<std::string> findings = TORQTableChecker::CheckDatabase(data);
    data.CloseDatabase();
    return findings;
  }
};

}  // namespace duz::test
