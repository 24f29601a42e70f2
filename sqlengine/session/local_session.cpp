/*
 * Connects a session to a database entry shared through a process-wide list. Attach acquires the
 * entry, opens a disk file on first use and connects a session slot; Detach undoes this and closes
 * the file when the entry's session count reaches zero. Shared entry state is read and changed
 * under the entry's recursive lock. Transactions commit and roll back through the disk's
 * per-session calls and then notify each registered cursor. Statement marks give savepoints inside
 * a transaction, and TORQStatementSavepoint ties one mark to a statement's success or failure.
 */
#include "sqlengine/session/local_session.h"

#include <exception>

#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/session_errors.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQLocalSession::TORQLocalSession(TORQSessionSettings settings)
    : TORQBaseSession(std::move(settings)), kind_(DatabaseKindOf(settings_.DatabaseName)) {}

TORQLocalSession::~TORQLocalSession() {
  // Errors are swallowed because a destructor must not throw.
  try {
    SetConnected(false);
  } catch (...) {
  }
}

TORQDatabaseDataEntry& TORQLocalSession::Data() const {
  if (!entry_) RaiseORQ(kErrNotConnected, "Database is not connected");
  return *entry_;
}

TORQDiskDatabaseData& TORQLocalSession::Disk() const {
  TORQDatabaseDataEntry& e = Data();
  if (!e.Disk) RaiseORQ(kErrNotConnected, "Database is not connected");
  return *e.Disk;
}

void TORQLocalSession::SetConnected(bool value) {
  // Connecting a connected session or disconnecting a disconnected one does nothing.
  if (value == IsConnected()) return;
  value ? Attach() : Detach();
}

void TORQLocalSession::Attach() {
  auto entry = TORQDatabaseDataList::Instance().Acquire(settings_.DatabaseName, settings_.FileName,
                                                        settings_.SessionName);
  std::lock_guard<std::recursive_mutex> g(entry->Lock);
  // Memory and temporary databases have no file: they only count the session and use id 0.
  if (kind_ != TORQDatabaseKind::Disk) {
    entry->Sessions++;
    sessionId_ = 0;
    entry_ = entry;
    return;
  }
  TORQDiskDatabaseData& disk = *entry->Disk;
  bool openedHere = false;
  try {
    // The first session opens the file and records its password with the cipher the file uses;
    // later sessions must give the same password unless none was recorded.
    if (!disk.IsOpen()) {
      disk.OpenDatabase(settings_.FileName, settings_.Password, settings_.ReadOnly, settings_.Exclusive,
                        settings_.MultiUser);
      entry->Password = settings_.Password;
      entry->Password.CipherId = disk.Pages().SessionCipherId();
      openedHere = true;
    } else if (!entry->Password.Password.empty() && entry->Password.Password != settings_.Password.Password) {
      RaiseORQ(kErrPasswordInvalid, "Database password is invalid.");
    }
    sessionId_ = disk.ConnectSession(settings_.MultiUser);
  } catch (...) {
    sessionId_ = -1;
    // The file is closed when this call opened it, or when no counted session uses it; the entry
    // is released and the error passed on, leaving the session disconnected.
    if (openedHere || (entry->Sessions == 0 && disk.IsOpen())) {
      try {
        disk.CloseDatabase();
      } catch (...) {
      }
    }
    TORQDatabaseDataList::Instance().Release(entry);
    throw;
  }
  // Counted only after the connect succeeded, so a failed attempt never changes Sessions.
  entry->Sessions++;
  // The file's own settings win over the component's.
  settings_.Password = entry->Password;
  settings_.PageSize = disk.Pages().Header().PageSize;
  settings_.PagesPerExtent = disk.Pages().Header().PagesPerExtent;
  settings_.MaxConnections = disk.MaxConnections();
  entry_ = entry;
}

void TORQLocalSession::Keep(const std::shared_ptr<TORQSessionHolder>& holder,
                            std::unique_ptr<TORQSessionResident> resident) {
  // Expired holders are pruned on each call so the list does not grow; Clear drops whatever
  // resident the holder had before.
  std::erase_if(holders_, [](const std::weak_ptr<TORQSessionHolder>& h) { return h.expired(); });
  holder->Clear();
  holder->Session = this;
  holder->Held = std::move(resident);
  holders_.push_back(holder);
  // The callback captures this; Detach replaces it with an empty one before the session goes.
  if (entry_ && entry_->Disk) entry_->Disk->SetIdleRelease(this, [this] { ReleaseKeptTables(); });
}

void TORQLocalSession::ReleaseKeptTables() {
  // Only holders still bound to this session and holding a resident are asked.
  for (const std::weak_ptr<TORQSessionHolder>& weak : holders_)
    if (std::shared_ptr<TORQSessionHolder> holder = weak.lock(); holder && holder->Session == this && holder->Held)
      holder->Held->ReleaseTables();
}

