/*
 * Truncates the database through the engine, using the given password and cipher; any exception
 * thrown reaches main, which exits 1.
 */
#include "orq_command.h"
#include "sqlengine/api/orq_database.h"

namespace duz::orqtool {

int RunTruncate(const Args& args) {
  TORQDatabase db;
  db.SetDatabaseName("orqtool-truncate");
  db.SetDatabaseFileName(args.File());
  db.SetPassword(args.Password());
  db.SetCipherId(args.Cipher());
  db.SetSilentMode(true);
  db.TruncateDatabase();
  return kExitOk;
}

}  // namespace duz::orqtool
