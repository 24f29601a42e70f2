#include "sqlengine/storage/rebuild_target.h"

#include <optional>
#include <vector>

#include "platform/file.h"
#include "sqlengine/orq_raise.h"

namespace duz {

std::string RebuildTargetOf(const std::string& databaseFile) { return databaseFile + ".tmp"; }

bool RemoveAbandonedRebuild(const std::string& databaseFile) {
  const std::string target = RebuildTargetOf(databaseFile);
  const std::vector<std::string> journals = TORQRollbackJournal::JournalsOf(target);
  if (journals.empty() && !os::FileExists(target)) return true;
  // Every journal is locked before anything goes: one whose owner lives
  // leaves it all in place.
  std::vector<std::pair<std::string, os::File>> dead;
  for (const std::string& path : journals) {
    std::optional<os::File> claimed = ClaimDeadJournal(path);
    if (claimed) dead.emplace_back(path, std::move(*claimed));
    else if (os::FileExists(path)) return false;
  }
  // Refused while any process has the file open.
  if (os::FileExists(target) && !os::DeleteFile(target)) return false;
  for (auto& [path, file] : dead) {
    file.Close();
    os::DeleteFile(path);
  }
  return true;
}

TORQRebuildTarget::TORQRebuildTarget(const std::string& databaseFile)
    : database_(databaseFile), path_(RebuildTargetOf(databaseFile)) {}

TORQRebuildTarget::~TORQRebuildTarget() {
  try {
    claim_.CloseAndDelete();
  } catch (...) {
  }
}

void TORQRebuildTarget::Claim() {
  if (claim_.IsOpen()) return;
  if (!RemoveAbandonedRebuild(database_))
    RaiseORQFmt(10461, "Error - database file %s is in use.", path_.c_str());
  // A page size no database has: a replay of this journal touches nothing.
  claim_.Create(path_, 0, 0, 0);
}

void TORQRebuildTarget::Discard() {
  if (!claim_.IsOpen()) return;
  os::DeleteFile(path_);
  for (const std::string& journal : TORQRollbackJournal::JournalsOf(path_))
    if (journal != claim_.Path()) os::DeleteFile(journal);
}

}  // namespace duz
