// TORQDatabase's whole-file operations: delete, truncate, repair and the
// rebuild with new settings.
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/api/orq_database_rebuild.h"
#include "sqlengine/api/orq_file_info.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/rebuild_target.h"

namespace duz {

void TORQDatabase::DeleteDatabase() {
  CheckFileOperation();
  if (!os::DeleteFile(fileName_)) RaiseORQFmt(10628, "Cannot delete database file '%s'", fileName_.c_str());
}

void TORQDatabase::TruncateDatabase() {
  CheckFileOperation();
  const bool exclusive = exclusive_;
  exclusive_ = true;
  try {
    Open();
    if (auto* local = dynamic_cast<TORQLocalSession*>(handle_)) local->TruncateFile();
    Close();
  } catch (...) {
    Close();
    exclusive_ = exclusive;
    throw;
  }
  exclusive_ = exclusive;
}

bool TORQDatabase::RebuildFile(std::string& log, bool repair, const TORQRebuildSettings& settings) {
  // Claimed by the rebuild until the new file has taken the old one's
  // place or is gone.
  TORQRebuildTarget target(fileName_);
  TORQRebuildEvents events;
  if (repair) {
    events = {&BeforeRepair, &OnRepairProgress, &AfterRepair, "Repairing Database..."};
  } else {
    events = {&BeforeChangeDatabaseSettings, &OnChangeDatabaseSettingsProgress, &AfterChangeDatabaseSettings,
              "Changing Database Settings..."};
  }
  // A new file that is given up goes with the journal its writer may have
  // left (a full disk keeps it from settling).
  const auto discard = [&target] { target.Discard(); };
  bool ok = false;
  try {
    ok = TORQDatabaseRebuild(*this, events).Run(target, settings, repair, log);
  } catch (...) {
    discard();
    throw;
  }
  if (!ok) {
    discard();
    return false;
  }
  // The old file goes only once the new one is complete, and in the same
  // step as the new one takes its name: a crash leaves one or the other.
  errno = 0;
  if (!os::ReplaceFile(target.Path(), fileName_)) {
    const int error = errno ? errno : EBUSY;
    discard();
    RaiseORQFmt(10629, "Cannot replace database file '%s'. %s", fileName_.c_str(), std::strerror(error));
  }
  return true;
}

void TORQDatabase::RepairDatabase(std::string& log) {
  CheckFileOperation();
  // The file's own settings are kept; the component's may not have been
  // taken over from it yet.
  TORQRebuildSettings settings{password_, cipherId_, pageSize_, pagesPerExtent_, maxConnections_};
  try {
    const TORQDatabaseFileInfo info = ReadDatabaseFileInfo(fileName_, password_, cipherId_);
    settings.CipherId = info.Encrypted ? info.CipherId : cipherId_;
    settings.PageSize = info.PageSize;
    settings.PagesPerExtent = info.PagesPerExtent;
    settings.MaxConnections = info.MaxConnections;
  } catch (const std::exception&) {
    // The rebuild reports what keeps the file from opening.
  }
  bool ok = false;
  try {
    ok = RebuildFile(log, true, settings);
  } catch (const std::exception& e) {
    if (log.empty()) log = e.what();
    throw;
  }
  if (!ok && log.empty()) log = "Unknown error";
}

bool TORQDatabase::ChangeDatabaseSettings(std::string& log, bool repairTables, const std::string& newPassword,
                                          int newCipherId, int newPageSize, int newPagesPerExtent,
                                          int32_t newMaxConnections) {
  CheckFileOperation();
  log.clear();
  // Proves the file opens (a password prompt or a repair offer included).
  Open();
  Close();
  if (newMaxConnections <= 0) RaiseORQ(20274, "MaxConnections value must be positive ( >= 0)");
  const TORQRebuildSettings settings{newPassword, newCipherId, newPageSize, newPagesPerExtent, newMaxConnections};
  if (!RebuildFile(log, repairTables, settings)) return false;
  password_ = newPassword;
  cipherId_ = newCipherId;
  return true;
}

}  // namespace duz
