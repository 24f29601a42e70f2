/*
 * Opens the database file with the given password and cipher, runs the table checker over it and
 * prints each problem on stdout. It then prints a problem count on stderr and exits kExitFailed,
 * or prints "ok" when nothing was found.
 */
#include <iostream>

#include "orq_command.h"
#include "sqlengine/table/table_checker.h"
#include "sqlengine/storage/disk_database_data.h"

namespace duz::orqtool {

int RunCheck(const Args& args) {
  TORQDiskDatabaseData db;
  db.OpenDatabase(args.File(), TORQPassword{args.Password(), uint8_t(args.Cipher())}, true, false, true);
  const auto problems = TORQTableChecker::CheckDatabase(db);
  for (const std::string& p : problems) std::cout << p << "\n";
  if (!problems.empty()) {
    std::cerr << "orqtool: " << problems.size() << " problem(s) found\n";
    return kExitFailed;
  }
  std::cout << "ok\n";
  return kExitOk;
}

}  // namespace duz::orqtool
