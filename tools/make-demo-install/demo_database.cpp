/*
 * Builds one encrypted database file through the SQL engine's components, then runs SQL statements
 * and loads whole tables into it. The constructor leaves the file created and open, and the
 * destructor closes it. Execute and Load reach that database only through the shared name kName,
 * so they rely on this object having opened it.
 */
#include "demo_database.h"

#include <filesystem>

#include "sqlengine/api/orq_query.h"
#include "sqlengine/api/orq_table.h"

namespace duz::demo {
namespace {
constexpr const char* kName = "make-demo-install";
}

DemoDatabase::DemoDatabase(const std::string& path, const std::string& password) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::remove(path);
  db_.SetDatabaseName(kName);
  db_.SetDatabaseFileName(path);
  db_.SetPassword(password);
  db_.SetCipherId(1);
  db_.SetPageSize(4096);
  db_.SetPagesPerExtent(8);
  db_.SetMaxConnections(500);
  db_.SetSilentMode(true);
  db_.CreateDatabase();
  db_.Open();
}

DemoDatabase::~DemoDatabase() { db_.Close(); }

void DemoDatabase::Execute(const std::string& sql) {
  TORQQuery q;
  q.SetDatabaseName(kName);
  q.SetSQL(sql);
  q.ExecSQL();
}

void DemoDatabase::Load(const TableRows& rows) {
  TORQTable t;
  t.SetDatabaseName(kName);
  t.SetTableName(rows.Table);
  t.Open();
  // On any exception the table is closed and all of its rows appended so far are rolled back
  // before the exception is rethrown.
  db_.StartTransaction();
  try {
    for (const Row& r : rows.Rows) t.AppendRecord(r);
    t.Close();
    db_.Commit();
  } catch (...) {
    t.Close();
    db_.Rollback();
    throw;
  }
}

}  // namespace duz::demo
