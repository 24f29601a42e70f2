// Consistency walk of an open database file: main header against the file
// size, the allocation maps, the system directory, the active sessions file,
// the table list and each table's internal files, and the page headers of
// every page in use. Each problem is one readable line; nothing is written.
//
// The structures a table keeps above its internal files (record pages, BLOBs,
// indexes) need its metadata; a table walk given by the layer that reads it
// joins the run, claims each page it reaches and reports through the checker.
// With a table walk, every page the maps mark used must be reached by some
// structure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sqlengine/storage/table_list_file.h"

namespace duz {

class TORQDiskDatabaseData;

class TORQDatabaseChecker {
 public:
  // Called once per listed table whose metadata and most-updated files read.
  using TableWalk = std::function<void(TORQDatabaseChecker& checker, const TORQTableListEntry& entry,
                                       const std::string& metadata, const std::string& mostUpdated)>;

  explicit TORQDatabaseChecker(TORQDiskDatabaseData& db, TableWalk tableWalk = {})
      : db_(db), tableWalk_(std::move(tableWalk)) {}
  std::vector<std::string> Check();

  TORQDiskDatabaseData& Database() { return db_; }
  // The number of pages the file holds and the header counts (the smaller).
  int32_t PageLimit() const { return pageLimit_; }
  void Problem(std::string text) { problems_.push_back(std::move(text)); }
  // Records that `owner` reaches the page. Reports a page outside the file,
  // a page reached by two structures and a page the maps mark free; false
  // when the page cannot be read (outside the file).
  bool Claim(int32_t pageNo, const std::string& owner);

 private:
  class Pass;

  TORQDiskDatabaseData& db_;
  TableWalk tableWalk_;
  int32_t pageLimit_ = 0;
  std::map<int32_t, std::string> owners_;
  std::vector<std::string> problems_;
};

}  // namespace duz
