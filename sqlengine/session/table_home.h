// Where the tables of a cursor live: a database file (under the cursor's
// session), or the process's TEMP or MEMORY pseudo-database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sqlengine/session/cursor_table_access.h"

namespace duz {

class TORQTemporaryDatabaseData;
class TORQMemoryDatabaseData;

class TORQTableHome {
 public:
  static TORQTableHome OnDisk(TORQDiskDatabaseData& db, int32_t sessionId) { return {&db, sessionId, nullptr, nullptr}; }
  static TORQTableHome Temporary(TORQTemporaryDatabaseData& db) { return {nullptr, 0, &db, nullptr}; }
  static TORQTableHome Memory(TORQMemoryDatabaseData& db) { return {nullptr, 0, nullptr, &db}; }

  bool Exists(const std::string& name) const;
  // A disk table that is not listed raises the file's error; a missing
  // pseudo-table gives nullptr.
  std::unique_ptr<TORQCursorTableAccess> Open(const std::string& name, bool exclusive, bool repair = false) const;
  void Create(const std::string& name, const TORQTableMetadata& metadata) const;
  // A disk table must not be open anywhere in the process.
  void Drop(const std::string& name) const;
  void Rename(const std::string& oldName, const std::string& newName) const;
  // Drops the table and gives its name to the table `by`; on disk in one
  // commit, so that a failure leaves both as they were.
  void Replace(const std::string& name, const std::string& by) const;

 private:
  TORQTableHome(TORQDiskDatabaseData* disk, int32_t sessionId, TORQTemporaryDatabaseData* temporary,
                TORQMemoryDatabaseData* memory)
      : disk_(disk), session_(sessionId), temporary_(temporary), memory_(memory) {}

  TORQDiskDatabaseData* disk_;
  int32_t session_;
  TORQTemporaryDatabaseData* temporary_;
  TORQMemoryDatabaseData* memory_;
};

}  // namespace duz
