/*
 * Adapts two kinds of table storage to the one TORQCursorTableAccess interface a cursor uses. One
 * is a disk table that the adapter owns; the other is a pseudo table that it only refers to. Both
 * forward navigation, reads, writes, counters and index lookups to their table. They differ in
 * BLOB handling, constraint checks and transactions. Disk BLOBs go through the table's BLOB store
 * and its cache, keyed by a handle stored in the record. Pseudo-table BLOBs live in entries of the
 * table's own cache. Outside this file, the two factory functions are the only way to get either
 * adapter.
 */
#include "sqlengine/session/cursor_table_access.h"

#include "platform/byte_order.h"
#include "sqlengine/table/disk_table.h"
#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/storage/blob/blob_record_hooks.h"
#include "sqlengine/storage/disk_database_data.h"
#include "sqlengine/table/temp/pseudo_table_data.h"

namespace duz {

namespace {

bool IsBlobBase(uint8_t baseType) { return TORQBlobRecordHooks::IsBlobType(baseType); }

// A BLOB field's slot in the memory record holds a BLOB reference followed by a 4-byte
// little-endian handle; this reads that handle.
uint32_t HandleOf(const TORQRecordLayout& layout, const uint8_t* record, int field) {
  return le::GetU32(record + layout.MemoryOffset(field) + kBlobReferenceSize);
}

class TORQDiskTableAccess : public TORQCursorTableAccess {
 public:
  TORQDiskTableAccess(TORQDiskDatabaseData& db, int32_t sessionId, const std::string& name, bool exclusive,
                      bool repair)
      : table_(db, sessionId, name, exclusive) {
    // With repair, the record manager no longer checks record ownership.
    if (repair) table_.Records().SetCheckOwnership(false);
  }

  TORQTableMetadata& Metadata() override { return table_.Metadata(); }
  const TORQRecordLayout& Layout() const override { return table_.Layout(); }
  TORQBTreeRecordIndex* FindIndex(const std::string& name) override { return table_.Indexes().Find(name); }
  // Index trees are used under the disk table's session id, whereas the pseudo table always uses
  // 0.
  int32_t TreeSession() const override { return table_.SessionId(); }

  int Navigate(TORQNavigationRequest& request) override {
    return table_.Records().GetRecord(table_.SessionId(), request);
  }
  bool Read(const TORQRecordId& id, std::vector<uint8_t>& record) override { return table_.Read(id, record); }
  TORQRecordId Insert(uint8_t* record) override { return table_.Insert(record); }
  bool Update(const TORQRecordId& id, uint8_t* record) override { return table_.Update(id, record); }
  bool Delete(const TORQRecordId& id) override { return table_.Delete(id); }
  void Empty() override { table_.EmptyTable(); }
  int64_t RecordCount() override { return table_.RecordCount(); }
  int32_t ChangeCounter() override { return table_.Counters().ChangeCounter; }
  TORQRecordId IdOfRecNo(int64_t recNo) override {
    return table_.Records().GetRecordByRecNo(table_.SessionId(), recNo);
  }
  int64_t RecNoOf(const TORQRecordId& id) override { return table_.Records().GetRecNo(table_.SessionId(), id); }
  TORQBaseFieldManager& FieldManager() override { return table_.FieldManager(); }
  void CheckConstraints(const uint8_t* record, const uint8_t* oldRecord, const TORQRecordId& id) override {
    TORQConstraintCheck check;
    check.SessionId = table_.SessionId();
    check.Record = record;
    check.CheckKeys = true;
    check.Raise = true;
    // No old record means an insert. Keys are checked as well, and a violation raises rather than
    // returning.
    check.Inserting = oldRecord == nullptr;
    check.Id = id;
    check.OldRecord = oldRecord;
    check.RecordCount = table_.RecordCount();
    table_.Constraints().Check(check, table_.Layout(), &table_.Indexes());
  }
  void AddIndex(const TORQIndexDef& index) override { table_.AddIndex(index); }

  TORQBlobValue ReadBlob(const uint8_t* record, int field) override {
    // With no BLOB store or a NULL field, the result is an empty value. A cache entry for the
    // field's handle is returned without reading the store.
    if (!table_.Blobs() || Layout().IsNull(record, field)) return {};
    if (TORQBlobCacheEntry* e = table_.Blobs()->FindCacheEntry(HandleOf(Layout(), record, field))) return e->Value;
    return table_.Blobs()->Read(table_.SessionId(), TORQBlobReference::Load(record + Layout().MemoryOffset(field)));
  }
  void WriteBlob(uint8_t* record, int field, TORQBlobValue value) override {
    TORQBlobRecordHooks::SetValue(*table_.Blobs(), Layout(), record, field, std::move(value));
  }
  void ReleaseBlobHandle(uint32_t handle) override {
    // With no BLOB store there is nothing to release, and a handle with no cache entry is ignored.
    if (!table_.Blobs()) return;
    if (TORQBlobCacheEntry* e = table_.Blobs()->FindCacheEntry(handle)) table_.Blobs()->ReleaseCacheEntry(*e);
  }

