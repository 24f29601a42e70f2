// The engine session of a local database. Connecting finds (or creates) the
// database data in the process-wide list, opens a file database on first
// use, attaches to it (connection slot in multi-user mode, the single-user
// checks otherwise) and takes over the settings the file holds. The last
// session to leave a file closes it.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sqlengine/session/base_session.h"
#include "sqlengine/session/database_data_list.h"

namespace duz {

class TORQLocalCursor;
class TORQLocalSession;

// What a session keeps for a component between statements (a prepared
// query's plan with its open cursors).
class TORQSessionResident {
 public:
  virtual ~TORQSessionResident() = default;
  // Lets go of the base tables it keeps open (asked for when another
  // cursor of the process wants a table for itself).
  virtual void ReleaseTables() = 0;
};

// The component's end of a resident: the session empties every holder that
// still exists when it disconnects, before its cursors close, so that
// nothing kept outlives the connection it was made on.
struct TORQSessionHolder {
  TORQLocalSession* Session = nullptr;
  std::unique_ptr<TORQSessionResident> Held;
  void Clear() {
    Held.reset();
    Session = nullptr;
  }
};

class TORQLocalSession : public TORQBaseSession {
 public:
  explicit TORQLocalSession(TORQSessionSettings settings);
  ~TORQLocalSession() override;

  // "Database password is invalid." (20298) when the database data is open
  // with another password; the storage's "Cannot open database - incorrect
  // password" (30445) when the file refuses the password. A failed connect
  // leaves the session disconnected.
  void Connect() { SetConnected(true); }
  void Disconnect() { SetConnected(false); }

  bool IsConnected() const override { return entry_ != nullptr; }
  void SetConnected(bool value) override;
  int32_t GetDatabaseDataProperty(int property) override;
  void SetDatabaseDataProperty(int property, int32_t value) override;
  void CreateDatabase() override;
  int GetTableListCount() override;
  bool TableExists(const std::string& name) override;
  void StartTransaction() override;
  void Commit(bool flush) override;
  void Rollback() override;
  int32_t GetCommitCounter() override;

  // Statement marks inside an open transaction of a database file: a
  // statement that fails puts back only what it changed, the transaction's
  // earlier work stays pending. BeginStatement gives 0 (no mark) outside a
  // transaction.
  uint64_t BeginStatement();
  void ReleaseStatement(uint64_t mark);
  // Undoes the changes made since the mark and reloads what the cursors
  // keep of their tables. False when they could not be undone alone: the
  // whole transaction was rolled back and has ended.
  bool UndoStatement(uint64_t mark);
  // Rolls back and ends the open transaction whatever fails on the way (its
  // work is already lost).
  void AbandonTransaction();

  // What the connected database holds (the file's values for a disk file).
  uint8_t CipherId() const { return settings_.Password.CipherId; }
  uint16_t PageSize() const { return settings_.PageSize; }
  uint16_t PagesPerExtent() const { return settings_.PagesPerExtent; }
  int32_t MaxConnections() const { return settings_.MaxConnections; }
  bool ReadOnly() const;
  // The file was not closed correctly, or is of a format older than 2.99.
  bool NeedsRepair() const;
  double FormatVersion() const;
  std::vector<std::string> TableNames();
  // Cuts the unused pages at the end of the file (pages beyond the highest
  // used page); nothing for the pseudo-databases.
  void TruncateFile();

  TORQDatabaseKind Kind() const { return kind_; }
  bool IsMemory() const { return kind_ == TORQDatabaseKind::Memory; }
  bool IsTemporary() const { return kind_ == TORQDatabaseKind::Temporary; }
  bool MultiUser() const { return settings_.MultiUser && kind_ == TORQDatabaseKind::Disk; }

  // For cursors: the attached database data ("Database is not connected"
  // while disconnected) and its in-process lock.
  TORQDatabaseDataEntry& Data() const;
  TORQDiskDatabaseData& Disk() const;
  void RegisterCursor(TORQLocalCursor* cursor) { cursors_.insert(cursor); }
  void UnregisterCursor(TORQLocalCursor* cursor) { cursors_.erase(cursor); }
  // Puts `resident` in `holder` on behalf of this session.
  void Keep(const std::shared_ptr<TORQSessionHolder>& holder, std::unique_ptr<TORQSessionResident> resident);

 private:
  void Attach();
  void Detach();
  void ReleaseKeptTables();

  TORQDatabaseKind kind_;
  std::shared_ptr<TORQDatabaseDataEntry> entry_;
  std::set<TORQLocalCursor*> cursors_;
  std::vector<std::weak_ptr<TORQSessionHolder>> holders_;
};

}  // namespace duz

namespace duz {

// The statement mark of a session for one statement (nothing outside a
// transaction): released when the statement succeeds, put back when it
// fails.
class TORQStatementSavepoint {
 public:
  explicit TORQStatementSavepoint(TORQLocalSession* session);
  ~TORQStatementSavepoint();
  TORQStatementSavepoint(const TORQStatementSavepoint&) = delete;
  TORQStatementSavepoint& operator=(const TORQStatementSavepoint&) = delete;
  void Release();
  // Undoes the failed statement; when only a rollback of the whole
  // transaction could, raises an error that says so, naming the cause.
  void Undo(std::exception_ptr cause);

 private:
  TORQLocalSession* session_;
  uint64_t mark_ = 0;
};

}  // namespace duz
