// An engine session: one connection of one database component to one
// database (a file, or the process's "TEMP" / "MEMORY" pseudo-databases),
// with its transaction state and its session named objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/storage/orq_password.h"

namespace duz {

struct TORQSessionSettings {
  std::string DatabaseName;  // "TEMP" and "MEMORY" name the pseudo-databases
  std::string FileName;
  TORQPassword Password;
  uint16_t PageSize = 4096;
  uint16_t PagesPerExtent = 8;
  int32_t MaxConnections = 500;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool MultiUser = false;
  std::string SessionName;  // kept only for multi-user sessions
};

// A value kept by a session under a name (compared without case) and an id.
class TORQSessionNamedObject {
 public:
  TORQSessionNamedObject(std::string name, int32_t id) : Name(std::move(name)), Id(id) {}
  virtual ~TORQSessionNamedObject() = default;
  std::string Name;
  int32_t Id = -1;
};

// The last value a sequence gave this session.
class TORQSessionNamedObjectSequenceValue : public TORQSessionNamedObject {
 public:
  TORQSessionNamedObjectSequenceValue(std::string name, int32_t id, int64_t value)
      : TORQSessionNamedObject(std::move(name), id), Value(value) {}
  int64_t Value = 0;
};

class TORQBaseSession {
 public:
  explicit TORQBaseSession(TORQSessionSettings settings);
  virtual ~TORQBaseSession();
  TORQBaseSession(const TORQBaseSession&) = delete;
  TORQBaseSession& operator=(const TORQBaseSession&) = delete;

  // The settings as given, and after connecting as the database holds them
  // (password record, page size, pages per extent, maximum connections).
  const TORQSessionSettings& Settings() const { return settings_; }
  // -1 until connected; the connection slot in multi-user mode, else 0.
  int32_t SessionId() const { return sessionId_; }
  bool InTransaction() const { return inTransaction_; }

  virtual bool IsConnected() const = 0;
  // true: connect (see TORQLocalSession); false: disconnect.
  virtual void SetConnected(bool value) = 0;
  // One integer kept with the database data, shared by its sessions.
  virtual int32_t GetDatabaseDataProperty(int property) = 0;
  virtual void SetDatabaseDataProperty(int property, int32_t value) = 0;
  // Writes a new database file from the settings; "Cannot create database.
  // Database is already open" (20092) while the file is open in the process.
  virtual void CreateDatabase() = 0;
  virtual void CloseDatabaseData() {}
  virtual void SetPassword(const TORQPassword&) {}
  virtual int GetTableListCount() = 0;
  virtual bool TableExists(const std::string& name) = 0;

  // An object whose id (or, for id -1, whose name) is present replaces it.
  virtual void AddNamedObject(std::unique_ptr<TORQSessionNamedObject> object);
  // nullptr when absent.
  virtual TORQSessionNamedObject* FindNamedObject(const std::string& name);
  virtual TORQSessionNamedObject* FindNamedObjectById(int32_t id);
  // False when there is no object of that name.
  virtual bool DeleteNamedObject(const std::string& name);

  virtual void StartTransaction();
  // Commit and Rollback raise "Database is not within a transaction. Cannot
  // perform operation" (20229) outside a transaction.
  virtual void Commit(bool flush) = 0;
  virtual void Rollback() = 0;
  virtual int32_t GetCommitCounter() = 0;

 protected:
  // 20229 unless within a transaction.
  void RequireTransaction() const;

  TORQSessionSettings settings_;
  int32_t sessionId_ = -1;
  bool inTransaction_ = false;
  std::vector<std::unique_ptr<TORQSessionNamedObject>> namedObjects_;
};

}  // namespace duz