  // The disk table only keeps the flag; Commit and Rollback do the work.
  void SetInTransaction(bool value) override { table_.InTransaction = value; }
  void Commit() override { table_.Commit(); }
  void Rollback() override { table_.Rollback(); }
  void Refresh() override { table_.RefreshCounters(); }
  TORQDiskTable* Disk() override { return &table_; }

 private:
  TORQDiskTable table_;
};

class TORQPseudoTableAccess : public TORQCursorTableAccess {
 public:
  explicit TORQPseudoTableAccess(TORQPseudoTableData& table) : table_(table) {}

  TORQTableMetadata& Metadata() override { return table_.Metadata(); }
  const TORQRecordLayout& Layout() const override { return table_.Layout(); }
  TORQBTreeRecordIndex* FindIndex(const std::string& name) override { return table_.FindIndex(name); }
  int32_t TreeSession() const override { return 0; }

  int Navigate(TORQNavigationRequest& request) override { return table_.Navigate(request); }
  bool Read(const TORQRecordId& id, std::vector<uint8_t>& record) override { return table_.Read(id, record); }
  // The record takes copies of the cursor's BLOB values; the cursor's own
  // entries are given back once the write is done.
  TORQRecordId Insert(uint8_t* record) override {
    // The cursor-owned handles are listed before the write, so that their entries can be given
    // back once it is done.
    const std::vector<uint32_t> mine = CursorHandles(record);
    const TORQRecordId id = table_.Insert(record);
    for (uint32_t h : mine) table_.ReleaseBlobEntry(h);
    return id;
  }
  bool Update(const TORQRecordId& id, uint8_t* record) override {
    const std::vector<uint32_t> mine = CursorHandles(record);
    const bool done = table_.Update(id, record);
    // Only a successful update gives back the cursor's entries. After a failure, the record still
    // uses them.
    if (done)
      for (uint32_t h : mine) table_.ReleaseBlobEntry(h);
    return done;
  }
  bool Delete(const TORQRecordId& id) override { return table_.Delete(id); }
  void Empty() override { table_.EmptyTable(); }
  int64_t RecordCount() override { return table_.RecordCount(); }
  int32_t ChangeCounter() override { return table_.Records().ChangeCounter(); }
  TORQRecordId IdOfRecNo(int64_t recNo) override { return table_.Records().GetRecordByRecNo(recNo); }
  int64_t RecNoOf(const TORQRecordId& id) override { return table_.Records().GetRecNo(id); }
  TORQBaseFieldManager& FieldManager() override { return table_.FieldManager(); }
  void CheckConstraints(const uint8_t* record, const uint8_t* oldRecord, const TORQRecordId& id) override {
    table_.CheckRecord(record, oldRecord, id);
  }
  void AddIndex(const TORQIndexDef& index) override { table_.AddIndex(index); }

  TORQBlobValue ReadBlob(const uint8_t* record, int field) override {
    const TORQBlobValue* v = table_.BlobValue(record, field);
    return v ? *v : TORQBlobValue{};
  }
  void WriteBlob(uint8_t* record, int field, TORQBlobValue value) override {
    // A new cache entry, marked modified, holds the value. The record gets a default reference
    // plus the entry's handle and is marked not NULL.
    TORQBlobCacheEntry& e = table_.NewBlobEntry();
    e.Value = std::move(value);
    e.Modified = true;
    uint8_t* p = record + Layout().MemoryOffset(field);
    TORQBlobReference{}.Store(p);
    le::PutU32(p + kBlobReferenceSize, e.Handle);
    Layout().SetNull(record, field, false);
  }
  void ReleaseBlobHandle(uint32_t handle) override {
    // Only cursor-owned entries are released; handles held by stored records are left alone.
    if (table_.IsCursorBlobEntry(handle)) table_.ReleaseBlobEntry(handle);
  }

 private:
  // Collects the handles of BLOB fields whose entry belongs to a cursor. With two BLOB fields,
  // only one of which holds a cursor entry, one handle is returned.
  std::vector<uint32_t> CursorHandles(const uint8_t* record) {
    std::vector<uint32_t> out;
    for (int i = 0; i < Layout().FieldCount(); ++i)
      if (IsBlobBase(Layout().BaseType(i)) && table_.IsCursorBlobEntry(HandleOf(Layout(), record, i)))
        out.push_back(HandleOf(Layout(), record, i));
    return out;
  }
  TORQPseudoTableData& table_;
};

}  // namespace

// The returned adapter constructs and owns its disk table.
std::unique_ptr<TORQCursorTableAccess> DiskTableAccess(TORQDiskDatabaseData& db, int32_t sessionId,
                                                       const std::string& name, bool exclusive, bool repair) {
  return std::make_unique<TORQDiskTableAccess>(db, sessionId, name, exclusive, repair);
}

// The adapter keeps only a reference, so the pseudo table must outlive it.
std::unique_ptr<TORQCursorTableAccess> PseudoTableAccess(TORQPseudoTableData& table) {
  return std::make_unique<TORQPseudoTableAccess>(table);
}

}  // namespace duz
