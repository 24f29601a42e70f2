// TORQDatabase: a connection of the program to one database file (or to
// the process's "MEMORY" database) through an engine session. Datasets find
// their database by DatabaseName in their session; closing a database
// closes every dataset on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace duz {

class TORQBaseSession;
struct TORQSessionSettings;
class TORQDataSet;
class TORQSession;

class TORQDatabase;
// The handler may set a new Password; retry = true makes Open try it.
using TORQPasswordEvent = std::function<void(TORQDatabase&, bool& retry)>;
// repair = true makes Open repair the file before connecting again.
using TORQNeedRepairEvent = std::function<void(TORQDatabase&, bool& repair)>;
using TORQDatabaseNotifyEvent = std::function<void(TORQDatabase&)>;
// A long operation's progress; clearing continueOperation aborts it.
using TORQProgressEvent = std::function<void(TORQDatabase&, int percent, bool& continueOperation)>;

class TORQDatabase {
 public:
  // ownerName stands for the form or data module that owns the component
  // (datasets of the same owner prefer a HandleShared database of theirs).
  explicit TORQDatabase(std::string ownerName = "");
  ~TORQDatabase();
  TORQDatabase(const TORQDatabase&) = delete;
  TORQDatabase& operator=(const TORQDatabase&) = delete;

  // The engine's version: two decimals and a trailing blank.
  static constexpr const char* kCurrentVersion = "7.61 ";
  std::string CurrentVersion() const { return kCurrentVersion; }
  const std::string& OwnerName() const { return owner_; }

  bool Connected() const { return handle_ != nullptr; }
  void SetConnected(bool value);
  void Open();
  void Close();

  const std::string& DatabaseFileName() const { return fileName_; }
  // A different name closes a connected database first.
  void SetDatabaseFileName(const std::string& name);
  const std::string& DatabaseName() const { return databaseName_; }
  // "Cannot perform this operation on an open database"; "Duplicate
  // database name '%s'" for a name another database of the session has.
  void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& name);

  // Settings of the connection; changing them on a connected database
  // fails with "Cannot perform this operation on an open database".
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool v);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  bool MultiUser() const { return multiUser_; }
  void SetMultiUser(bool v);
  int32_t MaxConnections() const { return maxConnections_; }
  void SetMaxConnections(int32_t v);
  bool HandleShared() const { return handleShared_; }
  void SetHandleShared(bool v);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& password) { password_ = password; }
  // Creation settings; after Open they are those of the file.
  int CipherId() const { return cipherId_; }
  void SetCipherId(int id);
  int PageSize() const { return pageSize_; }
  void SetPageSize(int size);
  int PagesPerExtent() const { return pagesPerExtent_; }
  void SetPagesPerExtent(int pages);

  bool SilentMode() const { return silent_; }
  void SetSilentMode(bool v) { silent_ = v; }
  bool KeepConnection = true;
  bool DisableTempFiles = false;

  TORQPasswordEvent OnPassword;
  TORQNeedRepairEvent OnNeedRepair;
  TORQDatabaseNotifyEvent BeforeRepair, AfterRepair, BeforeCompact, AfterCompact, BeforeChangePassword,
      AfterChangePassword, BeforeChangeDatabaseSettings, AfterChangeDatabaseSettings;
  TORQProgressEvent OnRepairProgress, OnCompactProgress, OnChangePasswordProgress, OnChangeDatabaseSettingsProgress;

  // Transactions on the connection ("Cannot perform this operation on a
  // closed database"; "Database is already within a transaction").
  void StartTransaction();
  void Commit(bool flush = true);
  void Rollback();
  bool InTransaction() const;

  // Writes a new database file named DatabaseFileName with the component's
  // password, cipher id, page size, pages per extent and maximum
  // connections. "Database name missing", "Invalid session name '%s'",
  // "Cannot perform this operation on an open database"; the engine refuses
  // a file that is open in the process.
  void CreateDatabase();

  // Names of the tables of the connected database.
  std::vector<std::string> TableNames() const;
  bool TableExists(const std::string& name) const;

  // ---- used by datasets and sessions
  // The engine session of the connected database.
  TORQBaseSession& Handle() const;
  bool Temporary() const { return temporary_; }
  int OpenCount() const { return openCount_; }
  // A dataset starts using the database (it is opened if needed) / stops
  // using it (at zero a database without KeepConnection closes, a
  // temporary one is freed by its session).
  void Acquire(TORQDataSet* dataset);
  void Release(TORQDataSet* dataset);
  // Datasets attached (removed when they close or are destroyed).
  void DetachDataSet(TORQDataSet* dataset);
  TORQSession* Session() const { return session_; }

 private:
  friend class TORQSession;
  void CheckClosed() const;
  void CheckOpen() const;
  // The engine session for the current settings, connected; rethrows the
  // connect failure after freeing it.
  std::unique_ptr<TORQBaseSession> Connect();
  TORQSessionSettings EngineSettings() const;
  // The preconditions every whole-file operation shares, in their order.
  void CheckFileOperation();
  // Asks for another password after 30445; false when none was given.
  bool AskPassword();
  // Offers to repair a file that needs it; true when it was repaired.
  bool OfferRepair(TORQBaseSession& handle);
  // Rebuilds a damaged file, keeping what can be read; the log names what
  // was lost.
  void RepairFile(std::string& log);
  void JoinSession(TORQSession* session);

  std::string owner_;
  std::string fileName_, databaseName_, sessionName_, password_;
  bool exclusive_ = false, readOnly_ = false, multiUser_ = false, handleShared_ = false, silent_ = false;
  int32_t maxConnections_ = 500;
  int cipherId_ = 0, pageSize_ = 4096, pagesPerExtent_ = 8;
  bool temporary_ = false;
  bool suppressPrompts_ = false;
  bool closing_ = false;
  TORQSession* session_ = nullptr;
  std::unique_ptr<TORQBaseSession> ownHandle_;
  TORQBaseSession* handle_ = nullptr;  // own, or another database's when shared
  TORQDatabase* sharedFrom_ = nullptr;
  int openCount_ = 0;
  std::vector<TORQDataSet*> datasets_;
};

}  // namespace duz
