// BLOB storage around a table's record writes. A BLOB field of a memory
// record holds the 6-byte reference followed by the u32 handle of its cache
// entry in the table's BLOB manager (0 = none).
#pragma once

#include "sqlengine/storage/blob/disk_blob_manager.h"
#include "sqlengine/storage/records/record_hooks.h"
#include "sqlengine/storage/records/record_layout.h"

namespace duz {

class TORQBlobRecordHooks : public TORQRecordHooks {
 public:
  TORQBlobRecordHooks(TORQDiskBlobManager& blobs, const TORQRecordLayout& layout) : blobs_(blobs), layout_(layout) {}

  // Every non-empty BLOB of a new record is written as its own copy, so a
  // record copied from another never shares its BLOB data.
  void BeforeInsert(int32_t sessionId, uint8_t* record) override;
  // Modified fields replace the old data; the others keep the old reference.
  void BeforeUpdate(int32_t sessionId, const uint8_t* oldRecord, uint8_t* newRecord, const TORQRecordId& id) override;
  void BeforeDelete(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) override;

  static bool IsBlobType(uint8_t baseType);
  // Gives a memory record's BLOB field a new value: a modified cache entry
  // that the next insert or update of the record writes.
  static TORQBlobCacheEntry& SetValue(TORQDiskBlobManager& blobs, const TORQRecordLayout& layout, uint8_t* record,
                                      int field, TORQBlobValue value);

 private:
  TORQBlobCacheEntry* EntryOf(const uint8_t* field);

  TORQDiskBlobManager& blobs_;
  const TORQRecordLayout& layout_;
};

}  // namespace duz
