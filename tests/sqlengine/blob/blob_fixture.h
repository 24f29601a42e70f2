// A fresh database file with a BLOB manager over its page manager.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../storage/storage_fixture.h"
#include "sqlengine/storage/blob/disk_blob_manager.h"
#include "sqlengine/storage/disk_database_data.h"
#include "support/temp_dir.h"

namespace duz::test {

class BlobDatabase {
 public:
  explicit BlobDatabase(TORQPassword password = {}, uint16_t pageSize = 4096) : password_(password) {
    path_ = dir_ / "blobs.fdb";
    TORQDatabaseCreateParams p;
    p.Password = password;
    p.PageSize = pageSize;
    TORQDiskDatabaseData().CreateDatabase(path_, p);
    Open();
  }
  void Open() {
    db_ = std::make_unique<TORQDiskDatabaseData>();
    db_->OpenDatabase(path_, password_, false, false, false);
    blobs_ = std::make_unique<TORQDiskBlobManager>(db_->Pages(), index_);
  }
  void Reopen() {
    blobs_.reset();
    db_->CloseDatabase();
    Open();
  }
  TORQDiskPageManager& pm() { return db_->Pages(); }
  TORQDiskBlobManager& blobs() { return *blobs_; }
  TORQMemoryBlobPageIndex& index() { return index_; }
  void Commit() { pm().CommitSession(0); }
  const std::string& path() const { return path_; }
  std::vector<uint8_t> File() const { return ReadAll(path_); }
  // File offset of a page's data area.
  size_t DataAt(int32_t pageNo) const {
    return 380 + static_cast<size_t>(pageNo) * db_->Pages().PageSize() + 40;
  }

 private:
  TempDir dir_;
  std::string path_;
  TORQPassword password_;
  TORQMemoryBlobPageIndex index_;
  std::unique_ptr<TORQDiskDatabaseData> db_;
  std::unique_ptr<TORQDiskBlobManager> blobs_;
};

inline std::string Pattern(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

inline TORQBlobValue Plain(const std::string& bytes) {
  TORQBlobValue v;
  v.UncompressedSize = static_cast<int64_t>(bytes.size());
  v.Stored = bytes;
  return v;
}

}  // namespace duz::test
