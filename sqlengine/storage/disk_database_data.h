// One open database file in this process, shared by all its sessions: the
// page manager, the system directory, connection slots, the table list and
// the locks between sessions and processes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sqlengine/storage/active_sessions_file.h"
#include "sqlengine/storage/disk_page_manager.h"
#include "sqlengine/storage/system_directory.h"
#include "sqlengine/storage/table_list_file.h"
#include "sqlengine/storage/table_lock_manager.h"

namespace duz {

// The internal files of one table opened by this process.
struct TORQDiskTableFiles {
  TORQTableListEntry Entry;
  std::unique_ptr<TORQTableLocksFile> Locks;
  int OpenCursors = 0;
  bool OpenExclusive = false;
};

class TORQDiskDatabaseData {
 public:
  TORQDiskDatabaseData();
  ~TORQDiskDatabaseData();

  // The object of this process for a file (created on first use).
  static std::shared_ptr<TORQDiskDatabaseData> ForFile(const std::string& fileName);

  // Writes a new database file (and leaves it closed).
  void CreateDatabase(const std::string& fileName, const TORQDatabaseCreateParams& params);
  void OpenDatabase(const std::string& fileName, const TORQPassword& password, bool readOnly, bool exclusive,
                    bool multiUser);
  void CloseDatabase();
  bool IsOpen() const { return pages_.IsOpen(); }

  // Multi-user: a connection slot; single-user: session 0.
  int32_t ConnectSession(bool multiUser);
  void DisconnectSession(int32_t sessionId);

  TORQDiskPageManager& Pages() { return pages_; }
  TORQDatabaseTableLockManager& Locks() { return *locks_; }
  TORQActiveSessionsFile& Sessions() { return sessions_; }
  bool ReadOnly() const { return pages_.ReadOnly(); }
  bool NeedsRepair() const { return pages_.NeedsRepair(); }
  int32_t MaxConnections() const { return sessions_.SlotCount(); }
  std::mutex& Mutex() { return mutex_; }

  std::vector<std::string> TableNames();
  TORQTableListEntry FindTable(const std::string& name);
  void AddTableEntry(const TORQTableListEntry& entry);
  void RenameTable(const std::string& oldName, const std::string& newName);
  void RemoveTableEntry(const std::string& name);

  // Byte 359: held while tables are created, altered or dropped.
  void LockTables();
  void UnlockTables();
  // Runs a structural change under the tables lock; on failure the system
  // session is rolled back and the table list reloaded before rethrowing.
  void UnderTablesLock(const std::function<void()>& change);
  int32_t NewObjectId() { return pages_.NewObjectId(); }
  void Flush() { pages_.FlushFile(); }

  // Creates a table's three internal files with the given metadata and
  // most-updated content and lists it; returns its id.
  int32_t CreateTable(const std::string& name, const std::string& metadata, const std::string& mostUpdated);
  // Frees the table's internal files and removes it from the list (the
  // record, BLOB and index pages belong to the layers above).
  void DropTable(const std::string& name);
  // Drops the table like DropTable and gives its name to the table `by`, in
  // one commit: a failure leaves both tables as they were.
  void ReplaceTable(const std::string& name, const std::string& by);
  // Whoever keeps cursors open between statements (a prepared query's
  // plan) says here how to let them go; an exclusive open asks for that
  // first, so that tables this process keeps open for later do not refuse
  // it. An empty function removes the owner's entry.
  void SetIdleRelease(const void* owner, std::function<void()> release);
  // The first cursor of the process opens the files; every cursor takes
  // kind 0, or kind 6 for exclusive use.
  TORQDiskTableFiles& OpenTable(int32_t sessionId, const std::string& name, bool exclusive);
  void CloseTable(int32_t sessionId, int32_t tableId);
  TORQDiskTableFiles* OpenedTable(int32_t tableId);
  std::string ReadTableMetadata(int32_t sessionId, const TORQTableListEntry& entry);
  std::string ReadTableMostUpdated(int32_t sessionId, const TORQTableListEntry& entry);
  // Equal stamps: the same content (see TORQInternalDBTransactedAccessFile::Stamp).
  std::optional<int32_t> TableMostUpdatedStamp(int32_t sessionId, const TORQTableListEntry& entry);
  void WriteTableMostUpdated(int32_t sessionId, const TORQTableListEntry& entry, const std::string& content);
  // Replaces the table's metadata (structure changes, index roots).
  void WriteTableMetadata(int32_t sessionId, const TORQTableListEntry& entry, const std::string& content);

  // Commit and rollback of a session's pages, with the multi-user commit locks.
  void CommitSession(int32_t sessionId);
  void RollbackSession(int32_t sessionId);

 private:
  // Drops the files of a table (or of every table) that no cursor has open
  // and no session holds a lock on.
  void ForgetUnusedTable(int32_t tableId);
  void ForgetUnusedTables();
  void ReloadTableList();
  // Frees the table's internal files and takes it off the list in the
  // system session, without committing; returns its entry.
  TORQTableListEntry UnlistTable(const std::string& name);
  void SaveTableListAndCommit();
  std::map<int32_t, TORQTableLocksFile*> LockFiles();

  std::mutex mutex_;
  TORQDiskPageManager pages_;
  TORQSystemDirectory directory_;
  TORQActiveSessionsFile sessions_;
  TORQTableListFile tableList_;
  std::unique_ptr<TORQDatabaseTableLockManager> locks_;
  std::map<int32_t, TORQDiskTableFiles> tables_;
  std::optional<bool> sessionMode_;  // multi-user flag of the first session
  int connectedSessions_ = 0;
  bool singleUserSlots_ = false;
  std::set<int32_t> fallbackSlots_;  // slots of read-only single-user sessions
  int tablesLockCount_ = 0;
  std::map<const void*, std::function<void()>> idleRelease_;
};

}  // namespace duz
