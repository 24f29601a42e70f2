#include "sqlengine/api/orq_database_rebuild.h"

#include <memory>
#include <optional>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/system.h"
#include "sqlengine/api/orq_dialogs.h"
#include "sqlengine/api/orq_table.h"
#include "sqlengine/api/orq_table_copy.h"
#include "sqlengine/session/base_session.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

// Database-data property set while a rebuild copies the file.
constexpr int kPropertyBeingCopied = 1;

// Puts the source database back as it was: disconnected, Exclusive and
// SilentMode restored, the being-copied mark removed.
class TORQSourceGuard {
 public:
  explicit TORQSourceGuard(TORQDatabase& db) : db_(db), exclusive_(db.Exclusive()), silent_(db.SilentMode()) {}
  ~TORQSourceGuard() {
    try {
      if (db_.Connected()) db_.Handle().SetDatabaseDataProperty(kPropertyBeingCopied, 0);
      db_.Close();
      db_.SetExclusive(exclusive_);
    } catch (...) {
    }
    db_.SetSilentMode(silent_);
  }
  void OpenExclusive() {
    db_.SetExclusive(true);
    db_.SetSilentMode(true);
    try {
      db_.Open();
    } catch (...) {
      db_.SetSilentMode(silent_);
      throw;
    }
    db_.SetSilentMode(silent_);
    db_.Handle().SetDatabaseDataProperty(kPropertyBeingCopied, 1);
  }

 private:
  TORQDatabase& db_;
  bool exclusive_, silent_;
};

}  // namespace

TORQDatabaseRebuild::TORQDatabaseRebuild(TORQDatabase& db, TORQRebuildEvents events) : db_(db), events_(events) {}

void TORQDatabaseRebuild::CheckFreeSpace(const std::string& targetFile) {
  const std::optional<uint64_t> size = os::GetFileSize(db_.DatabaseFileName());
  const std::optional<uint64_t> free = os::DiskFree(targetFile);
  if (size && free && *free < *size)
    RaiseORQ(20303, "There is not enough free space on drive to perform required operation with the database file.");
}

bool TORQDatabaseRebuild::Run(TORQRebuildTarget& target, const TORQRebuildSettings& settings, bool repair,
                              std::string& log) {
  db_.CheckFileOperation();
  TORQSourceGuard source(db_);
  log.clear();

  const bool handler = events_.Progress && *events_.Progress;
  std::unique_ptr<TfrmWait> window;
  if (events_.Before && *events_.Before) (*events_.Before)(db_);
  if (!handler && !db_.SilentMode()) window = std::make_unique<TfrmWait>(events_.WindowMessage);
  auto progress = [&](int percent) {
    if (handler) {
      bool goOn = true;
      (*events_.Progress)(db_, percent, goOn);
      return goOn;
    }
    return window ? window->Update(percent) : true;
  };

  CheckFreeSpace(target.Path());

  // The database file is ours alone before anything is written beside it:
  // no other rebuild can start meanwhile, and what a dead one left can go.
  source.OpenExclusive();
  target.Claim();
  const std::string& targetFile = target.Path();

  TORQDatabase newFile;
  newFile.SetSessionName(db_.SessionName());
  newFile.SetDatabaseName("TempDatabase" + os::GuidToString(os::CreateGuid()));
  newFile.SetDatabaseFileName(targetFile);
  newFile.SetPassword(settings.Password);
  newFile.SetCipherId(settings.CipherId);
  newFile.SetPageSize(settings.PageSize);
  newFile.SetPagesPerExtent(settings.PagesPerExtent);
  newFile.SetMaxConnections(settings.MaxConnections);
  newFile.SetSilentMode(true);
  // Nobody else has a use for the new file while it is being filled.
  newFile.SetExclusive(true);
  newFile.CreateDatabase();
  newFile.Open();

  const std::vector<std::string> names = db_.TableNames();
  const int n = static_cast<int>(names.size());
  bool goOn = true;
  for (int i = 0; i < n && goOn; ++i) {
    TORQTable table;
    table.SetSessionName(db_.SessionName());
    table.SetDatabaseName(db_.DatabaseName());
    table.SetTableName(names[i]);
    TORQTableCopyOptions copy;
    copy.TargetFileName = targetFile;
    copy.TargetPassword = settings.Password;
    copy.WithIndexes = true;
    copy.Overwrite = false;
    copy.Repair = repair;
    copy.ProgressFrom = i * 100 / n;
    copy.ProgressTo = (i + 1) * 100 / n;
    bool stopped = false;
    copy.Progress = [&](int percent) {
      if (!progress(percent)) stopped = true;
      return !stopped;
    };
    try {
      const bool copied = CopyTableToDatabase(table, copy, log);
      goOn = copied || (repair && !stopped);
    } catch (const std::exception& e) {
      // A table that cannot be copied fails the whole rebuild; the message
      // says which one and why.
      AppendMaintenanceLog(log, Format("Table '%s' could not be copied: %s", names[i].c_str(), e.what()));
      goOn = false;
    }
    if (stopped) goOn = false;
  }
  // Abort at the very end still fails the rebuild: the user was told it would.
  if (!goOn || !progress(100)) return false;
  window.reset();
  if (events_.After && *events_.After) (*events_.After)(db_);
  newFile.Close();
  newFile.TruncateDatabase();
  return repair || log.empty();
}

}  // namespace duz
