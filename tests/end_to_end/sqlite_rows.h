// Tables dumped by orqtool loaded into an in-memory SQLite database, for
// computations made independently of the SQL engine.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "demo_install.h"

namespace duz::test {

class SqliteRows {
 public:
  SqliteRows();
  ~SqliteRows();
  SqliteRows(const SqliteRows&) = delete;
  SqliteRows& operator=(const SqliteRows&) = delete;

  // A table as orqtool dump describes it: integers (autoincrement, logical
  // as 0/1) as INTEGER, floats and currency as REAL, the rest as TEXT, so
  // that SQLite's arithmetic sees the engine's column types.
  void Load(const Json& table);
  // Each result row, columns as text ("NULL" for null; reals with 17
  // significant digits).
  std::vector<std::vector<std::string>> Query(const std::string& sql);
  double Number(const std::string& sql);  // the first column of the first row

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace duz::test
