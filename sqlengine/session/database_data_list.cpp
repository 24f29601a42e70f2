/*
 * Keeps one shared entry for each open database. A file database is keyed by its resolved,
 * uppercased path together with its uppercased session name. The TEMP and MEMORY pseudo-databases
 * each have a fixed key and point at process-wide singletons. Acquire creates an entry on first
 * use, under the list mutex, and leaves opening it to the caller. Release drops a file entry once
 * no session is attached, and IsFileOpen looks across every session name.
 */
#include "sqlengine/session/database_data_list.h"

#include "platform/path.h"
#include "sqlengine/storage/table_list_file.h"

namespace duz {

TORQTemporaryDatabaseData& ProcessTemporaryData() {
  static TORQTemporaryDatabaseData data;
  return data;
}

TORQMemoryDatabaseData& ProcessMemoryData() {
  static TORQMemoryDatabaseData data;
  return data;
}

namespace {

// The path is resolved before it is uppercased, so two spellings that resolve to the same file and
// differ only in letter case give one key.
std::string FileKey(const std::string& fileName) { return UpperName(os::ResolvePath(fileName)); }

}  // namespace

TORQDatabaseKind DatabaseKindOf(const std::string& databaseName) {
  const std::string upper = UpperName(databaseName);
  if (upper == "TEMP") return TORQDatabaseKind::Temporary;
  if (upper == "MEMORY") return TORQDatabaseKind::Memory;
  return TORQDatabaseKind::Disk;
}

TORQDatabaseDataList& TORQDatabaseDataList::Instance() {
  static TORQDatabaseDataList list;
  return list;
}

std::shared_ptr<TORQDatabaseDataEntry> TORQDatabaseDataList::Acquire(const std::string& databaseName,
                                                                     const std::string& fileName,
                                                                     const std::string& sessionName) {
  std::lock_guard<std::mutex> g(mutex_);
  const TORQDatabaseKind kind = DatabaseKindOf(databaseName);
  // The same file opened under two session names gets two entries, each with its own disk data and
  // lock. The pseudo-databases ignore the file and session names.
  std::string key;
  if (kind == TORQDatabaseKind::Disk)
    key = "F\x01" + FileKey(fileName) + "\x01" + UpperName(sessionName);
  else
    key = kind == TORQDatabaseKind::Temporary ? "TEMP" : "MEMORY";
  auto& slot = entries_[key];
  // A new file entry holds fresh, unopened disk data; a pseudo-database entry only points at the
  // process singleton.
  if (!slot) {
    slot = std::make_shared<TORQDatabaseDataEntry>();
    slot->Kind = kind;
    slot->SessionName = sessionName;
    if (kind == TORQDatabaseKind::Disk) {
      slot->FileName = fileName;
      slot->Disk = std::make_unique<TORQDiskDatabaseData>();
    } else if (kind == TORQDatabaseKind::Temporary) {
      slot->FileName = "TEMP";
      slot->Temporary = &ProcessTemporaryData();
    } else {
      slot->FileName = "MEMORY";
      slot->Memory = &ProcessMemoryData();
    }
  }
  return slot;
}

void TORQDatabaseDataList::Release(const std::shared_ptr<TORQDatabaseDataEntry>& entry) {
  std::lock_guard<std::mutex> g(mutex_);
  // Pseudo-database entries are never removed. A file entry stays while its Sessions count, kept
  // by the callers, is above zero.
  if (entry->Kind != TORQDatabaseKind::Disk || entry->Sessions > 0) return;
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->second == entry) {
      entries_.erase(it);
      return;
    }
}

bool TORQDatabaseDataList::IsFileOpen(const std::string& fileName) {
  std::lock_guard<std::mutex> g(mutex_);
  const std::string key = FileKey(fileName);
  for (const auto& [k, e] : entries_)
    if (e->Kind == TORQDatabaseKind::Disk && e->Disk && e->Disk->IsOpen() && FileKey(e->FileName) == key) return true;
  return false;
}

}  // namespace duz
