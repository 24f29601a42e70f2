/*
 * Implements sessions and the process-wide session list. Each session registers itself in the list
 * on construction and removes itself on destruction. Name checks and list changes run under the
 * list's recursive mutex. A session tracks component databases by raw pointer and owns the
 * temporary databases it creates for datasets, closing the component ones and freeing the
 * temporaries on deactivation. The list is created on first use together with an already active
 * default session named "Default".
 */
#include "sqlengine/api/orq_session.h"

#include <algorithm>

#include "platform/text.h"
#include "sqlengine/api/orq_database.h"
#include "sqlengine/orq_raise.h"

namespace duz {

// ---- TORQSession

TORQSession::TORQSession(std::string ownerName) : TORQSession(std::move(ownerName), TORQSessionList::Instance()) {}

// Construction raises when another session with the same non-empty owner has AutoSessionName on,
// since such an owner may have only one session.
TORQSession::TORQSession(std::string ownerName, TORQSessionList& list) : owner_(std::move(ownerName)) {
  std::lock_guard<std::recursive_mutex> g(list.Lock());
  for (TORQSession* s : list.Sessions())
    if (s->autoName_ && !owner_.empty() && s->owner_ == owner_)
      RaiseORQFmt(10610, "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
                  s->name_.c_str());
  list.Add(this);
}

TORQSession::~TORQSession() {
  try {
    // Deactivating closes every tracked database and frees the temporaries; an exception from this
    // is swallowed so destruction goes on.
    SetActive(false);
  } catch (...) {
    // A destructor cannot report; the databases are closed as far as possible.
  }
  // Component databases outlive nothing of the session: forget them.
  for (TORQDatabase* db : std::vector<TORQDatabase*>(databases_)) db->session_ = nullptr;
  databases_.clear();
  // The session leaves the list last, after its databases are closed and detached.
  TORQSessionList::Instance().Remove(this);
}

void TORQSession::SetActive(bool value) {
  if (value == active_) return;
  if (value) {
    if (name_.empty()) RaiseORQ(10611, "Session name missing");
    active_ = true;
    if (OnStartup) OnStartup(*this);
    return;
  }
  // The loop runs over a copy of databases_, so the vector may change during a Close without
  // disturbing the iteration.
  for (TORQDatabase* db : std::vector<TORQDatabase*>(databases_)) db->Close();
  // Temporary databases are destroyed here, so references returned by OpenDatabase become invalid
  // after deactivation.
  temporaries_.clear();
  active_ = false;
}

void TORQSession::SetSessionName(const std::string& name) {
  if (autoName_) RaiseORQ(10612, "Cannot modify SessionName while AutoSessionName is enabled");
  if (active_) RaiseORQ(10613, "Cannot perform this operation on an active session");
  TORQSessionList& list = TORQSessionList::Instance();
  std::lock_guard<std::recursive_mutex> g(list.Lock());
  // An empty name skips the duplicate check, since FindSession would return the default session
  // for it.
  if (!name.empty()) {
    TORQSession* other = list.FindSession(name);
    if (other && other != this) RaiseORQFmt(10614, "Duplicate session name '%s'", name.c_str());
  }
  name_ = name;
}

void TORQSession::SetAutoSessionName(bool value) {
  if (value == autoName_) return;
  if (active_) RaiseORQ(10613, "Cannot perform this operation on an active session");
  TORQSessionList& list = TORQSessionList::Instance();
  std::lock_guard<std::recursive_mutex> g(list.Lock());
  if (value) {
    for (TORQSession* s : list.Sessions())
      if (s != this && !owner_.empty() && s->owner_ == owner_)
        RaiseORQ(10615, "Cannot enable AutoSessionName property with more than one session on a form or data-module");
    // Example: owner "Form1" with Form1_1 and Form1_2 already in the list gets Form1_3, compared
    // without regard to case. With an empty owner the names are "_1", "_2", and so on. Turning the
    // option off keeps the current name.
    for (int n = 1;; ++n) {
      const std::string candidate = owner_ + "_" + std::to_string(n);
      if (!list.FindSession(candidate)) {
        name_ = candidate;
        break;
      }
    }
  }
  autoName_ = value;
}

TORQDatabase* TORQSession::FindDatabase(const std::string& databaseName, const std::string& ownerName) const {
  TORQDatabase* found = nullptr;
  for (TORQDatabase* db : databases_) {
    if (!SameText(db->DatabaseName(), databaseName)) continue;
    // A HandleShared database of the given owner is returned at once; otherwise the first name
    // match is kept as the answer.
    if (db->HandleShared() && !ownerName.empty() && db->OwnerName() == ownerName) return db;
    if (!found) found = db;
  }
  return found;
}

TORQDatabase& TORQSession::OpenDatabase(const std::string& databaseName, const std::string& ownerName) {
  // A database found among databases_ is returned as it is, with its settings unchanged.
  if (TORQDatabase* db = FindDatabase(databaseName, ownerName)) return *db;
  auto db = std::make_unique<TORQDatabase>();
  db->SetSessionName(name_);
  db->SetDatabaseName(databaseName);
  // A dataset that names no component names its file (or "MEMORY").
  db->SetDatabaseFileName(databaseName);
  db->KeepConnection = KeepConnections;
  db->SetSilentMode(true);
  db->temporary_ = true;
  // The session owns the new database; the returned reference stays valid until DropTemporary or
  // deactivation frees it.
  temporaries_.push_back(std::move(db));
  return *temporaries_.back();
}

void TORQSession::DropTemporary(TORQDatabase& db) {
  auto it = std::find_if(temporaries_.begin(), temporaries_.end(), [&](const auto& p) { return p.get() == &db; });
  if (it == temporaries_.end()) return;
  // Ownership moves out before the erase, so the database is closed after it has left temporaries_
  // and is destroyed when owned goes out of scope.
  std::unique_ptr<TORQDatabase> owned = std::move(*it);
  temporaries_.erase(it);
  owned->Close();
}

void TORQSession::AddDatabase(TORQDatabase* db) {
  // Adding a pointer already present does nothing, so each database appears once.
  if (std::find(databases_.begin(), databases_.end(), db) == databases_.end()) databases_.push_back(db);
}

void TORQSession::RemoveDatabase(TORQDatabase* db) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), db), databases_.end());
}

