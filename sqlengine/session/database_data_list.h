// The process-wide list of open database data: a database file opened under
// a session name (multi-user sessions carry their component session's name,
// the others an empty one), or one of the pseudo-databases "TEMP" and
// "MEMORY". Each entry carries the in-process lock that every table access
// of its cursors runs under.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/table/temp/pseudo_database_data.h"

namespace duz {

enum class TORQDatabaseKind { Disk, Temporary, Memory };

struct TORQDatabaseDataEntry {
  TORQDatabaseKind Kind = TORQDatabaseKind::Disk;
  std::string FileName;     // "TEMP" / "MEMORY" for the pseudo-databases
  std::string SessionName;
  std::unique_ptr<TORQDiskDatabaseData> Disk;  // file databases only
  TORQTemporaryDatabaseData* Temporary = nullptr;
  TORQMemoryDatabaseData* Memory = nullptr;
  TORQPassword Password;  // the record the file was opened with
  std::recursive_mutex Lock;
  int Sessions = 0;  // attached engine sessions
  std::map<int, int32_t> Properties;
};

class TORQDatabaseDataList {
 public:
  static TORQDatabaseDataList& Instance();

  // The entry of the settings' database, created (not yet opened) when absent.
  std::shared_ptr<TORQDatabaseDataEntry> Acquire(const std::string& databaseName, const std::string& fileName,
                                                 const std::string& sessionName);
  // Forgets a file entry no session uses any more.
  void Release(const std::shared_ptr<TORQDatabaseDataEntry>& entry);
  // Whether a file is open under any session name.
  bool IsFileOpen(const std::string& fileName);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<TORQDatabaseDataEntry>> entries_;
};

// The process's pseudo-databases.
TORQTemporaryDatabaseData& ProcessTemporaryData();
TORQMemoryDatabaseData& ProcessMemoryData();

// "TEMP" and "MEMORY" name the pseudo-databases (case ignored).
TORQDatabaseKind DatabaseKindOf(const std::string& databaseName);

}  // namespace duz
