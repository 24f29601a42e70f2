// TCoveSession: groups databases, holds the lock settings and the list of
// passwords tried before asking the user. Sessions live in one process-wide
// list; the first one created is the default session "Default".
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace duz::cove {

class TCoveDatabase;

class TCoveSession {
 public:
  explicit TCoveSession(std::string name = "");
  ~TCoveSession();
  TCoveSession(const TCoveSession&) = delete;
  TCoveSession& operator=(const TCoveSession&) = delete;

  const std::string& SessionName() const { return name_; }
  // "Duplicate session name '%s'".
  void SetSessionName(const std::string& name);
  bool Active() const { return active_; }
  // Activating needs a name ("Session name missing"); deactivating destroys
  // the temporary databases and disconnects the others.
  void SetActive(bool value);

  bool KeepConnections = false;
  bool SQLHourGlass = true;
  int LockRetryCount() const { return lockRetryCount_; }
  void SetLockRetryCount(int v) { lockRetryCount_ = v < 0 ? 0 : v; }
  int LockWaitTime() const { return lockWaitTime_; }
  void SetLockWaitTime(int v) { lockWaitTime_ = v < 0 ? 0 : v; }
  std::vector<std::string> Passwords;  // tried before the login dialog

  // Databases of the session (components and temporaries).
  TCoveDatabase* FindDatabase(const std::string& databaseName) const;
  // The database named so, or a new temporary one (owned by the session).
  TCoveDatabase& OpenDatabase(const std::string& databaseName);
  // Frees a temporary database once no dataset uses it.
  void DropTemporary(TCoveDatabase& db);
  const std::vector<TCoveDatabase*>& Databases() const { return databases_; }

 private:
  friend class TCoveDatabase;
  void AddDatabase(TCoveDatabase* db);
  void RemoveDatabase(TCoveDatabase* db);

  std::string name_;
  bool active_ = false;
  int lockRetryCount_ = 20;
  int lockWaitTime_ = 100;
  std::vector<TCoveDatabase*> databases_;
  std::vector<std::unique_ptr<TCoveDatabase>> temporaries_;
};

// The process-wide session list.
TCoveSession& DefaultSession();
// nullptr when no session has that name (any letter case); "" = default.
TCoveSession* FindSession(const std::string& name);
std::recursive_mutex& SessionLock();

}  // namespace duz::cove