// ---- TORQSessionList

TORQSessionList& TORQSessionList::Instance() {
  // The function-local static is initialized once, even with concurrent callers. The list is never
  // deleted, so sessions destroyed at exit can still remove themselves.
  static TORQSessionList* list = [] {
    auto* l = new TORQSessionList;  // lives as long as the process
    // The default session is built through the private constructor with an empty owner and
    // registered in the list like any other.
    l->default_ = new TORQSession(std::string(), *l);
    l->default_->name_ = "Default";
    l->default_->active_ = true;
    return l;
  }();
  return *list;
}

TORQSessionList::TORQSessionList() = default;

TORQSession* TORQSessionList::FindSession(const std::string& name) const {
  // An empty name always gives the default session, whatever name it has now.
  if (name.empty()) return default_;
  for (TORQSession* s : sessions_)
    if (SameText(s->SessionName(), name)) return s;
  return nullptr;
}

TORQSession& TORQSessionList::OpenSession(const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  TORQSession* s = FindSession(name);
  if (!s) RaiseORQFmt(10616, "Invalid session name '%s'", name.c_str());
  // An already active session is returned unchanged; otherwise activation needs a name and fires
  // OnStartup.
  s->SetActive(true);
  return *s;
}

void TORQSessionList::Add(TORQSession* s) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  sessions_.push_back(s);
}

void TORQSessionList::Remove(TORQSession* s) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), s), sessions_.end());
}

}  // namespace duz
