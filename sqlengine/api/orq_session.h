// TORQSession groups the databases of one user of the engine; TORQSessionList
// is the process-wide list of sessions, in which the default session
// "Default" exists from start-up. Session names are unique in the process and
// compared without regard to case.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace duz {

class TORQDatabase;
class TORQSessionList;

class TORQSession {
 public:
  // ownerName stands for the form or data module the session sits on: it
  // forms automatic session names and limits AutoSessionName to one
  // session per owner.
  explicit TORQSession(std::string ownerName = "");
  ~TORQSession();
  TORQSession(const TORQSession&) = delete;
  TORQSession& operator=(const TORQSession&) = delete;

  const std::string& OwnerName() const { return owner_; }

  bool Active() const { return active_; }
  // Activating needs a name ("Session name missing") and raises OnStartup;
  // deactivating closes the session's databases and frees its temporary ones.
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  const std::string& SessionName() const { return name_; }
  // "Cannot modify SessionName while AutoSessionName is enabled", "Cannot
  // perform this operation on an active session", "Duplicate session name '%s'".
  void SetSessionName(const std::string& name);
  bool AutoSessionName() const { return autoName_; }
  // Names the session "<owner>_<n>" with the first free number.
  void SetAutoSessionName(bool value);

  bool KeepConnections = true;
  std::function<void(TORQSession&)> OnStartup;

  // Databases of the session: components that named it, and the temporary
  // databases it made for datasets.
  const std::vector<TORQDatabase*>& Databases() const { return databases_; }
  // The database whose DatabaseName equals name (case ignored); a database
  // with HandleShared set and the given owner is preferred. nullptr if none.
  TORQDatabase* FindDatabase(const std::string& databaseName, const std::string& ownerName = "") const;
  // The database a dataset uses: the one found, or a new temporary database
  // of that name whose file is the name itself (owned by the session,
  // KeepConnection = KeepConnections, SilentMode on).
  TORQDatabase& OpenDatabase(const std::string& databaseName, const std::string& ownerName = "");
  // Frees a temporary database (after its last dataset closed).
  void DropTemporary(TORQDatabase& db);

 private:
  friend class TORQDatabase;
  friend class TORQSessionList;
  TORQSession(std::string ownerName, TORQSessionList& list);
  void AddDatabase(TORQDatabase* db);
  void RemoveDatabase(TORQDatabase* db);

  std::string owner_;
  std::string name_;
  bool active_ = false;
  bool autoName_ = false;
  std::vector<TORQDatabase*> databases_;
  std::vector<std::unique_ptr<TORQDatabase>> temporaries_;
};

class TORQSessionList {
 public:
  static TORQSessionList& Instance();

  TORQSession& DefaultSession() { return *default_; }
  // "" names the default session; nullptr when no session has that name.
  TORQSession* FindSession(const std::string& name) const;
  // The session of that name, activated; "Invalid session name '%s'".
  TORQSession& OpenSession(const std::string& name);
  const std::vector<TORQSession*>& Sessions() const { return sessions_; }
  std::recursive_mutex& Lock() { return mutex_; }

 private:
  friend class TORQSession;
  TORQSessionList();
  void Add(TORQSession* s);
  void Remove(TORQSession* s);

  std::recursive_mutex mutex_;
  std::vector<TORQSession*> sessions_;
  TORQSession* default_ = nullptr;
};

}  // namespace duz
