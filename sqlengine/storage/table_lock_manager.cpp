/*
 * Grants table and record locks to sessions, both inside the process through per-session Entry
 * lists and across processes through bytes of a per-table locks file. Repeating a held lock only
 * raises its Count. A file byte is taken only when no held entry makes the request redundant, and
 * only after checking every other slot while the whole locks file is locked, so the check and the
 * set happen as one step across processes. Waits drop the recursive mutex between attempts.
 * BeginCommit, EndCommit and EndRollback take and release kinds 4, 3 and 2 around a transaction.
 */
#include "sqlengine/storage/table_lock_manager.h"

#include <algorithm>

#include "platform/system.h"
#include "platform/byte_order.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page_types.h"
#include "sqlengine/storage/table_pages_cache_manager.h"

namespace duz {

namespace {
// Row: held kind, column: requested kind; 1 = may be granted beside it.
constexpr int kMatrix[7][7] = {
    {1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 0},
    {1, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0},
};
}  // namespace

// For example, held lkRead (1) against requested lkPost (4) reads kMatrix[1][4] = 0, so the two
// conflict; nothing is compatible with kind 6.
bool TableLocksCompatible(int held, int requested) { return kMatrix[held][requested] == 1; }

// `held` makes `requested` redundant when every kind that `held` lets others hold is also allowed
// by `requested`. For example, held lkPost allows kinds 0, 2 and 5, and lkRead allows all three,
// so holding lkPost makes an lkRead request redundant.
bool TableLockMakesRedundant(int held, int requested) {
  for (int j = 0; j < 7; ++j)
    if (kMatrix[held][j] && !kMatrix[requested][j]) return false;
  return true;
}

TORQTableLocksFile::TORQTableLocksFile(TORQDiskPageManager& pages, int32_t slotCount)
    : file_(pages, ptTableLocks), slots_(slotCount) {}

TORQDatabaseTableLockManager::TORQDatabaseTableLockManager(bool exclusiveDatabase,
                                                           TORQDiskTablePagesCacheManager* pagesCache)
    : exclusiveDatabase_(exclusiveDatabase), pagesCache_(pagesCache) {}

TORQDatabaseTableLockManager::Entry* TORQDatabaseTableLockManager::FindEntry(int32_t sessionId, int32_t tableId,
                                                                              int kind) {
  // Does not lock itself; every caller holds mutex_ first.
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return nullptr;
  for (Entry& e : it->second)
    if (e.TableId == tableId && e.Kind == kind) return &e;
  return nullptr;
}

const TORQDatabaseTableLockManager::Entry* TORQDatabaseTableLockManager::FindEntry(int32_t sessionId,
                                                                                    int32_t tableId, int kind) const {
  // The const overload reuses the non-const search and changes nothing.
  return const_cast<TORQDatabaseTableLockManager*>(this)->FindEntry(sessionId, tableId, kind);
}

bool TORQDatabaseTableLockManager::HoldsLock(int32_t sessionId, int32_t tableId, int kind) const {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  return FindEntry(sessionId, tableId, kind) != nullptr;
}

bool TORQDatabaseTableLockManager::AnyLockOn(int32_t tableId) const {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  for (const auto& [session, entries] : sessions_)
    for (const Entry& e : entries)
      if (e.TableId == tableId) return true;
  return false;
}

int TORQDatabaseTableLockManager::LockCount(int32_t sessionId, int32_t tableId, int kind) const {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  const Entry* e = FindEntry(sessionId, tableId, kind);
  return e ? e->Count : 0;
}

void TORQDatabaseTableLockManager::CheckNoLocks(int32_t sessionId, int error) const {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  auto it = sessions_.find(sessionId);
  if (it != sessions_.end() && !it->second.empty()) RaiseORQ(error, "Some table locks still exist");
}

void TORQDatabaseTableLockManager::CountLock(int32_t sessionId, int32_t tableId, int kind, int delta) {
  // Only kinds 1 and 4 are reported to the page cache, and only when one was supplied.
  if (!pagesCache_) return;
  if (kind == lkRead) delta > 0 ? pagesCache_->AddReadLock(sessionId, tableId) : pagesCache_->RemoveReadLock(sessionId, tableId);
  if (kind == lkPost)
    delta > 0 ? pagesCache_->AddCommitLock(sessionId, tableId) : pagesCache_->RemoveCommitLock(sessionId, tableId);
}

// With the locks file held: does another slot hold a kind that forbids this one?
bool TORQDatabaseTableLockManager::ConflictInFile(int32_t sessionId, TORQTableLocksFile& file, int kind, bool allow) {
  // Kind 6 is not scanned here because it is held as the locks-file lock itself, which the caller
  // has just obtained.
  auto& f = file.File();
  for (int held = 0; held <= 5; ++held) {
    if (TableLocksCompatible(held, kind)) continue;
    // The allow flag lets kind 3 be granted beside another slot's kind 2.
    if (kind == lkTransEdit && held == lkEdit && allow) continue;
    for (int32_t s = 0; s < file.SlotCount(); ++s) {
      if (s == sessionId) continue;
      // The session id is used as its slot index, and the session's own slot is skipped.
      int32_t b = held == lkRecord ? file.RecordByte(s) : file.KindByte(held, s);
      if (!f.TestByte(b)) return true;
    }
  }
  return false;
}

bool TORQDatabaseTableLockManager::LockTable(int32_t sessionId, TORQTableLocksFile& file, int32_t tableId, int kind,
                                             bool allow, TORQLockAttempts attempts) {
  // A unique_lock is used because the mutex is released during each sleep.
  std::unique_lock<std::recursive_mutex> g(mutex_);
  auto& list = sessions_[sessionId];
  // For an exclusive database only the in-memory entry is kept; TakenInFile stays false, so
  // UnlockTable never touches the file for it.
  if (exclusiveDatabase_) {
    if (Entry* e = FindEntry(sessionId, tableId, kind)) e->Count++;
    else list.push_back({kind, tableId, 1, false, allow});
    CountLock(sessionId, tableId, kind, +1);
    return true;
  }
  if (Entry* e = FindEntry(sessionId, tableId, kind)) {
    // A second lkEdit by the same session on the same table fails instead of counting up.
    if (kind == lkEdit) return false;
    e->Count++;
    CountLock(sessionId, tableId, kind, +1);
    return true;
  }
  // A stronger lock already held on this table covers the request, so a memory-only entry is added
  // and no file byte is taken.
  for (const Entry& e : list)
    if (e.TableId == tableId && TableLockMakesRedundant(e.Kind, kind)) {
      list.push_back({kind, tableId, 1, false, allow});
      CountLock(sessionId, tableId, kind, +1);
      return true;
    }
  // The slot index must fall inside the file's slots, or no byte exists for the session.
  if (sessionId < 0 || sessionId >= file.SlotCount())
    RaiseORQ(20200, "Cannot set table lock. Try to repair database or to increase number of allowed connections");
  auto& f = file.File();
  for (int attempt = 0; attempt < attempts.Attempts; ++attempt) {
    // Holding the file lock makes the conflict check and the byte lock one step against other
    // processes.
    if (f.LockFile(1, 0)) {
      if (!ConflictInFile(sessionId, file, kind, allow)) {
        // For lkExclusive the file lock is deliberately kept held as the lock itself; UnlockTable
        // later releases it with UnlockFile.
        if (kind != lkExclusive) {
          bool locked = f.LockByte(file.KindByte(kind, sessionId));
          f.UnlockFile();
          if (!locked) RaiseORQ(20203, "Cannot set table lock");
        }
        sessions_[sessionId].push_back({kind, tableId, 1, true, allow});
        CountLock(sessionId, tableId, kind, +1);
        return true;
      }
      f.UnlockFile();
    }
    if (attempt + 1 < attempts.Attempts) {
      // Releasing the mutex while sleeping lets other threads of the process lock and unlock in
      // the meantime.
      g.unlock();
      unsigned b = attempts.BaseDelayMs;
      // The sleep is b/2 plus os::Random(b/2 + 1); with a base of 100 that is 50 plus Random(51).
      os::Sleep(b / 2 + os::Random(b / 2 + 1));
      g.lock();
    }
  }
  return false;
}

void TORQDatabaseTableLockManager::UnlockTable(int32_t sessionId, TORQTableLocksFile& file, int32_t tableId,
                                               int kind) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  Entry* e = FindEntry(sessionId, tableId, kind);
  if (!e) RaiseORQ(20202, "Cannot remove table lock. Lock not found");
  // The page cache is told about every release, including those that leave the entry with a count.
  CountLock(sessionId, tableId, kind, -1);
  if (--e->Count > 0) return;
  const bool inFile = e->TakenInFile;
  auto& list = sessions_[sessionId];
  // e still points into this session's vector because nothing has changed it since FindEntry, so
  // the pointer difference is its index.
  list.erase(list.begin() + (e - list.data()));
  if (!inFile) return;
  // Kind 6 releases the file lock kept since LockTable; other kinds clear the slot's kind byte.
  bool ok = kind == lkExclusive ? file.File().UnlockFile() : file.File().UnlockByte(file.KindByte(kind, sessionId));
  if (!ok) RaiseORQ(20204, "Cannot unlock table");
}

