/*
 * Runs the connection lifecycle of TORQDatabase: joining a session, opening an engine session or
 * borrowing another database's, retrying passwords, offering repair, closing, transactions and
 * counting the datasets that use the connection. Open builds engine settings from the component's
 * fields, connects, then copies the file's actual settings back into those fields. Acquire and
 * Release keep openCount_ and datasets_; when the count reaches zero without KeepConnection the
 * database closes, or its session drops a temporary one. Close shuts queries, then other datasets,
 * then databases that borrowed its handle, before disconnecting.
 */
#include "sqlengine/api/orq_database.h"

#include <algorithm>

#include "platform/dialogs.h"
#include "platform/file.h"
#include "platform/text.h"
#include "sqlengine/api/orq_dataset.h"
#include "sqlengine/api/orq_dialogs.h"
#include "sqlengine/api/orq_session.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

// The engine's native error that makes Open ask for another password and try again; any other
// connect error is rethrown unchanged.
constexpr int kIncorrectPassword = 30445;
constexpr const char* kOpenDatabase = "Cannot perform this operation on an open database";
constexpr const char* kClosedDatabase = "Cannot perform this operation on a closed database";

// SameText makes "memory" match too; EngineSettings then passes the literal "MEMORY" as file name
// and Open skips the file-existence check.
bool IsMemoryName(const std::string& name) { return SameText(name, "MEMORY"); }

}  // namespace

// Every database starts in the default session; SetSessionName or Open may move it later.
TORQDatabase::TORQDatabase(std::string ownerName) : owner_(std::move(ownerName)) {
  JoinSession(&TORQSessionList::Instance().DefaultSession());
}

TORQDatabase::~TORQDatabase() {
  try {
    Close();
  } catch (...) {
    // Nothing can be reported from a destructor; the handle is freed below.
  }
  // Iterates over a copy so the loop stays valid if a callee removes the dataset from datasets_.
  for (TORQDataSet* ds : std::vector<TORQDataSet*>(datasets_)) ds->ForgetDatabase(this);
  if (session_) session_->RemoveDatabase(this);
}

// Leaves the old session before registering with the new one; a null session only leaves.
void TORQDatabase::JoinSession(TORQSession* session) {
  if (session == session_) return;
  if (session_) session_->RemoveDatabase(this);
  session_ = session;
  if (session_) session_->AddDatabase(this);
}

void TORQDatabase::CheckClosed() const {
  if (Connected()) RaiseORQ(10620, kOpenDatabase);
}

void TORQDatabase::CheckOpen() const {
  if (!Connected()) RaiseORQ(10621, kClosedDatabase);
}

void TORQDatabase::SetConnected(bool value) {
  if (value)
    Open();
  else
    Close();
}

void TORQDatabase::SetDatabaseFileName(const std::string& name) {
  if (name == fileName_) return;
  Close();
  fileName_ = name;
}

void TORQDatabase::SetDatabaseName(const std::string& name) {
  if (name == databaseName_) return;
  CheckClosed();
  // The uniqueness check is case-insensitive, skips an empty name and is not made when there is no
  // session.
  if (session_ && !name.empty()) {
    for (TORQDatabase* other : session_->Databases())
      if (other != this && SameText(other->DatabaseName(), name))
        RaiseORQFmt(10622, "Duplicate database name '%s'", name.c_str());
  }
  databaseName_ = name;
}

void TORQDatabase::SetSessionName(const std::string& name) {
  // A name differing only in case is stored without requiring a closed database and without
  // rejoining.
  if (SameText(name, sessionName_)) {
    sessionName_ = name;
    return;
  }
  CheckClosed();
  sessionName_ = name;
  // A session that does not exist yet is looked for again at Open.
  if (TORQSession* s = TORQSessionList::Instance().FindSession(name)) JoinSession(s);
}

void TORQDatabase::SetExclusive(bool v) {
  CheckClosed();
  exclusive_ = v;
}
void TORQDatabase::SetReadOnly(bool v) {
  CheckClosed();
  readOnly_ = v;
}
void TORQDatabase::SetMultiUser(bool v) {
  CheckClosed();
  multiUser_ = v;
}
void TORQDatabase::SetMaxConnections(int32_t v) {
  CheckClosed();
  maxConnections_ = v;
}
void TORQDatabase::SetHandleShared(bool v) {
  CheckClosed();
  handleShared_ = v;
}
void TORQDatabase::SetCipherId(int id) {
  CheckClosed();
  cipherId_ = id;
}
void TORQDatabase::SetPageSize(int size) {
  CheckClosed();
  pageSize_ = size;
}
void TORQDatabase::SetPagesPerExtent(int pages) {
  CheckClosed();
  pagesPerExtent_ = pages;
}

