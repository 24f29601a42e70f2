// A database connection of the SQL engine as the update uses it.
#pragma once

#include <string>

namespace duz::app {

// Creation settings given to the settings change (a rebuild of the file).
struct DatabaseRebuildSettings {
  bool RepairTables = false;
  std::string Password;
  int CipherId = 0;
  int PageSize = 0;
  int PagesPerExtent = 0;
  int MaxConnections = 0;
};

class IORQDatabase {
 public:
  virtual ~IORQDatabase() = default;

  // Setting the file of a connected database closes it first.
  virtual void SetDatabaseFileName(const std::string& path) = 0;
  virtual std::string DatabaseFileName() const = 0;

  // Connect opens the file in shared multi-user mode with the component's
  // password; disconnect closes it and every dataset on it.
  virtual void SetConnected(bool connected) = 0;
  virtual bool Connected() const = 0;
  // Exclusive: the next connect opens the file for this connection alone and
  // fails while any other handle, of any process, has it open.
  virtual void SetExclusive(bool exclusive) = 0;

  // Cipher id read from the file when it was last opened.
  virtual int CipherId() const = 0;

  // Rebuilds the file of the disconnected database with new settings; the
  // log is cleared first, then filled. Returns whether the rebuild succeeded.
  virtual bool ChangeDatabaseSettings(std::string& log, const DatabaseRebuildSettings& settings) = 0;
};

}  // namespace duz::app
