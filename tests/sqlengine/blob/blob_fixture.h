// A fresh database file with a BLOB manager over its page manager.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/pseudo_random_bytes.h"
#include "../storage/storage_fixture.h"
#include "sqlengine/storage/blob/btree_blob_page_index.h"
#include "sqlengine/storage/blob/disk_blob_manager.h"
#include "sqlengine/storage/disk_database_data.h"
#include "support/temp_dir.h"

namespace duz::test {

// Creates a fresh database file in a temporary directory and opens it, then builds a BLOB page
// index and a BLOB manager over the page manager and that index. The index is either in memory or
// a B-tree whose root page is created and committed in the file. Reopen closes and reopens the
// file and rebuilds the manager. A B-tree index is rebuilt from root_, while a memory index object
// is kept as it was.
class BlobDatabase {
 public:
  // The BLOB page index is the B-tree in the file unless memoryIndex.
  explicit BlobDatabase(TORQPassword password = {}, uint16_t pageSize = 4096, bool memoryIndex = false)
      : password_(password), memoryIndex_(memoryIndex) {
    path_ = dir_ / "blobs.fdb";
    TORQDatabaseCreateParams p;
    p.Password = password;
    p.PageSize = pageSize;
    // The temporary object only writes the new file; Open then opens it for the fixture.
    TORQDiskDatabaseData().CreateDatabase(path_, p);
    Open();
    if (memoryIndex_) {
      index_ = std::make_unique<TORQMemoryBlobPageIndex>();
    } else {
      // The B-tree root is created in session 0 and committed at once, so it exists in the file
      // before any BLOB is written.
      root_ = TORQBTreeBlobPageIndex::Create(pm(), 0);
      Commit();
    }
    OpenIndex();
  }
  void Open() {
    db_ = std::make_unique<TORQDiskDatabaseData>();
    db_->OpenDatabase(path_, password_, false, false, false);
  }
  void OpenIndex() {
    // A memory index is left untouched here, so its entries carry over a Reopen; only the B-tree
    // form is rebuilt from the root page number.
    if (!memoryIndex_) index_ = std::make_unique<TORQBTreeBlobPageIndex>(pm(), root_);
    blobs_ = std::make_unique<TORQDiskBlobManager>(db_->Pages(), *index_);
  }
  void Reopen() {
    // The manager goes first because it holds the page manager and the index that the close and
    // reopen replace.
    blobs_.reset();
    db_->CloseDatabase();
    Open();
    OpenIndex();
  }
  TORQDiskPageManager& pm() { return db_->Pages(); }
  TORQDiskBlobManager& blobs() { return *blobs_; }
  // Bytes in use on a shared page as the index lists them.
  uint16_t Used(int32_t pageNo) { return index_->Used(0, pageNo); }
  std::map<int32_t, uint16_t> IndexedPages() { return index_->Pages(0); }
  int32_t IndexRoot() const { return root_; }
  void Commit() { pm().CommitSession(0); }
  const std::string& path() const { return path_; }
  std::vector<uint8_t> File() const { return ReadAll(path_); }
  // File offset of a page's data area.
  size_t DataAt(int32_t pageNo) const {
    // 380 bytes precede page 0, and a page's data starts 40 bytes past its start. For example,
    // page 2 at page size 4096 has its data at 380 + 2 * 4096 + 40 = 8612.
    return 380 + static_cast<size_t>(pageNo) * db_->Pages().PageSize() + 40;
  }

 private:
  TempDir dir_;
  std::string path_;
  TORQPassword password_;
  bool memoryIndex_;
  // Stays -1 when the index is in memory; otherwise it is the B-tree root page.
  int32_t root_ = -1;
  std::unique_ptr<TORQBlobPageIndex> index_;
  std::unique_ptr<TORQDiskDatabaseData> db_;
  std::unique_ptr<TORQDiskBlobManager> blobs_;
};

inline std::string Pattern(size_t n, uint32_t seed) { return PseudoRandomBytes(n, seed); }

inline TORQBlobValue Plain(const std::string& bytes) { return TORQBlobValue::Uncompressed(bytes); }

}  // namespace duz::test
