/*
 * Keeps BLOB data on disk in step with a table's record writes. Before an insert, each BLOB
 * field's value is written as a fresh copy; the value comes from the field's cache entry when it
 * has one, and otherwise from its stored reference. Before an update, only fields whose cache
 * entry is modified replace the old data. Before a delete, every BLOB field's data is deleted.
 * SetValue stages a new value by creating a modified cache entry and putting its handle after the
 * field's reference, where EntryOf finds it.
 */
#include "sqlengine/storage/blob/blob_record_hooks.h"

#include "sqlengine/sql/value/base_types.h"
#include "platform/byte_order.h"

#include <utility>

namespace duz {

bool TORQBlobRecordHooks::IsBlobType(uint8_t baseType) {
  return baseType == bftBlob || baseType == bftClob || baseType == bftWideClob;
}

TORQBlobCacheEntry& TORQBlobRecordHooks::SetValue(TORQDiskBlobManager& blobs, const TORQRecordLayout& layout,
                                                  uint8_t* record, int field, TORQBlobValue value) {
  TORQBlobCacheEntry& e = blobs.NewCacheEntry();
  e.Value = std::move(value);
  e.Modified = true;
  // Only the handle is written; the reference bytes keep the old value, which BeforeUpdate later
  // deletes when it sees the entry modified.
  le::PutU32(record + layout.MemoryOffset(field) + kBlobReferenceSize, e.Handle);
  layout.SetNull(record, field, false);
  return e;
}

TORQBlobCacheEntry* TORQBlobRecordHooks::EntryOf(const uint8_t* field) {
  return blobs_.FindCacheEntry(le::GetU32(field + kBlobReferenceSize));
}

void TORQBlobRecordHooks::BeforeInsert(int32_t sessionId, uint8_t* record) {
  for (int i = 0; i < layout_.FieldCount(); ++i) {
    if (!IsBlobType(layout_.BaseType(i))) continue;
    uint8_t* field = record + layout_.MemoryOffset(i);
    TORQBlobCacheEntry* entry = EntryOf(field);
    TORQBlobValue value;
    if (entry) {
      value = entry->Value;
      // Clearing Modified means a later update of the same record keeps this freshly written
      // reference instead of writing the value again.
      entry->Modified = false;
    } else {
      // With no cache entry, the data behind the stored reference is read and rewritten, so a
      // copied record gets its own pages; an empty reference reads as an empty value, and Write
      // returns an empty reference for it.
      value = blobs_.Read(sessionId, TORQBlobReference::Load(field));
    }
    blobs_.Write(sessionId, value).Store(field);
  }
}

void TORQBlobRecordHooks::BeforeUpdate(int32_t sessionId, const uint8_t* oldRecord, uint8_t* newRecord,
                                       const TORQRecordId&) {
  for (int i = 0; i < layout_.FieldCount(); ++i) {
    if (!IsBlobType(layout_.BaseType(i))) continue;
    const int32_t off = layout_.MemoryOffset(i);
    const TORQBlobReference old = TORQBlobReference::Load(oldRecord + off);
    TORQBlobCacheEntry* entry = EntryOf(newRecord + off);
    if (entry && entry->Modified) {
      blobs_.Delete(sessionId, old);
      blobs_.Write(sessionId, entry->Value).Store(newRecord + off);
      entry->Modified = false;
    } else {
      // Unmodified or uncached fields always end up with the old record's reference, whatever
      // reference the new record carried in.
      old.Store(newRecord + off);
    }
  }
}

void TORQBlobRecordHooks::BeforeDelete(int32_t sessionId, const uint8_t* record, const TORQRecordId&) {
  for (int i = 0; i < layout_.FieldCount(); ++i)
    if (IsBlobType(layout_.BaseType(i)))
      blobs_.Delete(sessionId, TORQBlobReference::Load(record + layout_.MemoryOffset(i)));
}

}  // namespace duz