TORQSessionSettings TORQDatabase::EngineSettings() const {
  TORQSessionSettings s;
  s.DatabaseName = databaseName_;
  s.FileName = IsMemoryName(databaseName_) ? std::string("MEMORY") : fileName_;
  s.Password = TORQPassword{password_, uint8_t(cipherId_)};
  s.PageSize = uint16_t(pageSize_);
  s.PagesPerExtent = uint16_t(pagesPerExtent_);
  s.MaxConnections = maxConnections_;
  s.ReadOnly = readOnly_;
  s.Exclusive = exclusive_;
  s.MultiUser = multiUser_;
  // Only multi-user connections carry a session name, and the joined session's own name wins over
  // the stored one.
  if (multiUser_) s.SessionName = session_ ? session_->SessionName() : sessionName_;
  return s;
}

std::unique_ptr<TORQBaseSession> TORQDatabase::Connect() {
  std::unique_ptr<TORQBaseSession> handle;
  // Engine errors pass through as they are; any other std::exception from construction becomes
  // error 10623.
  try {
    handle = std::make_unique<TORQLocalSession>(EngineSettings());
  } catch (const EORQException&) {
    throw;
  } catch (const std::exception&) {
    RaiseORQ(10623, "Database open error");
  }
  handle->SetConnected(true);  // a failure frees the session on the way out
  return handle;
}

bool TORQDatabase::AskPassword() {
  // A handler is asked even in silent mode; without one, silent mode or a running repair gives
  // false so Open rethrows the password error.
  if (OnPassword) {
    bool retry = false;
    OnPassword(*this, retry);
    return retry;
  }
  if (silent_ || suppressPrompts_) return false;
  return TORQPassDialog::Execute(*this);
}