bool TORQDatabaseTableLockManager::LockRecord(int32_t sessionId, TORQTableLocksFile& file, int32_t tableId,
                                              TORQRecordId record, int attempts, unsigned delayMs) {
  std::unique_lock<std::recursive_mutex> g(mutex_);
  // A second request returns false at once, without waiting.
  if (FindEntry(sessionId, tableId, lkRecord)) return false;  // one record per table and session
  const Entry* trans = FindEntry(sessionId, tableId, lkTransEdit);
  // These cases keep a memory-only record lock and do no file work: an exclusive database, an
  // exclusive table lock, or kind 3 taken without allow.
  if (exclusiveDatabase_ || FindEntry(sessionId, tableId, lkExclusive) || (trans && !trans->Allow)) {
    sessions_[sessionId].push_back({lkRecord, tableId, 1, false, false});
    return true;
  }
  if (sessionId < 0 || sessionId >= file.SlotCount())
    RaiseORQ(20200, "Cannot set table lock. Try to repair database or to increase number of allowed connections");
  auto& f = file.File();
  // The deadline also bounds the loop; for example, 10 attempts at 50 ms stop after 500 ms even if
  // attempts remain.
  const uint64_t deadline = os::TickCount() + static_cast<uint64_t>(attempts) * delayMs;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    bool granted = false;
    if (f.LockFile(1, 0)) {
      bool taken = false;
      for (int32_t s = 0; s < file.SlotCount() && !taken; ++s) {
        // Only other slots whose record byte is taken are checked, by reading their 6-byte record
        // id (int32 page, uint16 slot, little endian).
        if (s == sessionId || f.TestByte(file.RecordByte(s))) continue;
        uint8_t id[6];
        f.ReadBytes(file.RecordIdOffset(s), id, 6);
        taken = le::GetI32(id) == record.PageNo && le::GetU16(id + 4) == record.Slot;
      }
      if (!taken) {
        if (!f.LockByte(file.RecordByte(sessionId))) {
          // The file lock is dropped before raising so other processes are not left blocked.
          f.UnlockFile();
          RaiseORQ(20205, "Cannot lock record");
        }
        uint8_t id[6];
        le::PutI32(id, record.PageNo);
        le::PutU16(id + 4, record.Slot);
        // Stores the record id in the session's own area so other sessions can see which record it
        // holds.
        f.WriteBytes(file.RecordIdOffset(sessionId), id, 6);
        granted = true;
      }
      f.UnlockFile();
    }
    if (granted) {
      sessions_[sessionId].push_back({lkRecord, tableId, 1, true, false});
      return true;
    }
    if (attempt + 1 >= attempts || os::TickCount() >= deadline) break;
    g.unlock();
    os::Sleep(delayMs);
    g.lock();
  }
  return false;
}

