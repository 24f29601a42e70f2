// Where index maintenance and BLOB storage join a table's record writes.
// The table calls them around each record operation inside the same
// session, so their page changes commit or roll back with the record's.
#pragma once

#include <cstdint>

#include "sqlengine/storage/record_id.h"

namespace duz {

class TORQRecordHooks {
 public:
  virtual ~TORQRecordHooks() = default;
  // Write the record's BLOB values and put their references into it.
  virtual void BeforeInsert(int32_t sessionId, uint8_t* record) { (void)sessionId, (void)record; }
  // Insert the record's index keys.
  virtual void AfterInsert(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) {
    (void)sessionId, (void)record, (void)id;
  }
  // Remove the old keys; write changed BLOB values into the new record.
  virtual void BeforeUpdate(int32_t sessionId, const uint8_t* oldRecord, uint8_t* newRecord, const TORQRecordId& id) {
    (void)sessionId, (void)oldRecord, (void)newRecord, (void)id;
  }
  // Insert the new keys.
  virtual void AfterUpdate(int32_t sessionId, const uint8_t* newRecord, const TORQRecordId& id) {
    (void)sessionId, (void)newRecord, (void)id;
  }
  // Delete the record's BLOB data and index keys.
  virtual void BeforeDelete(int32_t sessionId, const uint8_t* record, const TORQRecordId& id) {
    (void)sessionId, (void)record, (void)id;
  }
  // Every record is gone: empty the indexes, free the BLOB pages.
  virtual void OnEmptyTable(int32_t sessionId) { (void)sessionId; }
};

}  // namespace duz
