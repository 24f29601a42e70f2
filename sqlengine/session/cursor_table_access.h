// What a cursor needs of the table data it is attached to, over the two
// kinds of table: a table of a database file (records, BLOBs and indexes in
// the file, written in the session) and a table of the TEMP or MEMORY
// pseudo-databases (records and BLOB values in memory).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/table/table_metadata.h"
#include "sqlengine/storage/blob/blob_value.h"
#include "sqlengine/storage/record_id.h"
#include "sqlengine/storage/records/field_manager.h"
#include "sqlengine/storage/records/record_layout.h"
#include "sqlengine/storage/records/record_manager.h"

namespace duz {

class TORQBTreeRecordIndex;
class TORQDiskTable;
class TORQDiskDatabaseData;
class TORQPseudoTableData;

class TORQCursorTableAccess {
 public:
  virtual ~TORQCursorTableAccess() = default;

  virtual TORQTableMetadata& Metadata() = 0;
  virtual const TORQRecordLayout& Layout() const = 0;
  // nullptr when the table has no index of that name.
  virtual TORQBTreeRecordIndex* FindIndex(const std::string& name) = 0;
  // The session under which the table's index trees are read.
  virtual int32_t TreeSession() const = 0;

  virtual int Navigate(TORQNavigationRequest& request) = 0;
  virtual bool Read(const TORQRecordId& id, std::vector<uint8_t>& record) = 0;
  virtual TORQRecordId Insert(uint8_t* record) = 0;
  virtual bool Update(const TORQRecordId& id, uint8_t* record) = 0;
  virtual bool Delete(const TORQRecordId& id) = 0;
  virtual void Empty() = 0;
  virtual int64_t RecordCount() = 0;
  virtual int32_t ChangeCounter() = 0;
  // 1-based physical record numbers.
  virtual TORQRecordId IdOfRecNo(int64_t recNo) = 0;
  virtual int64_t RecNoOf(const TORQRecordId& id) = 0;
  virtual TORQBaseFieldManager& FieldManager() = 0;
  void ApplyDefaults(uint8_t* record) { FieldManager().ApplyDefaultValues(record); }
  virtual void CheckConstraints(const uint8_t* record, const uint8_t* oldRecord, const TORQRecordId& id) = 0;
  virtual void AddIndex(const TORQIndexDef& index) = 0;

  // The value a BLOB field of a memory record holds (stored form), and a
  // new value given to it through a cache entry the cursor holds until it
  // releases the entry's handle.
  virtual TORQBlobValue ReadBlob(const uint8_t* record, int field) = 0;
  virtual void WriteBlob(uint8_t* record, int field, TORQBlobValue value) = 0;
  virtual void ReleaseBlobHandle(uint32_t handle) = 0;

  // Disk tables only: transaction mode of the writes, commit and rollback of
  // the session's writes, and re-reading the counters other processes move.
  virtual void SetInTransaction(bool) {}
  virtual void Commit() {}
  virtual void Rollback() {}
  virtual void Refresh() {}
  virtual TORQDiskTable* Disk() { return nullptr; }
};

// In repair mode record pages are not checked to belong to the table.
std::unique_ptr<TORQCursorTableAccess> DiskTableAccess(TORQDiskDatabaseData& db, int32_t sessionId,
                                                       const std::string& name, bool exclusive, bool repair = false);
std::unique_ptr<TORQCursorTableAccess> PseudoTableAccess(TORQPseudoTableData& table);

}  // namespace duz