bool TORQDatabaseTableLockManager::UnlockRecord(int32_t sessionId, TORQTableLocksFile& file, int32_t tableId) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  Entry* e = FindEntry(sessionId, tableId, lkRecord);
  if (!e) return false;
  // Returns false only when no record lock is held; memory-only entries need no file work.
  if (--e->Count > 0) return true;
  const bool inFile = e->TakenInFile;
  auto& list = sessions_[sessionId];
  list.erase(list.begin() + (e - list.data()));
  if (!inFile) return true;
  auto& f = file.File();
  // Takes the file lock before clearing the byte, as LockRecord holds it when setting the byte.
  if (!f.LockFile()) RaiseORQ(20206, "Cannot unlock record");
  bool ok = f.UnlockByte(file.RecordByte(sessionId));
  f.UnlockFile();
  if (!ok) RaiseORQ(20206, "Cannot unlock record");
  return true;
}

void TORQDatabaseTableLockManager::BeginCommit(int32_t sessionId,
                                               const std::map<int32_t, TORQTableLocksFile*>& tables) {
  std::vector<int32_t> edited;
  {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    for (const Entry& e : sessions_[sessionId])
      if (e.Kind == lkTransEdit) edited.push_back(e.TableId);
  }
  std::vector<int32_t> taken;
  for (int32_t tableId : edited) {
    auto it = tables.find(tableId);
    // Tables missing from the map are skipped.
    if (it == tables.end()) continue;
    if (LockTable(sessionId, *it->second, tableId, lkPost, true, kCommitAttempts)) {
      taken.push_back(tableId);
      continue;
    }
    // On the first failure, the kind-4 locks already taken are released; if any release itself
    // fails, error 20234 is raised in place of 20233.
    bool left = false;
    for (int32_t t : taken) {
      try {
        UnlockTable(sessionId, *tables.at(t), t, lkPost);
      } catch (const EORQException&) {
        left = true;
      }
    }
    if (left) RaiseORQ(20234, "Some table locks still exist");
    RaiseORQ(20233, "Cannot commit changes. Locks of modified tables failed");
  }
}