void TORQLocalSession::Detach() {
  // Holders are emptied before the cursors close, and a failing Clear is ignored so that
  // disconnecting goes on.
  for (const std::weak_ptr<TORQSessionHolder>& weak : holders_) {
    if (std::shared_ptr<TORQSessionHolder> holder = weak.lock(); holder && holder->Session == this) {
      try {
        holder->Clear();
      } catch (...) {
      }
    }
  }
  holders_.clear();
  if (entry_ && entry_->Disk) entry_->Disk->SetIdleRelease(this, {});
  // Iterates a copy of the set because CloseTable may unregister the cursor during the loop.
  for (TORQLocalCursor* c : std::set<TORQLocalCursor*>(cursors_)) {
    try {
      c->CloseTable();
    } catch (...) {
    }
  }
  cursors_.clear();
  auto entry = entry_;
  std::lock_guard<std::recursive_mutex> g(entry->Lock);
  // A pending transaction is rolled back with failures ignored, and the flag is cleared either
  // way.
  if (inTransaction_) {
    try {
      Rollback();
    } catch (...) {
    }
  }
  inTransaction_ = false;
  entry_.reset();
  // entry_ is already reset, so the session reads as disconnected even if DisconnectSession throws
  // below.
  entry->Sessions--;
  const int32_t id = sessionId_;
  sessionId_ = -1;
  if (entry->Disk) {
    try {
      entry->Disk->DisconnectSession(id);
    } catch (...) {
      // When disconnecting fails and no session is left, the file is still closed and the entry
      // released before the error is rethrown.
      if (entry->Sessions == 0) {
        entry->Disk->CloseDatabase();
        TORQDatabaseDataList::Instance().Release(entry);
      }
      throw;
    }
    if (entry->Sessions == 0) entry->Disk->CloseDatabase();
  }
  TORQDatabaseDataList::Instance().Release(entry);
}

int32_t TORQLocalSession::GetDatabaseDataProperty(int property) {
  TORQDatabaseDataEntry& e = Data();
  std::lock_guard<std::recursive_mutex> g(e.Lock);
  auto it = e.Properties.find(property);
  // A property never set reads as 0.
  return it == e.Properties.end() ? 0 : it->second;
}

void TORQLocalSession::SetDatabaseDataProperty(int property, int32_t value) {
  TORQDatabaseDataEntry& e = Data();
  std::lock_guard<std::recursive_mutex> g(e.Lock);
  e.Properties[property] = value;
}

void TORQLocalSession::CreateDatabase() {
  if (kind_ != TORQDatabaseKind::Disk) return;
  // Refused while the process has the file open; a separate TORQDiskDatabaseData object writes the
  // new file.
  if (TORQDatabaseDataList::Instance().IsFileOpen(settings_.FileName))
    RaiseORQ(kErrDatabaseOpen, "Cannot create database. Database is already open");
  TORQDatabaseCreateParams params;
  params.Password = settings_.Password;
  params.PageSize = settings_.PageSize;
  params.PagesPerExtent = settings_.PagesPerExtent;
  params.MaxConnections = settings_.MaxConnections;
  TORQDiskDatabaseData().CreateDatabase(settings_.FileName, params);
}

std::vector<std::string> TORQLocalSession::TableNames() {
  TORQDatabaseDataEntry& e = Data();
  std::lock_guard<std::recursive_mutex> g(e.Lock);
  if (e.Disk) return e.Disk->TableNames();
  // Non-disk entries list the temporary store's tables if there is one, else the memory store's.
  return e.Temporary ? e.Temporary->TableNames() : e.Memory->TableNames();
}

int TORQLocalSession::GetTableListCount() { return static_cast<int>(TableNames().size()); }

bool TORQLocalSession::TableExists(const std::string& name) {
  // Names compare without regard to case.
  for (const std::string& n : TableNames())
    if (SameText(n, name)) return true;
  return false;
}

bool TORQLocalSession::ReadOnly() const {
  // Before connecting, and for non-disk kinds, the setting is the answer; once a disk is attached,
  // its own state decides.
  if (kind_ != TORQDatabaseKind::Disk || !entry_) return settings_.ReadOnly;
  return entry_->Disk->ReadOnly();
}

void TORQLocalSession::TruncateFile() {
  TORQDatabaseDataEntry& e = Data();
  if (!e.Disk) return;
  std::lock_guard<std::recursive_mutex> g(e.Lock);
  e.Disk->Pages().Truncate();
}

bool TORQLocalSession::NeedsRepair() const { return entry_ && entry_->Disk && entry_->Disk->NeedsRepair(); }

double TORQLocalSession::FormatVersion() const {
  return entry_ && entry_->Disk ? entry_->Disk->Pages().Header().FormatVersion : 0.0;
}