bool TORQDatabase::OfferRepair(TORQBaseSession& handle) {
  auto* local = dynamic_cast<TORQLocalSession*>(&handle);
  // Only a local engine session reporting NeedsRepair is considered, and never when prompts are
  // off.
  if (!local || !local->NeedsRepair() || silent_ || suppressPrompts_) return false;
  bool repair = false;
  // Files older than format 2.99 are converted without asking; the message box only informs.
  if (local->FormatVersion() < 2.99) {
    Dialogs().MessageBox(
        "Database file you are opening is of old format. It will be converted to the current Orqstone Database "
        "format now. It is recommended to make a backup of the database before continuing.",
        "Information", MsgButtons::OK, MsgIcon::Information);
    repair = true;
  } else if (OnNeedRepair) {
    OnNeedRepair(*this, repair);
  } else {
    repair = Dialogs().MessageBox("Database file was not correctly closed last time. Do you want to repair it?",
                                  "Confirm", MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes;
  }
  return repair;
}

void TORQDatabase::Open() {
  if (Connected()) return;
  if (databaseName_.empty()) RaiseORQ(10624, "Database name missing");
  TORQSession& session = TORQSessionList::Instance().OpenSession(sessionName_);
  JoinSession(&session);

  // Borrows the engine session of the first connected HandleShared database with the same name in
  // this session; ownHandle_ stays empty so this database's Close does not disconnect it.
  if (handleShared_) {
    for (TORQDatabase* other : session.Databases()) {
      if (other == this || !other->Connected() || !other->HandleShared()) continue;
      if (!SameText(other->DatabaseName(), databaseName_)) continue;
      handle_ = other->handle_;
      sharedFrom_ = other;
      return;
    }
  }

  if (!IsMemoryName(databaseName_) && !os::FileExists(fileName_))
    RaiseORQFmt(10625, "Database file '%s' does not exist", fileName_.c_str());

  std::unique_ptr<TORQBaseSession> handle;
  // Loops as long as each failure is the password error and AskPassword supplies a retry.
  for (;;) {
    try {
      handle = Connect();
      break;
    } catch (const EORQException& e) {
      if (e.NativeError() != kIncorrectPassword || !AskPassword()) throw;
    }
  }

  // The handle is freed before repairing so the file is not held open; prompts stay suppressed
  // during the repair on both the normal and the throwing path, and the reconnect after it offers
  // no second repair.
  if (OfferRepair(*handle)) {
    handle.reset();
    std::string log;
    suppressPrompts_ = true;
    try {
      RepairFile(log);
    } catch (...) {
      suppressPrompts_ = false;
      throw;
    }
    suppressPrompts_ = false;
    if (!log.empty()) Dialogs().MessageBox(log, "Warning", MsgButtons::OK, MsgIcon::Warning);
    handle = Connect();
  }

  // The file's own settings win over the component's.
  const TORQSessionSettings& actual = handle->Settings();
  if (auto* local = dynamic_cast<TORQLocalSession*>(handle.get())) readOnly_ = local->ReadOnly();
  cipherId_ = actual.Password.CipherId;
  pageSize_ = actual.PageSize;
  pagesPerExtent_ = actual.PagesPerExtent;
  maxConnections_ = actual.MaxConnections;
  ownHandle_ = std::move(handle);
  handle_ = ownHandle_.get();
  // A fresh connection starts with no datasets counted.
  openCount_ = 0;
}

void TORQDatabase::Close() {
  // closing_ stops reentry while datasets and sharing databases close, since those may call
  // Release or Close back.
  if (!Connected() || closing_) return;
  closing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{closing_};
  // Queries first, then every other dataset.
  std::vector<TORQDataSet*> all(datasets_);
  // stable_partition keeps the original order inside the queries and inside the rest.
  std::stable_partition(all.begin(), all.end(), [](TORQDataSet* ds) { return ds->IsQuery(); });
  for (TORQDataSet* ds : all) ds->Close();
  // Databases sharing this one's engine session lose it too.
  if (session_)
    for (TORQDatabase* other : session_->Databases())
      if (other->sharedFrom_ == this) other->Close();
  handle_ = nullptr;
  sharedFrom_ = nullptr;
  if (ownHandle_) {
    // Moved out first so ownHandle_ is already empty while SetConnected(false) runs, and the
    // session is freed even if disconnecting throws.
    std::unique_ptr<TORQBaseSession> handle = std::move(ownHandle_);
    handle->SetConnected(false);
  }
  openCount_ = 0;
}

void TORQDatabase::CheckFileOperation() {
  // Checks in this order: a name, then a session that can be opened, then a closed database.
  if (databaseName_.empty()) RaiseORQ(10624, "Database name missing");
  JoinSession(&TORQSessionList::Instance().OpenSession(sessionName_));
  CheckClosed();
}

void TORQDatabase::CreateDatabase() {
  CheckFileOperation();
  // A short-lived engine session only writes the file and is destroyed at once.
  TORQLocalSession(EngineSettings()).CreateDatabase();
}

void TORQDatabase::RepairFile(std::string& log) {
  (void)log;
  RaiseORQ(10627, "Database repair is not available in this build");
}

void TORQDatabase::StartTransaction() {
  CheckOpen();
  // Nested transactions are refused.
  if (handle_->InTransaction()) RaiseORQ(10626, "Database is already within a transaction");
  handle_->StartTransaction();
}

void TORQDatabase::Commit(bool flush) {
  CheckOpen();
  handle_->Commit(flush);
}

void TORQDatabase::Rollback() {
  CheckOpen();
  handle_->Rollback();
}

// Unlike the other accessors this needs no open database: a closed one reports false.
bool TORQDatabase::InTransaction() const { return handle_ && handle_->InTransaction(); }

std::vector<std::string> TORQDatabase::TableNames() const {
  CheckOpen();
  auto* local = dynamic_cast<TORQLocalSession*>(handle_);
  // An engine session of another kind gives an empty list.
  return local ? local->TableNames() : std::vector<std::string>();
}

bool TORQDatabase::TableExists(const std::string& name) const {
  CheckOpen();
  return handle_->TableExists(name);
}

TORQBaseSession& TORQDatabase::Handle() const {
  CheckOpen();
  return *handle_;
}

void TORQDatabase::Acquire(TORQDataSet* dataset) {
  // Open runs first, so a failing open leaves the count and the list untouched; a dataset already
  // listed is not added twice but is still counted.
  Open();
  ++openCount_;
  if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end()) datasets_.push_back(dataset);
}

void TORQDatabase::Release(TORQDataSet* dataset) {
  DetachDataSet(dataset);
  // The count never goes below zero, so an extra Release is harmless.
  if (openCount_ > 0) --openCount_;
  if (openCount_ > 0 || KeepConnection || closing_) return;
  // After DropTemporary this object is freed, so nothing may touch members afterwards.
  if (temporary_ && session_)
    session_->DropTemporary(*this);  // frees this object
  else
    Close();
}

void TORQDatabase::DetachDataSet(TORQDataSet* dataset) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), dataset), datasets_.end());
}

}  // namespace duz
