/*
 * The child side of DatabaseHolder. When the environment variable is set, a static initialiser
 * takes over the process before the test main runs. Serve opens a multi-user database and a table
 * on the open command and holds both until input ends.
 */
#include "database_holder.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_table.h"

namespace duz::test {
namespace {

int Serve() {
  std::unique_ptr<TORQDatabase> db;
  std::unique_ptr<TORQTable> table;
  // Each input line is split on whitespace, and missing words stay empty.
  const int code = ServeCommandLines([&](std::istringstream& in) -> std::string {
    std::string cmd, path, password, name;
    in >> cmd >> path >> password >> name;
    if (cmd != "open") return "error unknown command";
    try {
      db = std::make_unique<TORQDatabase>();
      db->SetDatabaseName("HELD");
      db->SetSessionName("Default");
      db->SetMultiUser(true);
      db->SetDatabaseFileName(path);
      db->SetPassword(password);
      db->SetSilentMode(true);
      db->Open();
      table = std::make_unique<TORQTable>();
      table->SetDatabaseName("HELD");
      table->SetTableName(name);
      table->Open();
      return "ok";
    } catch (const std::exception& e) {
      return std::string("error ") + e.what();
    }
  });
  // The table is released before its database.
  table.reset();
  db.reset();
  return code;
}

// Runs before the test framework's main when this binary is the child.
const int kHolderMode = [] {
  // _Exit ends the child with Serve's code and skips static destructors and the test framework's
  // main.
  if (std::getenv("DUZ_DATABASE_HOLDER")) std::_Exit(Serve());
  return 0;
}();

}  // namespace
}  // namespace duz::test
