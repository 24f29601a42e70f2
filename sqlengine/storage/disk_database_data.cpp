/*
 * Keeps one shared object per database file in the process. OpenDatabase opens the page manager
 * and then the system directory, the active sessions file and the table list, whose start pages
 * the directory records. It also picks single-user slot locking or a read-only fallback. Sessions
 * connect in one mode at a time. Structural table changes run under a reentrant byte lock and
 * commit through the system session. Each table that has open cursors or held locks keeps a locks
 * file in tables_. CommitSession and RollbackSession wrap the page manager with the multi-user
 * commit locks and then drop tables nobody uses any more.
 */
#include "sqlengine/storage/disk_database_data.h"

#include <exception>

#include "platform/path.h"
#include "sqlengine/storage/buffer_compression.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page_types.h"
#include "sqlengine/storage/rebuild_target.h"

namespace duz {

namespace {
// Retry settings passed to LockArea when taking the tables byte lock.
constexpr int kTablesLockAttempts = 200;
constexpr unsigned kTablesLockDelay = 20;

// Metadata files use the metadata page type with zlib compression; most-updated files use the
// defaults of their constructor.
TORQInternalDBTransactedAccessFile MetadataFile(TORQPageManager& pages) {
  return TORQInternalDBTransactedAccessFile(pages, ptTableMetaData, kCompressionZlib, 1);
}
TORQInternalDBTransactedAccessFile MostUpdatedFile(TORQPageManager& pages) {
  return TORQInternalDBTransactedAccessFile(pages, ptTableMostUpdated);
}
}  // namespace

// The three system structures all work on pages_, which the header declares before them, so it is
// constructed first.
TORQDiskDatabaseData::TORQDiskDatabaseData() : directory_(pages_), sessions_(pages_), tableList_(pages_) {}

// A destructor must not throw, so any error while closing is swallowed.
TORQDiskDatabaseData::~TORQDiskDatabaseData() {
  try {
    CloseDatabase();
  } catch (...) {
  }
}

// The key is the upper-cased resolved path, so different spellings of one file share an object.
// The registry holds weak pointers, so it never keeps an object alive. After the last owner
// releases it, the next call finds an expired entry and creates a fresh object under the same key.
std::shared_ptr<TORQDiskDatabaseData> TORQDiskDatabaseData::ForFile(const std::string& fileName) {
  static std::mutex registryMutex;
  static std::map<std::string, std::weak_ptr<TORQDiskDatabaseData>> registry;
  std::lock_guard<std::mutex> g(registryMutex);
  const std::string key = UpperName(os::ResolvePath(fileName));
  if (auto existing = registry[key].lock()) return existing;
  auto created = std::make_shared<TORQDiskDatabaseData>();
  registry[key] = created;
  return created;
}

void TORQDiskDatabaseData::CreateDatabase(const std::string& fileName, const TORQDatabaseCreateParams& params) {
  if (pages_.IsOpen()) RaiseORQFmt(10461, "Error - database file %s is in use.", pages_.FileName().c_str());
  // A file needs at least one connection slot; zero or negative counts are refused before anything
  // is written.
  if (params.MaxConnections <= 0) RaiseORQ(20237, "Invalid database format");
  pages_.CreateDatabase(fileName, params);
  // All three structures are created in the system session, the directory records where the
  // sessions file and table list start, and one commit writes them together. On any failure the
  // session is rolled back (errors there are swallowed), everything is closed and the original
  // error rethrown, so the object ends closed in both cases.
  try {
    directory_.Create(kSystemSessionId);
    int32_t sessionsStart = sessions_.Create(kSystemSessionId, params.MaxConnections);
    int32_t listStart = tableList_.Create(kSystemSessionId);
    directory_.AddEntry(kDirActiveSessions, sessionsStart);
    directory_.AddEntry(kDirTableList, listStart);
    directory_.Write(kSystemSessionId);
    pages_.CommitSession(kSystemSessionId);
  } catch (...) {
    try {
      pages_.RollbackSession(kSystemSessionId);
    } catch (...) {
    }
    directory_.Close();
    sessions_.Close();
    tableList_.Close();
    pages_.CloseDatabase();
    throw;
  }
  directory_.Close();
  sessions_.Close();
  tableList_.Close();
  pages_.CloseDatabase();
}

void TORQDiskDatabaseData::OpenDatabase(const std::string& fileName, const TORQPassword& password, bool readOnly,
                                        bool exclusive, bool multiUser) {
  if (pages_.IsOpen()) RaiseORQFmt(10462, "Error - database file %s is in use.", pages_.FileName().c_str());
  // A negative Find result means the directory lacks that entry, which is reported as an invalid
  // format. Exclusive access is asked for only when the open is not read-only.
  auto openStructures = [&](bool ro) {
    pages_.OpenDatabase(fileName, password, ro, exclusive && !ro, multiUser);
    directory_.Open(kSystemSessionId);
    const int32_t sessionsStart = directory_.Find(kDirActiveSessions);
    const int32_t listStart = directory_.Find(kDirTableList);
    if (sessionsStart < 0 || listStart < 0) RaiseORQ(20237, "Invalid database format");
    sessions_.Open(sessionsStart);
    tableList_.Open(listStart);
    tableList_.Load(kSystemSessionId);
  };
  auto closeStructures = [&] {
    tableList_.Close();
    sessions_.Close();
    directory_.Close();
    pages_.CloseDatabase();
  };
  try {
    openStructures(readOnly);
    // singleUserSlots_ is true only when every slot was locked. When that fails on a writable
    // open, the structures are reopened read-only and the session goes on without slots; a
    // read-only open keeps whatever LockAllSlots gave.
    if (!pages_.MultiUser()) {
      // Single user: every slot, or read-only when someone is connected.
      singleUserSlots_ = sessions_.LockAllSlots();
      if (!singleUserSlots_ && !pages_.ReadOnly()) {
        closeStructures();
        openStructures(true);
      }
    }
    // The lock manager is created only after the final open mode is known, because it takes the
    // page manager's exclusive flag and table pages cache.
    locks_ = std::make_unique<TORQDatabaseTableLockManager>(pages_.Exclusive(), &pages_.TablePagesCache());
  } catch (...) {
    // Cleanup errors are swallowed so the original open error propagates, and the slot flag is
    // cleared because the slots file is closed.
    try {
      closeStructures();
    } catch (...) {
    }
    singleUserSlots_ = false;
    throw;
  }
  // What a killed rebuild of the file left beside it goes now that the file
  // is open: a rebuild cannot start meanwhile, and one that runs keeps its
  // files.
  if (!pages_.ReadOnly()) {
    // A failure to remove the rebuild leftovers does not fail the open.
    try {
      RemoveAbandonedRebuild(fileName);
    } catch (const std::exception&) {
    }
  }
}

// Does nothing when closed. Table lock files are closed before the tables are forgotten, and slots
// are unlocked before the sessions file closes. The session mode, fallback slots and counters are
// reset, so the object can be opened again.
void TORQDiskDatabaseData::CloseDatabase() {
  if (!pages_.IsOpen()) return;
  for (auto& [id, t] : tables_)
    if (t.Locks) t.Locks->Close();
  tables_.clear();
  if (singleUserSlots_) {
    singleUserSlots_ = false;
    sessions_.UnlockAllSlots();
  }
  tableList_.Close();
  sessions_.Close();
  directory_.Close();
  locks_.reset();
  pages_.CloseDatabase();
  sessionMode_.reset();
  fallbackSlots_.clear();
  connectedSessions_ = 0;
  tablesLockCount_ = 0;
}

int32_t TORQDiskDatabaseData::ConnectSession(bool multiUser) {
  // The mode of the first connected session holds until every session has disconnected, and a
  // session of the other mode is refused with 20235.
  if (sessionMode_ && *sessionMode_ != multiUser)
    RaiseORQ(20235, "Cannot open database in multi-user and signle-user mode at the same time");
  // Only a multi-user request on a multi-user file gets a slot here; every other combination
  // starts as session 0.
  int32_t id = multiUser && pages_.MultiUser() ? sessions_.Connect() : 0;
  if (!multiUser && !pages_.MultiUser() && !singleUserSlots_) {
    // Single user fell back to read-only beside connected processes: as
    // session 0 its table locks would sit on the bytes of whoever holds slot
    // 0 and make that process's own locks fail. A free slot of its own
    // avoids that; with none free it stays session 0.
    try {
      id = sessions_.Connect();
      fallbackSlots_.insert(id);
    } catch (const EORQException&) {
      id = 0;
    }
  }
  // Example: single-user file, read-only fallback, Connect returns slot 3. The session gets id 3
  // and 3 is kept in fallbackSlots_ until DisconnectSession frees it.
  sessionMode_ = multiUser;
  ++connectedSessions_;
  return id;
}

void TORQDiskDatabaseData::DisconnectSession(int32_t sessionId) {
  // Raises when the session still holds table locks, before its slot is given back.
  if (locks_) locks_->CheckNoLocks(sessionId);
  if (sessionMode_ && *sessionMode_ && pages_.MultiUser()) sessions_.Disconnect(sessionId);
  if (fallbackSlots_.erase(sessionId)) sessions_.Disconnect(sessionId);
  // The count is clamped at zero, and clearing the mode lets the next session connect in either
  // mode.
  if (--connectedSessions_ <= 0) {
    connectedSessions_ = 0;
    sessionMode_.reset();
  }
}

void TORQDiskDatabaseData::ReloadTableList() {
  // Only a multi-user file is reloaded; otherwise the list in memory is used as it stands.
  if (pages_.MultiUser()) tableList_.Load(kSystemSessionId);
}

std::vector<std::string> TORQDiskDatabaseData::TableNames() {
  ReloadTableList();
  std::vector<std::string> names;
  for (const auto& e : tableList_.Entries()) names.push_back(e.Name);
  return names;
}

TORQTableListEntry TORQDiskDatabaseData::FindTable(const std::string& name) {
  ReloadTableList();
  return tableList_.Lookup(name);
}

void TORQDiskDatabaseData::SaveTableListAndCommit() {
  // Commits everything the system session changed, so the pages freed or created before this call
  // land in the same commit as the list.
  tableList_.Save(kSystemSessionId);
  pages_.CommitSession(kSystemSessionId);
}

void TORQDiskDatabaseData::AddTableEntry(const TORQTableListEntry& entry) {
  ReloadTableList();
  tableList_.Add(entry);
  SaveTableListAndCommit();
}

void TORQDiskDatabaseData::RenameTable(const std::string& oldName, const std::string& newName) {
  UnderTablesLock([&] {
    ReloadTableList();
    tableList_.Rename(oldName, newName);
    SaveTableListAndCommit();
  });
}

// On failure the system session is rolled back so partial page changes are undone, and the list is
// reloaded so memory matches the file. Errors in that cleanup are swallowed so the original one
// propagates, and the lock is released on both paths.
void TORQDiskDatabaseData::UnderTablesLock(const std::function<void()>& change) {
  LockTables();
  try {
    change();
  } catch (...) {
    try {
      pages_.RollbackSession(kSystemSessionId);
      tableList_.Load(kSystemSessionId);
    } catch (...) {
    }
    UnlockTables();
    throw;
  }
  UnlockTables();
}

void TORQDiskDatabaseData::RemoveTableEntry(const std::string& name) {
  ReloadTableList();
  tableList_.Remove(name);
  SaveTableListAndCommit();
}

void TORQDiskDatabaseData::LockTables() {
  // The lock is reentrant within this object: only the first call takes the byte. Example: two
  // LockTables and one UnlockTables leave the count at 1 and the byte held.
  if (tablesLockCount_ > 0) {
    ++tablesLockCount_;
    return;
  }
  if (!pages_.LockArea(kTablesLockByte, kTablesLockAttempts, kTablesLockDelay))
    RaiseORQ(20210, "Database tables are locked");
  tablesLockCount_ = 1;
}

void TORQDiskDatabaseData::UnlockTables() {
  if (tablesLockCount_ <= 0) return;
  // The byte is released only when the count drops to zero, and an unlock without a matching lock
  // is ignored.
  if (--tablesLockCount_ == 0 && !pages_.UnlockArea(kTablesLockByte)) RaiseORQ(20211, "Cannot unlock database tables");
}

int32_t TORQDiskDatabaseData::CreateTable(const std::string& name, const std::string& metadata,
                                          const std::string& mostUpdated) {
  int32_t id = -1;
  UnderTablesLock([&] {
    ReloadTableList();
    // A duplicate name raises inside the lock, and UnderTablesLock then rolls back.
    if (tableList_.Find(name)) RaiseORQFmt(30395, "Cannot create table. Table '%s' already exists", name.c_str());
    id = NewObjectId();
    TORQTableListEntry entry;
    entry.Name = name;
    entry.TableId = id;
    // The locks file is sized by the number of connection slots. The three files, their content
    // and the list entry are all written in the system session and committed once.
    TORQTableLocksFile locks(pages_, sessions_.SlotCount());
    entry.LocksStart = locks.Create(kSystemSessionId);
    auto meta = MetadataFile(pages_);
    entry.MetadataStart = meta.Create(kSystemSessionId);
    auto most = MostUpdatedFile(pages_);
    entry.MostUpdatedStart = most.Create(kSystemSessionId);
    most.Write(kSystemSessionId, mostUpdated);
    meta.Write(kSystemSessionId, metadata);
    tableList_.Add(entry);
    SaveTableListAndCommit();
  });
  return id;
}

TORQTableListEntry TORQDiskDatabaseData::UnlistTable(const std::string& name) {
  ReloadTableList();
  // Frees the metadata file, the most-updated file and every page of the locks file in the system
  // session. Nothing is committed here; the caller commits, so its own change goes into the same
  // commit.
  auto entry = tableList_.Find(name);
  if (!entry) RaiseORQFmt(30405, "Table '%s' not exists.", name.c_str());
  auto meta = MetadataFile(pages_);
  meta.Open(entry->MetadataStart);
  meta.FreeAll(kSystemSessionId);
  auto most = MostUpdatedFile(pages_);
  most.Open(entry->MostUpdatedStart);
  most.FreeAll(kSystemSessionId);
  TORQTableLocksFile locks(pages_, sessions_.SlotCount());
  locks.Open(entry->LocksStart);
  for (int32_t p : locks.File().Pages()) pages_.FreePage(kSystemSessionId, p);
  tableList_.Remove(name);
  return *entry;
}

void TORQDiskDatabaseData::DropTable(const std::string& name) {
  // The in-process files of the table are forgotten only after the commit succeeded.
  UnderTablesLock([&] {
    const TORQTableListEntry entry = UnlistTable(name);
    SaveTableListAndCommit();
    tables_.erase(entry.TableId);
  });
}

void TORQDiskDatabaseData::ReplaceTable(const std::string& name, const std::string& by) {
  UnderTablesLock([&] {
    // Example: ReplaceTable("T", "T_new") frees T's internal files and lists T_new under the name
    // T. Because the single commit comes after both steps, a failure rolls back both.
    const TORQTableListEntry entry = UnlistTable(name);
    tableList_.Rename(by, name);
    SaveTableListAndCommit();
    tables_.erase(entry.TableId);
  });
}

void TORQDiskDatabaseData::SetIdleRelease(const void* owner, std::function<void()> release) {
  // Entries are keyed by owner, so a second call from the same owner replaces its function.
  if (release) idleRelease_[owner] = std::move(release);
  else idleRelease_.erase(owner);
}

TORQDiskTableFiles& TORQDiskDatabaseData::OpenTable(int32_t sessionId, const std::string& name, bool exclusive) {
  if (exclusive)
    for (const auto& [owner, release] : std::map<const void*, std::function<void()>>(idleRelease_)) release();
  // The tables lock is held across lookup and table locking, so a drop or rename, which take the
  // same lock, cannot run in between.
  LockTables();
  try {
    ReloadTableList();
    const TORQTableListEntry entry = tableList_.Lookup(name);
    auto it = tables_.find(entry.TableId);
    if (it == tables_.end()) {
      TORQDiskTableFiles files;
      files.Entry = entry;
      files.Locks = std::make_unique<TORQTableLocksFile>(pages_, sessions_.SlotCount());
      files.Locks->Open(entry.LocksStart);
      it = tables_.emplace(entry.TableId, std::move(files)).first;
    }
    TORQDiskTableFiles& t = it->second;
    // Within this process an exclusive open is refused while non-exclusive cursors are open; a
    // second exclusive cursor is allowed.
    if (exclusive && t.OpenCursors > 0 && !t.OpenExclusive)
      RaiseORQFmt(20242, "Cannot access table '%s' in exclusive mode. Table is open by another cursors", name.c_str());
    if (!locks_->LockTable(sessionId, *t.Locks, entry.TableId, exclusive ? lkExclusive : lkOpen, true,
                           kOpenTableAttempts)) {
      // Drops the locks file just opened for this table when nothing else in the process uses it.
      ForgetUnusedTable(entry.TableId);
      if (exclusive)
        RaiseORQFmt(20208, "Cannot access table '%s' in exclusive mode. Table is open by another user", name.c_str());
      RaiseORQFmt(20209, "Cannot open table '%s'. Table is locked", name.c_str());
    }
    t.OpenCursors++;
    // OpenExclusive stays set until CloseTable releases an exclusive lock. The returned reference
    // stays valid until the entry is erased, because std::map does not move its elements.
    t.OpenExclusive = t.OpenExclusive || exclusive;
    UnlockTables();
    return t;
  } catch (...) {
    UnlockTables();
    throw;
  }
}

void TORQDiskDatabaseData::CloseTable(int32_t sessionId, int32_t tableId) {
  auto it = tables_.find(tableId);
  if (it == tables_.end()) return;
  TORQDiskTableFiles& t = it->second;
  // The kind to release is taken from what the session holds: the open lock when it has one,
  // otherwise the exclusive lock. An unknown table id does nothing.
  int kind = locks_->HoldsLock(sessionId, tableId, lkOpen) ? lkOpen : lkExclusive;
  locks_->UnlockTable(sessionId, *t.Locks, tableId, kind);
  if (kind == lkExclusive) t.OpenExclusive = false;
  --t.OpenCursors;
  ForgetUnusedTable(tableId);
}

void TORQDiskDatabaseData::ForgetUnusedTable(int32_t tableId) {
  auto it = tables_.find(tableId);
  // A transaction keeps the locks of the tables it changed until it ends,
  // also when their cursors are closed before: their locks file stays.
  if (it == tables_.end() || it->second.OpenCursors > 0 || locks_->AnyLockOn(tableId)) return;
  it->second.Locks->Close();
  tables_.erase(it);
}

void TORQDiskDatabaseData::ForgetUnusedTables() {
  std::vector<int32_t> ids;
  // The ids are collected first, because ForgetUnusedTable erases entries from tables_.
  for (const auto& [id, t] : tables_)
    if (t.OpenCursors <= 0) ids.push_back(id);
  for (int32_t id : ids) ForgetUnusedTable(id);
}

TORQDiskTableFiles* TORQDiskDatabaseData::OpenedTable(int32_t tableId) {
  auto it = tables_.find(tableId);
  return it == tables_.end() ? nullptr : &it->second;
}

std::string TORQDiskDatabaseData::ReadTableMetadata(int32_t sessionId, const TORQTableListEntry& entry) {
  // Each read or write builds a fresh file object on the entry's start page, so nothing is cached
  // between calls.
  auto f = MetadataFile(pages_);
  f.Open(entry.MetadataStart);
  return f.Read(sessionId);
}

std::string TORQDiskDatabaseData::ReadTableMostUpdated(int32_t sessionId, const TORQTableListEntry& entry) {
  auto f = MostUpdatedFile(pages_);
  f.Open(entry.MostUpdatedStart);
  return f.Read(sessionId);
}

void TORQDiskDatabaseData::WriteTableMostUpdated(int32_t sessionId, const TORQTableListEntry& entry,
                                                 const std::string& content) {
  auto f = MostUpdatedFile(pages_);
  f.Open(entry.MostUpdatedStart);
  f.Write(sessionId, content);
}

void TORQDiskDatabaseData::WriteTableMetadata(int32_t sessionId, const TORQTableListEntry& entry,
                                              const std::string& content) {
  auto f = MetadataFile(pages_);
  f.Open(entry.MetadataStart);
  f.Write(sessionId, content);
}

// The pointers are owned by tables_ and stay valid only while those entries are kept.
std::map<int32_t, TORQTableLocksFile*> TORQDiskDatabaseData::LockFiles() {
  std::map<int32_t, TORQTableLocksFile*> out;
  for (auto& [id, t] : tables_) out[id] = t.Locks.get();
  return out;
}

void TORQDiskDatabaseData::CommitSession(int32_t sessionId) {
  // Commit locks apply only to multi-user files and non-negative session ids; otherwise this is a
  // plain page commit.
  const bool multi = pages_.MultiUser() && sessionId >= 0;
  auto files = LockFiles();
  if (multi) locks_->BeginCommit(sessionId, files);
  try {
    pages_.CommitSession(sessionId);
  } catch (...) {
    // A commit that failed (a full disk) gives back the commit locks it
    // took; the transaction's own locks go with its rollback.
    if (multi) {
      // Each table's post locks are released one at a time until the session holds none.
      for (const auto& [tableId, file] : files)
        while (locks_->LockCount(sessionId, tableId, lkPost) > 0) locks_->UnlockTable(sessionId, *file, tableId, lkPost);
    }
    throw;
  }
  if (!multi) return;
  // Tables whose last locks went with the commit and that have no open cursors are then forgotten.
  locks_->EndCommit(sessionId, files);
  ForgetUnusedTables();
}

// The transaction's table locks go with it, like a commit lets them go:
// also those of tables whose cursors are closed already, and also when the
// file cannot take the rollback now (a full disk).
void TORQDiskDatabaseData::RollbackSession(int32_t sessionId) {
  // The failure is kept so that the lock release below still runs, and it is rethrown afterwards.
  std::exception_ptr failure;
  try {
    pages_.RollbackSession(sessionId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (pages_.MultiUser() && sessionId >= 0) {
    locks_->EndRollback(sessionId, LockFiles());
    ForgetUnusedTables();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace duz
