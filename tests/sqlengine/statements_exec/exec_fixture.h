// A database file opened through the components, and a query on it that
// runs scripts and reads results back as text rows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "dataset/field.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_query.h"
#include "sqlengine/table/table_checker.h"

namespace duz::test {

struct ScriptDb {
  ParamsFile file;
  TORQDatabase db;
  TORQQuery query;

  // fresh: an empty database file instead of the one with "Params".
  explicit ScriptDb(bool fresh = false) {
    db.SetDatabaseName("X");
    db.SetSilentMode(true);
    if (fresh) {
      std::filesystem::remove(file.path);
      db.SetDatabaseFileName(file.path);
      db.CreateDatabase();
    }
    db.SetDatabaseFileName(file.path);
    query.SetDatabaseName("X");
    db.SetConnected(true);
  }
  ~ScriptDb() {
    query.Close();
    db.SetConnected(false);
  }

  int64_t Exec(const std::string& sql) {
    query.SetSQL(sql);
    query.ExecSQL();
    return query.RowsAffected();
  }

  // Rows of a query as text, fields separated by "|", NULL as "NULL".
  std::vector<std::string> Rows(const std::string& sql) {
    query.SetSQL(sql);
    query.Open();
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int i = 0; i < query.FieldCount(); ++i) {
        if (i) row += "|";
        TField& f = query.Fields()[i];
        row += f.IsNull() ? std::string("NULL") : f.AsString();
      }
      rows.push_back(row);
    }
    query.Close();
    return rows;
  }

  void ExpectClean() {
    query.Close();
    db.SetConnected(false);
    TORQDiskDatabaseData data;
    data.OpenDatabase(file.path, TORQPassword{}, true, false, true);
    EXPECT_THAT(TORQTableChecker::CheckDatabase(data), ::testing::IsEmpty());
    data.CloseDatabase();
    db.SetConnected(true);
  }
};

}  // namespace duz::test