void TORQLocalSession::StartTransaction() {
  // Called only for its check: it raises when disconnected, before the base starts a transaction.
  Data();
  TORQBaseSession::StartTransaction();
}

void TORQLocalSession::Commit(bool flush) {
  RequireTransaction();
  TORQDatabaseDataEntry& e = Data();
  std::lock_guard<std::recursive_mutex> g(e.Lock);
  if (e.Disk) {
    // A commit that cannot take its locks raises and leaves the transaction open.
    e.Disk->CommitSession(sessionId_);
    if (flush) e.Disk->Flush();
  }
  // Cleared only after CommitSession has returned, so a raising commit keeps inTransaction_ true;
  // cursors are told after the flag drops.
  inTransaction_ = false;
  for (TORQLocalCursor* c : cursors_) c->AfterCommit();
}

void TORQLocalSession::Rollback() {
  RequireTransaction();
  TORQDatabaseDataEntry& e = Data();
  std::lock_guard<std::recursive_mutex> g(e.Lock);
  // Cleared before the disk call so the transaction counts as ended even when RollbackSession
  // fails; that failure is held and rethrown after every cursor has run AfterRollback.
  inTransaction_ = false;
  // The cursors let their transaction locks go even when the file cannot
  // take the rollback now (a full disk).
  std::exception_ptr failure;
  if (e.Disk) {
    try {
      e.Disk->RollbackSession(sessionId_);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  for (TORQLocalCursor* c : cursors_) c->AfterRollback();
  if (failure) std::rethrow_exception(failure);
}

int32_t TORQLocalSession::GetCommitCounter() {
  TORQDatabaseDataEntry& e = Data();
  return e.Disk ? e.Disk->Pages().Header().CommitCounter : 0;
}

uint64_t TORQLocalSession::BeginStatement() {
  // 0 means no mark, either outside a transaction or without a disk file; Release and Undo treat 0
  // as nothing to do.
  if (!inTransaction_ || !entry_ || !entry_->Disk) return 0;
  std::lock_guard<std::recursive_mutex> g(entry_->Lock);
  return entry_->Disk->Pages().BeginSavepoint(sessionId_);
}

void TORQLocalSession::ReleaseStatement(uint64_t mark) {
  if (mark == 0 || !entry_ || !entry_->Disk) return;
  std::lock_guard<std::recursive_mutex> g(entry_->Lock);
  entry_->Disk->Pages().ReleaseSavepoint(sessionId_, mark);
}

bool TORQLocalSession::UndoStatement(uint64_t mark) {
  if (mark == 0 || !entry_ || !entry_->Disk) return true;
  std::lock_guard<std::recursive_mutex> g(entry_->Lock);
  TORQDiskPageManager& pages = entry_->Disk->Pages();
  // A mark that is gone went with a commit or rollback inside the statement:
  // nothing of the statement is left to undo.
  if (!pages.HasSavepoint(sessionId_, mark)) return true;
  bool undone = false;
  try {
    undone = pages.RollbackToSavepoint(sessionId_, mark);
    if (undone)
      for (TORQLocalCursor* c : cursors_) c->AfterStatementUndo();
  } catch (const std::exception&) {
    undone = false;  // a cursor that cannot reload its table: its state is unknown
  }
  // Any failure to undo, whether RollbackToSavepoint returned false or a cursor threw, rolls the
  // whole transaction back.
  if (!undone) AbandonTransaction();
  return undone;
}

void TORQLocalSession::AbandonTransaction() {
  if (!inTransaction_) return;
  try {
    Rollback();
  } catch (...) {
  }
  // Set false here as well, in case Rollback threw before it cleared the flag.
  inTransaction_ = false;
}

TORQStatementSavepoint::TORQStatementSavepoint(TORQLocalSession* session) : session_(session) {
  // A null session leaves mark_ at 0, so Release and Undo do nothing.
  if (session_) mark_ = session_->BeginStatement();
}

TORQStatementSavepoint::~TORQStatementSavepoint() {
  try {
    Release();
  } catch (...) {
  }
}

void TORQStatementSavepoint::Release() {
  if (mark_ == 0) return;
  const uint64_t mark = mark_;
  // mark_ is zeroed before the session call, so a throwing release or undo is never repeated, not
  // even by the destructor.
  mark_ = 0;
  session_->ReleaseStatement(mark);
}

void TORQStatementSavepoint::Undo(std::exception_ptr cause) {
  if (mark_ == 0) return;
  const uint64_t mark = mark_;
  mark_ = 0;
  // True means only the statement was undone; false means the whole transaction is gone, and the
  // caller gets an error naming the cause.
  if (session_->UndoStatement(mark)) return;
  RaiseTransactionRolledBack("The statement", cause);
}

}  // namespace duz
