/*
 * Rebuilds a database file through ChangeDatabaseSettings. Each setting not given on the command
 * line defaults to the value that ReadDatabaseFileInfo reports from the file, so it stays as it
 * is.
 */
#include <iostream>

#include "orq_command.h"
#include "progress_line.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_file_info.h"

namespace duz::orqtool {

int RunRebuild(const Args& args) {
  const TORQDatabaseFileInfo info = ReadDatabaseFileInfo(args.File(), args.Password());
  // Without --new-password the current password is kept.
  const std::string newPassword = args.Option("new-password").value_or(args.Password());
  // The cipher defaults to the file's cipher id only when the file is encrypted, and to 0
  // otherwise.
  const int cipher = static_cast<int>(args.Number("cipher", info.Encrypted ? info.CipherId : 0, 0, 7));
  const int pageSize = static_cast<int>(args.Number("page-size", info.PageSize, 1, 65535));
  const int perExtent = static_cast<int>(args.Number("pages-per-extent", info.PagesPerExtent, 1, 65535));
  // Zero and negative values reach the engine, which refuses them.
  const int32_t maxConnections =
      static_cast<int32_t>(args.Number("max-connections", info.MaxConnections, -1000000, 1000000));

  TORQDatabase db;
  db.SetDatabaseName("orqtool-rebuild");
  db.SetDatabaseFileName(args.File());
  db.SetPassword(args.Password());
  db.SetSilentMode(true);
  db.OnChangeDatabaseSettingsProgress = ProgressLine("rebuild");
  std::string log;
  const bool ok = db.ChangeDatabaseSettings(log, false, newPassword, cipher, pageSize, perExtent, maxConnections);
  // The progress line is ended before the log is written, so the log starts on its own line.
  EndProgressLine();
  if (!log.empty()) std::cerr << log << "\n";
  if (!ok) {
    std::cerr << "orqtool: the rebuild failed; the file is unchanged\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace duz::orqtool
