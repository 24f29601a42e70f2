// Places, reads and deletes the BLOB values of one disk table: small values
// packed into shared BLOB pages listed in the BLOB page index, large values
// in page chains of their own.
#pragma once

#include <cstdint>
#include <map>

#include "sqlengine/storage/blob/blob_header.h"
#include "sqlengine/storage/blob/blob_page_index.h"
#include "sqlengine/storage/blob/blob_value.h"
#include "sqlengine/storage/page_manager.h"

namespace duz {

class TORQDiskBlobManager {
 public:
  TORQDiskBlobManager(TORQPageManager& pages, TORQBlobPageIndex& index) : pages_(pages), index_(index) {}

  // Whether a value of n stored bytes goes to a shared page (n + 24 < D).
  bool IsSmall(size_t storedSize) const { return storedSize + 24 < pages_.DataSize(); }

  // Places a value; an empty value (uncompressed size 0) yields (-1, -1).
  TORQBlobReference Write(int32_t sessionId, const TORQBlobValue& value);
  TORQBlobValue Read(int32_t sessionId, TORQBlobReference ref);
  // Removes the value's data; an empty reference is left alone.
  void Delete(int32_t sessionId, TORQBlobReference ref);

  // One BLOB field of a stored record (6 reference bytes): deletes the old
  // data, places the entry's value, stores the new reference and clears the
  // entry's modified flag.
  void WriteField(int32_t sessionId, uint8_t* referenceBytes, TORQBlobCacheEntry& entry);
  void DeleteField(int32_t sessionId, uint8_t* referenceBytes);
  void ReadField(int32_t sessionId, const uint8_t* referenceBytes, TORQBlobCacheEntry& entry);

  // Cache entries live from the first read or assignment of a BLOB field
  // until the record is posted or cancelled.
  TORQBlobCacheEntry& NewCacheEntry();
  TORQBlobCacheEntry* FindCacheEntry(uint32_t handle);
  void ReleaseCacheEntry(TORQBlobCacheEntry& entry);
  size_t LiveCacheEntries() const { return cache_.size(); }
  // "Blob cache not released" while entries are left.
  void CheckCacheReleased() const;

 private:
  TORQBlobReference WriteSmall(int32_t sessionId, const TORQBlobValue& value);
  TORQBlobValue ReadSmall(int32_t sessionId, TORQBlobReference ref);
  void DeleteSmall(int32_t sessionId, TORQBlobReference ref);
  bool TakeAsLarge(int32_t sessionId, TORQBlobReference ref);

  TORQPageManager& pages_;
  TORQBlobPageIndex& index_;
  std::map<uint32_t, TORQBlobCacheEntry> cache_;
  uint32_t nextHandle_ = 1;
};

}  // namespace duz
