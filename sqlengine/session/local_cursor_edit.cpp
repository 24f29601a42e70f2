// Editing through a cursor: prepare edit, post, delete and their locks.
#include <cstring>

#include "platform/system.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/session/cursor_table_access.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/session/orq_engine_error.h"
#include "sqlengine/session/session_errors.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/orq_raise.h"

namespace duz {

namespace {

// Runs the stored callable when the object leaves scope. Post, Delete and SetAutoincCounters build
// one right after BeginWrite succeeds, so FinishWrite runs on the normal return and on every throw
// after that point, including each Fail.
template <typename Fn>
struct TORQScopeExit {
  Fn Run;
  ~TORQScopeExit() { Run(); }
};
// The deduction guide lets `TORQScopeExit release{lambda}` take the lambda's unnamed type without
// spelling it out.
template <typename Fn>
TORQScopeExit(Fn) -> TORQScopeExit<Fn>;

// Errors of the constraint check and of key and autoincrement rules: the
// post reports them as result -8 with their own message.
bool IsConstraintError(int nativeError) {
  // Only the listed native codes count as constraint errors. Any other code, including 0, is left
  // to the caller's own handling.
  switch (nativeError) {
    case 30026: case 30029: case 30030: case 30319: case 30320: case 30330: case 20160:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Returns nullptr when the table has no disk table or the database has no opened files for its id;
// tableId then keeps the caller's -1. Every lock routine below treats nullptr as nothing to lock:
// LockTable and TakeRecordLock succeed, UnlockTable does nothing, and TableLockCount gives 0.
TORQTableLocksFile* TORQLocalCursor::LocksFile(int32_t& tableId) {
  TORQDiskTable* disk = Table().Disk();
  if (!disk) return nullptr;
  tableId = disk->TableId();
  TORQDiskTableFiles* files = local_.Disk().OpenedTable(tableId);
  return files ? files->Locks.get() : nullptr;
}

// The whole request, with all its attempts and delays, runs inside the in-process guard. To wait
// without blocking other cursors, TakeTableLockOutside calls this with one attempt and no delay.
bool TORQLocalCursor::LockTable(int kind, int attempts, unsigned delayMs) {
  RequireOpenTable();
  TORQCursorAccessGuard g(*this);
  int32_t tableId = -1;
  TORQTableLocksFile* file = LocksFile(tableId);
  if (!file) return true;
  return local_.Disk().Locks().LockTable(local_.SessionId(), *file, tableId, kind, true, {attempts, delayMs});
}

void TORQLocalCursor::UnlockTable(int kind) {
  RequireOpenTable();
  TORQCursorAccessGuard g(*this);
  int32_t tableId = -1;
  TORQTableLocksFile* file = LocksFile(tableId);
  if (file) local_.Disk().Locks().UnlockTable(local_.SessionId(), *file, tableId, kind);
}

int TORQLocalCursor::TableLockCount(int kind) {
  RequireOpenTable();
  TORQCursorAccessGuard g(*this);
  int32_t tableId = -1;
  if (!LocksFile(tableId)) return 0;
  return local_.Disk().Locks().LockCount(local_.SessionId(), tableId, kind);
}

// Releases every nested level of the in-process access before sleeping and takes each back
// afterwards, so other cursors can use the database data meanwhile. With accessDepth_ 2,
// EndExclusiveAccess runs twice, then BeginExclusiveAccess runs twice. This is why callers re-read
// counters after the wait.
void TORQLocalCursor::SleepOutside(unsigned ms) {
  const int depth = accessDepth_;
  for (int i = 0; i < depth; ++i) EndExclusiveAccess();
  os::Sleep(ms);
  for (int i = 0; i < depth; ++i) BeginExclusiveAccess();
}

// One attempt at a time, the in-process access released while sleeping.
bool TORQLocalCursor::TakeTableLockOutside(int kind, int attempts, unsigned delayMs, bool randomDelay) {
  // There is no sleep after the last failed attempt. With randomDelay the wait is delayMs / 2 plus
  // os::Random(delayMs / 2 + 1); for the edit's base of 100 that is 50 plus os::Random(51).
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (LockTable(kind, 1, 0)) return true;
    if (attempt + 1 < attempts) SleepOutside(randomDelay ? delayMs / 2 + os::Random(delayMs / 2 + 1) : delayMs);
  }
  return false;
}

// Locks current_, so the caller must position the cursor first; PrepareEdit calls SetCurrent
// before this. An already held lock returns at once. The loop ends at whichever comes first: the
// attempt count or the deadline. With the defaults that is 15 attempts or 15 × 100 = 1500 ms.
bool TORQLocalCursor::TakeRecordLock() {
  if (recordLocked_) return true;
  int32_t tableId = -1;
  TORQTableLocksFile* file = LocksFile(tableId);
  if (!file) return true;
  const TORQCursorLockWaits& w = LockWaits();
  const uint64_t deadline = os::TickCount() + static_cast<uint64_t>(w.RecordAttempts) * w.RecordDelayMs;
  for (int attempt = 0; attempt < w.RecordAttempts; ++attempt) {
    if (local_.Disk().Locks().LockRecord(local_.SessionId(), *file, tableId, current_, 1, 0)) {
      recordLocked_ = true;
      return true;
    }
    if (attempt + 1 >= w.RecordAttempts || os::TickCount() >= deadline) break;
    SleepOutside(w.RecordDelayMs);
  }
  return false;
}

// UnlockRecord is given no record id: the session's record lock on this table goes, whichever
// record it was.
void TORQLocalCursor::ReleaseRecordLock() {
  if (!recordLocked_) return;
  recordLocked_ = false;
  int32_t tableId = -1;
  if (TORQTableLocksFile* file = LocksFile(tableId))
    local_.Disk().Locks().UnlockRecord(local_.SessionId(), *file, tableId);
}

// Without table_ nothing was opened, so there is nothing to release. editLockKind_ is reset in
// every case, so a second call never unlocks the table again.
void TORQLocalCursor::ReleaseEditLocks() {
  if (!table_) return;
  ReleaseRecordLock();
  if (editLockKind_ >= 0) {
    // A transaction keeps its kind-3 locks until commit or rollback.
    if (editLockKind_ != lkTransEdit) UnlockTable(editLockKind_);
    editLockKind_ = -1;
  }
}

// A session transaction or a bulk update takes lkTransEdit; otherwise lkPost is used. Single-user
// mode skips the lock but still refreshes. If Refresh or SetInTransaction throws, a
// non-transaction lock is undone here, because the caller's scope guard does not exist yet.
int TORQLocalCursor::BeginWrite() {
  const int kind = TransactionLike() ? lkTransEdit : lkPost;
  if (local_.MultiUser()) {
    const TORQCursorLockWaits& w = LockWaits();
    if (!TakeTableLockOutside(kind, w.PostAttempts, w.PostDelayMs, false)) Fail(rcTableLocked);
  }
  try {
    Refresh();
    Table().SetInTransaction(TransactionLike());
  } catch (...) {
    if (local_.MultiUser() && kind != lkTransEdit) UnlockTable(kind);
    throw;
  }
  return kind;
}

// Errors are swallowed because this runs from the scope guard's destructor, possibly while another
// exception is unwinding. Outside a transaction the edit's table lock from PrepareEdit also goes.
// Inside one, editLockKind_ stays lkTransEdit until AfterCommit or AfterRollback.
void TORQLocalCursor::FinishWrite(int kind) {
  try {
    ReleaseRecordLock();
    if (local_.MultiUser() && kind != lkTransEdit) UnlockTable(kind);
    if (!TransactionLike()) ReleaseEditLocks();
  } catch (...) {
  }
}

// A bulk update counts as a transaction for choosing lock kinds and for the table's in-transaction
// flag.
bool TORQLocalCursor::TransactionLike() const { return local_.InTransaction() || bulk_; }

// The null bitmap is compared first, so both buffers have the same fields null. The bytes in a
// null field's slot are then ignored, and a BLOB compares only its first kBlobReferenceSize bytes.
bool TORQLocalCursor::SameRecord(const uint8_t* a, const uint8_t* b) const {
  // BLOB fields compare by their stored reference; the cache handle after it
  // belongs to the buffer, not to the record.
  if (std::memcmp(a, b, static_cast<size_t>(layout_.BitmapSize())) != 0) return false;
  for (int i = 0; i < layout_.FieldCount(); ++i) {
    if (layout_.IsNull(a, i)) continue;
    const int32_t off = layout_.MemoryOffset(i);
    const size_t n = IsBlobType(layout_.BaseType(i)) ? kBlobReferenceSize : static_cast<size_t>(layout_.MemoryFieldSize(i));
    if (std::memcmp(a + off, b + off, n) != 0) return false;
  }
  return true;
}

// Stores the code in lastResult_ before raising, so the last result reports the failure.
[[noreturn]] void TORQLocalCursor::Fail(int code, const std::string& underlying) {
  lastResult_ = code;
  RaiseEngineError(code, underlying);
}

// The order matters. Leftover locks are released first. Then the buffer's bookmark positions the
// cursor, then the table and record locks are taken, and only then is the record re-read and
// compared. Every failure after the locks releases them before raising.
void TORQLocalCursor::PrepareEdit(uint8_t* buffer) {
  RequireOpen();
  if (settings_.Temporary) Fail(rcTempUpdate);
  TORQCursorAccessGuard g(*this);
  ReleaseEditLocks();
  // The buffer names the record being edited.
  const TORQRecordId id = PositionOf(buffer + BookmarkOffset());
  // A negative PageNo means the buffer carries no position, and the current record stays.
  if (id.PageNo >= 0) SetCurrent(id);
  if (local_.MultiUser()) {
    const int kind = TransactionLike() ? lkTransEdit : lkEdit;
    const TORQCursorLockWaits& w = LockWaits();
    if (!TakeTableLockOutside(kind, w.EditAttempts, w.EditBaseDelayMs, true)) Fail(rcTableLocked);
    editLockKind_ = kind;
    if (!TakeRecordLock()) {
      ReleaseEditLocks();
      Fail(rcRecordLocked);
    }
  }
  // Re-reading after the locks are held means the comparison sees what other sessions committed
  // while this one waited.
  Refresh();
  std::vector<uint8_t> record;
  if (atBegin_ || atEnd_ || !Table().Read(current_, record)) {
    ReleaseEditLocks();
    Fail(rcUpdateDeleted);
  }
  if (!SameRecord(record.data(), buffer)) {
    ReleaseEditLocks();
    Fail(rcUpdateModified);
  }
  // Kept as the before image that Post compares against when it gets no previousImage.
  editImage_ = record;
  lastResult_ = rcOk;
}

void TORQLocalCursor::Cancel() {
  if (!open_) return;
  TORQCursorAccessGuard g(*this);
  ReleaseEditLocks();
  editImage_.clear();
  lastResult_ = rcOk;
}

// On insert previousImage is ignored. On update the stored record is re-read under the write lock
// and compared with previousImage, or else editImage_, or else with nothing.
void TORQLocalCursor::Post(uint8_t* buffer, const uint8_t* previousImage, bool insert) {
  RequireOpen();
  if (settings_.ReadOnly) RaiseORQ(kErrReadOnlyTable, "Cannot modify a read-only table");
  if (!insert && settings_.Temporary) Fail(rcTempUpdate);
  TORQCursorAccessGuard g(*this);
  const int kind = BeginWrite();
  TORQScopeExit release{[&] { FinishWrite(kind); }};
  if (insert) {
    TORQRecordId id;
    // The table checks the constraints itself once the record has its
    // autoincrement values: checked before, a null autoincrement key would
    // fail its primary key.
    try {
      id = Table().Insert(buffer);
    } catch (const EORQException& e) {
      // An insert error with native code 0 becomes rcAddError; any other code not in the
      // constraint list is rethrown unchanged.
      if (IsConstraintError(e.NativeError())) Fail(rcConstraint, e.what());
      if (e.NativeError() == 0) Fail(rcAddError, e.what());
      throw;
    }
    // Writes the new id into the buffer's bookmark and clears its flag, so the buffer now names
    // the inserted record.
    StorePosition(buffer + BookmarkOffset(), id);
    buffer[BookmarkFlagOffset()] = 0;
    SetCurrent(id);
  } else {
    TORQRecordId id = PositionOf(buffer + BookmarkOffset());
    // A buffer without a position updates the current record.
    if (id.PageNo < 0) id = current_;
    std::vector<uint8_t> record;
    if (!Table().Read(id, record)) Fail(rcUpdateDeleted);
    const uint8_t* before = previousImage ? previousImage : (editImage_.empty() ? nullptr : editImage_.data());
    if (before && !SameRecord(record.data(), before)) Fail(rcUpdateModified);
    bool done = false;
    try {
      done = Table().Update(id, buffer);
    } catch (const EORQException& e) {
      if (IsConstraintError(e.NativeError())) Fail(rcConstraint, e.what());
      throw;
    }
    // Update returning false without throwing is reported as rcUpdateError.
    if (!done) Fail(rcUpdateError);
    SetCurrent(id);
  }
  editImage_.clear();
  bitmapValid_ = false;
  lastResult_ = rcOk;
}

// Unlike Post, this compares the buffer itself with the stored record, not editImage_. A mismatch
// raises rcDeleteModified.
void TORQLocalCursor::Delete(const uint8_t* buffer) {
  RequireOpen();
  if (settings_.ReadOnly) RaiseORQ(kErrReadOnlyTable, "Cannot modify a read-only table");
  if (settings_.Temporary) Fail(rcTempDelete);
  TORQCursorAccessGuard g(*this);
  const int kind = BeginWrite();
  TORQScopeExit release{[&] { FinishWrite(kind); }};
  const TORQRecordId id = PositionOf(buffer + BookmarkOffset());
  if (id.PageNo >= 0) SetCurrent(id);
  std::vector<uint8_t> record;
  if (atBegin_ || atEnd_ || !Table().Read(current_, record)) Fail(rcDeleteDeleted);
  if (!SameRecord(record.data(), buffer)) Fail(rcDeleteModified);
  // Where the record stood in the index, for the steps that follow.
  RememberKey(record.data());
  if (!Table().Delete(current_)) Fail(rcDeleteError);
  editImage_.clear();
  lastResult_ = rcOk;
}

// Returns false, not an error, when the cursor is at an end or the record is gone; the buffer is
// then left as it was.
bool TORQLocalCursor::RefreshRecord(uint8_t* buffer) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  Refresh();
  std::vector<uint8_t> record;
  if (atBegin_ || atEnd_ || !Table().Read(current_, record)) return false;
  Deliver(buffer, record, current_);
  return true;
}

std::vector<int64_t> TORQLocalCursor::AutoincCounters() {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  return Table().FieldManager().LastValues();
}

// A disk table stores the values itself. Any other table takes them only when the count matches
// its fields; otherwise they are dropped without error. This takes the write lock like a post.
void TORQLocalCursor::SetAutoincCounters(const std::vector<int64_t>& values) {
  RequireOpen();
  if (settings_.ReadOnly) RaiseORQ(kErrReadOnlyTable, "Cannot modify a read-only table");
  TORQCursorAccessGuard g(*this);
  const int kind = BeginWrite();
  TORQScopeExit release{[&] { FinishWrite(kind); }};
  if (TORQDiskTable* disk = Table().Disk())
    disk->SetLastAutoincValues(values);
  else if (values.size() == Table().FieldManager().LastValues().size())
    Table().FieldManager().LastValues() = values;
}

// An insert is checked with no stored record and an empty id. An update is checked against the
// current stored record, and raises rcUpdateDeleted when that record is gone.
void TORQLocalCursor::CheckConstraints(const uint8_t* buffer, bool inserting) {
  RequireOpen();
  TORQCursorAccessGuard g(*this);
  if (inserting) {
    Table().CheckConstraints(buffer, nullptr, {});
    return;
  }
  std::vector<uint8_t> record;
  if (!Table().Read(current_, record)) Fail(rcUpdateDeleted);
  Table().CheckConstraints(buffer, record.data(), current_);
}

// Inside a session transaction bulk_ stays false, so Commit and RollbackBulkUpdate do nothing and
// the transaction ends the work.
void TORQLocalCursor::BeginBulkUpdate() {
  RequireOpen();
  if (local_.InTransaction()) return;
  bulk_ = true;
}

// Only a disk table commits, through its own session id. Other tables just leave bulk mode.
void TORQLocalCursor::CommitBulkUpdate() {
  if (!bulk_) return;
  TORQCursorAccessGuard g(*this);
  bulk_ = false;
  Table().SetInTransaction(local_.InTransaction());
  if (TORQDiskTable* disk = Table().Disk()) local_.Disk().CommitSession(disk->SessionId());
}

// Restores the table through AfterRollback, which also drops an lkTransEdit edit lock.
void TORQLocalCursor::RollbackBulkUpdate() {
  if (!bulk_) return;
  TORQCursorAccessGuard g(*this);
  bulk_ = false;
  Table().SetInTransaction(local_.InTransaction());
  AfterRollback();
}

// Unlike AfterRollback, this reloads no table data and takes no guard. It only resets the
// in-transaction flag, the edit lock kind and the bitmap.
void TORQLocalCursor::AfterCommit() {
  if (!table_) return;
  // The commit released the transaction's kind-3 locks.
  if (editLockKind_ == lkTransEdit) editLockKind_ = -1;
  table_->SetInTransaction(false);
  bitmapValid_ = false;
}

void TORQLocalCursor::AfterRollback() {
  if (!table_) return;
  TORQCursorAccessGuard g(*this);
  table_->Rollback();
  table_->SetInTransaction(local_.InTransaction());
  // The rollback released the transaction's kind-3 locks.
  if (editLockKind_ == lkTransEdit) editLockKind_ = -1;
  bitmapValid_ = false;
}

// Only a disk table reloads; for other tables only the bitmap is invalidated.
void TORQLocalCursor::AfterStatementUndo() {
  if (!table_) return;
  TORQCursorAccessGuard g(*this);
  if (TORQDiskTable* disk = table_->Disk()) disk->Reload();
  bitmapValid_ = false;
}

}  // namespace duz
