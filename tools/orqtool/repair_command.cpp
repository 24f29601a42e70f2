#include <iostream>

#include "orq_command.h"
#include "progress_line.h"
#include "sqlengine/api/orq_database.h"

namespace duz::orqtool {

int RunRepair(const Args& args) {
  TORQDatabase db;
  db.SetDatabaseName("orqtool-repair");
  db.SetDatabaseFileName(args.File());
  db.SetPassword(args.Password());
  db.SetCipherId(args.Cipher());
  db.SetSilentMode(true);
  db.OnRepairProgress = ProgressLine("repair");
  std::string log;
  try {
    db.RepairDatabase(log);
  } catch (...) {
    EndProgressLine();
    throw;
  }
  EndProgressLine();
  // The log names what could not be kept; an empty log means nothing was lost.
  if (!log.empty()) std::cout << log << "\n";
  return log == "Unknown error" ? kExitFailed : kExitOk;
}

}  // namespace duz::orqtool
