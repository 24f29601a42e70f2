// Consistency walk of the structures one table keeps above its internal
// files, read through its metadata: the record pages and the record-page
// index against the record count of the most-updated file, every BLOB a
// record references with the shared BLOB pages and the BLOB page index, and
// every index against the records. Each page reached is claimed from the
// database walk, which reports pages reached twice or marked free; each
// problem is one line naming the table and the structure. Every walk is
// bounded by the pages of the file, so a damaged file cannot make it loop.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sqlengine/table/table_metadata.h"
#include "sqlengine/storage/database_checker.h"
#include "sqlengine/storage/record_id.h"
#include "sqlengine/storage/records/record_layout.h"
#include "sqlengine/storage/records/table_counters.h"

namespace duz {

class TORQDiskPageManager;

class TORQTableChecker {
 public:
  TORQTableChecker(TORQDatabaseChecker& checker, const TORQTableListEntry& entry);
  void Check(const std::string& metadata, const std::string& mostUpdated);

  // The whole database walk with every table's structures.
  static std::vector<std::string> CheckDatabase(TORQDiskDatabaseData& db);

 private:
  struct StoredBlob {
    int64_t StoredSize = 0;
    int References = 0;
  };

  void Problem(const std::string& structure, const std::string& text);
  // Runs one step; an engine error becomes a problem of the structure.
  template <typename Fn>
  bool Step(const std::string& structure, Fn&& fn);

  void RecordPages();
  void RecordPage(int32_t pageNo, uint16_t listed);
  void BlobPages();
  void Blobs();
  void Blob(const TORQRecordId& rid, int field);
  void SmallBlob(const std::string& structure, int32_t pageNo, uint16_t id, int field);
  void LargeBlob(const std::string& structure, int32_t firstPage, int field);
  void BlobLength(const std::string& structure, int field, int32_t blockCount, int64_t uncompressed,
                  const std::string& stored);
  void Indexes();
  void Index(int i);

  TORQDatabaseChecker& checker_;
  TORQDiskPageManager& pages_;
  TORQTableListEntry entry_;
  std::string who_;
  TORQTableMetadata meta_;
  TORQRecordLayout layout_;
  TORQTableCounters counters_;
  bool countersRead_ = false;
  int32_t recordsPerPage_ = 0;
  std::map<TORQRecordId, std::vector<uint8_t>> records_;  // memory records
  std::map<int32_t, uint16_t> blobPages_;                 // listed shared pages, used bytes
  std::map<std::pair<int32_t, uint16_t>, StoredBlob> smallBlobs_;
};

}  // namespace duz
