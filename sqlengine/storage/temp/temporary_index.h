// Indexes a disk table builds for itself to search and order its records
// when no index of its definitions fits: B-trees over one memory page
// manager per disk table, built from the table's records (record id and the
// values of the index columns) and rebuilt once the table's change counter
// shows that they are stale. Named "TEMPORARY_INDEX_" and a generated GUID.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/storage/btree/btree_record_index.h"
#include "sqlengine/storage/temp/memory_page_manager.h"

namespace duz {

// One record as the index sees it: its id and its column values.
struct TORQTemporaryIndexRow {
  TORQRecordId Id;
  std::vector<TORQVariant> Values;
};

class TORQTemporaryIndex {
 public:
  TORQTemporaryIndex(TORQMemoryPageManager& pages, std::vector<TORQIndexField> fields);
  ~TORQTemporaryIndex();
  TORQTemporaryIndex(const TORQTemporaryIndex&) = delete;
  TORQTemporaryIndex& operator=(const TORQTemporaryIndex&) = delete;

  const std::string& Name() const { return name_; }
  TORQBTreeRecordIndex& Index() { return index_; }
  // Replaces the entries by the rows' keys and remembers the table's change
  // counter they reflect.
  void Build(const std::vector<TORQTemporaryIndexRow>& rows, int32_t tableChangeCounter);
  bool IsStale(int32_t tableChangeCounter) const { return !built_ || builtAt_ != tableChangeCounter; }
  // Builds from the rows the table supplies only when the index is stale;
  // true when it was rebuilt.
  bool RebuildIfStale(int32_t tableChangeCounter, const std::function<std::vector<TORQTemporaryIndexRow>()>& rows);

  // Key-order navigation over the built entries.
  bool Find(const std::vector<TORQVariant>& values, bool partial, TORQKeyPath& path) {
    return index_.Find(kSession, values, partial, path);
  }
  bool First(TORQKeyPath& path) { return index_.First(kSession, path); }
  bool Last(TORQKeyPath& path) { return index_.Last(kSession, path); }
  bool Next(TORQKeyPath& path) { return index_.Next(kSession, path); }
  bool Prior(TORQKeyPath& path) { return index_.Prior(kSession, path); }
  TORQRecordId RecordId(const TORQKeyPath& path) { return index_.RecordId(kSession, path); }
  int64_t Count() { return index_.RecordCount(kSession); }

  static constexpr int32_t kSession = 0;

 private:
  TORQMemoryPageManager& pages_;
  TORQBTreeRecordIndex index_;
  std::string name_;
  int32_t builtAt_ = 0;
  bool built_ = false;
};

// The temporary indexes of one disk table and the memory pages they share.
class TORQTemporaryIndexes {
 public:
  TORQTemporaryIndex& Add(std::vector<TORQIndexField> fields);
  // nullptr when there is none of that name (case ignored).
  TORQTemporaryIndex* Find(const std::string& name);
  // Frees the index's pages; false when there is none of that name.
  bool Drop(const std::string& name);
  size_t Count() const { return indexes_.size(); }
  TORQTemporaryIndex& At(size_t i) { return *indexes_[i]; }
  TORQMemoryPageManager& Pages() { return pages_; }

 private:
  TORQMemoryPageManager pages_;
  std::vector<std::unique_ptr<TORQTemporaryIndex>> indexes_;
};

}  // namespace duz
