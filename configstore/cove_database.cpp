/*
 * Manages one store database inside a session. The constructor registers it with a session, and
 * the setters refuse changes while the file is open. Connect opens the file I/O, wires progress
 * handlers and lock settings, checks any stored password and builds one table reader per table
 * name. Datasets register through Acquire and Release, which count open users; on the last release
 * the database disconnects or, if temporary, is dropped from its session, unless KeepConnection is
 * set. Login settles access by trying session passwords, then the stored password, then a dialog.
 */
#include "configstore/cove_database.h"

#include <algorithm>

#include "configstore/cove_dataset.h"
#include "configstore/cove_error.h"
#include "configstore/cove_session.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/text.h"

namespace duz::cove {

TCoveDatabase::TCoveDatabase(const std::string& sessionName) : sessionName_(sessionName) {
  // The session lock is held across FindSession and AddDatabase, so for other code taking the same
  // lock the lookup and registration form one step.
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  session_ = FindSession(sessionName);
  if (!session_) DatabaseError(Format("Invalid session name %s", sessionName.c_str()));
  session_->AddDatabase(this);
}

// Private, so only the friend TCoveSession builds databases this way; temporaries register here as
// well.
TCoveDatabase::TCoveDatabase(TCoveSession& session, const std::string& name, bool temporary)
    : session_(&session), sessionName_(session.SessionName()), databaseName_(name), temporary_(temporary) {
  session.AddDatabase(this);
}

TCoveDatabase::~TCoveDatabase() {
  Disconnect();
  // Temporary databases are not removed here; they leave the session through DropTemporary (see
  // Release).
  if (session_ && !temporary_) session_->RemoveDatabase(this);
}

void TCoveDatabase::CheckClosed() const {
  if (Connected()) DatabaseError("Cannot perform this operation on an open database");
}

void TCoveDatabase::SetDatabaseName(const std::string& name) {
  CheckClosed();
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  if (session_) {
    TCoveDatabase* other = session_->FindDatabase(name);
    // Renaming to its own name passes. A clash with a temporary replaces it: a temporary 'Main' is
    // dropped when this database is named 'Main'.
    if (other && other != this) {
      if (!other->Temporary()) DatabaseError(Format("Duplicate database name '%s'", name.c_str()));
      session_->DropTemporary(*other);  // a temporary of that name is replaced
    }
  }
  databaseName_ = name;
}
void TCoveDatabase::SetFileName(const std::string& name) {
  CheckClosed();
  fileName_ = name;
}
void TCoveDatabase::SetMediumType(TCoveDBMediumType m) {
  CheckClosed();
  medium_ = m;
}
void TCoveDatabase::SetExclusive(bool v) {
  CheckClosed();
  exclusive_ = v;
}
void TCoveDatabase::SetReadOnly(bool v) {
  CheckClosed();
  readOnly_ = v;
}

void TCoveDatabase::SetConnected(bool value) {
  // The same state is a no-op, so Open on an open database does not rerun the connect events.
  if (value == Connected()) return;
  if (value)
    Connect();
  else
    Disconnect();
}

void TCoveDatabase::Connect() {
  // FileName wins over DatabaseName as the path; DatabaseName 'Main' with an empty FileName opens
  // 'Main'.
  const std::string& file = fileName_.empty() ? databaseName_ : fileName_;
  if (file.empty()) DatabaseError("Database name missing");
  if (BeforeConnect) BeforeConnect(*this);
  io_.Open(file, medium_, 0, readOnly_, exclusive_);
  // An empty handler at connect time yields no callback, so assigning one later has no effect
  // until the next connect. The inner lambda refers to the member, so clearing it later silences
  // it.
  auto relay = [this](std::function<void(TCoveDatabase&, int)>& handler) -> ProgressFn {
    if (!handler) return nullptr;
    return [this, &handler](int percent) {
      if (handler) handler(*this, percent);
    };
  };
  io_.CompressMgr().OnCompress = relay(OnCompressProgress);
  io_.CompressMgr().OnUncompress = relay(OnUncompressProgress);
  io_.EncryptMgr().OnEncrypt = relay(OnEncryptProgress);
  io_.EncryptMgr().OnDecrypt = relay(OnDecryptProgress);
  if (session_) {
    io_.LockRetryCount = session_->LockRetryCount();
    io_.LockWaitTime = session_->LockWaitTime();
  }
  io_.FlushAlways = FlushAlways;
  try {
    // An unencrypted file is always accepted. An encrypted one is accepted only when a password
    // was set before connecting and it matches; otherwise acceptance is left to Login.
    accepted_ = !io_.Options().encrypt || (hasPassword_ && io_.CheckPassword(password_));
    std::vector<std::string> names = io_.TableNames();
    tables_.clear();
    for (size_t i = 0; i < names.size(); ++i)
      tables_.push_back(std::make_unique<TCoveTableIO>(io_, int(i), names[i]));
  } catch (...) {
    tables_.clear();
    io_.Close();
    throw;
  }
  if (AfterConnect) AfterConnect(*this);
}

void TCoveDatabase::Disconnect() {
  // Events fire only when a file was actually open, but the cleanup runs either way, which lets
  // the destructor call this unconditionally.
  const bool was = io_.IsOpen();
  if (was && BeforeDisconnect) BeforeDisconnect(*this);
  // Iterates a copy, because a dataset's Close can lead to Release, which erases from datasets_.
  for (TCDBDataSet* ds : std::vector<TCDBDataSet*>(datasets_)) ds->Close();
  tables_.clear();
  io_.Close();
  // Password state is per connection; after a reconnect SetPassword or Login is needed again.
  accepted_ = false;
  hasPassword_ = false;
  password_.clear();
  if (was && AfterDisconnect) AfterDisconnect(*this);
}

bool TCoveDatabase::Try(const std::string& password) {
  // A wrong password never revokes an earlier acceptance; the result reports the accumulated
  // state.
  if (io_.CheckPassword(password)) accepted_ = true;
  return accepted_;
}

void TCoveDatabase::SetPassword(const std::string& password) {
  password_ = password;
  hasPassword_ = true;
  // While connected the check is immediate; before connecting it is deferred to Connect.
  if (Connected()) accepted_ = !io_.Options().encrypt || io_.CheckPassword(password);
}

bool TCoveDatabase::Login() {
  if (accepted_) return true;
  if (session_)
    for (const std::string& p : session_->Passwords)
      if (Try(p)) return true;
  if (hasPassword_) {
    Try(password_);
  } else {
    std::string typed;
    // A typed wrong password falls through to the "Access denied" error below, unlike Cancel.
    if (!Dialogs().PasswordDialog("Database Login", databaseName_, typed)) return false;
    Try(typed);
  }
  if (!accepted_) DatabaseError("Access denied");
  return true;
}

TCoveTableIO& TCoveDatabase::Table(const std::string& name) {
  for (auto& t : tables_)
    if (SameText(t->Name(), name)) return *t;
  DatabaseError(Format("Table '%s' not found", name.c_str()));
}

std::vector<std::string> TCoveDatabase::TableNames() const {
  std::vector<std::string> out;
  for (const auto& t : tables_) out.push_back(t->Name());
  return out;
}

void TCoveDatabase::Acquire(TCDBDataSet* ds) {
  datasets_.push_back(ds);
  // openCount_ rises with every Acquire, in step with datasets_.
  ++openCount_;
}

void TCoveDatabase::Release(TCDBDataSet* ds) {
  auto it = std::find(datasets_.begin(), datasets_.end(), ds);
  // A dataset not in the list is ignored, so a second Release of the same dataset does not lower
  // the count.
  if (it == datasets_.end()) return;
  datasets_.erase(it);
  // Only the last release acts, and KeepConnection leaves the file open even then.
  if (--openCount_ > 0 || KeepConnection) return;
  if (temporary_ && session_)
    session_->DropTemporary(*this);  // destroys this object
  else
    Disconnect();
}

}  // namespace duz::cove
