// Everything a disk table does around its record writes, built from its
// metadata: BLOB storage (when the table has BLOB fields) and the
// maintenance of every field index, in the order the write sequence needs.
#pragma once

#include <cstdint>
#include <memory>

#include "sqlengine/table/index_record_hooks.h"
#include "sqlengine/table/table_metadata.h"
#include "sqlengine/storage/blob/blob_record_hooks.h"
#include "sqlengine/storage/blob/disk_blob_manager.h"
#include "sqlengine/storage/records/record_hooks.h"
#include "sqlengine/storage/records/record_layout.h"

namespace duz {

class TORQPageManager;

class TORQTableRecordHooks : public TORQRecordHooks {
 public:
  TORQTableRecordHooks(TORQPageManager& pages, const TORQTableMetadata& meta, const TORQRecordLayout& layout,
                       TORQMemoryRecordReader read, TORQRecordWalker walk);

  // Allocates, inside the session, the BLOB page index of a table with BLOB
  // fields and the tree of every index, keeping their roots in the metadata.
  static void CreateStructures(TORQPageManager& pages, int32_t sessionId, TORQTableMetadata& meta);
  static bool HasBlobFields(const TORQTableMetadata& meta);

  // nullptr when the table has no BLOB field.
  TORQDiskBlobManager* Blobs() { return blobs_.get(); }
  TORQIndexRecordHooks& Indexes() { return indexes_; }

  void BeforeInsert(int32_t sessionId, uint8_t* record) override;
  void AfterInsert(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) override;
  void BeforeUpdate(int32_t sessionId, const uint8_t* oldRecord, uint8_t* newRecord, const TORQRecordId& id) override;
  void AfterUpdate(int32_t sessionId, const uint8_t* newRecord, const TORQRecordId& id) override;
  void BeforeDelete(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) override;
  // Runs while the records are still there: their BLOB references are
  // collected first (large BLOBs are found only through them), then every
  // BLOB is freed and the index trees are emptied.
  void OnEmptyTable(int32_t sessionId) override;
  // As OnEmptyTable, then frees the BLOB page index and the index trees.
  void DropAll(int32_t sessionId);

 private:
  void FreeAllBlobs(int32_t sessionId);

  TORQPageManager& pages_;
  const TORQRecordLayout& layout_;
  TORQRecordWalker walk_;
  int32_t blobRoot_;
  std::unique_ptr<TORQBlobPageIndex> blobIndex_;
  std::unique_ptr<TORQDiskBlobManager> blobs_;
  std::unique_ptr<TORQBlobRecordHooks> blobHooks_;
  TORQIndexRecordHooks indexes_;
};

}  // namespace duz
