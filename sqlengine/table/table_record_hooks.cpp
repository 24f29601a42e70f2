/*
 * Builds a table's write hooks from its metadata and orders them around each record write. BLOB
 * hooks run before a record is inserted and before it is deleted. Index hooks run after an insert,
 * and both before and after an update. Emptying or dropping the table first walks every record to
 * collect its BLOB references, then frees those BLOBs, then handles the index trees. BLOB storage
 * exists only for tables with a BLOB field, so every BLOB step is skipped when blobs_ or
 * blobHooks_ is null.
 */
#include "sqlengine/table/table_record_hooks.h"

#include "sqlengine/storage/blob/btree_blob_page_index.h"
#include "sqlengine/storage/btree/btree_page_index.h"

namespace duz {

bool TORQTableRecordHooks::HasBlobFields(const TORQTableMetadata& meta) {
  for (int i = 0; i < meta.Fields.Count(); ++i)
    if (TORQBlobRecordHooks::IsBlobType(meta.Fields[i].StorageType)) return true;
  return false;
}

// Building a key reference for every index validates its columns before any page is allocated, so
// a bad index fails without leaving pages behind. Temporary indexes keep whatever root they had.
void TORQTableRecordHooks::CreateStructures(TORQPageManager& pages, int32_t sessionId, TORQTableMetadata& meta) {
  // Index columns are checked before any page is taken.
  for (int i = 0; i < meta.Indexes.Count(); ++i) TORQRecordKeyRef(IndexFieldsOf(meta.Indexes[i], meta.Fields));
  meta.BlobPageIndexRoot = HasBlobFields(meta) ? TORQBTreeBlobPageIndex::Create(pages, sessionId) : -1;
  // Temporary indexes are not stored with the table: they get no tree here.
  for (int i = 0; i < meta.Indexes.Count(); ++i)
    if (!meta.Indexes[i].Temporary)
      meta.Indexes[i].RootPageNo = TORQIndexRecordHooks::CreateTree(pages, sessionId, meta.Indexes[i], meta.Fields);
}

// blobs_ holds a reference to *blobIndex_. Members are destroyed in reverse declaration order, so
// blobHooks_ and blobs_ go before the index they use.
TORQTableRecordHooks::TORQTableRecordHooks(TORQPageManager& pages, const TORQTableMetadata& meta,
                                           const TORQRecordLayout& layout, TORQMemoryRecordReader read,
                                           TORQRecordWalker walk)
    : pages_(pages),
      layout_(layout),
      walk_(std::move(walk)),
      blobRoot_(meta.BlobPageIndexRoot),
      indexes_(pages, meta, layout, std::move(read)) {
  if (!HasBlobFields(meta)) return;
  // A table stored without a BLOB page index keeps its shared pages listed
  // in memory while it is open.
  if (meta.BlobPageIndexRoot >= 0)
    blobIndex_ = std::make_unique<TORQBTreeBlobPageIndex>(pages, meta.BlobPageIndexRoot);
  else
    blobIndex_ = std::make_unique<TORQMemoryBlobPageIndex>();
  blobs_ = std::make_unique<TORQDiskBlobManager>(pages, *blobIndex_);
  blobHooks_ = std::make_unique<TORQBlobRecordHooks>(*blobs_, layout);
}

void TORQTableRecordHooks::BeforeInsert(int32_t sessionId, uint8_t* record) {
  if (blobHooks_) blobHooks_->BeforeInsert(sessionId, record);
}

void TORQTableRecordHooks::AfterInsert(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) {
  indexes_.AfterInsert(sessionId, record, id);
}

// The index hooks see newRecord before the BLOB hooks, which receive it as writable.
void TORQTableRecordHooks::BeforeUpdate(int32_t sessionId, const uint8_t* oldRecord, uint8_t* newRecord,
                                        const TORQRecordId& id) {
  indexes_.BeforeUpdate(sessionId, oldRecord, newRecord, id);
  if (blobHooks_) blobHooks_->BeforeUpdate(sessionId, oldRecord, newRecord, id);
}

void TORQTableRecordHooks::AfterUpdate(int32_t sessionId, const uint8_t* newRecord, const TORQRecordId& id) {
  indexes_.AfterUpdate(sessionId, newRecord, id);
}

void TORQTableRecordHooks::BeforeDelete(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) {
  if (blobHooks_) blobHooks_->BeforeDelete(sessionId, record, id);
  indexes_.BeforeDelete(sessionId, record, id);
}

// References are gathered from every record before any BLOB is freed, and then freed in one
// DeleteAll call. layout_.BaseType picks the BLOB fields of each record.
void TORQTableRecordHooks::FreeAllBlobs(int32_t sessionId) {
  if (!blobs_) return;
  std::vector<TORQBlobReference> refs;
  walk_(sessionId, [&](const TORQRecordId&, const uint8_t* record) {
    for (int i = 0; i < layout_.FieldCount(); ++i)
      if (TORQBlobRecordHooks::IsBlobType(layout_.BaseType(i)))
        refs.push_back(TORQBlobReference::Load(record + layout_.MemoryOffset(i)));
  });
  blobs_->DeleteAll(sessionId, refs);
}

void TORQTableRecordHooks::OnEmptyTable(int32_t sessionId) {
  FreeAllBlobs(sessionId);
  indexes_.OnEmptyTable(sessionId);
}

// Only a BLOB page index stored on pages has a root of 0 or more to drop; the in-memory one has
// -1.
void TORQTableRecordHooks::DropAll(int32_t sessionId) {
  FreeAllBlobs(sessionId);
  if (blobs_ && blobRoot_ >= 0) TORQBTreePageIndex(pages_, blobRoot_).Drop(sessionId);
  indexes_.DropAll(sessionId);
}

}  // namespace duz
