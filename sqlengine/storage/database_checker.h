// Consistency walk of an open database file: main header against the file
// size, the allocation maps, the system directory, the active sessions file,
// the table list and each table's internal files, and the page headers of
// every page in use. Each problem is one readable line; nothing is written.
#pragma once

#include <string>
#include <vector>

namespace duz {

class TORQDiskDatabaseData;

class TORQDatabaseChecker {
 public:
  explicit TORQDatabaseChecker(TORQDiskDatabaseData& db) : db_(db) {}
  std::vector<std::string> Check();

 private:
  TORQDiskDatabaseData& db_;
};

}  // namespace duz
