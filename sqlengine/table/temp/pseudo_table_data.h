// A table that never reaches a database file: a temporary table (query
// results, intermediate sorts and groups) or an in-memory table. Records are
// kept by a memory record manager, indexes are B-trees in the table's own
// page manager (memory or temporary), BLOB values stay in cache entries of
// the table. Every write keeps the indexes in step and checks the table's
// constraints (unique and primary keys included) before anything changes.
// Nothing is locked, transacted or encrypted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/table/constraint_manager.h"
#include "sqlengine/table/table_metadata.h"
#include "sqlengine/storage/blob/blob_value.h"
#include "sqlengine/storage/btree/btree_record_index.h"
#include "sqlengine/storage/page_manager.h"
#include "sqlengine/storage/records/field_manager.h"
#include "sqlengine/storage/temp/memory_record_manager.h"

namespace duz {

// Makes the slot store of a table for its record size and records per page.
using TORQSlotStoreFactory = std::function<std::unique_ptr<TORQRecordSlotStore>(int32_t recordSize, int32_t perPage)>;

class TORQPseudoTableData : private TORQKeyChecker {
 public:
  ~TORQPseudoTableData() override;
  TORQPseudoTableData(const TORQPseudoTableData&) = delete;
  TORQPseudoTableData& operator=(const TORQPseudoTableData&) = delete;

  const std::string& Name() const { return name_; }
  void Rename(const std::string& name) { name_ = name; }
  TORQTableMetadata& Metadata() { return meta_; }
  const TORQRecordLayout& Layout() const { return layout_; }
  TORQMemoryRecordManager& Records() { return *records_; }
  TORQBaseFieldManager& FieldManager() { return *fields_; }
  TORQBaseConstraintManager& Constraints() { return constraints_; }
  TORQPageManager& Pages() { return *pages_; }
  int64_t RecordCount() const { return records_->RecordCount(); }

  // The B-tree of each index definition, in definition order.
  int IndexCount() const { return static_cast<int>(indexes_.size()); }
  TORQBTreeRecordIndex& Index(int i);
  // nullptr for a name that is no index of the table (case ignored).
  TORQBTreeRecordIndex* FindIndex(const std::string& name);
  // The values of the index's columns in a memory record.
  std::vector<TORQVariant> KeyValues(int index, const uint8_t* record) const;

  std::vector<uint8_t> NewRecord() const { return layout_.NewMemoryRecord(); }
  // Checks the constraints (keys included) of a record to insert (oldRecord
  // nullptr) or of the update of record id; raises the violated one's error.
  void CheckRecord(const uint8_t* record, const uint8_t* oldRecord, const TORQRecordId& id);
  // Adds an index and fills it from the records; a primary or unique index
  // derives its constraint, and a duplicate key makes the call fail with the
  // constraint's message, leaving the table as it was. "Cannot create index
  // '%s'. Index already exists" (20022) for a taken name.
  void AddIndex(const TORQIndexDef& index);
  // Applies autoincrement values, checks the constraints, stores the record
  // and its index keys; raises the violated constraint's error.
  TORQRecordId Insert(uint8_t* record);
  // False when the id holds no record.
  bool Update(const TORQRecordId& id, uint8_t* record);
  bool Delete(const TORQRecordId& id);
  void EmptyTable();
  bool Read(const TORQRecordId& id, std::vector<uint8_t>& record);
  int Navigate(TORQNavigationRequest& request) { return records_->GetRecord(kSession, request); }

  // BLOB fields of a memory record hold 6 reference bytes (unused here) and
  // the u32 handle of a cache entry (0 = no value). A cursor takes an entry,
  // fills it and puts its handle into the record; writing the record copies
  // the value into an entry of the record's own, so the cursor's entry stays
  // the cursor's to release.
  TORQBlobCacheEntry& NewBlobEntry();
  TORQBlobCacheEntry* FindBlobEntry(uint32_t handle);
  void ReleaseBlobEntry(uint32_t handle);
  // Whether the handle is an entry a cursor holds (not one a record owns).
  bool IsCursorBlobEntry(uint32_t handle) const;
  // The value a record's BLOB field holds; nullptr for none.
  const TORQBlobValue* BlobValue(const uint8_t* record, int field);
  // Cache entries held by cursors and by records.
  size_t CursorBlobEntries() const { return cursorBlobs_.size(); }
  size_t RecordBlobEntries() const { return recordBlobs_.size(); }

  // Frees every index page; the table is unusable afterwards.
  void DropStorage();

 protected:
  // noFieldsError: the number of "Error creating table - no fields were
  // specified" for the kind of table.
  TORQPseudoTableData(const std::string& name, const TORQTableMetadata& metadata, std::unique_ptr<TORQPageManager> pages,
                      const TORQSlotStoreFactory& makeStore, int noFieldsError);

 private:
  // The session under which the table's pages are taken and committed.
  static constexpr int32_t kSession = 0;

  bool CanInsertKey(int32_t sessionId, int32_t indexId, const uint8_t* record) override;
  bool CanChangeKey(int32_t sessionId, int32_t indexId, const uint8_t* oldRecord, const uint8_t* newRecord,
                    const TORQRecordId& id) override;
  int IndexById(int32_t objectId) const;
  std::unique_ptr<TORQBTreeRecordIndex> MakeTree(TORQIndexDef& def);
  TORQIndexValuesOf FullValues(int index);
  void CheckConstraints(const uint8_t* record, bool inserting, const TORQRecordId& id, const uint8_t* oldRecord);
  void InsertKeys(const uint8_t* record, const TORQRecordId& id);
  void DeleteKeys(const uint8_t* record, const TORQRecordId& id);
  bool IsBlobField(int i) const;
  uint32_t HandleOf(const uint8_t* record, int field) const;
  void SetHandle(uint8_t* record, int field, uint32_t handle) const;
  // A copy owned by the record, or 0 for an empty or missing value.
  uint32_t AdoptBlob(uint32_t handle);
  void ReleaseRecordBlobs(const uint8_t* record);
  // Runs a write; on failure the page changes are rolled back.
  template <typename Fn>
  auto Write(Fn&& fn);

  std::string name_;
  TORQTableMetadata meta_;
  TORQRecordLayout layout_;
  std::unique_ptr<TORQPageManager> pages_;
  std::unique_ptr<TORQMemoryRecordManager> records_;
  std::unique_ptr<TORQBaseFieldManager> fields_;
  TORQBaseConstraintManager constraints_{meta_};
  std::vector<std::unique_ptr<TORQBTreeRecordIndex>> indexes_;
  std::map<uint32_t, TORQBlobCacheEntry> cursorBlobs_;
  std::map<uint32_t, TORQBlobCacheEntry> recordBlobs_;
  uint32_t nextBlobHandle_ = 1;
  bool dropped_ = false;
};

}  // namespace duz
