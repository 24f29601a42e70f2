// TCoveDatabase: one store file used by datasets. Connecting opens the file,
// checks a stored password and creates one TCoveTableIO per table.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configstore/cove_table_io.h"

namespace duz::cove {

class TCoveSession;
class TCDBDataSet;

class TCoveDatabase {
 public:
  // A component database joins the session named sessionName ("" = default).
  explicit TCoveDatabase(const std::string& sessionName = "");
  ~TCoveDatabase();
  TCoveDatabase(const TCoveDatabase&) = delete;
  TCoveDatabase& operator=(const TCoveDatabase&) = delete;

  const std::string& DatabaseName() const { return databaseName_; }
  // "Cannot perform this operation on an open database", "Duplicate database name '%s'".
  void SetDatabaseName(const std::string& name);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name);
  TCoveDBMediumType MediumType() const { return medium_; }
  void SetMediumType(TCoveDBMediumType m);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool v);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  const std::string& SessionName() const { return sessionName_; }
  TCoveSession& Session() const { return *session_; }

  bool KeepConnection = false;
  bool FlushAlways = false;

  // Connection events and the progress (percent) of BLOB compression and
  // encryption; handlers are taken when the database connects.
  std::function<void(TCoveDatabase&)> BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
  std::function<void(TCoveDatabase&, int)> OnCompressProgress, OnUncompressProgress, OnEncryptProgress,
      OnDecryptProgress;
  bool Temporary() const { return temporary_; }

  bool Connected() const { return io_.IsOpen(); }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // Stores the password; on a connected database it is checked at once.
  void SetPassword(const std::string& password);
  bool PasswordAccepted() const { return accepted_; }
  // The gate of a dataset opening: session passwords, then the stored
  // password, else the login dialog (Cancel aborts silently: returns false).
  // Raises "Access denied" when still not accepted.
  bool Login();

  // "Table '%s' not found".
  TCoveTableIO& Table(const std::string& name);
  std::vector<std::string> TableNames() const;
  TCoveDBFileIO& FileIO() { return io_; }
  int OpenCount() const { return openCount_; }

  // Dataset bookkeeping.
  void Acquire(TCDBDataSet* ds);
  void Release(TCDBDataSet* ds);

 private:
  friend class TCoveSession;
  TCoveDatabase(TCoveSession& session, const std::string& name, bool temporary);
  void CheckClosed() const;
  void Connect();
  void Disconnect();
  bool Try(const std::string& password);

  TCoveSession* session_;
  std::string sessionName_;
  std::string databaseName_, fileName_;
  TCoveDBMediumType medium_ = TCoveDBMediumType::mtDisk;
  bool exclusive_ = false, readOnly_ = false;
  bool temporary_ = false;
  std::string password_;
  bool hasPassword_ = false;
  bool accepted_ = false;
  int openCount_ = 0;
  std::vector<TCDBDataSet*> datasets_;
  TCoveDBFileIO io_;
  std::vector<std::unique_ptr<TCoveTableIO>> tables_;
};

}  // namespace duz::cove
