/*
 * Creates a new database file from the command's options. The defaults are a page size of 4096, 8
 * pages per extent and 500 connections.
 */
#include "orq_command.h"
#include "sqlengine/api/orq_database.h"

namespace duz::orqtool {

int RunCreate(const Args& args) {
  // A cipher without a password is refused before anything is written.
  if (args.Option("cipher") && args.Password().empty()) throw UsageError("--cipher needs --password");
  TORQDatabase db;
  db.SetDatabaseName("orqtool-create");
  db.SetDatabaseFileName(args.File());
  db.SetPassword(args.Password());
  db.SetCipherId(args.Cipher());
  db.SetPageSize(static_cast<int>(args.Number("page-size", 4096, 1, 65535)));
  db.SetPagesPerExtent(static_cast<int>(args.Number("pages-per-extent", 8, 1, 65535)));
  db.SetMaxConnections(static_cast<int32_t>(args.Number("max-connections", 500, 1, 1000000)));
  db.CreateDatabase();
  return kExitOk;
}

}  // namespace duz::orqtool