void TORQDatabaseTableLockManager::EndCommit(int32_t sessionId, const std::map<int32_t, TORQTableLocksFile*>& tables) {
  std::vector<std::pair<int32_t, int>> release;
  std::vector<int32_t> needEdit;
  {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    for (const Entry& e : sessions_[sessionId]) {
      // A record lock without kind 2 gets a kind-2 lock, so the session keeps a table lock beside
      // it once kinds 3 and 4 are gone; the result of that LockTable is not checked.
      if (e.Kind == lkRecord && !FindEntry(sessionId, e.TableId, lkEdit)) needEdit.push_back(e.TableId);
      if (e.Kind == lkTransEdit || e.Kind == lkPost)
        for (int i = 0; i < e.Count; ++i) release.emplace_back(e.TableId, e.Kind);
    }
  }
  for (int32_t tableId : needEdit)
    if (auto it = tables.find(tableId); it != tables.end())
      LockTable(sessionId, *it->second, tableId, lkEdit, true, kCommitAttempts);
  // The kind-2 locks are taken before the kind-3 and kind-4 locks are released.
  for (auto [tableId, kind] : release)
    if (auto it = tables.find(tableId); it != tables.end()) UnlockTable(sessionId, *it->second, tableId, kind);
}

void TORQDatabaseTableLockManager::EndRollback(int32_t sessionId,
                                               const std::map<int32_t, TORQTableLocksFile*>& tables) {
  std::vector<std::pair<int32_t, int>> release;
  {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    for (const Entry& e : sessions_[sessionId])
      if (e.Kind == lkTransEdit) release.emplace_back(e.TableId, e.Count);
  }
  for (auto [tableId, count] : release)
    if (auto it = tables.find(tableId); it != tables.end())
      for (int i = 0; i < count; ++i) UnlockTable(sessionId, *it->second, tableId, lkTransEdit);
}

}  // namespace duz
