/*
 * Keeps every live session in one process-wide list guarded by a recursive mutex: a session joins
 * the list when constructed and leaves it when destroyed. The default session is made and
 * activated on first use and is never freed. Each session tracks its databases and owns the
 * temporary ones that OpenDatabase creates, freeing them on deactivation or through DropTemporary.
 */
#include "configstore/cove_session.h"

#include <algorithm>

#include "configstore/cove_database.h"
#include "configstore/cove_error.h"
#include "platform/error.h"
#include "platform/text.h"

namespace duz::cove {

namespace {
// A function-local static, so the list exists before any session constructor registers itself,
// whatever the order of static initialisation.
std::vector<TCoveSession*>& Sessions() {
  static std::vector<TCoveSession*> list;
  return list;
}
}  // namespace

// Recursive because the lock is taken again while already held: DefaultSession constructs a
// session, whose constructor locks and calls SetSessionName, which locks once more.
std::recursive_mutex& SessionLock() {
  static std::recursive_mutex m;
  return m;
}

TCoveSession& DefaultSession() {
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  // Runs on the first call only. If a session named "Default" in any letter case already exists,
  // the constructor throws and the next call tries again.
  static TCoveSession* def = [] {
    auto* s = new TCoveSession("Default");  // lives as long as the process
    s->SetActive(true);
    return s;
  }();
  return *def;
}

TCoveSession* FindSession(const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  // An empty name means the default session, which is created here if it does not exist yet.
  if (name.empty()) return &DefaultSession();
  for (TCoveSession* s : Sessions())
    if (SameText(s->SessionName(), name)) return s;
  return nullptr;
}

// The name is checked before the session is listed, so a duplicate throws while this object is
// still outside the list. Empty names skip the check, so several unnamed sessions may coexist.
TCoveSession::TCoveSession(std::string name) {
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  SetSessionName(name);
  Sessions().push_back(this);
}

TCoveSession::~TCoveSession() {
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  // Databases are disconnected first, while they still point here. Any database still registered
  // afterwards has its session pointer cleared, so it never reaches the destroyed session.
  SetActive(false);
  for (TCoveDatabase* db : databases_) db->session_ = nullptr;
  auto& list = Sessions();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TCoveSession::SetSessionName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  if (!name.empty())
    for (TCoveSession* s : Sessions())
      if (s != this && SameText(s->name_, name)) DatabaseError(Format("Duplicate session name '%s'", name.c_str()));
  name_ = name;
}

void TCoveSession::SetActive(bool value) {
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  // Setting the current state again does nothing.
  if (value == active_) return;
  if (value) {
    if (name_.empty()) DatabaseError("Session name missing");
    active_ = true;
    return;
  }
  active_ = false;
  // A copy is walked so that the loop stays valid even if disconnecting changes databases_.
  for (TCoveDatabase* db : std::vector<TCoveDatabase*>(databases_))
    if (!db->Temporary()) db->SetConnected(false);
  // Temporaries are disconnected and unregistered one by one, then all freed together by the clear
  // below.
  for (auto& t : temporaries_) {
    t->SetConnected(false);
    RemoveDatabase(t.get());
  }
  temporaries_.clear();
}

// A case-insensitive linear search that returns the first match in registration order.
TCoveDatabase* TCoveSession::FindDatabase(const std::string& databaseName) const {
  for (TCoveDatabase* db : databases_)
    if (SameText(db->DatabaseName(), databaseName)) return db;
  return nullptr;
}

// An existing database of any kind is returned as it is. A new temporary copies KeepConnections
// only at creation, so later changes to the session setting do not reach it.
TCoveDatabase& TCoveSession::OpenDatabase(const std::string& databaseName) {
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  if (TCoveDatabase* db = FindDatabase(databaseName)) return *db;
  temporaries_.push_back(std::unique_ptr<TCoveDatabase>(new TCoveDatabase(*this, databaseName, true)));
  TCoveDatabase& db = *temporaries_.back();
  db.KeepConnection = KeepConnections;
  return db;
}

// Does nothing when db is not one of this session's temporaries. The erase destroys db, so it must
// come after disconnecting and unregistering it.
void TCoveSession::DropTemporary(TCoveDatabase& db) {
  std::lock_guard<std::recursive_mutex> g(SessionLock());
  for (auto it = temporaries_.begin(); it != temporaries_.end(); ++it)
    if (it->get() == &db) {
      db.SetConnected(false);
      RemoveDatabase(&db);
      temporaries_.erase(it);
      return;
    }
}

void TCoveSession::AddDatabase(TCoveDatabase* db) { databases_.push_back(db); }
// Removes every entry equal to db, so a database registered twice leaves no trace.
void TCoveSession::RemoveDatabase(TCoveDatabase* db) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), db), databases_.end());
}

}  // namespace duz::cove
